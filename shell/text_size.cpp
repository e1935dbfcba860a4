/*
 * Turns the saved text-size step into a zoom and a label, treating steps outside 0 to 2 as the
 * first.
 */
#include "shell/text_size.h"

#include <array>

#include "persistence/settings_store.h"
#include "platform/log.h"

namespace askew::textSize {

namespace {
// Indexed by step, like kLabel. Raising kSteps without a new entry in both would leave a zoom of 0
// and a null label.
constexpr std::array<float, kSteps> kZoom = {1.f, 1.15f, 1.3f};
constexpr std::array<const char*, kSteps> kLabel = {"normal", "large", "largest"};
}  // namespace

int stored(const SettingsStore* settings) {
    if (settings == nullptr) return 0;
    const int32_t step = settings->getInt(kKey, 0);
    if (step < 0 || step >= kSteps) {
        log("settings: text size " + std::to_string(step) + " is not a step, normal size used");
        return 0;
    }
    return step;
}

float zoomOf(int step) {
    return step >= 0 && step < kSteps ? kZoom[static_cast<std::size_t>(step)] : 1.f;
}

std::string labelOf(int step) {
    return step >= 0 && step < kSteps ? kLabel[static_cast<std::size_t>(step)] : kLabel[0];
}

}  // namespace askew::textSize
