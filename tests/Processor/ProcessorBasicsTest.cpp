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
    EXPECT_EQ (p.getProgramName (0), "");
    p.setCurrentProgram (3);
    p.changeProgramName (0, "renamed");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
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
    testutil::pumpMessages (80);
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
    p.addPendingTask (std::move (joined), nullptr);
    p.addPendingTask (nullptr, std::make_shared<std::atomic<bool>> (false));
    SUCCEED();
}
