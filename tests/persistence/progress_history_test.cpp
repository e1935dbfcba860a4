#include "persistence/progress_history.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "persistence/base64.h"
#include "persistence/save_data.h"
#include "persistence/save_merge.h"

namespace askew {
namespace {

std::vector<RankPoint> ranks(int n, int32_t from = 1000) {
    std::vector<RankPoint> v;
    for (int i = 0; i < n; ++i) v.push_back({from + i * 600, 15 + i % 90});
    return v;
}

TEST(ProgressHistory, ReadsWhatItWritesAndSkipsEntriesThatDoNotParse) {
    const std::vector<RankPoint> points{{100, 15}, {200, 20}, {300, 18}};
    EXPECT_EQ(parseRankHistory(formatRankHistory(points)), points);
    // A copy from elsewhere: junk, negatives, a repeated time and disorder never cost the rest.
    EXPECT_EQ(parseRankHistory("300:18;x:1;200:20;;100:15;-5:3;7:-1;200:99;12:;:4;99999999999:5"),
              points);
    EXPECT_TRUE(parseRankHistory("").empty());
    EXPECT_TRUE(parseRankHistory("garbage").empty());

    const std::vector<ChallengeResult> days{{20270101, 23}, {20270102, 0}, {20270104, 31}};
    EXPECT_EQ(formatChallengeHistory(days), "20270101:23;20270102:L;20270104:31");
    EXPECT_EQ(parseChallengeHistory(formatChallengeHistory(days)), days);
    // A board twice: the better result; bad moves and seeds are skipped.
    EXPECT_EQ(parseChallengeHistory("20270104:40;20270101:L;20270102:L;20270104:31;20270101:23;"
                                    "20270105:0;20270106:-3;0:5;20270107:W"),
              days);
}

TEST(ProgressHistory, TheLastThousandGamesStayAndOlderOnesAreThinned) {
    const std::vector<RankPoint> all = ranks(3000);
    const std::vector<RankPoint> kept = boundRankHistory(all);
    ASSERT_LE(kept.size(), kRankHistoryRecent + kRankHistoryThinned);
    // The last thousand exactly, in order.
    const std::vector<RankPoint> recent(kept.end() - kRankHistoryRecent, kept.end());
    EXPECT_EQ(recent, std::vector<RankPoint>(all.end() - kRankHistoryRecent, all.end()));
    // The older part still reaches back to the first game, spread out.
    const std::size_t old = kept.size() - kRankHistoryRecent;
    EXPECT_GT(old, kRankHistoryThinned / 2);
    EXPECT_EQ(kept.front(), all.front());
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end(),
                               [](const RankPoint& a, const RankPoint& b) { return a.time < b.time; }));
    EXPECT_EQ(boundRankHistory(ranks(kRankHistoryRecent)).size(), kRankHistoryRecent);

    // Game by game, the stored text keeps to the bound too.
    std::string stored;
    for (const RankPoint& p : ranks(1500)) stored = withRankPoint(stored, p);
    EXPECT_LE(parseRankHistory(stored).size(), kRankHistoryRecent + kRankHistoryThinned);
    EXPECT_EQ(parseRankHistory(stored).back(), ranks(1500).back());
    // Two games within one second keep both points, in order.
    const auto twice = parseRankHistory(withRankPoint("500:20", {500, 25}));
    EXPECT_EQ(twice, (std::vector<RankPoint>{{500, 20}, {501, 25}}));
}

TEST(ProgressHistory, ChallengeResultsKeepTheBetterOneAndTheLatestBoards) {
    EXPECT_EQ(withChallengeResult("20270101:L", {20270101, 30}, 10), "20270101:30");
    EXPECT_EQ(withChallengeResult("20270101:30", {20270101, 0}, 10), "20270101:30");
    EXPECT_EQ(withChallengeResult("20270101:30", {20270101, 24}, 10), "20270101:24");
    EXPECT_EQ(withChallengeResult("20270101:30;20270102:L", {20270103, 19}, 2),
              "20270102:L;20270103:19");
}

TEST(ProgressHistory, MergesAreUnionsByTimeThenTheBound) {
    // Two devices played ranked apart since their common games.
    EXPECT_EQ(mergeRankHistories("100:15;200:20;400:25", "100:15;300:13"),
              "100:15;200:20;300:13;400:25");
    EXPECT_EQ(mergeRankHistories("", "100:15"), "100:15");
    const std::string a = formatRankHistory(ranks(900, 0)), b = formatRankHistory(ranks(900, 301));
    std::vector<RankPoint> both = ranks(900, 0);
    for (const RankPoint& p : ranks(900, 301)) both.push_back(p);
    std::sort(both.begin(), both.end(), [](const RankPoint& x, const RankPoint& y) { return x.time < y.time; });
    EXPECT_EQ(parseRankHistory(mergeRankHistories(a, b)), boundRankHistory(both));
    EXPECT_EQ(mergeRankHistories(a, b), mergeRankHistories(b, a));

    EXPECT_EQ(mergeChallengeHistories("20270101:30;20270102:L", "20270101:22;20270102:41;20270103:L", 10),
              "20270101:22;20270102:41;20270103:L");
}

TEST(ProgressHistory, TheSaveMergeUnitesTheHistories) {
    SaveContents base, mine, theirs;
    base.strings = {{kRankHistoryKey, "100:15"}, {kDailyHistoryKey, "20270101:30"}};
    mine.strings = {{kRankHistoryKey, "100:15;200:20"}, {kDailyHistoryKey, "20270101:30;20270102:L"}};
    theirs.strings = {{kRankHistoryKey, "100:15;300:23"},
                      {kDailyHistoryKey, "20270101:30;20270102:19"},
                      {kWeeklyHistoryKey, "30270001:40"}};
    const MergeResult r = mergeProgress(base, mine, theirs);
    EXPECT_EQ(r.merged.strings.at(kRankHistoryKey), "100:15;200:20;300:23");
    EXPECT_EQ(r.merged.strings.at(kDailyHistoryKey), "20270101:30;20270102:19");
    EXPECT_EQ(r.merged.strings.at(kWeeklyHistoryKey), "30270001:40");
    EXPECT_TRUE(r.conflicts.empty());
    EXPECT_EQ(mergeProgress(base, theirs, mine).merged.strings, r.merged.strings);
}

// A save as full as the histories let it be, with an unfinished board in every mode, still goes
// up to the service in one request: its body (the base64 of the save and a few fields) stays
// under the service's 64 KiB bound.
TEST(ProgressHistory, AFullHistoryKeepsTheSaveUnderTheServicesBound) {
    SaveData save;
    std::string stored;
    // Years of games at the largest times and ranks the text can hold, thinned at its fullest.
    std::vector<RankPoint> games;
    for (const RankPoint& p : ranks(1200, 0)) games.push_back({2000000000 + p.time, 100 + p.rank});
    stored = formatRankHistory(boundRankHistory(games));
    save.SetString(kRankHistoryKey, stored);
    ASSERT_EQ(parseRankHistory(stored).size(), kRankHistoryRecent + kRankHistoryThinned);
    std::string daily, weekly;
    for (int d = 0; d < 2000; ++d) daily = withChallengeResult(daily, {20200101 + d, 150}, kDailyHistoryKept);
    for (int w = 1; w <= 400; ++w)
        weekly = withChallengeResult(weekly, {10000000 + (2020 + w / 53) * 10000 + 1 + w % 53, 150},
                                     kWeeklyHistoryKept);
    save.SetString(kDailyHistoryKey, daily);
    save.SetString(kWeeklyHistoryKey, weekly);
    EXPECT_EQ(parseChallengeHistory(daily).size(), kDailyHistoryKept);
    EXPECT_EQ(parseChallengeHistory(weekly).size(), kWeeklyHistoryKept);
    const std::string board(900, 'm');  // a long game's record
    for (const char* mode : {"ranked", "daily", "weekly", "freeplay", "versus"}) save.SetString(mode, board);
    for (int i = 0; i < 60; ++i) save.SetInt("achievement_" + std::to_string(i), 1);

    const std::string text = save.toJsonText();
    const std::size_t body = base64Encode(std::string_view(text)).size() + 400;  // the request's other fields
    EXPECT_LT(body, 64u * 1024) << "save text " << text.size() << " bytes";
}

}  // namespace
}  // namespace askew
