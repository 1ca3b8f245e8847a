// orvvix-cli's view of the embedded resources: `assets --list`, `assets --contact-sheet`,
// and the cab index range that `params` reports from the filled catalogue.
#include <gtest/gtest.h>

#include "TestHelpers.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace
{
// Runs the tool and reads its listings as tab-separated rows. Row 0 is the header, so a data row's
// position in the array equals the index printed in its first cell. Trailing whitespace is trimmed
// before splitting, since a final newline would otherwise count as one more, empty row and upset
// the exact row count.
juce::StringArray rowsOf (const juce::String& text)
{
    juce::StringArray rows;
    rows.addLines (text.trimEnd());
    return rows;
}
} // namespace

TEST (CliAssets, ListShowsTheTableInOrder)
{
    const auto r = testutil::runCli ({ "assets", "--list" });
    ASSERT_EQ (r.exitCode, 0);
    const auto rows = rowsOf (r.out);
    // This stops the test on a wrong count, because the checks below address rows by fixed
    // position.
    ASSERT_EQ (rows.size(), 1 + 118);
    EXPECT_EQ (rows[0], "index\tresource\tfile\tkind\tbytes\twidth\theight");
    EXPECT_EQ (rows[1], "1\tAMBER_I_wav\tAMBER I.wav\twav\t34428\t0\t0");
    EXPECT_EQ (rows[10], "10\tGOLD_II_wav\tGOLD II.wav\twav\t6646\t0\t0");
    EXPECT_TRUE (rows[27].startsWith ("27\t_80s_Banger_orv\t80s Banger.orv\torv\t"));
    EXPECT_EQ (rows[75], "75\tJostBlack_ttf\tJostBlack.ttf\tttf\t61692\t0\t0");
    EXPECT_TRUE (rows[79].startsWith ("79\tCAB_BG_png\tCAB_BG.png\tpng\t"));
    EXPECT_TRUE (rows[79].endsWith ("\t1488\t864"));
    EXPECT_TRUE (rows[86].endsWith ("\t1984\t1152"));
    EXPECT_TRUE (rows[118].startsWith ("118\tQEN_Z0_BG_png\tQEN_Z0_BG.png\tpng\t"));

    const auto defaultFile = juce::File (ORV_SOURCE_DIR).getChildFile ("Resources/Presets/Factory/Default.orv");
    // The size is read from the source file at run time, so editing the preset needs no change
    // here, but the embedded copy must have the same length as the file.
    EXPECT_EQ (rows[32], "32\tDefault_orv\tDefault.orv\torv\t" + juce::String (defaultFile.getSize()) + "\t0\t0");

    int kinds[4] = {};
    for (int i = 1; i < rows.size(); ++i)
    {
        // Cell 3 is the kind, and each comparison adds 0 or 1. The expected counts 26 + 35 + 53 +
        // 4 make 118, so no row can have a fifth kind.
        const auto kind = juce::StringArray::fromTokens (rows[i], "\t", "")[3];
        kinds[0] += kind == "wav";
        kinds[1] += kind == "orv";
        kinds[2] += kind == "png";
        kinds[3] += kind == "ttf";
    }
    EXPECT_EQ (kinds[0], 26);
    EXPECT_EQ (kinds[1], 35);
    EXPECT_EQ (kinds[2], 53);
    EXPECT_EQ (kinds[3], 4);
}

TEST (CliAssets, ContactSheetIsAnImageOfAllTheArt)
{
    // The temporary file is deleted when this object goes out of scope, also after a failed
    // assertion.
    juce::TemporaryFile sheet (".png");
    const auto r = testutil::runCli ({ "assets", "--contact-sheet", sheet.getFile().getFullPathName() });
    ASSERT_EQ (r.exitCode, 0);
    const auto image = juce::ImageFileFormat::loadFrom (sheet.getFile());
    ASSERT_TRUE (image.isValid());
    EXPECT_GT (image.getWidth(), 1000);
    EXPECT_GT (image.getHeight(), 1000);
}

TEST (CliAssets, BadArgumentsAreUsageErrors)
{
    // In order: no mode at all, a misspelt option, a surplus argument, and an option without its
    // file name.
    for (const auto& args : { juce::StringArray { "assets" }, juce::StringArray { "assets", "--lst" },
                              juce::StringArray { "assets", "--list", "extra" },
                              juce::StringArray { "assets", "--contact-sheet" } })
        EXPECT_EQ (testutil::runCli (args).exitCode, 2) << args.joinIntoString (" ");
}

// Both cab parameters must span 1 to 26, the number of wav rows in the asset list, while their
// defaults differ: 1 for the first and 7 for the second.
TEST (CliParams, CabIndicesRunOverTheShippedCatalogue)
{
    const auto r = testutil::runCli ({ "params" });
    ASSERT_EQ (r.exitCode, 0);
    int found = 0;
    for (auto& row : rowsOf (r.out))
    {
        const auto cells = juce::StringArray::fromTokens (row, "\t", "");
        // This also skips the header row, whose second cell is "id".
        if (cells[1] != "cab1Index" && cells[1] != "cab2Index")
            continue;
        ++found;
        EXPECT_EQ (cells[4], "int");
        EXPECT_EQ (cells[5], "1");
        EXPECT_EQ (cells[6], "26");
        EXPECT_EQ (cells[7], cells[1] == "cab1Index" ? "1" : "7");
        EXPECT_EQ (cells[10], "0"); // not automatable
    }
    // Without this count the test would pass if neither row were printed, as the checks inside the
    // loop would not run.
    EXPECT_EQ (found, 2);
}
