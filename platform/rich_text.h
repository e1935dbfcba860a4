#pragma once
// The inline tags of the game's texts, parsed once and shared by measuring and drawing:
// <#RRGGBB> and <#RRGGBBAA> ... </color>, <size=N%> ... </size>, <b> ... </b>,
// <sup> ... </sup>, and "\n". Anything that is not one of these tags is plain text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace askew {

struct TextRun {
    std::string text;
    std::optional<Color> color;  // none: the renderer's colour
    float size = 1;              // share of the renderer's font size
    bool bold = false;
    bool sup = false;
    bool operator==(const TextRun&) const = default;
};

struct RichLine {
    std::vector<TextRun> runs;
};

// Never fails: a malformed tag is kept as text; a stray closing tag is dropped.
std::vector<RichLine> parseRichText(std::string_view text);
// The text without any tags (what a reader sees), lines joined with "\n".
std::string plainText(std::string_view text);

enum class Font { Text, Pieces };
std::optional<Font> fontFromName(std::string_view name);  // "text" or "pieces"

enum class Align { Left, Center, Right };

struct LineMetrics {
    float ascent = 0;    // above the baseline, positive
    float descent = 0;   // below the baseline, positive
    float lineSkip = 0;  // baseline to baseline
};

// Sizes in pixels; a backend answers from its real fonts.
class FontMetrics {
  public:
    virtual ~FontMetrics() = default;
    virtual float width(Font font, bool bold, float px, std::string_view utf8) = 0;
    virtual LineMetrics line(Font font, bool bold, float px) = 0;
};

// Fixed-pitch stand-in for when no font can be loaded (and for tests of layout itself).
class FallbackMetrics : public FontMetrics {
  public:
    float width(Font font, bool bold, float px, std::string_view utf8) override;
    LineMetrics line(Font font, bool bold, float px) override;
};

struct TextStyle {
    Font font = Font::Text;
    float size = 32;  // pixels
    Align align = Align::Center;
    float lineSpacing = 1;  // multiplies the font's own line distance
    float wrapWidth = 0;    // pixels; 0 = never wrap
};

struct PlacedRun {
    std::string text;
    Vec2 pos;  // left end of the run's baseline, block coordinates (y down)
    float px = 0;
    float width = 0;
    bool bold = false;
    std::optional<Color> color;
};

// The block spans (0,0)-(width,height); lines are aligned within that box, which is the
// wrap width when one is set, else the widest line.
struct TextLayout {
    std::vector<PlacedRun> runs;
    float width = 0;
    float height = 0;
    int lineCount = 0;
};

TextLayout layoutText(const std::vector<RichLine>& lines, const TextStyle& style,
                      FontMetrics& metrics);

}  // namespace askew
