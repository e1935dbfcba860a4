// referee: a recorded game replays with the engine's black moves; a changed one is refused.

#include "tests/tools/tool_fixture.h"

namespace askew::test {
namespace {

using RefereeCommand = ToolTest;

TEST_F(RefereeCommand, ARecordedGameReplaysAndABrokenOneSaysWhere) {
    const json recorded = query({"referee", "--seed", "20261222", "--record", "6"});
    EXPECT_EQ(recorded.at("legal"), true);
    EXPECT_EQ(recorded.at("moveScore"), 6);
    const std::string journal = recorded.at("journal");
    // The second run gets only the seed and the journal, so an equal material score shows that the
    // replay reached the recorded result.
    const json checked = query({"referee", "--seed", "20261222", "--journal", journal});
    EXPECT_EQ(checked.at("blackMovesAreEngines"), true);
    EXPECT_EQ(checked.at("materialScore"), recorded.at("materialScore"));

    // This calls run because query expects exit code 0, while a refused journal exits with 1 and
    // still prints its JSON.
    const ToolRun r = run({"referee", "--seed", "20261222", "--journal", journal + "a1-a8 ", "--json"});
    EXPECT_EQ(r.exitCode, 1);
    // With exceptions off, bad output parses to a discarded value, which the next assertion
    // reports with the text.
    const json broken = json::parse(r.out, nullptr, false);
    ASSERT_TRUE(broken.is_object()) << r.out;
    EXPECT_EQ(broken.at("legal"), false);
    EXPECT_NE(broken.at("problem").get<std::string>().find("a1-a8 is not a legal move"),
              std::string::npos);
}

}  // namespace
}  // namespace askew::test
