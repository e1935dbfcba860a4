// Bad arguments: exit code 2, nothing on stdout, one line on stderr that names the problem.

#include "tests/tools/tool_fixture.h"

namespace askew::test {
namespace {

using ToolErrors = ToolTest;

TEST_F(ToolErrors, BadArgumentsAreRefusedOnOneLine) {
    struct Case {
        std::vector<std::string> args;
        const char* named;  // what the message must mention
    };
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
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not exactly one line:\n" << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(home_.path())) << "a refused command wrote a file";
}

}  // namespace
}  // namespace askew::test
