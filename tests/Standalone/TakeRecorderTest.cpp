/*
 * Checks recording from start to finished files on fake devices. A take writes two WAV files, the
 * raw input (DI) and the processed sound (Amp), under one number, and holds safeMode on while it
 * runs. The tests start a take through a Rig, push blocks through the fake device, end the take by
 * STOP, by losing the device or by a failed write, and read the files back. Reports come in
 * through the message loop, so the loop has to run before the errors and finished lists mean
 * anything.
 */
#include <gtest/gtest.h>

#include "StandaloneTestRig.h"

#include "Platform/ExclusiveFileStream.h"
#include "Processor/PluginProcessor.h"

#include <cmath>

using namespace standalonetest;

namespace
{
// JUCE's mono and stereo WAV header: RIFF, a 52-byte JUNK pad, "fmt " and the data chunk's header.
constexpr juce::int64 wavHeaderBytes = 12 + 60 + 24 + 8;

// Ignores the channel, so all inputs carry the same signal, and its peak of 0.3 stays well away
// from clipping.
float sine (int, int i) { return 0.3f * std::sin (0.01f * (float) i); }

juce::File diOf (Rig& r, int n) { return Holder::takeFile (r.folder, n, false); }
juce::File ampOf (Rig& r, int n) { return Holder::takeFile (r.folder, n, true); }

void setInputs (Rig& r, const std::vector<int>& channels)
{
    auto setup = r.holder->deviceManager.getAudioDeviceSetup();
    setup.inputChannels.clear();
    for (int c : channels)
        setup.inputChannels.setBit (c);
    // With this left on, the device manager would choose the channels itself and ignore the bits
    // set above. An empty list gives a device that has named inputs with none of them active.
    setup.useDefaultInputChannels = false;
    ASSERT_EQ (r.holder->deviceManager.setAudioDeviceSetup (setup, true), juce::String());
}
} // namespace

// The fake device offers just the case's rate, so the rate in the files has to come from the
// device. The DI file has one channel for each active input; with none active it is still written,
// as one silent channel, so a take always yields a pair of files.
TEST (TakeRecorder, WritesDiAndAmpAs24BitPcmAtTheDeviceRate)
{
    struct Case
    {
        const char* what;
        double rate;
        std::vector<int> inputs;
        int diChannels;
        bool diSilent;
    };
    const Case cases[] = {
        { "one active input", 48000.0, { 0 }, 1, false },
        { "two active inputs", 44100.0, { 0, 1 }, 2, false },
        { "named inputs, none active", 96000.0, {}, 1, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        fakeaudio::TypeSpec spec;
        spec.device.rates = { c.rate };
        Rig r ({ spec });
        setInputs (r, c.inputs);
        ASSERT_EQ (r.start(), juce::String());
        EXPECT_TRUE (pumpUntil ([&] { return (bool) r.holder->recording.getValue(); }));
        // The index runs on from block to block, so the eight blocks form one unbroken sine of
        // 1024 samples.
        for (int b = 0; b < 8; ++b)
            r.device()->process (128, [b] (int ch, int i) { return sine (ch, b * 128 + i); });
        r.stopAndWait();
        EXPECT_EQ (r.finished, juce::Array<int> { 1 });
        EXPECT_TRUE (r.errors.isEmpty());

        EXPECT_TRUE (diOf (r, 1).existsAsFile());
        EXPECT_EQ (diOf (r, 1).getFileName(), "orvVIX Rec 1 DI.wav");
        EXPECT_EQ (ampOf (r, 1).getFileName(), "orvVIX Rec 1 Amp.wav");
        const auto di = readWav (diOf (r, 1));
        const auto amp = readWav (ampOf (r, 1));
        for (const auto* w : { &di, &amp })
        {
            ASSERT_TRUE (w->valid);
            EXPECT_EQ (w->bits, 24);
            EXPECT_FALSE (w->floatingPoint);
            EXPECT_EQ (w->rate, c.rate);
            EXPECT_EQ (w->samples.getNumSamples(), 8 * 128);
            EXPECT_EQ (w->metadata.size(), 0);
        }
        EXPECT_EQ (di.channels, c.diChannels);
        EXPECT_EQ (amp.channels, 2);
        const float diPeak = di.samples.getMagnitude (0, di.samples.getNumSamples());
        // Sample 500 lies in the fourth block (3 * 128 + 116), so a match also shows that blocks
        // were joined in order. The tolerance, 1 / 8388608, is one step of a 24-bit sample.
        if (c.diSilent)
            EXPECT_EQ (diPeak, 0.0f);
        else
            EXPECT_NEAR (di.samples.getSample (di.channels - 1, 500), sine (0, 500), 1.0f / 8388608.0f);
        // A magnitude is never below 0, so the limit of -1 lets any peak pass when the input was
        // silent; otherwise the Amp file must hold some sound.
        EXPECT_GT (amp.samples.getMagnitude (0, amp.samples.getNumSamples()), c.diSilent ? -1.0f : 0.0f);
    }
}

// Muting acts on what the processor hears and not on what the DI file records, so the mute here
// must leave the DI file complete while the Amp file goes quiet.
TEST (TakeRecorder, MutedInputGivesTheProcessorSilenceAndTheDiFileTheRawInput)
{
    Rig r;
    ASSERT_EQ (r.start(), juce::String());
    // Muting from the settings overlay does not end a take.
    r.holder->shouldMuteInput = true;
    // The blocks must not start before the audio side has seen the mute, or the first of them
    // would reach the processor as sound.
    ASSERT_TRUE (pumpUntil ([&] { return r.holder->muteInput.load(); }));
    auto& processor = static_cast<OrvVixAmpAudioProcessor&> (*r.holder->processor);
    // Blocks longer than the device's buffer too (the silence buffer is only that long).
    for (int b = 0; b < 6; ++b)
        r.device()->process (b % 2 == 0 ? 128 : 1000, [] (int, int i) { return sine (0, i); });
    EXPECT_TRUE (r.holder->isTakeRunning());
    EXPECT_EQ (processor.getInputPeakLevel(), 0.0f);
    r.stopAndWait();

    const auto di = readWav (diOf (r, 1));
    const auto amp = readWav (ampOf (r, 1));
    ASSERT_TRUE (di.valid && amp.valid);
    // 384 + 3000 = 3384 samples: the blocks of 1000 have to be recorded whole although they exceed
    // the device's buffer.
    EXPECT_EQ (di.samples.getNumSamples(), 3 * 128 + 3 * 1000);
    EXPECT_NEAR (di.samples.getSample (0, 100), sine (0, 100), 1.0e-6);
    // The limit of 1.0e-5, which is -100 dB, leaves room for tiny residues of the processing
    // instead of asking for exact zeros.
    EXPECT_LT (amp.samples.getMagnitude (0, amp.samples.getNumSamples()), 1.0e-5f);
}

// Runs the table with safeMode off and then on, since a refusal must leave either setting as it
// found it. The first case is both muted and without a folder, and has to report the mute, which
// fixes the order of those two checks.
TEST (TakeRecorder, RefusalsComeInOrderAndLeaveNoTakeAndSafeModeAsItWas)
{
    struct Case
    {
        const char* expected;
        std::function<juce::File (Rig&)> prepare; // returns the folder to record into
        fakeaudio::TypeSpec spec;
    };
    fakeaudio::TypeSpec noInputs;
    noInputs.device.inputs.clear();
    const Case cases[] = {
        { "Input is muted. Switch to LIVE before recording.",
          [] (Rig& r) { r.holder->shouldMuteInput = true; return juce::File(); }, {} },
        { "Choose a recordings folder first.", [] (Rig&) { return juce::File(); }, {} },
        { "Couldn't create the recordings folder.",
          [] (Rig& r)
          {
              // No folder can be made below a plain file, whatever the rights of the user who runs
              // the test.
              auto file = r.folder.getChildFile ("plain file");
              file.replaceWithText ("x");
              return file.getChildFile ("sub");
          }, {} },
        { "No active audio device is available.",
          [] (Rig& r) { r.holder->deviceManager.closeAudioDevice(); return r.folder; }, {} },
        { "No usable input channel is active.", [] (Rig& r) { return r.folder; }, noInputs },
        { "Couldn't allocate a new recording number.",
          [] (Rig& r)
          {
              // Every chosen number is taken before its files can be created.
              r.holder->onTakeNumberChosenForTest = [&r] (int n) { ampOf (r, n).replaceWithText ("x"); };
              return r.folder;
          }, {} },
    };
    for (bool safeModeBefore : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.expected);
            Rig r ({ c.spec });
            r.setSafeMode (safeModeBefore);
            const auto folder = c.prepare (r);
            EXPECT_EQ (r.holder->startRecording (folder), juce::String (c.expected));
            EXPECT_FALSE (r.holder->isTakeRunning());
            // Gives a report that was wrongly posted the time to arrive before the lists are
            // expected to be empty.
            testutil::pumpMessages (20);
            EXPECT_FALSE ((bool) r.holder->recording.getValue());
            EXPECT_EQ (r.safeMode(), safeModeBefore ? 1.0f : 0.0f);
            // In the last case just the Amp name of take 1 was in use, so a DI file found here
            // would be half of a take that never began.
            EXPECT_FALSE (diOf (r, 1).exists());
            EXPECT_TRUE (r.errors.isEmpty() && r.finished.isEmpty());
        }
}

TEST (TakeRecorder, AnUnopenableFileIsRefusedWithItsPath)
{
    Rig r;
    // A path that the folder fits in but its take files do not (PATH_MAX).
    auto folder = r.folder;
    // Linux allows 4095 characters in a path. The folder's 4090 fit, but \"/orvVIX Rec 1 DI.wav\"
    // adds 20 more and makes 4110.
    constexpr int folderLength = 4090;
    // A level adds a slash and at most 200 characters, which keeps single names within the usual
    // limit of 255. The last one is cut to fit: from 4000, 89 characters and the slash give 4090.
    while (folder.getFullPathName().length() < folderLength)
        folder = folder.getChildFile (juce::String::repeatedString ("d", juce::jmin (200, folderLength - 1 - folder.getFullPathName().length())));
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto error = r.holder->startRecording (folder);
    EXPECT_EQ (error, "Couldn't open the recording file:\n" + Holder::takeFile (folder, 1, false).getFullPathName());
    EXPECT_FALSE (r.holder->isTakeRunning());
    EXPECT_EQ (r.safeMode(), 0.0f);
}

TEST (TakeRecorder, NumbersSkipAnyNameInUseAndNeverOverwrite)
{
    Rig r;
    diOf (r, 1).replaceWithText ("someone's DI");
    ampOf (r, 2).createDirectory(); // a folder named like a take blocks its number too
    // One file of a pair is enough to block a number: 1 is taken by its DI alone and 2 by its Amp
    // name, which leaves 3.
    EXPECT_EQ (Holder::findNextRecordingNumber (r.folder), 3);

    // A file made between the search and the creation moves the take to the next number.
    r.holder->onTakeNumberChosenForTest = [&r] (int n)
    {
        if (n == 3)
            ampOf (r, 3).replaceWithText ("made meanwhile");
    };
    ASSERT_EQ (r.start(), juce::String());
    r.device()->process (128);
    r.stopAndWait();
    EXPECT_EQ (r.finished, juce::Array<int> { 4 });
    EXPECT_EQ (diOf (r, 1).loadFileAsString(), "someone's DI");
    EXPECT_EQ (ampOf (r, 3).loadFileAsString(), "made meanwhile");
    EXPECT_FALSE (diOf (r, 3).exists()); // our half-made DI of take 3 was taken back
    EXPECT_TRUE (readWav (diOf (r, 4)).valid && readWav (ampOf (r, 4)).valid);

    // Starting while a take runs changes nothing.
    ASSERT_EQ (r.start(), juce::String());
    // Returns an empty error like a real start, so the caller can't tell the two apart by the
    // result.
    ASSERT_EQ (r.start(), juce::String());
    // The running take is number 5, so a second one would have shown up as 6.
    EXPECT_FALSE (diOf (r, 6).exists());
    r.stopAndWait();
    EXPECT_EQ (r.finished, (juce::Array<int> { 4, 5 }));
}

// Whatever ends the take, safeMode goes back to the value it had before the start, not simply to
// off, as the second case shows. Losing the device is an error, but the audio received until then
// must still be in both files.
TEST (TakeRecorder, SafeModeIsHeldOnForTheTakeOnly)
{
    struct Case
    {
        const char* how;
        bool safeModeBefore;
        std::function<void (Rig&)> end;
        float expectedAfter;
        const char* error; // reported text, or null for a saved take
    };
    const Case cases[] = {
        { "STOP", false, [] (Rig& r) { r.holder->stopRecording (true, {}); }, 0.0f, nullptr },
        { "STOP, already on", true, [] (Rig& r) { r.holder->stopRecording (true, {}); }, 1.0f, nullptr },
        { "mute", false, [] (Rig& r) { r.holder->stopRecording (true, {}); r.holder->shouldMuteInput = true; }, 0.0f, nullptr },
        { "device stop", false, [] (Rig& r) { r.holder->deviceManager.closeAudioDevice(); }, 0.0f,
          "Recording stopped because the active audio device became unavailable." },
        { "server shutdown on its own thread", false, [] (Rig& r) { r.device()->simulateServerShutdown(); }, 0.0f,
          "Recording stopped because the active audio device became unavailable." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        Rig r;
        r.setSafeMode (c.safeModeBefore);
        ASSERT_EQ (r.start(), juce::String());
        EXPECT_EQ (r.safeMode(), 1.0f);
        r.device()->process (256, sine);
        c.end (r);
        // Waits for exactly one report in total, since a take must not be reported both as saved
        // and as failed.
        EXPECT_TRUE (pumpUntil ([&] { return r.errors.size() + r.finished.size() == 1; }));
        EXPECT_EQ (r.safeMode(), c.expectedAfter);
        EXPECT_FALSE ((bool) r.holder->recording.getValue());
        if (c.error != nullptr)
            EXPECT_EQ (r.errors, juce::StringArray (c.error));
        else
            EXPECT_EQ (r.finished, juce::Array<int> { 1 });
        EXPECT_EQ (readWav (diOf (r, 1)).samples.getNumSamples(), 256);
        EXPECT_EQ (readWav (ampOf (r, 1)).samples.getNumSamples(), 256);
    }
}

TEST (TakeRecorder, AClosedDeviceCountsAsNone)
{
    Rig r;
    r.device()->simulateServerShutdown();
    // The manager still hands out the device after its shutdown, so a pointer that isn't null is
    // no proof of a usable device.
    EXPECT_NE (r.holder->deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (r.start(), "No active audio device is available.");
}

// safeMode is off in a new rig, so the 1.0 found in the saved state comes from the running take.
// Saving must not end the take or put the old value back first.
TEST (TakeRecorder, QuittingMidTakeKeepsTheForcedLimiterInTheSavedState)
{
    Rig r;
    ASSERT_EQ (r.start(), juce::String());
    r.holder->savePluginState(); // the application saves before it deletes the holder
    r.holder = nullptr;
    juce::MemoryBlock state;
    ASSERT_TRUE (state.fromBase64Encoding (r.settings.getValue ("filterState")));
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    bool found = false;
    for (auto* p : xml->getChildWithTagNameIterator ("PARAM"))
        if (p->getStringAttribute ("id") == "safeMode")
        {
            found = true;
            EXPECT_EQ (p->getDoubleAttribute ("value"), 1.0);
        }
    EXPECT_TRUE (found);
    // Deleting the holder in mid-take has to finish the file, or its header wouldn't describe a
    // readable WAV.
    EXPECT_TRUE (readWav (Holder::takeFile (r.folder, 1, false)).valid);
}

TEST (TakeRecorder, StopWithoutATakeStillClearsTheRecordingValue)
{
    Rig r;
    // Set by hand with no take behind it. The stop must still bring the value back to false, but
    // its reason text has nothing to report on and is dropped.
    r.holder->recording = true;
    r.holder->stopRecording (true, "ignored");
    EXPECT_TRUE (pumpUntil ([&] { return ! (bool) r.holder->recording.getValue(); }));
    testutil::pumpMessages (20);
    EXPECT_TRUE (r.errors.isEmpty() && r.finished.isEmpty());
}

TEST (TakeRecorder, AFullQueueDropsTheBlockFromBothFilesAndTheTakeEndsAsAnError)
{
    Rig r;
    // The writer thread stalls on the disk while the device goes on.
    juce::WaitableEvent release;
    std::atomic<bool> stall { false };
    orv::platform::setFileWriteFaultForTest ([&] (const juce::File&)
    {
        // Runs where the file is written, hence the atomic flag. Returning false means no fault,
        // so the write is merely late and not failed; the wait ends after 10 s at the latest.
        if (stall.load())
            release.wait (10000);
        return false;
    });
    ASSERT_EQ (r.start(), juce::String());
    // Raised only after the start has returned, so the creation of the files is not held up.
    stall = true;
    // 96000 / 512 is 187 in whole numbers, plus 10 makes 197 blocks or 100864 samples, against the
    // 96000 that 2 s hold at 48000 Hz.
    const int blocks = 2 * 48000 / 512 + 10; // more than the 2 s the queues hold
    for (int b = 0; b < blocks; ++b)
        r.device()->process (512, [b] (int, int i) { return (float) ((b * 512 + i) % 1000) / 2000.0f; });
    // The flag is lowered before the signal; the other way round, the released writer could find
    // it still up at its next write and wait again.
    stall = false;
    release.signal();
    r.stopAndWait();
    // Removed once the take has ended and before the locals that the hook refers to go out of
    // scope.
    orv::platform::setFileWriteFaultForTest ({});

    ASSERT_EQ (r.errors.size(), 1);
    EXPECT_TRUE (r.errors[0].startsWith ("Recording stopped because the recording couldn't be written fast enough."));
    EXPECT_TRUE (r.errors[0].contains (diOf (r, 1).getFullPathName()));
    EXPECT_TRUE (r.finished.isEmpty());
    const auto di = readWav (diOf (r, 1));
    const auto amp = readWav (ampOf (r, 1));
    ASSERT_TRUE (di.valid && amp.valid);
    // Equal lengths show that a dropped block is missing from both files, which keeps them in step
    // with each other.
    EXPECT_EQ (di.samples.getNumSamples(), amp.samples.getNumSamples());
    EXPECT_LT (di.samples.getNumSamples(), blocks * 512);
    // At least 95488 samples must survive, one block short of the full 2 s, and the remainder of 0
    // below shows that blocks were dropped whole.
    EXPECT_GE (di.samples.getNumSamples(), 2 * 48000 - 512);
    EXPECT_EQ (di.samples.getNumSamples() % 512, 0);
}

TEST (TakeRecorder, AFailedWriteEndsTheTakeWithAnErrorNamingTheFile)
{
    Rig r;
    std::atomic<bool> failing { false };
    const auto amp = ampOf (r, 1);
    // One block's write fails (a full disk or an I/O error); the header can still be rewritten.
    orv::platform::setFileWriteFaultForTest ([&] (const juce::File& f)
    {
        // The order matters: exchange is reached only for the Amp file, so a write to the DI file
        // can't use up the fault. It also lowers the flag, so a single write fails.
        return f == amp && failing.exchange (false);
    });
    ASSERT_EQ (r.start(), juce::String());
    for (int b = 0; b < 20; ++b)
        r.device()->process (256, sine);
    testutil::pumpMessages (100); // these reach the disk
    failing = true;
    for (int b = 0; b < 20; ++b)
        r.device()->process (256, sine);
    // The take ends by itself, without STOP.
    EXPECT_TRUE (pumpUntil ([&] { return ! r.holder->isTakeRunning() && ! r.errors.isEmpty(); }));
    orv::platform::setFileWriteFaultForTest ({});

    EXPECT_EQ (r.errors, juce::StringArray ("Couldn't write the recording file:\n" + amp.getFullPathName()));
    EXPECT_TRUE (r.finished.isEmpty());
    EXPECT_EQ (r.safeMode(), 0.0f);
    const auto wav = readWav (amp);
    ASSERT_TRUE (wav.valid);
    // Just the first 20 blocks, 5120 samples, were on disk before the fault; the failed block and
    // what came after it must not appear.
    EXPECT_EQ (wav.samples.getNumSamples(), 20 * 256);
    EXPECT_NEAR (wav.samples.getSample (0, 20 * 256 - 1), wav.samples.getSample (1, 20 * 256 - 1), 1.0e-6);
    // The file ends at the last good block: nothing follows the data the header names.
    EXPECT_EQ (amp.getSize(), wavHeaderBytes + 20 * 256 * 2 * 3);
}
