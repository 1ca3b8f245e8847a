// The bench command's fixed output and the test phrase it plays: the phrase must be the
// same on every run (figures are compared across builds) and must look like a guitar.
#include <gtest/gtest.h>

#include "TestHelpers.h"

#include "TestPhrase.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
double rms (const std::vector<float>& x, double fromSeconds, double toSeconds, double rate)
{
    const auto a = (size_t) (fromSeconds * rate), b = std::min (x.size(), (size_t) (toSeconds * rate));
    double sum = 0.0;
    for (size_t i = a; i < b; ++i)
        sum += (double) x[i] * x[i];
    return b > a ? std::sqrt (sum / (double) (b - a)) : 0.0;
}
} // namespace

TEST (TestPhrase, IsDeterministicAndPrefixStable)
{
    const auto a = testphrase::render (48000.0, 48000 * 20);
    const auto b = testphrase::render (48000.0, 48000 * 20);
    const auto shortRender = testphrase::render (48000.0, 48000 * 3 + 17);
    ASSERT_EQ (a, b);
    ASSERT_TRUE (std::equal (shortRender.begin(), shortRender.end(), a.begin()));
}

TEST (TestPhrase, PlaysNotesAndGapsWithinFullScale)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto x = testphrase::render (rate, (int64_t) (rate * testphrase::phraseSeconds * 2));
        float peak = 0.0f;
        for (float v : x)
        {
            ASSERT_TRUE (std::isfinite (v));
            peak = std::max (peak, std::abs (v));
        }
        EXPECT_GT (peak, 0.25f);
        EXPECT_LT (peak, 0.99f); // the hard clamp never engages

        // Every bar with notes has signal; the damped half of bar 4 is silent enough for a gate.
        for (int bar : { 0, 1, 2, 4, 5, 6 })
            EXPECT_GT (rms (x, bar * 2.0, bar * 2.0 + 2.0, rate), 0.01) << "bar " << bar;
        EXPECT_LT (rms (x, 7.4, 8.0, rate), 1.0e-4);

        // The second pass differs from the first (new accents), at the same loudness.
        const auto first = rms (x, 0.0, 16.0, rate), second = rms (x, 16.0, 32.0, rate);
        EXPECT_NEAR (20.0 * std::log10 (second / first), 0.0, 1.5);
        EXPECT_NE (x[(size_t) (1.0 * rate)], x[(size_t) (17.0 * rate)]);
    }
}

TEST (BenchCommand, PrintsTheFixedKeysInOrder)
{
    const auto r = testutil::runCli ({ "bench", "--target", "processor", "--seconds", "1", "--block", "128" });
    ASSERT_EQ (r.exitCode, 0) << r.out;
    auto lines = juce::StringArray::fromLines (r.out.trim());
    const char* keys[] = { "target", "realtime_factor", "cpu_ms_per_s", "block_us_median", "block_us_worst" };
    ASSERT_GE (lines.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (lines[i].startsWith (juce::String (keys[i]) + ": ")) << lines[i];
    EXPECT_EQ (lines[0], "target: processor");
    EXPECT_GT (lines[1].fromFirstOccurrenceOf (": ", false, false).getDoubleValue(), 0.0);
}

TEST (BenchCommand, RefusesBadUsageWithExitTwo)
{
    const juce::StringArray cases[] = {
        { "bench", "--target", "nonsense" },
        { "bench", "--seconds", "abc" },
        { "bench", "--block", "0" },
        { "bench", "--layout", "3x3" },
        { "bench", "--set", "noSuchParameter=1" },
        { "bench", "--set", "inputGain=99" },
        { "bench", "--frobnicate" },
    };
    for (auto& args : cases)
        EXPECT_EQ (testutil::runCli (args).exitCode, 2) << args.joinIntoString (" ");
}

TEST (BenchCommand, ReportRunsEachCaseInAChildProcess)
{
    const auto r = testutil::runCli ({ "bench", "--target", "processor", "--seconds", "0.5", "--rate", "48000", "--block", "64",
                             "--layout", "1x2", "--report" });
    ASSERT_EQ (r.exitCode, 0) << r.out;
    // Narrowed to one layout, rate and block: one row for each of the two standard sounds.
    auto lines = juce::StringArray::fromLines (r.out.trim());
    ASSERT_EQ (lines.size(), 3);
    EXPECT_EQ (lines[0], "preset\tlayout\trate\tblock\tcpu_ms_per_s\trealtime_factor\tblock_us_median\tblock_us_worst\tpeak_rss_kib");
    const char* sounds[] = { "Default.orv", "heavy" };
    for (int row = 1; row <= 2; ++row)
    {
        auto cells = juce::StringArray::fromTokens (lines[row], "\t", "");
        ASSERT_EQ (cells.size(), 9);
        EXPECT_EQ (cells[0], sounds[row - 1]);
        EXPECT_EQ (cells[1], "1x2");
        EXPECT_EQ (cells[2], "48000");
        EXPECT_EQ (cells[3], "64");
        EXPECT_GT (cells[8].getLargeIntValue(), 1000); // a real process has more than 1 MiB resident
    }

    // Settings of one's own replace the two standard sounds.
    const auto own = testutil::runCli ({ "bench", "--target", "processor", "--seconds", "0.5", "--rate", "48000", "--block", "64",
                               "--layout", "1x1", "--set", "reverbRackOn=1", "--report" });
    ASSERT_EQ (own.exitCode, 0) << own.out;
    lines = juce::StringArray::fromLines (own.out.trim());
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[1].startsWith ("defaults+set\t1x1\t"));
}
