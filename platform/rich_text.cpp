/*
 * Turns tagged text into styled runs and places those runs as lines within a block. parseRichText
 * walks the text once, keeping open tags in a ParseState and cutting a run wherever the style
 * changes. layoutText then splits the runs into words measured by a FontMetrics, fills lines up to
 * the wrap width, and finally positions the pieces once the line widths are known. Sizes stay
 * relative to the base font until layout multiplies them by the style's pixel size.
 */
#include "platform/rich_text.h"

#include <algorithm>

namespace askew {
namespace {

// Longest tag we look for a closing '>' in; keeps "<<<<..." linear.
constexpr std::size_t kMaxTag = 32;

// The tags open at the current point. Colours and sizes are stacks, so a closing tag brings back
// the enclosing value; bold and sup are counters, so text stays bold until the outermost tag
// closes.
struct ParseState {
    std::vector<Color> colors;
    std::vector<float> sizes;
    int bold = 0;
    int sup = 0;

    TextRun style() const {
        TextRun r;
        if (!colors.empty()) r.color = colors.back();
        // The innermost size replaces the outer one and does not multiply with it: 50% inside 200%
        // gives 0.5.
        if (!sizes.empty()) r.size = sizes.back();
        r.bold = bold > 0;
        r.sup = sup > 0;
        return r;
    }
};

std::optional<float> parsePercent(std::string_view v) {
    if (v.size() < 2 || v.back() != '%') return std::nullopt;
    v.remove_suffix(1);
    // Digits with an optional fraction, read by hand: not every standard library this
    // builds with has from_chars for floats.
    float f = 0, scale = 1;
    bool digits = false, fraction = false;
    for (char c : v) {
        if (c == '.' && !fraction) {
            fraction = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (fraction) scale /= 10;
            // For "12.5" the whole digits build 12, then scale drops to 0.1 and adds 0.5. A second
            // dot lands in the else branch and rejects the value.
            f = fraction ? f + static_cast<float>(c - '0') * scale : f * 10 + static_cast<float>(c - '0');
        } else {
            return std::nullopt;
        }
    }
    // Catches a lone ".%", which passes the length check but holds no number.
    if (!digits) return std::nullopt;
    // A size of zero or beyond ten times is certainly a typo; show it as text.
    if (!(f > 0.f && f <= 1000.f)) return std::nullopt;
    return f / 100.f;
}

// Applies one tag body (between '<' and '>'); false when it is not a tag we know.
bool applyTag(std::string_view tag, ParseState& st) {
    if (tag.size() > 1 && tag[0] == '#') {
        auto c = Color::fromHex(tag.substr(1));
        if (!c) return false;
        st.colors.push_back(*c);
        return true;
    }
    if (tag.starts_with("size=")) {
        auto f = parsePercent(tag.substr(5));
        if (!f) return false;
        st.sizes.push_back(*f);
        return true;
    }
    if (tag == "b") return ++st.bold, true;
    if (tag == "sup") return ++st.sup, true;
    if (tag == "/color") {
        // A stray closing tag still returns true, so it vanishes from the text and leaves the
        // style alone.
        if (!st.colors.empty()) st.colors.pop_back();
        return true;
    }
    if (tag == "/size") {
        if (!st.sizes.empty()) st.sizes.pop_back();
        return true;
    }
    if (tag == "/b") return st.bold = std::max(0, st.bold - 1), true;
    if (tag == "/sup") return st.sup = std::max(0, st.sup - 1), true;
    return false;
}

// Adds text to the last line, which must exist. Text in the same style as the previous run is
// joined to it, so a tag that changes nothing does not split a run.
void append(std::vector<RichLine>& lines, const ParseState& st, std::string_view text) {
    if (text.empty()) return;
    TextRun style = st.style();
    auto& runs = lines.back().runs;
    if (!runs.empty()) {
        TextRun& last = runs.back();
        if (last.color == style.color && last.size == style.size && last.bold == style.bold &&
            last.sup == style.sup) {
            last.text.append(text);
            return;
        }
    }
    style.text = std::string(text);
    runs.push_back(std::move(style));
}

}  // namespace

std::vector<RichLine> parseRichText(std::string_view text) {
    // Starts with one line, so append has a target and empty input yields a single empty line.
    std::vector<RichLine> lines(1);
    ParseState st;
    std::size_t i = 0;
    std::size_t plainStart = 0;
    auto flush = [&](std::size_t end) {
        append(lines, st, text.substr(plainStart, end - plainStart));
    };
    while (i < text.size()) {
        char ch = text[i];
        if (ch == '\n') {
            flush(i);
            // The parse state is left untouched, so an open tag carries on into the next line.
            lines.emplace_back();
            plainStart = ++i;
            continue;
        }
        if (ch == '<') {
            std::size_t limit = std::min(text.size(), i + 1 + kMaxTag);
            std::size_t close = text.find('>', i + 1);
            // The '>' may be at most kMaxTag characters after the '<', which leaves 31 for the
            // body.
            if (close != std::string_view::npos && close < limit) {
                std::string_view body = text.substr(i + 1, close - i - 1);
                // A second '<' inside the body means the tag may start there: in "<<b>" the first
                // '<' stays as text and the next pass reads "<b>".
                if (body.find('<') == std::string_view::npos &&
                    body.find('\n') == std::string_view::npos) {
                    // Must run before applyTag, because the text ahead of the tag belongs to the
                    // old style.
                    flush(i);
                    ParseState before = st;
                    if (applyTag(body, st)) {
                        plainStart = i = close + 1;
                        continue;
                    }
                    // The text before the '<' is already flushed, so plainStart has to move up to
                    // it or that text would be added twice.
                    st = before;
                    plainStart = i;  // not a tag: the '<' stays in the text
                }
            }
        }
        ++i;
    }
    flush(i);
    return lines;
}

std::string plainText(std::string_view text) {
    std::string out;
    auto lines = parseRichText(text);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        if (l > 0) out += '\n';
        for (const TextRun& r : lines[l].runs) out += r.text;
    }
    return out;
}

std::optional<Font> fontFromName(std::string_view name) {
    if (name == "text") return Font::Text;
    if (name == "pieces") return Font::Pieces;
    return std::nullopt;
}

float FallbackMetrics::width(Font, bool bold, float px, std::string_view utf8) {
    std::size_t codepoints = 0;
    // UTF-8 continuation bytes have 10 as their top bits and are not counted, so a two-byte letter
    // counts once. Four letters at 10 px measure 22, or 24 in bold.
    for (unsigned char c : utf8) codepoints += (c & 0xC0) != 0x80;
    return static_cast<float>(codepoints) * px * (bold ? 0.6f : 0.55f);
}

LineMetrics FallbackMetrics::line(Font, bool, float px) {
    return {px * 0.8f, px * 0.2f, px * 1.17f};
}

namespace {

constexpr float kSupScale = 0.6f;
constexpr float kSupRaise = 0.4f;  // of the surrounding size

// A word or part of one with its trailing spaces, measured at its final pixel size. It points into
// the RichLine it came from, which must outlive it.
struct Piece {
    const TextRun* run;
    std::string text;
    float px;
    float width;
    bool breakBefore;  // a line may start here
};

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

// Splits runs into words (each keeping its trailing spaces) so wrapping can break
// between them; a word split across runs keeps its parts glued.
std::vector<Piece> piecesOf(const RichLine& line, const TextStyle& style, FontMetrics& m) {
    std::vector<Piece> out;
    // Starts true so the line's first piece is a break point. With "foo" and " bar" in two runs,
    // the lone space stays glued to "foo" and only "bar" may start a line.
    bool prevEndedInSpace = true;
    for (const TextRun& run : line.runs) {
        // At a base of 32, a 150% superscript comes to 32 * 1.5 * 0.6 = 28.8 px.
        float px = style.size * run.size * (run.sup ? kSupScale : 1.f);
        std::size_t i = 0;
        while (i < run.text.size()) {
            std::size_t j = i;
            while (j < run.text.size() && !isSpace(run.text[j])) ++j;
            while (j < run.text.size() && isSpace(run.text[j])) ++j;
            std::string word = run.text.substr(i, j - i);
            float w = m.width(style.font, run.bold, px, word);
            out.push_back({&run, std::move(word), px, w, prevEndedInSpace});
            prevEndedInSpace = isSpace(run.text[j - 1]);
            i = j;
        }
    }
    return out;
}

// Width of the spaces ending this one piece. Layout subtracts it, so spaces at a line end neither
// force a wrap nor shift centred or right-aligned text.
float trailingSpaceWidth(const Piece& p, const TextStyle& style, FontMetrics& m) {
    std::size_t n = p.text.size();
    std::size_t k = n;
    while (k > 0 && isSpace(p.text[k - 1])) --k;
    if (k == n) return 0;
    return m.width(style.font, p.run->bold, p.px, std::string_view(p.text).substr(k));
}

}  // namespace

TextLayout layoutText(const std::vector<RichLine>& lines, const TextStyle& style,
                      FontMetrics& metrics) {
    struct OutLine {
        std::vector<Piece> pieces;
        float width = 0;
    };
    std::vector<OutLine> out;
    for (const RichLine& line : lines) {
        std::vector<Piece> pieces = piecesOf(line, style, metrics);
        // Each source line opens an output line even when it has no pieces, which is how blank
        // lines survive.
        out.emplace_back();
        std::size_t i = 0;
        while (i < pieces.size()) {
            // A group is a run of pieces with no break point inside.
            std::size_t j = i + 1;
            while (j < pieces.size() && !pieces[j].breakBefore) ++j;
            float groupW = 0;
            for (std::size_t k = i; k < j; ++k) groupW += pieces[k].width;
            float groupInk = groupW - trailingSpaceWidth(pieces[j - 1], style, metrics);
            OutLine& cur = out.back();
            // With a limit of 100 and 60 used, a group 45 wide ending in 5 of space still fits, as
            // 60 + 40 is not over 100. A group too wide for any line gets one to itself and
            // overflows; the empty check avoids a blank line before it.
            if (style.wrapWidth > 0 && !cur.pieces.empty() &&
                cur.width + groupInk > style.wrapWidth) {
                out.emplace_back();
            }
            // Fetched again because emplace_back may have moved the lines and left cur dangling.
            OutLine& dst = out.back();
            for (std::size_t k = i; k < j; ++k) dst.pieces.push_back(std::move(pieces[k]));
            dst.width += groupW;
            i = j;
        }
    }

    TextLayout layout;
    LineMetrics base = metrics.line(style.font, false, style.size);
    std::vector<float> inkWidths;
    for (OutLine& l : out) {
        float w = l.width;
        if (!l.pieces.empty()) w -= trailingSpaceWidth(l.pieces.back(), style, metrics);
        inkWidths.push_back(w);
        layout.width = std::max(layout.width, w);
    }
    float box = style.wrapWidth > 0 ? style.wrapWidth : layout.width;
    float y = 0;
    for (std::size_t li = 0; li < out.size(); ++li) {
        const OutLine& l = out[li];
        float ascent = 0, descent = 0, skip = 0;
        for (const Piece& p : l.pieces) {
            // Line height uses the surrounding size, without the superscript reduction, so a line
            // of superscript alone is as tall as a normal one.
            float full = style.size * p.run->size;
            LineMetrics lm = metrics.line(style.font, p.run->bold, full);
            ascent = std::max(ascent, lm.ascent);
            descent = std::max(descent, lm.descent);
            skip = std::max(skip, lm.lineSkip);
        }
        // An empty line has no piece to measure and takes the height of the base font.
        if (l.pieces.empty()) ascent = base.ascent, descent = base.descent, skip = base.lineSkip;
        float baseline = y + ascent;
        float x = 0;
        // A 120 px line in a 200 px box starts at 40; one that overflows the box starts at a
        // negative x.
        if (style.align == Align::Center) x = (box - inkWidths[li]) / 2;
        if (style.align == Align::Right) x = box - inkWidths[li];
        for (const Piece& p : l.pieces) {
            // Subtracted from the baseline because y grows downwards.
            float raise = p.run->sup ? style.size * p.run->size * kSupRaise : 0;
            PlacedRun pr{p.text, {x, baseline - raise}, p.px, p.width, p.run->bold, p.run->color};
            x += p.width;
            // Neighbouring pieces of one style draw as one run.
            if (!layout.runs.empty()) {
                PlacedRun& prev = layout.runs.back();
                // Equal y keeps runs on different baselines apart, and the position check, with a
                // small tolerance for rounding, requires the pieces to touch.
                if (prev.pos.y == pr.pos.y && prev.px == pr.px && prev.bold == pr.bold &&
                    prev.color == pr.color &&
                    std::abs(prev.pos.x + prev.width - pr.pos.x) < 1e-3f) {
                    prev.text += pr.text;
                    prev.width += pr.width;
                    continue;
                }
            }
            layout.runs.push_back(std::move(pr));
        }
        // With the fallback metrics at 10 px, two lines take 11.7 for the first and 8 + 2 for the
        // last, 21.7 in all.
        float advance = skip * style.lineSpacing;
        // The last line ends at its descent, not at a full line distance.
        y += li + 1 < out.size() ? advance : ascent + descent;
    }
    layout.height = y;
    // Replaces the widest line by the box, so wrapped text reports the full wrap width even when
    // its lines are shorter.
    layout.width = box;
    layout.lineCount = static_cast<int>(out.size());
    return layout;
}

}  // namespace askew
