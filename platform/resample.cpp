/*
 * Resamples interleaved 16-bit audio by stepping through the input `ratio` frames at a time and
 * blending the two nearest frames, channel by channel.
 */
#include "platform/resample.h"

#include <algorithm>
#include <cmath>

namespace askew {

std::vector<int16_t> resampleFrames(std::span<const int16_t> samples, int channels, double ratio) {
    // Written as a negation so that a NaN ratio is refused too.
    if (channels <= 0 || !(ratio > 0)) return {};
    std::size_t ch = static_cast<std::size_t>(channels);
    std::size_t frames = samples.size() / ch;
    if (frames == 0) return {};
    auto outFrames = static_cast<std::size_t>(static_cast<double>(frames) / ratio);
    std::vector<int16_t> out(outFrames * ch);
    for (std::size_t i = 0; i < outFrames; ++i) {
        double pos = static_cast<double>(i) * ratio;
        std::size_t i0 = std::min(static_cast<std::size_t>(pos), frames - 1);
        std::size_t i1 = std::min(i0 + 1, frames - 1);
        // At ratio 1.5, output frame 1 sits at 1.5 and takes half of frame 1 and half of frame 2.
        // Past the last frame i0 and i1 are equal, so that frame is held.
        double f = pos - static_cast<double>(i0);
        for (std::size_t c = 0; c < ch; ++c) {
            double v = samples[i0 * ch + c] * (1 - f) + samples[i1 * ch + c] * f;
            out[i * ch + c] = static_cast<int16_t>(std::lround(v));
        }
    }
    return out;
}

}  // namespace askew
