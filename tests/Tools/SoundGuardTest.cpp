// The sound guard: the CI excerpt still has the committed reference's levels, the check and
// the comparison notice a changed sound, and a comparison measures what it says.
#include <gtest/gtest.h>

#include "TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
// Runs the guard program on the command-line tool and judges it by exit code and report text.
// Levels are checked against one committed table and digests against another; each check is run
// once unchanged, where it must pass, and once with a small gain added, where it must fail. The
// compare test instead makes its own renders, alters one by a known factor with scaleWav, and
// reads the measured figures back through rowFor.
testutil::CliRun runGuard (const juce::StringArray& args)
{
    juce::StringArray command { ORV_SOUNDGUARD_PATH };
    command.addArray (args);
    return testutil::runProgram (command, true, 600000);
}

const juce::String reference = juce::String (ORV_SOURCE_DIR) + "/tools/sound/reference/features.tsv";
const juce::String digests = juce::String (ORV_SOURCE_DIR) + "/tools/sound/reference/digests.tsv";

// The row of a compare report for one render: its null and largest difference.
struct Row
{
    // These defaults mean that no row was found. A null of 0 dB and a negative difference match
    // none of the expected results, so a missing row fails the test.
    double nullDb = 0.0, maxDiff = -1.0;
};

// The key holds a tab itself, as in "48000\tFactory/Default", so rate and preset are cells 0 and 1
// and the figures follow in 2 and 3. The tab added at the end keeps a preset from matching a
// longer name that begins the same way.
Row rowFor (const juce::String& report, const juce::String& rateAndPreset)
{
    for (const auto& line : juce::StringArray::fromLines (report))
        if (line.startsWith (rateAndPreset + "\t"))
        {
            const auto f = juce::StringArray::fromTokens (line, "\t", "");
            return { f[2] == "-inf" ? -INFINITY : f[2].getDoubleValue(), f[3].getDoubleValue() };
        }
    return {};
}

// The file is rewritten in place. The function returns void because the ASSERT macros need that.
void scaleWav (const juce::File& file, float factor)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    const double rate = reader->sampleRate;
    // The reader keeps the file open, so it has to go before the file is deleted. Its sample rate
    // was copied first for the same reason.
    reader.reset();
    audio.applyGain (factor);
    // An output stream on an existing file appends to it, so without the delete the new audio
    // would land behind the old.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // At 32 bits the samples are written as floats, so halving them adds no quantising error to
    // the difference measured later. The writer owns the stream and completes the file when the
    // function returns.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, (unsigned) audio.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
} // namespace

TEST (SoundGuard, ExcerptKeepsTheReferenceLevels)
{
    const auto r = runGuard ({ "features", ORV_CLI_PATH, "--check", reference });
    EXPECT_EQ (r.exitCode, 0) << r.out;
    EXPECT_TRUE (r.out.trim().endsWith ("ok")) << r.out;
}

TEST (SoundGuard, HalfADecibelMoreFailsTheCheck)
{
    const auto r = runGuard ({ "features", ORV_CLI_PATH, "--check", reference, "--set", "outputGain=0.5" });
    EXPECT_EQ (r.exitCode, 1) << r.out;
    // The report must name the render, the channel and the measure that moved, not just fail.
    EXPECT_TRUE (r.out.contains ("48000/Factory/Default channel 0 rms")) << r.out;
}

// Every bit of the excerpts, in three layouts and blocks: a speed change must not move one.
TEST (SoundGuard, ExcerptKeepsTheReferenceBits)
{
    const auto r = runGuard ({ "digest", ORV_CLI_PATH, "--check", digests });
    // Exit code 3 is neither pass nor failure: the test is skipped, with the guard's own output as
    // the reason.
    if (r.exitCode == 3)
        GTEST_SKIP() << r.out;
    EXPECT_EQ (r.exitCode, 0) << r.out;
    EXPECT_TRUE (r.out.trim().endsWith ("ok")) << r.out;
}

TEST (SoundGuard, OneTenthOfADecibelChangesTheBits)
{
    // A gain of 0.1 dB is a factor of about 1.0116, a fifth of the decibel step used for the level
    // check.
    const auto r = runGuard ({ "digest", ORV_CLI_PATH, "--check", digests, "--set", "outputGain=0.1", "--only", "Factory/Default" });
    if (r.exitCode == 3)
        GTEST_SKIP() << r.out;
    EXPECT_EQ (r.exitCode, 1) << r.out;
    // Each configuration has to be reported, so a guard that stopped at the first mismatch would
    // fail here.
    for (const char* config : { "2x2/64 96000", "1x1/37 48000", "2x2/512 48000" })
        EXPECT_TRUE (r.out.contains (juce::String (config) + "/Factory/Default: ")) << r.out;
}

TEST (SoundGuard, CompareMeasuresNullAndLargestDifference)
{
    const auto dir = testutil::makeUniqueTempFolder ("orv-soundguard");
    const auto a = dir.getChildFile ("a"), b = dir.getChildFile ("b");
    const auto made = runGuard ({ "render", ORV_CLI_PATH, a.getFullPathName(), "--only", "Factory/Default.orv",
                                  "--only", "Factory/Tight Metal", "--rates", "48000", "--seconds", "1" });
    ASSERT_EQ (made.exitCode, 0) << made.out;
    // Folder b starts as an exact copy and then one of its two files is halved, so the comparison
    // has one identical and one changed pair with a known answer.
    ASSERT_TRUE (a.copyDirectoryTo (b));
    scaleWav (b.getChildFile ("48000/Factory/Tight Metal.wav"), 0.5f);

    // The cli side renders the way the folder was rendered, from the folder's phrase.
    const auto same = runGuard ({ "compare", a.getFullPathName(), ORV_CLI_PATH, "--fail-above", "-inf" });
    // With the limit at -inf a single differing sample would fail, while an identical pair has a
    // null of exactly -inf and is not above it.
    EXPECT_EQ (same.exitCode, 0) << same.out;
    EXPECT_TRUE (same.out.contains ("identical: 2 of 2")) << same.out;

    const auto half = runGuard ({ "compare", a.getFullPathName(), b.getFullPathName(), "--fail-above", "-60" });
    EXPECT_EQ (half.exitCode, 1) << half.out;
    EXPECT_EQ (rowFor (half.out, "48000\tFactory/Default").nullDb, -INFINITY) << half.out;
    const auto scaled = rowFor (half.out, "48000\tFactory/Tight Metal");
    // Halving leaves a difference of half the original, which relative to the original is 20 *
    // log10 (0.5), about -6.02 dB. That is above the limit of -60, hence exit code 1.
    EXPECT_NEAR (scaled.nullDb, 20.0 * std::log10 (0.5), 1.0e-4) << half.out;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (a.getChildFile ("48000/Factory/Tight Metal.wav")));
    ASSERT_NE (reader, nullptr);
    juce::Range<float> range[2];
    reader->readMaxLevels (0, reader->lengthInSamples, range, 2);
    // Each range holds a channel's lowest and highest sample, so negating the start finds peaks on
    // the negative side. The largest difference is half the peak: a peak of 0.8 would give 0.4.
    const float peak = juce::jmax (range[0].getEnd(), -range[0].getStart(), range[1].getEnd(), -range[1].getStart());
    EXPECT_NEAR (scaled.maxDiff, 0.5 * peak, 1.0e-6) << half.out;
    // The file is closed first, since an open one can keep the folder from being deleted on
    // Windows.
    reader.reset();
    dir.deleteRecursively();
}
