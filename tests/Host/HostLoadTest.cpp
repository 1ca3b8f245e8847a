/*
 * Google Test cases that check the built plug-in from the host's side: what a scan reports, its
 * single program, parameter order, accepted bus layouts and sound. Apart from the scan, each test
 * loads its own instance through host::load, so no settings carry over between them. The last test
 * also renders its input through the command-line tool and compares the two outputs sample by
 * sample. The WAV helpers in the unnamed namespace carry the audio to that tool and back.
 */
#include "HostFixture.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

TEST (HostLoad, FindsOnePluginNamedOrvVix)
{
    // Checked first so that a missing bundle fails with its path instead of as a scan that found
    // nothing.
    ASSERT_TRUE (host::bundle().isDirectory()) << host::bundle().getFullPathName();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, host::bundle().getFullPathName());
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->name, "orvVIX");
    EXPECT_EQ (found[0]->manufacturerName, "orvLAB");
    EXPECT_EQ (found[0]->version, "1.5.0");
    EXPECT_FALSE (found[0]->isInstrument);
    EXPECT_TRUE (found[0]->category.contains ("Distortion")) << found[0]->category;
}

TEST (HostLoad, TheOneProgramHasAName)
{
    // A validator reads every program of every program list through the component's unit
    // information (JUCE's own host lists programs only for a program-change parameter, which
    // a single program does not get).
    auto plugin = host::load();
    ASSERT_NE (plugin, nullptr);
    // getExtensions calls back before it returns, and only a VST3 instance reaches this override;
    // otherwise the pointer stays null and the assertion below stops the test. The component is
    // borrowed from the plug-in, so it is not released here.
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin->getExtensions (visitor);
    auto* component = visitor.component;
    ASSERT_NE (component, nullptr);
    Steinberg::Vst::IUnitInfo* units = nullptr;
    // A successful queryInterface adds a reference, which the release at the end gives back.
    ASSERT_EQ (component->queryInterface (Steinberg::Vst::IUnitInfo_iid, (void**) &units), Steinberg::kResultOk);
    ASSERT_NE (units, nullptr);
    ASSERT_EQ (units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultOk);
    ASSERT_EQ (list.programCount, 1);
    Steinberg::Vst::String128 name {};
    // Programs are looked up by the list's id, not its index, so the id comes from the info read
    // above.
    ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultOk);
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))),
               "Default");
    units->release();
}

TEST (HostLoad, ExposesTheParametersInOrderThenTheWrapperBypass)
{
    juce::String error;
    auto plugin = host::load (48000.0, 512, &error);
    ASSERT_NE (plugin, nullptr) << error;

    EXPECT_EQ (plugin->getName(), "orvVIX");
    const auto& params = plugin->getParameters();
    // Fatal on a mismatch, because the fixed indices below reach up to 102, the last of 103.
    ASSERT_EQ (params.size(), 103);

    // Spot checks along the order; the full table is checked inside the unit tests.
    EXPECT_EQ (params[0]->getName (100), "Input");
    EXPECT_EQ (params[2]->getName (100), "Gate");
    EXPECT_EQ (params[7]->getName (100), "Amp Selected");
    EXPECT_EQ (params[45]->getName (100), "ECO Delay Division");
    EXPECT_EQ (params[71]->getName (100), "Cab 1");
    EXPECT_EQ (params[96]->getName (100), "EQ Power");
    EXPECT_EQ (params[101]->getName (100), "Channel Mode (ignored in mono)");
    EXPECT_EQ (params[102]->getName (100), "Bypass");
}

TEST (HostLoad, AcceptsMonoAndStereoLayoutsOnly)
{
    auto plugin = host::load();
    ASSERT_NE (plugin, nullptr);

    using CS = juce::AudioChannelSet;
    struct Case
    {
        CS in, out;
        bool accepted;
    } cases[] = {
        { CS::mono(), CS::mono(), true },
        { CS::stereo(), CS::stereo(), true },
        { CS::mono(), CS::stereo(), true },
        { CS::stereo(), CS::mono(), false },
        { CS::create5point1(), CS::create5point1(), false },
    };

    // All cases run on the same instance, so each request starts from whichever layout was last
    // accepted.
    for (auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->setBusesLayout (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

namespace
{
// 32-bit float WAV, interleaved, as orvvix-cli reads and writes it (the host keeps no audio
// format code of its own).
bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, int rate)
{
    juce::MemoryOutputStream out;
    const int channels = audio.getNumChannels(), frames = audio.getNumSamples();
    // Four bytes per sample: 2 channels of 24064 frames give 192512 bytes.
    const auto dataBytes = (uint32_t) (channels * frames * 4);
    out.write ("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 bytes of "WAVE", 24 of format chunk and 8
    // of data header make 36.
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (3); // IEEE float
    out.writeShort ((short) channels);
    out.writeInt (rate);
    out.writeInt (rate * channels * 4);
    out.writeShort ((short) (channels * 4));
    out.writeShort (32);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            out.writeFloat (audio.getSample (ch, i));
    return file.replaceWithData (out.getData(), out.getDataSize());
}

// The samples of a float WAV's "data" chunk, deinterleaved; empty when it is not one.
juce::AudioBuffer<float> readFloatWav (const juce::File& file, int channels)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() < 12)
        return {};
    juce::MemoryInputStream in (bytes, false);
    // Steps over "RIFF", the size and "WAVE", 12 bytes in all, to the first chunk; their contents
    // are not checked.
    in.skipNextBytes (12);
    while (! in.isExhausted())
    {
        char id[4];
        in.read (id, 4);
        const int size = in.readInt();
        if (std::memcmp (id, "data", 4) != 0)
        {
            // RIFF chunks are padded to an even length, so a 5-byte chunk takes 6 bytes to skip.
            in.skipNextBytes (size + (size & 1));
            continue;
        }
        // The channel count is the caller's, not read from the format chunk, so it must match the
        // file; 192512 bytes at 2 channels give 24064 frames.
        const int frames = size / (4 * channels);
        juce::AudioBuffer<float> audio (channels, frames);
        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < channels; ++ch)
                audio.setSample (ch, i, in.readFloat());
        return audio;
    }
    return {};
}
} // namespace

TEST (HostLoad, ProcessesAfterPrepare)
{
    // Half a second of a tone through the hosted plug-in, and the same through orvvix-cli's
    // render (the processor without the VST3 wrapper): the plug-in plays the processor's sound.
    auto plugin = host::load (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    // No dispatch loop is run in this test, so the timer tick that loads the default preset does
    // not change the settings during the render.
    plugin->prepareToPlay (48000.0, 256);

    constexpr int length = 24064; // 94 blocks of 256
    juce::AudioBuffer<float> input (2, length);
    for (int i = 0; i < length; ++i)
    {
        const float v = 0.2f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * (float) i / 48000.0f);
        input.setSample (0, i, v);
        input.setSample (1, i, v);
    }
    // A deep copy: processing overwrites it in place, while the dry input is kept for the tool and
    // for the comparison.
    auto hosted = input;
    juce::MidiBuffer midi;
    for (int pos = 0; pos < length; pos += 256)
    {
        // The view refers to the samples of hosted from pos on without copying. The length is a
        // multiple of 256, so the last view ends exactly at the buffer's end.
        juce::AudioBuffer<float> view (hosted.getArrayOfWritePointers(), 2, pos, 256);
        plugin->processBlock (view, midi);
    }
    plugin->releaseResources();

    // createTempFile only picks an unused name; the folder itself is made on the next line.
    const auto folder = juce::File::createTempFile ("orv-hostload");
    ASSERT_TRUE (folder.createDirectory());
    const auto in = folder.getChildFile ("in.wav"), out = folder.getChildFile ("out.wav");
    ASSERT_TRUE (writeFloatWav (in, input, 48000));
    juce::ChildProcess cli;
    ASSERT_TRUE (cli.start (juce::StringArray { ORV_CLI_PATH, "render", "--in", in.getFullPathName(), "--out",
                                                out.getFullPathName(), "--layout", "2x2", "--block", "256" }));
    cli.waitForProcessToFinish (60000);
    ASSERT_EQ (cli.getExitCode(), 0u);
    const auto rendered = readFloatWav (out, 2);
    // The samples are already in memory, and deleting before the length check cleans up even if
    // that check fails.
    folder.deleteRecursively();
    ASSERT_EQ (rendered.getNumSamples(), length);

    double error = 0.0, signal = 0.0, change = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const double h = hosted.getSample (ch, i), r = rendered.getSample (ch, i), x = input.getSample (ch, i);
            ASSERT_TRUE (std::isfinite (h));
            // Energies summed over both channels: hosted against rendered, rendered alone, and
            // hosted against the dry input.
            error += (h - r) * (h - r);
            signal += r * r;
            change += (h - x) * (h - x);
        }
    // A mean square of 1.0e-5 is -50 dB.
    EXPECT_GT (signal / (2.0 * length), 1.0e-5) << "the plug-in sounds";
    // Below -100 dB the difference holds less than 1.0e-10 of the rendered energy. The 1.0e-30
    // keeps the logarithm finite when both outputs are identical.
    EXPECT_LT (10.0 * std::log10 ((error + 1.0e-30) / signal), -100.0) << "the hosted sound is the processor's";
    // The change must exceed a tenth of the rendered energy; an untouched input gives zero, whose
    // logarithm is minus infinity, and fails.
    EXPECT_GT (10.0 * std::log10 (change / signal), -10.0) << "and it is not the input passed through";
}
