/*
 * Lays out the dark cards that overlays and help pages are drawn on. `overlayCard` draws the
 * ground and its edge, `modalCard` puts such a card over a dim layer that takes the touches, and
 * `buildHelpPanel` measures a page's text, sizes a card to it and stacks title, body and diagrams
 * from the top down. What covers what follows from `order`: the helpers add small offsets to it,
 * so a caller has to leave room above the value it passes.
 */
#include "shell/screens/help_panel.h"

#include <algorithm>

#include "board/views.h"
#include "shell/game_scene.h"
#include "shell/screens/game_over_panel.h"

namespace askew {

namespace {

// Leaves a margin of 0.15 on either side in the narrowest view.
constexpr float kCardWidth = layout::kMinViewWidth - 0.3f;
constexpr float kPadding = 0.28f;
constexpr float kHelpTitleSize = 0.3f;
constexpr float kBodySize = 0.2f;
constexpr float kGap = 0.2f;
constexpr float kCell = 0.32f;
constexpr float kGlyphScale = 1.3f;

float diagramSide() {
    return kCell * kDiagramCells;
}

void buildDiagram(SceneBuilder& b, GameObject& parent, const MoveDiagram& d, Vec2 centre,
                  int order) {
    const ColorPalette::Palette& pal = b.pal;
    GameObject& root = b.object(&parent, "diagram", centre);
    auto cellAt = [](int cell) {
        // Columns run to the right and rows downwards, with the middle cell at the origin. Cell 7
        // is column 2, row 1, so x is (2 - 2) * 0.32 = 0 and y is (2 - 1) * 0.32 = 0.32, one
        // square above the centre.
        float x = (static_cast<float>(cell % kDiagramCells) - (kDiagramCells - 1) / 2.f) * kCell;
        float y = ((kDiagramCells - 1) / 2.f - static_cast<float>(cell / kDiagramCells)) * kCell;
        return Vec2{x, y};
    };
    for (int i = 0; i < kDiagramCells * kDiagramCells; ++i) {
        GameObject& sq = b.object(&root, "cell", cellAt(i));
        bool light = (i % kDiagramCells + i / kDiagramCells) % 2 == 0;
        b.sprite(sq, {kCell, kCell}, light ? pal.tileLight : pal.tileDark, order);
        sq.tag = light ? paletteTag::LightTile : paletteTag::DarkTile;
    }
    for (int cell : d.moves) {
        GameObject& m = b.object(&root, "move", cellAt(cell));
        b.sprite(m, {kCell * 0.42f, kCell * 0.42f}, pal.tileLegalMove, order + 1, Shape::Circle);
        tintFromPalette(m, &ColorPalette::Palette::tileLegalMove);
    }
    for (int cell : d.captures) {
        GameObject& m = b.object(&root, "capture", cellAt(cell));
        b.sprite(m, {kCell, kCell}, pal.tookPieceColor, order + 1);
        tintFromPalette(m, &ColorPalette::Palette::tookPieceColor);
    }
    for (auto [cell, code] : d.pieces) {
        GameObject& p = b.object(&root, "piece", cellAt(cell));
        // Fill and outline are two glyphs of one size at one spot; the outline is an order higher,
        // so the fill cannot cover it.
        GameObject& fill = b.object(&p, "fill", {0, 0});
        GameObject& outline = b.object(&p, "outline", {0, 0});
        b.text(fill, fillGlyphText(code), kCell * kGlyphScale, Color::white(), order + 2,
               Align::Center, 0, Font::Pieces);
        b.text(outline, outlineGlyphText(code), kCell * kGlyphScale, Color::white(), order + 3,
               Align::Center, 0, Font::Pieces);
    }
}

}  // namespace

Color overlayGround(const ColorPalette::Palette& pal) {
    // Nine tenths of the way to the dark colour: a background with red at 255 ends near 47.
    return lerp(pal.cameraBg, Color::rgb(24, 25, 29), 0.9f);
}

GameObject& overlayCard(SceneBuilder& b, GameObject& parent, Vec2 size, int order,
                        float cornerRadius) {
    constexpr float kEdge = 0.03f;
    GameObject& edge = b.object(&parent, "cardEdge", {0, 0});
    // The radius grows by the same amount as the sides, which keeps the edge equally wide round
    // the corners.
    b.sprite(edge, {size.x + 2 * kEdge, size.y + 2 * kEdge}, kOverlayInk.withAlpha(0.22f), order,
             Shape::RoundedRectangle, cornerRadius + kEdge);
    // Same order, later in the tree: drawn over its edge.
    GameObject& card = b.object(&parent, "card", {0, 0});
    b.sprite(card, size, overlayGround(b.pal), order, Shape::RoundedRectangle, cornerRadius);
    return card;
}

GameObject& modalCard(SceneBuilder& b, GameObject& everything, Vec2 size, int order) {
    GameObject& dim = b.object(&everything, "fadeBG", {0, 0});
    b.sprite(dim, {40, 60}, Color{0, 0, 0, 0.8f}, order);
    b.collider(dim, {40, 60}, order);  // nothing under the card takes touches
    GameObject& card = b.object(&everything, "card", {0, 0});
    // The ground lies at `order` + 1, so contents added to the returned object need a higher order
    // to be seen.
    overlayCard(b, card, size, order + 1);
    return card;
}

GameObject& buildHelpPanel(SceneBuilder& b, GameObject& parent, const std::string& name,
                           const HelpPage& page, Vec2 centre, int order) {
    GameObject& panel = b.object(&parent, name, centre);
    const float inner = kCardWidth - 2 * kPadding;

    GameObject& title = b.object(&panel, "title", {0, 0});
    TextRenderer& titleText = b.text(title, "<b>" + page.title + "</b>", kHelpTitleSize, kOverlayInk,
                                     order + 2, Align::Center, inner);
    GameObject& body = b.object(&panel, "body", {0, 0});
    TextRenderer& bodyText = b.text(body, page.body, kBodySize, kOverlayInk.withAlpha(0.9f),
                                    order + 2, Align::Left, inner);
    bodyText.lineSpacing = 1.1f;

    // Emptiness is tested on the page's own strings, because the title's text always holds the
    // bold tags and is never empty itself. A part of height 0 gets no place in the stack below.
    const float titleH = page.title.empty() ? 0 : titleText.measure().y;
    const float bodyH = page.body.empty() ? 0 : bodyText.measure().y;
    const float diagramH = page.diagrams.empty() ? 0 : diagramSide();
    // With a title 0.3 tall and a body 0.6 tall this gives 0.56 + 0.3 + 0.6 + 0.2 = 1.66; a row of
    // diagrams adds 0.2 + 1.6, making 3.46.
    float height = 2 * kPadding + titleH + bodyH;
    if (titleH > 0 && bodyH > 0) height += kGap;
    if (diagramH > 0) height += kGap + diagramH;

    VerticalStack stack(height / 2 - kPadding, kGap);
    if (titleH > 0) title.transform().localPosition.y = stack.take(titleH);
    if (bodyH > 0) body.transform().localPosition.y = stack.take(bodyH);
    if (diagramH > 0) {
        const float y = stack.take(diagramH);
        const float n = static_cast<float>(page.diagrams.size());
        const float step = diagramSide() + 0.4f;
        for (std::size_t i = 0; i < page.diagrams.size(); ++i) {
            // Centres the row on the panel: the step is 1.6 + 0.4 = 2, so two diagrams stand at -1
            // and 1, and a single one at 0.
            float x = (static_cast<float>(i) - (n - 1) / 2) * step;
            // The piece outlines reach `order` + 6, the highest this panel uses.
            buildDiagram(b, panel, page.diagrams[i], {x, y}, order + 3);
        }
    }
    // The card comes last because its height is known only after measuring; its lower order still
    // puts it behind the text.
    overlayCard(b, panel, {kCardWidth, height}, order);
    panel.setActive(false);
    return panel;
}

}  // namespace askew
