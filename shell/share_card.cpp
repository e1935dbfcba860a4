/*
 * Lays out a finished board as a small scene, draws it off screen to a PNG and offers that through
 * the device. shareWonChallenge drives the whole path: it first copies what the card shows from
 * the live board into a ShareCardContent, so building the scene needs only that copy, a palette,
 * fonts and the assets folder. The scene lives for one drawing. A failed drawing travels on as
 * empty bytes, and the returned text tells the caller what was handed over.
 */
#include "shell/share_card.h"

#include "board/chess_board.h"
#include "board/views.h"
#include "platform/log.h"
#include "progression/my_random.h"
#include "platform/image.h"
#include "platform/renderers.h"
#include "shell/screens/builder.h"

namespace askew {

namespace {
constexpr float kCardSquare = 0.6f;
constexpr float kCardBoardY = -0.15f;
}  // namespace

std::unique_ptr<Scene> buildShareCardScene(const ShareCardContent& card, const ColorPalette::Palette& pal,
                                           FontMetrics* fonts, const std::filesystem::path& assetsDir) {
    auto scene = std::make_unique<Scene>();
    if (fonts) scene->setFonts(fonts);
    scene->setAssetsDir(assetsDir);
    scene->setScreenSize({static_cast<float>(kShareCardWidth), static_cast<float>(kShareCardHeight)});
    SceneBuilder b{*scene, pal};
    GameObject& root = scene->create("ShareCard");
    GameObject& camObj = b.object(&root, "camera", {0, 0});
    Camera& cam = camObj.add<Camera>();
    // 6 by 7.5 has the same ratio as 1080 by 1350, so the letterbox fit leaves no bars and one
    // unit is 180 pixels. Change one pair and the other must follow.
    cam.worldSize = {6.f, 7.5f};
    cam.fit = CameraFit::Letterbox;
    cam.background = pal.cameraBg;

    const Color ink = pal.textColor;
    b.text(b.object(&root, "game", {0, 3.2f}), "Askew Chess", 0.42f, ink, 1);
    b.text(b.object(&root, "title", {0, 2.68f}), std::string(card.weekly ? "weekly · " : "daily · ") + card.title,
           0.28f, ink.withAlpha(0.8f), 1);
    GameObject& board = b.object(&root, "board", {0, kCardBoardY});
    b.sprite(b.object(&board, "frame", {0, 0}), {8 * kCardSquare + 0.08f, 8 * kCardSquare + 0.08f}, pal.tileDark, 1);
    for (int i = 0; i < 64; ++i) {
        const int file = i % 8, row = i / 8;  // row 0 is rank 8, at the top
        // Centres the grid on the board object: square 0 lands at (-2.1, 2.1), square 63 at (2.1,
        // -2.1).
        const Vec2 at{(static_cast<float>(file) - 3.5f) * kCardSquare, (3.5f - static_cast<float>(row)) * kCardSquare};
        GameObject& sq = b.object(&board, "square" + std::to_string(i), at);
        b.sprite(sq, {kCardSquare, kCardSquare}, (file + row) % 2 == 0 ? pal.tileLight : pal.tileDark, 2);
        const int8_t code = card.squares[static_cast<std::size_t>(i)];
        // Pieces are 1 to 6 and their negatives; 0 or any other code leaves the square bare.
        if (code == 0 || code > 6 || code < -6) continue;
        b.text(b.object(&sq, "fill", {0, 0}), fillGlyphText(code), kCardSquare * 0.96f, Color::white(), 3,
               Align::Center, 0, Font::Pieces);
        b.text(b.object(&sq, "outline", {0, 0}), outlineGlyphText(code), kCardSquare * 0.96f, Color::white(), 4,
               Align::Center, 0, Font::Pieces);
    }
    b.text(b.object(&root, "moves", {0, -2.95f}), "won in " + std::to_string(card.moves) + " moves", 0.36f, ink, 1);
    b.text(b.object(&root, "tags", {0, -3.42f}), "#askewchess " + card.hashtag, 0.26f, pal.coloredTextColor, 1);
    return scene;
}

std::string shareCardFileName(const ShareCardContent& card) {
    return std::string("askew-") + (card.weekly ? "weekly-" : "daily-") + std::to_string(card.seed) + ".png";
}

std::vector<uint8_t> shareCardPng(Device& device, const ShareCardContent& card, const ColorPalette::Palette& palette,
                                  FontMetrics* fonts, const std::filesystem::path& assetsDir) {
    const std::unique_ptr<Scene> scene = buildShareCardScene(card, palette, fonts, assetsDir);
    const std::optional<Image> picture = device.drawPicture(*scene);
    // No picture becomes empty bytes, which shareWonChallenge tests for.
    return picture ? encodePng(*picture) : std::vector<uint8_t>{};
}

std::string shareWonChallenge(cgChessBoardScript& board, const std::string& text) {
    const std::string mode = board.modeNameText();
    ShareCardContent card;
    // Any mode but weekly is titled, tagged and named as daily, so callers must bring one of the
    // two.
    card.weekly = mode == "weekly";
    card.squares = board._abstractBoard.squares();
    card.moves = board.moveScore;
    card.seed = board.currentlyLoadedSeed;
    const MyRandom& seeds = board.myRandom();
    card.title = card.weekly ? seeds.getWeekTitle(0) : seeds.getDayTitle(0);
    card.hashtag = card.weekly ? seeds.getWeekHashtag(card.seed) : seeds.getDayHashtag(card.seed);
    Scene& scene = board.scene();
    // With no palette instance the default palette is read from the assets.
    const ColorPalette* palettes = ColorPalette::instance();
    const ColorPalette::Palette palette = palettes ? palettes->current()
                                                  : ColorPalette::loadPalette(scene.assetsDir() / "palettes.png",
                                                                              ColorPalette::kDefaultPalette);
    const std::vector<uint8_t> png = shareCardPng(scene.device(), card, palette, &scene.fonts(), scene.assetsDir());
    if (png.empty()) log("share: this platform draws no pictures; the text alone is offered");
    // Called even with empty bytes; only an empty answer, meaning no picture went, leads to the
    // text being copied instead.
    const std::string where = scene.device().sharePicture(png, shareCardFileName(card), text);
    if (!where.empty()) return "picture " + where;
    return !text.empty() && scene.device().setClipboardText(text) ? "share text copied" : "";
}

}  // namespace askew
