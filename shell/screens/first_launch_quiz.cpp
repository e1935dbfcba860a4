/*
 * Builds the quiz of the first launch: a question with three answers, a run of pages for each
 * answer, and a curtain for fading. The texts and diagrams are constant tables that are turned
 * into panels here, and pointers to the panels are stored in the TutorialManager. From then on
 * control runs through that manager: an answer button calls one of its showAnswer methods, and a
 * touch on a page calls the matching next method. Which page is showing is therefore not decided
 * here.
 */
#include "shell/screens/first_launch_quiz.h"

#include "shell/game_scene.h"
#include "shell/screens/game_over_panel.h"
#include "shell/screens/help_panel.h"
#include "shell/tutorial_manager.h"
#include "shell/widgets.h"

namespace askew {

using namespace layout;

namespace {

// The layers count up from here: ground 700, the pages' touch areas 701, cards 702, answer buttons
// 705, curtain 720. All of them lie above the board's own orders, which stay below 100.
constexpr int kQuizOrder = 700;

// Piece codes for the diagrams.
constexpr int8_t kPawn = 1, kRook = 2, kKnight = 3, kBishop = 4, kQueen = 5, kKing = 6;

// The empty last field means a page without diagrams.
const HelpPage kQuestion = {"Welcome!",
                            "In Askew Chess no game starts from the usual position. Before your "
                            "first one, a question: how well do you know chess?",
                            {}};

// The pages are built in the order of this table, and their index becomes part of the object's
// name.
const std::vector<HelpPage> kGood = {
    {"Then you're in for a twist",
     "The rules are the ones you know, but no game starts from the usual position: both "
     "armies are drawn at random on the two home ranks.",
     {}},
    {"Balanced to you",
     "The draw follows your rank, which rises with every win and falls with every loss. "
     "Climb high and the computer gets the bigger army.",
     {}},
    {"No draws here",
     "Stalemate loses for the side that is stuck, and bare kings lose for white. Your first "
     "ranked game is ready. Good luck!",
     {}},
};

const std::vector<HelpPage> kBad = {
    {"You'll fit right in",
     "Nobody here starts from the usual position, so no one can lean on opening books: both "
     "armies are drawn at random.",
     {}},
    {"A fair start",
     "New players start at a low rank, where your army is the stronger one. Win and your "
     "rank goes up; lose and it comes back down, so the games keep fitting you.",
     {}},
    {"Never stuck",
     "<b>undo</b> takes back a move and <b>hint</b> suggests one. Your first game is ready!",
     {}},
};

// A diagram is a five by five board numbered by rows from the top left, 0 to 24, with 12 in the
// middle. Its three lists are the pieces, the squares that can be moved to, and the squares where
// a piece can be taken; a negative code is an enemy piece. The pawn on 17 moves up by fives to 12
// and 7, and takes on 11 and 13. A square with an enemy on it goes in the last list only, as 1
// does for the knight on the final page.
const std::vector<HelpPage> kWhat = {
    {"Chess in a minute",
     "Two armies, white and black, take turns to move one piece each on a board of eight by "
     "eight squares. You play white; the computer plays black.",
     {{{{22, kKing}, {20, kRook}, {2, -kKing}, {7, -kPawn}}, {}, {}}}},
    {"The king",
     "Steps one square in any direction. Attack the enemy king so that it cannot escape, "
     "<b>checkmate</b>, and you win. Keep your own king safe!",
     {{{{12, kKing}}, {6, 7, 8, 11, 13, 16, 17, 18}, {}}}},
    {"Rook and bishop",
     "The rook slides any distance along rows and columns, the bishop along the "
     "diagonals. Neither can jump over other pieces.",
     {{{{12, kRook}}, {2, 7, 10, 11, 13, 14, 17, 22}, {}},
      {{{12, kBishop}}, {0, 4, 6, 8, 16, 18, 20, 24}, {}}}},
    {"Queen and knight",
     "The queen moves like a rook or a bishop. The knight jumps in an L, two squares one way "
     "and one to the side, over anything in between.",
     {{{{12, kQueen}}, {0, 2, 4, 6, 7, 8, 10, 11, 13, 14, 16, 17, 18, 20, 22, 24}, {}},
      {{{12, kKnight}}, {1, 3, 5, 9, 15, 19, 21, 23}, {}}}},
    {"The pawn",
     "Moves one square forward, two from its starting row, and takes one square diagonally "
     "forward. A pawn that reaches the far side becomes a queen.",
     {{{{17, kPawn}, {11, -kKnight}, {13, -kRook}}, {7, 12}, {11, 13}}}},
    {"Taking pieces",
     "Move onto an enemy piece to take it off the board. That's the heart of it! Now, how "
     "well do you know chess?",
     {{{{12, kKnight}, {1, -kBishop}}, {3, 5, 9, 15, 19, 21, 23}, {1}}}},
};

// A page of the quiz that moves on when touched anywhere.
std::vector<GameObject*> statements(SceneBuilder& b, GameObject& quiz, const std::string& name,
                                    const std::vector<HelpPage>& texts,
                                    std::function<void()> next) {
    std::vector<GameObject*> out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        GameObject& page =
            buildHelpPanel(b, quiz, name + std::to_string(i), texts[i], {0, kBoardY}, kQuizOrder + 2);
        // Far larger than the card, so a touch beside it counts too. It belongs to the page, so it
        // goes away with the page, and it lies one order above the ground's collider, which would
        // otherwise compete for the touch.
        b.collider(page, {40, 60}, kQuizOrder + 1);
        // Copied rather than moved, because each page of the loop needs its own.
        page.add<ActionButton>().onPress = next;
        GameObject& hint = b.object(&page, "continueText", {0, -3.0f});
        b.text(hint, "tap anywhere to continue", 0.2f, kOverlayInk.withAlpha(kQuizHintAlpha),
               kQuizOrder + 2);
        out.push_back(&page);
    }
    return out;
}

}  // namespace

Color quizGround(const ColorPalette::Palette& palette) {
    // Goes 65% of the way from the palette's background to black: a channel at 1.0 ends up at
    // 0.35, and one at 0 stays there.
    return lerp(palette.cameraBg, Color::black(), 0.65f);
}

void buildFirstLaunchQuiz(SceneBuilder& b, GameObject& game, TutorialManager& tm) {
    // The middle of the view, which need not be at 0; the 40 by 60 sheets are centred on it.
    const float centreY = (kViewTop + kViewBottom) / 2;
    const Color ground = quizGround(b.pal);

    GameObject& quiz = b.object(&game, "FirstLaunchQuiz", {0, 0});
    tm.quizObject = &quiz;
    GameObject& bg = b.object(&quiz, "quizFadeBG", {0, centreY});
    tm.quizFadeBG = &b.sprite(bg, {40, 60}, ground, kQuizOrder);
    b.collider(bg, {40, 60}, kQuizOrder);  // the board under it takes no touches

    // The question with its three answers under it.
    GameObject& question = b.object(&quiz, "question", {0, 0});
    GameObject& card =
        buildHelpPanel(b, question, "questionCard", kQuestion, {0, kBoardY + 1.1f}, kQuizOrder + 2);
    // The card has no state of its own to follow: it stays on, and is shown or hidden through its
    // parent, the question.
    card.setActive(true);
    constexpr float kFont = 0.26f;
    const std::initializer_list<std::string> labels = {"• I play it a lot", "• I know the moves",
                                                       "• What is chess?"};
    // All three answers share the width of the longest, at least 3, so their edges line up.
    const Vec2 size{b.widthFor(labels, kFont, 3.f), 0.56f};
    const Color buttonGround = overlayGround(b.pal);
    // Each take moves on by 0.56 + 0.18 = 0.74, so the centres come out at 0.48, 1.22 and 1.96
    // below kBoardY. The order of the three calls is the order on screen.
    VerticalStack stack(kBoardY - 0.2f, 0.18f);
    // The actions here and on the pages hold the manager by reference, so it must outlive the
    // quiz's objects.
    b.zbutton(&question, "goodAtChess", {0, stack.take(size.y)}, "• I play it a lot", kFont, size,
              kQuizOrder + 5, kOverlayInk, buttonGround, [&tm] { tm.showAnswerGood(); });
    b.zbutton(&question, "badAtChess", {0, stack.take(size.y)}, "• I know the moves", kFont, size,
              kQuizOrder + 5, kOverlayInk, buttonGround, [&tm] { tm.showAnswerBad(); });
    b.zbutton(&question, "whatIsChess", {0, stack.take(size.y)}, "• What is chess?", kFont, size,
              kQuizOrder + 5, kOverlayInk, buttonGround, [&tm] { tm.showAnswerWhat(); });

    // Gives three pages here, three for the next answer and six for the last, named with their
    // index, such as goodAtChess0. The lists hold plain pointers to objects in the scene.
    tm.goodAtChess = statements(b, quiz, "goodAtChess", kGood, [&tm] { tm.nextGoodStatement(); });
    tm.badAtChess = statements(b, quiz, "badAtChess", kBad, [&tm] { tm.nextBadStatement(); });
    tm.whatIsChess = statements(b, quiz, "whatIsChess", kWhat, [&tm] { tm.nextWhatStatement(); });
    tm.question = &question;
    // Switching off the parent hides the ground, the question and the pages together; the children
    // keep their own active flags.
    quiz.setActive(false);

    // The curtain stays outside the quiz so that it can finish fading after the quiz is gone.
    GameObject& curtain = b.object(&game, "quizFadeFG", {0, centreY});
    // Starts fully transparent, in the same colour as the ground, and above everything in the
    // quiz.
    tm.quizFadeFG = &b.sprite(curtain, {40, 60}, ground.withAlpha(0), kQuizOrder + 20);
    // Disabled from the start, because an invisible sheet this large on the top layer would
    // otherwise take the touches meant for the game. Whatever turns it on for a fade has to turn
    // it off again.
    b.collider(curtain, {40, 60}, kQuizOrder + 20).setEnabled(false);
}

}  // namespace askew
