#include "persistence/save_data.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <utility>

#include "persistence/atomic_file.h"
#include "platform/log.h"

namespace askew {
namespace {

using Json = nlohmann::ordered_json;

// One tick is 100 nanoseconds, which is why a fraction of a second takes exactly seven digits in
// the text form.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kTicksPerDay = 86400 * kTicksPerSecond;

// Cloud answers may arrive after the store is gone, so they carry their own copy of the
// poster rather than reaching it through the store.
void postVia(const PostToMain& poster, std::function<void()> work) {
    // Without a poster the work runs at once on the calling thread, so a callback may fire before
    // the function that was given it returns.
    if (poster)
        poster(std::move(work));
    else
        work();
}

// Reads between minDigits and maxDigits decimal digits at pos. On failure neither pos nor out
// changes. Digits beyond maxDigits stay unread, so the caller's next separator or end check
// rejects them. The callers ask for at most eight digits, which keeps v far from overflowing.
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

// Writes [-][days.]hh:mm:ss[.fffffff], leaving out days and fraction when they are zero, so zero
// gives "00:00:00". For example 937845000000 ticks is 1 day with 73845000000 left, then 2 hours, 3
// minutes, 4 seconds and 5000000 ticks: "1.02:03:04.5000000". parsePlayTime reads this form back.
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

// Accepts what formatPlayTime writes, and also one-digit hours and shorter fractions. "7:05:00.25"
// gives 7 hours, 5 minutes and 2500000 ticks, 255002500000 in all. Anything malformed yields
// nullopt rather than a partial value.
std::optional<PlayTime> parsePlayTime(std::string_view s) {
    std::size_t pos = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) ++pos;
    uint64_t first = 0, days = 0, hours = 0, minutes = 0, seconds = 0, fraction = 0;
    // The first number may be days or hours; only the character after it tells. Eight digits are
    // enough for days, since an int64 tick count reaches 10675199 of them.
    if (!readNumber(s, pos, 1, 8, first)) return std::nullopt;
    if (pos < s.size() && s[pos] == '.') {
        days = first;
        ++pos;
        if (!readNumber(s, pos, 1, 2, hours)) return std::nullopt;
    } else {
        if (first > 99) return std::nullopt;
        hours = first;
    }
    // The length test must come first, as the same condition then reads s[pos] and steps past it.
    if (pos >= s.size() || s[pos++] != ':' || !readNumber(s, pos, 2, 2, minutes))
        return std::nullopt;
    if (pos >= s.size() || s[pos++] != ':' || !readNumber(s, pos, 2, 2, seconds))
        return std::nullopt;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        const std::size_t start = pos;
        if (!readNumber(s, pos, 1, 7, fraction)) return std::nullopt;
        // Digits after the point are scaled to ticks by padding to seven places: "25" was read as
        // 25 from two digits, so five multiplications make it 2500000.
        for (std::size_t d = pos - start; d < 7; ++d) fraction *= 10;
    }
    // Requiring the end of the text rejects trailing characters, an eighth fraction digit
    // included. A full day has to be written as days: "24:00:00" fails, "1.00:00:00" passes.
    if (pos != s.size() || hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
    const uint64_t ticks = days * kTicksPerDay + hours * 3600 * kTicksPerSecond +
                           minutes * 60 * kTicksPerSecond + seconds * kTicksPerSecond + fraction;
    // Exactly the range formatPlayTime writes: every int64 tick count, the most negative too.
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    if (ticks > limit) return std::nullopt;
    // Negating in unsigned arithmetic lets the most negative tick count through, whose magnitude
    // does not fit in int64.
    return PlayTime(negative ? static_cast<int64_t>(0 - ticks) : static_cast<int64_t>(ticks));
}

SaveData::SaveData(SaveDataOptions options) : options_(std::move(options)) {
    // Play time counts from here until a load or a save moves the mark; now() reads options_,
    // which is already initialised at this point.
    lastSaveTime_ = now();
}

SaveData::~SaveData() = default;

// The clock can be supplied through the options; the steady clock is the default, so changes to
// the wall clock do not alter play time.
std::chrono::steady_clock::time_point SaveData::now() const {
    return options_.now ? options_.now() : std::chrono::steady_clock::now();
}

void SaveData::post(std::function<void()> work) const {
    postVia(options_.postToMain, std::move(work));
}

// Drops the obscured store's copy of a key, if there is one, and marks that store as changed. The
// flush is left to writeLocal, after the value has reached the file.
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
        data_.ints[key] = v;
        return v;
    }
    return data_.ints.try_emplace(key, defaultValue).first->second;
}

bool SaveData::GetBool(const std::string& key, bool defaultValue) {
    if (options_.obscured && options_.obscured->hasKey(key)) {
        const bool v = options_.obscured->getBool(key, defaultValue);
        forgetObscured(key);
        data_.bools[key] = v;
        return v;
    }
    return data_.bools.try_emplace(key, defaultValue).first->second;
}

std::string SaveData::GetString(const std::string& key, const std::string& defaultValue) {
    if (options_.obscured && options_.obscured->hasKey(key)) {
        std::string v = options_.obscured->getString(key, defaultValue);
        forgetObscured(key);
        data_.strings[key] = v;
        return v;
    }
    return data_.strings.try_emplace(key, defaultValue).first->second;
}

void SaveData::SetInt(const std::string& key, int32_t value) {
    forgetObscured(key);
    data_.ints[key] = value;
}

void SaveData::SetBool(const std::string& key, bool value) {
    forgetObscured(key);
    data_.bools[key] = value;
}

void SaveData::SetString(const std::string& key, const std::string& value) {
    forgetObscured(key);
    data_.strings[key] = value;
}

void SaveData::DeleteKey(const std::string& key) {
    data_.ints.erase(key);
    data_.bools.erase(key);
    data_.strings.erase(key);
}

bool SaveData::HasKey(const std::string& key) const {
    return data_.ints.count(key) != 0 || data_.bools.count(key) != 0 || data_.strings.count(key) != 0;
}

namespace {

Json contentsJson(const SaveContents& c) {
    Json j = Json::object();
    j["_intData"] = Json::object();
    for (const auto& [k, v] : c.ints) j["_intData"][k] = v;
    j["_boolData"] = Json::object();
    for (const auto& [k, v] : c.bools) j["_boolData"][k] = v;
    j["_stringData"] = Json::object();
    for (const auto& [k, v] : c.strings) j["_stringData"][k] = v;
    j["TotalPlayTime"] = formatPlayTime(c.played);
    return j;
}

std::string dumped(const Json& j) {
    // Invalid UTF-8 in a stored text is replaced rather than failing the whole save.
    return j.dump(2, ' ', false, Json::error_handler_t::replace);
}

// Fills `out` from the members found; false with the reason at the first bad one.
bool parseContents(const Json& j, SaveContents& out, std::string& error) {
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
            out.ints[k] = static_cast<int32_t>(v.get<int64_t>());
        }
    }
    if (const auto it = j.find("_boolData"); it != j.end()) {
        if (!it->is_object()) return error = "_boolData is not an object", false;
        for (const auto& [k, v] : it->items()) {
            if (!v.is_boolean()) return error = "_boolData." + k + " is not a boolean", false;
            out.bools[k] = v.get<bool>();
        }
    }
    if (const auto it = j.find("_stringData"); it != j.end()) {
        if (!it->is_object()) return error = "_stringData is not an object", false;
        for (const auto& [k, v] : it->items()) {
            if (!v.is_string()) return error = "_stringData." + k + " is not a string", false;
            out.strings[k] = v.get<std::string>();
        }
    }
    if (const auto it = j.find("TotalPlayTime"); it != j.end()) {
        const auto t = it->is_string() ? parsePlayTime(it->get<std::string>()) : std::nullopt;
        if (!t) return error = "TotalPlayTime is not a duration", false;
        out.played = *t;
    }
    return true;
}

std::optional<SaveContents> contentsOf(std::string_view text, std::string& error) {
    const Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) return error = "the save text is not valid JSON", std::nullopt;
    if (!j.is_object()) return error = "the save text is not a JSON object", std::nullopt;
    SaveContents c;
    if (!parseContents(j, c, error)) return std::nullopt;
    return c;
}

std::string_view textOf(const Bytes& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string digestOf(std::string_view text) {
    static const bool ready = sodium_init() >= 0;
    (void)ready;
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(text.data()),
                       text.size(), nullptr, 0);
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (unsigned char b : out) {
        s += hex[b >> 4];
        s += hex[b & 15];
    }
    return s;
}

// A merge that meets yet another copy every time (a device committing without pause) stops
// after this many rounds; the next save tries again.
constexpr int kMaxMergesInARow = 4;

}  // namespace

std::string SaveData::toJsonText() const {
    return dumped(contentsJson(data_));
}

std::string SaveData::fileText() const {
    Json j = contentsJson(data_);
    // Older versions read the four members above and pass over this one.
    if (cloudBase_ || !pendingDigest_.empty()) {
        Json cloud{{"owner", cloudAt_.owner}, {"version", cloudAt_.version}};
        if (cloudBase_) cloud["base"] = contentsJson(*cloudBase_);
        if (!pendingDigest_.empty()) cloud["pending"] = pendingDigest_;
        j["_cloud"] = std::move(cloud);
    }
    return dumped(j);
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
    // Built aside, so a bad member leaves the current contents as they were.
    SaveContents c;
    if (!parseContents(j, c, error)) return false;
    data_ = std::move(c);
    // Where the copy stands in the cloud: without it (an older save, or a damaged member)
    // the next copy met is merged as one with no known common base, which loses nothing.
    cloudAt_ = {};
    cloudBase_.reset();
    pendingDigest_.clear();
    const auto cloud = j.find("_cloud");
    if (cloud == j.end() || !cloud->is_object()) return true;
    const auto owner = cloud->find("owner"), version = cloud->find("version");
    const auto base = cloud->find("base"), pending = cloud->find("pending");
    SaveContents b;
    std::string ignored;
    if (owner == cloud->end() || !owner->is_string() || version == cloud->end() ||
        !version->is_number_integer() ||
        (base != cloud->end() && (!base->is_object() || !parseContents(*base, b, ignored)))) {
        logWarning("The save's note of its cloud copy is damaged; the next cloud copy is "
                   "merged as if met for the first time.");
        return true;
    }
    cloudAt_ = {owner->get<std::string>(), version->get<int64_t>()};
    if (base != cloud->end()) cloudBase_ = std::move(b);
    if (pending != cloud->end() && pending->is_string()) pendingDigest_ = pending->get<std::string>();
    return true;
}

std::string SaveData::shortDeviceName() const {
    // The service takes up to 200 bytes of description; a name is cut at a character's start.
    std::string device = options_.deviceName;
    if (device.size() > 60) {
        device.resize(60);
        const auto tail = [&] { return static_cast<unsigned char>(device.back()); };
        while (!device.empty() && (tail() & 0xC0) == 0x80) device.pop_back();
        if (!device.empty() && (tail() & 0xC0) == 0xC0) device.pop_back();
    }
    return device;
}

SaveMetadata SaveData::UpdateMetaData() const {
    std::string description = progressSummary(data_);
    const std::string device = shortDeviceName();
    if (!device.empty()) description += " \u00b7 on " + device;
    return SaveMetadata{data_.played, description};
}

void SaveData::markPlayed() {
    data_.ints[kLastPlayedTimeKey] = rankedGameTimeNow();
    const std::string device = shortDeviceName();
    if (device.empty())
        data_.strings.erase(kLastPlayedDeviceKey);
    else
        data_.strings[kLastPlayedDeviceKey] = device;
}

bool SaveData::restoreCopy(const Bytes& bytes) {
    std::string error;
    auto copy = contentsOf(textOf(bytes), error);
    if (!copy) {
        logError("The earlier copy of 'SaveData' cannot be read (" + error + "); nothing changed.");
        return false;
    }
    // Achievements are never taken back, whichever copy the player goes back to.
    for (const auto& [k, v] : data_.ints)
        if (k.rfind("achievement_", 0) == 0 && v > 0) copy->ints[k] = v;
    data_ = std::move(*copy);
    log("Restored an earlier copy of 'SaveData': " + progressSummary(data_));
    ProgressMerged.raise();
    SaveAsync();
    return true;
}

// Preserves a stored value that could not be used: in a file beside the save if possible,
// otherwise in the log, cut to 4096 bytes.
void SaveData::keepRejected(const std::string& key, std::string_view value,
                            const std::string& why) {
    std::string name;  // file-name safe
    // "a/b" becomes "a_b". The cast matters because isalnum is undefined for negative char values.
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
    if (__builtin_add_overflow(data_.played.count(),
                               std::chrono::duration_cast<PlayTime>(t - lastSaveTime_).count(),
                               &total))
        total = std::numeric_limits<int64_t>::max();
    data_.played = PlayTime(total);
    lastSaveTime_ = t;
    const std::string text = toJsonText();
    // The file notes the commit about to go, so a kill before its answer still knows it.
    const bool sendNow = options_.cloud && !committing_;
    if (sendNow) pendingDigest_ = digestOf(text);
    if (!writeLocal()) {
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
    if (!sendNow) {
        commitQueued_ = true;
        queued_.push_back(std::move(done));
        return;
    }
    inFlight_.push_back(std::move(done));
    sendCommit(text);
}

void SaveData::startCommit(std::vector<std::function<void(bool)>> waiters) {
    if (!options_.cloud) return;
    if (committing_) {
        commitQueued_ = true;
        for (auto& w : waiters) queued_.push_back(std::move(w));
        return;
    }
    inFlight_ = std::move(waiters);
    const std::string text = toJsonText();
    pendingDigest_ = digestOf(text);
    writeLocal();
    sendCommit(text);
}

void SaveData::sendCommit(std::string text) {
    committing_ = true;
    std::weak_ptr<int> alive = alive_;
    Bytes bytes(text.begin(), text.end());
    options_.cloud->saveAsync(
        Filename, std::move(bytes), cloudAt_,
        [this, poster = options_.postToMain, alive, text = std::move(text)](CloudSaveResult r) mutable {
            // `this` is only touched on the main loop after `alive` says the store still exists.
            postVia(poster, [this, alive, text = std::move(text), r = std::move(r)]() mutable {
                if (!alive.expired()) commitAnswered(text, std::move(r));
            });
        });
}

void SaveData::commitAnswered(const std::string& sent, CloudSaveResult r) {
    committing_ = false;
    if (r.failure) {
        // Offline, every move's save fails the same way: said once, and again only when the
        // cause changes.
        if (cloudFailure_ != *r.failure) logError("Failed to save 'SaveData'. Error: " + *r.failure);
        cloudFailure_ = *r.failure;
        return finishCommit(false);
    }
    if (!cloudFailure_.empty()) log("Cloud saves work again: 'SaveData' is up to date.");
    cloudFailure_.clear();
    if (r.newer) {
        // Another device wrote first: merge its copy, then write the merged progress on top.
        if (!settleWithCloud(r.newer->bytes, r.newer->at)) {
            log("Save complete.");
            return finishCommit(true);
        }
        if (++mergesInARow_ > kMaxMergesInARow) {
            logWarning("The cloud copy of 'SaveData' changed at every try; the merged progress "
                       "is kept here and written at the next save.");
            return finishCommit(false);
        }
        const std::string text = toJsonText();
        pendingDigest_ = digestOf(text);
        writeLocal();
        return sendCommit(text);
    }
    if (r.written) {
        std::string error;
        cloudAt_ = *r.written;
        cloudBase_ = contentsOf(sent, error);
        pendingDigest_.clear();
        writeLocal();
    }
    log("Save complete.");
    finishCommit(true);
}

void SaveData::finishCommit(bool ok) {
    mergesInARow_ = 0;
    auto done = std::exchange(inFlight_, {});
    const bool again = std::exchange(commitQueued_, false);
    auto next = std::exchange(queued_, {});
    // What was saved while this one was on its way goes now, with everything saved since.
    if (again) startCommit(std::move(next));
    for (auto& d : done)
        if (d) d(ok);
}

bool SaveData::writeLocal() {
    if (!options_.localSavePath) return true;
    std::string error;
    if (localBlocked_) {
        error = "an unreadable save file is in the way";
    } else if (writeFileAtomically(*options_.localSavePath, fileText(), error)) {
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

bool SaveData::settleWithCloud(const Bytes& bytes, const CloudVersion& at) {
    std::string error;
    const auto theirs = contentsOf(textOf(bytes), error);
    if (!theirs) {
        // Nothing in it can be merged: this device's progress goes over it at the next save.
        logError("The cloud copy of 'SaveData' cannot be read (" + error +
                 "); this device's progress stays and replaces it.");
        cloudAt_ = at;
        cloudBase_.reset();
        return true;
    }
    log("Cloud data load complete!");
    if (!pendingDigest_.empty() && digestOf(textOf(bytes)) == pendingDigest_) {
        // Our own commit, whose answer never came (a kill, a lost connection).
        cloudAt_ = at;
        cloudBase_ = theirs;
        pendingDigest_.clear();
        writeLocal();
        return data_ != *theirs;
    }
    if (at == cloudAt_ && cloudBase_) return data_ != *cloudBase_;  // nothing new there
    std::optional<SaveContents> base;
    if (cloudBase_ && at.owner == cloudAt_.owner)
        base = cloudBase_;  // the copy both started from
    else if (!hasRealProgress(data_))
        base = data_;  // a fresh device takes the account's progress as it is
    // Otherwise another account's copy meets progress of this device's own: no shared base.
    MergeResult r = mergeProgress(base, data_, *theirs);
    for (MergeConflict& c : r.conflicts) {
        c.mineSummary = copySummary(data_);
        c.theirsSummary = copySummary(*theirs);
    }
    const bool changed = r.merged != data_;
    data_ = std::move(r.merged);
    cloudAt_ = at;
    cloudBase_ = theirs;
    keepUnsettled(std::move(r.conflicts));
    writeLocal();
    if (changed) {
        log("Merged the cloud copy of 'SaveData' into this device's progress.");
        ProgressMerged.raise();
    }
    return data_ != *theirs;
}

void SaveData::keepUnsettled(std::vector<MergeConflict> conflicts) {
    for (MergeConflict& c : conflicts) {
        keepRejected(c.key, c.theirs, "another device's unfinished board, played apart from this one");
        std::erase_if(unsettled_, [&](const MergeConflict& u) { return u.key == c.key; });
        unsettled_.push_back(std::move(c));
    }
}

void SaveData::chooseBoard(const std::string& key, bool theirs) {
    const auto it = std::find_if(unsettled_.begin(), unsettled_.end(),
                                 [&](const MergeConflict& c) { return c.key == key; });
    if (it == unsettled_.end()) return;
    if (theirs) SetString(key, it->theirs);
    unsettled_.erase(it);
    if (theirs) ProgressMerged.raise();
    SaveAsync();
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
    askCloud(true, std::move(done));
}

void SaveData::syncWithCloud() {
    // A commit on its way meets any newer copy itself.
    if (!options_.cloud || committing_) return;
    askCloud(false, {});
}

void SaveData::askCloud(bool atLoad, std::function<void()> loaded) {
    asking_ = true;
    std::weak_ptr<int> alive = alive_;
    options_.cloud->loadAsync(Filename, [this, poster = options_.postToMain, alive, atLoad,
                                         loaded = std::move(loaded)](CloudLoadResult r) mutable {
        // `this` is only touched on the main loop after `alive` says the store still exists.
        postVia(poster, [this, alive, atLoad, r = std::move(r),
                         loaded = std::move(loaded)]() mutable {
            if (alive.expired()) return;
            asking_ = false;
            bool commit = false;
            if (r.failure) {
                logError("Failed to load save data! Error: " + *r.failure);
            } else if (r.bytes && !r.bytes->empty()) {
                commit = settleWithCloud(*r.bytes, r.at);
            } else if (r.bytes) {
                // Nothing stored there yet: what this device has goes up.
                commit = data_ != SaveContents{};
            }
            if (atLoad) finishLoad(std::move(loaded));
            // Progress the cloud does not have yet (played offline, or merged just now).
            if (commit) startCommit({});
        });
    });
}

// Restarting the mark here keeps the time spent waiting for the load out of the play time.
void SaveData::finishLoad(std::function<void()> done) {
    lastSaveTime_ = now();
    if (done) done();
}

}  // namespace askew
