// orvvix-cli snapshot: the editor painted into a PNG of the promised size, and its exit codes.
#include "TestHelpers.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Runs the snapshot command into a temporary folder and checks what comes back: the pixel size of
// the written image on success, the exit code on refusal.
TEST (CliSnapshot, WritesTheEditorAtScaleOneAndTwo)
{
    const auto folder = testutil::makeUniqueTempFolder ("orvvix-snapshot");
    for (int scale : { 1, 2 })
    {
        const auto file = folder.getChildFile ("editor" + juce::String (scale) + ".png");
        // Page and scale change together, so two runs cover both pages and both scales.
        const auto run = testutil::runCli ({ "snapshot", "--out", file.getFullPathName(), "--scale", juce::String (scale),
                                             "--page", scale == 1 ? "rack" : "cab", "--settle-ms", "100" });
        ASSERT_EQ (run.exitCode, 0) << scale;
        const auto image = juce::ImageFileFormat::loadFrom (file);
        // The base size is 992 by 720, so scale 2 must give 1984 by 1440. An image that failed to
        // load has width 0 and fails here too.
        EXPECT_EQ (image.getWidth(), 992 * scale);
        EXPECT_EQ (image.getHeight(), 720 * scale);
    }
    folder.deleteRecursively();
}

TEST (CliSnapshot, ExitCodes)
{
    const auto folder = testutil::makeUniqueTempFolder ("orvvix-snapshot");
    const auto out = folder.getChildFile ("x.png").getFullPathName();
    // Code 2 stands for arguments that are refused. Code 1 is for the last case, where the
    // arguments are well formed but the output folder does not exist.
    const std::pair<juce::StringArray, int> cases[] {
        { { "snapshot" }, 2 },
        { { "snapshot", "--out", out, "--page", "amps" }, 2 },
        { { "snapshot", "--out", out, "--scale", "3" }, 2 },
        { { "snapshot", "--out", out, "--set", "noSuchParameter=1" }, 2 },
        { { "snapshot", "--out", out, "--overlay", "settings" }, 2 },
        { { "snapshot", "--out", folder.getChildFile ("missing/dir/x.png").getFullPathName(), "--settle-ms", "0" }, 1 },
    };
    for (const auto& [args, code] : cases)
        EXPECT_EQ (testutil::runCli (args).exitCode, code) << args.joinIntoString (" ");
    folder.deleteRecursively();
}
