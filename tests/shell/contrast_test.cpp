// Every palette keeps the pieces and the texts readable: each piece colour on each square
// colour at 3:1 at least, small texts on their grounds at 4.5:1, large ones at 3:1.

#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "shell/screens/builder.h"
#include "shell/screens/first_launch_quiz.h"
#include "shell/screens/game_over_panel.h"
#include "shell/tutorial_manager.h"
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

}  // namespace
}  // namespace askew::testing
