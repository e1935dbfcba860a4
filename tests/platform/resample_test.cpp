/*
 * Checks resampleFrames on interleaved 16-bit samples: the ratio is the step through the source
 * per output frame, values between frames are interpolated, and unusable arguments give an empty
 * result.
 */
#include "platform/resample.h"

#include <gtest/gtest.h>

#include <vector>

namespace askew {
namespace {

TEST(Resample, FasterIsShorterAndChannelsStayApart) {
    // Stereo: left counts up by 100, right counts down by 100.
    std::vector<int16_t> in;
    for (int i = 0; i < 8; ++i) {
        in.push_back(static_cast<int16_t>(i * 100));
        in.push_back(static_cast<int16_t>(-i * 100));
    }
    struct Case {
        double ratio;
        std::vector<int16_t> expected;
    };
    // At 1.6, eight frames become 8 / 1.6 = 5, and output frame 1 lies at 1.6, between 100 and
    // 200, giving 160. At 0.5 the last output lies at 7.5 with no frame 8 to blend with, so 700
    // repeats.
    const Case cases[] = {
        {1.0, in},
        {2.0, {0, 0, 200, -200, 400, -400, 600, -600}},
        {0.5,
         {0,   0,    50,  -50,  100, -100, 150, -150, 200, -200, 250, -250, 300, -300, 350, -350,
          400, -400, 450, -450, 500, -500, 550, -550, 600, -600, 650, -650, 700, -700, 700, -700}},
        {1.6, {0, 0, 160, -160, 320, -320, 480, -480, 640, -640}},
    };
    for (const auto& c : cases) EXPECT_EQ(resampleFrames(in, 2, c.ratio), c.expected) << c.ratio;
}

TEST(Resample, NonsenseGivesNothingRatherThanGarbage) {
    std::vector<int16_t> mono = {1, 2, 3};
    EXPECT_TRUE(resampleFrames(mono, 1, 0).empty());
    EXPECT_TRUE(resampleFrames(mono, 1, -1).empty());
    EXPECT_TRUE(resampleFrames(mono, 0, 1).empty());
    EXPECT_TRUE(resampleFrames({}, 2, 1).empty());
    EXPECT_TRUE(resampleFrames(mono, 4, 1).empty());  // not even one whole frame
}

}  // namespace
}  // namespace askew
