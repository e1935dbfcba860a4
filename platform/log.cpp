/*
 * Routes each log line through an optional handler to a sink, with stderr as the fallback. Handler
 * and sink have a mutex each, since the handler is expected to call writeLog while it runs.
 */
#include "platform/log.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace askew {
namespace {

struct LogState {
    std::mutex sinkMutex;
    LogSink sink;
    std::mutex handlerMutex;
    std::shared_ptr<const LogHandler> handler;
};

// Built on first use, so logging also works during the initialisation of other static objects.
LogState& state() {
    static LogState s;
    return s;
}

}  // namespace

void writeLog(LogLevel level, std::string_view line) {
    LogState& s = state();
    // Held while the sink runs, which keeps lines from different threads apart; a sink must
    // therefore not log or call setLogSink itself.
    std::lock_guard lock(s.sinkMutex);
    if (s.sink) {
        s.sink(level, line);
        return;
    }
    const char* prefix = level == LogLevel::Error     ? "error: "
                         : level == LogLevel::Warning ? "warning: "
                                                      : "";
    // The precision bounds the output because a string_view need not end in a zero byte.
    std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(line.size()), line.data());
}

void log(LogLevel level, std::string_view line, SourceLocation where) {
    // This shared copy keeps the handler alive if another thread replaces it during the call.
    std::shared_ptr<const LogHandler> handler;
    {
        LogState& s = state();
        std::lock_guard lock(s.handlerMutex);
        handler = s.handler;
    }
    // Called unlocked: the handler writes through writeLog, which takes the sink's lock.
    if (handler) {
        (*handler)(level, line, where.function_name());
    } else {
        writeLog(level, line);
    }
}

void log(std::string_view line, SourceLocation where) {
    log(LogLevel::Info, line, where);
}
void logWarning(std::string_view line, SourceLocation where) {
    log(LogLevel::Warning, line, where);
}
void logError(std::string_view line, SourceLocation where) {
    log(LogLevel::Error, line, where);
}

LogSink setLogSink(LogSink sink) {
    LogState& s = state();
    std::lock_guard lock(s.sinkMutex);
    LogSink previous = std::move(s.sink);
    s.sink = std::move(sink);
    return previous;
}

LogHandler setLogHandler(LogHandler handler) {
    LogState& s = state();
    std::lock_guard lock(s.handlerMutex);
    LogHandler previous = s.handler ? *s.handler : LogHandler{};
    s.handler = handler ? std::make_shared<const LogHandler>(std::move(handler)) : nullptr;
    return previous;
}

}  // namespace askew
