// The hover fader's amount, steps and lifetime, ticked by hand.
#include <gtest/gtest.h>

#include "Presets/HoverFader.h"

using namespace orvLAB::presets;

TEST (HoverFader, WithoutAFaderTheFallbackAndHeldWriteTheAmountAtOnce)
{
    juce::Component c;
    // With nothing stored yet, the second argument alone decides: true reads as 1, false as 0.
    EXPECT_EQ (getHoverFaderAlpha (c, true), 1.0f);
    EXPECT_EQ (getHoverFaderAlpha (c, false), 0.0f);
    // From here on an amount is stored and outranks the fallback, so each check passes the
    // fallback that would give the opposite answer.
    setHoverFaderHeld (c, true);
    EXPECT_EQ (getHoverFaderAlpha (c, false), 1.0f);
    setHoverFaderHeld (c, false);
    EXPECT_EQ (getHoverFaderAlpha (c, true), 0.0f);

    // Amounts outside 0..1 are clamped when read: 3 reads as 1, and -2 as 0.
    c.getProperties().set ("hoverAlpha", 3.0);
    EXPECT_EQ (getHoverFaderAlpha (c, false), 1.0f);
    c.getProperties().set ("hoverAlpha", -2.0);
    EXPECT_EQ (getHoverFaderAlpha (c, true), 0.0f);
    EXPECT_FALSE (stepHoverFader (c));
}

TEST (HoverFader, HeldRisesInNineStepsAndFadesBack)
{
    juce::Component c;
    // A leftover amount, which installing must reset.
    c.getProperties().set ("hoverAlpha", 0.7);
    installHoverFader (c);
    EXPECT_EQ (getHoverFaderAlpha (c, true), 0.0f) << "a new fader starts at 0";
    EXPECT_FALSE (isHoverFaderRunning (c));

    setHoverFaderHeld (c, true);
    EXPECT_TRUE (isHoverFaderRunning (c));
    for (int step = 1; step <= 9; ++step)
    {
        stepHoverFader (c);
        // Each step adds 1/9, so the third reads about 0.333. The tolerance allows for rounding in
        // the repeated sums.
        EXPECT_NEAR (getHoverFaderAlpha (c, false), juce::jmin (1.0f, (float) step / 9.0f), 1e-5f) << step;
    }
    EXPECT_TRUE (isHoverFaderRunning (c)) << "one more tick to notice the target";
    stepHoverFader (c);
    EXPECT_FALSE (isHoverFaderRunning (c));
    EXPECT_EQ (getHoverFaderAlpha (c, false), 1.0f);

    setHoverFaderHeld (c, false); // the mouse is not over it
    // Nine steps down and one that finds the target reached make ten. The limit of 20 ends the
    // loop if the fader never stops.
    int ticks = 0;
    while (isHoverFaderRunning (c) && ticks < 20)
    {
        stepHoverFader (c);
        ++ticks;
    }
    EXPECT_EQ (ticks, 10);
    EXPECT_EQ (getHoverFaderAlpha (c, true), 0.0f);
}

TEST (HoverFader, ATickAtTheTargetStopsWithoutMoving)
{
    juce::Component c;
    installHoverFader (c);
    // The amount is already at its target of 0, so the tick must stop the fader without going
    // below it.
    setHoverFaderHeld (c, false); // as a mouse that entered and left before the first tick
    stepHoverFader (c);
    EXPECT_FALSE (isHoverFaderRunning (c));
    EXPECT_EQ (getHoverFaderAlpha (c, true), 0.0f);
}

TEST (HoverFader, InstallingTwiceKeepsTheFirstFader)
{
    juce::Component c;
    installHoverFader (c);
    // Held to compare identity later; the amount of 1/9 must survive the second install too.
    const auto first = c.getProperties()["hoverFader"];
    setHoverFaderHeld (c, true);
    stepHoverFader (c);
    installHoverFader (c);
    EXPECT_EQ (c.getProperties()["hoverFader"], first);
    EXPECT_TRUE (isHoverFaderRunning (c));
    EXPECT_NEAR (getHoverFaderAlpha (c, false), 1.0f / 9.0f, 1e-5f);
}

TEST (HoverFader, DestroyingARunningComponentEndsItsFader)
{
    // On the heap so that the component can be destroyed while its fader is still running.
    auto c = std::make_unique<juce::Component>();
    installHoverFader (*c);
    setHoverFaderHeld (*c, true);
    c.reset(); // the fader goes with the component's properties; ASan sees any use after
    SUCCEED();
}
