/*
 * Lays out a whole demonstration scene in one call, from the title at the top down to the
 * toolkit's buttons, using fixed world coordinates. Pieces, rows and the button are small trees of
 * objects, each child placed relative to its parent. Once buildGallery has returned, the easing
 * dots are moved by tweens and the button answers touches through TapTarget. Some objects are
 * fetched again by name, so they must exist before the find call, and the names made from square
 * numbers must stay unique.
 */
#include "app/gallery.h"

#include <array>
#include <string>

#include "platform/log.h"
#include "ui/gallery_ui.h"

namespace askew {
namespace {

// Side of one square in world units. Tiles, colliders, piece glyphs and the frame all take their
// size from it, so the board spans 8 * 0.44 = 3.52 units.
constexpr float kTile = 0.44f;
constexpr Vec2 kBoardCentre{0, 2.5f};
const Color kLight = Color::rgb(232, 220, 196);
const Color kDark = Color::rgb(138, 111, 90);
const Color kSelected = Color::rgb(255, 235, 4);
const Color kInk = Color::rgb(0xEE, 0xEE, 0xEE);
const Color kMuted = Color::rgb(150, 160, 175);

// Square index 0..63 from a8 to h1, as the rules number them.
Vec2 squareCentre(int index) {
    // Row 0 is the top rank, hence the flipped sign for y. Index 52 (e2) gives col 4 and row 6, so
    // x = 0.5 * 0.44 = 0.22 and y = 2.5 - 2.5 * 0.44 = 1.4.
    int col = index % 8, row = index / 8;
    return {kBoardCentre.x + (static_cast<float>(col) - 3.5f) * kTile,
            kBoardCentre.y + (3.5f - static_cast<float>(row)) * kTile};
}

// The two glyph layers of a piece: fill under outline, white pieces over black ones.
void addPiece(Scene& scene, GameObject& board, int code, int square) {
    // The sign of the code is the colour and its size, 1 to 6, is the kind of piece. Zero is no
    // piece and must not be passed in.
    bool white = code > 0;
    int c = white ? code : -code;
    GameObject& piece = scene.create("piece" + std::to_string(square), &board);
    piece.transform().setPosition(squareCentre(square));
    GameObject& fill = scene.create("fill", &piece);
    GameObject& outline = scene.create("outline", &piece);
    // The piece font keeps its glyphs under letters: white fills are M to R, black fills S to X,
    // white outlines A to F, black outlines G to L. A white knight, code 3, is therefore O under
    // C.
    std::string fillChar(1, static_cast<char>(white ? 76 + c : 82 + c));
    std::string lineChar(1, static_cast<char>(white ? 64 + c : 70 + c));
    // Black uses orders 10 and 11, white 12 and 13, so both layers of a white piece lie above both
    // layers of a black one.
    auto& f = addText(
        fill, white ? "<size=98%>" + fillChar : "<size=98%><#EEEEEE>" + fillChar + "</color>",
        kTile, Color::white(), white ? 12 : 10);
    f.font = Font::Pieces;
    auto& o = addText(outline, "<size=98%><#222222>" + lineChar + "</color>", kTile, Color::white(),
                      white ? 13 : 11);
    o.font = Font::Pieces;
}

// Needs a BoxCollider on the same object, because the release test reads it. The two pointers are
// borrowed from other components and must stay valid as long as touches can arrive.
class TapTarget : public Component {
  public:
    SpriteRenderer* back = nullptr;
    TextRenderer* label = nullptr;
    int taps = 0;

    void onTouchDown(const TouchEvent&) override {
        if (back) back->color = Color::rgb(70, 110, 170);
    }
    void onTouchExit(const TouchEvent&) override {
        if (back) back->color = Color::rgb(97, 175, 239);
    }
    void onTouchUp(const TouchEvent& e) override {
        if (back) back->color = Color::rgb(97, 175, 239);
        // A finger that slid off before lifting does not count as a tap; the colour has already
        // been put back by then.
        if (!back || !gameObject().get<BoxCollider>()->contains(e.world)) return;
        ++taps;
        if (label)
            label->text =
                "<b>Tapped</b> " + std::to_string(taps) + (taps == 1 ? " time" : " times");
        scene().audio().play("Sounds/clackHard", 1.f);
        // A quick second tap can arrive in the middle of a punch. Dropping the running tween and
        // resetting the scale first makes each punch start from full size, so the swelling cannot
        // add up.
        scene().tweens().cancelOwner(&gameObject());
        gameObject().transform().localScale = {1, 1};
        punchScale(gameObject(), {1.25f, 1.25f}, 0.5f);
    }
};

}  // namespace

void buildGallery(Scene& scene) {
    GameObject& cam = scene.create("Main Camera");
    cam.tag = "MainCamera";
    auto& camera = cam.add<Camera>();
    camera.background = Color::rgb(38, 42, 51);
    camera.letterbox = Color::rgb(20, 22, 27);

    GameObject& title = scene.create("title");
    title.transform().localPosition = {0, 4.7f};
    addText(title, "<b>Askew Chess</b> <#61AFEF>gallery</color>", 0.32f, kInk, 20);

    GameObject& board = scene.create("board");
    GameObject& frame = scene.create("frame", &board);
    frame.transform().localPosition = kBoardCentre;
    // The extra 0.14 leaves a border of 0.07 on each side of the squares.
    addSprite(frame, {8 * kTile + 0.14f, 8 * kTile + 0.14f}, Color::rgb(24, 26, 32), -1,
              Shape::RoundedRectangle, 0.08f);
    for (int sq = 0; sq < 64; ++sq) {
        GameObject& tile = scene.create("tile" + std::to_string(sq), &board);
        tile.transform().localPosition = squareCentre(sq);
        auto& s = tile.add<SpriteRenderer>();
        s.size = {kTile, kTile};
        // a8 (0 + 0) and h1 (7 + 7) both have an even sum and come out light, as on a real board.
        bool light = (sq % 8 + sq / 8) % 2 == 0;
        s.color = light ? kLight : kDark;
        tile.add<BoxCollider>().size = {kTile, kTile};
    }
    scene.find("tile52")->get<SpriteRenderer>()->color = kSelected;  // e2 shown as selected
    const std::array<int, 8> back = {2, 3, 4, 5, 6, 4, 3, 2};
    for (int col = 0; col < 8; ++col) {
        addPiece(scene, board, -back[col], col);
        addPiece(scene, board, back[col], 56 + col);
        // Pawns stand on every other file: black on a, c, e and g, white on b, d, f and h. That
        // keeps e2 empty, so its highlight is fully visible.
        if (col % 2 == 0) addPiece(scene, board, -1, 8 + col);
        if (col % 2 == 1) addPiece(scene, board, 1, 48 + col);
    }
    // Overlapping pieces show the drawing orders: the white knight covers the black one.
    addPiece(scene, board, -3, 27);
    addPiece(scene, board, 3, 28);
    // The shift of -0.22 is half a tile, enough to lay the white knight partly over the black one
    // on square 27.
    scene.find("piece28")->transform().localPosition = squareCentre(28) + Vec2{-0.22f, 0.1f};

    GameObject& faces = scene.create("faces");
    for (int i = 0; i < 7; ++i) {
        GameObject& face = scene.create(std::string("face") + static_cast<char>('a' + i), &faces);
        face.transform().localPosition = {(static_cast<float>(i) - 3.f) * 0.55f, 0.32f};
        auto& t = addText(face, std::string(1, static_cast<char>('a' + i)), 0.42f, kInk, 5);
        t.font = Font::Pieces;
    }

    GameObject& rich = scene.create("richText");
    rich.transform().localPosition = {0, -0.45f};
    // The last line holds broken tags on purpose, a size that is no number and a colour of two
    // digits, to show what becomes of them.
    auto& rt = addText(rich,
                       "<b>Bold</b>, <#E06C75>red</color>, <#61AFEF80>half blue</color>, "
                       "<size=70%>small</size>, e = mc<sup>2</sup>\n"
                       "<size=130%><#98C379>big <b>green</b></color></size> and <#E5C07B>nested "
                       "<size=70%>small <b>bold</b></size> gold</color>\n"
                       "<size=abc>kept as text, <#12> too",
                       0.2f, kInk, 5);
    rt.lineSpacing = 1.1f;

    int lane = 0;
    for (Ease e : kAllEases) {
        float y = -1.1f - static_cast<float>(lane) * 0.2f;
        GameObject& row = scene.create(std::string("ease-") + std::string(easeName(e)));
        GameObject& label = scene.create("label", &row);
        label.transform().localPosition = {-1.45f, y};
        addText(label, std::string(easeName(e)), 0.15f, kMuted, 5, Align::Right).width = 1.2f;
        GameObject& track = scene.create("track", &row);
        track.transform().localPosition = {0.85f, y};
        addSprite(track, {3.2f, 0.05f}, Color::rgb(60, 66, 80), 0, Shape::RoundedRectangle, 0.025f);
        GameObject& dot = scene.create("dot", &row);
        dot.transform().localPosition = {-0.65f, y};
        addSprite(dot, {0.14f, 0.14f}, Color::rgb(229, 192, 123), 1, Shape::Circle);
        GameObject* dp = &dot;
        // Punch overshoots both ways, so it gets a shorter swing that stays on its track.
        bool punch = e == Ease::Punch;
        // The track runs from 0.85 - 1.6 = -0.75 to 2.45, so the usual swing stops 0.1 short of
        // each end and the dot, 0.07 in radius, stays on it.
        float from = punch ? 0.f : -0.65f, to = punch ? 1.5f : 2.35f;
        dot.transform().localPosition.x = from;
        // The callback holds a raw pointer to the dot, and the dot is also the tween's owner, the
        // same key that cancelOwner takes in TapTarget.
        scene.tweens().start(Tween::value(from, to, 1.6f)
                                 .withEase(e)
                                 .withLoops(-1, true)
                                 .withOwner(dp)
                                 .updated([dp](float x) { dp->transform().localPosition.x = x; }));
        ++lane;
    }

    GameObject& button = scene.create("tapTarget");
    button.transform().localPosition = {-0.6f, -3.0f};
    auto& bg = addSprite(button, {2.6f, 0.5f}, Color::rgb(97, 175, 239), 30,
                         Shape::RoundedRectangle, 0.2f);
    // Same size as the visible plate, so the release test in onTouchUp agrees with what the player
    // sees.
    button.add<BoxCollider>().size = bg.size;
    GameObject& label = scene.create("label", &button);
    auto& lt = addText(label, "<b>Tap me</b>", 0.22f, Color::rgb(20, 24, 32), 31);
    auto& tap = button.add<TapTarget>();
    tap.back = &bg;
    tap.label = &lt;

    GameObject& palette = scene.create("palettes");
    palette.transform().localPosition = {1.95f, -3.0f};
    auto& pal = palette.add<SpriteRenderer>();
    pal.shape = Shape::Image;
    pal.image = "palettes.png";
    pal.size = {1.2f, 0.5f};
    pal.sortingOrder = 30;

    // The toolkit's buttons and pop-up box fill the band left free at the bottom.
    addUiGallery(scene, {0, -4.2f});
}

}  // namespace askew
