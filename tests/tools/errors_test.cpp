// Bad arguments: exit code 2, nothing on stdout, one line on stderr that names the problem.

#include "tests/tools/tool_fixture.h"

namespace askew::test {
namespace {

using ToolErrors = ToolTest;

// Every case also gets --json, which shows that even then errors go to stderr as a plain line and
// stdout stays empty.
TEST_F(ToolErrors, BadArgumentsAreRefusedOnOneLine) {
    struct Case {
        std::vector<std::string> args;
        const char* named;  // what the message must mention
    };
    // Each row needs just a fragment of the message, usually the offending input or the option's
    // name, so wording around it may change. The target 99999999999 is a well-formed number but
    // too large for a 32-bit int.
    const Case cases[] = {
        {{"moves", "nonsense"}, "'nonsense'"},
        {{"key", "1,2,3"}, "64 piece codes"},
        {{"eval", "1,2,x"}, "'x'"},
        {{"moves", "8/8/8/8/8/8/8 w"}, "FEN"},
        {{"moves", "8/8/8/8/8/8/8/8 x"}, "side to move"},
        {{"moves", "start", "start"}, "POSITION"},
        {{"moves", "--bogus"}, "--bogus"},
        {{"eval", "--strict"}, "--strict"},
        {{"moves", "--side", "purple"}, "--side"},
        {{"moves", "--side"}, "--side"},
        {{"moves", "--moves", "e2-e5"}, "e2-e5"},
        {{"frobnicate"}, "'frobnicate'"},
        {{"notation"}, "TEXT"},
        {{"search", "--depth-weak", "13"}, "--depth-weak"},
        {{"search", "--depth-strong", "two"}, "--depth-strong"},
        {{"search", "--side", "red"}, "--side"},
        {{"board", "bogus", "1", "30"}, "'bogus'"},
        {{"board", "ranked", "x", "30"}, "SEED"},
        {{"board", "ranked", "1", "99999999999"}, "TARGET"},
        {{"board", "ranked", "1"}, "MODE SEED TARGET"},
        {{"board", "ranked", "1", "30", "--data-dir", ""}, "--data-dir"},
        {{"seeds", "--now", "garbage"}, "'garbage'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        SCOPED_TRACE(joined(args));
        const ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        // Has to stop the test here: for an empty string find() returns npos and size() - 1 wraps
        // round to the same value, so the one-line check below would pass.
        ASSERT_FALSE(r.err.empty());
        // The first newline must also be the last character, which means exactly one line,
        // properly ended.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not exactly one line:\n" << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    }
    // Checked once after all cases, so it covers the refused board commands too.
    EXPECT_TRUE(std::filesystem::is_empty(home_.path())) << "a refused command wrote a file";
}

// What a user typed comes back quoted: control bytes escaped, long inputs cut, always on
// one line that a terminal shows as it is.
TEST_F(ToolErrors, InputsInErrorsAreQuotedEscapedAndCut) {
    struct Case {
        std::vector<std::string> args;
        const char* shown;  // how the message shows the input
    };
    // Far longer than the 700 bytes a message may have, so the tool must cut it; the expected text
    // shows it still reports the full length.
    const std::string huge(120000, 'e');
    // The inputs hold real control bytes, while a doubled backslash in the expected text stands
    // for one printed backslash: a newline comes back as the two characters \n, the escape byte as
    // \x1b.
    const Case cases[] = {
        {{"moves", "--moves", "zz-e4\ne7-e5"}, "'zz-e4\\ne7-e5'"},
        {{"seeds", "--now", "2026-12-24\n\x1b[31mred"}, "\\x1b[31m"},
        {{"eval", "--side", "\x1b]0;title\x07"}, "\\x1b]0;title\\x07"},
        {{"frob\x1b[2Jnicate"}, "'frob\\x1b[2Jnicate'"},
        {{"moves", huge}, "... (120000 bytes)"},
        {{"moves", "--moves", huge}, "... (120000 bytes)"},
        {{"board", "ranked", "1", "30", "--back", "1\r2"}, "'1\\r2'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.exitCode, 2);
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_LT(r.err.size(), 700u);
        // Leaves out the final newline, the one control byte allowed; end() - 1 relies on the
        // check above that the text is not empty. The unsigned cast keeps bytes from 0x80 up from
        // turning negative and counting as below 0x20.
        EXPECT_TRUE(std::none_of(r.err.begin(), r.err.end() - 1, [](char ch) {
            const auto u = static_cast<unsigned char>(ch);
            return u < 0x20 || u == 0x7f;
        })) << r.err;
        EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
    }
}

// Texts that are not a position or a game are refused, and the message says where.
TEST_F(ToolErrors, LooseInputIsRefusedWithWhereItWentWrong) {
    // 62 empty squares, each followed by a comma: two more codes complete a board of 64, and the
    // comma at the end then opens a 65th, empty code.
    const std::string zeros62 = [] {
        std::string s;
        for (int i = 0; i < 62; ++i) s += "0,";
        return s;
    }();
    struct Case {
        std::vector<std::string> args;
        const char* where;
    };
    // Messages name the first problem from the left: the rows blaming code 2 end in a trailing
    // comma as well, yet b8 is reported. "44" adds up to 8 files but is refused for its form,
    // while "4K4" makes 4 + 1 + 4 = 9. Moves are counted singly for both sides, so Kxf7 is move 8;
    // it is illegal because the bishop on c4 guards the queen on f7.
    const Case cases[] = {
        {{"moves", "44/8/8/8/8/8/8/4K2k w"}, "rank 8 '44' has two digits in a row"},
        {{"moves", "4k3/8/8/8/8/8/8/4K3/ w"}, "does not have 8 ranks"},
        {{"moves", "4k3/9/8/8/8/8/8/4K3 w"}, "rank 7 '9'"},
        {{"moves", "4k3/8/8/8/8/8/8/4K4 w"}, "rank 1 '4K4' has 9 files"},
        {{"moves", zeros62 + "6,-6,"}, "code 65 (beyond h1) is empty (a trailing comma?)"},
        {{"moves", "-6, 0," + zeros62}, "code 2 (b8) ' 0'"},
        {{"moves", "-6,,0" + zeros62.substr(1)}, "code 2 (b8) is empty"},
        {{"moves", "-6,+1," + zeros62}, "code 2 (b8) '+1'"},
        {{"search", "8/8/8/8/8/8/8/8 w"}, "white has 0 kings"},
        {{"eval", "4k3/8/8/8/8/8/8/K3K3 w"}, "white has 2 kings"},
        {{"moves", "4k2P/8/8/8/8/8/8/4K3 w"}, "a white pawn stands on h8"},
        {{"moves", "4k3/8/8/8/8/8/8/p3K3 b"}, "a black pawn stands on a1"},
        {{"moves", "4k3/8/8/8/8/8/8/4K2r b"}, "white's king is in check with black to move"},
        {{"moves", "--moves", "e4 e5 Bc4 Nc6 Qh5 Nf6 Qxf7 Kxf7 Bxf7"}, "move 8 \"Kxf7\""},
        {{"search", "--depth-strong", "7"}, "between 0 and 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        // Also catches an empty stderr, which the one-line check above would let through.
        EXPECT_NE(r.err.find(c.where), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace askew::test
