#include "shell/game_scene.h"

#include <algorithm>

#include "platform/image.h"
#include "platform/log.h"
#include "shell/challenge_bridge.h"
#include "ui/twbutton.h"
#include "ui/zbutton.h"

namespace askew {

void ModeStarter::update(float) {
    if (board == nullptr || mode.empty()) return;
    std::string m = mode;
    mode.clear();
    board->startMode(m);
}

bool isModeName(const std::string& m) {
    return m == "ranked" || m == "daily" || m == "weekly" || m == "freeplay" || m == "versus";
}

BoardPalette BoardPalette::load(const std::filesystem::path& paletteImage, int index) {
    BoardPalette p;
    std::optional<Image> img = loadPng(paletteImage);
    if (!img || index < 0 || index >= img->height || img->width < 17) return p;
    auto at = [&](int x) { return img->pixel(x, index).withAlpha(1); };
    p.cameraBg = at(0);
    p.tileLight = at(1);
    p.tileDark = at(2);
    p.tileRecentMove = at(4);
    p.tileLegalMove = at(5);
    p.selectedPieceColor = at(6);
    p.checkedPieceColor = at(7);
    p.tookPieceColor = at(8);
    p.tileGrid = at(10);
    p.textColor = at(15);
    p.invertedTextColor = at(16);
    return p;
}

namespace {

using namespace layout;

struct Builder {
    Scene& scene;
    const BoardPalette& pal;

    GameObject& object(GameObject* parent, const std::string& name, Vec2 pos) {
        GameObject& o = scene.create(name, parent);
        o.transform().localPosition = pos;
        return o;
    }

    SpriteRenderer& sprite(GameObject& o, Vec2 size, Color c, int order,
                           Shape shape = Shape::Rectangle, float radius = 0.1f) {
        return addSprite(o, size, c, order, shape, radius);
    }

    TextRenderer& text(GameObject& o, const std::string& t, float size, Color c, int order,
                       Align align = Align::Center, float wrap = 0, Font font = Font::Text) {
        return addText(o, t, size, c, order, align, wrap, font);
    }

    BoxCollider& collider(GameObject& o, Vec2 size, std::optional<int> order = std::nullopt) {
        auto& c = o.add<BoxCollider>();
        c.size = size;
        c.sortingOrder = order;
        return c;
    }

    // A text button with a soft backdrop; returns its object.
    GameObject& button(GameObject* parent, const std::string& name, Vec2 pos,
                       const std::string& label, float fontSize, Vec2 size, int order,
                       std::function<void()> press, TextRenderer** labelOut = nullptr,
                       std::optional<Color> ink = std::nullopt) {
        Color c = ink.value_or(pal.textColor);
        GameObject& o = object(parent, name, pos);
        GameObject& back = object(&o, name + "Backdrop", {0, 0});
        sprite(back, size, c.withAlpha(0.12f), order, Shape::RoundedRectangle, 0.12f);
        GameObject& lab = object(&o, name + "Text", {0, 0});
        TextRenderer& t = text(lab, label, fontSize, c, order + 1);
        if (labelOut) *labelOut = &t;
        collider(o, size, order + 1);
        o.add<ActionButton>().onPress = std::move(press);
        return o;
    }

    // A toolkit button: a rounded backing in `ink` mixed into `ground`, and its label.
    ZButton& zbutton(GameObject* parent, const std::string& name, Vec2 pos,
                     const std::string& label, float fontSize, Vec2 size, int order, Color ink,
                     Color ground, std::function<void()> press) {
        ZButton& z = makeZButton(scene, name, parent, size, label, fontSize, order);
        z.transform().localPosition = pos;
        z.bgUp = lerp(ground, ink, 0.12f);
        z.bgDown = lerp(ground, ink, 0.3f);
        z.textUp = ink;
        z.textDown = ink;
        z.SetAction(std::move(press));
        return z;
    }
};

}  // namespace

GameScene buildGameScene(Scene& scene, const GameSceneOptions& opt) {
    const BoardPalette& pal = opt.palette;
    Builder b{scene, pal};
    GameScene out;

    // Everything waits inactive until wired, so components wake with their fields set.
    GameObject& game = scene.create("Game");
    game.setActive(false);

    const float viewH = kViewTop - kViewBottom;
    GameObject& camObj = b.object(&game, "Main Camera", {0, (kViewTop + kViewBottom) / 2});
    camObj.tag = "MainCamera";
    Camera& cam = camObj.add<Camera>();
    cam.worldSize = {kViewWidth, viewH};
    cam.fit = CameraFit::Contain;
    cam.background = pal.cameraBg;
    out.camera = &cam;

    BoardContext services = opt.services;
    services.save = opt.save;
    services.clock = opt.clock;

    // Board root: the controller lives here; squares and pieces are its children.
    GameObject& boardObj = b.object(&game, "ChessBoard", {0, kBoardY});
    GameObject& flip = b.object(&boardObj, "FlipTarget", {0, 0});
    const float half = 4 * kSquare;
    GameObject& borderObj = b.object(&flip, "Border", {0, 0});
    SpriteRenderer& border = b.sprite(borderObj, {2 * half + 0.16f, 2 * half + 0.16f}, pal.tileGrid,
                                      -3, Shape::RoundedRectangle, 0.08f);

    for (int i = 0; i < 64; ++i) {
        int x = i % 8, y = i / 8;
        GameObject& sq = b.object(
            &flip, numToPlace(i),
            {(static_cast<float>(x) - 3.5f) * kSquare, (3.5f - static_cast<float>(y)) * kSquare});
        bool light = (x + y) % 2 == 0;
        b.sprite(sq, {kSquare, kSquare}, light ? pal.tileLight : pal.tileDark, -1);
        b.collider(sq, {kSquare, kSquare});
        auto& s = sq.add<cgSquareScript>();
        s.uniqueName = numToPlace(i);
        s.recentMoveColor = pal.tileRecentMove;
        s.legalMoveToColor = pal.tileLegalMove;
        s.selectedPieceColor = pal.selectedPieceColor;
        s.checkedPieceColor = pal.checkedPieceColor;
        s.tookPieceColor = pal.tookPieceColor;
    }
    // File letters and rank digits in the corner squares' edges, in the other tile's colour.
    for (int f = 0; f < 8; ++f) {
        GameObject& l = b.object(&flip, std::string("file_") + static_cast<char>('a' + f),
                                 {(static_cast<float>(f) - 3.5f) * kSquare + 0.19f, -half + 0.07f});
        b.text(l, std::string(1, static_cast<char>('a' + f)), 0.11f,
               (f % 2 == 0) ? pal.tileLight : pal.tileDark, 0);
        GameObject& r =
            b.object(&flip, std::string("rank_") + static_cast<char>('1' + f),
                     {-half + 0.055f, (static_cast<float>(f) - 3.5f) * kSquare + 0.18f});
        b.text(r, std::string(1, static_cast<char>('1' + f)), 0.11f,
               (f % 2 == 0) ? pal.tileLight : pal.tileDark, 0);
    }

    std::vector<cgChessPieceScript*> pieces;
    for (int i = 0; i < 32; ++i) {
        GameObject& p = b.object(&flip, "piece" + std::to_string(i), {0, 0});
        GameObject& fill = b.object(&p, "fill", {0, 0});
        GameObject& outline = b.object(&p, "outline", {0, 0});
        TextRenderer& ft =
            b.text(fill, "", kSquare * 0.96f, Color::white(), 12, Align::Center, 0, Font::Pieces);
        TextRenderer& ot = b.text(outline, "", kSquare * 0.96f, Color::white(), 13, Align::Center,
                                  0, Font::Pieces);
        b.collider(p, {kSquare, kSquare}, 50);
        auto& v = p.add<cgChessPieceScript>();
        v.whiteSprite = &ft;
        v.blackSprite = &ot;
        pieces.push_back(&v);
    }

    // The crossed-out marker of the last capture, small in the corner of its square.
    GameObject& marker = b.object(&flip, "TakenReferencePiece", {0, 0});
    GameObject& markerInner = b.object(&marker, "inner", {0.15f, 0.15f});
    markerInner.transform().localScale = {0.42f, 0.42f};
    GameObject& mFill = b.object(&markerInner, "white", {0, 0});
    GameObject& mOutline = b.object(&markerInner, "black", {0, 0});
    GameObject& mSlash = b.object(&markerInner, "slash", {0, 0});
    mSlash.transform().localRotation = 45;
    auto& taken = marker.add<TakenReferencePiece>();
    taken.white = &b.text(mFill, "", kSquare, Color::white(), 20, Align::Center, 0, Font::Pieces);
    taken.black =
        &b.text(mOutline, "", kSquare, Color::white(), 21, Align::Center, 0, Font::Pieces);
    b.sprite(mSlash, {0.07f, 0.55f}, pal.checkedPieceColor, 22, Shape::RoundedRectangle, 0.03f);
    taken.slash = &mSlash;

    // The check hint floats above the king.
    GameObject& bubble = b.object(&flip, "HelpBubble", {0, 0});
    GameObject& bubbleBody = b.object(&bubble, "body", {0, 0.62f});
    b.sprite(bubbleBody, {1.9f, 0.42f}, pal.textColor, 80, Shape::RoundedRectangle, 0.15f);
    GameObject& bubbleText = b.object(&bubbleBody, "text", {0, 0});
    b.text(bubbleText, "Your king is in check!", 0.17f, pal.invertedTextColor, 81);
    GameObject& bubbleTail = b.object(&bubble, "tail", {0, 0.39f});
    bubbleTail.transform().localRotation = 45;
    b.sprite(bubbleTail, {0.14f, 0.14f}, pal.textColor, 80);
    auto& floaty = bubble.add<FloatyObject>();
    bubble.setActive(false);

    // Labels over the board, left-aligned with its edge.
    GameObject& title = b.object(&boardObj, "modeName", {0, kTitleAbove});
    TextRenderer& titleText = b.text(title, "", 0.46f, pal.textColor, 5, Align::Left, 2 * half);
    titleText.text = "ranked";
    GameObject& info = b.object(&boardObj, "infoText", {0, kInfoAbove});
    TextRenderer& infoText =
        b.text(info, "", 0.25f, pal.textColor.withAlpha(0.85f), 5, Align::Left, 2 * half);
    GameObject& face = b.object(&boardObj, "faceDisplay", {half - 0.35f, kInfoAbove + 0.35f});
    TextRenderer& faceText =
        b.text(face, "", 0.7f, pal.textColor, 5, Align::Center, 0, Font::Pieces);
    face.setActive(false);
    // Ten taps on the title reveal the face-mode toggle.
    GameObject& activator = b.object(&boardObj, "faceModeActivator", {-half + 0.9f, kTitleAbove});
    b.collider(activator, {1.8f, 0.6f}, 6);

    // The engine's progress bar grows from the board's left edge.
    GameObject& bar = b.object(&boardObj, "fillbar", {-half, kBarBelow});
    GameObject& barFill = b.object(&bar, "fill", {0.5f, 0});
    b.sprite(barFill, {1, 0.05f}, pal.selectedPieceColor.withAlpha(0.85f), 2);
    bar.transform().localScale = {0, 1};

    // The control strip under the captured rows: undo and menu slide out sideways while the
    // person plays; a touch on the row brings them back.
    float visibleW = kViewWidth;
    {
        Vec2 px = scene.screenSize();
        if (px.x > 0 && px.y > 0) visibleW = std::max(kViewWidth, viewH * px.x / px.y);
    }
    GameObject& stripObj = b.object(&boardObj, "buttonSlider", {0, kControlsBelow});
    b.collider(stripObj, {visibleW, 0.6f}, 5);
    auto& strip = stripObj.add<ButtonSlider>();
    out.strip = &strip;
    GameObject& stripHint = b.object(&stripObj, "stripHint", {0, 0});
    TextRenderer& stripHintText = b.text(stripHint, "• • •", 0.3f, pal.textColor, 4);
    stripHintText.color.a = 0;
    strip.fadeOutText.push_back(&stripHintText);

    // The backdrop rides on the button, so hiding the control (versus) hides both.
    GameObject& undoBtn = b.object(&stripObj, "undoButton", {-1.2f, 0});
    TextRenderer& undoText = b.text(undoBtn, "• undo (∞)", 0.24f, pal.textColor, 4);
    GameObject& undoBackdrop = b.object(&undoBtn, "undoBackdrop", {0.15f, 0});
    undoBackdrop.transform().localScale = {0.465f, 1};
    b.sprite(undoBackdrop, {4.0f, 0.5f}, pal.textColor.withAlpha(0.10f), 3, Shape::RoundedRectangle,
             0.12f);
    b.collider(undoBtn, {1.8f, 0.5f}, 5);
    undoBtn.add<ActionButton>().onPress = [&boardObj] { boardObj.send("undo"); };
    // Suggestion and flip sit at the right end of the title row, clear of the mode name.
    b.button(&boardObj, "suggestButton", {0.62f, kTitleAbove}, "• hint", 0.2f, {0.86f, 0.4f}, 6,
             [&boardObj] { boardObj.send("SuggestMove"); });
    b.button(&boardObj, "flipButton", {1.57f, kTitleAbove}, "• flip", 0.2f, {0.86f, 0.4f}, 6,
             [&boardObj] { boardObj.send("FlipBoard"); });
    GameObject& scoresBtn =
        b.button(&boardObj, "scoresButton", {1.57f, kTitleAbove - 0.47f}, "• scores", 0.2f,
                 {0.86f, 0.36f}, 6, [&boardObj] { boardObj.send("showScores"); });

    // Untap catcher: under everything, over the whole screen.
    GameObject& untap = b.object(&game, "unTapObject", {0, 0});
    b.collider(untap, {100, 100}, -100);
    auto& untapComp = untap.add<UntapObject>();
    untap.setActive(false);

    // Difficulty control of freeplay and versus: the reset label over a bar with its knob.
    GameObject& diffRoot = b.object(&game, "freeplayDifficultySlider", {0, kBoardY + 2.905f});
    auto& diff = diffRoot.add<DifficultySlider>();
    diff.root = &diffRoot;
    diff.save = opt.save;
    out.difficulty = &diff;
    ZButton& resetBtn = b.zbutton(&diffRoot, "resetBoard", {0, 0}, "• reset board", 0.2f,
                                  {3.2f, 0.42f}, 6, pal.textColor, pal.cameraBg, nullptr);
    diff.buttonText = resetBtn.text;
    // The knob travels 0.3 of the bar object's x-scale either way; the line inside is drawn
    // unscaled at exactly that length.
    constexpr float kBarScale = 5.f;
    GameObject& diffBar = b.object(&diffRoot, "difficultyBar", {0, -0.42f});
    diffBar.transform().localScale = {kBarScale, 1};
    GameObject& barLine = b.object(&diffBar, "line", {0, 0});
    barLine.transform().localScale = {1 / kBarScale, 1};
    b.sprite(barLine, {kBarScale * 0.6f, 0.06f}, pal.textColor.withAlpha(0.35f), 6,
             Shape::RoundedRectangle, 0.03f);
    GameObject& knob = b.object(&diffRoot, "difficultyKnob", {0, -0.42f});
    b.sprite(knob, {0.3f, 0.3f}, pal.textColor, 7, Shape::Circle);
    GameObject& knobDot = b.object(&knob, "dot", {0, 0});
    b.sprite(knobDot, {0.16f, 0.16f}, pal.selectedPieceColor, 8, Shape::Circle);
    b.collider(knob, {0.6f, 0.44f}, 9);
    auto& slider = knob.add<ZUISlider>();
    slider.bar = &diffBar;
    slider.difficultySlider = &diff;
    diff.slider = &slider;
    diffRoot.setActive(false);

    // Decorative rows of outlined pieces above and below the column.
    GameObject& decor = b.object(&game, "PieceRows", {0, 0});
    auto& rowsCtl = decor.add<PieceRowController>();
    // At the window's real top and bottom edges: tall windows show more than the column.
    float visibleH = viewH;
    {
        Vec2 px = scene.screenSize();
        if (px.x > 0 && px.y > 0) visibleH = std::max(viewH, kViewWidth * px.y / px.x);
    }
    const float midY = (kViewTop + kViewBottom) / 2;
    const float rowY[] = {midY + visibleH / 2 - 0.3f, midY - visibleH / 2 + 0.28f};
    float adv = scene.fonts().width(Font::Pieces, false, 100.f, "A") / 100.f;
    float rowFont = adv > 0.05f ? 0.3f / adv : 0.3f;
    for (int r = 0; r < 2; ++r) {
        GameObject& row = b.object(&decor, "row" + std::to_string(r), {0, rowY[r]});
        std::string glyphs;
        const char* set = r == 0 ? "GIJHKLJI" : "ACDBEFDC";
        for (int k = 0; k < 40; ++k) glyphs += set[k % 8];
        b.text(row, glyphs, rowFont, pal.textColor.withAlpha(0.12f), -5, Align::Center, 0,
               Font::Pieces);
        auto& pr = row.add<PieceRow>();
        pr.moveRight = r == 0;
        rowsCtl.rows.push_back(&pr);
    }

    // Texts over the dark backings are light whatever the palette.
    const Color overlayInk = Color::rgb(242, 240, 235);

    // Game-over display: a backing over everything, result lines, the next-game button.
    GameObject& goObj = b.object(&game, "gameOverManager", {0, 0});
    auto& gom = goObj.add<GameOverManager>();
    auto& tos = goObj.add<TimedObjectShower>();
    GameObject& stuff = b.object(&goObj, "stuff", {0, 0});
    GameObject& backing = b.object(&stuff, "backing", {0, (kViewTop + kViewBottom) / 2});
    SpriteRenderer& backingSprite = b.sprite(backing, {40, 60}, Color{0, 0, 0, 0}, 300);
    b.collider(backing, {40, 60}, 300);
    GameObject& advance = b.object(&stuff, "advance", {0, (kViewTop + kViewBottom) / 2});
    b.collider(advance, {40, 60}, 301);
    advance.add<ActionButton>().onPress = [&tos] { tos.advance(); };
    tos.advanceButton = &advance;
    const float lineY[] = {1.35f, 0.7f, 0.25f, -0.2f, -0.65f, -1.1f};
    for (int i = 0; i < 6; ++i) {
        GameObject& line =
            b.object(&stuff, "gameOverLine" + std::to_string(i), {0, kBoardY + lineY[i]});
        b.text(line, "", i == 0 ? 0.6f : 0.3f, overlayInk, 302);
        auto& to = line.add<TimedObject>();
        to.textComponent = line.get<TextRenderer>();
        if (i == 0) to.additionalDelayAfter = 0.25f;
        tos.objects.push_back(&to);
    }
    TextRenderer* nextLabel = nullptr;
    GameObject& next = b.button(
        &stuff, "nextGameButton", {0, kBoardY - 1.9f}, "• Ok", 0.3f, {2.2f, 0.6f}, 303,
        [&gom] { gom.buttonPressed(); }, &nextLabel, overlayInk);
    auto& nextTo = next.add<TimedObject>();
    nextTo.auxFunctionTarget = &boardObj;
    nextTo.auxFunction = "checkAchievements";
    tos.objects.push_back(&nextTo);
    gom.button = &nextTo;
    gom.buttonLabel = nextLabel;
    gom.TOS = &tos;
    gom.stuff = &stuff;
    gom.backing = &backingSprite;
    stuff.setActive(false);
    out.gameOver = &gom;

    // In-game menu: Escape or the menu button.
    GameObject& menuObj = b.object(&game, "menu", {0, 0});
    auto& menu = menuObj.add<GameMenuObject>();
    GameObject& menuRoot = b.object(&menuObj, "menuRoot", {0, 0});
    menu.stuff = &menuRoot;
    const Color menuBacking{0, 0, 0, 0.78f};
    const Color menuGround = lerp(pal.cameraBg, Color::black(), menuBacking.a);
    GameObject& menuBack = b.object(&menuRoot, "menuBacking", {0, (kViewTop + kViewBottom) / 2});
    b.sprite(menuBack, {40, 60}, menuBacking, 400);
    b.collider(menuBack, {40, 60}, 400);
    GameObject& menuTitle = b.object(&menuRoot, "menuTitle", {0, kBoardY + 1.6f});
    b.text(menuTitle, "Paused", 0.5f, overlayInk, 401);
    const Vec2 menuButtonSize{2.8f, 0.55f};
    b.zbutton(&menuRoot, "resumeButton", {0, kBoardY + 0.7f}, "• resume", 0.28f, menuButtonSize,
              402, overlayInk, menuGround, [&menu] { menu.hide(); });
    // Surrender asks for a second tap; it sends its message to the board by name.
    GameObject& surrender = b.object(&menuRoot, "surrenderButton", {0, kBoardY});
    b.sprite(surrender, menuButtonSize, lerp(menuGround, overlayInk, 0.12f), 402,
             Shape::RoundedRectangle, menuButtonSize.y * 0.25f);
    GameObject& surrenderLabel = b.object(&surrender, "label", {0, 0});
    b.text(surrenderLabel, "• surrender", 0.28f, overlayInk, 403);
    b.collider(surrender, menuButtonSize, 403);
    auto& surrenderTw = surrender.add<TWButton>();
    surrenderTw.target = boardObj.name;
    surrenderTw.message = "Surrender";
    surrenderTw.requireConfirmation = true;
    surrenderTw.confirmationText = "• tap again to surrender";
    ZButton& faceZ =
        b.zbutton(&menuRoot, "faceModeButton", {0, kBoardY - 1.5f}, "• Face Mode (off)", 0.24f,
                  {2.8f, 0.5f}, 402, overlayInk, menuGround, nullptr);
    GameObject& faceBtn = faceZ.gameObject();
    TextRenderer* faceLabel = faceZ.text;
    ZButton& hapticsZ =
        b.zbutton(&menuRoot, "hapticsButton", {0, kBoardY - 2.1f}, "Haptic Feedback (off)", 0.24f,
                  {2.8f, 0.5f}, 402, overlayInk, menuGround, nullptr);
    GameObject& hapticsBtn = hapticsZ.gameObject();
    TextRenderer* hapticsLabel = hapticsZ.text;
    b.zbutton(&menuRoot, "quitButton", {0, kBoardY - 0.7f}, "• save and quit", 0.24f, {2.8f, 0.5f},
              402, overlayInk, menuGround, [&menu] { menu.quit(); });
    menuRoot.setActive(false);
    menu.quitApp = opt.quitApp;
    out.menu = &menu;
    out.surrenderButton = &surrender;

    ZButton& menuZ = b.zbutton(&stripObj, "menuButton", {1.25f, 0}, "• menu", 0.24f, {1.5f, 0.5f},
                               4, pal.textColor, pal.cameraBg, [&menu] { menu.show(); });
    GameObject& menuBtn = menuZ.gameObject();
    out.menuButton = &menuBtn;

    // Off either side of the window, whatever its width. In freeplay the undo backdrop sits
    // further right, so undo travels a little further.
    const float away = visibleW / 2 + 0.5f;
    SlidableButton undoSlide;
    undoSlide.button = &undoBtn;
    undoSlide.closePos = -away;
    undoSlide.altCheck = &undoBackdrop;
    undoSlide.normalCheckPos = 0.15f;
    undoSlide.altCheckPos = 0.22f;
    undoSlide.altClosePos = -away - 0.1f;
    SlidableButton menuSlide;
    menuSlide.button = &menuBtn;
    menuSlide.closePos = away;
    strip.slidableButtons = {undoSlide, menuSlide};

    // Streak lines on the right above the board, the attempts label under it, and the
    // blocker that covers the board once the day's attempts are used up.
    GameObject& streak = b.object(&boardObj, "streakText", {0, kInfoAbove + 0.1f});
    TextRenderer& streakT = b.text(streak, "", 0.2f, pal.textColor, 5, Align::Right, 2 * half);
    GameObject& pro = b.object(&boardObj, "proStreakText", {0, kInfoAbove - 0.2f});
    TextRenderer& proT = b.text(pro, "", 0.2f, pal.textColor, 5, Align::Right, 2 * half);
    GameObject& proInfo = b.object(&boardObj, "proStreakTextInfo", {0, kInfoAbove - 0.45f});
    TextRenderer& proInfoT =
        b.text(proInfo, "", 0.15f, pal.textColor.withAlpha(0.7f), 5, Align::Right, 2 * half);
    GameObject& attempts =
        b.object(&boardObj, "remainingAttemptsText", {0, kControlsBelow + 0.48f});
    TextRenderer& attemptsT = b.text(attempts, "", 0.17f, pal.textColor.withAlpha(0.75f), 5);
    GameObject& blocker = b.object(&boardObj, "attemptsBlocker", {0, 0});
    b.sprite(blocker, {2 * half + 0.16f, 2 * half + 0.16f}, pal.cameraBg.withAlpha(0.93f), 90,
             Shape::RoundedRectangle, 0.08f);
    b.collider(blocker, {2 * half + 0.16f, 2 * half + 0.16f}, 90);
    GameObject& blockerInfo = b.object(&blocker, "blockerInfo", {0, 0.5f});
    TextRenderer& blockerInfoT =
        b.text(blockerInfo, "", 0.24f, pal.textColor, 91, Align::Center, 2 * half - 0.4f);
    TextRenderer* blockerButtonT = nullptr;
    GameObject& blockerBtn = b.button(&blocker, "blockerButton", {0, -1.0f}, "", 0.24f,
                                      {2.8f, 0.5f}, 92, nullptr, &blockerButtonT);
    blocker.setActive(false);
    if (services.challenges == nullptr && opt.save && opt.clock) {
        GameObject& co = b.object(&game, "challenges", {0, 0});
        auto& bridge = co.add<ChallengeBridge>(*opt.save, *opt.clock);
        bridge.streakText = &streakT;
        bridge.proStreakText = &proT;
        bridge.proStreakTextInfo = &proInfoT;
        bridge.remainingAttemptsText = &attemptsT;
        bridge.attemptsBlocker = &blocker;
        bridge.blockerInfo = &blockerInfoT;
        bridge.blockerButton = &blockerBtn;
        bridge.blockerButtonInfo = blockerButtonT;
        services.challenges = &bridge;
        out.challenges = &bridge;
    }

    // The controller, now that everything it looks for exists.
    services.difficulty = &diff;
    services.strip = &strip;
    auto& board = boardObj.add<cgChessBoardScript>(services);
    board.chessboard = &boardObj;
    board.border = &border;
    board.flipTarget = &flip;
    board.fillbar = &bar;
    board.fillbarFullScale = 2 * half;
    board.undoButton = &undoBtn;
    board.undoButtonText = &undoText;
    board.undoBackdrop = &undoBackdrop;
    board.scoresButton = &scoresBtn;
    board.surrenderButton = &surrender;
    board.unTapObject = &untap;
    board.helpBubble = &bubble;
    board.takenReferencePiece = &taken;
    board.faceDisplay = &faceText;
    board.faceModeButton = &faceBtn;
    board.faceModeButtonText = faceLabel;
    board.faceModeActivator = &activator;
    board.hapticsButton = &hapticsBtn;
    board.hapticsButtonText = hapticsLabel;
    board.modeName = &titleText;
    board.infoText = &infoText;
    board.gameOverManager = &gom;
    board.menu = &menuObj;
    board.capturedRowOffset = opt.tallScreen ? kTallCapturedRowOffset : 0.f;
    board.versusBoardOffset = opt.tallScreen ? kTallVersusBoardOffset : 0.f;
    out.board = &board;

    // Late wiring of controls that call the controller.
    cgChessBoardScript* bp = &board;
    faceZ.SetAction([bp] { bp->toggleFaceMode(); });
    hapticsZ.SetAction([bp] { bp->toggleHaptics(); });
    resetBtn.SetAction([bp] { bp->ResetBoard(); });
    activator.add<ActionButton>().onPress = [bp] { bp->faceModeActivate(); };
    untapComp.board = bp;
    if (out.challenges) {
        out.challenges->board = bp;
        out.challenges->surrenderButton = &surrender;
    }
    GameOverManager* gomp = &gom;
    blockerBtn.get<ActionButton>()->onPress = [gomp, &blocker] {
        blocker.setActive(false);
        gomp->buttonPressedDaily();
    };
    diff.manager = bp;
    gom.gameManager = bp;
    menu.game = bp;
    menu.menu = nullptr;
    strip.gameManager = bp;

    auto& starter = game.add<ModeStarter>();
    starter.board = bp;
    starter.mode = opt.startMode;
    out.starter = &starter;

    game.setActive(true);
    // Frame-rate requests of the views go through the controller's governor.
    FrameRate* fr = board.context().frameRate;
    std::vector<ActionButton*> buttons;
    collectInChildren(game, buttons);
    for (ActionButton* ab : buttons) ab->sounds = board.context().sounds;
    std::vector<ZButton*> zbuttons;
    collectInChildren(game, zbuttons);
    BoardSounds* sounds = board.context().sounds;
    for (ZButton* z : zbuttons)
        z->ButtonAction.insert(z->ButtonAction.begin(), [sounds] { sounds->PlayUITapSound(); });
    strip.frameRate = fr;
    slider.frameRate = fr;
    for (cgChessPieceScript* v : pieces) v->frameRate = fr;
    floaty.frameRate = fr;
    gom.frameRate = fr;
    rowsCtl.frameRate = fr;
    return out;
}

}  // namespace askew
