// The preset bar: layout, mouse-down actions, the popup's hover hold and the outline.
#include <gtest/gtest.h>

#include "Presets/HoverFader.h"
#include "Presets/PresetBar.h"
#include "UI/Palette.h"
#include "../UI/UiTestSupport.h"

using namespace orvLAB::presets;

namespace
{
// Exercises the preset bar without a window: mouse events go straight to its buttons, a recording
// owner notes the calls that come back, and colours are read from a painted image. The popup flag
// is shared state outside the bar, and the bar takes notice of it when painted, so the hover test
// sets the flag, paints, and then steps the fades by hand.
struct RecordingOwner : PresetBar::Owner
{
    juce::StringArray calls;
    void showSavePrompt() override { calls.add ("save"); }
    void loadPreviousPreset() override { calls.add ("previous"); }
    void loadNextPreset() override { calls.add ("next"); }
    void displayButtonPressed() override { calls.add ("display"); }
};

struct BarFixture : ::testing::Test
{
    RecordingOwner owner;
    PresetBar bar { owner };
    BarFixture()
    {
        bar.setBounds (0, 0, 560, 40);
        bar.setVisible (true);
    }
    // The flag outlives the fixture, so it is cleared here even when a test stops before resetting
    // it itself.
    ~BarFixture() override { presetPopupOpen = false; }

    std::vector<PresetBar::PresetButton*> buttons()
    {
        // The order matters: the mouse-down test compares the recorded calls with this sequence.
        return { &bar.getPlusButton(), &bar.getDisplayButton(), &bar.getPreviousButton(), &bar.getNextButton() };
    }
};
} // namespace

TEST_F (BarFixture, LayoutInTwentyEighths)
{
    // A unit is the width divided by 28 and rounded down: 560 / 28 = 20, and 570 / 28 is also 20.
    // The square buttons take 2 units (40) and the display 22 (440), so at 570 the last 10 pixels
    // stay free on the right.
    for (int width : { 560, 570 })
    {
        bar.setSize (width, 40);
        EXPECT_EQ (bar.getPlusButton().getBounds(), juce::Rectangle<int> (0, 0, 40, 40)) << width;
        EXPECT_EQ (bar.getDisplayButton().getBounds(), juce::Rectangle<int> (40, 0, 440, 40)) << width;
        EXPECT_EQ (bar.getPreviousButton().getBounds(), juce::Rectangle<int> (480, 0, 40, 40)) << width;
        EXPECT_EQ (bar.getNextButton().getBounds(), juce::Rectangle<int> (520, 0, 40, 40)) << width;
    }
    PresetFlashOverlay flash;
    bar.setFlashOverlay (&flash);
    EXPECT_EQ (flash.getParentComponent(), &bar);
    EXPECT_FALSE (flash.isVisible());
    EXPECT_EQ (flash.getBounds(), bar.getDisplayButton().getBounds());
}

TEST_F (BarFixture, EveryButtonActsOnMouseDown)
{
    for (auto* b : buttons())
    {
        // Counting from here tells the two halves of a click apart: the press must add one call
        // and the release none.
        const int before = owner.calls.size();
        juce::Component& c = *b;
        c.mouseDown (uitest::mouseEvent (c, { 5, 5 }, juce::ModifierKeys::leftButtonModifier));
        EXPECT_EQ (owner.calls.size(), before + 1) << "before the release: " << b->getLabel();
        c.mouseUp (uitest::mouseEvent (c, { 5, 5 }, {}));
        EXPECT_EQ (owner.calls.size(), before + 1) << b->getLabel();
    }
    EXPECT_EQ (owner.calls, juce::StringArray ({ "save", "display", "previous", "next" }));
}

TEST_F (BarFixture, AnOpenPopupHoldsTheHoverColour)
{
    auto fillAt = [this] (juce::Component& b)
    {
        // Each call paints the bar afresh and reads 3 pixels in from the button's left edge, at
        // half the bar's height.
        const auto image = uitest::paintToImage (bar);
        return image.getPixelAt (b.getX() + 3, 20);
    };
    EXPECT_EQ (fillAt (bar.getNextButton()), orvLAB::ui::palette::presetBarButtonBody);

    presetPopupOpen = true;
    uitest::paintToImage (bar); // a paint notices the popup
    // Stepping by hand makes the result independent of real time; ten steps must be enough for a
    // whole fade.
    for (int tick = 0; tick < 10; ++tick)
        for (auto* b : buttons())
            stepHoverFader (*b);
    for (auto* b : buttons())
        EXPECT_EQ (fillAt (*b), orvLAB::ui::palette::presetBarButtonHover) << b->getLabel();

    presetPopupOpen = false;
    uitest::paintToImage (bar);
    for (int tick = 0; tick < 10; ++tick)
        for (auto* b : buttons())
            stepHoverFader (*b);
    EXPECT_EQ (fillAt (bar.getPlusButton()), orvLAB::ui::palette::presetBarButtonBody);
}

TEST_F (BarFixture, OutlineOnlyWithAThickness)
{
    auto style = bar.getStyle();
    style.barOutline = juce::Colours::red;
    style.barOutlineThickness = 0.0f;
    bar.setStyle (style);
    for (auto* b : buttons())
        b->setVisible (false); // the buttons cover the outline
    auto countRed = [this]
    {
        const auto image = uitest::paintToImage (bar);
        int red = 0;
        // The row at y 20 crosses the outline's left and right sides, and the thresholds accept
        // red that is slightly blended.
        for (int x = 0; x < image.getWidth(); ++x)
            red += image.getPixelAt (x, 20).getRed() > 200 && image.getPixelAt (x, 20).getGreen() < 80 ? 1 : 0;
        return red;
    };
    EXPECT_EQ (countRed(), 0);
    style.barOutlineThickness = 2.0f;
    bar.setStyle (style);
    EXPECT_GE (countRed(), 2);
}
