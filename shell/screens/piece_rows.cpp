/*
 * Builds two faint rows of piece glyphs and fits them to the window. The builder creates them
 * empty and registers them with a controller, then fitPieceRows gives them their text and height
 * for the default view. Calling fitPieceRows again adapts them to another window size.
 */
#include "shell/screens/piece_rows.h"

#include "board/game_over.h"
#include "shell/game_scene.h"

namespace askew {

PieceRowsView buildPieceRows(SceneBuilder& b, GameObject& game) {
    PieceRowsView v;
    GameObject& decor = b.object(&game, "PieceRows", {0, 0});
    auto& rows = decor.add<PieceRowController>();
    v.controller = &rows;
    // Glyphs about 0.3 units apart whatever the piece font's advance.
    float adv = b.scene.fonts().width(Font::Pieces, false, 100.f, "A") / 100.f;
    // The font size is chosen so that size times advance gives 0.3: an advance of 0.75 needs size
    // 0.4. A tiny or zero advance would blow up the division, so 0.3 is used instead.
    float font = adv > 0.05f ? 0.3f / adv : 0.3f;
    for (int r = 0; r < 2; ++r) {
        GameObject& row = b.object(&decor, r == 0 ? "row0" : "row1", {0, 0});
        row.tag = paletteTag::Text;
        b.text(row, "", font, b.pal.textColor.withAlpha(0.12f), -5, Align::Center, 0,
               Font::Pieces);
        auto& pr = row.add<PieceRow>();
        // The two rows get opposite directions.
        pr.moveRight = r == 0;
        rows.rows.push_back(&pr);
        (r == 0 ? v.top : v.bottom) = &row;
    }
    const float mid = (layout::kViewTop + layout::kViewBottom) / 2;
    const float half = (layout::kViewTop - layout::kViewBottom) / 2;
    fitPieceRows(v, mid + half, mid - half, layout::kViewWidth);
    return v;
}

namespace {
// Has to match the 0.3 used for the font size above, or the glyph count no longer fits the width.
constexpr float kGlyphSpacing = 0.3f;

// The set must hold at least eight glyphs, because the index runs modulo 8. For a width of 5 the
// count is 16 + 8 = 24, about 7.2 units long, which leaves 1.1 spare at each end for a shift of
// 0.6.
void placeRow(GameObject* row, float y, float width, const char* set) {
    if (row == nullptr) return;
    row->transform().localPosition.y = y;
    // A shift moves a row 0.6 either way: a few glyphs spare at both ends.
    const int count = static_cast<int>(width / kGlyphSpacing) + 8;
    std::string glyphs;
    for (int k = 0; k < count; ++k) glyphs += set[k % 8];
    if (auto* t = row->get<TextRenderer>()) t->text = glyphs;
    // A shift in progress settles back onto the new line.
    if (auto* pr = row->get<PieceRow>()) pr->startPosition.y = y;
}
}  // namespace

void fitPieceRows(const PieceRowsView& v, float visibleTop, float visibleBottom,
                  float visibleWidth) {
    placeRow(v.top, visibleTop - 0.3f, visibleWidth, "GIJHKLJI");
    placeRow(v.bottom, visibleBottom + 0.28f, visibleWidth, "ACDBEFDC");
}

}  // namespace askew
