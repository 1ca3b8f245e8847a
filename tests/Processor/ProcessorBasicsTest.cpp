// Identity, buses, programs and the small lifecycle rules of the processor object.
#include <gtest/gtest.h>

#include "TestHelpers.h"

#include <chrono>
#include <thread>

TEST (ProcessorBasics, IdentityProgramsAndMidi)
{
    OrvVixAmpAudioProcessor p;
    EXPECT_EQ (p.getName(), "orvVIX");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // The one program is named after the current preset.
    EXPECT_EQ (p.getProgramName (0), "Default");
    p.setCurrentProgram (3);
    p.changeProgramName (0, "renamed");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    p.commitCurrentPreset ("User/Warm Lead");
    EXPECT_EQ (p.getProgramName (0), "Warm Lead");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
}

TEST (ProcessorBasics, BusesAreInputAndOutputStereoByDefault)
{
    OrvVixAmpAudioProcessor p;
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p.getBus (true, 0)->isEnabled());
}

TEST (ProcessorBasics, SupportedLayouts)
{
    OrvVixAmpAudioProcessor p;
    using CS = juce::AudioChannelSet;
    struct Case
    {
        CS in, out;
        bool ok;
    } cases[] = {
        { CS::mono(), CS::mono(), true },      { CS::stereo(), CS::stereo(), true },
        { CS::mono(), CS::stereo(), true },    { CS::stereo(), CS::mono(), false },
        { CS::disabled(), CS::stereo(), false }, { CS::stereo(), CS::disabled(), false },
        { CS::create5point1(), CS::create5point1(), false }, { CS::createLCR(), CS::stereo(), false },
    };
    for (auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.ok) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (ProcessorBasics, UnpreparedProcessorIsSilent)
{
    OrvVixAmpAudioProcessor p;
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.applyGain (0.0f);
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, 0.5f), buffer.setSample (1, i, -0.5f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
}

TEST (ProcessorBasics, CommitIsCleanAndSendsOneChangeMessage)
{
    testutil::ScopedAppDataFolder appData; // the first tick installs the shipped presets
    OrvVixAmpAudioProcessor p;
    struct Counter : juce::ChangeListener
    {
        int messages = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++messages; }
    } counter;
    p.addChangeListener (&counter);
    ASSERT_TRUE (testutil::waitForFirstTick (p)); // the first tick loads the default preset
    // The constructor's commit, and the first tick's commit of the installed default preset.
    EXPECT_EQ (counter.messages, 2);
    EXPECT_EQ (p.getCurrentPresetPath(), "Factory/Default");
    EXPECT_FALSE (p.isPresetModified());

    p.commitCurrentPreset ("  ");
    EXPECT_TRUE (testutil::pumpUntil ([&] { return counter.messages >= 3; }));
    testutil::pumpMessages (50); // and nothing more comes
    EXPECT_EQ (counter.messages, 3); // an unchanged commit still sends one
    EXPECT_EQ (p.getCurrentPresetPath(), "Factory/Default");
    p.removeChangeListener (&counter);
}

TEST (ProcessorBasics, ModifiedFlagFollowsTheCleanValues)
{
    OrvVixAmpAudioProcessor p;
    struct Counter : juce::ChangeListener
    {
        int messages = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++messages; }
    } counter;
    p.addChangeListener (&counter);
    ASSERT_TRUE (testutil::waitForFirstTick (p)); // the first tick loads the default preset
    counter.messages = 0;

    auto* bass = testutil::param (p, "ampCh1Bass");
    const float clean = bass->getValue();
    bass->setValueNotifyingHost (0.9f);
    EXPECT_TRUE (p.isPresetModified());
    bass->setValueNotifyingHost (0.8f); // no flip: no further message
    testutil::pumpMessages (80);
    EXPECT_EQ (counter.messages, 1);

    auto* mid = testutil::param (p, "ampCh1Mid");
    mid->setValueNotifyingHost (0.1f);
    bass->setValueNotifyingHost (clean);
    EXPECT_TRUE (p.isPresetModified()); // one of two still differs
    mid->setValueNotifyingHost (0.5f);
    EXPECT_FALSE (p.isPresetModified());
    testutil::pumpMessages (80);
    EXPECT_EQ (counter.messages, 2);

    p.removeChangeListener (&counter);
}

TEST (ProcessorBasics, ModifiedToleranceIsOneMillionth)
{
    OrvVixAmpAudioProcessor p;
    auto* bass = testutil::param (p, "ampCh1Bass"); // continuous, so nothing snaps
    p.commitCurrentPreset ("User/Test");
    const float clean = bass->getValue();

    bass->setValueNotifyingHost (clean + 5.0e-7f);
    EXPECT_FALSE (p.isPresetModified());
    bass->setValueNotifyingHost (clean + 3.0e-6f);
    EXPECT_TRUE (p.isPresetModified());
    bass->setValueNotifyingHost (clean);
    EXPECT_FALSE (p.isPresetModified());
}

TEST (ProcessorBasics, PendingTasksAreCancelledAndJoinedOnDestruction)
{
    auto flag = std::make_shared<std::atomic<bool>> (false);
    std::atomic<bool> finished { false };
    {
        OrvVixAmpAudioProcessor p;
        auto worker = std::make_unique<std::thread> ([flag, &finished]
        {
            // Ignores its flag for a while, then sees it.
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            while (! flag->load())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            finished = true;
        });
        p.addPendingTask (std::move (worker), flag);
        EXPECT_TRUE (flag->load()); // raised when handed over
    }
    EXPECT_TRUE (finished.load()); // the destructor returned only after the join
}

TEST (ProcessorBasics, FinishedOrMissingTasksAreNotKept)
{
    OrvVixAmpAudioProcessor p;
    auto joined = std::make_unique<std::thread> ([] {});
    joined->join();
    auto joinedFlag = std::make_shared<std::atomic<bool>> (false);
    p.addPendingTask (std::move (joined), joinedFlag);
    EXPECT_TRUE (joinedFlag->load()); // raised even for a thread that is already done
    auto detached = std::make_unique<std::thread> ([] {});
    detached->detach();
    p.addPendingTask (std::move (detached), nullptr);
    p.addPendingTask (nullptr, std::make_shared<std::atomic<bool>> (false));
    p.addPendingTask (nullptr, nullptr);
    EXPECT_EQ (p.getPendingTaskCount(), 0) << "nothing to join is kept";

    // A thread that still runs (or has run but not been joined) is kept until destruction.
    p.addPendingTask (std::make_unique<std::thread> ([] {}), nullptr);
    EXPECT_EQ (p.getPendingTaskCount(), 1);
}

TEST (ProcessorBasics, DestructionStopsTimersFirstAndJoinsLoadsWhileListenersAndTunerStillWork)
{
    struct Seen
    {
        std::atomic<bool> done { false };
        bool pollerCleared = false, listenerHeard = false, tunerRunning = false, tunerExists = false;
    } seen;
    {
        OrvVixAmpAudioProcessor p;
        testutil::prepare (p, 48000.0, 256);
        p.startTuner();
        ASSERT_TRUE (p.isTunerRunning());
        p.getPoller().trigger(); // no message loop runs here, so only the destructor clears it

        auto* processor = &p;
        auto worker = std::make_unique<std::thread> ([processor, &seen]
        {
            // Destruction has begun once the poller's flag is cleared (its first step).
            for (int i = 0; i < 5000 && processor->getPoller().isPending(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            seen.pollerCleared = ! processor->getPoller().isPending();

            // The loads are joined before the listeners go and before the tuner stops.
            processor->takeChangeFlag (OrvVixAmpAudioProcessor::ChangeFlag::other);
            testutil::setPlain (*processor, "ampCh1Bass", 9.0f);
            seen.listenerHeard = processor->takeChangeFlag (OrvVixAmpAudioProcessor::ChangeFlag::tone);
            seen.tunerRunning = processor->isTunerRunning();
            seen.tunerExists = processor->getTunerEngine() != nullptr;
            seen.done = true;
        });
        p.addPendingTask (std::move (worker), nullptr);
    }
    ASSERT_TRUE (seen.done.load()); // the destructor returned only after the join
    EXPECT_TRUE (seen.pollerCleared);
    EXPECT_TRUE (seen.listenerHeard);
    EXPECT_TRUE (seen.tunerRunning);
    EXPECT_TRUE (seen.tunerExists);
}

TEST (ProcessorBasics, PollerServesTheFourCabEnginesInOrderThenSendsOneChangeMessage)
{
    testutil::ScopedAppDataFolder appData;
    OrvVixAmpAudioProcessor p;
    p.getPoller().stopTimer(); // driven by hand below
    p.timerCallback();         // the first tick's default preset load, out of the way
    p.handleAsyncUpdate();
    testutil::pumpMessages (30);

    struct Listener : juce::ChangeListener
    {
        int messages = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++messages; }
    } listener;
    p.addChangeListener (&listener);

    std::vector<std::pair<int, int>> served;
    p.onCabServiceForTest = [&served] (int chain, int slot) { served.emplace_back (chain, slot); };

    p.requestChangeMessage();
    p.requestChangeMessage(); // any number of requests between two services: one message
    ASSERT_TRUE (p.getPoller().isPending());
    p.getPoller().timerCallback();
    const std::vector<std::pair<int, int>> order { { 0, 1 }, { 0, 2 }, { 1, 1 }, { 1, 2 } };
    EXPECT_EQ (served, order) << "left slot 1, left slot 2, right slot 1, right slot 2";
    EXPECT_TRUE (testutil::pumpUntil ([&] { return listener.messages >= 1; }));
    testutil::pumpMessages (30);
    EXPECT_EQ (listener.messages, 1);

    // Served again without a request: the engines, but no message.
    served.clear();
    p.handleAsyncUpdate();
    testutil::pumpMessages (30);
    EXPECT_EQ (served, order);
    EXPECT_EQ (listener.messages, 1);
    p.removeChangeListener (&listener);
}
