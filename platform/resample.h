#pragma once
// Pitch by resampling: playing a clip `ratio` times faster raises its pitch by that ratio.

#include <cstdint>
#include <span>
#include <vector>

namespace askew {

// Interleaved 16-bit frames of `channels` channels, linearly interpolated; the result has
// frames / ratio frames. Empty for a ratio that is not positive or no channels.
std::vector<int16_t> resampleFrames(std::span<const int16_t> samples, int channels, double ratio);

}  // namespace askew
