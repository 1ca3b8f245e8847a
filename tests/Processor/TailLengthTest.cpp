// The processor's tail length: the room, the delay's repeats down to -100 dB and the
// reverb's decay, with the settings that give no bound reported as infinite.
#include <gtest/gtest.h>

#include "Processor/PluginProcessor.h"

#include <cmath>
#include <limits>

namespace
{
// One row of the table: a label, the raw parameter values to apply and the tail they should give.
// Parameters a row leaves out keep the defaults of a new processor, except the room mix, which the
// loop zeroes first.
struct Case
{
    const char* what;
    std::vector<std::pair<const char*, float>> settings;
    double expected; // infinity for an unbounded tail
    // Absolute, in seconds. The row expecting 1491.5 widens it to 0.5, so it accepts 1491.0 to
    // 1492.0.
    double tolerance = 1e-3;
};
} // namespace

TEST (TailLength, FollowsTheRoomDelayAndReverb)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Feedback alone does not decide whether the tail is bounded: 1.005 gives a finite tail at 20
    // ms but an infinite one at 2000 ms. The stages add, so the last row expects 1.0 + 4.966 +
    // 15.566 = 21.532 s.
    const Case cases[] = {
        { "everything off", { { "shortRoomMix", 0.0f } }, 0.0 },
        { "room only", { { "shortRoomMix", 0.3f } }, 1.0 },
        { "delay 250 ms, feedback 0.5", { { "delayRackOn", 1 }, { "delayRackTime", 250 }, { "delayRackFeedback", 0.5f } }, 4.966 },
        { "synced delay, feedback 1", { { "delayRackOn", 1 }, { "delayRackSync", 1 }, { "delayRackFeedback", 1.0f } }, 1149.102 },
        { "feedback 1.01", { { "delayRackOn", 1 }, { "delayRackFeedback", 1.01f } }, inf },
        { "feedback 1.005 at 20 ms", { { "delayRackOn", 1 }, { "delayRackTime", 20 }, { "delayRackFeedback", 1.005f } }, 1491.5, 0.5 },
        { "feedback 1.005 at 2000 ms", { { "delayRackOn", 1 }, { "delayRackTime", 2000 }, { "delayRackFeedback", 1.005f } }, inf },
        { "feedback 1.5", { { "delayRackOn", 1 }, { "delayRackFeedback", 1.5f } }, inf },
        { "delay off ignores its feedback", { { "delayRackFeedback", 1.5f } }, 0.0 },
        { "reverb decay 0.5", { { "reverbRackOn", 1 }, { "reverbRackDecay", 0.5f }, { "reverbRackPredelay", 22 }, { "reverbRackTail", 0 } }, 15.566 },
        { "reverb with tail", { { "reverbRackOn", 1 }, { "reverbRackDecay", 0.5f }, { "reverbRackPredelay", 22 }, { "reverbRackTail", 0.2f } }, 22.838 },
        { "long reverb beats the tail floor",
          { { "reverbRackOn", 1 }, { "reverbRackDecay", 1.0f }, { "reverbRackPredelay", 0 }, { "reverbRackTail", 1.0f } },
          10.0 * 1.5 * 2.424 + 1.0 },
        { "room, delay and reverb add up",
          { { "shortRoomMix", 0.5f }, { "delayRackOn", 1 }, { "delayRackTime", 250 }, { "delayRackFeedback", 0.5f },
            { "reverbRackOn", 1 }, { "reverbRackDecay", 0.5f }, { "reverbRackPredelay", 22 } },
          1.0 + 4.966 + 15.566 },
    };

    for (const auto& c : cases)
    {
        // The values are stored as the live 32-bit values the tail reads (1.005 as a float,
        // not the parameter's snapped step).
        OrvVixAmpAudioProcessor p;
        auto& tree = p.getValueTreeState();
        // Zeroed before the row's settings, so that only rows naming the room mix can include the
        // room's 1.0 s; a row may still overwrite it.
        tree.getRawParameterValue ("shortRoomMix")->store (0.0f);
        // Each id must exist in the parameter layout, because getRawParameterValue returns null
        // for an unknown one.
        for (const auto& [id, value] : c.settings)
            tree.getRawParameterValue (id)->store (value);
        const double tail = p.getTailLengthSeconds();
        // Infinity needs its own branch, since the difference of two infinities is NaN and fits no
        // tolerance.
        if (std::isinf (c.expected))
        {
            EXPECT_TRUE (std::isinf (tail) && tail > 0.0) << c.what << ": " << tail;
        }
        else
        {
            EXPECT_NEAR (tail, c.expected, c.tolerance) << c.what;
        }
    }
}
