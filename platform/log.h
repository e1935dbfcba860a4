#pragma once
// The game's plain log lines. Everything goes to stderr unless a sink is installed (tests
// capture lines this way).

#include <functional>
#include <string>
#include <string_view>

namespace askew {

enum class LogLevel { Info, Warning, Error };

using LogSink = std::function<void(LogLevel, std::string_view)>;

void log(std::string_view line);
void logWarning(std::string_view line);
void logError(std::string_view line);
void log(LogLevel level, std::string_view line);

// Installs `sink` (an empty one restores stderr) and returns the previous sink.
LogSink setLogSink(LogSink sink);

}  // namespace askew
