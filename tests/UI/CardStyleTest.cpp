/*
 * Paints cards and blurs into images in memory and reads the pixels back. Painting a card fetches
 * one shadow image per visible layer from a cache that outlives a single test. The tests therefore
 * compare render counts before and after a step, and ask what is already held where an earlier
 * test may have filled it. The blur tests need no cache and work on small images directly.
 */
#include <gtest/gtest.h>

#include "UI/CardStyle.h"

namespace
{
juce::Image paintCard (juce::Rectangle<float> card, const CardStyle& style, int w, int h)
{
    // The image starts fully transparent, so alpha found later comes from the card's own painting.
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    paintCardWithShadow (g, card, style);
    return image;
}

float totalAlpha (const juce::Image& image)
{
    float sum = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            sum += image.getPixelAt (x, y).getFloatAlpha();
    return sum;
}
} // namespace

TEST (CardStyle, StandardValues)
{
    // A default style is not the standard look: its first shadow is transparent and its second
    // blur is 28, where makeCardStyle() gives 32.
    const CardStyle defaults;
    EXPECT_EQ (defaults.shadow1Colour.getARGB(), 0u);
    EXPECT_EQ (defaults.shadow2Blur, 28);
    EXPECT_FLOAT_EQ (defaults.cornerRadius, 18.0f);

    const auto s = makeCardStyle();
    EXPECT_EQ (s.shadow1Colour.getARGB(), 0x7A000000u);
    EXPECT_EQ (s.shadow2Colour.getARGB(), 0x3B000000u);
    EXPECT_EQ (s.shadow1Blur, 52);
    EXPECT_EQ (s.shadow2Blur, 32);
    EXPECT_FLOAT_EQ (s.shadow2Spread, 4.0f);
    EXPECT_FLOAT_EQ (s.shadow2OffsetY, 5.0f);
    EXPECT_EQ (s.bodyTop.getARGB(), juce::Colour::fromFloatRGBA (0.06f, 0.06f, 0.07f, 0.87f).getARGB());
    EXPECT_EQ (s.bottomShade.getAlpha(), 61);
    EXPECT_EQ (s.border.getARGB(), juce::Colours::white.withAlpha (0.2f).getARGB());
}

TEST (CardStyle, DialogSizedCardCachesItsTwoShadowsOnce)
{
    const auto style = makeCardStyle();
    const auto wide = juce::Colours::black.withAlpha ((juce::uint8) 122);
    const auto tight = juce::Colours::black.withAlpha ((juce::uint8) 59);
    // A shadow is the card grown by its spread on both sides: 480 x 180 becomes 496 x 196 with 8
    // px and 488 x 188 with 4 px. Images held from before are subtracted, because they cause no
    // render.
    const int alreadyHeld = (shadowCacheHolds (496, 196, 18.0f, wide, 52) ? 1 : 0)
                            + (shadowCacheHolds (488, 188, 18.0f, tight, 32) ? 1 : 0);

    const auto before = getShadowCacheStats().renders;
    paintCard ({ 40, 40, 480, 180 }, style, 560, 260);
    EXPECT_EQ (getShadowCacheStats().renders - before, (size_t) (2 - alreadyHeld));
    EXPECT_TRUE (shadowCacheHolds (496, 196, 18.0f, wide, 52));
    EXPECT_TRUE (shadowCacheHolds (488, 188, 18.0f, tight, 32));

    const auto again = getShadowCacheStats().renders;
    // The position is not part of the lookup, so a moved card, even at a fractional x, finds both
    // images again.
    paintCard ({ 10.2f, 3.0f, 480, 180 }, style, 560, 260);
    EXPECT_EQ (getShadowCacheStats().renders, again) << "a repaint of the same size renders nothing";
}

TEST (CardStyle, ShadowImagesCarryTheirMargin)
{
    const auto img = getCachedShadowImage (496, 196, 18.0f, juce::Colours::black.withAlpha ((juce::uint8) 122), 52);
    // The margin on each side is twice the blur plus 6: 2 * 52 + 6 = 110, and 2 * 300 + 6 = 606
    // below. Blur 0 gives 10, the formula's value for a blur of 2.
    EXPECT_EQ (img.getWidth(), 496 + 2 * 110);
    EXPECT_EQ (img.getHeight(), 196 + 2 * 110);

    // A blur beyond the kernel's limit keeps the margin of the asked radius.
    const auto wide = renderShadowImage (10, 10, 2.0f, juce::Colours::black, 300);
    EXPECT_EQ (wide.getWidth(), 10 + 2 * 606);

    // Degenerate sizes still give a valid image of at least one pixel.
    const auto tiny = getCachedShadowImage (0, -5, 0.0f, juce::Colours::black, 0);
    EXPECT_EQ (tiny.getWidth(), 1 + 2 * 10);
}

TEST (CardStyle, NothingIsDrawnOutsideTheCard)
{
    const juce::Rectangle<float> card { 150, 150, 480, 180 };
    const auto image = paintCard (card, makeCardStyle(), 800, 500);
    // The wide shadow's image reaches 8 + 110 = 118 px past the card, so this test fails if
    // shadows are not clipped. One pixel of slack is left for the antialiased edge.
    const auto grown = card.expanded (1.0f);

    int outside = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! grown.contains ((float) x, (float) y) && image.getPixelAt (x, y).getAlpha() != 0)
                ++outside;
    EXPECT_EQ (outside, 0);

    // Rounded corners stay clear too; the body is drawn.
    EXPECT_EQ (image.getPixelAt (151, 151).getAlpha(), 0);
    // The two shadows together reach an alpha of about 153 at most, so more than 200 at the card's
    // centre needs the body as well.
    EXPECT_GT (image.getPixelAt (390, 240).getAlpha(), 200);
}

TEST (CardStyle, ATransparentLayerTouchesNoCache)
{
    auto style = makeCardStyle();
    style.shadow2Colour = juce::Colours::transparentBlack;
    const auto before = getShadowCacheStats().renders;
    paintCard ({ 0, 0, 123, 77 }, style, 130, 80);
    // The one render is the first shadow's. The check below uses the size the second would have
    // had: 123 + 2 * 4 by 77 + 2 * 4.
    EXPECT_EQ (getShadowCacheStats().renders - before, 1u);
    EXPECT_FALSE (shadowCacheHolds (131, 85, 18.0f, style.shadow2Colour, 32));
}

TEST (CardStyle, NarrowCardPaintsWithoutBands)
{
    // Width 2: the inner area is empty; the card still paints its body and border.
    const auto image = paintCard ({ 4, 4, 2, 40 }, makeCardStyle(), 10, 48);
    EXPECT_GT (totalAlpha (image), 0.0f);
}

TEST (CardStyle, CacheForgetsTheLeastRecentlyUsedImage)
{
    const auto colour = juce::Colour (0x40123456);
    const size_t extra = 10;
    const bool freshHeld = shadowCacheHolds (10, 10, 1.0f, colour, 2);
    const auto first = getShadowCacheStats().renders;
    // Each round adds a new width and then asks for 10 x 10 again, so eviction has to take the 100
    // + i images in order and pass over the one in use.
    for (size_t i = 0; i < maxShadowCacheEntries + extra; ++i)
    {
        getCachedShadowImage (100 + (int) i, 20, 1.0f, colour, 2);
        getCachedShadowImage (10, 10, 1.0f, colour, 2); // kept fresh
        EXPECT_LE (getShadowCacheStats().entries, maxShadowCacheEntries);
    }
    // One render per new width, plus one for 10 x 10 if it was not held at the start. Any more
    // would mean it was evicted and rendered again.
    EXPECT_EQ (getShadowCacheStats().renders - first, maxShadowCacheEntries + extra + (freshHeld ? 0u : 1u));
    EXPECT_TRUE (shadowCacheHolds (10, 10, 1.0f, colour, 2)) << "the image in use stays";
    EXPECT_FALSE (shadowCacheHolds (100, 20, 1.0f, colour, 2)) << "the oldest went";
    EXPECT_TRUE (shadowCacheHolds (100 + (int) (maxShadowCacheEntries + extra - 1), 20, 1.0f, colour, 2));
}

//==============================================================================
namespace
{
juce::Image dotImage (juce::Image::PixelFormat format, int size)
{
    juce::Image image (format, size, size, true);
    image.setPixelAt (size / 2, size / 2, juce::Colours::white);
    return image;
}

// Returns the first byte of a pixel. Premultiplied white has equal bytes, so the result can be
// compared between formats whatever their channel order.
int channelAt (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return data.getPixelPointer (x, y)[0];
}
} // namespace

TEST (StackBlur, AConstantImageStaysConstant)
{
    // 60 and 254 exceed the 40 x 30 image, so pixels past the edge must count as more of the same
    // colour; zeros there would darken the border.
    for (int radius : { 2, 7, 60, 254 })
    {
        juce::Image image (juce::Image::ARGB, 40, 30, false);
        image.clear (image.getBounds(), juce::Colour (0x80402010));
        // Premultiplied storage can round the colour, so the reference is read back instead of
        // taken from the literal.
        const auto before = image.getPixelAt (5, 5);
        stackBlurARGB (image, radius);
        for (auto p : { juce::Point<int> { 0, 0 }, { 39, 29 }, { 20, 15 } })
            EXPECT_EQ (image.getPixelAt (p.x, p.y).getARGB(), before.getARGB()) << "radius " << radius;
    }
}

TEST (StackBlur, ADotSpreadsSymmetricallyAndAlikeInEveryFormat)
{
    auto argb = dotImage (juce::Image::ARGB, 21);
    auto rgb = dotImage (juce::Image::RGB, 21);
    auto mono = dotImage (juce::Image::SingleChannel, 21);
    stackBlurARGB (argb, 3);
    stackBlurRGB (rgb, 3);
    stackBlurSingleChannel (mono, 3);

    const int centre = channelAt (argb, 10, 10);
    EXPECT_GT (centre, 0);
    EXPECT_LT (centre, 255);
    EXPECT_EQ (channelAt (argb, 8, 10), channelAt (argb, 12, 10));
    EXPECT_EQ (channelAt (argb, 10, 7), channelAt (argb, 10, 13));
    EXPECT_EQ (channelAt (argb, 10, 14), 0) << "radius 3 reaches 3 pixels only";
    EXPECT_GT (channelAt (argb, 10, 13), 0);

    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
        {
            ASSERT_EQ (channelAt (rgb, x, y), channelAt (argb, x, y));
            ASSERT_EQ (channelAt (mono, x, y), channelAt (argb, x, y));
        }
}
