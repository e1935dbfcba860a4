#include "platform/announcement_log.h"

#include <fstream>
#include <system_error>

#include "platform/log.h"

namespace askew {
namespace {

// One line of printable text: a line break or a control character in an announcement would
// split or garble the file and the speech.
std::string oneLine(const std::string& line) {
    std::string out;
    for (char c : line) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7f) ? ' ' : c;
    }
    return out;
}

}  // namespace

AnnouncementLog::AnnouncementLog(const std::filesystem::path& dataDir)
    : file_(dataDir / kFileName) {
    std::error_code ec;
    if (std::filesystem::file_size(file_, ec) > kKeptBytes && !ec)
        std::filesystem::remove(file_, ec);
}

bool AnnouncementLog::speak(const EnvLookup& env) {
    speaker_ = findOnPath(kSpeaker, env);
    return speaker_.has_value();
}

void AnnouncementLog::say(const std::string& raw) {
    const std::string line = oneLine(raw);
    if (line.empty()) return;
    std::ofstream out(file_, std::ios::app);
    out << line << '\n';
    out.flush();
    if (!out && !writeFailed_) {
        writeFailed_ = true;  // said once, not at every move
        logWarning("announcements: cannot write " + file_.string());
    }
    // Options end before the text, so a line can never be taken for one.
    if (speaker_) runDetached({speaker_->string(), "--", line});
}

}  // namespace askew
