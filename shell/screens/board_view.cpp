#include "shell/screens/board_view.h"

#include "shell/widgets.h"

#include "board/chess_board.h"
#include "shell/game_scene.h"

namespace askew {

using namespace layout;

namespace {

// Index 0 is the top left square and the index runs along each row, then down. For i = 52, x = 4
// and y = 6, which puts the square at 0.5 and -2.5 squares from the centre, in file e and rank 2
// of the labels below; 4 + 6 is even, so it is light.
void buildSquares(SceneBuilder& b, GameObject& flip) {
    const ColorPalette::Palette& pal = b.pal;
    for (int i = 0; i < 64; ++i) {
        int x = i % 8, y = i / 8;
        GameObject& sq = b.object(
            &flip, numToPlace(i),
            {(static_cast<float>(x) - 3.5f) * kSquare, (3.5f - static_cast<float>(y)) * kSquare});
        bool light = (x + y) % 2 == 0;
        sq.tag = light ? paletteTag::LightTile : paletteTag::DarkTile;
        // Order -1 keeps the squares above the border at -3 and below the coordinates at 0 and the
        // pieces at 12 and 13.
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
    // File letters and rank digits in the corner squares' edges, in the palette's grid colour
    // (some palettes have none).
    for (int f = 0; f < 8; ++f) {
        const Color ink = pal.tileGrid;
        GameObject& l = b.object(&flip, std::string("file_") + static_cast<char>('a' + f),
                                 {(static_cast<float>(f) - 3.5f) * kSquare + 0.19f,
                                  -kBoardHalf + 0.07f});
        b.text(l, std::string(1, static_cast<char>('a' + f)), 0.11f, ink, 0);
        l.tag = paletteTag::Grid;
        // Ranks count upward from the bottom, opposite to y in the loop above: f = 0 writes 1
        // beside the lowest row.
        GameObject& r = b.object(&flip, std::string("rank_") + static_cast<char>('1' + f),
                                 {-kBoardHalf + 0.055f,
                                  (static_cast<float>(f) - 3.5f) * kSquare + 0.18f});
        b.text(r, std::string(1, static_cast<char>('1' + f)), 0.11f, ink, 0);
        r.tag = paletteTag::Grid;
    }
}

// Makes 32 blank views, all at the board's centre and not tied to a piece or colour. Each is two
// glyph layers on one parent, so moving the parent moves both, and the parent's single collider
// covers the whole square.
std::vector<cgChessPieceScript*> buildPieces(SceneBuilder& b, GameObject& flip) {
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
        // The field names stand for layers: whiteSprite is the fill, blackSprite the outline drawn
        // one order above it.
        v.whiteSprite = &ft;
        v.blackSprite = &ot;
        pieces.push_back(&v);
    }
    return pieces;
}

// The crossed-out marker of the last capture, small in the corner of its square.
TakenReferencePiece& buildTakenMarker(SceneBuilder& b, GameObject& flip) {
    GameObject& marker = b.object(&flip, "TakenReferencePiece", {0, 0});
    // The offset and the shrinking sit on this inner object, so the marker itself can be placed at
    // a square's centre. The parts below are given in full-size units: the slash of 0.55 ends up
    // about 0.23 long.
    GameObject& inner = b.object(&marker, "inner", {0.15f, 0.15f});
    inner.transform().localScale = {0.42f, 0.42f};
    GameObject& fill = b.object(&inner, "white", {0, 0});
    GameObject& outline = b.object(&inner, "black", {0, 0});
    GameObject& slash = b.object(&inner, "slash", {0, 0});
    slash.transform().localRotation = 45;
    auto& taken = marker.add<TakenReferencePiece>();
    taken.white = &b.text(fill, "", kSquare, Color::white(), 20, Align::Center, 0, Font::Pieces);
    taken.black =
        &b.text(outline, "", kSquare, Color::white(), 21, Align::Center, 0, Font::Pieces);
    b.sprite(slash, {0.07f, 0.55f}, b.pal.checkedPieceColor, 22, Shape::RoundedRectangle, 0.03f);
    tintFromPalette(slash, &ColorPalette::Palette::checkedPieceColor);
    taken.slash = &slash;
    return taken;
}

// The check hint floats above the king.
GameObject& buildHelpBubble(SceneBuilder& b, GameObject& flip) {
    GameObject& bubble = b.object(&flip, "HelpBubble", {0, 0});
    GameObject& body = b.object(&bubble, "body", {0, 0.62f});
    b.sprite(body, {1.9f, 0.42f}, b.pal.textColor, 80, Shape::RoundedRectangle, 0.15f);
    body.tag = paletteTag::UI;
    GameObject& text = b.object(&body, "text", {0, 0});
    b.text(text, "Your king is in check!", 0.17f, b.pal.invertedTextColor, 81);
    text.tag = paletteTag::InvertedText;
    // A small square turned on its corner makes the pointer. It reaches from about 0.29 to 0.49
    // above the origin and the body starts at 0.41, so the upper part merges into the body and the
    // lower corner sticks out.
    GameObject& tail = b.object(&bubble, "tail", {0, 0.39f});
    tail.transform().localRotation = 45;
    b.sprite(tail, {0.14f, 0.14f}, b.pal.textColor, 80);
    tail.tag = paletteTag::UI;
    bubble.add<FloatyObject>();
    bubble.setActive(false);
    return bubble;
}

// The mode's name and info line, left-aligned with the board's edge; hint and flip at the
// right end of the title row and the scores control under them.
void buildTitleRow(SceneBuilder& b, BoardView& v) {
    GameObject& board = *v.root;
    GameObject& root = b.object(&board, "titleRow", {0, 0});
    v.titleRow = &root;
    const ColorPalette::Palette& pal = b.pal;
    const float w = 2 * kBoardHalf;
    GameObject& title = b.object(&root, "modeName", {0, kTitleAbove});
    v.title = &b.text(title, "ranked", kTitleSize, pal.textColor, 5, Align::Left, w);
    GameObject& info = b.object(&root, "infoText", {0, kInfoAbove});
    v.info = &b.text(info, "", 0.25f, pal.textColor.withAlpha(0.85f), 5, Align::Left, w);
    v.info->followsTextSize = true;
    info.add<KeepsTopEdge>();
    // On the title row, between the mode's name and hint (no mode with faces has a long
    // name), clear of the info line that grows with the text size.
    GameObject& face = b.object(&root, "faceDisplay", {0.26f, kTitleAbove});
    v.face = &b.text(face, "", 0.42f, pal.textColor, 5, Align::Center, 0, Font::Pieces);
    face.setActive(false);
    for (GameObject* o : {&title, &info, &face}) o->tag = paletteTag::Text;
    // Ten taps on the title reveal the face-mode toggle.
    GameObject& activator =
        b.object(&root, "faceModeActivator", {-kBoardHalf + 0.9f, kTitleAbove});
    b.collider(activator, {1.8f, 0.6f}, 6);
    v.faceModeActivator = &activator;

    // Each as wide as its label, laid leftward from the board's right edge.
    constexpr float kFont = 0.2f;
    constexpr float kGap = 0.09f;
    const float flipW = b.widthFor({"• flip"}, kFont, 0.7f);
    const float hintW = b.widthFor({"• hint"}, kFont, 0.7f);
    const float scoresW = b.widthFor({"• scores"}, kFont, 0.7f);
    const float flipX = kBoardHalf - flipW / 2;
    const float hintX = flipX - flipW / 2 - kGap - hintW / 2;
    b.button(&root, "suggestButton", {hintX, kTitleAbove}, "• hint", kFont, {hintW, 0.4f}, 6,
             [&board] { board.send("SuggestMove"); });
    b.button(&root, "flipButton", {flipX, kTitleAbove}, "• flip", kFont, {flipW, 0.4f}, 6,
             [&board] { board.send("FlipBoard"); });
    v.scoresButton = &b.button(&root, "scoresButton",
                               {kBoardHalf - scoresW / 2, kTitleAbove - 0.47f}, "• scores",
                               kFont, {scoresW, 0.36f}, 6, [&board] { board.send("showScores"); });
    // Its touch area grows downwards only, clear of hint and flip just above it.
    BoxCollider& scoresArea = *v.scoresButton->get<BoxCollider>();
    scoresArea.offset.y = -(scoresArea.size.y - 0.36f) / 2;
}

}  // namespace

BoardView buildBoardView(SceneBuilder& b, GameObject& game) {
    BoardView v;
    // Board root: the controller lives here; squares and pieces are its children.
    v.root = &b.object(&game, "ChessBoard", {0, kBoardY});
    v.flip = &b.object(v.root, "FlipTarget", {0, 0});
    GameObject& border = b.object(v.flip, "Border", {0, 0});
    const float edge = 2 * kBoardHalf + 0.16f;
    v.border = &b.sprite(border, {edge, edge}, b.pal.tileGrid.withAlpha(1), -3,
                         Shape::RoundedRectangle, 0.08f);
    tintFromPalette(border, &ColorPalette::Palette::tileGrid, 1.f);
    buildSquares(b, *v.flip);
    v.pieces = buildPieces(b, *v.flip);
    v.taken = &buildTakenMarker(b, *v.flip);
    // The light square's colour under the captured rows: whatever reads on a light square
    // reads there, on every palette (the background of the dark ones would swallow black).
    for (SpriteRenderer** tray : {&v.whiteCapturedTray, &v.blackCapturedTray}) {
        GameObject& o = b.object(v.flip, tray == &v.whiteCapturedTray ? "whiteCapturedTray"
                                                                        : "blackCapturedTray",
                                 {0, 0});
        *tray = &b.sprite(o, {1, 1}, b.pal.tileLight, -2, Shape::RoundedRectangle, 0.08f);
        tintFromPalette(o, &ColorPalette::Palette::tileLight);
        o.setActive(false);
    }
    v.helpBubble = &buildHelpBubble(b, *v.flip);
    v.helpBubbleFloat = v.helpBubble->get<FloatyObject>();
    buildTitleRow(b, v);

    // The engine's progress bar grows from the board's left edge.
    GameObject& bar = b.object(v.root, "fillbar", {-kBoardHalf, kBarBelow});
    GameObject& barFill = b.object(&bar, "fill", {0.5f, 0});
    b.sprite(barFill, {1, 0.05f}, b.pal.selectedPieceColor.withAlpha(0.85f), 2);
    tintFromPalette(barFill, &ColorPalette::Palette::selectedPieceColor);
    bar.transform().localScale = {0, 1};
    v.fillbar = &bar;

    GameObject& notice = b.object(v.root, "boardNotice", {0, kBarBelow - 0.75f});
    b.text(notice, "", 0.22f, b.pal.textColor, 6, Align::Center, 2 * kBoardHalf).followsTextSize =
        true;
    notice.tag = paletteTag::Text;
    v.notice = &notice.add<Notice>();
    return v;
}

}  // namespace askew
