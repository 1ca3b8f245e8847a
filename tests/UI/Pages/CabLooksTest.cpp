// The cab page's bar look, the phase switch and the cab selector's pill.
#include "PageTestSupport.h"

#include "UI/HoverAnimation.h"

using namespace pagetest;

namespace
{
constexpr int barWidth = 192, barHeight = 22;

// One bar drawn alone, with the thumb at sliderPos.
juce::Image drawBar (juce::Slider& slider, float sliderPos)
{
    CabView::XYSliderLookAndFeel look;
    juce::Image image (juce::Image::ARGB, barWidth, barHeight, true);
    juce::Graphics g (image);
    look.drawLinearSlider (g, 0, 0, barWidth, barHeight, sliderPos, 0.0f, (float) barWidth,
                           juce::Slider::LinearHorizontal, slider);
    return image;
}

bool isWhite (juce::Colour c)
{
    return c.getRed() > 240 && c.getGreen() > 240 && c.getBlue() > 240 && c.getAlpha() > 240;
}
} // namespace

TEST (CabBarLook, TheFillRunsToTheThumbExceptOnTheBlendBarOrWhileDisabled)
{
    juce::Slider room, blend, disabled;
    blend.getProperties().set ("orvHideProgressFill", true);
    disabled.setEnabled (false);
    const int cy = barHeight / 2;

    const auto roomImage = drawBar (room, 120.0f);
    EXPECT_TRUE (isWhite (roomImage.getPixelAt (60, cy)));  // filled left of the thumb
    EXPECT_FALSE (isWhite (roomImage.getPixelAt (150, cy))); // the track right of it
    EXPECT_EQ (roomImage.getPixelAt (150, cy), juce::Colour (0xFF2D2D2D));
    EXPECT_TRUE (isWhite (roomImage.getPixelAt (120, cy)));  // the thumb

    for (auto* bar : { &blend, &disabled })
    {
        const auto image = drawBar (*bar, 120.0f);
        EXPECT_EQ (image.getPixelAt (60, cy), juce::Colour (0xFF2D2D2D));
        EXPECT_TRUE (isWhite (image.getPixelAt (120, cy)));
    }

    // At the left end the fill has no width.
    const auto atStart = drawBar (room, 0.0f);
    EXPECT_EQ (atStart.getPixelAt (40, cy), juce::Colour (0xFF2D2D2D));
}

// The shadow's two layers are mirror images about the thumb, black at alpha 56 and 82 on its
// left and 31 and 46 on its right: mirrored pixels differ by about that ratio (1.8, a little
// less where the two layers overlap), and the deepest left shade, just outside the thumb,
// comes from both layers together.
TEST (CabBarLook, TheThumbShadowIsDarkerOnItsLeftByTheLayersAlphas)
{
    juce::Slider bar;
    bar.getProperties().set ("orvHideProgressFill", true);
    CabView::XYSliderLookAndFeel look;
    juce::Image image (juce::Image::ARGB, barWidth, barHeight, true);
    {
        juce::Graphics g (image);
        look.drawLinearSlider (g, 0, 0, barWidth, barHeight, 96.0f, 0.0f, (float) barWidth,
                               juce::Slider::LinearHorizontal, bar);
    }
    const int y = barHeight / 2 - 4; // above the track, inside the shadow's height
    for (int d : { 9, 11, 13 })
    {
        // Pixel 96 - d - 1 and pixel 96 + d have their centres d + 0.5 either side of 96.
        const float left = image.getPixelAt (96 - d - 1, y).getFloatAlpha();
        const float right = image.getPixelAt (96 + d, y).getFloatAlpha();
        ASSERT_GT (right, 0.0f) << d;
        EXPECT_GT (left / right, 1.6f) << d;
        EXPECT_LT (left / right, 1.95f) << d;
    }
    // Just outside the thumb on the centre line of the shadow: both layers, each three
    // quarters of the way to its darkest, composite to about a third.
    const float deepest = image.getPixelAt (96 - 9, barHeight / 2 - 3).getFloatAlpha();
    EXPECT_GT (deepest, 0.25f);
    EXPECT_LT (deepest, 0.42f);
}

TEST_F (PageFixture, ThePhaseSwitchIsRedWhileFlippedWhateverItsToggleSays)
{
    auto& phase = cab().getPhaseButton (1);
    auto redPixels = [&]
    {
        const auto image = edtest::paint (phase);
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                n += c.getRed() > 150 && c.getGreen() < 60 && c.getBlue() < 90 ? 1 : 0;
            }
        return n;
    };
    set ("cab1PhaseFlip", 1);
    settle();
    phase.setToggleState (false, juce::dontSendNotification);
    EXPECT_GT (redPixels(), 10);
    set ("cab1PhaseFlip", 0);
    settle();
    phase.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (redPixels(), 0);
    EXPECT_EQ (phase.getButtonText(), "");
}

TEST_F (PageFixture, TheSelectorReadsAsOnePill)
{
    auto& selector = *cab().getSelector (1);
    const auto image = edtest::paint (selector);
    const int w = image.getWidth(), h = image.getHeight();
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);           // "<": rounded top left
    EXPECT_EQ (image.getPixelAt (0, h - 1).getAlpha(), 0);       // and bottom left
    EXPECT_EQ (image.getPixelAt (w - 1, 0).getAlpha(), 0);       // ">": rounded top right
    EXPECT_EQ (image.getPixelAt (w - 1, h - 1).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (30, 1), juce::Colour (0xFF383838)); // "<" square on its right
    EXPECT_EQ (image.getPixelAt (32, 0), juce::Colour (0xFF383838)); // the box square
    EXPECT_EQ (image.getPixelAt (353, 1), juce::Colour (0xFF383838)); // ">" square on its left
}

TEST (CabSelectorLook, PlainButtonsAreRectanglesAndAPressedKeyIsBrighter)
{
    CabSelector::CabSelectorLookAndFeel look ("CAB 1", nullptr);
    juce::TextButton other ("x");
    other.setButtonText ("x");
    other.setSize (40, 40);
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (image);
        look.drawButtonBackground (g, other, {}, false, false);
    }
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xFF383838));
    {
        juce::Graphics g (image);
        look.drawButtonBackground (g, other, {}, true, true);
    }
    EXPECT_EQ (image.getPixelAt (20, 20), juce::Colour (0xFF545454));
    EXPECT_TRUE ((bool) other.getProperties()["orvLAB_hoverFaderInstalled"]);
}
