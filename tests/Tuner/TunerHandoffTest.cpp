// The tuner hand-off: the sample queue, the reading slot and the processor's tuner operations.
#include <gtest/gtest.h>

#include "RtGuard.h"
#include "TestHelpers.h"
#include "TunerTestRig.h"

#include <cmath>
#include <numeric>
#include <thread>

namespace
{
// ---- Queue and slot -----------------------------------------------------------------------

TEST (TunerInputQueue, FullQueueDropsTheNewestSamplesAndCountsThem)
{
    // One slot stays unused: a queue of 21600 holds 21599 samples, which leaves 100 free after the
    // 21499 pushed here.
    TunerInputQueue queue (21600); // 48 kHz
    std::vector<float> fill (21499, 0.5f);
    queue.push (fill.data(), (int) fill.size());
    ASSERT_EQ (queue.getNumReady(), 21499);
    EXPECT_EQ (queue.overflowCount.load(), 0u);

    std::vector<float> block (512);
    // Numbering the samples 1 to 512 lets the read below show which part of the block was kept.
    std::iota (block.begin(), block.end(), 1.0f);
    // 100 samples fit and 512 - 100 = 412 are dropped. A push that doesn't fit is therefore cut
    // short, neither refused as a whole nor allowed to overwrite older samples.
    queue.push (block.data(), 512); // 100 free slots
    EXPECT_EQ (queue.getNumReady(), 21599);
    EXPECT_EQ (queue.droppedSamples.load(), 412u);
    EXPECT_EQ (queue.overflowCount.load(), 1u);

    // The stored part is the oldest 100 samples of the block.
    std::vector<float> out (21599);
    ASSERT_EQ (queue.read (out.data(), 21599), 21599);
    // The last of the old samples, then the first and the hundredth of the block, with no gap
    // between them.
    EXPECT_EQ (out[21498], 0.5f);
    EXPECT_EQ (out[21499], 1.0f);
    EXPECT_EQ (out[21598], 100.0f);

    queue.push (block.data(), 512); // fits again: no new overflow
    EXPECT_EQ (queue.overflowCount.load(), 1u);
    EXPECT_EQ (queue.droppedSamples.load(), 412u);
}

// Eight slots are enough to force the wrap. After five samples in and out, the next six take the
// last three slots and then the first three.
TEST (TunerInputQueue, KeepsOrderAcrossTheWrapAndScalesOnTheWay)
{
    TunerInputQueue queue (8);
    float out[16] {};
    const float first[] = { 1, 2, 3, 4, 5 };
    queue.push (first, 5);
    // The request is an upper limit: read returns the number it delivered, here 5 of 16.
    ASSERT_EQ (queue.read (out, 16), 5);

    const float second[] = { 6, 7, 8, 9, 10, 11 };
    queue.push (second, 6, 0.5f); // wraps at the end of the storage
    ASSERT_EQ (queue.getNumReady(), 6);
    // A partial read leaves the rest in place. The gain was applied on the way in, so 6 and 9 come
    // out as 3 and 4.5, and the next read gives 10 and 11 as 5 and 5.5.
    ASSERT_EQ (queue.read (out, 4), 4);
    EXPECT_EQ (out[0], 3.0f);
    EXPECT_EQ (out[3], 4.5f);
    ASSERT_EQ (queue.read (out, 16), 2);
    EXPECT_EQ (out[0], 5.0f);
    EXPECT_EQ (out[1], 5.5f);
    EXPECT_EQ (queue.read (out, 16), 0);
}

TEST (TunerInputQueue, DrainDiscardsEverythingReady)
{
    TunerInputQueue queue (64);
    std::vector<float> block (40, 1.0f);
    queue.push (block.data(), 40);
    queue.drain();
    EXPECT_EQ (queue.getNumReady(), 0);
    // 40 + 40 is more than 64, so the second push fits only if drain really gave the space back.
    queue.push (block.data(), 40);
    EXPECT_EQ (queue.getNumReady(), 40);
}

TEST (TunerReadingSlot, CopiesWholeRecords)
{
    // Breaks the build when a field changes the size. The flag padded to 4 bytes, five 4-byte
    // values and one double make 32.
    static_assert (sizeof (TunerReadingRecord) == 32, "one reading is a 32-byte record");
    TunerReadingSlot slot;
    // A slot nobody has written to reads as not valid, so a reader needs no separate check for the
    // first reading.
    EXPECT_FALSE (slot.read().valid);
    // Filled by position, so the order of the fields in TunerReadingRecord matters here and in the
    // sentinels further down.
    TunerReadingRecord r { true, 440.0f, 69, 1.5f, 0.9f, 0.7f, 12.5 };
    slot.write (r);
    const auto back = slot.read();
    EXPECT_TRUE (back.valid);
    EXPECT_EQ (back.note, 69);
    EXPECT_EQ (back.cents, 1.5f);
    EXPECT_EQ (back.timeSeconds, 12.5);
}

// ---- The processor's tuner operations -----------------------------------------------------

struct CapacityCase
{
    double rate;
    int capacity;
};

class TunerQueueCapacity : public testing::TestWithParam<CapacityCase>
{
};

TEST_P (TunerQueueCapacity, IsRoundedToNearSeconds045)
{
    OrvVixAmpAudioProcessor p;
    // prepareToPlay creates both the queue and the engine, so the pointers checked below exist
    // only after it.
    p.prepareToPlay (GetParam().rate, 512);
    EXPECT_EQ (p.getTunerQueueCapacity(), GetParam().capacity);
    ASSERT_NE (p.getTunerQueue(), nullptr);
    EXPECT_EQ (p.getTunerQueue()->capacity(), GetParam().capacity);
    ASSERT_NE (p.getTunerEngine(), nullptr);
    // The engine reports the host's rate, not the decimated one it works at internally.
    EXPECT_EQ (p.getTunerEngine()->getSampleRate(), GetParam().rate);
    p.releaseResources();
}

// Capacity is rate x 0.45 s: 44100 x 0.45 = 19845 and 96000 x 0.45 = 43200. The time the queue can
// bridge thus stays the same at these rates.
INSTANTIATE_TEST_SUITE_P (Rates, TunerQueueCapacity,
                          testing::Values (CapacityCase { 44100.0, 19845 }, CapacityCase { 48000.0, 21600 },
                                           CapacityCase { 88200.0, 39690 }, CapacityCase { 96000.0, 43200 }));

struct ReferenceCase
{
    // What is asked for and what must be found in both the processor and the engine.
    float requested, stored;
};

class TunerReference : public testing::TestWithParam<ReferenceCase>
{
};

TEST_P (TunerReference, IsLimitedTo390To470)
{
    OrvVixAmpAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    // A starting value that is neither the engine's default of 440 nor one of the limits, so a
    // request that was ignored can be told from one that was reset or limited.
    p.setTunerReference (445.0f);
    // Infinity has to leave 445 in place and not become 470, so a test for finite values must come
    // before the limiting.
    p.setTunerReference (GetParam().requested);
    EXPECT_EQ (p.getTunerReference(), GetParam().stored);
    EXPECT_EQ (p.getTunerEngine()->reference.load(), GetParam().stored);

    // A new engine takes the stored reference.
    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (p.getTunerEngine()->reference.load(), GetParam().stored);
    p.releaseResources();
}

// A non-finite request keeps the current reference (445 here).
INSTANTIATE_TEST_SUITE_P (Values, TunerReference,
                          testing::Values (ReferenceCase { 500.0f, 470.0f }, ReferenceCase { 100.0f, 390.0f },
                                           ReferenceCase { 390.0f, 390.0f }, ReferenceCase { 470.0f, 470.0f },
                                           ReferenceCase { 432.5f, 432.5f },
                                           ReferenceCase { std::numeric_limits<float>::quiet_NaN(), 445.0f },
                                           ReferenceCase { std::numeric_limits<float>::infinity(), 445.0f },
                                           ReferenceCase { -std::numeric_limits<float>::infinity(), 445.0f }));

TEST (ProcessorTuner, OperationsBeforePrepareOnlyStoreTheirSettings)
{
    OrvVixAmpAudioProcessor p;
    p.startTuner();
    p.setTunerFastMode (true);
    p.setTunerReference (430.0f);
    const float block[64] {};
    p.pushTunerSamples (block, 64); // no queue yet: nothing happens
    // Open is the user's wish and running is the state of the thread. Before prepare the wish is
    // stored although there is no engine to carry it out.
    EXPECT_TRUE (p.isTunerOpen());
    EXPECT_FALSE (p.isTunerRunning());
    EXPECT_EQ (p.getTunerEngine(), nullptr);

    p.prepareToPlay (48000.0, 512);
    ASSERT_NE (p.getTunerEngine(), nullptr);
    // No second startTuner is needed: prepareToPlay finds the tuner open and starts the new engine
    // with the stored mode and reference.
    EXPECT_TRUE (p.isTunerRunning());
    EXPECT_TRUE (p.getTunerEngine()->isThreadRunning());
    EXPECT_EQ (p.getTunerEngine()->fastMode, 1);
    EXPECT_EQ (p.getTunerEngine()->reference.load(), 430.0f);
    p.releaseResources();
}

TEST (ProcessorTuner, StartAndStopAreIdempotent)
{
    OrvVixAmpAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    // Preparing alone doesn't start the thread while the tuner is closed.
    EXPECT_FALSE (p.isTunerRunning());
    EXPECT_FALSE (p.getTunerEngine()->isThreadRunning());

    // Planted counts from an imagined earlier session; startTuner has to clear them.
    p.getTunerQueue()->overflowCount.store (3);
    p.getTunerQueue()->droppedSamples.store (300);
    p.startTuner();
    p.startTuner();
    EXPECT_TRUE (p.isTunerOpen());
    EXPECT_TRUE (p.isTunerRunning());
    EXPECT_TRUE (p.getTunerEngine()->isThreadRunning());
    EXPECT_EQ (p.getTunerQueue()->overflowCount.load(), 0u);
    EXPECT_EQ (p.getTunerQueue()->droppedSamples.load(), 0u);

    p.stopTuner();
    p.stopTuner();
    EXPECT_FALSE (p.isTunerOpen());
    EXPECT_FALSE (p.isTunerRunning());
    ASSERT_NE (p.getTunerEngine(), nullptr); // kept until release
    EXPECT_FALSE (p.getTunerEngine()->isThreadRunning());

    // The engine that was kept is started again, without another prepareToPlay.
    p.startTuner();
    EXPECT_TRUE (p.getTunerEngine()->isThreadRunning());
    p.releaseResources();
}

TEST (ProcessorTuner, FastModeSwitchRestartsTheEngineWithAClearedRecordAndQueue)
{
    OrvVixAmpAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    p.startTuner();
    auto* engine = p.getTunerEngine();

    // With the queue empty the running thread publishes nothing, so this record stays until
    // something clears it.
    TunerReadingRecord sentinel { true, 440.0f, 69, 3.0f, 0.9f, 0.5f, 1.0 };
    p.getTunerReadingSlot().write (sentinel);

    // The same mode again does nothing at all.
    p.setTunerFastMode (false);
    // This check has to come before the push below. Once samples are queued, the running engine
    // may publish over the sentinel.
    EXPECT_TRUE (p.readTunerRecord().valid);

    p.getTunerQueue()->overflowCount.store (2);
    std::vector<float> block (512, 0.0f);
    p.pushTunerSamples (block.data(), 512);

    p.setTunerFastMode (true);
    EXPECT_TRUE (p.isTunerFastMode());
    EXPECT_EQ (p.getTunerEngine(), engine); // the same engine, prepared again
    EXPECT_EQ (engine->fastMode, 1);
    EXPECT_TRUE (p.isTunerRunning());
    EXPECT_TRUE (engine->isThreadRunning());
    // The queue is empty whether the old thread read the 512 samples or the switch threw them out.
    // With nothing to analyse, the restarted thread leaves the cleared record alone, so the checks
    // that follow don't race with it.
    EXPECT_EQ (p.getTunerQueue()->getNumReady(), 0);
    EXPECT_EQ (p.getTunerQueue()->overflowCount.load(), 0u);
    const auto cleared = p.readTunerRecord();
    EXPECT_FALSE (cleared.valid);
    EXPECT_EQ (cleared.note, 0);
    EXPECT_EQ (cleared.timeSeconds, 0.0);

    // Switching with the tuner closed re-prepares but does not start the thread.
    p.stopTuner();
    p.setTunerFastMode (false);
    EXPECT_EQ (engine->fastMode, 0);
    EXPECT_FALSE (p.isTunerRunning());
    EXPECT_FALSE (engine->isThreadRunning());
    p.releaseResources();
}

TEST (ProcessorTuner, ReleaseKeepsSettingsAndPrepareRebuildsForTheNewRate)
{
    OrvVixAmpAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    p.startTuner();
    p.setTunerReference (452.0f);
    TunerReadingRecord last { true, 440.0f, 69, 3.0f, 0.9f, 0.5f, 1.0 };
    p.getTunerReadingSlot().write (last);

    // Release destroys the engine and the queue. The slot belongs to the processor, as do the open
    // flag and the reference, so the last reading can still be read afterwards.
    p.releaseResources();
    EXPECT_EQ (p.getTunerEngine(), nullptr);
    EXPECT_EQ (p.getTunerQueue(), nullptr);
    EXPECT_FALSE (p.isTunerRunning());
    EXPECT_TRUE (p.isTunerOpen());
    EXPECT_EQ (p.getTunerReference(), 452.0f);
    EXPECT_TRUE (p.readTunerRecord().valid);

    // The tuner was left open, so preparing at the new rate builds a queue of 96000 x 0.45 = 43200
    // and starts the thread by itself.
    p.prepareToPlay (96000.0, 256);
    EXPECT_EQ (p.getTunerQueue()->capacity(), 43200);
    EXPECT_TRUE (p.isTunerRunning());
    EXPECT_TRUE (p.getTunerEngine()->isThreadRunning());
    EXPECT_EQ (p.getTunerEngine()->reference.load(), 452.0f);
    p.releaseResources();
}

TEST (ProcessorTuner, DestructionWhileRunningJoinsTheEngine)
{
    const int before = tunertest::threadsNamed ("TunerEngine");
    auto p = std::make_unique<OrvVixAmpAudioProcessor>();
    p->prepareToPlay (48000.0, 512);
    p->startTuner();
    std::vector<float> block (4096, 0.2f);
    p->pushTunerSamples (block.data(), (int) block.size());
    ASSERT_TRUE (p->getTunerEngine()->isThreadRunning());
    // The thread may take a moment to appear under its name, so the count is polled for up to 5 s.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 5000.0;
    while (tunertest::threadsNamed ("TunerEngine") != before + 1 && juce::Time::getMillisecondCounterHiRes() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_EQ (tunertest::threadsNamed ("TunerEngine"), before + 1);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Neither stopTuner nor releaseResources is called first: the destructor has to end the thread
    // on its own.
    p.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
    EXPECT_EQ (tunertest::threadsNamed ("TunerEngine"), before) << "the engine's thread is gone";
}

// The gain is 10^(dB / 20), so -6.0206 dB gives 0.5 and 30 dB gives 31.6. From -100 dB down it is
// exactly zero, and a value that is not finite also gives zero, which keeps NaN out of the queue.
TEST (ProcessorTuner, FeedGainFollowsInputGain)
{
    EXPECT_EQ (OrvVixAmpAudioProcessor::tunerFeedGain (-100.0f), 0.0f);
    EXPECT_EQ (OrvVixAmpAudioProcessor::tunerFeedGain (-130.0f), 0.0f);
    EXPECT_FLOAT_EQ (OrvVixAmpAudioProcessor::tunerFeedGain (0.0f), 1.0f);
    EXPECT_NEAR (OrvVixAmpAudioProcessor::tunerFeedGain (-6.0206f), 0.5f, 1.0e-5f);
    EXPECT_NEAR (OrvVixAmpAudioProcessor::tunerFeedGain (30.0f), 31.6228f, 1.0e-3f);
    EXPECT_EQ (OrvVixAmpAudioProcessor::tunerFeedGain (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ (OrvVixAmpAudioProcessor::tunerFeedGain (std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ (OrvVixAmpAudioProcessor::tunerFeedGain (-std::numeric_limits<float>::infinity()), 0.0f);
}

TEST (ProcessorTuner, ClosedTunerQueuesNothing)
{
    OrvVixAmpAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    // One sample that isn't zero, so the block can't be mistaken for silence.
    buffer.setSample (0, 10, 0.5f);
    p.feedTuner (buffer, 0, 512);
    // The engine's thread isn't running here and so can't have emptied the queue: zero means
    // nothing was queued.
    EXPECT_EQ (p.getTunerQueue()->getNumReady(), 0);

    p.startTuner();
    p.stopTuner();
    p.feedTuner (buffer, 0, 512);
    EXPECT_EQ (p.getTunerQueue()->getNumReady(), 0);
    p.releaseResources();
}

TEST (ProcessorTuner, FeedIsAllocationAndLockFree)
{
    OrvVixAmpAudioProcessor p;
    // A gain other than 1 makes feedTuner scale the samples, the path where a temporary buffer
    // would be tempting.
    testutil::setPlain (p, "inputGain", -6.0f); // the scaled path
    p.prepareToPlay (48000.0, 512);
    p.startTuner();
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    for (int i = 0; i < 512; ++i)
        buffer.setSample (0, i, 0.25f);

    rt::Counts counts;
    {
        rt::ScopedCount guard;
        // 200 rounds of two pushes are 204800 samples against a capacity of 21600, and they come
        // with no pause in between.
        for (int block = 0; block < 200; ++block) // enough to overflow the queue too
        {
            p.feedTuner (buffer, 0, 512);
            p.pushTunerSamples (buffer.getReadPointer (0), 512);
        }
        // Copied out while the guard still exists, so the checks below run outside the counted
        // section and their own allocations don't matter.
        counts = guard.counts();
    }
    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.deallocations, 0u);
    // Lock counts mean something only where the platform can supply them.
    if (rt::lockCountingAvailable())
    {
        EXPECT_EQ (counts.locks, 0u);
    }
    EXPECT_EQ (buffer.getSample (0, 0), 0.25f); // the host buffer is not scaled in place
    p.releaseResources();
}

TEST (ProcessorTuner, FedInputReachesTheReading)
{
    OrvVixAmpAudioProcessor p;
    testutil::setPlain (p, "inputGain", -12.0f);
    p.prepareToPlay (48000.0, 512);
    p.startTuner();

    juce::AudioBuffer<float> buffer (2, 512);
    const auto tone = tunertest::sine (146.83, 48000.0); // D3
    int64_t position = 0;
    bool locked = false;
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    // Each round feeds 10.7 ms of audio and sleeps for 2 ms, so a lock takes less real time than
    // the same stretch of playing would.
    while (! locked && juce::Time::getMillisecondCounter() < end)
    {
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, tone (position++));
        p.feedTuner (buffer, 0, 512);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        const auto r = p.readTunerRecord();
        locked = r.valid && r.note == 50;
    }
    // The level expected below is 43.5 / 69 = 0.63. Without the input gain it would be 55.5 / 69 =
    // 0.80, far outside the tolerance, so this also shows that the gain reaches the feed.
    EXPECT_TRUE (locked);
    // -12 dB on a sine of 0.3 peak (-13.5 dB RMS): -25.5 dB, level (69 - 25.5) / 69.
    EXPECT_NEAR (p.readTunerRecord().level, (69.0f - 25.5f) / 69.0f, 0.02f);
    p.releaseResources();
}
} // namespace
