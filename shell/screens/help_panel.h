#pragma once
// The card every tutorial and quiz page is drawn on: a bold title, a few lines of text, and
// optionally small board diagrams in the game's own piece font showing where a piece moves.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shell/screens/builder.h"

namespace askew {

// A corner of a board, kDiagramCells squares a side, cells counted row by row from the top.
inline constexpr int kDiagramCells = 5;
struct MoveDiagram {
    std::vector<std::pair<int, int8_t>> pieces;  // cell, piece code
    std::vector<int> moves;                      // cells the piece can go to
    std::vector<int> captures;                   // cells where it would take
};

struct HelpPage {
    std::string title;
    std::string body;  // rich text
    std::vector<MoveDiagram> diagrams;
};

// Dark whatever the palette, like the other overlays; the palette only tints it.
Color overlayGround(const ColorPalette::Palette& palette);

// A card of the overlays under `parent`: dark ground with a faint light edge, which keeps it
// apart from a dimmed board in dark palettes too.
GameObject& overlayCard(SceneBuilder& b, GameObject& parent, Vec2 size, int order,
                        float cornerRadius = 0.2f);

// A modal card under `everything`: a dim layer over the whole screen that takes every touch,
// and the card on it, drawn from `order` up. Returns the card, for its contents.
GameObject& modalCard(SceneBuilder& b, GameObject& everything, Vec2 size, int order);

// The card, centred at `centre` under `parent`, drawn from `order` up; hidden.
GameObject& buildHelpPanel(SceneBuilder& b, GameObject& parent, const std::string& name,
                           const HelpPage& page, Vec2 centre, int order);

}  // namespace askew
