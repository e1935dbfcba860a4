// The in-game menu: the back key opens it and pauses the search, pressed again it saves and
// closes the game; its controls resume, surrender after a confirmation, toggle, and where
// the device has no keys for it, copy and paste the game.

#include "tests/shell/shell_fixture.h"
#include "ui/twbutton.h"

namespace askew::testing {
namespace {

// The tests reach the in-game menu through the scene the base fixture built. They start a mode,
// drive the menu by key or touch, and then look at the engine's pause flag, the quit count and the
// save file.
class MenuTest : public ShellFixture {
  protected:
    GameMenuObject& menu() { return *scene->menu; }
};

TEST_F(MenuTest, EscapeOpensThePausedMenuThenSavesAndCloses) {
    startMode("ranked");
    // The engine thinking: white has moved.
    MoveList moves = board()._abstractBoard.findStrictLegalMoves(true);
    // With no legal move the two taps below, on a piece and then on its target, would have nothing
    // to play.
    ASSERT_FALSE(moves.empty());
    h().tap(at(numToPlace(moves[0].from)));
    h().tap(at(numToPlace(moves[0].to)));
    // It must be black's turn here, or there would be no search for the menu to pause and then
    // cancel.
    ASSERT_FALSE(board().whiteTurnToMove);

    h().pressKey(KeyEscape);
    EXPECT_TRUE(menu().showing());
    // The first press holds the search without ending it, so resuming can let it go on. The second
    // press below cancels it and must lift the pause too.
    EXPECT_TRUE(board().engine().paused.load());
    EXPECT_EQ(quits, 0);
    save->SetInt("menuTestMarker", 7);  // only a save after this point writes it

    h().pressKey(KeyEscape);
    EXPECT_FALSE(menu().showing());
    EXPECT_FALSE(board().engine().searching()) << "the search is cancelled";
    EXPECT_FALSE(board().engine().paused.load()) << "nothing would clear it later";
    EXPECT_EQ(quits, 1);
    EXPECT_NE(savedFile().find("menuTestMarker"), std::string::npos);
    EXPECT_NE(savedFile().find("\"ranked\""), std::string::npos) << "the unfinished board";

    // Nothing is left half done: a restart finds the progress.
    build();
    // The game was built anew, so this value can only have come from the file.
    EXPECT_EQ(save->GetInt("menuTestMarker", 0), 7);
}

TEST_F(MenuTest, WithAMainMenuQuittingLeadsThereAndEscapeOnItClosesTheGame) {
    startMode("ranked");
    // A bare object is enough here: the in-game menu needs something to switch on when it is left,
    // and something whose active state tells it where the back key was pressed.
    GameObject& mainMenu = h().scene().create("mainMenuRoot");
    // Has to start switched off, because the back key quits while it is active, as the last press
    // of this test shows.
    mainMenu.setActive(false);
    menu().menu = &mainMenu;

    h().pressKey(KeyEscape);
    ASSERT_TRUE(menu().showing());
    h().pressKey(KeyEscape);
    EXPECT_FALSE(menu().showing());
    EXPECT_TRUE(mainMenu.activeSelf());
    EXPECT_EQ(quits, 0) << "the game goes on in its main menu";

    h().pressKey(KeyEscape);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(menu().showing()) << "the back key on the main menu never opens the game's";
}

TEST_F(MenuTest, MenuButtonOpensItAndResumeLetsTheSearchGoOn) {
    startMode("ranked");
    ASSERT_TRUE(h().tapObject(*scene->menuButton));
    EXPECT_TRUE(menu().showing());
    EXPECT_TRUE(board().engine().paused.load());
    GameObject* resume = h().scene().find("resumeButton");
    ASSERT_NE(resume, nullptr);
    ASSERT_TRUE(h().tapObject(*resume));
    EXPECT_FALSE(menu().showing());
    EXPECT_FALSE(board().engine().paused.load());
    EXPECT_EQ(quits, 0);
}

TEST_F(MenuTest, SurrenderAsksForASecondTap) {
    startMode("ranked");
    h().pressKey(KeyEscape);
    GameObject& surrender = *scene->surrenderButton;
    TWButton* tw = surrender.get<TWButton>();
    ASSERT_NE(tw, nullptr);
    // Kept before the first tap, so that the label can be compared with its original both after
    // the question is taken back and after the surrender.
    const std::string label = tw->text->text;

    ASSERT_TRUE(h().tapObject(surrender));
    EXPECT_EQ(tw->text->text, "• tap again to surrender");
    EXPECT_FALSE(board().gameOverManager->showing);
    // A tap elsewhere in the menu takes the question back.
    h().tap(at("menuTitle"));
    EXPECT_EQ(tw->text->text, label);
    EXPECT_FALSE(board().gameOverManager->showing);

    // The question was taken back, so the count starts over and two taps are needed again; the
    // earlier one must not add to them.
    ASSERT_TRUE(h().tapObject(surrender));
    ASSERT_TRUE(h().tapObject(surrender));
    EXPECT_TRUE(board().gameOverManager->showing);
    EXPECT_FALSE(menu().showing());
    EXPECT_FALSE(board().engine().paused.load());
    EXPECT_EQ(tw->text->text, label);
}

TEST_F(MenuTest, SurrenderIsOffWhileTheDayHasNoGameToGiveUp) {
    startMode("daily");
    TWButton* tw = scene->surrenderButton->get<TWButton>();
    EXPECT_FALSE(tw->disabled);
    // The first attempt is lost; until the retry is taken there is nothing to surrender.
    board().Surrender();
    // Long enough for the game-over panel to run through to its button, which can't be tapped
    // before it is there.
    h().advance(12.f);
    ASSERT_TRUE(h().tapObject(scene->gameOver->button->gameObject()));
    ASSERT_TRUE(h().scene().find("attemptsBlocker")->activeSelf());
    EXPECT_TRUE(tw->disabled);
    EXPECT_FLOAT_EQ(tw->text->color.a, 0.5f);
    h().pressKey(KeyEscape);
    ASSERT_TRUE(menu().showing());
    // Two taps, since that is what gives up a game when the control is on. Both touches do land on
    // the button, but a disabled one neither asks the question nor ends the game, and the menu
    // stays open.
    ASSERT_TRUE(h().tapObject(*scene->surrenderButton));
    ASSERT_TRUE(h().tapObject(*scene->surrenderButton));
    EXPECT_FALSE(board().gameOverManager->showing);
    EXPECT_TRUE(menu().showing());
}

TEST_F(MenuTest, TogglesKeepWorkingFromTheMenu) {
    startMode("ranked");
    h().pressKey(KeyEscape);
    // Both toggles are switched off at start; bring them in as their activators would.
    board().faceModeButton->setActive(true);
    board().hapticsButton->setActive(true);
    h().step();
    ASSERT_TRUE(h().tapObject(*board().faceModeButton));
    EXPECT_EQ(board().faceModeButtonText->text, "• Face Mode (on)");
    ASSERT_TRUE(h().tapObject(*board().hapticsButton));
    EXPECT_EQ(board().hapticsButtonText->text, "Haptic Feedback (a lot)");
    EXPECT_TRUE(menu().showing()) << "toggling leaves the menu open";
}

// A page on a phone: no keys to copy and paste with, so the menu has controls for them.
class ClipboardMenuTest : public MenuTest {
  protected:
    void configure(GameSceneOptions& o) override {
        MenuTest::configure(o);
        // Set while the game is still being configured, because the menu makes these controls or
        // leaves them out when it is built.
        h().device().clipboardControls = true;
    }
    // ASSERT macros need a function that returns void, and a failure in one leaves only this
    // helper; the calling test carries on.
    void tapControl(const std::string& name) {
        GameObject* control = h().scene().find(name);
        ASSERT_NE(control, nullptr) << name;
        ASSERT_TRUE(h().tapObject(*control));
        h().step();  // the device's answer waits for the next frame
    }
    std::string note() { return menu().clipboardNote->text; }
    void playAWhiteMove() {
        MoveList moves = board()._abstractBoard.findStrictLegalMoves(true);
        ASSERT_FALSE(moves.empty());
        h().tap(at(numToPlace(moves[0].from)));
        h().tap(at(numToPlace(moves[0].to)));
        ASSERT_FALSE(board().whiteTurnToMove);
    }
};

// All the texts on `o` and under it, joined.
std::string textsUnder(const GameObject& o) {
    std::string out;
    if (const auto* t = o.get<TextRenderer>()) out += t->text + "\n";
    for (const auto& child : o.children()) out += textsUnder(*child);
    return out;
}

// The freeplay introduction's sharing page names the way this device shares a game.
TEST_F(MenuTest, TheSharingPageNamesTheKeys) {
    const std::string page = textsUnder(*h().scene().find("freeplayTutorial2"));
    EXPECT_NE(page.find("Ctrl+C"), std::string::npos) << page;
}

TEST_F(ClipboardMenuTest, TheSharingPageNamesTheMenusControls) {
    const std::string page = textsUnder(*h().scene().find("freeplayTutorial2"));
    EXPECT_EQ(page.find("Ctrl"), std::string::npos) << page;
    EXPECT_NE(page.find("copy game"), std::string::npos) << page;
}

// Uses the plain fixture, whose device does not ask for clipboard controls. The objects are not
// merely hidden: nothing of either name is found in the scene.
TEST_F(MenuTest, KeysToCopyAndPasteWithMeanNoControlsForIt) {
    startMode("versus");
    h().pressKey(KeyEscape);
    EXPECT_EQ(h().scene().find("copyGameButton"), nullptr);
    EXPECT_EQ(h().scene().find("pasteGameButton"), nullptr);
}

TEST_F(ClipboardMenuTest, CopiedGamePastedBackAfterAMoveReturnsThePosition) {
    startMode("versus");
    const std::string start = board().boardRecordText(false);
    h().pressKey(KeyEscape);
    tapControl("copyGameButton");
    EXPECT_EQ(h().device().clipboard, start);
    EXPECT_EQ(note(), "game copied");
    EXPECT_TRUE(menu().showing()) << "copying leaves the menu open";
    tapControl("resumeButton");
    playAWhiteMove();
    // The position has to differ from the copied one, or finding `start` again after the paste
    // would prove nothing.
    ASSERT_NE(board().boardRecordText(false), start);

    h().pressKey(KeyEscape);
    tapControl("pasteGameButton");
    EXPECT_EQ(board().boardRecordText(false), start);
    EXPECT_TRUE(board().whiteTurnToMove);
    EXPECT_FALSE(menu().showing()) << "the pasted board is in view";
    EXPECT_FALSE(board().engine().paused.load());
}

TEST_F(ClipboardMenuTest, PastingWhatIsNoGameChangesNothingAndSaysSo) {
    // An empty clipboard has its own note. The other three fail at different depths: no record at
    // all, a word where a number belongs, and well-formed numbers behind a square that is not on
    // the board.
    const struct {
        std::string clipboard;
        std::string note;
    } cases[] = {
        {"", "nothing to paste"},
        {"not a game", "not a game: nothing changed"},
        {"e2-e4 |twelve|20", "not a game: nothing changed"},
        {"zz-e4 |12|20|0|0", "not a game: nothing changed"},
    };
    startMode("versus");
    // A move is played first so that the game is not the starting position; a failed paste that
    // reset the board would then be noticed.
    playAWhiteMove();
    const std::string game = board().boardRecordText(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clipboard);
        h().device().clipboard = c.clipboard;
        h().pressKey(KeyEscape);
        tapControl("pasteGameButton");
        EXPECT_EQ(board().boardRecordText(false), game);
        EXPECT_TRUE(menu().showing());
        EXPECT_EQ(note(), c.note);
        // Closing the menu clears the note and returns to the game, so the next case starts from
        // the same state as this one.
        tapControl("resumeButton");
        EXPECT_EQ(note(), "") << "a note is about the menu's last visit only";
    }
}

}  // namespace
}  // namespace askew::testing
