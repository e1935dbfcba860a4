/*
 * Checks the logging facade: how it names the caller, cuts long messages, writes lines and keeps
 * records for the console. The first two tests feed tables to functions that need no set-up. The
 * others switch logging on through Initialize, which also takes over the plain log functions, and
 * compare the captured output with the kept records. That state belongs to the class rather than
 * to an object, so the fixture calls Shutdown after each test.
 */
#include "services/kettle_debug.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/log_capture.h"

namespace askew {
namespace {

using ::testing::ElementsAre;
using testing::LogCapture;

// Captures what is written and gives the log back when done.
class KettleDebugTest : public ::testing::Test {
  protected:
    // The body of a destructor runs before the members are destroyed, so the log is given back
    // while the capture still exists, also when a failed ASSERT ends a test early.
    ~KettleDebugTest() override { KettleDebug::Shutdown(); }
    LogCapture written;
};

// Gives the log calls a class and method to be attributed to. One goes through KettleDebug
// directly and the other through the plain logWarning, which must get the same kind of origin once
// logging is initialized.
struct Speaker {
    void speak(std::string_view what) { KettleDebug::Log(what); }
    void warnPlainly() { logWarning("plain warning"); }
};

TEST(KettleDebugCaller, ClassAndMethodComeFromTheCompilersNameOfTheFunction) {
    struct Case {
        const char* function;
        const char* member;
        const char* method;
    };
    // Return type, parameters, qualifiers and template arguments have to fall away, and of nested
    // classes only the innermost stays: GameSession::Keeper::update gives Keeper. A namespace is
    // not taken for a class, so a free function has an empty class name, and an empty signature
    // gives two empty names.
    const Case cases[] = {
        {"void askew::GameSession::saveOnPause()", "GameSession", "saveOnPause"},
        {"askew::GameSession::GameSession(askew::Scene&, askew::GameSessionOptions)", "GameSession",
         "GameSession"},
        {"virtual void askew::GameSession::Keeper::update(float)", "Keeper", "update"},
        // A lambda reports the function it was written in.
        {"askew::GameSession::GameSession(askew::Scene&)::<lambda()>", "GameSession",
         "GameSession"},
        {"std::vector<std::pair<int, int> > askew::Box<T>::items() const [with T = int]", "Box",
         "items"},
        {"void askew::ColorPalette::setPaletteColors(int32_t)", "ColorPalette", "setPaletteColors"},
        {"int main(int, char**)", "", "main"},
        {"void askew::{anonymous}::runHeadless(const Options&)", "", "runHeadless"},
        {"void askew::log(std::string_view)", "", "log"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        CallerNames n = KettleDebug::callerOf(c.function);
        EXPECT_EQ(n.memberName, c.member);
        EXPECT_EQ(n.methodName, c.method);
    }
}

TEST(KettleDebugLines, LongMessagesGoOutInNumberedPiecesOfAtMost2048Characters) {
    const CallerNames caller{"Saver", "write"};
    struct Case {
        std::string message;
        std::vector<std::string> prefixes;
        std::vector<std::size_t> pieceChars;
    };
    const std::string e = "\xC3\xA9";  // two bytes, one character
    std::string accented;
    // 2049 characters but 4098 bytes, so a limit counted in bytes would cut this message into
    // three pieces instead of two.
    for (int i = 0; i < 2049; ++i) accented += e;
    // 5000 splits into 2048 + 2048 + 904. An exact multiple such as 4096 makes two pieces and no
    // empty third, and a message of exactly 2048 stays whole and gets no numbering.
    const Case cases[] = {
        {std::string(5000, 'x'),
         {"[KETTLE 1 / 3] (Saver : write) ", "[KETTLE 2 / 3] (Saver : write) ",
          "[KETTLE 3 / 3] (Saver : write) "},
         {2048, 2048, 904}},
        {std::string(4096, 'y'),
         {"[KETTLE 1 / 2] (Saver : write) ", "[KETTLE 2 / 2] (Saver : write) "},
         {2048, 2048}},
        {std::string(2048, 'z'), {"[KETTLE] (Saver : write) "}, {2048}},
        {"short", {"[KETTLE] (Saver : write) "}, {5}},
        {accented,
         {"[KETTLE 1 / 2] (Saver : write) ", "[KETTLE 2 / 2] (Saver : write) "},
         {2048 * 2, 2}},  // bytes: no character is cut in two
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.size());
        std::vector<std::string> lines = KettleDebug::chunkedLines(caller, c.message);
        ASSERT_EQ(lines.size(), c.prefixes.size());
        std::string joined;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // rfind from position 0 can only match at the very start, so this is a starts-with
            // test.
            ASSERT_EQ(lines[i].rfind(c.prefixes[i], 0), 0u) << lines[i].substr(0, 40);
            std::string piece = lines[i].substr(c.prefixes[i].size());
            EXPECT_EQ(piece.size(), c.pieceChars[i]);
            joined += piece;
        }
        // Cutting must neither lose nor repeat anything: the pieces without their prefixes give
        // the message back.
        EXPECT_EQ(joined, c.message);
    }
    EXPECT_EQ(KettleDebug::formatLine({"", ""}, "m"), "[KETTLE] ( : ) m");
    // The message already carries the prefix, so it passes unchanged and its own origin wins over
    // the caller given.
    EXPECT_EQ(KettleDebug::formatLine({"", "kettleLog"}, "[KETTLE] (KettleCloud : Save) m"),
              "[KETTLE] (KettleCloud : Save) m")
        << "a facade's own line keeps its one prefix";
}

TEST_F(KettleDebugTest, EveryLineIsWrittenWithItsOriginAndRecorded) {
    log("before initializing");
    KettleDebug::Initialize(true);
    Speaker s;
    s.speak("hello");
    s.warnPlainly();
    KettleDebug::LogError("broken");

    EXPECT_EQ(written.lines.front(), "before initializing");
    EXPECT_TRUE(written.has("[KETTLE] (KettleDebug : Initialize) Kettle Debug initialized!"));
    EXPECT_TRUE(written.has("[KETTLE] (Speaker : speak) hello"));
    EXPECT_TRUE(
        written.hasPrefix("[KETTLE] (Speaker : warnPlainly) plain warning", LogLevel::Warning));
    // GoogleTest makes a class out of the suite and test names, and its TestBody is the caller
    // here; the long name is matched only by its beginning.
    EXPECT_TRUE(written.hasPrefix("[KETTLE] (KettleDebugTest_EveryLineIsWrittenWithItsOriginAnd",
                                  LogLevel::Error));

    std::vector<DebugLogInfo> logs = KettleDebug::Logs();
    // The four are the initialization line, "hello", the plain warning and "broken", in that
    // order.
    ASSERT_EQ(logs.size(), 4u);  // the line before Initialize is not among them
    EXPECT_EQ(logs[1].message, "hello");
    EXPECT_EQ(logs[1].callerMemberName, "Speaker");
    EXPECT_EQ(logs[1].callerMethodName, "speak");
    EXPECT_EQ(logs[1].logType, LogType::Log);
    EXPECT_EQ(logs[2].logType, LogType::Warning);
    EXPECT_EQ(logs[3].logType, LogType::Error);
    EXPECT_LE(logs[0].timestamp, logs[3].timestamp);
}

TEST_F(KettleDebugTest, DisabledLoggingWritesOnlyErrorsAndRecordsNothing) {
    KettleDebug::Initialize(false);
    Speaker s;
    s.speak("quiet");
    s.warnPlainly();
    KettleDebug::LogError("still heard");
    // The exact list also shows that the initialization line and the plain warning were held back.
    EXPECT_THAT(
        written.lines,
        ElementsAre(
            "[KETTLE] (KettleDebugTest_DisabledLoggingWritesOnlyErrorsAndRecordsNothing_Test : "
            "TestBody) still heard"));
    EXPECT_TRUE(KettleDebug::Logs().empty());
}

TEST_F(KettleDebugTest, TheRecordsKeptAreBoundedAndTheConsoleCursorSkipsWhatWasDropped) {
    KettleDebug::Initialize(true);
    std::uint64_t cursor = 0;
    // The cursor is passed by reference and moves past what was returned, so the next call starts
    // after the initialization line.
    EXPECT_EQ(KettleDebug::LogsSince(cursor).size(), 1u);  // the initialization line
    const std::size_t extra = 5;
    for (std::size_t i = 0; i < KettleDebug::kMaxKeptLogs + extra; ++i)
        KettleDebug::Log("line " + std::to_string(i));

    std::vector<DebugLogInfo> logs = KettleDebug::Logs();
    ASSERT_EQ(logs.size(), KettleDebug::kMaxKeptLogs);
    EXPECT_EQ(logs.front().message, "line " + std::to_string(extra));
    EXPECT_EQ(logs.back().message, "line " + std::to_string(KettleDebug::kMaxKeptLogs + extra - 1));

    std::vector<DebugLogInfo> fresh = KettleDebug::LogsSince(cursor);
    EXPECT_EQ(fresh.size(), KettleDebug::kMaxKeptLogs);
    EXPECT_EQ(fresh.front().message, logs.front().message);
    KettleDebug::Log("one more");
    fresh = KettleDebug::LogsSince(cursor);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].message, "one more");
    EXPECT_TRUE(KettleDebug::LogsSince(cursor).empty());
}

TEST_F(KettleDebugTest, ShutdownGivesTheLogBackAndASecondInitializeDoesNotWrapItself) {
    KettleDebug::Initialize(true);
    KettleDebug::Initialize(true);
    log("once");
    KettleDebug::Shutdown();
    log("plain again");
    EXPECT_TRUE(
        written.has("[KETTLE] "
                    "(KettleDebugTest_ShutdownGivesTheLogBackAndASecondInitializeDoesNotWrapItself_"
                    "Test : TestBody) once"));
    // One Shutdown undoes both calls to Initialize: the line comes out without prefix or origin.
    EXPECT_EQ(written.lines.back(), "plain again");
    EXPECT_FALSE(KettleDebug::initialized());
}

}  // namespace
}  // namespace askew
