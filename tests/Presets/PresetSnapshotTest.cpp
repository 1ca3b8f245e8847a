// orvvix-cli snapshot with the preset overlays: the popup under the bar, the prompt dimming
// the editor.
#include <gtest/gtest.h>

#include "TestHelpers.h"

#include <juce_graphics/juce_graphics.h>

namespace
{
juce::Image snapshot (const juce::File& folder, const juce::String& overlay)
{
    const auto out = folder.getChildFile (overlay + ".png");
    const auto run = testutil::runCli ({ "snapshot", "--out", out.getFullPathName(), "--overlay", overlay,
                                         "--settle-ms", "50" });
    EXPECT_EQ (run.exitCode, 0) << overlay << ": " << run.out;
    return juce::ImageFileFormat::loadFrom (out);
}

float brightness (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getBrightness(); }
} // namespace

TEST (PresetSnapshot, PresetOverlaysShowOverTheEditor)
{
    const auto folder = testutil::makeUniqueTempFolder ("orv-snapshot");
    const auto plain = snapshot (folder, "none");
    const auto popup = snapshot (folder, "presets");
    const auto prompt = snapshot (folder, "save-prompt");
    ASSERT_TRUE (plain.isValid() && popup.isValid() && prompt.isValid());
    EXPECT_EQ (popup.getBounds(), juce::Rectangle<int> (0, 0, 992, 720));

    // The popup hangs under the bar (272, 88, 448, 40): its card covers the amp there.
    EXPECT_NE (popup.getPixelAt (500, 400), plain.getPixelAt (500, 400));
    EXPECT_EQ (popup.getPixelAt (100, 600), plain.getPixelAt (100, 600)) << "nothing beside it";
    // The prompt dims the whole editor beside its card, what the editor paints over its
    // children (the selected tab's dot at (444, 24, 8, 8)) included.
    EXPECT_LT (brightness (prompt, 100, 600), brightness (plain, 100, 600));
    EXPECT_GT (brightness (plain, 448, 28), 0.95f);
    EXPECT_LT (brightness (prompt, 448, 28), 0.6f);
    folder.deleteRecursively();
}
