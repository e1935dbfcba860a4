#pragma once
// Objects kept in a settings store as Base64 text of their CBOR bytes. Any type nlohmann-json
// can convert (to_json / from_json) can be stored.

#include <exception>
#include <nlohmann/json.hpp>
#include <string>

#include "persistence/base64.h"
#include "persistence/settings_store.h"
#include "platform/log.h"

namespace askew {

class SettingsSerializer {
  public:
    explicit SettingsSerializer(SettingsStore& store) : store_(store) {}

    // Stores the object under prefKey and flushes the store; false (logged) when the object
    // could not be encoded or the store could not be written.
    template <class T>
    bool Save(const std::string& prefKey, const T& object) {
        try {
            const nlohmann::json j = object;
            const std::vector<std::uint8_t> bytes = nlohmann::json::to_cbor(j);
            store_.setString(prefKey, base64Encode(std::span(bytes.data(), bytes.size())));
        } catch (const std::exception& e) {
            logError("SettingsSerializer: could not save '" + prefKey + "'. Error: " + e.what());
            return false;
        }
        return store_.save();
    }

    // False with value = T{} when the key is missing or its text does not read back as a T.
    template <class T>
    bool TryLoad(const std::string& prefKey, T& value) {
        value = T{};
        if (!store_.hasKey(prefKey)) return false;
        const auto bytes = base64Decode(store_.getString(prefKey, ""));
        if (!bytes) return fail(prefKey, "the stored text is not Base64");
        const nlohmann::json j = nlohmann::json::from_cbor(*bytes, true, false);
        if (j.is_discarded()) return fail(prefKey, "the stored bytes are not an object");
        try {
            value = j.get<T>();
        } catch (const std::exception& e) {
            value = T{};
            return fail(prefKey, e.what());
        }
        return true;
    }

  private:
    static bool fail(const std::string& key, const std::string& why) {
        logError("SettingsSerializer: could not load '" + key + "'. Error: " + why);
        return false;
    }

    SettingsStore& store_;
};

}  // namespace askew
