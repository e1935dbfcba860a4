/*
 * Builds the reset button with a slider under it and ties the parts together through pointers. The
 * DifficultySlider on the root knows the button's label, the knob and the touch areas; the knob's
 * ZUISlider knows the bar and points back to the DifficultySlider. The whole control starts
 * hidden.
 */
#include "shell/screens/difficulty_control.h"

#include "shell/difficulty_slider.h"
#include "shell/game_scene.h"

namespace askew {

using namespace layout;

DifficultyView buildDifficultyControl(SceneBuilder& b, GameObject& game, SaveData* save) {
    const ColorPalette::Palette& pal = b.pal;
    DifficultyView v;
    GameObject& root = b.object(&game, "freeplayDifficultySlider", {0, kBoardY + 2.905f});
    auto& diff = root.add<DifficultySlider>();
    diff.root = &root;
    diff.save = save;
    v.control = &diff;
    // Sized for the longest label: "• reset board (black +50)".
    constexpr float kFont = 0.2f;
    // One width for every label the button may carry, so the backing need not change with the
    // text; it is at least 3.2 wide.
    const float w = b.widthFor({"• reset board (black +50)", "• reset board (rank 100)"}, kFont,
                               3.2f);
    constexpr float kResetH = 0.42f, kKnobY = -0.42f;
    // No press action is given here; the button is returned in the view.
    v.resetButton = &b.zbutton(&root, "resetBoard", {0, 0}, "• reset board", kFont, {w, kResetH},
                               6, pal.textColor, pal.cameraBg, nullptr);
    // The touch areas are fitted to the size the slider is drawn at (setVisible).
    diff.touchAreas.button = v.resetButton->gameObject().get<BoxCollider>();
    // This is -0.21, the lower edge of the reset button's backing and halfway between its centre
    // at 0 and the knob's row at -0.42.
    diff.touchAreas.rowsMeetAt = -kResetH / 2;
    diff.touchAreas.knobY = kKnobY;
    diff.buttonText = v.resetButton->text;
    // The knob travels 0.3 of the bar object's x-scale either way; the line inside is drawn
    // unscaled at exactly that length.
    constexpr float kBarScale = 5.f;
    GameObject& bar = b.object(&root, "difficultyBar", {0, kKnobY});
    bar.transform().localScale = {kBarScale, 1};
    GameObject& line = b.object(&bar, "line", {0, 0});
    // Undoes the bar's stretch of 5, so the line's size below is in the root's units: 5 * 0.6 =
    // 3.0 long, 1.5 either side of the centre, which matches the knob's travel of 0.3 * 5.
    line.transform().localScale = {1 / kBarScale, 1};
    v.resetButton->gameObject().tag = paletteTag::Text;
    line.tag = paletteTag::Text;
    b.sprite(line, {kBarScale * 0.6f, 0.06f}, pal.textColor.withAlpha(0.35f), 6,
             Shape::RoundedRectangle, 0.03f);
    GameObject& knob = b.object(&root, "difficultyKnob", {0, kKnobY});
    b.sprite(knob, {0.3f, 0.3f}, pal.textColor, 7, Shape::Circle);
    knob.tag = paletteTag::UI;
    GameObject& dot = b.object(&knob, "dot", {0, 0});
    b.sprite(dot, {0.16f, 0.16f}, pal.selectedPieceColor, 8, Shape::Circle);
    tintFromPalette(dot, &ColorPalette::Palette::selectedPieceColor);
    // One order above the line's collider, because the two overlap wherever the knob stands.
    diff.touchAreas.knob = &b.collider(knob, {0.6f, 0.44f}, 9);
    auto& slider = knob.add<ZUISlider>();
    slider.bar = &bar;
    // The extra 0.3 lets the area run 0.15 past each end of the line, as far as the knob's circle
    // reaches there.
    diff.touchAreas.line = &b.collider(line, {kBarScale * 0.6f + 0.3f, 0.44f}, 8);
    line.add<SliderTrack>().knob = &slider;
    // The links go both ways, and both objects live under the same root.
    slider.difficultySlider = &diff;
    diff.slider = &slider;
    v.knob = &slider;
    root.setActive(false);
    return v;
}

}  // namespace askew
