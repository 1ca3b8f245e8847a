// The three signal paths chosen by the bus layout and "monoStereoMode", the rebuild
// countdown seen from the block path, sample-rate and block-size sweeps and the audio
// thread's real-time rules over a long randomised run.
#include <gtest/gtest.h>

#include "Processor/ParameterLayout.h"
#include "RtGuard.h"
#include "TestHelpers.h"
#include "TestPhrase.h"

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

namespace
{
using CS = juce::AudioChannelSet;

void setLayout (OrvVixAmpAudioProcessor& p, int ins, int outs)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (ins == 1 ? CS::mono() : CS::stereo());
    l.outputBuses.add (outs == 1 ? CS::mono() : CS::stereo());
    ASSERT_TRUE (p.setBusesLayout (l));
}

float tone (int i, double hz, double rate = 48000.0)
{
    return 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);
}

// Runs `blocks` blocks of 256 samples; `fill` writes the input of each block.
template <typename Fill>
juce::AudioBuffer<float> run (OrvVixAmpAudioProcessor& p, int channels, int blocks, Fill fill)
{
    juce::AudioBuffer<float> all (channels, blocks * 256);
    juce::AudioBuffer<float> b (channels, 256);
    juce::MidiBuffer midi;
    for (int k = 0; k < blocks; ++k)
    {
        b.clear();
        fill (b, k * 256);
        p.processBlock (b, midi);
        for (int ch = 0; ch < channels; ++ch)
            all.copyFrom (ch, k * 256, b, ch, 0, 256);
    }
    return all;
}

float rmsOf (const juce::AudioBuffer<float>& b, int ch, int from)
{
    return b.getRMSLevel (ch, from, b.getNumSamples() - from);
}
} // namespace

TEST (SignalPaths, MonoInStereoOutCarriesTheLeftChainOnBothOutputs)
{
    for (int stereoChoice : { 0, 1 })
    {
        OrvVixAmpAudioProcessor p;
        setLayout (p, 1, 2);
        testutil::setPlain (p, "monoStereoMode", (float) stereoChoice);
        testutil::prepare (p, 48000.0, 256);
        const auto out = run (p, 2, 40, [] (auto& b, int pos) { for (int i = 0; i < 256; ++i) b.setSample (0, i, tone (pos + i, 196.0)); });
        EXPECT_GT (rmsOf (out, 0, 2048), 1.0e-3f);
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << i;
    }
}

TEST (SignalPaths, DualMonoRunsEachChainOnItsOwnChannel)
{
    OrvVixAmpAudioProcessor p;
    testutil::prepare (p, 48000.0, 256); // stereo in and out, "Dual Mono" by default
    const auto out = run (p, 2, 40, [] (auto& b, int pos) { for (int i = 0; i < 256; ++i) b.setSample (0, i, tone (pos + i, 196.0)); });
    EXPECT_GT (rmsOf (out, 0, 2048), 1.0e-3f);
    EXPECT_EQ (out.getMagnitude (1, 0, out.getNumSamples()), 0.0f); // silent right in, silent right out
}

TEST (SignalPaths, StereoChoiceFeedsTheMonoSumToOneChain)
{
    auto render = [] (bool swap)
    {
        OrvVixAmpAudioProcessor p;
        testutil::setPlain (p, "monoStereoMode", 1.0f);
        testutil::prepare (p, 48000.0, 256);
        return run (p, 2, 40, [swap] (auto& b, int pos)
        {
            for (int i = 0; i < 256; ++i)
            {
                b.setSample (swap ? 1 : 0, i, tone (pos + i, 196.0));
                b.setSample (swap ? 0 : 1, i, tone (pos + i, 330.0));
            }
        });
    };
    const auto a = render (false);
    const auto b = render (true);
    EXPECT_GT (rmsOf (a, 0, 2048), 1.0e-3f);
    for (int i = 0; i < a.getNumSamples(); ++i)
    {
        ASSERT_EQ (a.getSample (0, i), a.getSample (1, i)) << i;   // one chain, duplicated
        ASSERT_NEAR (a.getSample (0, i), b.getSample (0, i), 1.0e-6f) << i; // L and R sum alike
    }
}

TEST (SignalPaths, MonoOutputFoldsTheRunningRack)
{
    // The same input through one output and through two: the one is 0.5 x (L + R) of the two.
    OrvVixAmpAudioProcessor mono, stereo;
    setLayout (mono, 1, 1);
    setLayout (stereo, 1, 2);
    for (auto* p : { &mono, &stereo })
    {
        testutil::setPlain (*p, "reverbRackOn", 1.0f);
        testutil::setPlain (*p, "reverbRackMix", 0.6f);
        testutil::prepare (*p, 48000.0, 256);
    }
    auto input = [] (auto& b, int pos) { if (pos < 256 * 20) for (int i = 0; i < 256; ++i) b.setSample (0, i, tone (pos + i, 196.0)); };
    const auto one = run (mono, 1, 200, input);
    const auto two = run (stereo, 2, 200, input);
    float sides = 0.0f;
    for (int i = 0; i < one.getNumSamples(); ++i)
    {
        const float l = two.getSample (0, i), r = two.getSample (1, i);
        ASSERT_NEAR (one.getSample (0, i), 0.5f * (l + r), 1.0e-6f) << i;
        sides = std::max (sides, std::abs (l - r));
    }
    EXPECT_GT (sides, 1.0e-3f) << "the rack's two channels differ, so the fold shows";
    // The reverb's tail rings on after the input stops.
    EXPECT_GT (one.getRMSLevel (0, 256 * 30, 256 * 20), 1.0e-5f);
}

TEST (SignalPaths, CountdownRefreshesWithoutAnyFlagForSixteenBuffers)
{
    OrvVixAmpAudioProcessor p;
    testutil::prepare (p, 48000.0, 64);
    auto& raw = *p.getValueTreeState().getRawParameterValue ("ampCh1Bass");
    juce::AudioBuffer<float> b (2, 64);
    juce::MidiBuffer midi;

    // A raw value change raises no flag; only the countdown's refreshes pick it up.
    for (int k = 0; k < 16; ++k)
    {
        raw.store ((float) (k % 10));
        b.clear();
        p.processBlock (b, midi);
        EXPECT_FLOAT_EQ (p.getSnapshot().ampBass, (float) (k % 10)) << "buffer " << k;
    }
    raw.store (9.5f);
    b.clear();
    p.processBlock (b, midi);
    EXPECT_NE (p.getSnapshot().ampBass, 9.5f);
}

TEST (SignalPaths, FlagsAreTakenOnlyByTheFirstSubBlock)
{
    OrvVixAmpAudioProcessor p;
    testutil::prepare (p, 48000.0, 64);
    juce::AudioBuffer<float> b (2, 64);
    juce::MidiBuffer midi;
    for (int k = 0; k < 20; ++k) // run the countdown out
        p.processBlock (b, midi);

    // The raw value is seen by the next host buffer's first block only when a flag is up.
    p.onBlockCoreForTest = [&] (int, int host)
    {
        if (host == 0) // a later sub-block: raise a flag now; the next host buffer takes it
            testutil::setPlain (p, "ampCh1Bass", 2.0f);
    };
    juce::AudioBuffer<float> longBuffer (2, 256);
    longBuffer.clear();
    p.processBlock (longBuffer, midi);
    p.onBlockCoreForTest = nullptr;
    EXPECT_NE (p.getSnapshot().ampBass, 2.0f);
    b.clear();
    p.processBlock (b, midi);
    EXPECT_FLOAT_EQ (p.getSnapshot().ampBass, 2.0f);
}

TEST (SignalPaths, OutputGainRampLastsTwentyThreeMilliseconds)
{
    // Two processors on the same input; one gets +6 dB: the ratio of their outputs is the
    // gain ramp, which reaches 2 after floor(0.023 x rate) samples.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        OrvVixAmpAudioProcessor a, b;
        for (auto* p : { &a, &b })
            testutil::prepare (*p, rate, 256);
        auto input = [rate] (auto& buffer, int pos)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (0, i, tone (pos + i, 110.0, rate)), buffer.setSample (1, i, tone (pos + i, 110.0, rate));
        };
        run (a, 2, 40, input);
        run (b, 2, 40, input);

        testutil::setPlain (b, "outputGain", 6.0f);
        const int ramp = (int) std::floor (rate * 0.023);
        const auto ra = run (a, 2, 40, [&] (auto& buffer, int pos) { input (buffer, pos + 40 * 256); });
        const auto rb = run (b, 2, 40, [&] (auto& buffer, int pos) { input (buffer, pos + 40 * 256); });
        const float target = std::pow (10.0f, 6.0f / 20.0f);
        int checked = 0;
        for (int i = 0; i < ra.getNumSamples(); ++i)
        {
            const float x = ra.getSample (0, i);
            if (std::abs (x) < 0.05f)
                continue; // ratios of tiny samples say nothing
            const float expected = i < ramp ? 1.0f + (target - 1.0f) * (float) (i + 1) / (float) ramp : target;
            ASSERT_NEAR (rb.getSample (0, i) / x, expected, 0.01f) << i;
            ++checked;
        }
        EXPECT_GT (checked, 1000);
    }
}

TEST (SignalPaths, OutputGainStartsOnItsTargetAtPrepare)
{
    // No start-up ramp, neither from unity nor from silence: the first block after prepare
    // already carries the output gain (the limiter and the first blocks' handling keep the
    // start clean). The cabs are bypassed, since they stay silent until the message thread
    // has built them.
    OrvVixAmpAudioProcessor unity, boosted;
    testutil::setPlain (boosted, "outputGain", 6.0f);
    for (auto* p : { &unity, &boosted })
    {
        testutil::setPlain (*p, "cabBypass", 1.0f);
        testutil::prepare (*p, 48000.0, 256);
        EXPECT_FALSE (p->isOutputGainRamping()) << "on its target at prepare";
    }
    auto input = [] (auto& buffer, int pos) {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, tone (pos + i, 440.0));
    };
    const auto ru = run (unity, 2, 4, input), rb = run (boosted, 2, 4, input);

    // The ratio to a processor at 0 dB is the gain from the first sample on.
    const float gain = std::pow (10.0f, 6.0f / 20.0f);
    const int rampLength = (int) std::floor (48000.0 * 0.023);
    int sounding = 0;
    for (int i = 0; i < ru.getNumSamples(); ++i)
    {
        ASSERT_NEAR (rb.getSample (0, i), gain * ru.getSample (0, i), 1.0e-6f + 1.0e-5f * std::abs (ru.getSample (0, i))) << i;
        sounding += i < rampLength && std::abs (ru.getSample (0, i)) > 1.0e-2f ? 1 : 0;
    }
    EXPECT_GT (sounding, rampLength / 4) << "sound during the first 23 ms";

    // A change later on does glide, so the check above can see a ramp.
    testutil::setPlain (boosted, "outputGain", 0.0f);
    run (boosted, 2, 1, input);
    EXPECT_TRUE (boosted.isOutputGainRamping());
}

TEST (SignalPaths, SweepOfRatesAndBlockSizesKeepsTheLevelOfTheSameRatesRender)
{
    // A heavy setting at every rate and promised block size, fed ragged blocks of the test
    // phrase: every case sounds within 1 dB of the same rate's render in blocks of 512,
    // never reaches the scrub's clamp and is never silent. Across rates the level is only
    // held loosely: the cab convolution normalises each response's energy after resampling
    // it, which makes the cabs about 3 dB louder per doubling of the rate (measured on this
    // setting, 0.1 to 0.25 s: +5.6 dB at 96 kHz, +9.5 dB at 192 kHz re 48 kHz).
    constexpr double seconds = 0.25, from = 0.1; // levels after the cab fade-in and the ramps
    auto render = [] (double rate, int promised, bool ragged)
    {
        std::mt19937 rng (7);
        OrvVixAmpAudioProcessor p;
        testutil::setPlain (p, "ampCh2Gain", 10.0f);
        testutil::setPlain (p, "channelSwitch", 1.0f);
        testutil::setPlain (p, "delayRackOn", 1.0f);
        testutil::setPlain (p, "reverbRackOn", 1.0f);
        testutil::prepare (p, rate, promised);
        const int total = (int) (rate * seconds);
        const auto phrase = testphrase::render (rate, total);
        juce::AudioBuffer<float> out (2, total);
        juce::MidiBuffer midi;
        for (int done = 0; done < total;)
        {
            const int wanted = ragged ? std::uniform_int_distribution<int> (1, juce::jmax (1, promised * 2)) (rng) : promised;
            const int n = juce::jmin (wanted, total - done);
            juce::AudioBuffer<float> b (2, n);
            for (int i = 0; i < n; ++i)
                b.setSample (0, i, phrase[(size_t) (done + i)]), b.setSample (1, i, 0.8f * phrase[(size_t) (done + i)]);
            p.processBlock (b, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, done, b, ch, 0, n);
            done += n;
        }
        return out;
    };
    auto levelDb = [&] (const juce::AudioBuffer<float>& b, int ch, double rate)
    {
        const int start = (int) (rate * from);
        return juce::Decibels::gainToDecibels (b.getRMSLevel (ch, start, b.getNumSamples() - start), -200.0f);
    };

    const auto at48k = render (48000.0, 512, false);
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        const auto reference = render (rate, 512, false);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (levelDb (reference, ch, rate), levelDb (at48k, ch, 48000.0), 12.0f) << rate << " Hz, ch " << ch;
        for (int promised : { 1, 17, 64, 512, 8192 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (promised));
            const auto out = render (rate, promised, true);
            for (int ch = 0; ch < 2; ++ch)
            {
                const float peak = out.getMagnitude (ch, 0, out.getNumSamples());
                EXPECT_LT (peak, 4.0f) << "ch " << ch;
                EXPECT_GT (levelDb (out, ch, rate), -40.0f) << "ch " << ch;
                EXPECT_NEAR (levelDb (out, ch, rate), levelDb (reference, ch, rate), 1.0f) << "ch " << ch;
                for (int i = 0; i < out.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));
            }
        }
    }
}

TEST (SignalPaths, StressAudioThreadStaysAllocationAndLockFree)
{
    OrvVixAmpAudioProcessor p;
    // The heavy setting: every pedal, both cabs and the whole rack.
    for (auto id : { "snapPedalOn", "elegantePedalOn", "morsoPedalOn", "cab1On", "cab2On", "delayRackOn",
                     "reverbRackOn", "chorusRackOn", "unmudOn", "safeMode" })
        testutil::setPlain (p, id, 1.0f);
    constexpr int promised = 256;
    testutil::prepare (p, 48000.0, promised);
    auto& params = p.getParameters();

    // Material for the message thread's changes: two saved sounds and a user bank.
    juce::MemoryBlock heavyState, otherState;
    p.getStateInformation (heavyState);
    {
        OrvVixAmpAudioProcessor other;
        testutil::setPlain (other, "channelSwitch", 1.0f);
        testutil::setPlain (other, "cab1Index", 9.0f);
        other.getStateInformation (otherState);
    }
    auto makeBank = []
    {
        std::vector<AmpCore::UserIRBank::IR> bank;
        for (int k = 0; k < 3; ++k)
        {
            AmpCore::UserIRBank::IR ir;
            ir.buffer.setSize (1, 512);
            for (int i = 0; i < 512; ++i)
                ir.buffer.setSample (0, i, std::exp (-0.01f * (float) i) * (i % (k + 2) == 0 ? 1.0f : -0.5f));
            ir.sampleRate = 48000.0;
            ir.path = "/irs/stress" + juce::String (k) + ".wav";
            ir.name = "stress" + juce::String (k);
            bank.push_back (std::move (ir));
        }
        return bank;
    };

    std::atomic<bool> done { false };
    rt::Counts counts;
    std::thread audio ([&]
    {
        std::mt19937 rng (11);
        juce::AudioBuffer<float> storage (2, promised * 4);
        juce::MidiBuffer midi;
       #if defined(ORV_SANITIZED_BUILD)
        constexpr int blocks = 1000; // sanitizers run the same paths, only slower
       #else
        constexpr int blocks = 4000;
       #endif
        rt::ScopedCount guard;
        for (int k = 0; k < blocks; ++k)
        {
            const int n = std::uniform_int_distribution<int> (1, promised * 4) (rng);
            juce::AudioBuffer<float> b (storage.getArrayOfWritePointers(), 2, n); // refers, no allocation
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    b.setSample (ch, i, 0.4f * std::sin ((float) (k * n + i) * 0.03f));
            {
                // Audio-thread automation goes through JUCE's parameter listener lists, which
                // JUCE guards with its own lock (the value tree state's parameter adapters):
                // exactly that call is exempted; the processor's own work is counted below.
                auto* param = params[std::uniform_int_distribution<int> (0, params.size() - 1) (rng)];
                const float value = std::uniform_real_distribution<float> (0.0f, 1.0f) (rng);
                rt::ScopedExempt exempt ("juce::AudioProcessorValueTreeState::ParameterAdapter listener lock");
                param->setValueNotifyingHost (value);
            }
            auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[k % params.size()]);
            p.parameterChanged (param->getParameterID(), 0.0f);
            p.processBlock (b, midi);
        }
        counts = guard.counts();
        done = true;
    });

    // Meanwhile the message thread services the cab engines, changes presets, cabs and user
    // impulse responses, and opens and closes the tuner.
    int round = 0;
    while (! done.load())
    {
        p.getPoller().timerCallback();
        p.handleAsyncUpdate();
        switch (++round % 60)
        {
            case 10: p.setStateInformation (otherState.getData(), (int) otherState.getSize()); break;
            case 20: p.setUserIRBank (makeBank()); p.selectUserCabIr (1, 2); break;
            case 30: p.selectUserCabIr (2, 3); break;
            case 40: p.clearUserCabIr (1); p.startTuner(); break;
            case 50: p.setStateInformation (heavyState.getData(), (int) heavyState.getSize()); p.stopTuner(); break;
            default: break;
        }
        juce::Thread::sleep (1);
    }
    audio.join();
    p.stopTuner();

    if (counts.total() != 0)
        rt::dumpRecordedEvents();
    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.deallocations, 0u);
    if (rt::lockCountingAvailable())
    {
        EXPECT_EQ (counts.locks, 0u);
    }
}

TEST (SignalPaths, RePrepareWithoutReleaseAcrossRatesAndBlockSizes)
{
    OrvVixAmpAudioProcessor p;
    for (auto id : { "snapPedalOn", "elegantePedalOn", "morsoPedalOn", "delayRackOn", "reverbRackOn", "chorusRackOn",
                     "channelSwitch" })
        testutil::setPlain (p, id, 1.0f);
    std::mt19937 rng (3);
    juce::MidiBuffer midi;
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (int promised : { 1, 16, 64, 256, 1024, 8192 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, promised " + juce::String (promised));
            testutil::prepare (p, rate, promised); // no release in between
            juce::AudioBuffer<float> storage (2, promised);
            int done = 0;
            const int total = juce::jmin ((int) (rate * 0.05), promised * 40 + 4096);
            while (done < total)
            {
                const int n = std::uniform_int_distribution<int> (1, promised) (rng);
                juce::AudioBuffer<float> b (storage.getArrayOfWritePointers(), 2, n);
                for (int i = 0; i < n; ++i)
                    b.setSample (0, i, tone (done + i, 110.0, rate)), b.setSample (1, i, tone (done + i, 110.0, rate));
                p.processBlock (b, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_TRUE (std::isfinite (b.getSample (ch, i)));
                done += n;
            }
        }
}
