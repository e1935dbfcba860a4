#pragma once
// Plain log lines. The default sink writes to stderr; tests install their own.

#include <functional>
#include <string>

namespace askew {

using LogSink = std::function<void(const std::string&)>;

void logLine(const std::string& line);
// Replaces the sink (an empty function restores stderr); returns the previous one.
LogSink setLogSink(LogSink sink);

}  // namespace askew
