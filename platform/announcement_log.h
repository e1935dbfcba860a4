#pragma once
// The desktop's announcements for players who do not see the screen: every line written to a
// text file in the data folder (announcements.txt, which a screen reader or a terminal can
// follow), and with speech switched on also read aloud by spd-say.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/paths.h"

namespace askew {

class AnnouncementLog {
  public:
    static constexpr const char* kFileName = "announcements.txt";
    // A longer file is started afresh at launch, so it never grows without end.
    static constexpr std::uintmax_t kKeptBytes = 256 * 1024;
    static constexpr const char* kSpeaker = "spd-say";

    explicit AnnouncementLog(const std::filesystem::path& dataDir);

    // Reads every line aloud from now on; false when spd-say is not installed.
    bool speak(const EnvLookup& env = processEnv);
    bool speaking() const { return speaker_.has_value(); }
    void say(const std::string& line);
    const std::filesystem::path& file() const { return file_; }

  private:
    std::filesystem::path file_;
    std::optional<std::filesystem::path> speaker_;
    bool writeFailed_ = false;
};

}  // namespace askew
