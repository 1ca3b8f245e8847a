// orvvix-cli state and preset commands: exit codes and outputs that outside checks rely on.
#include <gtest/gtest.h>

#include "TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// Drives the state, preset and render commands through files in a temporary folder that lives as
// long as the Cli object. An argument that starts with "@" is rewritten to a full path in that
// folder, so "@a.bin" passed to run and file ("a.bin") name the same file. The tests chain
// commands this way: one writes a file, the next reads it or a test inspects it directly. The exit
// code is overwritten by each run, so it has to be checked before the next one.
struct Cli
{
    // createTempFile only picks an unused name and creates nothing, so the folder has to be made
    // explicitly.
    Cli() : dir (juce::File::createTempFile ("orv-cli")) { dir.createDirectory(); }
    ~Cli() { dir.deleteRecursively(); }

    // The arguments are taken by value because the loop rewrites them in place.
    juce::String run (juce::StringArray args, int& exitCode)
    {
        // Relative file arguments are resolved in the test's folder.
        for (auto& a : args)
            if (a.startsWith ("@"))
                a = dir.getChildFile (a.substring (1)).getFullPathName();
        const auto r = testutil::runCli (args);
        exitCode = r.exitCode;
        return r.out;
    }
    juce::File file (const char* name) const { return dir.getChildFile (name); }
    juce::File dir;
};

// The exit code is dropped here, so a test that needs it calls run directly.
juce::String stateText (Cli& cli, const char* file)
{
    int code = -1;
    return cli.run ({ "state", "xml", juce::String ("@") + file }, code);
}
} // namespace

TEST (CliState, SaveLoadAndXml)
{
    Cli cli;
    int code = -1;
    EXPECT_EQ (cli.run ({ "state", "save", "@a.bin", "--set", "eq60=3", "--set", "delayRackOn=1" }, code), "");
    ASSERT_EQ (code, 0);
    cli.run ({ "state", "load", "@a.bin", "--save", "@b.bin" }, code);
    ASSERT_EQ (code, 0);
    juce::MemoryBlock a, b;
    cli.file ("a.bin").loadFileAsData (a);
    cli.file ("b.bin").loadFileAsData (b);
    // Comparing bytes is stricter than comparing values: a load that reordered or reformatted
    // anything would show up here.
    EXPECT_TRUE (a == b) << "state save, load and save again give the same bytes";
    EXPECT_EQ (stateText (cli, "a.bin"), stateText (cli, "b.bin"));

    const auto xml = cli.run ({ "state", "xml", "@a.bin" }, code);
    EXPECT_EQ (code, 0);
    EXPECT_TRUE (xml.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    // The XML is printed with bare LF line ends, unlike the preset text, which has CR LF.
    EXPECT_FALSE (xml.containsChar ('\r'));
    EXPECT_TRUE (xml.contains ("<PARAM id=\"eq60\" value=\"3.0\"/>"));
    EXPECT_TRUE (xml.contains ("<PARAM id=\"delayRackOn\" value=\"1.0\"/>"));
}

TEST (CliState, RefusalsAndUsageErrors)
{
    Cli cli;
    cli.file ("junk.bin").replaceWithText ("junk");
    // The block is zero-filled and 4194404 bytes long, 100 more than 4 MiB.
    juce::MemoryBlock big (4 * 1024 * 1024 + 100, true);
    cli.file ("big.bin").replaceWithData (big.getData(), big.getSize());

    struct Case
    {
        juce::StringArray args;
        // Code 2 covers wrong usage and files that do not exist, code 1 a file that was found but
        // whose content is refused. For "state load", missing.bin gives 2 and junk.bin gives 1.
        int code;
    } cases[] = {
        { { "state", "load", "@junk.bin" }, 1 },
        { { "state", "load", "@big.bin" }, 1 },
        { { "state", "xml", "@junk.bin" }, 1 },
        { { "state", "load", "@missing.bin" }, 2 },
        { { "state", "save", "@x.bin", "--set", "nope=1" }, 2 },
        { { "state", "save", "@x.bin", "--set", "eq60=99" }, 2 },
        { { "state", "save", "@x.bin", "--preset", "@missing.orv" }, 2 },
        { { "state", "save", "@x.bin", "--preset", "@junk.bin" }, 1 },
        { { "state", "frobnicate" }, 2 },
        { { "state" }, 2 },
        { { "preset", "check", "@missing.orv" }, 2 },
        { { "preset", "check", "@junk.bin" }, 1 },
        { { "preset" }, 2 },
    };
    for (auto& c : cases)
    {
        int code = -1;
        cli.run (c.args, code);
        EXPECT_EQ (code, c.code) << c.args.joinIntoString (" ");
    }
}

TEST (CliState, PresetBuildCheckAndPresetOption)
{
    Cli cli;
    int code = -1;
    const auto text = cli.run ({ "preset", "build", "--set", "eq4k=-2.5", "--set", "reverbRackOn=1" }, code);
    ASSERT_EQ (code, 0);

    // The expected text comes from a processor in this process with the same two parameters set,
    // so there is no stored document to keep in step with the format.
    OrvVixAmpAudioProcessor p;
    testutil::setPlain (p, "eq4k", -2.5f);
    testutil::setPlain (p, "reverbRackOn", 1.0f);
    auto tree = p.getValueTreeState().copyState();
    EXPECT_EQ (text, p.buildPresetDocument (tree)) << "the builder's text, unchanged (CR LF)";

    // The explicit "\n" matters: by default replaceWithText writes CR LF line ends. With it the
    // file has LF only, which shows that the check accepts a preset in that form.
    cli.file ("tone.orv").replaceWithText (text.replace ("\r\n", "\n"), false, false, "\n");
    EXPECT_EQ (cli.run ({ "preset", "check", "@tone.orv" }, code), "ok\n");
    EXPECT_EQ (code, 0);

    // Renaming one id makes a preset that is well formed but names an unknown parameter. The
    // message must quote that id.
    cli.file ("bad.orv").replaceWithText (text.replace ("eq4k", "eq3k"));
    const auto rejected = cli.run ({ "preset", "check", "@bad.orv" }, code);
    EXPECT_EQ (code, 1);
    EXPECT_TRUE (rejected.startsWith ("rejected: ")) << rejected;
    EXPECT_TRUE (rejected.contains ("eq3k")) << rejected;

    // --preset loads first, --set applies after it.
    cli.run ({ "state", "save", "@s.bin", "--preset", "@tone.orv", "--set", "eq60=1" }, code);
    ASSERT_EQ (code, 0);
    const auto xml = cli.run ({ "state", "xml", "@s.bin" }, code);
    // The first two values come from the preset and the third from --set, so finding all three
    // shows that neither source wiped out the other.
    EXPECT_TRUE (xml.contains ("<PARAM id=\"eq4k\" value=\"-2.5\"/>"));
    EXPECT_TRUE (xml.contains ("<PARAM id=\"reverbRackOn\" value=\"1.0\"/>"));
    EXPECT_TRUE (xml.contains ("<PARAM id=\"eq60\" value=\"1.0\"/>"));
    // The stored path is the bare name, without folder or extension.
    EXPECT_TRUE (xml.contains ("currentPresetPath=\"tone\""));
}

// Only exit codes and the existence of the output are checked, so 4800 samples of silence, 0.1 s
// at 48 kHz, are enough input.
TEST (CliState, PresetOptionOfRender)
{
    Cli cli;
    int code = -1;
    const auto text = cli.run ({ "preset", "build", "--set", "eq60=2" }, code);
    cli.file ("tone.orv").replaceWithText (text.replace ("\r\n", "\n"), false, false, "\n");
    cli.file ("junk.orv").replaceWithText ("junk");
    juce::AudioBuffer<float> silence (1, 4800);
    silence.clear();
    {
        juce::WavAudioFormat wav;
        // The release converts the file stream to the base class pointer type that createWriterFor
        // takes.
        std::unique_ptr<juce::OutputStream> out (cli.file ("in.wav").createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (out.get(), 48000.0, 1, 24, {}, 0));
        ASSERT_NE (w, nullptr);
        // A writer that was created owns the stream, so it must be let go here or it would be
        // deleted twice. Had creation failed, the assertion above would have returned with the
        // stream still owned by out.
        out.release();
        // The writer is destroyed at the end of this block, which completes and closes the file
        // before render reads it.
        w->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
    }

    cli.run ({ "render", "--in", "@in.wav", "--out", "@out.wav", "--preset", "@tone.orv" }, code);
    EXPECT_EQ (code, 0);
    EXPECT_TRUE (cli.file ("out.wav").existsAsFile());
    cli.run ({ "render", "--in", "@in.wav", "--out", "@out2.wav", "--preset", "@missing.orv" }, code);
    // The split is the same as for the state commands: 2 for a missing preset, 1 for one with
    // refused content.
    EXPECT_EQ (code, 2);
    cli.run ({ "render", "--in", "@in.wav", "--out", "@out3.wav", "--preset", "@junk.orv" }, code);
    EXPECT_EQ (code, 1);
}
