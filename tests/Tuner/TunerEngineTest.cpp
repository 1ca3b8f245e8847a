// TunerEngine: preparation, step timing of both modes, the thread's lifecycle, reference
// changes and recovery from corrupt input.
#include <gtest/gtest.h>

#include "TunerTestRig.h"

#include <thread>

using namespace tunertest;

namespace
{
// One row of expected lengths. Lags, window, frame and hop count decimated samples, so they follow
// decimatedRate and not the rate handed to prepare.
struct LengthCase
{
    double rate;
    int decimation, hop, minLag, maxLag, window, frame, fftSize, historyLength;
    double decimatedRate;
};

class StreamingLengths : public testing::TestWithParam<LengthCase>
{
};

TEST_P (StreamingLengths, FollowTheDecimatedRate)
{
    const auto c = GetParam();
    // The queue can be tiny because nothing is pushed: prepare alone works out the lengths.
    TunerInputQueue queue (64);
    TunerReadingSlot slot;
    TunerEngine engine (queue, slot);
    engine.prepare (c.rate);
    const auto& s = engine.getStreamingDetectorState();
    EXPECT_EQ (s.decimation, c.decimation);
    EXPECT_DOUBLE_EQ (s.rate, c.decimatedRate);
    EXPECT_EQ (s.hop, c.hop);
    EXPECT_EQ (s.minLag, c.minLag);
    EXPECT_EQ (s.maxLag, c.maxLag);
    EXPECT_EQ (s.window, c.window);
    EXPECT_EQ (s.frameLength, c.frame);
    EXPECT_EQ (s.fftSize, c.fftSize);
    EXPECT_EQ (s.historyLength, c.historyLength);
}

// In each row the frame is window + maxLag + 2, fftSize is the smallest power of two that holds
// the frame, and the history adds 40 ms and 4 samples to it. At 48 kHz: 2048 + 1044 + 2 = 3094, so
// an FFT of 4096, and 3094 + 960 + 4 = 4058. At 32 kHz nothing is decimated, and the frame of 4125
// just passes 4096, which doubles the FFT to 8192.
INSTANTIATE_TEST_SUITE_P (Rates, StreamingLengths,
                          testing::Values (LengthCase { 44100.0, 2, 118, 11, 959, 1882, 2843, 4096, 2843 + 882 + 4, 22050.0 },
                                           LengthCase { 48000.0, 2, 128, 12, 1044, 2048, 3094, 4096, 4058, 24000.0 },
                                           LengthCase { 32000.0, 1, 171, 16, 1392, 2731, 4125, 8192, 4125 + 1280 + 4, 32000.0 },
                                           LengthCase { 96000.0, 4, 128, 12, 1044, 2048, 3094, 4096, 4058, 24000.0 },
                                           LengthCase { 192000.0, 8, 128, 12, 1044, 2048, 3094, 4096, 4058, 24000.0 }));

TEST (TunerEngine, PrepareSetsTheFastWindowAndClearsTheQueueCounters)
{
    TunerInputQueue queue (64);
    TunerReadingSlot slot;
    TunerEngine engine (queue, slot);
    // These are the values an engine holds between construction and its first prepare.
    EXPECT_EQ (engine.getFastWindowLength(), 2048);
    EXPECT_EQ (engine.getFastHop(), 256);
    EXPECT_EQ (engine.getSampleRate(), 44100.0);
    EXPECT_EQ (engine.reference.load(), 440.0f);

    std::vector<float> block (100, 0.1f);
    queue.push (block.data(), 100);
    // The counter goes up once per push that didn't fit, not once per lost sample; those are
    // counted in droppedSamples.
    ASSERT_EQ (queue.overflowCount.load(), 1u);

    engine.prepare (48000.0);
    // The window and hop are chosen anew for the rate: 2560 samples at 48 kHz last 53.3 ms, and a
    // hop of 384 lasts 8 ms.
    EXPECT_EQ (engine.getFastWindowLength(), 2560);
    EXPECT_EQ (engine.getFastHop(), 384);
    EXPECT_EQ (queue.overflowCount.load(), 0u);
    EXPECT_EQ (queue.droppedSamples.load(), 0u);
}

// Pushes n samples of a tone and analyses them; returns the readings published meanwhile.
uint64_t pushAndCount (EngineRig& rig, int n, int64_t& position)
{
    // The caller's position carries on from push to push, so the tone has no phase jump where one
    // call ends and the next begins.
    const auto tone = sine (220.0, rig.fs);
    std::vector<float> block ((size_t) n);
    for (int i = 0; i < n; ++i)
        block[(size_t) i] = tone (position++);
    // Only the difference is returned. These tests don't start the engine's thread, so steps
    // counted here come from the analyseAll call below.
    const auto before = rig.engine.getPublishedCount();
    rig.queue.push (block.data(), n);
    rig.analyseAll();
    return rig.engine.getPublishedCount() - before;
}

// The first step needs the whole window of 2560 samples, and later ones need 384 new samples.
// Pushing one sample less and then the missing one pins both limits exactly: 2559 gives no step,
// 2560 gives one.
TEST (TunerEngine, FastModeStepsOnAFullWindowThenEveryHop)
{
    EngineRig rig (48000.0, true);
    int64_t position = 0;
    EXPECT_EQ (pushAndCount (rig, 2559, position), 0u);
    EXPECT_EQ (pushAndCount (rig, 1, position), 1u);
    EXPECT_EQ (pushAndCount (rig, 383, position), 0u);
    EXPECT_EQ (pushAndCount (rig, 1, position), 1u);
    // A push of several hops is worked off hop by hop: 1152 samples give three readings, not one
    // for the latest state.
    EXPECT_EQ (pushAndCount (rig, 3 * 384, position), 3u);
}

TEST (TunerEngine, NormalModeStepsEveryHopOfDecimatedSamples)
{
    // 48 kHz: decimation 2, hop 128, so one step per 256 input samples from the start.
    EngineRig rig (48000.0, false);
    int64_t position = 0;
    // There is no wait for a full window here. The first reading comes at input sample 256,
    // although the window of 2048 decimated samples spans 4096 input samples.
    EXPECT_EQ (pushAndCount (rig, 255, position), 0u);
    EXPECT_EQ (pushAndCount (rig, 1, position), 1u);
    EXPECT_EQ (pushAndCount (rig, 256 * 10, position), 10u);
}

TEST (TunerEngine, ReferenceChangeTakesEffectWithoutARestart)
{
    EngineRig rig (48000.0, false);
    rig.run (sine (440.0, 48000.0), 0.5);
    ASSERT_TRUE (rig.slot.read().valid);
    ASSERT_NEAR (rig.slot.read().cents, 0.0f, 0.5f);

    // Only the atomic is stored, with neither prepare nor reset after it, so the engine has to
    // pick the value up while it keeps its lock. 440 Hz against A = 445 Hz is 1200 x log2 (440 /
    // 445) = -19.6 cents, still nearest to note 69.
    rig.engine.reference.store (445.0f);
    const auto after = rig.run (sine (440.0, 48000.0), 1.5);
    EXPECT_EQ (after.back().record.note, 69);
    EXPECT_NEAR (after.back().record.cents, centsBetween (440.0, 445.0), 0.5);
}

TEST (TunerEngine, CorruptInputSamplesDoNotSilenceTheTuner)
{
    // Both modes are run because they detect pitch by different routes, each with its own state
    // that a bad sample could spoil.
    for (bool fast : { false, true })
    {
        SCOPED_TRACE (fast ? "fast" : "normal");
        EngineRig rig (48000.0, fast);
        rig.run (sine (196.0, 48000.0), 0.4);
        ASSERT_TRUE (rig.slot.read().valid);

        // 1.0e30 is finite and so passes a plain isfinite test, yet its square is beyond the range
        // of float. It checks that large values are handled as well as NaN and infinity.
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0e30f,
                              -std::numeric_limits<float>::infinity() };
        // The bad samples arrive after a lock, when the engine's history is full of good data. A
        // NaN that got into a running sum or a recursive filter would stay there and spoil the
        // later results.
        rig.queue.push (bad, 4);
        rig.analyseAll();

        // 0.6 s is 28800 samples, over eleven fast windows, so the bad samples have long left the
        // window by the last reading.
        const auto trace = rig.run (sine (196.0, 48000.0), 0.6);
        ASSERT_FALSE (trace.empty());
        EXPECT_TRUE (trace.back().record.valid);
        EXPECT_EQ (trace.back().record.note, 55);
        EXPECT_TRUE (std::isfinite (trace.back().record.cents));
        EXPECT_NEAR (trace.back().record.cents, 0.0f, 1.0f);
    }
}

TEST (TunerEngine, ResetForgetsTheLock)
{
    EngineRig rig (48000.0, false);
    rig.run (sine (440.0, 48000.0), 0.3);
    ASSERT_TRUE (rig.slot.read().valid);
    rig.engine.reset();
    // 0.02 s is 960 samples, room for three steps of 256. That is too few for a fresh lock, so a
    // valid reading here could only come from a lock that outlived the reset.
    const auto trace = rig.run (sine (440.0, 48000.0), 0.02);
    for (const auto& r : trace)
        EXPECT_FALSE (r.record.valid);
}

// ---- The thread ---------------------------------------------------------------------------

bool waitFor (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    // The condition is polled on the calling thread and may have side effects: feedUntil below
    // uses it to push audio on every poll.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    // One last look after the deadline, so a condition that came true during the final sleep still
    // counts.
    return condition();
}

TEST (TunerEngineThread, EmptyQueuePublishesNothingAndStopEndsTheThread)
{
    EngineRig rig (48000.0, false);
    // A record the engine would not produce from an empty queue. If the thread wrote to the slot
    // at all, note 42 would be gone.
    TunerReadingRecord sentinel;
    sentinel.valid = true;
    sentinel.note = 42;
    rig.slot.write (sentinel);

    ASSERT_TRUE (rig.engine.startThread());
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_EQ (rig.engine.getPublishedCount(), 0u);
    EXPECT_EQ (rig.slot.read().note, 42);

    rig.engine.stop();
    EXPECT_FALSE (rig.engine.isThreadRunning());
    rig.engine.stop(); // not running: returns at once
}

TEST (TunerEngineThread, AnalysesOnItsOwnThreadAndResumesAfterARestart)
{
    EngineRig rig (48000.0, false);
    ASSERT_TRUE (rig.engine.startThread());

    std::vector<float> block (512);
    const auto tone = sine (330.0, 48000.0);
    int64_t position = 0;
    // Each poll pushes the next 512 samples and then reads the slot, so the reading seen belongs
    // to audio from earlier polls. 330 Hz is about 2 cents above E4, note 64.
    auto feedUntil = [&] (int note) {
        return waitFor ([&] {
            for (auto& x : block)
                x = tone (position++);
            rig.queue.push (block.data(), (int) block.size());
            const auto r = rig.slot.read();
            return r.valid && r.note == note;
        });
    };
    EXPECT_TRUE (feedUntil (64));

    rig.engine.stop();
    // Taken after stop has returned, when the thread can no longer raise it.
    const auto count = rig.engine.getPublishedCount();
    rig.queue.push (block.data(), (int) block.size());
    std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_EQ (rig.engine.getPublishedCount(), count); // stopped: nothing is analysed

    rig.engine.reset();
    ASSERT_TRUE (rig.engine.startThread());
    // This wait pushes nothing. The count can rise only through the 512 samples queued while the
    // engine was stopped, which are two hops of 256, so reset must leave the queue's contents
    // alone.
    EXPECT_TRUE (waitFor ([&] { return rig.engine.getPublishedCount() > count; }));
    EXPECT_TRUE (feedUntil (64));
    rig.engine.stop();
}

TEST (TunerEngineThread, DestructionStopsARunningThread)
{
    // The count is taken relative to this value, so threads of the same name that exist already
    // don't disturb the test.
    const int before = tunertest::threadsNamed ("TunerEngine");
    auto rig = std::make_unique<EngineRig> (48000.0, true);
    ASSERT_TRUE (rig->engine.startThread());
    // 4096 samples fill the first window of 2560 and leave 1536 for four more hops of 384.
    std::vector<float> block (4096, 0.25f);
    rig->queue.push (block.data(), (int) block.size());
    // The name may show up a little after startThread returns, hence the wait instead of a direct
    // check.
    ASSERT_TRUE (waitFor ([&] { return tunertest::threadsNamed ("TunerEngine") == before + 1; }));
    ASSERT_TRUE (waitFor ([&] { return rig->engine.getPublishedCount() > 0; })) << "busy analysing";

    const auto start = juce::Time::getMillisecondCounterHiRes();
    rig.reset(); // joins
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
    EXPECT_EQ (tunertest::threadsNamed ("TunerEngine"), before) << "the thread is gone";
}

// ---- The fast-mode detectors --------------------------------------------------------------

TEST (FastDetectors, PeriodDetectorResolvesASineToASubSampleLag)
{
    EngineRig rig (48000.0, true);
    // The highest tone has a period of 48000 / 1318.5 = 36.4 samples. Rounding that to a lag of 36
    // would be about 19 cents off, so the 0.5 cent limit holds only if the lag is interpolated
    // between samples.
    for (double hz : { 82.41, 220.0, 659.26, 1318.5 })
    {
        std::vector<float> x (2560);
        const auto tone = sine (hz, 48000.0);
        // The offset starts the frame in the middle of the tone and not at its first sample.
        for (int i = 0; i < 2560; ++i)
            x[(size_t) i] = tone (i + 777);
        const auto p = rig.engine.detectFastPeriod (x.data(), 2560, 48000.0f, 2200.0f);
        EXPECT_NEAR (centsBetween (p.frequency, hz), 0.0, 0.5) << hz;
        EXPECT_GT (p.confidence, 0.95f) << hz;
    }
}

TEST (FastDetectors, SpectralDetectorFindsTheFundamentalOfAHarmonicSeries)
{
    EngineRig rig (48000.0, true);
    const double hz = 246.94; // B3
    std::vector<float> x (2560);
    for (int i = 0; i < 2560; ++i)
    {
        double v = 0.0;
        // Six harmonics at amplitudes 1, 1/2, 1/3 and so on. The detector has to name their common
        // fundamental and not one of the overtones.
        for (int k = 1; k <= 6; ++k)
            v += std::sin (2.0 * juce::MathConstants<double>::pi * hz * k * i / 48000.0) / k;
        x[(size_t) i] = (float) (0.2 * v);
    }
    const auto s = rig.engine.detectSpectralPitch (x.data(), 2560, 48000.0f, 2600.0f, 620.0f, 700.0f);
    // 2560 samples at 48 kHz resolve bins 18.75 Hz apart, so 2 Hz asks for more than the nearest
    // bin.
    EXPECT_NEAR (s.frequency, hz, 2.0);
    // The same limit as in the choice rules below, where a spectral confidence of 0.32 is turned
    // down and 0.33 is accepted.
    EXPECT_GT (s.confidence, 0.32f);

    std::vector<float> silent (2560, 0.0f);
    // Silence gives a frequency of exactly 0, which chooseFastEstimate takes as no alternative,
    // whatever the confidence.
    EXPECT_EQ (rig.engine.detectSpectralPitch (silent.data(), 2560, 48000.0f, 2600.0f, 620.0f, 700.0f).frequency, 0.0f);
}

struct ChoiceCase
{
    // Becomes the test's name through the generator at the end of the list, so it must be unique
    // and made of letters and digits only.
    const char* what;
    PitchEstimate period, spectral;
    bool takesSpectral;
};

class FastEstimateChoice : public testing::TestWithParam<ChoiceCase>
{
};

TEST_P (FastEstimateChoice, FollowsTheConfidenceRules)
{
    const auto c = GetParam();
    // The result is one of the two estimates unchanged, frequency and confidence together. They
    // are not averaged, hence the exact comparisons.
    const auto chosen = chooseFastEstimate (c.period, c.spectral);
    const auto expected = c.takesSpectral ? c.spectral : c.period;
    EXPECT_EQ (chosen.frequency, expected.frequency);
    EXPECT_EQ (chosen.confidence, expected.confidence);
}

// The pairs sit on both sides of each limit. A period confidence of 0.5 gives way to a spectral
// one of 0.33 even an octave apart. At 0.5 % distance (200 and 201 Hz) a lead of 0.11 wins and
// 0.09 does not. At 1.5 % (203 Hz) a lead of 0.25 wins over 0.6 but not over 0.7, and at 5 % a
// lead of 0.3 is not enough. The pair at 188 and 191 Hz loses with that same lead because it lies
// outside the band.
INSTANTIATE_TEST_SUITE_P (
    Cases, FastEstimateChoice,
    testing::Values (ChoiceCase { "weakPeriodTakesConfidentSpectral", { 200.0f, 0.5f }, { 400.0f, 0.33f }, true },
                     ChoiceCase { "weakPeriodKeepsItselfWithoutAlternative", { 200.0f, 0.5f }, { 400.0f, 0.32f }, false },
                     ChoiceCase { "strongPeriodWithoutAlternative", { 200.0f, 0.9f }, { 0.0f, 0.9f }, false },
                     ChoiceCase { "closeAndClearlyBetter", { 200.0f, 0.6f }, { 201.0f, 0.71f }, true },
                     ChoiceCase { "closeButNotClearlyBetter", { 200.0f, 0.6f }, { 201.0f, 0.69f }, false },
                     ChoiceCase { "apartInBandMuchBetter", { 200.0f, 0.6f }, { 203.0f, 0.85f }, true },
                     ChoiceCase { "apartButPeriodConfident", { 200.0f, 0.7f }, { 203.0f, 0.95f }, false },
                     ChoiceCase { "tooFarApart", { 200.0f, 0.6f }, { 210.0f, 0.9f }, false },
                     ChoiceCase { "apartOutOfBand", { 188.0f, 0.6f }, { 191.0f, 0.9f }, false }),
    [] (const testing::TestParamInfo<ChoiceCase>& info) { return std::string (info.param.what); });

TEST (FastDetectors, CentreClipRemovesTheCentreAndKeepsThePeriod)
{
    std::vector<float> x = { 1.0f, -1.0f, 0.01f, -0.01f, 0.5f, -0.5f };
    // Measured first, since centreClip works in place and would change the level.
    const float rms = rmsOf (x.data(), (int) x.size());
    centreClip (x.data(), (int) x.size());
    // Crest factor 1/rms = 1.59: threshold = 0.05 x rms (+ a sliver for the crest above 1.5).
    const float threshold = 1.0f - x[0];
    // The threshold is read from how far the peak moved. With an RMS of 0.6455 it must lie between
    // 0.0323 and 0.0387. The samples of 0.01 are below that and become zero; the others move
    // towards zero by the same amount, which avoids a jump at the threshold.
    EXPECT_GT (threshold, 0.05f * rms - 1.0e-6f);
    EXPECT_LT (threshold, 0.06f * rms);
    EXPECT_FLOAT_EQ (x[1], -1.0f + threshold);
    EXPECT_EQ (x[2], 0.0f);
    EXPECT_EQ (x[3], 0.0f);
    EXPECT_FLOAT_EQ (x[4], 0.5f - threshold);
}
} // namespace
