/*
 * Checks how SaveData keeps a player's values in three maps, writes them to one JSON file and
 * keeps that file in step with a cloud copy. A save writes the file first and then offers the
 * progress to the cloud; a load reads the file first and then takes in the cloud's answer.
 * FakeCloud holds the callbacks so that a test decides when and how the cloud answers, MainQueue
 * does the same for work posted to the main loop, and ManualTime moves the clock by hand. Stores
 * built without postToMain handle an answer inside the callback itself, so those tests need no
 * drain.
 */
#include "persistence/save_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <nlohmann/json.hpp>

#include "tests/persistence/test_support.h"

namespace askew {
namespace {

using askew::testing::filesStartingWith;
using askew::testing::LogCapture;
using askew::testing::readText;
using askew::testing::TempDir;
using askew::testing::writeText;
using namespace std::chrono_literals;

// Work posted to the main loop waits here until the test drains it.
struct MainQueue {
    std::deque<std::function<void()>> work;
    // The returned function keeps a pointer to this queue, so the queue has to outlive the store
    // that posts to it.
    PostToMain poster() {
        return [this](std::function<void()> w) { work.push_back(std::move(w)); };
    }
    // Runs until the queue is empty, so work that a callback posts while it runs is done in the
    // same call.
    void drain() {
        while (!work.empty()) {
            // Taken out of the queue before it runs, because the callback may post more work and
            // change the queue under itself.
            auto w = std::move(work.front());
            work.pop_front();
            w();
        }
    }
};

// Holds every request until the test answers it.
struct FakeCloud : SaveCloud {
    // saved, bases and pendingSaves grow together: index i in each belongs to the same commit.
    std::vector<std::pair<std::string, Bytes>> saved;
    std::vector<CloudVersion> bases;
    std::vector<std::function<void(CloudSaveResult)>> pendingSaves;
    // Holds one load at a time; a second request would replace the callback of the first.
    std::function<void(CloudLoadResult)> pendingLoad;
    // Records the commit and returns without calling done, so the store sees it in flight until
    // the test calls the matching entry of pendingSaves.
    void saveAsync(const std::string& slot, Bytes bytes, CloudVersion base,
                   std::function<void(CloudSaveResult)> done) override {
        saved.emplace_back(slot, std::move(bytes));
        bases.push_back(std::move(base));
        pendingSaves.push_back(std::move(done));
    }
    // at() throws for a commit that was not made, where plain indexing would read past the end.
    std::string savedText(std::size_t i) const {
        return std::string(saved.at(i).second.begin(), saved.at(i).second.end());
    }
    void loadAsync(const std::string& slot, std::function<void(CloudLoadResult)> done) override {
        EXPECT_EQ(slot, "SaveData");
        pendingLoad = std::move(done);
    }
};

// A clock that stands still until a test adds to t, which makes play time exact to the tick. fn()
// captures this object, so it must outlive the store.
struct ManualTime {
    std::chrono::steady_clock::time_point t{};
    SteadyNow fn() {
        return [this] { return t; };
    }
};

TEST(PlayTime, TextForm) {
    struct Case {
        int64_t ticks;
        const char* text;
    };
    // There are 10,000,000 ticks to a second, so 12345678 ticks are 1 second and 2345678 ticks.
    // Whole days go in front with a dot, and the fraction has seven digits or is left out when it
    // is zero.
    const Case cases[] = {
        {0, "00:00:00"},
        {12345678, "00:00:01.2345678"},
        {(3600 + 62) * 10000000LL, "01:01:02"},
        {(2 * 86400 + 5) * 10000000LL, "2.00:00:05"},
        {-(86400 * 10000000LL + 1), "-1.00:00:00.0000001"},
        {(35 * 60 + 9) * 10000000LL + 5000000, "00:35:09.5000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatPlayTime(PlayTime(c.ticks)), c.text);
        EXPECT_EQ(parsePlayTime(c.text), PlayTime(c.ticks)) << c.text;
    }
    // Parsing accepts more than formatting writes. A short fraction is filled up on the right, so
    // .5 means 5000000 ticks and not 5, and an hour may have one digit.
    EXPECT_EQ(parsePlayTime("00:00:01.5"), PlayTime(15000000));
    EXPECT_EQ(parsePlayTime("1:02:03"), PlayTime((3600 + 123) * 10000000LL));
    // Hours end at 23 and minutes at 59, since anything larger belongs in the next field. Eight
    // fraction digits are finer than a tick, and even one trailing space is refused.
    for (const char* bad : {"", "12", "00:60:00", "24:00:00", "00:00:00.12345678", "1.2.00:00:00",
                            "00:00", "abc", "00:00:00 ", "--00:00:00"})
        EXPECT_FALSE(parsePlayTime(bad)) << bad;
    // The lowest 64-bit value has no positive counterpart, so a formatter that simply negated it
    // would overflow.
    const PlayTime extreme(std::numeric_limits<int64_t>::min());
    EXPECT_EQ(formatPlayTime(extreme).front(), '-');
}

TEST(SaveData, ReadOfMissingKeyStoresItsDefault) {
    SaveData s;
    EXPECT_EQ(s.GetInt("dailyScore", -1), -1);
    // The read above stored -1, so the default given here is ignored. Changing a default in the
    // game therefore does not reach a save in which the key was already read.
    EXPECT_EQ(s.GetInt("dailyScore", 0), -1);
    EXPECT_TRUE(s.HasKey("dailyScore"));
    EXPECT_FALSE(s.GetBool("firstLaunch", false));
    EXPECT_FALSE(s.GetBool("firstLaunch", true));
    EXPECT_EQ(s.GetString("ranked", ""), "");
    // A stored empty string counts as a value; if it were taken for a missing key, this would
    // return "x".
    EXPECT_EQ(s.GetString("ranked", "x"), "");
    EXPECT_FALSE(s.HasKey("neverRead"));
}

TEST(SaveData, ThreeSeparateMaps) {
    SaveData s;
    s.SetBool("k", true);
    s.SetInt("k", 3);
    s.SetString("k", "three");
    EXPECT_TRUE(s.GetBool("k", false));
    EXPECT_EQ(s.GetInt("k", 0), 3);
    EXPECT_EQ(s.GetString("k", ""), "three");
    // Removes the name from all three maps at once. Afterwards each getter falls back to its own
    // default again.
    s.DeleteKey("k");
    EXPECT_FALSE(s.HasKey("k"));
    EXPECT_EQ(s.GetInt("k", 8), 8);
    EXPECT_FALSE(s.GetBool("k", false));
}

TEST(SaveData, ObscuredValuesMoveOverOnFirstReadAndGoAfterTheSave) {
    TempDir dir;
    MemorySettingsStore obscured;
    obscured.setInt("playerRank", 44);
    obscured.setBool("firstLaunch", true);
    obscured.setString("daily", "old board");
    obscured.setInt("writtenOnly", 5);
    obscured.setInt("untouched", 9);
    SaveData s({.localSavePath = dir / "SaveData.sav", .obscured = &obscured});
    EXPECT_FALSE(s.HasKey("playerRank"));  // the obscured store is not consulted
    // The old value 44 wins over the default 15. The read copies it into the store's own map and
    // removes it from the obscured store, which the loop below confirms.
    EXPECT_EQ(s.GetInt("playerRank", 15), 44);
    EXPECT_TRUE(s.GetBool("firstLaunch", false));
    EXPECT_EQ(s.GetString("daily", ""), "old board");
    // A write removes the obscured value too, although nothing read it; otherwise the outdated 5
    // would live on beside the new 6.
    s.SetInt("writtenOnly", 6);
    for (const char* k : {"playerRank", "firstLaunch", "daily", "writtenOnly"})
        EXPECT_FALSE(obscured.hasKey(k)) << k;
    EXPECT_EQ(obscured.getInt("untouched", 0), 9);
    EXPECT_EQ(s.GetInt("playerRank", 15), 44);

    // With neither a cloud nor postToMain the save is finished when the call returns, so the file
    // can be read on the next line.
    s.SaveAsync();
    const auto j = nlohmann::json::parse(readText(dir / "SaveData.sav"));
    EXPECT_EQ(j["_intData"]["playerRank"], 44);
    EXPECT_EQ(j["_intData"]["writtenOnly"], 6);
    EXPECT_EQ(j["_boolData"]["firstLaunch"], true);
    EXPECT_EQ(j["_stringData"]["daily"], "old board");
}

TEST(SaveData, ObscuredStoreIsFlushedOnlyOnceTheFileHoldsTheValues) {
    TempDir dir;
    struct CountingStore : MemorySettingsStore {
        int saves = 0;
        bool save() override {
            ++saves;
            return true;
        }
    } obscured;
    obscured.setInt("playerRank", 44);
    // A folder in the way makes the local write fail.
    std::filesystem::create_directories(dir / "SaveData.sav" / "x");
    LogCapture log;
    SaveData s({.localSavePath = dir / "SaveData.sav", .obscured = &obscured});
    s.GetInt("playerRank", 15);
    s.SaveAsync();
    // The order protects the moved values: if their removal were flushed before the file held
    // them, a process ending in between would leave them in neither place.
    EXPECT_EQ(obscured.saves, 0);
    std::filesystem::remove_all(dir / "SaveData.sav");
    // A failed save leaves the flush still owed, and the first save that reaches the disk makes up
    // for it.
    s.SaveAsync();
    EXPECT_EQ(obscured.saves, 1);
    s.SaveAsync();
    EXPECT_EQ(obscured.saves, 1);  // nothing new moved out
}

TEST(SaveData, FileHasItsMembersInOrderAndPlayTimeGrowsBetweenSaves) {
    TempDir dir;
    ManualTime time;
    LogCapture log;
    SaveData s({.localSavePath = dir / "SaveData.sav", .now = time.fn()});
    s.SetInt("playerRank", 20);
    s.SetBool("firstLaunch", true);
    s.SetString("ranked", "e2e4|123|20");
    time.t += 90s;
    bool done = false;
    s.SaveAsync([&](bool ok) { done = ok; });
    EXPECT_TRUE(done);
    const std::string text = readText(dir / "SaveData.sav");
    // The whole text is compared, which fixes the member order, the indent of two spaces and the
    // missing final newline. A store without a cloud writes no _cloud member.
    EXPECT_EQ(text,
              "{\n"
              "  \"_intData\": {\n"
              "    \"playerRank\": 20\n"
              "  },\n"
              "  \"_boolData\": {\n"
              "    \"firstLaunch\": true\n"
              "  },\n"
              "  \"_stringData\": {\n"
              "    \"ranked\": \"e2e4|123|20\"\n"
              "  },\n"
              "  \"TotalPlayTime\": \"00:01:30\"\n"
              "}");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Saving game data...", "Save complete."}));
    // Each save adds the time since the one before: 90 s, then 2 h and 0.5 s, which makes
    // 02:01:30.5.
    time.t += 2h + 500ms;
    s.SaveAsync();
    EXPECT_EQ(nlohmann::json::parse(readText(dir / "SaveData.sav"))["TotalPlayTime"],
              "02:01:30.5000000");
    // The clock has not moved since the last save, so nothing is added here. A store that kept
    // measuring from its creation would count the same hours twice.
    EXPECT_EQ(s.UpdateMetaData().totalPlayTime, PlayTime(2h + 90s + 500ms));
}

// Whatever time the file holds, the next save neither overflows nor writes what the next
// load refuses.
TEST(SaveData, PlayTimeSaturatesAndEveryWrittenTimeReadsBack) {
    const int64_t most = std::numeric_limits<int64_t>::max();
    // Both ends of the range, a neighbour of the top, and -1, which has a sign but no whole
    // second.
    for (int64_t ticks : {most, most - 1, std::numeric_limits<int64_t>::min(), int64_t{-1}}) {
        const std::string text = formatPlayTime(PlayTime(ticks));
        EXPECT_EQ(parsePlayTime(text), PlayTime(ticks)) << text;
    }
    EXPECT_FALSE(parsePlayTime("10675199.02:48:05.4775808")) << "one tick beyond the range";
    TempDir dir;
    ManualTime time;
    SaveData s({.localSavePath = dir / "SaveData.sav", .now = time.fn()});
    std::string error;
    // Loads a total just 5 ticks below the maximum, so that almost any further play time goes past
    // the end.
    ASSERT_TRUE(s.loadFromJsonText(
        R"({"TotalPlayTime":")" + formatPlayTime(PlayTime(most - 5)) + R"("})", error))
        << error;
    // An hour is 36,000,000,000 ticks and there is room for 5, so the sum has to stop at the
    // maximum. A plain signed addition would overflow, which is undefined behaviour.
    time.t += 1h;
    s.SaveAsync();
    EXPECT_EQ(s.TotalPlayTime(), PlayTime(most));
    SaveData again({.localSavePath = dir / "SaveData.sav"});
    again.LoadAsync();
    EXPECT_EQ(again.TotalPlayTime(), PlayTime(most)) << readText(dir / "SaveData.sav");
}

TEST(SaveData, LoadReadsTheFileAndRestartsTheSaveClock) {
    TempDir dir;
    // Edge values in one file: the lowest 32-bit integer, a letter outside ASCII, a fraction of
    // one digit, and an unknown member that must not make the load fail.
    writeText(dir / "SaveData.sav",
              R"({"_intData":{"playerRank":33,"neg":-2147483648},"_boolData":{"b":false},)"
              R"("_stringData":{"s":"é"},"TotalPlayTime":"1.02:03:04.5","extra":[1]})");
    ManualTime time;
    LogCapture log;
    SaveData s({.localSavePath = dir / "SaveData.sav", .now = time.fn()});
    time.t += 1h;  // before the load: not play time
    bool loaded = false;
    s.LoadAsync([&] { loaded = true; });
    EXPECT_TRUE(loaded);
    EXPECT_EQ(s.GetInt("playerRank", 0), 33);
    EXPECT_EQ(s.GetInt("neg", 0), INT32_MIN);
    EXPECT_TRUE(s.HasKey("b"));
    EXPECT_EQ(s.GetString("s", ""), "é");
    EXPECT_EQ(log.lines.front(), "Loading save data...");
    EXPECT_TRUE(
        log.hasPrefix("Successfully loaded local data! Data: {\"_intData\"", LogLevel::Info));
    time.t += 10s;
    s.SaveAsync();
    // The file holds 26 h 3 min 4.5 s and 10 s were played after the load, which gives 26 h 3 min
    // 14.5 s. The hour that passed before the load is left out.
    EXPECT_EQ(s.TotalPlayTime(), PlayTime(std::chrono::hours(26) + 3min + 14s + 500ms));
}

TEST(SaveData, MissingMembersKeepFreshValuesAndAMissingFileStartsEmpty) {
    TempDir dir;
    SaveData empty({.localSavePath = dir / "SaveData.sav"});
    empty.LoadAsync();
    EXPECT_TRUE(empty.intData().empty());
    // A missing file is an ordinary first start, and loading alone does not create one.
    EXPECT_FALSE(std::filesystem::exists(dir / "SaveData.sav"));

    writeText(dir / "SaveData.sav", R"({"_boolData":{"firstLaunch":true}})");
    SaveData s({.localSavePath = dir / "SaveData.sav"});
    s.LoadAsync();
    EXPECT_TRUE(s.GetBool("firstLaunch", false));
    EXPECT_TRUE(s.intData().empty() && s.stringData().empty());
    // The real clock has been running since the load and zero is still expected: the total moves
    // when play time is added to it, not by itself.
    EXPECT_EQ(s.TotalPlayTime(), PlayTime(0));
}

TEST(SaveData, MalformedFileIsKeptAsideAndNeverOverwritten) {
    // Each text fails for a different reason, and one bad value refuses the whole file. 4294967296
    // is 2 to the power 32; cut down to 32 bits it would pass as rank 0.
    const char* bad[] = {
        "{\"_intData\": {\"playerRank\": 4",             // cut short
        "[1, 2]",                                        // not an object
        "{\"_intData\": {\"playerRank\": \"4\"}}",       // wrong type
        "{\"_intData\": {\"playerRank\": 4294967296}}",  // out of range
        "{\"TotalPlayTime\": \"soon\"}",
        "{\"_stringData\": {\"s\": \"\xff\"}}",  // not UTF-8
        "",
    };
    for (const char* text : bad) {
        TempDir dir;
        writeText(dir / "SaveData.sav", text);
        LogCapture log;
        SaveData s({.localSavePath = dir / "SaveData.sav"});
        // Set before the load to show that a refused file replaces nothing, not even in part.
        s.SetInt("before", 1);
        s.LoadAsync();
        EXPECT_EQ(s.GetInt("before", 0), 1) << text;  // the store keeps what it had
        EXPECT_TRUE(log.hasPrefix("Failed to load save data! Error: ", LogLevel::Error)) << text;
        const auto aside = filesStartingWith(dir.path(), "SaveData.sav.bad-");
        ASSERT_EQ(aside.size(), 1u) << text;
        EXPECT_EQ(readText(aside[0]), text);
        // This save writes a new file under the normal name. The copy set aside must keep its
        // exact bytes, as it is all that remains of what was found.
        s.SaveAsync();
        EXPECT_EQ(readText(aside[0]), text);
        EXPECT_TRUE(nlohmann::json::accept(readText(dir / "SaveData.sav")));
    }
}

TEST(SaveData, SecondBadFileGetsItsOwnAsideName) {
    TempDir dir;
    LogCapture log;
    for (int i = 0; i < 2; ++i) {
        // The two texts differ and follow each other at once. If the second took the first one's
        // aside name, the first would be lost.
        writeText(dir / "SaveData.sav", "bad " + std::to_string(i));
        SaveData s({.localSavePath = dir / "SaveData.sav"});
        s.LoadAsync();
    }
    EXPECT_EQ(filesStartingWith(dir.path(), "SaveData.sav.bad-").size(), 2u);
}

TEST(SaveData, FailedWriteIsLoggedAndTheNextSaveWritesEverything) {
    TempDir dir;
    const auto path = dir / "sub" / "SaveData.sav";
    std::filesystem::create_directories(path);  // a folder where the file should be
    LogCapture log;
    FakeCloud cloud;
    SaveData s({.localSavePath = path, .cloud = &cloud});
    s.SetInt("playerRank", 21);
    // Starts as true so that a callback that is never called fails the check below.
    bool result = true;
    s.SaveAsync([&](bool ok) { result = ok; });
    EXPECT_FALSE(result);
    EXPECT_TRUE(log.hasPrefix("Failed to save 'SaveData'. Error: ", LogLevel::Error));
    EXPECT_TRUE(cloud.saved.empty());  // the cloud gets nothing the file does not have
    EXPECT_EQ(s.GetInt("playerRank", 0), 21);

    // Every save fails the same way while the fault lasts; that is reported only once.
    for (int i = 0; i < 3; ++i) s.SaveAsync();
    // Four saves have failed by now and there is one error line.
    EXPECT_EQ(std::count(log.levels.begin(), log.levels.end(), LogLevel::Error), 1);

    std::filesystem::remove_all(path);
    s.SetInt("numPlaysTotal", 3);
    // The values stayed in memory through the failures, so this save writes rank 21 from before
    // them together with the new count.
    s.SaveAsync();
    const auto j = nlohmann::json::parse(readText(path));
    EXPECT_EQ(j["_intData"]["playerRank"], 21);
    EXPECT_EQ(j["_intData"]["numPlaysTotal"], 3);
    EXPECT_TRUE(log.has("Saving works again: 'SaveData' is up to date."));
}

Bytes textBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}
// Answer to a commit that went through: no error, no copy from another device, and the version the
// cloud now holds, on which the next commit has to build.
CloudSaveResult writtenAt(int64_t version) {
    return CloudSaveResult{true, std::nullopt, std::nullopt, CloudVersion{"acct", version}};
}

// One commit at a time, each on the version the one before wrote: a device's own saves are
// never a conflict, however fast they come.
TEST(SaveData, CommitsGoOneAtATimeOnTheVersionTheLastOneWrote) {
    TempDir dir;
    MainQueue main;
    FakeCloud cloud;
    LogCapture log;
    SaveData s(
        {.localSavePath = dir / "SaveData.sav", .cloud = &cloud, .postToMain = main.poster()});
    s.SetInt("a", 1);
    std::vector<bool> results;
    s.SaveAsync([&](bool ok) { results.push_back(ok); });
    s.SetInt("a", 2);
    s.SaveAsync([&](bool ok) { results.push_back(ok); });
    s.SetInt("a", 3);
    s.SaveAsync([&](bool ok) { results.push_back(ok); });
    ASSERT_EQ(cloud.saved.size(), 1u);  // the others wait for its answer
    EXPECT_EQ(cloud.saved[0].first, "SaveData");
    // A default version means that no cloud copy is known yet.
    EXPECT_EQ(cloud.bases[0], CloudVersion{});
    EXPECT_FALSE(s.cloudSettled());
    const auto file = nlohmann::json::parse(readText(dir / "SaveData.sav"));
    EXPECT_EQ(file["_intData"]["a"], 3);  // the file holds the latest call at once

    // The cloud names the version. Answering 7 for the first commit would expose a store that
    // counted versions on its own.
    cloud.pendingSaves[0](writtenAt(7));
    EXPECT_TRUE(results.empty());  // nothing happens off the main loop
    main.drain();
    // One callback has been answered. The other two belong to the commit that this answer sets
    // off, which carries a = 3; the state with a = 2 is not sent separately.
    EXPECT_EQ(results, (std::vector<bool>{true}));
    ASSERT_EQ(cloud.saved.size(), 2u);  // both waiting saves in one commit, on version 7
    EXPECT_EQ(cloud.bases[1], (CloudVersion{"acct", 7}));
    EXPECT_EQ(nlohmann::json::parse(cloud.savedText(1))["_intData"]["a"], 3);
    // _cloud is this device's own note on where it stands with the cloud, so it stays in the local
    // file.
    EXPECT_FALSE(nlohmann::json::parse(cloud.savedText(1)).contains("_cloud"));

    cloud.pendingSaves[1](CloudSaveResult{false, std::string("no network")});
    main.drain();
    // Both callers that shared the second commit are told of its failure.
    EXPECT_EQ(results, (std::vector<bool>{true, false, false}));
    // Settled means that no answer is being waited for. It does not mean that the cloud has the
    // latest progress, since the last commit has just failed.
    EXPECT_TRUE(s.cloudSettled());
    EXPECT_TRUE(log.has("Save complete."));
    EXPECT_TRUE(log.has("Failed to save 'SaveData'. Error: no network"));
    // The next commit still builds on version 7, the last one written.
    s.SaveAsync();
    EXPECT_EQ(cloud.bases[2], (CloudVersion{"acct", 7}));
}

// With the server down every move's save fails alike: one line when that starts, one when
// the cause changes, one when saves get through again.
TEST(SaveData, ARepeatedCloudFailureIsLoggedOncePerChange) {
    TempDir dir;
    MainQueue main;
    FakeCloud cloud;
    LogCapture log;
    SaveData s(
        {.localSavePath = dir / "SaveData.sav", .cloud = &cloud, .postToMain = main.poster()});
    const std::optional<std::string> answers[] = {"server down", "server down", "server down",
                                                  "refused", std::nullopt, "server down"};
    for (const auto& answer : answers) {
        s.SaveAsync();
        // An answer without an error is a success, hence the negation. Each commit is answered
        // before the next save, so the newest entry is the one in flight.
        cloud.pendingSaves.back()(CloudSaveResult{!answer, answer});
        main.drain();
    }
    std::vector<std::string> said;
    for (const std::string& line : log.lines)
        if (line.find("'SaveData'") != std::string::npos) said.push_back(line);
    // Six answers give four lines. The success in between clears the remembered cause, which is
    // why the final "server down" is reported again.
    EXPECT_EQ(said, (std::vector<std::string>{
                        "Failed to save 'SaveData'. Error: server down",
                        "Failed to save 'SaveData'. Error: refused",
                        "Cloud saves work again: 'SaveData' is up to date.",
                        "Failed to save 'SaveData'. Error: server down",
                    }));
}

TEST(SaveData, AFreshDeviceTakesTheCloudCopyAsItIs) {
    TempDir dir;
    // Rank 15, one game and a tutorial flag are no real progress by the rule of hasRealProgress,
    // so this device counts as fresh. Its single game must not raise the cloud's 9 to 10.
    writeText(dir / "SaveData.sav",
              R"({"_intData":{"playerRank":15,"seenRankedTutorialBefore":1,"numPlaysTotal":1},"_boolData":{"firstLaunch":true}})");
    MainQueue main;
    FakeCloud cloud;
    LogCapture log;
    SaveData s(
        {.localSavePath = dir / "SaveData.sav", .cloud = &cloud, .postToMain = main.poster()});
    bool loaded = false;
    s.LoadAsync([&] { loaded = true; });
    EXPECT_EQ(s.GetInt("playerRank", 0), 15);  // local data while the cloud is asked
    ASSERT_TRUE(cloud.pendingLoad);
    const std::string remote =
        R"({"_intData":{"playerRank":26,"numPlaysTotal":9,"achievement_firstWin":1,"dailyStreak":1,"dailyStreakLastWin":20270103}})";
    cloud.pendingLoad(CloudLoadResult{textBytes(remote), std::nullopt, CloudVersion{"acct", 4}});
    EXPECT_FALSE(loaded);
    main.drain();
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(log.has("Cloud data load complete!"));
    EXPECT_EQ(s.GetInt("playerRank", 0), 26);
    EXPECT_EQ(s.GetInt("numPlaysTotal", 0), 9);  // the quiz's board is no game to add
    EXPECT_EQ(s.GetInt("dailyStreak", 0), 1);
    EXPECT_EQ(s.GetInt("achievement_firstWin", 0), 1);
    // The cloud copy lacks this flag, so it comes from the local file: flags are united even when
    // the rest is adopted.
    EXPECT_EQ(s.GetInt("seenRankedTutorialBefore", 0), 1);
    EXPECT_EQ(s.cloudVersion(), (CloudVersion{"acct", 4}));
    const auto file = nlohmann::json::parse(readText(dir / "SaveData.sav"));
    // The adopted progress and its version reach the file without a call to SaveAsync, so the next
    // start knows which version it stands on.
    EXPECT_EQ(file["_intData"]["playerRank"], 26);
    EXPECT_EQ(file["_cloud"]["version"], 4);
}

// A device with progress of its own merges: nothing of either side is lost, and the cloud
// is given what it lacks.
TEST(SaveData, AtLoadProgressOfItsOwnMergesWithTheCloudCopy) {
    TempDir dir;
    // The _cloud note keeps the version last met and the progress both sides had in common then.
    // With that base the merge can tell the 2 games played here from the 1 played elsewhere.
    writeText(dir / "SaveData.sav",
              R"({"_intData":{"playerRank":31,"rankedGameTime":200,"achievement_rank30":1,"numPlaysTotal":12},)"
              R"("_cloud":{"owner":"acct","version":3,"base":{"_intData":{"playerRank":18,"numPlaysTotal":10}}}})");
    FakeCloud cloud;
    LogCapture log;
    SaveData s({.localSavePath = dir / "SaveData.sav", .cloud = &cloud});
    int merged = 0;
    s.ProgressMerged.subscribe([&] { ++merged; });
    s.LoadAsync();
    const std::string remote =
        R"({"_intData":{"playerRank":26,"rankedGameTime":300,"achievement_firstWin":1,"numPlaysTotal":11}})";
    // The ranked game at 300 is later than the one at 200, so rank 26 replaces 31 although it is
    // lower.
    cloud.pendingLoad(CloudLoadResult{textBytes(remote), std::nullopt, CloudVersion{"acct", 5}});
    EXPECT_EQ(s.GetInt("playerRank", 0), 26);  // the later ranked game
    EXPECT_EQ(s.GetInt("achievement_rank30", 0), 1);
    EXPECT_EQ(s.GetInt("achievement_firstWin", 0), 1);
    EXPECT_EQ(s.GetInt("numPlaysTotal", 0), 13);  // 10 + 2 here + 1 there
    EXPECT_EQ(merged, 1);
    ASSERT_EQ(cloud.saved.size(), 1u);  // the merged progress goes up on the version met
    EXPECT_EQ(cloud.bases[0], (CloudVersion{"acct", 5}));
    EXPECT_EQ(nlohmann::json::parse(cloud.savedText(0))["_intData"]["achievement_rank30"], 1);
}

TEST(SaveData, EmptyMissingOrBadCloudAnswersKeepLocalData) {
    const std::string garbage = "{not json";
    // No copy, an empty copy, an error and unreadable text. None may clear what the file gave, and
    // each must still call the caller back, or a start that waits for it would hang.
    const CloudLoadResult answers[] = {
        CloudLoadResult{},
        CloudLoadResult{Bytes{}, std::nullopt},
        CloudLoadResult{std::nullopt, std::string("timed out")},
        CloudLoadResult{textBytes(garbage), std::nullopt},
    };
    for (const CloudLoadResult& answer : answers) {
        TempDir dir;
        writeText(dir / "SaveData.sav", R"({"_intData":{"playerRank":60}})");
        FakeCloud cloud;
        LogCapture log;
        SaveData s({.localSavePath = dir / "SaveData.sav", .cloud = &cloud});
        bool loaded = false;
        s.LoadAsync([&] { loaded = true; });
        cloud.pendingLoad(answer);
        EXPECT_TRUE(loaded);
        EXPECT_EQ(s.GetInt("playerRank", 0), 60);
        EXPECT_FALSE(log.has("Cloud data load complete!"));
    }
}

TEST(SaveData, BadLocalFileStillLetsTheCloudCopyRestoreProgress) {
    TempDir dir;
    writeText(dir / "SaveData.sav", "\x01\x02 garbage");
    FakeCloud cloud;
    LogCapture log;
    SaveData s({.localSavePath = dir / "SaveData.sav", .cloud = &cloud});
    s.LoadAsync();
    // A refused local file does not end the load; the cloud is still asked, and here it is the
    // only source of progress.
    ASSERT_TRUE(cloud.pendingLoad);
    const std::string remote = R"({"_intData":{"playerRank":70}})";
    cloud.pendingLoad(CloudLoadResult{textBytes(remote), std::nullopt});
    EXPECT_EQ(s.GetInt("playerRank", 0), 70);
}

// Another device wrote first: its copy is merged in and the merged progress written on top
// of it; an unreadable copy is replaced by this device's progress.
TEST(SaveData, AnotherDevicesCopyIsMergedAndTheMergeWrittenOnTop) {
    const std::string other = R"({"_intData":{"playerRank":80,"achievement_firstWin":1},"TotalPlayTime":"02:00:00"})";
    const std::string garbage = "{not json";
    for (const std::string* copy : {&other, &garbage}) {
        TempDir dir;
        FakeCloud cloud;
        LogCapture log;
        SaveData s({.localSavePath = dir / "SaveData.sav", .cloud = &cloud});
        s.SetInt("playerRank", 40);
        s.SetInt("achievement_rank30", 1);
        bool done = false;
        s.SaveAsync([&](bool ok) { done = ok; });
        // The call itself succeeded, yet the filled copy says that the cloud already holds version
        // 5 from elsewhere, so this commit has to be made again on top of it.
        cloud.pendingSaves[0](CloudSaveResult{true, std::nullopt, CloudCopy{textBytes(*copy), {"acct", 5}}});
        // The caller waits through the merge and hears of success once the second commit is
        // confirmed.
        EXPECT_FALSE(done);
        ASSERT_EQ(cloud.saved.size(), 2u) << *copy;
        EXPECT_EQ(cloud.bases[1], (CloudVersion{"acct", 5}));
        const auto sent = nlohmann::json::parse(cloud.savedText(1));
        EXPECT_EQ(sent["_intData"]["achievement_rank30"], 1);
        // The other device's achievement can come from the readable copy alone, while this
        // device's own goes up in both rounds.
        EXPECT_EQ(sent["_intData"].contains("achievement_firstWin"), copy == &other);
        cloud.pendingSaves[1](writtenAt(6));
        EXPECT_TRUE(done);
        EXPECT_EQ(s.cloudVersion(), (CloudVersion{"acct", 6}));
        const auto file = nlohmann::json::parse(readText(dir / "SaveData.sav"));
        EXPECT_EQ(file["_intData"], sent["_intData"]);
        EXPECT_EQ(file["_cloud"]["version"], 6);
        EXPECT_EQ(log.has("Merged the cloud copy of 'SaveData' into this device's progress."),
                  copy == &other);
    }
}

// Killed after the commit reached the cloud but before its answer: the next start meets
// its own copy, and counts nothing twice.
TEST(SaveData, ACommitWhoseAnswerNeverCameIsKnownAsOurOwn) {
    TempDir dir;
    FakeCloud cloud;
    std::string sent;
    {
        // Leaving the inner scope destroys the store while its second commit is unanswered, so
        // version 1 is the last one it has heard of.
        SaveData s({.localSavePath = dir / "SaveData.sav", .cloud = &cloud});
        s.SetInt("numPlaysTotal", 5);
        s.SaveAsync();
        cloud.pendingSaves[0](writtenAt(1));
        s.SetInt("numPlaysTotal", 8);
        s.SaveAsync();  // reaches the cloud as version 2; the process dies before the answer
        sent = cloud.savedText(1);
    }
    FakeCloud after;
    SaveData s({.localSavePath = dir / "SaveData.sav", .cloud = &after});
    s.LoadAsync();
    after.pendingLoad(CloudLoadResult{textBytes(sent), std::nullopt, CloudVersion{"acct", 2}});
    // Taken for another device's copy, the base of 5 with 3 new games on each side would give 5 +
    // 3 + 3 = 11.
    EXPECT_EQ(s.GetInt("numPlaysTotal", 0), 8);
    EXPECT_EQ(s.cloudVersion(), (CloudVersion{"acct", 2}));
    EXPECT_TRUE(after.saved.empty());  // nothing new to write
}

TEST(SaveData, ASaveWithoutOrWithADamagedCloudNoteLoadsItsProgress) {
    // No note, a note with an owner of the wrong type, and a note that is no object. Damage here
    // costs the note alone, whereas damage in the progress members refuses the file.
    for (const char* note : {"", R"(,"_cloud":{"owner":7})", R"(,"_cloud":"x")"}) {
        TempDir dir;
        writeText(dir / "SaveData.sav", std::string(R"({"_intData":{"playerRank":44})") + note + "}");
        LogCapture log;
        SaveData s({.localSavePath = dir / "SaveData.sav"});
        s.LoadAsync();
        EXPECT_EQ(s.GetInt("playerRank", 0), 44) << note;
        EXPECT_EQ(s.cloudVersion(), CloudVersion{});
    }
}

TEST(SaveData, LateCloudAnswerAfterTheStoreIsGoneIsDropped) {
    FakeCloud cloud;
    MainQueue main;
    LogCapture log;
    {
        // The cloud and the queue are declared outside this scope because they still hold
        // callbacks when the store is gone. Those callbacks must notice that and leave the
        // destroyed store untouched.
        SaveData s({.cloud = &cloud, .postToMain = main.poster()});
        s.SaveAsync();
        s.LoadAsync();
    }
    cloud.pendingSaves[0](writtenAt(1));
    cloud.pendingLoad(CloudLoadResult{});
    main.drain();
    EXPECT_FALSE(log.has("Save complete."));
}

TEST(SaveData, MemoryOnlyStoreWritesNoFile) {
    TempDir dir;
    LogCapture log;
    SaveData s;
    s.SetInt("playerRank", 5);
    bool ok = false;
    s.SaveAsync([&](bool r) { ok = r; });
    // Without a path or a cloud there is nothing that can fail, so the save reports success.
    EXPECT_TRUE(ok);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // Gives the path inside a folder and needs no store object for it.
    EXPECT_EQ(SaveData::localSavePathIn(dir.path()), dir / "SaveData.sav");
}

}  // namespace
}  // namespace askew
