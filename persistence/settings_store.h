#pragma once
// Device settings stores: typed values by key, written to disk only by save().
// The plain store keeps device preferences (palette, volume, sign-in and review keys); the
// obscured store encrypts every value and keeps high-score lists and the online identity.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace askew {

using SettingsValue = std::variant<int32_t, float, std::string, bool>;

// File names of the two stores in the data folder, beside the save file.
inline constexpr const char* kPlainSettingsFileName = "Settings.json";
inline constexpr const char* kObscuredSettingsFileName = "ObscuredSettings.json";

class SettingsStore {
  public:
    virtual ~SettingsStore() = default;

    virtual bool hasKey(const std::string& key) const = 0;
    virtual std::optional<SettingsValue> get(const std::string& key) const = 0;
    virtual void set(const std::string& key, SettingsValue value) = 0;
    virtual void deleteKey(const std::string& key) = 0;
    // Writes the store to its file; false (and a log line) when that failed, in which case
    // the values stay in memory for the next save.
    virtual bool save() = 0;

    // A typed read answers the default when the key is missing or holds another type.
    int32_t getInt(const std::string& key, int32_t defaultValue = 0) const;
    float getFloat(const std::string& key, float defaultValue = 0.0f) const;
    std::string getString(const std::string& key, const std::string& defaultValue = "") const;
    bool getBool(const std::string& key, bool defaultValue = false) const;
    void setInt(const std::string& key, int32_t value) { set(key, value); }
    void setFloat(const std::string& key, float value) { set(key, value); }
    void setString(const std::string& key, const std::string& value) { set(key, value); }
    void setBool(const std::string& key, bool value) { set(key, value); }
};

// Values held in a map; save() of the base writes nothing (an in-memory store).
class MemorySettingsStore : public SettingsStore {
  public:
    bool hasKey(const std::string& key) const override { return values_.count(key) != 0; }
    std::optional<SettingsValue> get(const std::string& key) const override;
    void set(const std::string& key, SettingsValue value) override;
    void deleteKey(const std::string& key) override;
    bool save() override { return true; }

  protected:
    std::map<std::string, SettingsValue> values_;
};

// A JSON object of key to value in one file, loaded at construction. An unreadable or
// malformed file is moved aside (and logged) rather than overwritten by the next save.
class PlainSettingsStore final : public MemorySettingsStore {
  public:
    explicit PlainSettingsStore(std::filesystem::path path);
    bool save() override;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    bool blocked_ = false;  // the old file could not be moved aside: never overwrite it
};

// Each value is sealed with crypto_secretbox under a key derived from configured key text;
// the file maps each key to the Base64 of nonce and box. A value that does not open with the
// current key is kept sealed and written back unchanged, so a wrong key loses nothing.
class ObscuredSettingsStore final : public SettingsStore {
  public:
    // Without a path the store lives in memory only.
    ObscuredSettingsStore(std::optional<std::filesystem::path> path, const std::string& keyText);
    ~ObscuredSettingsStore() override;

    // Changes the key; values still sealed are tried again with it.
    void setKey(const std::string& keyText);

    bool hasKey(const std::string& key) const override;
    std::optional<SettingsValue> get(const std::string& key) const override;
    void set(const std::string& key, SettingsValue value) override;
    void deleteKey(const std::string& key) override;
    bool save() override;

  private:
    struct Entry {
        std::optional<SettingsValue> value;
        std::string sealed;  // the stored text when value could not be opened
    };
    void deriveKey(const std::string& keyText);
    void openSealed();
    std::optional<SettingsValue> open(const std::string& key, const std::string& text) const;
    std::string seal(const std::string& key, const SettingsValue& value) const;

    std::optional<std::filesystem::path> path_;
    std::map<std::string, Entry> entries_;
    unsigned char key_[32]{};
    bool blocked_ = false;
};

}  // namespace askew
