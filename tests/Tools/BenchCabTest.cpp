// `bench --target cab`: the fixed keys, then the engine build time.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

// Runs the command-line tool as a child process and checks its text line by line, which pins both
// the order of the keys and the "key: value" form.
TEST (BenchCab, PrintsFixedKeysThenEngineBuildTime)
{
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { ORV_CLI_PATH, "bench", "--target", "cab", "--seconds", "1",
                                                  "--block", "64", "--max-block", "8192" },
                              juce::ChildProcess::wantStdOut));
    // Reading to the end first drains the pipe, so the child cannot block on a full one while the
    // test waits for it.
    const auto out = child.readAllProcessOutput();
    child.waitForProcessToFinish (120000);
    ASSERT_EQ (child.getExitCode(), 0u) << out;

    const auto lines = juce::StringArray::fromLines (out.trim());
    const char* keys[] = { "target", "realtime_factor", "cpu_ms_per_s", "block_us_median", "block_us_worst",
                           "engine_build_ms" };
    ASSERT_GE (lines.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (lines[i].startsWith (juce::String (keys[i]) + ": ")) << lines[i];
    EXPECT_EQ (lines[0], "target: cab");
    // Text that is no number converts to 0, so this also rejects an empty value.
    EXPECT_GT (lines[5].fromFirstOccurrenceOf (": ", false, false).getDoubleValue(), 0.0);
}
