// The save file's text. A refused text leaves the store as it was; an accepted one writes
// back a text that loads to the same contents, byte for byte.

#include <string>
#include <string_view>

#include "fuzz/targets/check.h"
#include "persistence/save_data.h"

using namespace askew;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQuietLog();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SaveData store;
    store.SetInt("playerRank", 57);
    store.SetBool("firstLaunch", true);
    store.SetString("daily", "e2-e4 |20261222|50|1|0|True");
    const std::string before = store.toJsonText();

    std::string error;
    if (!store.loadFromJsonText(text, error)) {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(store.toJsonText() == before);
        return 0;
    }
    const std::string written = store.toJsonText();
    SaveData again;
    FUZZ_CHECK(again.loadFromJsonText(written, error));
    FUZZ_CHECK(again.toJsonText() == written);
    FUZZ_CHECK(again.intData() == store.intData());
    FUZZ_CHECK(again.boolData() == store.boolData());
    FUZZ_CHECK(again.stringData() == store.stringData());
    FUZZ_CHECK(again.TotalPlayTime() == store.TotalPlayTime());
    return 0;
}
