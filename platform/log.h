#pragma once
// The game's one log. Every line passes a handler first, when one is installed (the
// diagnostics log prefixes and records lines this way), and is then written to the sink:
// stderr unless another sink is installed (tests capture lines this way).

#include <functional>
#include "platform/source_location.h"
#include <string>
#include <string_view>

namespace askew {

enum class LogLevel { Info, Warning, Error };

using LogSink = std::function<void(LogLevel, std::string_view)>;
// `function` is the logging function as the compiler names it ("void askew::Foo::bar(int)").
using LogHandler = std::function<void(LogLevel, std::string_view line, std::string_view function)>;

void log(std::string_view line, SourceLocation where = SourceLocation::current());
void logWarning(std::string_view line,
                SourceLocation where = SourceLocation::current());
void logError(std::string_view line, SourceLocation where = SourceLocation::current());
void log(LogLevel level, std::string_view line,
         SourceLocation where = SourceLocation::current());

// Straight to the sink, past the handler.
void writeLog(LogLevel level, std::string_view line);

// Installs `sink` (an empty one restores stderr) and returns the previous sink.
LogSink setLogSink(LogSink sink);
// Installs `handler` (an empty one writes lines as they come) and returns the previous one.
LogHandler setLogHandler(LogHandler handler);

}  // namespace askew
