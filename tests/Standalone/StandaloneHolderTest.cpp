/*
 * Exercises the standalone holder on fake audio devices: what it stores and reads back, when a
 * stored live input is muted again, and what a recording costs the device thread. Settings outlive
 * the holder in the first test, so a second holder built on them shows what a restart restores.
 * The cost test runs the same helper twice on one rig, idle and then during a take, and compares
 * the totals. The last test mixes takes, mute changes and device restarts while the fake device's
 * thread runs, then reads back the files left behind.
 */
#include <gtest/gtest.h>

#include "RtGuard.h"
#include "StandaloneTestRig.h"

#include "Processor/PluginProcessor.h"
#include "Standalone/DeviceSetupNormaliser.h"

#include <cmath>

using namespace standalonetest;

TEST (StandaloneHolder, StartsMutedAndKeepsItsStateInTheSettings)
{
    juce::String audioSetup;
    {
        Rig r ({ fakeaudio::TypeSpec() }, false);
        EXPECT_TRUE ((bool) r.holder->shouldMuteInput.getValue());
        EXPECT_TRUE (r.holder->muteInput.load());
        juce::orvvix_standalone::restoreAudioDeviceSetup (r.holder->deviceManager, &r.settings, 1, 2);
        EXPECT_EQ (r.holder->processor->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
        EXPECT_TRUE (r.holder->processorHasPotentialFeedbackLoop);
        r.holder->shouldMuteInput = false;
        EXPECT_TRUE (pumpUntil ([&] { return ! r.holder->muteInput.load(); })); // Value listeners are asynchronous

        // A parameter is moved so that the saved state differs from a fresh one. Without that, the
        // comparison with the fresh state below would fail, and the restart would have nothing
        // particular to restore.
        static_cast<OrvVixAmpAudioProcessor&> (*r.holder->processor).getValueTreeState()
            .getParameter ("inputGain")->setValueNotifyingHost (0.75f);
        r.holder->savePluginState();
        const auto state = r.settings.getValue ("filterState");
        juce::MemoryBlock bytes;
        EXPECT_TRUE (bytes.fromBase64Encoding (state));
        EXPECT_NE (state, freshStateBase64());

        r.holder = nullptr; // the destructor stores the device state, not the plug-in state
        EXPECT_EQ (r.settings.getValue ("filterState"), state);
        // The mute value and the device set-up are read after the holder has gone, because its
        // destructor is what stores them.
        EXPECT_FALSE (r.settings.getBoolValue ("shouldMuteInput", true));
        auto xml = r.settings.getXmlValue ("audioSetup");
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("deviceType"), "Fake ASIO");
        audioSetup = r.settings.getValue ("audioSetup");
        EXPECT_FALSE (audioSetup.containsChar ('\n'));

        // A restart reads both back.
        const auto setup = preferredSetup();
        // Nothing but the settings object is shared with the first holder, so the gain and the
        // live input found here must have come through it.
        Holder again (&r.settings, false, {}, &setup, { Holder::PluginInOuts { 1, 2 } }, false,
                      fakeaudio::types ({ fakeaudio::TypeSpec() }));
        juce::MemoryBlock restored;
        again.processor->getStateInformation (restored);
        EXPECT_NEAR (static_cast<OrvVixAmpAudioProcessor&> (*again.processor).getValueTreeState()
                         .getParameter ("inputGain")->getValue(), 0.75f, 1.0e-4f);
        EXPECT_FALSE ((bool) again.shouldMuteInput.getValue());
    }
}

TEST (StandaloneHolder, AStoredLiveHoldsOnlyOnTheStoredDevices)
{
    struct Case
    {
        const char* what;
        const char* storedType;
        const char* storedDevice;
        bool expectMuted;
    };
    // Every case stores a live input, so a muted result is the holder's decision and not the
    // stored value. The fake type offers Device 1 and Device 3 under its default name, Fake ASIO.
    // Device 2 and ALSA therefore cannot be opened, and whatever opens in their place is not what
    // was stored.
    const Case cases[] = {
        { "same type and device", "Fake ASIO", "Device 1", false },
        { "another device", "Fake ASIO", "Device 2", true },
        { "another type", "ALSA", "Device 1", true },
        { "no stored set-up", nullptr, nullptr, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::PropertySet settings;
        settings.setValue ("shouldMuteInput", false);
        if (c.storedType != nullptr)
        {
            juce::XmlElement xml ("DEVICESETUP");
            xml.setAttribute ("deviceType", c.storedType);
            xml.setAttribute ("audioOutputDeviceName", c.storedDevice);
            xml.setAttribute ("audioInputDeviceName", c.storedDevice);
            settings.setValue ("audioSetup", &xml);
        }
        fakeaudio::TypeSpec spec;
        spec.devices = { "Device 1", "Device 3" };
        const auto setup = preferredSetup();
        Holder holder (&settings, false, {}, &setup, { Holder::PluginInOuts { 1, 2 } }, false, fakeaudio::types ({ spec }));
        juce::orvvix_standalone::restoreAudioDeviceSetup (holder.deviceManager, holder.settings.get(), 1, 2);
        // Has to follow the restore above, as it judges the devices that are open by then.
        holder.muteUnlessStoredDevicesOpened();
        EXPECT_EQ ((bool) holder.shouldMuteInput.getValue(), c.expectMuted);
    }
}

namespace
{
// Runs the fake device's own audio thread for `blocks` callbacks and counts, on that
// thread, what each callback does.
constexpr int warmUpBlocks = 50;

// Returns totals over the counted callbacks, not a figure per callback. The counters are atomic
// because the device thread writes them while this thread polls. The callback holds references to
// these locals, so the thread must be stopped before the function returns.
rt::Counts countDeviceThread (Rig& r, int blocks)
{
    std::atomic<uint64_t> allocations { 0 }, locks { 0 };
    std::atomic<int> counted { 0 };
    r.device()->startThread ([&] (std::function<void()> block)
    {
        rt::ScopedCount count;
        block();
        // The first blocks after a device start set up the processor and JUCE's buffers.
        const int index = counted.fetch_add (1);
        // The index is the count before this callback. With 200 blocks, callbacks 50 to 249 are
        // counted, and those that still arrive before the thread stops are left out.
        if (index >= warmUpBlocks && index < warmUpBlocks + blocks)
        {
            // Frees are added to allocations, so memory released on the device thread breaks an
            // expectation of zero as well.
            allocations += count.counts().allocations + count.counts().deallocations;
            locks += count.counts().locks;
            if (count.counts().locks != 4 && std::getenv ("ORV_DUMP_RT") != nullptr)
                rt::dumpRecordedEvents();
        }
        // Cleared after each callback, so that a dump shows the events of one callback and not a
        // growing history.
        rt::resetRecordedEvents();
    });
    while (counted.load() < blocks + warmUpBlocks)
        testutil::pumpMessages (5);
    r.device()->stopThread();
    rt::Counts c;
    c.allocations = allocations.load();
    c.locks = locks.load();
    return c;
}
} // namespace

TEST (StandaloneHolder, ATakeAddsNoAllocationOrLockOnTheDeviceThread)
{
    Rig r;
    const int blocks = 200;
    // The idle run comes first and gives the baseline on the same rig and device as the take.
    const auto idle = countDeviceThread (r, blocks);
    ASSERT_EQ (r.start(), juce::String());
    const auto taking = countDeviceThread (r, blocks);
    r.stopAndWait();
    ASSERT_EQ (r.finished, juce::Array<int> { 1 });

    EXPECT_EQ (idle.allocations, 0u);
    EXPECT_EQ (taking.allocations, 0u);
    if (rt::lockCountingAvailable())
    {
        // JUCE's own locks, per callback: the device manager's audio-callback lock, the
        // player's lock, the processor's callback lock and the MIDI collector's lock. The
        // holder's callback and the recorder's taps add none.
        EXPECT_EQ (idle.locks, 4u * blocks);
        // Over 200 callbacks both totals should be 4 x 200 = 800, so one extra lock per callback
        // in a take would show as 1000.
        EXPECT_EQ (taking.locks, idle.locks);
    }
    const auto di = readWav (Holder::takeFile (r.folder, 1, false));
    // 200 x 128 = 25600 samples is a lower bound, because the 50 warm-up callbacks also run during
    // the take.
    EXPECT_GE (di.samples.getNumSamples(), blocks * 128); // the preferred set-up's buffer
}

TEST (StandaloneHolderStress, TakesMutesAndDeviceRestartsWhileTheDeviceRuns)
{
    Rig r;
    r.device()->startThread();
    // The fixed seed repeats the same sequence of actions on each run, though their timing against
    // the device thread still varies.
    juce::Random random (7);
    for (int round = 0; round < 40; ++round)
    {
        switch (random.nextInt (4))
        {
            case 0: r.holder->startRecording (r.folder); break;
            case 1: r.holder->stopRecording (true, {}); break;
            case 2: r.holder->shouldMuteInput = random.nextBool(); break;
            default:
            {
                auto setup = r.holder->deviceManager.getAudioDeviceSetup();
                setup.bufferSize = random.nextBool() ? 128 : 256;
                r.holder->deviceManager.setAudioDeviceSetup (setup, true);
                // The device is fetched again after the set-up change, as it may have been
                // reopened or be absent, and its thread is started again so that later rounds
                // still run against live callbacks.
                if (auto* d = r.device())
                    d->startThread();
                break;
            }
        }
        testutil::pumpMessages (random.nextInt (20));
    }
    // Ends a take that may still be running, so that its file is finished before the files are
    // read.
    r.holder->stopRecording (true, {});
    testutil::pumpMessages (50);
    if (auto* d = r.device())
        d->stopThread();
    for (const auto& entry : juce::RangedDirectoryIterator (r.folder, false, "*.wav"))
        EXPECT_TRUE (readWav (entry.getFile()).valid) << entry.getFile().getFileName();
    // At least one take must have finished or reported an error; otherwise the loop over the files
    // could pass with nothing to check.
    EXPECT_EQ (r.errors.size() + r.finished.size() > 0, true);
}
