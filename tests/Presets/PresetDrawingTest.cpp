// Text fitting, the folder icon and the tick mark, checked on painted pixels.
#include <gtest/gtest.h>

#include "Presets/PresetDrawing.h"
#include "UI/Fonts.h"

using namespace orvLAB::presets;

namespace
{
// Bounds of the pixels whose alpha is above the threshold; empty when there are none.
juce::Rectangle<int> inkBounds (const juce::Image& image, int threshold = 40)
{
    // The minimums start past the far edges and the maximums at -1, so the first inked pixel sets
    // all four, and x1 still below 0 means none was found. Both ends are inclusive, hence the + 1:
    // ink from x 3 to 7 is 5 wide.
    int x0 = image.getWidth(), y0 = image.getHeight(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > threshold)
            {
                x0 = juce::jmin (x0, x), y0 = juce::jmin (y0, y);
                x1 = juce::jmax (x1, x), y1 = juce::jmax (y1, y);
            }
    return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// Returns 0 only if no pixel was touched at all, which is stricter than an empty inkBounds with
// its threshold.
int maxAlpha (const juce::Image& image)
{
    int m = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            m = juce::jmax (m, (int) image.getPixelAt (x, y).getAlpha());
    return m;
}

// The image starts fully transparent, so any alpha found later comes from the drawing under test.
juce::Image blank (int w, int h) { return juce::Image (juce::Image::ARGB, w, h, true); }
} // namespace

TEST (PresetDrawing, TextIsCutWithAnEllipsisOnlyWhenTooWide)
{
    const juce::Font font (18.0f);
    const juce::String text ("Crunchy Rhythm Tone");
    const float full = measureTextWidth (font, text);
    ASSERT_GT (full, 0.0f);

    EXPECT_EQ (fitTextWithEllipsis (font, text, full + 1.0f), text);
    const auto cut = fitTextWithEllipsis (font, text, full * 0.6f);
    EXPECT_TRUE (cut.endsWith ("...")) << cut;
    EXPECT_TRUE (text.startsWith (cut.dropLastCharacters (3)));
    // The kept text and the dots are measured separately, and their sum has to fit the width.
    EXPECT_LE (measureTextWidth (font, cut.dropLastCharacters (3)) + measureTextWidth (font, "..."), full * 0.6f);
    // Two pixels can't hold even the dots, yet they are returned whole, so a result may be wider
    // than the width asked for.
    EXPECT_EQ (fitTextWithEllipsis (font, text, 2.0f), "...");
    EXPECT_EQ (measureTextWidth (font, "   "), 0.0f) << "white space carries no glyph bounds";
}

TEST (PresetDrawing, FittedTextIsCentredOnTheAreaBothWays)
{
    // The area starts at y 10, so its centre is at 20 for the first height and at 50 for the
    // second.
    for (float height : { 20.0f, 80.0f })
    {
        auto image = blank (300, 100);
        juce::Graphics g (image);
        g.setFont (juce::Font (21.0f));
        g.setColour (juce::Colours::white);
        const juce::Rectangle<float> area (20.0f, 10.0f, 260.0f, height);
        drawFittedText (g, "Default", area);

        const auto ink = inkBounds (image);
        ASSERT_FALSE (ink.isEmpty());
        EXPECT_NEAR (ink.toFloat().getCentreY(), area.getCentreY(), 1.5f) << height;
        EXPECT_NEAR (ink.toFloat().getCentreX(), area.getCentreX(), 1.5f) << height;
    }
}

TEST (PresetDrawing, ACutNameStaysOneLineWithinItsArea)
{
    // Words and a space before the cut: the ellipsis must not wrap onto a line of its own.
    const juce::String name ("A really long preset name that goes on and on and on");
    const auto font = getMontserratMediumFont (21.0f); // the bar's
    auto single = blank (600, 100);
    {
        juce::Graphics g (single);
        g.setFont (font);
        g.setColour (juce::Colours::white);
        // A capital and letters with descenders give the ink height of one full line, the
        // yardstick for the cut names below.
        drawFittedText (g, "Agp", { 20.0f, 0.0f, 560.0f, 100.0f });
    }
    const int lineHeight = inkBounds (single).getHeight();

    // Steps of 17 from 100 to 440 give 21 widths, so the cut falls at different places in the
    // name, between words as well as inside them.
    for (float width = 100.0f; width <= 440.0f; width += 17.0f)
    {
        auto image = blank (600, 100);
        juce::Graphics g (image);
        g.setFont (font);
        g.setColour (juce::Colours::white);
        const juce::Rectangle<float> area (20.0f, 0.0f, width, 100.0f);
        drawFittedText (g, name, area);
        const auto ink = inkBounds (image);
        ASSERT_FALSE (ink.isEmpty()) << width;
        // A second line would add far more than the 2 pixels allowed here.
        EXPECT_LE (ink.getHeight(), lineHeight + 2) << width;
        // The area begins at x 20; one pixel of leeway on each side allows for soft glyph edges.
        EXPECT_GE (ink.getX(), 19) << width;
        EXPECT_LE (ink.getRight(), (int) area.getRight() + 1) << width;
        EXPECT_NEAR (ink.toFloat().getCentreX(), area.getCentreX(), 6.0f) << width;
        const auto fitted = fitTextWithEllipsis (font, name, width);
        // White space has no glyph bounds, so the ink checks can't show a space left before the
        // dots; the text itself is checked.
        EXPECT_FALSE (fitted.dropLastCharacters (3).endsWithChar (' ')) << "\"" << fitted << "\"";
    }
}

TEST (PresetDrawing, NothingIsDrawnForEmptyTextOrAClippedContext)
{
    auto image = blank (100, 40);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        // The empty text comes first, while the clip is still open; after the clip is emptied it
        // could not show whether anything was drawn. The one alpha check below covers all three
        // calls.
        drawFittedText (g, "", { 0, 0, 100, 40 });
        g.reduceClipRegion (juce::Rectangle<int>());
        drawFittedText (g, "Lead", { 0, 0, 100, 40 });
        drawFolderIcon (g, { 0, 0, 40, 40 }, 1.0f);
    }
    EXPECT_EQ (maxAlpha (image), 0);
}

TEST (PresetDrawing, FolderIconSitsInTheCentredSquare)
{
    auto image = blank (40, 20);
    {
        juce::Graphics g (image);
        // The largest centred square in 40 by 20 is 20 wide and spans x 10 to 30; the limits of 9
        // and 31 allow one pixel of soft edge.
        drawFolderIcon (g, { 0, 0, 40, 20 }, 1.5f);
    }
    const auto ink = inkBounds (image);
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_NEAR (ink.toFloat().getCentreX(), 20.0f, 1.0f);
    EXPECT_GE (ink.getX(), 9);
    EXPECT_LE (ink.getRight(), 31);
    EXPECT_GE (maxAlpha (image), 250) << "alpha above 1 draws fully opaque";

    auto faint = blank (40, 20);
    {
        juce::Graphics g (faint);
        // A negative alpha must draw nothing, just as one above 1 is held at opaque.
        drawFolderIcon (g, { 0, 0, 40, 20 }, -1.0f);
    }
    EXPECT_EQ (maxAlpha (faint), 0);
}

TEST (PresetDrawing, TickLeavesTheColourWhite)
{
    auto image = blank (40, 40);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::red);
        drawTickMark (g, { 0, 0, 20, 20 });
        // Fills with whatever colour the tick mark left set, clear of the tick's own area. White
        // instead of the red set before shows that callers must set their colour again afterwards.
        g.fillRect (30, 30, 5, 5);
    }
    EXPECT_EQ (image.getPixelAt (32, 32), juce::Colours::white);
    EXPECT_FALSE (inkBounds (image.getClippedImage ({ 0, 0, 20, 20 })).isEmpty());
}
