// Control values the block path keeps without a sound of their own: the synced delay's
// tempo glide, the unmud activity level for the editor, and the poller raised at the end
// of every block while a cab engine has work for the message thread. Expected values are
// worked out here from their formulas.
#include <gtest/gtest.h>

#include "TestHelpers.h"

#include <cmath>
#include <limits>
#include <optional>

namespace
{
constexpr double rate = 48000.0;

struct TestPlayHead : juce::AudioPlayHead
{
    bool hasPosition = true;
    std::optional<double> bpm;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }
};

// A processor with the delay on and synced, prepared for blocks of 256.
struct TempoRig
{
    explicit TempoRig (bool synced = true)
    {
        testutil::setPlain (p, "delayRackOn", 1.0f);
        testutil::setPlain (p, "delayRackSync", synced ? 1.0f : 0.0f);
        p.setPlayHead (&head);
        testutil::prepare (p, rate, 256);
    }

    // One host buffer of `length` samples; the tempo the snapshot and the rack got for it.
    float play (int length = 1000)
    {
        juce::AudioBuffer<float> b (2, length);
        b.clear();
        juce::MidiBuffer midi;
        p.processBlock (b, midi);
        EXPECT_FLOAT_EQ ((float) p.getRack().getTempo(), p.getSnapshot().tempoBpm);
        return p.getSnapshot().tempoBpm;
    }

    TestPlayHead head;
    OrvVixAmpAudioProcessor p;
};

// The glide of 0.3 s from `from` to `to`, read at the first sample of host buffer k (k = 0
// the first after the change) of `length` samples each.
float glide (float from, float to, int k, int length)
{
    const double steps = std::floor (rate * 0.3);
    return (float) (from + (to - from) * std::min (1.0, (k * length + 1) / steps));
}
} // namespace

// ---- synced tempo ---------------------------------------------------------------------------------

TEST (SyncedTempo, GlidesToThePlayHeadTempoStepByHostBuffer)
{
    // Prepared for 256 but fed 1000-sample buffers: the glide moves 1000 samples per buffer.
    TempoRig rig;
    rig.head.bpm = 90.0;
    for (int k = 0; k < 20; ++k)
        ASSERT_NEAR (rig.play (1000), glide (120.0f, 90.0f, k, 1000), 1.0e-3f) << "buffer " << k;
    EXPECT_EQ (rig.play (1000), 90.0f); // 0.3 s = 14 400 samples: reached after fifteen buffers

    // And a host that delivers 64 samples at a time takes 225 buffers for the same glide.
    rig.head.bpm = 150.0;
    for (int k = 0; k < 230; ++k)
        ASSERT_NEAR (rig.play (64), glide (90.0f, 150.0f, k, 64), 1.0e-3f) << "buffer " << k;
}

TEST (SyncedTempo, NoTempoFromTheHostKeepsTheLastGoodOne)
{
    TempoRig rig;
    rig.p.setPlayHead (nullptr);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (rig.play(), 120.0f) << "no play head: 120 BPM";

    rig.p.setPlayHead (&rig.head);
    rig.head.bpm = 60.0;
    for (int k = 0; k < 20; ++k)
        rig.play();
    ASSERT_EQ (rig.play(), 60.0f);

    struct Case
    {
        const char* name;
        bool hasPosition;
        std::optional<double> bpm;
    } ignored[] = {
        { "no position", false, 100.0 },
        { "position without a tempo", true, std::nullopt },
        { "1 BPM", true, 1.0 },
        { "0.5 BPM", true, 0.5 },
        { "negative", true, -120.0 },
        { "NaN", true, std::numeric_limits<double>::quiet_NaN() },
        { "infinite", true, std::numeric_limits<double>::infinity() },
    };
    for (const auto& c : ignored)
    {
        rig.head.hasPosition = c.hasPosition;
        rig.head.bpm = c.bpm;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (rig.play(), 60.0f) << c.name;
    }

    // Just above 1 BPM is a tempo.
    rig.head.hasPosition = true;
    rig.head.bpm = 1.5;
    EXPECT_NEAR (rig.play(), glide (60.0f, 1.5f, 0, 1000), 1.0e-3f);
}

TEST (SyncedTempo, IsNotReadUntilTheDelayIsSynced)
{
    TempoRig rig (false);
    rig.head.bpm = 75.0;
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ (rig.play(), 120.0f);

    // Synced now: the tempo glides from where the ramp stood, starting with this buffer.
    testutil::setPlain (rig.p, "delayRackSync", 1.0f);
    for (int k = 0; k < 20; ++k)
        ASSERT_NEAR (rig.play(), glide (120.0f, 75.0f, k, 1000), 1.0e-3f) << "buffer " << k;
}

// ---- unmud activity ---------------------------------------------------------------------------------

namespace
{
// The activity level the editor gets, worked out from the units' readings block by block.
struct ActivityModel
{
    double smoothed = 0.0;

    static double cut (float reading)
    {
        if (! std::isfinite (reading))
            return 0.0;
        return reading < -0.001f && reading > -1000.0f ? -reading : 0.0;
    }

    double step (float left, float right, bool unmudOn, int n)
    {
        const double r = unmudOn ? std::max (cut (left), cut (right)) : 0.0;
        const double t = r > 0.5 ? 0.55 + 0.45 * (std::min (r, 12.0) - 0.5) / 5.5 : 0.0;
        const double dt = n / rate;
        const double a = t > smoothed ? std::exp (-dt / 0.008) : std::exp (-dt / 0.09);
        smoothed = a * smoothed + (1.0 - a) * t;
        return std::clamp (smoothed, 0.0, 1.0);
    }
};

struct UnmudRig
{
    explicit UnmudRig (bool stereoIn)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (stereoIn ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono());
        l.outputBuses.add (juce::AudioChannelSet::stereo());
        EXPECT_TRUE (p.setBusesLayout (l));
        testutil::setPlain (p, "unmudOn", 1.0f);
        testutil::setPlain (p, "unmudThresh", -24.0f);
        testutil::prepare (p, rate, 480);
    }

    // One 10 ms block of 150 Hz at the given amplitudes; checks the activity against the
    // model fed with this block's readings.
    void block (float leftAmplitude, float rightAmplitude)
    {
        juce::AudioBuffer<float> b (2, 480);
        for (int i = 0; i < 480; ++i)
        {
            const float s = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 150.0 * (position + i) / rate);
            b.setSample (0, i, leftAmplitude * s);
            b.setSample (1, i, rightAmplitude * s);
        }
        position += 480;
        juce::MidiBuffer midi;
        p.processBlock (b, midi);

        const bool dualMono = p.getTotalNumInputChannels() == 2;
        const float left = p.getUnmud (0).meterGainDb;
        const float right = dualMono ? p.getUnmud (1).meterGainDb : -1000.0f;
        const bool on = p.getValueTreeState().getRawParameterValue ("unmudOn")->load() > 0.5f;
        const double expected = model.step (left, right, on, 480);
        ASSERT_NEAR (p.getUnmudActivity(), expected, 1.0e-5) << "block " << blocks << " readings " << left << " " << right;
        largestCut = std::max (largestCut, std::max (ActivityModel::cut (left), ActivityModel::cut (right)));
        ++blocks;
    }

    OrvVixAmpAudioProcessor p;
    ActivityModel model;
    long position = 0;
    int blocks = 0;
    double largestCut = 0.0;
};
} // namespace

TEST (UnmudActivity, RisesWithTheCutAndFallsWithItsRelease)
{
    UnmudRig rig (false);
    for (int k = 0; k < 40; ++k)
        rig.block (0.8f, 0.8f);
    EXPECT_GT (rig.largestCut, 5.5) << "the unit must cut (at most 6 dB) for the level to show";
    EXPECT_GT (rig.p.getUnmudActivity(), 0.9f);

    // Quiet: no cut (readings of -1000 or close to 0), the level falls with 90 ms.
    for (int k = 0; k < 40; ++k)
        rig.block (0.0f, 0.0f);
    EXPECT_LT (rig.p.getUnmudActivity(), 0.05f);

    // Loud again, then unmud switched off in the middle: whatever the unit still reports,
    // the level falls.
    for (int k = 0; k < 20; ++k)
        rig.block (0.8f, 0.8f);
    testutil::setPlain (rig.p, "unmudOn", 0.0f);
    for (int k = 0; k < 30; ++k)
        rig.block (0.8f, 0.8f);
    EXPECT_LT (rig.p.getUnmudActivity(), 0.05f);
}

TEST (UnmudActivity, DualMonoTakesTheLargerCutOfTheTwoUnits)
{
    UnmudRig rig (true);
    ASSERT_EQ (rig.p.getTotalNumInputChannels(), 2);
    for (int k = 0; k < 30; ++k)
        rig.block (0.0f, 0.8f); // only the right unit has anything to cut
    EXPECT_GT (rig.p.getUnmudActivity(), 0.9f);
    EXPECT_EQ (ActivityModel::cut (rig.p.getUnmud (0).meterGainDb), 0.0) << "the left unit cut nothing";
}

// ---- poller ---------------------------------------------------------------------------------------

TEST (BlockProcessing, APendingCabEngineRaisesThePollerAtTheEndOfEveryBlock)
{
    for (int engine = 0; engine < 4; ++engine)
    {
        SCOPED_TRACE (testing::Message() << "engine " << engine);
        testutil::ScopedAppDataFolder appData; // the message loop runs the first timer tick
        OrvVixAmpAudioProcessor p;
        testutil::prepare (p, rate, 256);
        auto& poller = p.getPoller();
        auto anyPending = [&p] { return p.getChain (0).hasPendingCabWork() || p.getChain (1).hasPendingCabWork(); };
        ASSERT_FALSE (anyPending()); // prepare loaded all four engines

        juce::AudioBuffer<float> b (2, 256);
        juce::MidiBuffer midi;
        auto block = [&] {
            poller.clearPending();
            b.clear();
            p.processBlock (b, midi);
            return poller.isPending();
        };
        for (int k = 0; k < 20; ++k)
            block(); // the first blocks' refreshes may post; let them settle
        while (anyPending())
        {
            p.handleAsyncUpdate();
            block();
        }
        EXPECT_FALSE (block()) << "nothing to do: nothing raised";

        // A selection posted straight to one engine raises nothing by itself.
        p.getChain (engine / 2).getCabEngine (engine % 2 + 1).selectFactoryIr (5);
        EXPECT_FALSE (poller.isPending());
        int raised = 0;
        for (int k = 0; k < 3; ++k)
            raised += block() ? 1 : 0;
        EXPECT_EQ (raised, 3) << "every block until the message thread serves it";

        // Served: raised while the built engine waits to be adopted or retired, then quiet.
        for (int k = 0; k < 200 && anyPending(); ++k)
        {
            p.handleAsyncUpdate();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            const bool raisedNow = block();
            EXPECT_EQ (raisedNow, anyPending()) << "raised exactly while work is left after the block";
        }
        EXPECT_FALSE (anyPending());
        EXPECT_FALSE (block());
    }
}
