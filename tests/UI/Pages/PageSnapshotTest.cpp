// orvvix-cli snapshot of the four pages: sizes, and that one switch or one knob changes its
// page only inside its own rectangle. The page pictures are kept in build/snapshots/.
#include "PageTestSupport.h"

#include <cstdlib>

using namespace pagetest;
namespace lay = orvLAB::ui::layout;

namespace
{
// Climbs two levels from the tool's path, so build/bin/<tool> gives build and then
// build/snapshots. It only names the folder, so each test that writes there calls
// createDirectory() first.
juce::File snapshotFolder()
{
    // The tool lives in build/bin; the pictures go beside it.
    return juce::File (ORV_CLI_PATH).getParentDirectory().getParentDirectory().getChildFile ("snapshots");
}

// Runs the command line tool to write one page to out, then decodes that file again. A non-zero
// exit code is recorded but does not stop the call, and a file that cannot be decoded gives a null
// image, so callers must check isValid() before they read pixels.
juce::Image snapshot (const juce::File& out, const char* page, int scale, juce::StringArray sets = {})
{
    juce::StringArray args { "snapshot", "--page", page, "--scale", juce::String (scale), "--out",
                             out.getFullPathName(), "--settle-ms", "150" };
    // Each entry is an "id=value" string and gets a --set of its own, so an empty list leaves the
    // tool's arguments without any setting.
    for (const auto& s : sets)
        args.addArray ({ "--set", s });
    const auto run = testutil::runCli (args);
    EXPECT_EQ (run.exitCode, 0) << args.joinIntoString (" ");
    return juce::ImageFileFormat::loadFrom (out);
}

// The bounding box of the pixels that differ in the page area, in page coordinates.
juce::Rectangle<int> changedPageArea (const juce::Image& a, const juce::Image& b)
{
    // Stays empty when no pixel differs, which the caller reads as a setting that had no visible
    // effect.
    juce::Rectangle<int> box;
    // Rows above the page are skipped, so a change in the top band goes unseen. The band height is
    // not scaled, which makes the result right only for pictures taken at scale 1.
    for (int y = lay::topBandHeight; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
            {
                const juce::Rectangle<int> p (x, y - lay::topBandHeight, 1, 1);
                // Grows the box to the smallest one around both: differing pixels at (10, 5) and
                // (14, 9) give x 10, y 5 and a size of 5 by 5.
                box = box.isEmpty() ? p : box.getUnion (p);
            }
    return box;
}

struct Snapshots : ::testing::Test
{
    juce::File scratch = testutil::makeUniqueTempFolder ("orv-page-snapshots");
    ~Snapshots() override { scratch.deleteRecursively(); }
};
} // namespace

// Writes eight pictures, four pages at two scales, and leaves them on disk. Scale 1 must give 992
// by 720 and scale 2 must give 1984 by 1440.
TEST_F (Snapshots, EachPageAtScaleOneAndTwo)
{
    auto folder = snapshotFolder();
    folder.createDirectory();
    for (const char* page : { "pedals", "amp", "cab", "rack" })
        for (int scale : { 1, 2 })
        {
            const auto file = folder.getChildFile (juce::String (page) + "-x" + juce::String (scale) + ".png");
            const auto image = snapshot (file, page, scale);
            ASSERT_TRUE (image.isValid()) << page;
            EXPECT_EQ (image.getWidth(), 992 * scale) << page;
            EXPECT_EQ (image.getHeight(), 720 * scale) << page;
        }
}

TEST_F (Snapshots, OneSwitchOrKnobChangesItsPageOnlyInsideItsRectangle)
{
    struct Case
    {
        const char* page;
        const char* off;
        const char* on;
        lay::Rect area;
    };
    // Both ends of each pair are set explicitly, so no case depends on a parameter's default. The
    // last column is the only part of the page that may look different between them.
    const Case cases[] {
        { "pedals", "snapPedalOn=0", "snapPedalOn=1", lay::pedals::snapLed },
        { "pedals", "morsoPedalType=0", "morsoPedalType=1", lay::pedals::morsoTypeSwitch },
        { "rack", "delayRackOn=0", "delayRackOn=1", lay::rack::delayPowerSwitch },
        { "rack", "chorusRackPrePost=0", "chorusRackPrePost=1", lay::rack::chorusPrePostButton },
        { "rack", "reverbRackMix=0", "reverbRackMix=1", lay::rack::reverbMixKnob },
        { "pedals", "elegantePedalDrive=0", "elegantePedalDrive=10", lay::pedals::eleganteDriveKnob },
    };
    for (const auto& c : cases)
    {
        // Every case writes over the same two files. That works because snapshot() has already
        // decoded the picture into memory when it returns.
        const auto a = snapshot (scratch.getChildFile ("a.png"), c.page, 1, { c.off });
        const auto b = snapshot (scratch.getChildFile ("b.png"), c.page, 1, { c.on });
        ASSERT_TRUE (a.isValid() && b.isValid());
        const auto changed = changedPageArea (a, b);
        EXPECT_FALSE (changed.isEmpty()) << c.on;
        EXPECT_TRUE (rect (c.area).contains (changed)) << c.on << ": " << changed.toString();
    }
}

// The views the command line does not open: each amp channel with the advanced card open.
TEST_F (PageFixture, AmpChannelsWithTheAdvancedCardOpen)
{
    auto folder = snapshotFolder();
    folder.createDirectory();
    editor->selectTab (1);
    // Toggled once, outside the loop, so the card stays open for both channels; a toggle in each
    // round would close it again for the second picture.
    amp().toggleAdvancedPanel();
    for (bool crunch : { false, true })
    {
        set ("channelSwitch", crunch ? 1.0f : 0.0f);
        settle();
        for (int i = 0; i < 30; ++i)
            edtest::tick (*editor, clock);
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 2.0f);
        ASSERT_EQ (image.getWidth(), 1984);
        const auto file = folder.getChildFile (crunch ? "amp-crunch-card-x2.png" : "amp-clean-card-x2.png");
        // A FileOutputStream opens an existing file at its end, so without the delete a second run
        // would append its picture to the old one.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
    }
}
