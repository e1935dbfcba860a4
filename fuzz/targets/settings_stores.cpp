// The two settings files as found on disk. The first byte picks the store. An unusable
// file is never overwritten (its bytes stay in the folder); a usable one saves and loads
// back to the same values.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fuzz/targets/check.h"
#include "persistence/settings_store.h"

using namespace askew;
namespace fs = std::filesystem;

namespace {

const fs::path& folder() {
    static const fs::path dir =
        (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) / ("askew-fuzz-settings-" + std::to_string(::getpid()));
    return dir;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::unique_ptr<SettingsStore> open(bool obscured, const fs::path& file) {
    if (obscured) return std::make_unique<ObscuredSettingsStore>(file, "fuzzing key text");
    return std::make_unique<PlainSettingsStore>(file);
}

// Whether some file of the folder holds exactly these bytes.
bool keptSomewhere(const std::string& bytes) {
    for (const auto& e : fs::directory_iterator(folder()))
        if (e.is_regular_file() && readAll(e.path()) == bytes) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQuietLog();
    if (size == 0) return 0;
    const bool obscured = data[0] & 1;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    fs::remove_all(folder());
    fs::create_directories(folder());
    const fs::path file = folder() / (obscured ? kObscuredSettingsFileName : kPlainSettingsFileName);
    { std::ofstream(file, std::ios::binary) << bytes; }

    auto store = open(obscured, file);
    store->setInt("fuzzProbe", 7);
    const bool saved = store->save();
    if (!saved) {
        FUZZ_CHECK(keptSomewhere(bytes));
        return 0;
    }
    // The keys the file named, plus the probe, read the same after a save and a reload.
    std::vector<std::string> keys = {"fuzzProbe"};
    const auto j = nlohmann::json::parse(bytes, nullptr, false);
    if (!j.is_discarded() && j.is_object()) {
        for (const auto& [key, value] : j.items()) keys.push_back(key);
    } else if (!bytes.empty()) {
        FUZZ_CHECK(keptSomewhere(bytes));  // set aside before the new file was written
    }
    auto reloaded = open(obscured, file);
    for (const std::string& key : keys) {
        FUZZ_CHECK(store->hasKey(key) == reloaded->hasKey(key));
        FUZZ_CHECK(store->get(key) == reloaded->get(key));
    }
    FUZZ_CHECK(reloaded->getInt("fuzzProbe") == 7);
    return 0;
}
