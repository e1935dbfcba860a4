// board and seeds: generated armies and calendar seeds, with the moment pinned by --now.

#include <cmath>
#include <filesystem>

#include "tests/tools/tool_fixture.h"

namespace askew::test {
namespace {

// Pinning the moment makes calendar results fixed: the daily seed is this date written as
// 20261218, and the week is number 51.
constexpr const char* kFriday = "2026-12-18T10:00:00";

// Takes the absolute value because the sign only tells the side: 2 and -2 are both rooks worth 5.
// Kings (6) and empty squares (0) fall to the default and count nothing.
int pointValue(int code) {
    switch (std::abs(code)) {
        case 1:
            return 1;  // pawn
        case 2:
            return 5;  // rook
        case 3:
            return 3;  // knight
        case 4:
            return 3;  // bishop
        case 5:
            return 9;  // queen
        default:
            return 0;
    }
}

using ArmiesCommands = ToolTest;

TEST_F(ArmiesCommands, BoardDescribesAConsistentArmyAndRepeatsForTheSameArguments) {
    struct Case {
        std::vector<std::string> args;
        const char* mode;
        int seed;
        int targetFrom, targetTo;  // the board's target; a range where the seed draws it
    };
    const Case cases[] = {
        {{"ranked", "12345", "30"}, "ranked", 12345, 30, 30},
        {{"ranked", "7", "-1"}, "ranked", 7, 15, 15},     // nothing stored: rank 15
        {{"ranked", "7", "500"}, "ranked", 7, 135, 135},  // out of reach: held at the bound
        {{"freeplay", "7", "60"}, "freeplay", 7, 60, 60},
        {{"versus", "99", "45"}, "versus", 99, 45, 45},
        {{"daily", "5", "0", "--now", kFriday}, "daily", 5, 35, 48},
        {{"weekly", "5", "0"}, "weekly", 5, 50, 70},
        {{"daily", "-1", "0", "--now", kFriday}, "daily", 20261218, 35, 48},
        {{"weekly", "-1", "0", "--now", kFriday}, "weekly", 30260051, 50, 70},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"board"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(joined(args));
        const json d = query(args);
        EXPECT_EQ(d.at("mode"), c.mode);
        EXPECT_EQ(d.at("seed"), c.seed);
        const int target = d.at("target").get<int>();
        EXPECT_GE(target, c.targetFrom);
        EXPECT_LE(target, c.targetTo);

        const json& codes = d.at("codes");
        ASSERT_EQ(codes.size(), 64u);
        EXPECT_EQ(codes[60], 6) << "white king on e1";
        EXPECT_EQ(codes[4], -6) << "black king on e8";
        int white = 0, black = 0;
        for (std::size_t i = 0; i < 64; ++i) {
            const int code = codes[i].get<int>();
            SCOPED_TRACE("square index " + std::to_string(i));
            EXPECT_GE(code, -6);
            EXPECT_LE(code, 6);
            if (i < 16) {
                EXPECT_LT(code, 0) << "black's two ranks are full";
            } else if (i < 48) {
                EXPECT_EQ(code, 0) << "the middle starts empty";
            } else {
                EXPECT_GT(code, 0) << "white's two ranks are full";
            }
            (code > 0 ? white : black) += pointValue(code);
        }
        EXPECT_EQ(d.at("white_points"), white);
        EXPECT_EQ(d.at("black_points"), black);

        // The spread is black's material lead on the rank scale (50 = even), landing 0-3 above
        // the target.
        const int spread = d.at("spread").get<int>();
        EXPECT_NEAR(spread, 1.66 * (black - white + 30), 0.5);
        const int prox = d.at("prox").get<int>();
        EXPECT_EQ(prox, spread - target);
        EXPECT_GE(prox, 0);
        EXPECT_LE(prox, 3);
        EXPECT_GE(d.at("attempts").get<int>(), 1);
        // Daily boards also name the day's seed, whichever seed drew them.
        if (std::string(c.mode) == "daily") {
            EXPECT_EQ(d.value("currently_loaded_seed", 0), 20261218);
        } else {
            EXPECT_FALSE(d.contains("currently_loaded_seed"));
        }

        // The tool takes its own boards back: pawns may stand on their first rank.
        std::string position;
        for (const auto& code : codes) position += std::to_string(code.get<int>()) + ",";
        position.pop_back();
        EXPECT_FALSE(query({"moves", position}).at("moves").empty());

        args.push_back("--json");
        const ToolRun again = run(args);
        EXPECT_EQ(again.exitCode, 0);
        EXPECT_EQ(again.out, d.dump() + "\n") << "the same arguments gave another board";
    }
}

TEST_F(ArmiesCommands, SeedsForAPinnedMoment) {
    // Everything here derives from the one pinned date. The weekly seed ends in the week number
    // 51, and the week's hashtag joins year and week without a separator.
    const json d = query({"seeds", "--now", kFriday});
    EXPECT_EQ(d.at("daily_seed"), 20261218);
    EXPECT_EQ(d.at("weekly_seed"), 30260051);
    EXPECT_EQ(d.at("week_number"), 51);
    EXPECT_EQ(d.at("week_title"), "2026 - Week 51");
    EXPECT_EQ(d.at("day_title"), "Friday, 18 Dec 2026");
    EXPECT_EQ(d.at("day_hashtag"), "#askewchess20261218");
    EXPECT_EQ(d.at("week_hashtag"), "#askewchess202651");
}

TEST_F(ArmiesCommands, OnlyAnExplicitDataDirIsWritten) {
    // Ranked stores the rank it played at; without --data-dir that stays in memory.
    query({"board", "ranked", "3", "-1"});
    query({"seeds", "--now", kFriday});
    // Must come before the second half, which creates a folder under the same home.
    EXPECT_TRUE(std::filesystem::is_empty(home_.path())) << "wrote under HOME";

    // The named folder lies inside the watched home, so that anything written beside it shows up
    // in the loop below.
    const std::filesystem::path profile = home_.path() / "profile";
    query({"board", "ranked", "3", "-1", "--data-dir", profile.string()});
    EXPECT_TRUE(std::filesystem::exists(profile) && !std::filesystem::is_empty(profile))
        << "nothing saved in the named folder";
    // Looks only at the top level: whatever the tool puts inside the profile folder is its own
    // affair, but any sibling of that folder fails the test.
    for (const auto& entry : std::filesystem::directory_iterator(home_.path()))
        EXPECT_EQ(entry.path(), profile) << "wrote outside the named folder";
}

// The generator's progress lines are for --verbose only, with or without --json, and the
// flag goes anywhere after the command.
TEST_F(ArmiesCommands, ProgressLinesOnlyWithVerbose) {
    struct Case {
        std::vector<std::string> args;
        bool progress;
    };
    const Case cases[] = {
        {{"board", "ranked", "12345", "30"}, false},
        {{"board", "ranked", "12345", "30", "--json"}, false},
        {{"board", "ranked", "12345", "30", "--verbose"}, true},
        {{"board", "--verbose", "ranked", "12345", "30", "--json"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_FALSE(r.out.empty());
        // One known progress line stands for all of them when the flag is given; its timing
        // varies, so only the fixed beginning is searched.
        const bool progress = r.err.find("Board generated in ") != std::string::npos;
        EXPECT_EQ(progress, c.progress) << r.err;
        // Without the flag the check is stricter: stderr must be completely empty, not merely free
        // of that one line.
        if (!c.progress) {
            EXPECT_EQ(r.err, "");
        }
    }
}

}  // namespace
}  // namespace askew::test
