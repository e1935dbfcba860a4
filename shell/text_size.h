#pragma once
// The player's text size: three steps, kept with the plain settings. The texts of the board's
// screen follow it; the menus and panels keep the size they were built at.

#include <string>

namespace askew {

class SettingsStore;

namespace textSize {
inline constexpr const char* kKey = "textSize";
inline constexpr int kSteps = 3;
// The stored step; a missing one is the first, one out of range is logged and taken as it.
int stored(const SettingsStore* settings);
// How much larger than built a following text is drawn at `step`.
float zoomOf(int step);
std::string labelOf(int step);  // what the options page shows
}  // namespace textSize

}  // namespace askew
