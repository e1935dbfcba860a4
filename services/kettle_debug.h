#pragma once
// The diagnostics log: once initialized it handles every line of the game's log, prefixes
// it with the class and method that logged it ("[KETTLE] (Class : method) text") and keeps
// the latest records in memory for the debug menu's console.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include "platform/source_location.h"
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"

namespace askew {

// The numbering of the log types the console colours by.
enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

struct DebugLogInfo {
    std::string message;
    std::string callerMemberName;  // the short name of the class that logged; may be empty
    std::string callerMethodName;
    std::chrono::system_clock::time_point timestamp;
    LogType logType = LogType::Log;
};

struct CallerNames {
    std::string memberName;
    std::string methodName;
};

class KettleDebug {
  public:
    static constexpr std::size_t MaxStringChunkLengthAndroid = 2048;
    // Records kept; older ones make room, so a long session stays within a fixed size.
    static constexpr std::size_t kMaxKeptLogs = 2000;

    // Takes over the log. With `enabled` false (release builds) lines are neither written
    // nor recorded, except errors, which are still written.
    static void Initialize(bool enabled);
    // Gives the log back to the handler that was there before (tests, shutdown).
    static void Shutdown();
    static bool initialized();

    // The kept records, oldest first.
    static std::vector<DebugLogInfo> Logs();
    // Records made since `cursor` (a count of records ever made) that are still kept;
    // `cursor` moves to the current count.
    static std::vector<DebugLogInfo> LogsSince(std::uint64_t& cursor);

    static void Log(std::string_view message,
                    SourceLocation where = SourceLocation::current()) {
        log(LogLevel::Info, message, where);
    }
    static void LogWarning(std::string_view message,
                           SourceLocation where = SourceLocation::current()) {
        log(LogLevel::Warning, message, where);
    }
    static void LogError(std::string_view message,
                         SourceLocation where = SourceLocation::current()) {
        log(LogLevel::Error, message, where);
    }

    // Class and method of a function as the compiler names it; the game's namespaces are
    // not classes, so a free function has an empty class.
    static CallerNames callerOf(std::string_view function);
    static std::string formatLine(const CallerNames& caller, std::string_view message);
    // The mobile form: a message longer than `chunk` characters goes out in numbered pieces
    // "[KETTLE i / n] (Class : method) piece"; a shorter one as formatLine.
    static std::vector<std::string> chunkedLines(const CallerNames& caller,
                                                 std::string_view message,
                                                 std::size_t chunk = MaxStringChunkLengthAndroid);
};

LogType logTypeOf(LogLevel level);

}  // namespace askew
