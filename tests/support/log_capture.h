#pragma once
// Collects the game's log lines while alive, for tests that check what was logged.

#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"

namespace askew::testing {

class LogCapture {
  public:
    LogCapture()
        : previous_(setLogSink([this](LogLevel level, std::string_view line) {
              lines.emplace_back(line);
              levels.push_back(level);
          })) {}
    ~LogCapture() { setLogSink(std::move(previous_)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool has(const std::string& line) const {
        for (const auto& l : lines)
            if (l == line) return true;
        return false;
    }
    bool hasPrefix(const std::string& prefix) const {
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    bool hasPrefix(const std::string& prefix, LogLevel level) const {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (levels[i] == level && lines[i].rfind(prefix, 0) == 0) return true;
        return false;
    }

    std::vector<std::string> lines;  // in the order logged
    std::vector<LogLevel> levels;    // the level of each line

  private:
    LogSink previous_;
};

}  // namespace askew::testing
