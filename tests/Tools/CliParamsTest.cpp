// orvvix-cli is relied on by outside checks: its params table format is fixed.
#include <gtest/gtest.h>

#include "TestHelpers.h"

TEST (CliParams, PrintsAHeaderAnd102Rows)
{
    const auto r = testutil::runCli ({ "params" });
    EXPECT_EQ (r.exitCode, 0);
    const auto& out = r.out;
    auto lines = juce::StringArray::fromLines (out.trimEnd());
    ASSERT_EQ (lines.size(), 103);
    EXPECT_EQ (lines[0], "index\tid\tname\tgroup\tkind\tmin\tmax\tdefault\tinterval\tskew\tautomatable\tversionHint\tdefaultText");

    // The numbers are the printed form of float values, so a step of 0.01 appears as 0.00999999978
    // and must not be tidied.
    struct Row
    {
        int line;
        const char* text;
    } rows[] = {
        { 1, "1\tinputGain\tInput\tgeneral\tfloat\t-30\t30\t0\t0.00999999978\t1\t1\t0\t0.00 dB" },
        { 3, "3\tgateThreshold\tGate\tgeneral\tfloat\t-100\t0\t0\t0.100000001\t1\t1\t1\tOFF" },
        { 8, "8\tchannelSwitch\tAmp Selected\tamps\tbool\t0\t1\t0\t1\t1\t1\t0\tCLEAN" },
        { 46, "46\tdelayRackDivision\tECO Delay Division\tdelay\tchoice\t0\t13\t5\t1\t1\t1\t0\t1/4" },
        { 97, "97\tcabEqBypass\tEQ Power\teq\tbool\t0\t1\t1\t1\t1\t1\t0\tOff" },
        { 99, "99\thpfInputNew\tInput Hi-pass\tadvanced\tfloat\t10\t1000\t140\t1\t1\t0\t0\t140" },
    };
    for (auto& r : rows)
        EXPECT_EQ (lines[r.line], r.text);

    // This row is checked by cell, counted from 0, and its remaining columns are left open here.
    const auto cab1 = juce::StringArray::fromTokens (lines[72], "\t", "");
    EXPECT_EQ (cab1[1], "cab1Index");
    EXPECT_EQ (cab1[4], "int");
    EXPECT_EQ (cab1[10], "0"); // not automatable
}

TEST (CliParams, UnknownCommandIsAUsageError)
{
    EXPECT_EQ (testutil::runCli ({ "no-such-command" }).exitCode, 2);
    // An empty argument list gets the same code as an unknown command.
    EXPECT_EQ (testutil::runCli ({}).exitCode, 2);
}
