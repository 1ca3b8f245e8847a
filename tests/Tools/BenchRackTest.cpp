// bench's rack targets: each runs with the units it names, and an idle rack costs almost
// nothing next to a running reverb.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

namespace
{
// Starts the tool afresh for each measurement and turns its "key: value" lines into a string map
// that the tests query by key. The exit code joins the map under "exit". If the process cannot
// start, the map stays empty and each lookup gives an empty string, so the "exit" comparison
// fails.
juce::StringPairArray runBench (const juce::StringArray& extra)
{
    juce::StringArray command { ORV_CLI_PATH, "bench", "--seconds", "2" };
    command.addArray (extra);
    juce::ChildProcess child;
    juce::StringPairArray keys;
    if (! child.start (command, juce::ChildProcess::wantStdOut))
        return keys;
    const auto out = child.readAllProcessOutput();
    child.waitForProcessToFinish (120000);
    keys.set ("exit", juce::String ((int) child.getExitCode()));
    // Each line is split at its first ": " only, so a value may contain the separator itself.
    // Lines without one are ignored.
    for (auto& line : juce::StringArray::fromLines (out))
        if (line.contains (": "))
            keys.set (line.upToFirstOccurrenceOf (": ", false, false), line.fromFirstOccurrenceOf (": ", false, false));
    return keys;
}
} // namespace

TEST (BenchRackTargets, EachTargetRunsItsUnits)
{
    struct Case
    {
        juce::StringArray args;
        const char* target;
        const char* units;
    };
    // The last case shows that the target alone does not decide the units: a bare "rack" reports
    // "none", and the same target with three switches set lists all three.
    const Case cases[] = {
        { { "--target", "rack" }, "rack", "none" },
        { { "--target", "delay" }, "delay", "delay" },
        { { "--target", "reverb" }, "reverb", "reverb" },
        { { "--target", "chorus" }, "chorus", "chorus" },
        { { "--target", "rack", "--set", "delayRackOn=1", "--set", "reverbRackOn=1", "--set", "chorusRackOn=1" }, "rack",
          "delay,reverb,chorus" },
    };
    for (const auto& c : cases)
    {
        const auto keys = runBench (c.args);
        EXPECT_EQ (keys["exit"], "0") << c.args.joinIntoString (" ");
        EXPECT_EQ (keys["target"], c.target);
        EXPECT_EQ (keys["units_on"], c.units);
        EXPECT_GT (keys["realtime_factor"].getDoubleValue(), 1.0);
    }
}

TEST (BenchRackTargets, IdleUnitsCostAlmostNothing)
{
    const double idle = runBench ({ "--target", "rack" })["cpu_ms_per_s"].getDoubleValue();
    const double reverb = runBench ({ "--target", "reverb" })["cpu_ms_per_s"].getDoubleValue();
    // The limit is relative because absolute times depend on the machine. If the reverb takes 20
    // ms/s, the idle rack must stay below 1 ms/s.
    EXPECT_LT (idle, 0.05 * reverb) << "idle " << idle << " ms/s, reverb " << reverb << " ms/s";
}
