// The bar's flash envelope, ticked by hand.
#include <gtest/gtest.h>

#include "Presets/PresetFlash.h"

using namespace orvLAB::presets;

// The arguments are 50 ms up, 300 ms down and a peak of 0.4. With about 60 ticks a second, one
// tick is 16.7 ms, which gives 50 / 16.7 = 3 and 300 / 16.7 = 18 ticks.
TEST (PresetFlash, RisesInThreeTicksAndFallsInEighteen)
{
    PresetFlashOverlay flash;
    EXPECT_FALSE (flash.isVisible());
    bool self = true, children = true;
    flash.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
    flash.startFlash (50, 300, 0.4f);
    EXPECT_TRUE (flash.isVisible());
    EXPECT_EQ (flash.getAlpha(), 0.0f);

    float previous = 0.0f;
    int ticks = 0;
    // Stopping just short of the peak keeps float rounding from costing a fourth tick, and the
    // tick limit ends the loop if the alpha never gets there.
    while (flash.getAlpha() < 0.4f - 0.003f && ticks < 10)
    {
        flash.tick();
        EXPECT_GT (flash.getAlpha(), previous);
        previous = flash.getAlpha();
        ++ticks;
    }
    EXPECT_EQ (ticks, 3);

    ticks = 0;
    while (flash.isFlashing() && ticks < 40)
    {
        flash.tick();
        ++ticks;
    }
    EXPECT_EQ (ticks, 18);
    EXPECT_EQ (flash.getAlpha(), 0.0f);
    EXPECT_FALSE (flash.isVisible());
}

TEST (PresetFlash, ARestartBeginsAtZeroAndOddSettingsAreClamped)
{
    PresetFlashOverlay flash;
    flash.startFlash (0, 0, 3.0f); // at least 1 ms each way, peak at most 1
    // With the rise raised from 0 to 1 ms, a single tick is longer than the whole rise, so the
    // alpha is at its peak at once.
    flash.tick();
    EXPECT_EQ (flash.getAlpha(), 1.0f);
    flash.startFlash (50, 300, 0.4f);
    EXPECT_EQ (flash.getAlpha(), 0.0f);
    flash.setVisible (false);
    EXPECT_FALSE (flash.isFlashing()) << "hiding stops the timer";
}
