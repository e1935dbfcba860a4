// Every palette keeps the pieces and the texts readable: each piece colour on each square
// colour at 3:1 at least, small texts on their grounds at 4.5:1, large ones at 3:1.

#include <gtest/gtest.h>

#include "board/chess_board.h"
#include "platform/headless/headless.h"
#include "shell/screens/builder.h"
#include "shell/screens/first_launch_quiz.h"
#include "shell/screens/game_over_panel.h"
#include "shell/tutorial_manager.h"
#include "tests/board/board_fixture.h"
#include "ui/color_palette.h"

namespace askew::testing {
namespace {

constexpr float kSmallText = 4.5f;
constexpr float kLargeText = 3.f;  // and pieces
// The piece glyphs' own colours (board/views.cpp): black pieces are mostly their dark body,
// white ones a white fill inside the same dark outline.
const Color kPieceDark = Color::rgb(0x22, 0x22, 0x22);
const Color kWhiteFill = Color::white();

TEST(Contrast, PiecesAndTextsReadOnEveryPalette) {
    HeadlessHarness h;
    const auto palettes = ColorPalette::loadPalettes(h.assetsDir() / "palettes.png");
    ASSERT_GE(palettes.size(), 8u);
    for (std::size_t n = 0; n < palettes.size(); ++n) {
        const ColorPalette::Palette& p = palettes[n];
        SCOPED_TRACE(ColorPalette::paletteName(static_cast<int>(n)));
        for (Color square : {p.tileLight, p.tileDark}) {
            EXPECT_GE(contrastRatio(kPieceDark, square), kLargeText) << "a black piece";
            EXPECT_GE(std::max(contrastRatio(kPieceDark, square), contrastRatio(kWhiteFill, square)),
                      kLargeText)
                << "a white piece";
        }
        struct Text {
            const char* what;
            Color ink;
            Color ground;
            float least;
        };
        const Color dimmed = over(Color::black().withAlpha(TutorialManager::kDimAlpha), p.cameraBg);
        const Text texts[] = {
            {"titles", p.textColor, p.cameraBg, kLargeText},
            {"texts", p.textColor, p.cameraBg, kSmallText},
            {"quiet texts", over(p.textColor.withAlpha(kQuietTextAlpha), p.cameraBg), p.cameraBg,
             kSmallText},
            {"the quiz's tap anywhere to continue",
             over(kOverlayInk.withAlpha(kQuizHintAlpha), quizGround(p)), quizGround(p), kSmallText},
            {"an introduction's tap anywhere to continue",
             over(kOverlayInk.withAlpha(TutorialManager::kPromptAlpha), dimmed), dimmed, kSmallText},
        };
        for (const Text& t : texts)
            EXPECT_GE(contrastRatio(t.ink, t.ground), t.least) << t.what;
    }
}

// The captured rows lie on their own light ground: every piece in them reads at 3:1 on
// every palette, the ground covers the whole row as it grows, follows a turned board and
// goes with the row.
class CapturedRows : public BoardFixture {
  protected:
    void capture(const char* square) {
        cgChessPieceScript* p = board()._getPieceOn(square);
        ASSERT_NE(p, nullptr) << square;
        board()._setDeadPiece(*p);
    }
    // Each captured piece's centre inside its row's ground, and the ground's colour.
    void expectOnTheirTrays(const ColorPalette::Palette& p) {
        for (bool white : {true, false}) {
            SCOPED_TRACE(white ? "white row" : "black row");
            SpriteRenderer* tray = white ? board().whiteCapturedTray : board().blackCapturedTray;
            ASSERT_NE(tray, nullptr);
            ASSERT_TRUE(tray->gameObject().activeInHierarchy());
            const Vec2 centre = tray->transform().position();
            int covered = 0;
            std::vector<cgChessPieceScript*> views;
            collectInChildren(board().gameObject(), views);
            for (const cgChessPieceScript* v : views) {
                if (!v->dead || v->white != white) continue;
                const Vec2 at = v->transform().position();
                EXPECT_LE(std::abs(at.x - centre.x), tray->size.x / 2 - 0.1f) << v->gameObject().name;
                EXPECT_LE(std::abs(at.y - centre.y), tray->size.y / 2 - 0.1f) << v->gameObject().name;
                ++covered;
            }
            EXPECT_EQ(covered, 3);
            const Color ground = tray->color;
            EXPECT_EQ(ground, p.tileLight);
            if (white) {
                EXPECT_GE(std::max(contrastRatio(kPieceDark, ground), contrastRatio(kWhiteFill, ground)),
                          kLargeText);
            } else {
                EXPECT_GE(contrastRatio(kPieceDark, ground), kLargeText);
            }
        }
    }
};

TEST_F(CapturedRows, CapturedPiecesLieOnALightGroundOnEveryPalette) {
    startMode("ranked");
    EXPECT_FALSE(board().whiteCapturedTray->gameObject().activeInHierarchy()) << "empty rows";
    EXPECT_FALSE(board().blackCapturedTray->gameObject().activeInHierarchy());
    for (const char* sq : {"a2", "b2", "c2", "a7", "b7", "c7"}) capture(sq);
    h().step();
    ColorPalette& palettes = *scene->palette;
    for (int n = 0; n < palettes.paletteCount(); ++n) {
        SCOPED_TRACE(ColorPalette::paletteName(n));
        palettes.setPaletteColors(n);
        expectOnTheirTrays(palettes.current());
    }
    board().FlipBoard();
    h().step();
    {
        SCOPED_TRACE("turned board");
        expectOnTheirTrays(palettes.current());
    }
    board().ResetBoard();
    h().step();
    EXPECT_FALSE(board().whiteCapturedTray->gameObject().activeInHierarchy()) << "a new board";
    EXPECT_FALSE(board().blackCapturedTray->gameObject().activeInHierarchy());
}

}  // namespace
}  // namespace askew::testing
