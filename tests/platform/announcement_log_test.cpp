// The desktop's announcement log: one line per announcement in the data folder, and with
// speech on each line handed to spd-say as one argument after "--" (here a stand-in that
// records its arguments; no sound device is needed).

#include "platform/announcement_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/temp_dir.h"

namespace askew {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A stand-in spd-say writing each argument on a line of its own, one call after the other.
fs::path standIn(const fs::path& dir, const fs::path& record) {
    const fs::path script = dir / "spd-say";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '"
                          << record.string() << "'\necho '=' >> '" << record.string() << "'\n";
    ::chmod(script.c_str(), 0755);
    return script;
}

// The stand-in runs detached: wait (a few seconds at most) for it to have written `calls`.
std::string waitForCalls(const fs::path& record, std::size_t calls) {
    for (int i = 0; i < 300; ++i) {
        const std::string text = readAll(record);
        std::size_t n = 0;
        for (std::size_t at = text.find("=\n"); at != std::string::npos; at = text.find("=\n", at + 1))
            ++n;
        if (n >= calls) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return readAll(record);
}

EnvLookup pathOf(const fs::path& dir) {
    return [dir](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "PATH") return "relative/bin:" + dir.string();
        return std::nullopt;
    };
}

TEST(AnnouncementLog, WritesEachLineToTheDataFolderAsOneLine) {
    test::TempDir data;
    AnnouncementLog log(data.path());
    EXPECT_EQ(log.file(), data.path() / "announcements.txt");
    log.say("white knight b1 to c3");
    log.say("game over: Victory!\nNew Rank: 16");
    log.say("");
    EXPECT_EQ(readAll(log.file()), "white knight b1 to c3\ngame over: Victory! New Rank: 16\n");
    // Kept across launches, but started afresh once it has grown long.
    AnnouncementLog again(data.path());
    again.say("your turn");
    EXPECT_EQ(readAll(log.file()),
              "white knight b1 to c3\ngame over: Victory! New Rank: 16\nyour turn\n");
    std::ofstream(log.file(), std::ios::app) << std::string(AnnouncementLog::kKeptBytes, 'x');
    AnnouncementLog fresh(data.path());
    fresh.say("your turn");
    EXPECT_EQ(readAll(log.file()), "your turn\n");
}

TEST(AnnouncementLog, SpeechHandsEachLineToSpdSayAsOneArgument) {
    test::TempDir data, bin;
    const fs::path record = data.path() / "record.txt";
    standIn(bin.path(), record);
    AnnouncementLog log(data.path());
    EXPECT_FALSE(log.speaking());
    ASSERT_TRUE(log.speak(pathOf(bin.path())));
    log.say("black queen takes e4, check");
    ASSERT_EQ(waitForCalls(record, 1), "--\nblack queen takes e4, check\n=\n");
    // Whatever a line holds, it stays one argument, after the end of the options.
    log.say("-h $(touch pwned) `id`; rm -rf x");
    const std::string both = waitForCalls(record, 2);
    EXPECT_NE(both.find("--\n-h $(touch pwned) `id`; rm -rf x\n=\n"), std::string::npos) << both;
    EXPECT_FALSE(fs::exists(data.path() / "pwned"));
    EXPECT_NE(readAll(log.file()).find("black queen takes e4, check"), std::string::npos);
}

TEST(AnnouncementLog, WithoutSpdSayThereIsNoSpeechAndTheLogGoesOn) {
    test::TempDir data, empty;
    AnnouncementLog log(data.path());
    EXPECT_FALSE(log.speak(pathOf(empty.path())));
    EXPECT_FALSE(log.speaking());
    EXPECT_FALSE(log.speak([](const char*) { return std::optional<std::string>{}; }));
    log.say("your turn");
    EXPECT_EQ(readAll(log.file()), "your turn\n");
}

}  // namespace
}  // namespace askew
