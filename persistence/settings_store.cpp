/*
 * Keeps typed settings in memory and turns them into a JSON file on save, either plainly or with
 * each value encrypted. The constructors load through loadObject, and its result decides blocked_;
 * writeObject refuses to touch the path while that flag is set. Typed getters go through the
 * virtual get, so one type check serves all stores. In the obscured store the key must be derived
 * before sealed texts are opened: openSealed turns text into values, and save turns them back
 * through seal.
 */
#include "persistence/settings_store.h"

#include <sodium.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "persistence/atomic_file.h"
#include "persistence/base64.h"
#include "platform/log.h"

namespace askew {
namespace {

using Json = nlohmann::ordered_json;

// The JSON type alone records which alternative was held: a float of 1 is written as 1.0, so
// fromJson reads it back as a float and not as an int.
Json toJson(const SettingsValue& v) {
    return std::visit([](const auto& x) { return Json(x); }, v);
}

std::optional<SettingsValue> fromJson(const Json& j) {
    if (j.is_boolean()) return SettingsValue(j.get<bool>());
    if (j.is_number_integer()) {
        const auto wide = j.get<int64_t>();
        // Has to come before the signed range test, because the conversion to int64_t wraps:
        // 18446744073709551615 becomes -1, which that test would accept.
        if (j.is_number_unsigned() &&
            j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            return std::nullopt;
        if (wide < std::numeric_limits<int32_t>::min() ||
            wide > std::numeric_limits<int32_t>::max())
            return std::nullopt;
        return SettingsValue(static_cast<int32_t>(wide));
    }
    if (j.is_number_float()) {
        const double d = j.get<double>();
        // The comparison is negated so that NaN is refused too; a finite double such as 1e300 is
        // outside the range of float.
        if (!(std::abs(d) <= std::numeric_limits<float>::max())) return std::nullopt;
        return SettingsValue(static_cast<float>(d));
    }
    if (j.is_string()) return SettingsValue(j.get<std::string>());
    return std::nullopt;
}

std::string dumpJson(const Json& j) {
    // The replace handler writes U+FFFD for invalid UTF-8 in a string, where the default handler
    // would throw in the middle of a save.
    return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Parses the file as one JSON object; an unusable file is set aside. Returns whether later
// saves may write the path.
bool loadObject(const std::filesystem::path& path, Json& out) {
    removeStaleTemporaries(path);
    std::string text, error;
    const ReadStatus status = readWholeFile(path, text, error);
    // With no file yet, out stays the null Json the caller passed, which the constructors tell
    // from a loaded object by is_object.
    if (status == ReadStatus::Missing) return true;
    if (status == ReadStatus::Ok) {
        // Parsing is told not to throw, so broken text comes back as a discarded value; valid JSON
        // that is not an object, such as [1], is refused as well.
        Json j = Json::parse(text, nullptr, false);
        if (!j.is_discarded() && j.is_object()) {
            out = std::move(j);
            return true;
        }
        error = "not a JSON object";
    }
    logError("Failed to load settings from " + path.string() + ". Error: " + error);
    return setAsideUnusable(path);
}

bool writeObject(const std::filesystem::path& path, const Json& j, bool blocked) {
    if (blocked) {
        logError("Not saving settings to " + path.string() + ": an unreadable copy is in the way");
        return false;
    }
    std::string error;
    if (!writeFileAtomically(path, dumpJson(j), error)) {
        logError("Failed to save settings to " + path.string() + ". Error: " + error);
        return false;
    }
    return true;
}

}  // namespace

int32_t SettingsStore::getInt(const std::string& key, int32_t defaultValue) const {
    const auto v = get(key);
    // The match is exact, with no conversion: a stored int 1 read through getFloat or getBool
    // gives the default.
    return v && std::holds_alternative<int32_t>(*v) ? std::get<int32_t>(*v) : defaultValue;
}

float SettingsStore::getFloat(const std::string& key, float defaultValue) const {
    const auto v = get(key);
    return v && std::holds_alternative<float>(*v) ? std::get<float>(*v) : defaultValue;
}

std::string SettingsStore::getString(const std::string& key,
                                     const std::string& defaultValue) const {
    const auto v = get(key);
    return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : defaultValue;
}

bool SettingsStore::getBool(const std::string& key, bool defaultValue) const {
    const auto v = get(key);
    return v && std::holds_alternative<bool>(*v) ? std::get<bool>(*v) : defaultValue;
}

std::optional<SettingsValue> MemorySettingsStore::get(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void MemorySettingsStore::set(const std::string& key, SettingsValue value) {
    values_[key] = std::move(value);
}

void MemorySettingsStore::deleteKey(const std::string& key) {
    values_.erase(key);
}

PlainSettingsStore::PlainSettingsStore(std::filesystem::path path) : path_(std::move(path)) {
    Json j;
    blocked_ = !loadObject(path_, j);
    if (!j.is_object()) return;
    for (const auto& [key, value] : j.items()) {
        // An entry that fromJson refuses, such as null, an array or 3000000000, does not enter
        // values_, so the next save writes the file without it.
        if (auto v = fromJson(value))
            values_[key] = std::move(*v);
        else
            logWarning("Settings: ignored the value of '" + key + "' in " + path_.string());
    }
}

bool PlainSettingsStore::save() {
    Json j = Json::object();
    for (const auto& [key, value] : values_) j[key] = toJson(value);
    return writeObject(path_, j, blocked_);
}

// ---- obscured store ----

ObscuredSettingsStore::ObscuredSettingsStore(std::optional<std::filesystem::path> path,
                                             const std::string& keyText)
    : path_(std::move(path)) {
    // Must come before the other libsodium calls. Only a negative result is a failure; 1 means the
    // library was already started, for example by another store.
    if (sodium_init() < 0) logError("libsodium could not start");
    deriveKey(keyText);
    if (!path_) return;
    Json j;
    blocked_ = !loadObject(*path_, j);
    if (!j.is_object()) return;
    for (const auto& [key, value] : j.items()) {
        if (!value.is_string()) {
            logWarning("Obscured settings: ignored a malformed entry in " + path_->string());
            continue;
        }
        entries_[key].sealed = value.get<std::string>();
    }
    openSealed();
}

ObscuredSettingsStore::~ObscuredSettingsStore() {
    // Unlike a plain memset just before the object ends, this wipe is not optimized away.
    sodium_memzero(key_, sizeof key_);
}

// Hashes the context and then the key text into the 32 bytes of key_. sizeof kContext counts the
// closing zero byte, so that byte is part of the input. A changed context gives a different key
// for the same text, and values sealed earlier would no longer open.
void ObscuredSettingsStore::deriveKey(const std::string& keyText) {
    static constexpr char kContext[] = "askew-chess obscured settings v1";
    crypto_generichash_state st;
    crypto_generichash_init(&st, nullptr, 0, sizeof key_);
    crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(kContext),
                              sizeof kContext);
    crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(keyText.data()),
                              keyText.size());
    crypto_generichash_final(&st, key_, sizeof key_);
}

// Values already open keep their contents and are sealed under the new key at the next save, so
// this also re-encrypts them.
void ObscuredSettingsStore::setKey(const std::string& keyText) {
    deriveKey(keyText);
    openSealed();
}

void ObscuredSettingsStore::openSealed() {
    for (auto& [key, entry] : entries_) {
        // Open entries are skipped, so a later setKey cannot replace a value that was changed in
        // memory.
        if (entry.value || entry.sealed.empty()) continue;
        entry.value = open(key, entry.sealed);
        if (entry.value) entry.sealed.clear();
    }
}

std::optional<SettingsValue> ObscuredSettingsStore::open(const std::string& key,
                                                         const std::string& text) const {
    const auto bytes = base64Decode(text);
    // The decoded bytes are a 24-byte nonce, a 16-byte tag and the ciphertext. Anything under 40
    // bytes must stop here, or the unsigned sizes below would wrap around.
    if (!bytes || bytes->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    const unsigned char* nonce = bytes->data();
    const unsigned char* box = nonce + crypto_secretbox_NONCEBYTES;
    const std::size_t boxLen = bytes->size() - crypto_secretbox_NONCEBYTES;
    std::vector<unsigned char> plain(boxLen - crypto_secretbox_MACBYTES);
    // The tag is verified first, so a wrong key or an altered byte ends here and the contents are
    // not parsed.
    if (crypto_secretbox_open_easy(plain.data(), box, boxLen, nonce, key_) != 0)
        return std::nullopt;
    // The sealed text names its key, so a value copied under another key does not open.
    const Json j = Json::parse(plain.begin(), plain.end(), nullptr, false);
    // Accepts only the pair that seal writes, for example ["volume",5] stored under the key
    // volume.
    if (j.is_discarded() || !j.is_array() || j.size() != 2 || !j[0].is_string() ||
        j[0].get<std::string>() != key)
        return std::nullopt;
    return fromJson(j[1]);
}

std::string ObscuredSettingsStore::seal(const std::string& key, const SettingsValue& value) const {
    const std::string plain =
        Json::array({key, toJson(value)}).dump(-1, ' ', false, Json::error_handler_t::replace);
    // Room for nonce, tag and text: ["a",1] is 7 bytes, so the result is 24 + 16 + 7 = 47 bytes
    // before Base64.
    std::vector<unsigned char> out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                   plain.size());
    // A nonce must not repeat under one key, so each seal draws a random one; the same value
    // therefore gives a different text on each save.
    randombytes_buf(out.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                          out.data(), key_);
    return base64Encode(out);
}

// An entry that is still sealed counts as missing, here and in get, although it stays in entries_
// for save to write back.
bool ObscuredSettingsStore::hasKey(const std::string& key) const {
    const auto it = entries_.find(key);
    return it != entries_.end() && it->second.value.has_value();
}

std::optional<SettingsValue> ObscuredSettingsStore::get(const std::string& key) const {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second.value;
}

void ObscuredSettingsStore::set(const std::string& key, SettingsValue value) {
    Entry& e = entries_[key];
    e.value = std::move(value);
    // Setting a key whose text never opened gives that text up; save seals the new value instead.
    e.sealed.clear();
}

void ObscuredSettingsStore::deleteKey(const std::string& key) {
    entries_.erase(key);
}

bool ObscuredSettingsStore::save() {
    if (!path_) return true;
    Json j = Json::object();
    for (const auto& [key, entry] : entries_)
        j[key] = entry.value ? seal(key, *entry.value) : entry.sealed;
    return writeObject(*path_, j, blocked_);
}

}  // namespace askew
