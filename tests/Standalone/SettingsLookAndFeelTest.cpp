/*
 * Tests a JUCE look-and-feel by calling its draw methods directly on off-screen images and
 * comparing single pixels with the expected colours. The images start fully transparent, so alpha
 * 0 in a result means that nothing was painted at that spot, and text can be found by its alpha
 * alone. State that a draw method takes as an argument (highlighted, ticked) is passed in, while
 * state that it reads from the component (toggle state, enabled, hover property) is set on the
 * component before the drawing. Other tests ask for colours, menu sizes, menu parents and meter
 * values without drawing.
 */
#include <gtest/gtest.h>

#include "Standalone/SettingsLookAndFeel.h"

#include <cmath>

using namespace juce::orvvix_standalone;

namespace
{
const juce::Colour body (0xFF282828), accent (0xFFD368AC), light (0xFFE6E7E8), red (0xFF952020);

juce::Image render (int w, int h, const std::function<void (juce::Graphics&)>& paint)
{
    // The last argument clears the image to transparent, which every "alpha is 0" check relies on.
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

// Premultiplied pixels read back within one step per channel.
testing::AssertionResult near (juce::Colour actual, juce::Colour expected)
{
    // Storing a translucent colour premultiplied loses precision: channel 40 at alpha 115 is kept
    // as 40 * 115 / 255 = 18 and comes back as 18 * 255 / 115 = 39.9, so an exact comparison could
    // fail by one.
    const auto d = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };
    if (d (actual.getAlpha(), expected.getAlpha()) <= 1 && d (actual.getRed(), expected.getRed()) <= 1
        && d (actual.getGreen(), expected.getGreen()) <= 1 && d (actual.getBlue(), expected.getBlue()) <= 1)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << actual.toString() << " is not " << expected.toString();
}

// The largest alpha among the pixels of a region (text drawn in one colour).
int maxAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    // An empty area gives 0. A filled background counts just as text does, so the area must leave
    // out boxes and highlights.
    int a = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            a = juce::jmax (a, (int) image.getPixelAt (x, y).getAlpha());
    return a;
}
} // namespace

TEST (SettingsLookAndFeel, SetsItsColourTable)
{
    SettingsLookAndFeel look;
    const juce::uint32 white = 0xFFFFFFFF, none = 0x00000000;
    const std::pair<int, juce::uint32> table[] = {
        { juce::ResizableWindow::backgroundColourId, 0xFF1A1A1A },
        { juce::Label::textColourId, 0xFFE6E7E8 },
        { juce::Label::backgroundColourId, none },
        { juce::TextButton::textColourOffId, white },
        { juce::TextButton::textColourOnId, white },
        { juce::ComboBox::backgroundColourId, 0xFF282828 },
        { juce::ComboBox::textColourId, white },
        { juce::ComboBox::outlineColourId, none },
        { juce::ComboBox::focusedOutlineColourId, 0xFFD368AC },
        { juce::ComboBox::arrowColourId, white },
        { juce::PopupMenu::backgroundColourId, 0xFF282828 },
        { juce::PopupMenu::textColourId, white },
        { juce::PopupMenu::highlightedTextColourId, white },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xFF4C4C4C },
        { juce::ListBox::backgroundColourId, 0xFF1A1A1A },
        { juce::ListBox::outlineColourId, none },
        { juce::ScrollBar::trackColourId, 0xFF4C4C4C },
        { juce::ScrollBar::thumbColourId, 0xD9D368AC },
        { juce::ToggleButton::textColourId, 0xFFE6E7E8 },
        { juce::ToggleButton::tickColourId, 0xFFD368AC },
        { juce::ToggleButton::tickDisabledColourId, 0xFF8A8A8A },
    };
    // std::hex prints the id of a failing entry in hexadecimal, the form JUCE declares its colour
    // ids in.
    for (const auto& [id, argb] : table)
        EXPECT_EQ (look.findColour (id).getARGB(), argb) << std::hex << id;
    EXPECT_EQ (look.getPopupMenuBorderSize(), 0);
    EXPECT_EQ (look.getPopupMenuFont().getHeight(), 15.0f);
}

TEST (SettingsLookAndFeel, ChannelToggleBoxMarkAndText)
{
    SettingsLookAndFeel look;
    juce::ToggleButton toggle ("Out 1");
    toggle.setLookAndFeel (&look);
    toggle.setSize (144, 24);
    const auto draw = [&] (bool on, bool highlighted)
    {
        // drawToggleButton has no argument for on or off and takes it from the button, so the
        // state must be set before rendering.
        toggle.setToggleState (on, juce::dontSendNotification);
        return render (144, 24, [&] (auto& g) { look.drawToggleButton (g, toggle, highlighted, false); });
    };
    const auto off = draw (false, false), on = draw (true, false), hovered = draw (false, true);
    // Column 12 runs through the middle of both squares. The box covers rows 2 to 21 and the mark
    // rows 4 to 19, so rows 1, 2, 3, 4 and 20 lie right at their edges, where a shift of one pixel
    // shows.
    EXPECT_EQ (off.getPixelAt (12, 2), body);   // the 20 x 20 box at (2, 2)
    EXPECT_EQ (off.getPixelAt (12, 1).getAlpha(), 0);
    EXPECT_EQ (off.getPixelAt (12, 12), body);
    EXPECT_EQ (on.getPixelAt (12, 12), accent); // the 16 x 16 mark at (4, 4)
    EXPECT_EQ (on.getPixelAt (12, 4), accent);
    EXPECT_EQ (on.getPixelAt (12, 3), body);
    EXPECT_EQ (on.getPixelAt (12, 20), body);
    // White at alpha 20 lifts each channel of the body from 40 to about 40 + 215 * 20 / 255 = 57.
    EXPECT_TRUE (near (hovered.getPixelAt (12, 12), body.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 20))));
    // The text starts at x 24, in the toggle's text colour.
    EXPECT_EQ (maxAlpha (off, { 22, 0, 2, 24 }), 0);
    // A value above 200 needs a pixel that a letter covers almost fully, not just a faint edge.
    EXPECT_GT (maxAlpha (off, { 24, 0, 40, 24 }), 200);
    toggle.setLookAndFeel (nullptr);
}

// True when the rightmost 6 columns of ink in the image lie in its lower half only: the
// text ended in "..." rather than in a cut letter.
bool endsInDots (const juce::Image& image)
{
    // Finds the rightmost column with clear ink; alpha up to 100 is taken for a soft edge and
    // skipped. The loop ends at the first hit, and a blank image leaves -1.
    int right = -1;
    for (int x = image.getWidth() - 1; x >= 0 && right < 0; --x)
        if (maxAlpha (image, { x, 0, 1, image.getHeight() }) > 100)
            right = x;
    // Checks the columns from right - 6 to right over the upper rows, 0 to 12 in an image 24 high.
    // Any clear ink there means a letter and not dots. An image without ink gives false.
    return right > 6 && maxAlpha (image, { right - 6, 0, 7, image.getHeight() / 2 + 1 }) <= 100;
}

TEST (SettingsLookAndFeel, NamesTooLongForTheirPlaceEndInAnEllipsis)
{
    SettingsLookAndFeel look;
    // W fills the full height of a capital, so a name that ends in a whole or cut W has ink in the
    // upper half and cannot pass for dots.
    const juce::String longName ("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    juce::ToggleButton toggle;
    toggle.setSize (144, 24);
    juce::ComboBox box;
    box.setSize (330, 32);
    juce::Label label;
    // Gives the label its bounds inside the combo box; the label image below takes its size from
    // them, so this has to come first.
    look.positionComboBoxText (box, label);
    for (const auto& text : { longName, juce::String ("WWW") })
    {
        SCOPED_TRACE (text);
        toggle.setButtonText (text);
        label.setText (text, juce::dontSendNotification);
        const auto toggleImage = render (144, 24, [&] (auto& g) { look.drawToggleButton (g, toggle, false, false); });
        const auto labelImage = render (label.getWidth(), label.getHeight(), [&] (auto& g) { look.drawLabel (g, label); });
        const bool tooLong = text == longName;
        // Cutting at x 24 removes the toggle's box, whose solid fill would count as ink.
        EXPECT_EQ (endsInDots (toggleImage.getClippedImage ({ 24, 0, 120, 24 })), tooLong);
        EXPECT_EQ (endsInDots (labelImage), tooLong);
    }
}

TEST (SettingsLookAndFeel, ComboBoxBodyChevronAndDisabledState)
{
    SettingsLookAndFeel look;
    juce::ComboBox box;
    box.setLookAndFeel (&look);
    box.setSize (200, 32);
    // The button rectangle is passed as zeros, so the chevron's place has to follow from the width
    // and height.
    const auto draw = [&] { return render (200, 32, [&] (auto& g) { look.drawComboBox (g, 200, 32, false, 0, 0, 0, 0, box); }); };

    auto image = draw();
    EXPECT_EQ (image.getPixelAt (100, 4), body);
    // The chevron's middle, fully covered by its 1.8-pixel stroke: white at 0.95 over the body.
    const auto chevron = image.getPixelAt (200 - 19, 18);
    // 0.95 * 255 is 242 of white, and the remaining 13 / 255 of the body's 40 adds 2, which makes
    // 244.
    EXPECT_NEAR (chevron.getRed(), 242 + 40 * 13 / 255, 3);
    EXPECT_EQ (image.getPixelAt (100, 0), body); // no outline without focus

    // drawComboBox has no hover argument; the strength of the tint travels as a property of the
    // component, and 1.0 gives the full hover colour. It stays set for the disabled case below,
    // which shows that a disabled box ignores it.
    box.getProperties().set ("orv_hover_alpha", 1.0);
    EXPECT_EQ (draw().getPixelAt (100, 4), juce::Colour (0xFF4C4C4C));

    // Disabled: body at alpha 115, chevron at 89 over it, no hover tint.
    box.setEnabled (false);
    image = draw();
    EXPECT_TRUE (near (image.getPixelAt (100, 4), body.withAlpha ((juce::uint8) 115)));
    // Two translucent layers combine as top + bottom * (1 - top): 89 + 115 * (1 - 89 / 255) is
    // about 164.
    const float chevronAlpha = 89.0f / 255.0f, bodyAlpha = 115.0f / 255.0f;
    EXPECT_NEAR (image.getPixelAt (200 - 19, 18).getAlpha(), 255.0f * (chevronAlpha + bodyAlpha * (1.0f - chevronAlpha)), 3.0f);
    box.setLookAndFeel (nullptr);
}

TEST (SettingsLookAndFeel, PopupMenuItemsAndTheirSizes)
{
    SettingsLookAndFeel look;
    const juce::Rectangle<int> area (0, 0, 200, 30);
    // The separator flag comes last here so that it can default to false, while drawPopupMenuItem
    // takes it before the other flags.
    const auto item = [&] (bool active, bool highlighted, bool ticked, bool separator = false)
    {
        return render (200, 30, [&] (auto& g)
        { look.drawPopupMenuItem (g, area, separator, active, highlighted, ticked, false, "48000 Hz", {}, nullptr, nullptr); });
    };
    // A ticked item: an 8-pixel dot at the left of its text area, the text still centred.
    const auto ticked = item (true, false, true), plain = item (true, false, false);
    // Eight rows centred on y 15 are rows 11 to 18, so row 10 is the first one above the dot.
    EXPECT_EQ (ticked.getPixelAt (27, 15), juce::Colours::white);
    EXPECT_EQ (ticked.getPixelAt (27, 10).getAlpha(), 0);
    EXPECT_EQ (plain.getPixelAt (27, 15).getAlpha(), 0);
    EXPECT_EQ (maxAlpha (ticked, { 60, 0, 80, 30 }), maxAlpha (plain, { 60, 0, 80, 30 }));

    // Highlighted: the rounded fill inside a 6 / 2 pixel margin; never for an inactive item.
    EXPECT_EQ (item (true, true, false).getPixelAt (12, 15), juce::Colour (0xFF4C4C4C));
    EXPECT_EQ (item (true, true, false).getPixelAt (3, 15).getAlpha(), 0);
    const auto inactive = item (false, true, false);
    EXPECT_EQ (inactive.getPixelAt (12, 15).getAlpha(), 0);
    // With no highlight fill, the text is the only ink in the row, so the whole area can be
    // scanned: 102 is 0.4 of 255.
    EXPECT_NEAR (maxAlpha (inactive, area), 102, 2);
    EXPECT_EQ (item (true, false, false, true).getPixelAt (100, 15), juce::Colour (0xFF4C4C4C));

    int w = 0, h = 0;
    // Both sizes are returned through w and h. The 0 sets no standard item height, so the heights
    // 30 and 10 come from the look itself.
    look.getIdealPopupMenuItemSize ("48000 Hz", false, 0, w, h);
    EXPECT_EQ (h, 30);
    EXPECT_EQ (w, juce::Font (look.getPopupMenuFont()).getStringWidth ("48000 Hz") + 2 * 20 + 42);
    look.getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (h, 10);
}

TEST (SettingsLookAndFeel, MenusOpenInsideTheWindowContent)
{
    SettingsLookAndFeel look;
    juce::DocumentWindow window ("w", juce::Colours::black, 0, false);
    juce::Component content, row, target;
    window.setContentNonOwned (&content, false);
    content.addChildComponent (row);
    row.addChildComponent (target);
    using Options = juce::PopupMenu::Options;
    // The target sits two levels below the content, so the search has to climb past the row and
    // stop just below the window.
    EXPECT_EQ (look.getParentComponentForMenuOptions (Options().withTargetComponent (&target)), &content);

    juce::Component loose, looseChild, elsewhere;
    loose.addChildComponent (looseChild);
    // Without a window the topmost ancestor is used, which for a component with no parent is the
    // component itself.
    EXPECT_EQ (look.getParentComponentForMenuOptions (Options().withTargetComponent (&looseChild)), &loose);
    EXPECT_EQ (look.getParentComponentForMenuOptions (Options().withTargetComponent (&loose)), &loose);
    // A parent named in the options wins over any search.
    EXPECT_EQ (look.getParentComponentForMenuOptions (Options().withParentComponent (&elsewhere)), &elsewhere);

    juce::ComboBox box;
    juce::Label label;
    row.addChildComponent (box);
    EXPECT_EQ (look.getOptionsForComboBoxPopupMenu (box, label).getParentComponent(), &content);
    // The window does not own the content, a local declared after it and so destroyed before it;
    // detach it while both still exist.
    window.clearContentComponent();
}

TEST (SettingsLookAndFeel, ScrollBarDrawsOnlyItsThumb)
{
    SettingsLookAndFeel look;
    juce::ScrollBar bar (true);
    // The thumb spans rows 20 to 59. Its position and size come from the arguments, so the bar
    // needs no bounds of its own.
    const auto image = render (12, 100, [&] (auto& g) { look.drawScrollbar (g, bar, 0, 0, 12, 100, true, 20, 40, true, true); });
    EXPECT_TRUE (near (image.getPixelAt (6, 40), accent.withAlpha ((juce::uint8) 217)));
    EXPECT_EQ (image.getPixelAt (6, 21).getAlpha(), 0); // 2 pixels inside the thumb
    EXPECT_EQ (image.getPixelAt (6, 90).getAlpha(), 0); // no track
    EXPECT_EQ (image.getPixelAt (1, 40).getAlpha(), 0);
}

TEST (SettingsLookAndFeel, LevelMeterLightsItsSegments)
{
    SettingsLookAndFeel look;
    // Seven segments and six gaps of 5 pixels fill 108 of the 110 pixels, leaving 1 at each side:
    // 78 / 7 is about 11.14 per segment.
    const float segmentWidth = (108.0f - 30.0f) / 7.0f;
    const auto colours = [&] (float level)
    {
        const auto image = render (110, 24, [&] (auto& g) { look.drawLevelMeter (g, 110, 24, level); });
        std::vector<juce::Colour> c;
        // Samples the middle of each segment at half height: x is 6 for the first and 103 for the
        // last.
        for (int i = 0; i < 7; ++i)
            c.push_back (image.getPixelAt ((int) (1.0f + (float) i * (segmentWidth + 5.0f) + segmentWidth / 2.0f), 12));
        return c;
    };
    struct Case
    {
        const char* what;
        float level;
        int lit;
    };
    const Case cases[] = {
        { "silence", 0.0f, 0 },
        { "-60 dB", 0.001f, 1 },
        { "full scale", 1.0f, 7 },
        { "above full scale", 4.0f, 7 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The same converted value goes to the count and to the drawing, so the two must agree.
        // Silence becomes 0.0215, and 0.0215 * 7 = 0.15 lights nothing; -60 dB becomes 0.1, and
        // 0.7 lights one.
        const float drawn = StandaloneInputLevelMeter::displayedValue (c.level);
        EXPECT_EQ (SettingsLookAndFeel::litSegments (drawn), c.lit);
        // Segments from index lit upwards keep the body colour, and the seventh turns red, which
        // happens only when all are lit.
        const auto segments = colours (drawn);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (segments[(size_t) i], i >= c.lit ? body : (i == 6 ? red : light)) << i;
    }
    // Both values fit a cube root: 0.1 cubed is 0.001, and 0.0215 cubed is about 0.00001, so
    // silence is shown as a small floor instead of 0.
    EXPECT_NEAR (StandaloneInputLevelMeter::displayedValue (0.0f), 0.0215f, 0.0001f);
    EXPECT_NEAR (StandaloneInputLevelMeter::displayedValue (0.001f), 0.1f, 1e-5f);
    // A negative value is held at 0 segments, and 3.4 segments' worth lights 3.
    EXPECT_EQ (SettingsLookAndFeel::litSegments (-1.0f), 0);
    EXPECT_EQ (SettingsLookAndFeel::litSegments (3.4f / 7.0f), 3);
}
