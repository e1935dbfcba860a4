#include "persistence/save_data.h"

#include <cctype>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "persistence/atomic_file.h"
#include "platform/log.h"

namespace askew {
namespace {

using Json = nlohmann::ordered_json;

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kTicksPerDay = 86400 * kTicksPerSecond;

// Cloud answers may arrive after the store is gone, so they carry their own copy of the
// poster rather than reaching it through the store.
void postVia(const PostToMain& poster, std::function<void()> work) {
    if (poster)
        poster(std::move(work));
    else
        work();
}

bool readNumber(std::string_view s, std::size_t& pos, std::size_t minDigits, std::size_t maxDigits,
                uint64_t& out) {
    std::size_t n = 0;
    uint64_t v = 0;
    while (pos + n < s.size() && n < maxDigits && s[pos + n] >= '0' && s[pos + n] <= '9') {
        v = v * 10 + static_cast<uint64_t>(s[pos + n] - '0');
        ++n;
    }
    if (n < minDigits) return false;
    pos += n;
    out = v;
    return true;
}

}  // namespace

std::string formatPlayTime(PlayTime t) {
    const int64_t ticks = t.count();
    // Magnitude in unsigned arithmetic, so the most negative value has one too.
    const uint64_t mag =
        ticks < 0 ? 0 - static_cast<uint64_t>(ticks) : static_cast<uint64_t>(ticks);
    const uint64_t days = mag / kTicksPerDay;
    uint64_t rest = mag % kTicksPerDay;
    const uint64_t hours = rest / (3600 * kTicksPerSecond);
    rest %= 3600 * kTicksPerSecond;
    const uint64_t minutes = rest / (60 * kTicksPerSecond);
    rest %= 60 * kTicksPerSecond;
    const uint64_t seconds = rest / kTicksPerSecond;
    const uint64_t fraction = rest % kTicksPerSecond;
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%s", ticks < 0 ? "-" : "");
    if (days != 0)
        n += std::snprintf(buf + n, sizeof buf - n, "%llu.", static_cast<unsigned long long>(days));
    n += std::snprintf(
        buf + n, sizeof buf - n, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(hours),
        static_cast<unsigned long long>(minutes), static_cast<unsigned long long>(seconds));
    if (fraction != 0)
        std::snprintf(buf + n, sizeof buf - n, ".%07llu",
                      static_cast<unsigned long long>(fraction));
    return buf;
}

std::optional<PlayTime> parsePlayTime(std::string_view s) {
    std::size_t pos = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) ++pos;
    uint64_t first = 0, days = 0, hours = 0, minutes = 0, seconds = 0, fraction = 0;
    if (!readNumber(s, pos, 1, 8, first)) return std::nullopt;
    if (pos < s.size() && s[pos] == '.') {
        days = first;
        ++pos;
        if (!readNumber(s, pos, 1, 2, hours)) return std::nullopt;
    } else {
        if (first > 99) return std::nullopt;
        hours = first;
    }
    if (pos >= s.size() || s[pos++] != ':' || !readNumber(s, pos, 2, 2, minutes))
        return std::nullopt;
    if (pos >= s.size() || s[pos++] != ':' || !readNumber(s, pos, 2, 2, seconds))
        return std::nullopt;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        const std::size_t start = pos;
        if (!readNumber(s, pos, 1, 7, fraction)) return std::nullopt;
        for (std::size_t d = pos - start; d < 7; ++d) fraction *= 10;
    }
    if (pos != s.size() || hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
    const uint64_t ticks = days * kTicksPerDay + hours * 3600 * kTicksPerSecond +
                           minutes * 60 * kTicksPerSecond + seconds * kTicksPerSecond + fraction;
    // Exactly the range formatPlayTime writes: every int64 tick count, the most negative too.
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    if (ticks > limit) return std::nullopt;
    return PlayTime(negative ? static_cast<int64_t>(0 - ticks) : static_cast<int64_t>(ticks));
}

SaveData::SaveData(SaveDataOptions options) : options_(std::move(options)) {
    lastSaveTime_ = now();
}

SaveData::~SaveData() = default;

std::chrono::steady_clock::time_point SaveData::now() const {
    return options_.now ? options_.now() : std::chrono::steady_clock::now();
}

void SaveData::post(std::function<void()> work) const {
    postVia(options_.postToMain, std::move(work));
}

void SaveData::forgetObscured(const std::string& key) {
    if (options_.obscured && options_.obscured->hasKey(key)) {
        options_.obscured->deleteKey(key);
        obscuredChanged_ = true;
    }
}

int32_t SaveData::GetInt(const std::string& key, int32_t defaultValue) {
    if (options_.obscured && options_.obscured->hasKey(key)) {
        const int32_t v = options_.obscured->getInt(key, defaultValue);
        forgetObscured(key);
        intData_[key] = v;
        return v;
    }
    return intData_.try_emplace(key, defaultValue).first->second;
}

bool SaveData::GetBool(const std::string& key, bool defaultValue) {
    if (options_.obscured && options_.obscured->hasKey(key)) {
        const bool v = options_.obscured->getBool(key, defaultValue);
        forgetObscured(key);
        boolData_[key] = v;
        return v;
    }
    return boolData_.try_emplace(key, defaultValue).first->second;
}

std::string SaveData::GetString(const std::string& key, const std::string& defaultValue) {
    if (options_.obscured && options_.obscured->hasKey(key)) {
        std::string v = options_.obscured->getString(key, defaultValue);
        forgetObscured(key);
        stringData_[key] = v;
        return v;
    }
    return stringData_.try_emplace(key, defaultValue).first->second;
}

void SaveData::SetInt(const std::string& key, int32_t value) {
    forgetObscured(key);
    intData_[key] = value;
}

void SaveData::SetBool(const std::string& key, bool value) {
    forgetObscured(key);
    boolData_[key] = value;
}

void SaveData::SetString(const std::string& key, const std::string& value) {
    forgetObscured(key);
    stringData_[key] = value;
}

void SaveData::DeleteKey(const std::string& key) {
    intData_.erase(key);
    boolData_.erase(key);
    stringData_.erase(key);
}

bool SaveData::HasKey(const std::string& key) const {
    return intData_.count(key) != 0 || boolData_.count(key) != 0 || stringData_.count(key) != 0;
}

std::string SaveData::toJsonText() const {
    Json j = Json::object();
    j["_intData"] = Json::object();
    for (const auto& [k, v] : intData_) j["_intData"][k] = v;
    j["_boolData"] = Json::object();
    for (const auto& [k, v] : boolData_) j["_boolData"][k] = v;
    j["_stringData"] = Json::object();
    for (const auto& [k, v] : stringData_) j["_stringData"][k] = v;
    j["TotalPlayTime"] = formatPlayTime(totalPlayTime_);
    // Invalid UTF-8 in a stored text is replaced rather than failing the whole save.
    return j.dump(2, ' ', false, Json::error_handler_t::replace);
}

bool SaveData::loadFromJsonText(std::string_view text, std::string& error) {
    const Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) {
        error = "the save text is not valid JSON";
        return false;
    }
    if (!j.is_object()) {
        error = "the save text is not a JSON object";
        return false;
    }
    // Build aside, so a bad member leaves the current contents as they were.
    std::map<std::string, int32_t> ints;
    std::map<std::string, bool> bools;
    std::map<std::string, std::string> strings;
    PlayTime played{0};
    if (const auto it = j.find("_intData"); it != j.end()) {
        if (!it->is_object()) return error = "_intData is not an object", false;
        for (const auto& [k, v] : it->items()) {
            const bool fits =
                v.is_number_integer() &&
                (v.is_number_unsigned()
                     ? v.get<uint64_t>() <= uint64_t{std::numeric_limits<int32_t>::max()}
                     : v.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                           v.get<int64_t>() <= std::numeric_limits<int32_t>::max());
            if (!fits) return error = "_intData." + k + " is not a 32-bit integer", false;
            ints[k] = static_cast<int32_t>(v.get<int64_t>());
        }
    }
    if (const auto it = j.find("_boolData"); it != j.end()) {
        if (!it->is_object()) return error = "_boolData is not an object", false;
        for (const auto& [k, v] : it->items()) {
            if (!v.is_boolean()) return error = "_boolData." + k + " is not a boolean", false;
            bools[k] = v.get<bool>();
        }
    }
    if (const auto it = j.find("_stringData"); it != j.end()) {
        if (!it->is_object()) return error = "_stringData is not an object", false;
        for (const auto& [k, v] : it->items()) {
            if (!v.is_string()) return error = "_stringData." + k + " is not a string", false;
            strings[k] = v.get<std::string>();
        }
    }
    if (const auto it = j.find("TotalPlayTime"); it != j.end()) {
        const auto t = it->is_string() ? parsePlayTime(it->get<std::string>()) : std::nullopt;
        if (!t) return error = "TotalPlayTime is not a duration", false;
        played = *t;
    }
    intData_ = std::move(ints);
    boolData_ = std::move(bools);
    stringData_ = std::move(strings);
    totalPlayTime_ = played;
    return true;
}

void SaveData::keepRejected(const std::string& key, std::string_view value,
                            const std::string& why) {
    std::string name;  // file-name safe
    for (char c : key) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    std::string error;
    if (options_.localSavePath) {
        if (auto kept = keepBeside(*options_.localSavePath, "rejected-" + name, value, error)) {
            logWarning("Stored \"" + key + "\" rejected (" + why + "); kept it as " +
                       kept->string());
            return;
        }
    }
    logWarning("Stored \"" + key + "\" rejected (" + why + ")" +
               (error.empty() ? "" : "; could not keep it: " + error) + ". It was: " +
               std::string(value.substr(0, 4096)));
}

void SaveData::SaveAsync(std::function<void(bool)> done) {
    log("Saving game data...");
    const auto t = now();
    // Saturating: a save file may hold the largest time it can express.
    int64_t total = 0;
    if (__builtin_add_overflow(totalPlayTime_.count(),
                               std::chrono::duration_cast<PlayTime>(t - lastSaveTime_).count(),
                               &total))
        total = std::numeric_limits<int64_t>::max();
    totalPlayTime_ = PlayTime(total);
    lastSaveTime_ = t;
    const std::string text = toJsonText();
    if (!writeLocal(text)) {
        post([done = std::move(done)] {
            if (done) done(false);
        });
        return;
    }

    if (!options_.cloud) {
        post([done = std::move(done)] {
            log("Save complete.");
            if (done) done(true);
        });
        return;
    }
    std::weak_ptr<int> alive = alive_;
    options_.cloud->saveAsync(
        Filename, Bytes(text.begin(), text.end()),
        [this, poster = options_.postToMain, alive, done = std::move(done)](CloudSaveResult r) mutable {
            // `this` is only touched on the main loop after `alive` says the store still exists.
            postVia(poster, [this, alive, r = std::move(r), done = std::move(done)] {
                if (alive.expired()) return;
                if (r.failure) {
                    // Offline, every move's save fails the same way: said once, and again
                    // only when the cause changes.
                    if (cloudFailure_ != *r.failure)
                        logError("Failed to save 'SaveData'. Error: " + *r.failure);
                    cloudFailure_ = *r.failure;
                    if (done) done(false);
                    return;
                }
                if (!cloudFailure_.empty()) log("Cloud saves work again: 'SaveData' is up to date.");
                cloudFailure_.clear();
                if (r.longerPlayedCopy) takeLongerPlayedCopy(*r.longerPlayedCopy);
                log("Save complete.");
                if (done) done(true);
            });
        });
}

bool SaveData::writeLocal(const std::string& text) {
    if (!options_.localSavePath) return true;
    std::string error;
    if (localBlocked_) {
        error = "an unreadable save file is in the way";
    } else if (writeFileAtomically(*options_.localSavePath, text, error)) {
        error.clear();
    } else if (error.empty()) {
        error = "write failed";
    }
    if (!error.empty()) {
        // A full disk fails every save after the first: say so once, keep the progress in
        // memory, and say when a save gets through again.
        if (!localFailing_)
            logError("Failed to save 'SaveData'. Error: " + error +
                     ". Progress is kept and saved again once the file can be written.");
        localFailing_ = true;
        return false;
    }
    if (localFailing_) log("Saving works again: 'SaveData' is up to date.");
    localFailing_ = false;
    // Keys moved out of the obscured store now live in the file, so their old copies
    // can go; flushing any earlier could lose them in a crash, never flushing would bring
    // stale values back on the next start.
    if (obscuredChanged_ && options_.obscured && options_.obscured->save())
        obscuredChanged_ = false;
    return true;
}

void SaveData::takeCloudCopy(const Bytes& bytes) {
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    SaveData cloud;
    if (!cloud.loadFromJsonText(text, error)) {
        logError("Failed to load save data! Error: " + error);
        return;
    }
    // Progress played offline here after the cloud copy was written would be lost unseen:
    // the copy played longer stays, and the next save settles the cloud by the same rule.
    if (cloud.totalPlayTime_ < totalPlayTime_) {
        logWarning("The cloud copy was played less (" + formatPlayTime(cloud.totalPlayTime_) +
                   ") than this device's (" + formatPlayTime(totalPlayTime_) +
                   "): this device's progress stays.");
        return;
    }
    loadFromJsonText(text, error);
    log("Cloud data load complete!");
}

void SaveData::takeLongerPlayedCopy(const Bytes& bytes) {
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!loadFromJsonText(text, error)) {
        logError("The cloud kept a copy played longer on another device, but it cannot be "
                 "read (" + error + "); this device's progress stays.");
        return;
    }
    logWarning("The cloud kept a copy played longer on another device; it replaces this "
               "device's progress, which the cloud keeps aside.");
    lastSaveTime_ = now();
    writeLocal(toJsonText());
}

void SaveData::LoadAsync(std::function<void()> done) {
    log("Loading save data...");
    if (options_.localSavePath) {
        removeStaleTemporaries(*options_.localSavePath);
        std::string text, error;
        const ReadStatus status = readWholeFile(*options_.localSavePath, text, error);
        if (status == ReadStatus::Ok) {
            if (loadFromJsonText(text, error)) {
                log("Successfully loaded local data! Data: " + text);
            } else {
                logError("Failed to load save data! Error: " + error);
                localBlocked_ = !setAsideUnusable(*options_.localSavePath);
            }
        } else if (status == ReadStatus::Failed) {
            logError("Failed to load save data! Error: " + error);
            localBlocked_ = !setAsideUnusable(*options_.localSavePath);
        }
    }
    // The cloud is asked even after a bad local file: an empty store saved over the cloud
    // copy would lose the progress that copy still holds.
    if (!options_.cloud) {
        post([this, alive = std::weak_ptr<int>(alive_), done = std::move(done)]() mutable {
            if (!alive.expired()) finishLoad(std::move(done));
        });
        return;
    }
    std::weak_ptr<int> alive = alive_;
    options_.cloud->loadAsync(Filename, [this, poster = options_.postToMain, alive,
                                         done = std::move(done)](CloudLoadResult r) mutable {
        // `this` is only touched on the main loop after `alive` says the store still exists.
        postVia(poster, [this, alive, r = std::move(r), done = std::move(done)]() mutable {
            if (alive.expired()) return;
            if (r.failure) {
                logError("Failed to load save data! Error: " + *r.failure);
            } else if (r.bytes && !r.bytes->empty()) {
                takeCloudCopy(*r.bytes);
            }
            finishLoad(std::move(done));
        });
    });
}

void SaveData::finishLoad(std::function<void()> done) {
    lastSaveTime_ = now();
    if (done) done();
}

}  // namespace askew
