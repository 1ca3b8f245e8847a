// Host-buffer splitting and the output stage of the block path.
#include <gtest/gtest.h>

#include "RtGuard.h"
#include "TestHelpers.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// The phase starts at 0 on each call and is the same in all channels. Blocks made one after
// another therefore repeat the same samples instead of continuing the wave: 512 samples at 110 Hz
// and 48 kHz are about 1.17 periods, so the signal jumps at the block edge.
juce::AudioBuffer<float> sine (int channels, int n, float amplitude, double rate = 48000.0, double hz = 220.0)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));
    return b;
}

// Processes in place, so the caller's buffer holds the output afterwards and must be refilled to
// feed the same input again.
void process (OrvVixAmpAudioProcessor& p, juce::AudioBuffer<float>& b)
{
    juce::MidiBuffer midi;
    p.processBlock (b, midi);
}
} // namespace

TEST (BlockProcessing, LongHostBuffersAreSplitIntoPreparedBlocks)
{
    OrvVixAmpAudioProcessor p;
    testutil::prepare (p, 48000.0, 256);
    std::vector<std::pair<int, int>> calls;
    // The hook records the length of each piece and the host length passed along with it.
    p.onBlockCoreForTest = [&] (int n, int host) { calls.emplace_back (n, host); };

    auto b = sine (2, 1000, 0.1f);
    process (p, b);
    // 1000 samples at a prepared size of 256 make three full pieces and a rest of 232. Only the
    // first piece carries the host length; the others get 0, which marks them as continuations.
    const std::vector<std::pair<int, int>> expected { { 256, 1000 }, { 256, 0 }, { 256, 0 }, { 232, 0 } };
    EXPECT_EQ (calls, expected);
    EXPECT_EQ (p.getProcessedSampleCount(), 1000u);

    calls.clear();
    juce::AudioBuffer<float> empty (2, 0);
    process (p, empty);
    // An empty buffer still reaches the core once, but adds nothing to the sample count.
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].second, 0); // an empty buffer is not a first block
    EXPECT_EQ (p.getProcessedSampleCount(), 1000u);
    // The hook refers to `calls`, which is destroyed before the processor because it was declared
    // later, so it is detached first.
    p.onBlockCoreForTest = nullptr;
}

TEST (BlockProcessing, SplitBuffersWithTooManyChannelsAreSilenced)
{
    OrvVixAmpAudioProcessor p;
    testutil::prepare (p, 48000.0, 64);
    int cores = 0;
    p.onBlockCoreForTest = [&] (int, int) { ++cores; };

    // At 200 samples the buffer is longer than the prepared 64 and has to be split. 65 channels is
    // one more than splitting handles, so the core is not run and the whole buffer is cleared.
    auto wide = sine (65, 200, 0.5f);
    process (p, wide);
    EXPECT_EQ (cores, 0);
    for (int ch = 0; ch < 65; ++ch)
        EXPECT_EQ (wide.getMagnitude (ch, 0, 200), 0.0f);

    auto ok = sine (64, 200, 0.5f);
    process (p, ok);
    // 64 channels still pass: 200 samples give three pieces of 64 and one of 8.
    EXPECT_EQ (cores, 4);
    p.onBlockCoreForTest = nullptr;
}

TEST (BlockProcessing, SilentUntilPreparedAndAfterRelease)
{
    OrvVixAmpAudioProcessor p;
    auto b = sine (2, 128, 0.5f);
    process (p, b);
    EXPECT_EQ (b.getMagnitude (0, 128), 0.0f);

    testutil::prepare (p, 44100.0, 128);
    // Releasing undoes the prepare, so the next block is silenced just like one before the first
    // prepare.
    p.releaseResources();
    b = sine (2, 128, 0.5f);
    process (p, b);
    EXPECT_EQ (b.getMagnitude (0, 128), 0.0f);
    // Silenced blocks do not count as processed.
    EXPECT_EQ (p.getProcessedSampleCount(), 0u);
}

TEST (BlockProcessing, ZeroBlockSizeCountsAsOne)
{
    OrvVixAmpAudioProcessor p;
    testutil::prepare (p, 48000.0, 0);
    // Pieces of 0 samples could never cover a host buffer, so the size is raised to 1.
    EXPECT_EQ (p.getPreparedBlockSize(), 1);
}

TEST (OutputStage, ScrubRemovesRunawaySamples)
{
    juce::AudioBuffer<float> b (2, 6);
    const float in[6] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 33.0f, 5.0f,
                          -5.0f, 0.25f };
    // NaN, infinity and magnitudes above 32 become 0, while values between 4 and 32 are clamped to
    // 4 with their sign kept. So 33 turns into 0, but 5 turns into 4.
    const float out[6] = { 0.0f, 0.0f, 0.0f, 4.0f, -4.0f, 0.25f };
    for (int i = 0; i < 6; ++i)
        b.setSample (0, i, in[i]), b.setSample (1, i, in[i]);
    OrvVixAmpAudioProcessor::scrubBlock (b, 1, 6); // only channel 0
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (b.getSample (0, i), out[i]) << i;
    // The channel count limits the work, so the NaN in channel 1 stays.
    EXPECT_TRUE (std::isnan (b.getSample (1, 0)));
}

// Each edge value at positions a vectorised loop's body and its tail both reach.
TEST (OutputStage, ScrubKeepsHeldSamplesBitForBitAtEveryPosition)
{
    using limits = std::numeric_limits<float>;
    // The values sit on both sides of each limit. Exactly 32 is still clamped to 4, while the next
    // float above it becomes 0. Negative zero and the denormal 1.0e-40 must come through with
    // their bits unchanged.
    const float values[] = { 0.0f, -0.0f, 1.0e-40f, 3.99f, 4.0f, std::nextafter (4.0f, 5.0f), -4.5f, 32.0f,
                             -32.0f, std::nextafter (32.0f, 33.0f), limits::max(), -limits::infinity(),
                             limits::quiet_NaN() };
    for (float v : values)
        for (int at : { 0, 3, 17, 66 })
        {
            juce::AudioBuffer<float> b (1, 67);
            // The filler runs from -3.0 to 3.6, within the clamp, so only the value placed at `at`
            // can be altered.
            for (int i = 0; i < 67; ++i)
                b.setSample (0, i, 0.1f * (float) i - 3.0f);
            b.setSample (0, at, v);
            juce::AudioBuffer<float> expected (b);
            for (int i = 0; i < 67; ++i)
            {
                const float x = expected.getSample (0, i);
                // The test for finite and runaway values comes before the clamp, which would
                // otherwise turn infinity into 4 instead of 0.
                expected.setSample (0, i, ! std::isfinite (x) || std::abs (x) > 32.0f ? 0.0f : juce::jlimit (-4.0f, 4.0f, x));
            }
            OrvVixAmpAudioProcessor::scrubBlock (b, 1, 67);
            // Bytes are compared because == treats 0.0 and -0.0 as equal and would miss a lost
            // sign.
            for (int i = 0; i < 67; ++i)
                ASSERT_EQ (0, std::memcmp (b.getReadPointer (0) + i, expected.getReadPointer (0) + i, sizeof (float)))
                    << v << " at " << at << ", sample " << i;
        }
}

TEST (OutputStage, LimiterHoldsTheCeilingFromTheFirstSample)
{
    OrvVixAmpAudioProcessor p;
    // Set before prepare, so limiting applies from the first sample. Switching it on during
    // playback fades it in, as a later test shows.
    testutil::setPlain (p, "safeMode", 1.0f);
    testutil::setPlain (p, "outputGain", 30.0f); // drive the output well past full scale
    testutil::prepare (p, 48000.0, 512);
    // About 0.99965, or -0.003 dB. Each sample of each block is held to it, with no allowance for
    // an attack time.
    const float clip = std::pow (10.0f, -0.00015f);

    float peak = 0.0f;
    for (int block = 0; block < 20; ++block)
    {
        auto b = sine (2, 512, 0.8f, 48000.0, 110.0);
        process (p, b);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_LE (std::abs (b.getSample (ch, i)), clip) << "block " << block << " sample " << i;
        peak = juce::jmax (peak, b.getMagnitude (0, 0, 512));
    }
    // Silence would pass the ceiling check too, so the peak must also come close to full scale.
    EXPECT_GT (peak, 0.9f);
}

TEST (OutputStage, LimiterRecoversWithItsReleaseAndRepairsNaN)
{
    OrvVixAmpAudioProcessor p;
    testutil::prepare (p, 48000.0, 48000);
    juce::AudioBuffer<float> b (1, 48000);
    b.clear();
    // A single peak of 2 pulls the gain down to about 0.5. The constant 0.5 after it lies below
    // the ceiling, so dividing the output by 0.5 reads the gain directly.
    b.setSample (0, 0, 2.0f);
    for (int i = 1; i < 48000; ++i)
        b.setSample (0, i, 0.5f);
    p.applySafetyLimiter (1, b, 48000);
    // After the peak the gain starts near 0.5 and relaxes toward 1 with a 0.15 s constant.
    const float atTau = b.getSample (0, 7200) / 0.5f; // 0.15 s
    // The start gain is 10^-0.0005 / 2, about 0.4994. After one time constant the remaining
    // distance to 1 is 0.5006 * 0.3679 = 0.184, so the gain should be near 0.816.
    const float expected = 1.0f - (1.0f - std::pow (10.0f, -0.0005f) / 2.0f) * std::exp (-1.0f);
    EXPECT_NEAR (atTau, expected, 0.01f);
    // One second is more than six time constants, which leaves a gap of roughly 0.0006.
    EXPECT_NEAR (b.getSample (0, 47999) / 0.5f, 1.0f, 0.01f);

    juce::AudioBuffer<float> nan (1, 2);
    nan.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
    nan.setSample (0, 1, 0.5f);
    p.applySafetyLimiter (1, nan, 2);
    EXPECT_EQ (nan.getSample (0, 0), 0.0f);
    // The gain carries over between calls, so without the reset the gap left by the first call
    // would give about 0.4997 here, outside the comparison's tolerance.
    EXPECT_FLOAT_EQ (nan.getSample (0, 1), 0.5f); // gain reset to 1
}

TEST (OutputStage, SafeModeSwitchCrossfadesOverTwentyThreeMilliseconds)
{
    OrvVixAmpAudioProcessor p;
    testutil::setPlain (p, "outputGain", 30.0f);
    testutil::prepare (p, 48000.0, 64);
    // Settle the sound first: unlimited, it reaches the scrub's clamp of 4.
    float unlimited = 0.0f;
    // 200 blocks of 64 samples are about 0.27 s of sound before the switch is thrown.
    for (int i = 0; i < 200; ++i)
    {
        auto loud = sine (2, 64, 0.8f, 48000.0, 110.0);
        process (p, loud);
        unlimited = juce::jmax (unlimited, loud.getMagnitude (0, 0, 64));
    }
    EXPECT_GT (unlimited, 1.5f);

    testutil::setPlain (p, "safeMode", 1.0f);
    const int fade = (int) std::floor (48000.0 * 0.023); // 1104 samples
    std::vector<float> peaks;
    // The loop runs 22 blocks. The fade ends at sample 1104, inside block 17 counted from 0, so
    // the last two blocks lie wholly after it.
    for (int processed = 0; processed < fade + 256; processed += 64)
    {
        auto b = sine (2, 64, 0.8f, 48000.0, 110.0);
        process (p, b);
        peaks.push_back (b.getMagnitude (0, 0, 64));
    }
    // Still well above the ceiling early in the fade, at the ceiling once it is done.
    EXPECT_GT (juce::jmax (peaks[0], peaks[1], peaks[2]), 1.2f);
    EXPECT_LE (peaks.back(), std::pow (10.0f, -0.00015f));
    EXPECT_LE (peaks[peaks.size() - 2], std::pow (10.0f, -0.00015f));
}

TEST (OutputStage, MetersHoldPeaksAndReleaseOverATenthOfASecond)
{
    OrvVixAmpAudioProcessor p;
    testutil::prepare (p, 48000.0, 480);
    juce::AudioBuffer<float> full (2, 480);
    full.clear();
    full.setSample (0, 10, 1.0f);
    process (p, full);
    EXPECT_NEAR (p.getInputMeterLevel(), 1.0f, 1.0e-6f);

    juce::AudioBuffer<float> silent (2, 480);
    silent.clear();
    process (p, silent); // 10 ms: the held input peak falls to exp(-0.1)
    EXPECT_NEAR (p.getInputPeakLevel(), std::exp (-0.1f), 1.0e-4f);

    // 200 blocks of 10 ms are 2 s, or twenty release constants, so the old peak has vanished and
    // the level left is that of the quiet input. The meter reads about 0 for -60 dBFS.
    for (int i = 0; i < 200; ++i)
    {
        juce::AudioBuffer<float> quiet (2, 480); // processed in place: a fresh one each time
        quiet.clear();
        quiet.setSample (0, 0, 0.001f);          // -60 dBFS
        process (p, quiet);
    }
    EXPECT_NEAR (p.getInputMeterLevel(), 0.0f, 1.0e-3f);

    // A loud output block reads as full scale on the output meter.
    testutil::setPlain (p, "outputGain", 30.0f);
    for (int i = 0; i < 4; ++i)
    {
        auto loud = sine (2, 480, 0.8f, 48000.0, 110.0);
        process (p, loud);
    }
    // The meter stops at 1, even though the output itself may exceed full scale.
    EXPECT_NEAR (p.getOutputMeterLevel(), 1.0f, 1.0e-6f);
}

TEST (OutputStage, InputMeterShowsTheLevelAfterTheInputGain)
{
    OrvVixAmpAudioProcessor p;
    testutil::setPlain (p, "inputGain", -30.0f);
    testutil::prepare (p, 48000.0, 256);
    juce::AudioBuffer<float> b (2, 256);
    b.clear();
    b.setSample (0, 3, 1.0f);
    process (p, b);
    // Together with the previous test this fits a scale linear in decibels from -60 to 0: (-30 +
    // 60) / 60 = 0.5.
    EXPECT_NEAR (p.getInputMeterLevel(), 0.5f, 1.0e-5f); // 0 dBFS - 30 dB
}

TEST (OutputStage, IdleMetersFallAfterTwoStillTicks)
{
    OrvVixAmpAudioProcessor p;
    testutil::prepare (p, 48000.0, 256);
    juce::AudioBuffer<float> b (2, 256);
    b.clear();
    b.setSample (0, 0, 0.5f);
    process (p, b);
    const float held = p.getOutputPeakLevel();

    // The tick compares the processed sample count with the one it saw last. The block above moved
    // it, so this call only takes note of the new count.
    p.serviceAndDecayMeters(); // sees the count move
    EXPECT_EQ (p.getOutputPeakLevel(), held);
    p.serviceAndDecayMeters(); // first still tick
    EXPECT_EQ (p.getOutputPeakLevel(), held);
    p.serviceAndDecayMeters(); // second still tick: falls
    EXPECT_NEAR (p.getOutputPeakLevel(), held * 0.8751733f, 1.0e-6f);
    for (int i = 0; i < 200; ++i)
        p.serviceAndDecayMeters();
    // Repeated multiplication alone would leave a tiny positive value after 200 ticks, so exact 0
    // shows that small levels are snapped to silence.
    EXPECT_EQ (p.getOutputPeakLevel(), 0.0f);
    EXPECT_EQ (p.getOutputMeterLevel(), 0.0f);
}

TEST (OutputStage, BlockPathNeitherAllocatesNorLocks)
{
    OrvVixAmpAudioProcessor p;
    testutil::setPlain (p, "safeMode", 1.0f);
    testutil::prepare (p, 48000.0, 256);
    // 1000 samples against a prepared 256 make the guarded calls go through the splitting path as
    // well.
    auto b = sine (2, 1000, 0.9f);
    juce::MidiBuffer midi;
    process (p, b); // first block outside the guard

    rt::Counts counts;
    {
        rt::ScopedCount guard;
        // The same buffer is fed back in each time, since building a new one here would allocate
        // and be counted against the processor.
        for (int i = 0; i < 50; ++i)
            p.processBlock (b, midi);
        // Taken while the guard is still open, and checked only after it closes, so nothing done
        // by the assertions is counted.
        counts = guard.counts();
    }
    EXPECT_EQ (counts.allocations + counts.deallocations, 0u);
    // Where locks cannot be counted, a count of 0 would prove nothing, so the check is left out.
    if (rt::lockCountingAvailable())
    {
        EXPECT_EQ (counts.locks, 0u);
    }
}

TEST (OutputStage, TunerMuteFadesOverThirtyMilliseconds)
{
    // Two processors on the same input, one of them muting: the ratio of their outputs is
    // the mute gain.
    OrvVixAmpAudioProcessor muted, reference;
    for (auto* p : { &muted, &reference })
    {
        testutil::setPlain (*p, "outputGain", 20.0f);
        testutil::prepare (*p, 48000.0, 48);
    }
    // Both processors run the same 100 blocks first, so their states agree when the mute starts.
    for (int warm = 0; warm < 100; ++warm)
        for (auto* p : { &muted, &reference })
        {
            auto b = sine (2, 48, 0.5f, 48000.0, 220.0);
            process (*p, b);
        }

    muted.startTuner();
    // Muting needs both the running tuner and this flag.
    muted.tunerMuted.store (true);
    const int fade = (int) std::floor (48000.0 * 0.03); // 1440 samples
    int checked = 0;
    // 40 blocks of 48 are 1920 samples: 1440 of fade and 480 that must already be silent.
    for (int block = 0; block < 40; ++block)
    {
        auto a = sine (2, 48, 0.5f, 48000.0, 220.0);
        auto b = a;
        process (muted, a);
        process (reference, b);
        for (int i = 0; i < 48; ++i)
        {
            const int k = block * 48 + i;
            // Using k + 1 makes the first sample step down at once, to 1 - 1/1440, and lets sample
            // 1439 land on exactly 0.
            const float g = k < fade ? 1.0f - (float) (k + 1) / (float) fade : 0.0f;
            // The tolerance has a fixed part for samples near zero and a part that grows with the
            // reference, as the driven output can be large.
            ASSERT_NEAR (a.getSample (0, i), g * b.getSample (0, i), 1.0e-4f + 1.0e-3f * std::abs (b.getSample (0, i))) << k;
            ++checked;
        }
    }
    EXPECT_EQ (checked, 1920);
    // The comparison ran on sound, and the muted output ended in exact silence.
    auto a = sine (2, 48, 0.5f, 48000.0, 220.0);
    auto b = a;
    process (muted, a);
    process (reference, b);
    EXPECT_GT (b.getMagnitude (0, 0, 48), 0.1f);
    EXPECT_EQ (a.getMagnitude (0, 0, 48), 0.0f);

    // The mute flag is still set, so the returning sound shows that stopping the tuner is enough
    // to lift the mute.
    muted.stopTuner(); // not running any more: the ramp comes back up
    a = sine (2, 48, 0.5f, 48000.0, 220.0);
    process (muted, a);
    EXPECT_GT (a.getMagnitude (0, 0, 48), 0.0f);
}

TEST (OutputStage, MutedOpenTunerStartsMutedAfterPrepare)
{
    OrvVixAmpAudioProcessor p;
    p.startTuner(); // open before prepare
    p.tunerMuted.store (true);
    testutil::prepare (p, 48000.0, 64);
    juce::AudioBuffer<float> b (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), 0.5f, 64);
    process (p, b);
    // A fade would take 1440 samples at this rate, so exact silence in the first 64 shows that
    // prepare starts the gain at 0 instead of ramping down.
    EXPECT_EQ (b.getMagnitude (0, 0, 64), 0.0f);
    p.stopTuner();
}

TEST (BlockProcessing, NonFiniteInputIsZeroedBeforeAnythingSeesIt)
{
    // A processor hit by a block of NaNs and infinities plays on exactly like one that got
    // that block with those samples at 0: no filter, gate, rack or meter state saw them.
    OrvVixAmpAudioProcessor hit, clean;
    for (auto* p : { &hit, &clean })
    {
        // The gate and the reverb are switched on so that their stored state takes part in the
        // comparison.
        testutil::setPlain (*p, "gateThreshold", -70.0f);
        testutil::setPlain (*p, "reverbRackOn", 1.0f);
        testutil::prepare (*p, 48000.0, 64);
    }
    for (int block = 0; block < 200; ++block)
    {
        juce::AudioBuffer<float> a (2, 64);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                a.setSample (ch, i, 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * (block * 64 + i) / 48000.0));
        auto b = a;
        if (block == 30)
            for (int i = 0; i < 64; i += 2)
            {
                a.setSample (0, i, std::numeric_limits<float>::quiet_NaN());
                // Channel 0 gets NaN at even samples and channel 1 an infinity at odd ones, with
                // alternating sign: plus at 1, minus at 3, plus at 5. The other buffer gets 0 at
                // the same places.
                a.setSample (1, i + 1, i % 4 == 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
                b.setSample (0, i, 0.0f);
                b.setSample (1, i + 1, 0.0f);
            }
        process (hit, a);
        process (clean, b);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "block " << block << " ch " << ch << " sample " << i;
        ASSERT_EQ (hit.getInputPeakLevel(), clean.getInputPeakLevel()) << "block " << block;
    }
    EXPECT_GT (clean.getOutputPeakLevel(), 0.01f); // the comparison ran on sound
}
