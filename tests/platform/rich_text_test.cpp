/*
 * Checks rich text in its two stages: parseRichText turns tagged text into lines of styled runs,
 * and layoutText places those runs in pixels using a font's metrics. FallbackMetrics gives all
 * characters the same width, so expected positions can be worked out by hand. Malformed tags must
 * survive as visible text, and no input may make parsing fail.
 */
#include "platform/rich_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace askew {
namespace {

const Color kRed = Color::rgb(255, 0, 0);
const Color kHalfBlue = Color::rgb(0, 0, 255, 128);

// The defaults describe untagged text: no colour of its own, size factor 1, neither bold nor
// raised.
TextRun run(std::string text, std::optional<Color> color = std::nullopt, float size = 1,
            bool bold = false, bool sup = false) {
    return TextRun{std::move(text), color, size, bold, sup};
}

// The outer list holds lines and the inner one the runs of a line, so an empty line is an empty
// inner list.
struct ParseCase {
    const char* name;
    std::string input;
    std::vector<std::vector<TextRun>> lines;
};

TEST(RichText, ParsesEveryTagAndTheirNesting) {
    const ParseCase cases[] = {
        {"plain", "hello", {{run("hello")}}},
        {"colour", "a<#FF0000>b</color>c", {{run("a"), run("b", kRed), run("c")}}},
        {"colour with alpha", "<#0000FF80>x</color>", {{run("x", kHalfBlue)}}},
        {"lower-case hex", "<#ff0000>x", {{run("x", kRed)}}},
        {"size", "<size=70%>s</size>n", {{run("s", std::nullopt, 0.7f), run("n")}}},
        {"size is of the base, not compounded",
         "<size=50%><size=200%>x</size>y",
         {{run("x", std::nullopt, 2.f), run("y", std::nullopt, 0.5f)}}},
        {"bold", "<b>B</b>", {{run("B", std::nullopt, 1, true)}}},
        {"sup", "x<sup>2</sup>", {{run("x"), run("2", std::nullopt, 1, false, true)}}},
        {"nested colours restore the outer one",
         "<#FF0000>r<#0000FF80>b</color>r</color>",
         {{run("r", kRed), run("b", kHalfBlue), run("r", kRed)}}},
        {"mixed nesting",
         "<b><#FF0000>R<size=50%>s</size></color></b>",
         {{run("R", kRed, 1, true), run("s", kRed, 0.5f, true)}}},
        {"line breaks", "a\n\nb", {{run("a")}, {}, {run("b")}}},
        {"tags carry across lines",
         "<b>a\nb</b>c",
         {{run("a", std::nullopt, 1, true)}, {run("b", std::nullopt, 1, true), run("c")}}},
        // The piece marker's fill text closes a colour it never opened.
        {"stray closers vanish",
         "<size=98%>M</color></b></size></sup>",
         {{run("M", std::nullopt, 0.98f)}}},
        {"unclosed tags run to the end", "<#FF0000>red", {{run("red", kRed)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto lines = parseRichText(c.input);
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].runs, c.lines[i]);
    }
}

TEST(RichText, MalformedTagsAreShownAsText) {
    // Each pair is the input and the text left once valid tags are taken out. In "<<b>x" the first
    // "<" is plain text and "<b>" a real tag, leaving "<x".
    const std::pair<std::string, std::string> cases[] = {
        {"<#12345>x", "<#12345>x"},
        {"<#GGGGGG>x", "<#GGGGGG>x"},
        {"<size=abc>x", "<size=abc>x"},
        {"<size=0%>x", "<size=0%>x"},
        {"<size=70>x", "<size=70>x"},
        {"<size=-5%>x", "<size=-5%>x"},
        {"<i>x</i>", "<i>x</i>"},
        {"a < b > c", "a < b > c"},
        {"<b", "<b"},
        {"<<b>x", "<x"},
        {"<", "<"},
        {"<>", "<>"},
        {"1 <#FF0000\n> 2", "1 <#FF0000\n> 2"},
    };
    for (const auto& [in, shown] : cases) EXPECT_EQ(plainText(in), shown) << in;
}

TEST(RichText, NeverFailsOnArbitraryInput) {
    // The fixed seed gives the same strings on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    // Made of the characters tags are built from, so that random strings often come close to a tag
    // or form one.
    const std::string alphabet = "<>#/=%bsupizecolr0123456789ABCDEF\n a";
    for (int i = 0; i < 2000; ++i) {
        std::string s;
        // Lengths run from 0 to 39; even the empty string must parse to at least one line.
        int len = static_cast<int>(rng() % 40);
        for (int k = 0; k < len; ++k) s += alphabet[rng() % alphabet.size()];
        auto lines = parseRichText(s);
        ASSERT_FALSE(lines.empty());
        FallbackMetrics m;
        // A wrap width of 50 px holds four base-size characters of 11 px, so most longer strings
        // go through wrapping too.
        TextLayout layout = layoutText(lines, TextStyle{Font::Text, 20, Align::Center, 1, 50}, m);
        EXPECT_GE(layout.height, 0);
    }
    // A long run of '<' stays linear and keeps every character.
    std::string many(100000, '<');
    EXPECT_EQ(plainText(many).size(), many.size());
}

TEST(RichTextLayout, AlignsLinesWithinTheBlock) {
    FallbackMetrics m;  // every character is 0.55 em wide
    auto lines = parseRichText("abcd\nab");
    struct Case {
        Align align;
        float secondLineX;
    };
    // A character is 0.55 * 20 = 11 px, so the lines are 44 and 22 px wide. The 22 px to spare put
    // the second line at 0, 11 or 22. The wrap width of 0 means no wrapping, and the block takes
    // the width of its longest line.
    for (Case c : {Case{Align::Left, 0}, Case{Align::Center, 11}, Case{Align::Right, 22}}) {
        TextLayout l = layoutText(lines, TextStyle{Font::Text, 20, c.align, 1, 0}, m);
        ASSERT_EQ(l.runs.size(), 2u);
        EXPECT_FLOAT_EQ(l.width, 44);
        EXPECT_FLOAT_EQ(l.runs[0].pos.x, 0);
        EXPECT_FLOAT_EQ(l.runs[1].pos.x, c.secondLineX);
        EXPECT_EQ(l.lineCount, 2);
    }
    // Line spacing stretches the distance between baselines.
    TextLayout single = layoutText(lines, TextStyle{Font::Text, 20, Align::Left, 1, 0}, m);
    TextLayout wide = layoutText(lines, TextStyle{Font::Text, 20, Align::Left, 2, 0}, m);
    EXPECT_NEAR(single.runs[1].pos.y - single.runs[0].pos.y, 23.4f, 1e-4);
    EXPECT_NEAR(wide.runs[1].pos.y - wide.runs[0].pos.y, 46.8f, 1e-4);
    EXPECT_GT(wide.height, single.height);
}

TEST(RichTextLayout, WrapsAtSpacesAndKeepsStyledWordsWhole) {
    FallbackMetrics m;
    // Each character is 11 px at size 20; 100 px fits nine.
    TextStyle style{Font::Text, 20, Align::Left, 1, 100};
    TextLayout l = layoutText(parseRichText("one two three four"), style, m);
    // "one two " takes 88 px and "three" would bring it to 143. "three " takes 66 and "four" would
    // make 110, so each starts a new line.
    EXPECT_EQ(l.lineCount, 3);  // "one two " | "three " | "four"
    // With a wrap width set, the block is as wide as the box, not as its longest line of 88 px.
    EXPECT_FLOAT_EQ(l.width, 100);
    // A word split by a tag never breaks at the tag.
    TextLayout glued = layoutText(parseRichText("aaaa bb<b>bb</b>bb"), style, m);
    // "aaaa bb" is only 77 px and would fit, but the whole word brings the line to 121 px, so all
    // three of its runs move down together.
    EXPECT_EQ(glued.lineCount, 2);
    ASSERT_GE(glued.runs.size(), 2u);
    EXPECT_FLOAT_EQ(glued.runs[1].pos.x, 0);  // "bb" starts the second line
    // A single word longer than the box stays on its own line rather than vanishing.
    TextLayout longWord = layoutText(parseRichText("abcdefghijklmnop"), style, m);
    // Sixteen characters make 176 px in a 100 px box, and there is no space to break at.
    EXPECT_EQ(longWord.lineCount, 1);
}

TEST(RichTextLayout, SuperscriptIsSmallerAndRaised) {
    FallbackMetrics m;
    TextLayout l =
        layoutText(parseRichText("x<sup>2</sup>"), TextStyle{Font::Text, 20, Align::Left, 1, 0}, m);
    ASSERT_EQ(l.runs.size(), 2u);
    // The parser only flags a superscript and leaves its size factor at 1; the shrinking happens
    // in layout.
    EXPECT_LT(l.runs[1].px, l.runs[0].px);
    EXPECT_LT(l.runs[1].pos.y, l.runs[0].pos.y);  // y grows downward
}

}  // namespace
}  // namespace askew
