/*
 * Paints translucent rounded cards whose inner shading comes from blurred shadow images.
 * paintCardWithShadow sets the clip and calls drawShadowLayer twice; that asks
 * getCachedShadowImage for an image, which looks up a key in a map and on a miss has
 * renderShadowImage fill a rounded rectangle and stack-blur it in place. The finished image then
 * acts as an alpha mask for the current brush. The map, its use counter and its render count are
 * shared by all callers without a lock, so calls must stay on one thread.
 */
#include "UI/CardStyle.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace
{
constexpr int maxBlurRadius = 254;

// The published Stack Blur tables: a line sum over a stack of radius r weighs (r + 1)^2
// pixels; sum * mul[r] >> shr[r] divides by that weight, shr chosen to keep mul in 257..512.
struct StackBlurTables
{
    std::array<uint16_t, maxBlurRadius + 2> mul {};
    std::array<uint8_t, maxBlurRadius + 2> shr {};

    constexpr StackBlurTables()
    {
        for (int r = 0; r <= maxBlurRadius; ++r)
        {
            const uint64_t weight = (uint64_t) (r + 1) * (uint64_t) (r + 1);
            int log2 = 0;
            while ((uint64_t { 2 } << log2) <= weight)
                ++log2;
            const int shift = log2 + 9;
            // Rounds up so that the truncating shift cannot darken a flat area. For r = 2 the
            // weight is 9, log2 is 3 and the shift 12, giving 4104 / 9 = 456. Nine weights of 255
            // sum to 2295, and 2295 * 456 >> 12 is 255, where 455 would give 254.
            mul[(size_t) r] = (uint16_t) (((uint64_t { 1 } << shift) + weight - 1) / weight);
            shr[(size_t) r] = (uint8_t) shift;
        }
    }
};
constexpr StackBlurTables stackBlurTables;

// One line (a row or a column) of Channels-byte pixels, stride bytes apart.
template <int Channels>
void stackBlurLine (uint8_t* line, int length, int stride, int r, uint8_t* stack)
{
    // The stack is a ring of 2r + 1 pixels around the output pixel. sum is the weighted total,
    // sumOut the plain total of the left half with the centre, sumIn that of the right half, so a
    // step costs the same at any radius. length must be at least 1, because the first pixel is
    // read before the loop.
    const int last = length - 1;
    const int div = 2 * r + 1;
    const uint64_t mul = stackBlurTables.mul[(size_t) r];
    const int shr = stackBlurTables.shr[(size_t) r];
    uint64_t sum[Channels] {}, sumIn[Channels] {}, sumOut[Channels] {};

    for (int i = 0; i <= r; ++i)
        for (int c = 0; c < Channels; ++c)
        {
            const uint8_t v = line[c];
            stack[i * Channels + c] = v;
            sum[c] += (uint64_t) v * (uint64_t) (i + 1);
            sumOut[c] += v;
        }

    // The first pixel stands in for those before the line, with weights 1 to r + 1; the pixels
    // ahead get r down to 1, the last one repeating on short lines. For r = 2 that is 1, 2, 3, 2,
    // 1, which sums to 9.
    for (int i = 1; i <= r; ++i)
    {
        const uint8_t* src = line + std::min (i, last) * stride;
        for (int c = 0; c < Channels; ++c)
        {
            stack[(i + r) * Channels + c] = src[c];
            sum[c] += (uint64_t) src[c] * (uint64_t) (r + 1 - i);
            sumIn[c] += src[c];
        }
    }

    int sp = r;
    int xp = std::min (r, last);

    for (int x = 0; x < length; ++x)
    {
        // Writing in place works because the originals still needed sit in the stack, and the
        // pixel read below lies ahead of x until the final step, whose result is not output.
        uint8_t* dst = line + x * stride;
        for (int c = 0; c < Channels; ++c)
            dst[c] = (uint8_t) ((sum[c] * mul) >> shr);

        // Finds the oldest slot, r places behind the centre in the ring: at first sp = r, so start
        // is div and wraps to 0.
        int start = sp + div - r;
        if (start >= div)
            start -= div;
        uint8_t* slot = stack + start * Channels;
        if (xp < last)
            ++xp;
        const uint8_t* src = line + xp * stride;

        for (int c = 0; c < Channels; ++c)
        {
            // The order matters. The left half and centre lose one weight while the leaving pixel
            // is still in sumOut, and the new pixel joins sumIn before the right half gains one
            // weight.
            sum[c] -= sumOut[c];
            sumOut[c] -= slot[c];
            slot[c] = src[c];
            sumIn[c] += src[c];
            sum[c] += sumIn[c];
        }

        if (++sp >= div)
            sp = 0;
        const uint8_t* next = stack + sp * Channels;
        for (int c = 0; c < Channels; ++c)
        {
            sumOut[c] += next[c];
            sumIn[c] -= next[c];
        }
    }
}

template <int Channels>
void stackBlur (juce::Image& image, int radius)
{
    if (! image.isValid())
        return;

    const int r = juce::jlimit (2, maxBlurRadius, radius);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    // Keeps the channel loops from running into the next pixel. A wider stride is accepted, and
    // its extra bytes stay untouched.
    if (data.pixelStride < Channels)
        return;

    std::vector<uint8_t> stack ((size_t) (2 * r + 1) * Channels);

    for (int y = 0; y < data.height; ++y)
        stackBlurLine<Channels> (data.getLinePointer (y), data.width, data.pixelStride, r, stack.data());

    // The columns read what the rows wrote, which makes the blur two-dimensional.
    for (int x = 0; x < data.width; ++x)
        stackBlurLine<Channels> (data.getPixelPointer (x, 0), data.height, data.lineStride, r, stack.data());
}

// The blur spreads at most its radius beyond the shape, so this leaves clear pixels around it: 52
// gives 110. Both the image size and its placement depend on the result.
int shadowMargin (int blur) { return std::max (2 * blur + 6, 6); }

// Whatever changes the rendered pixels must be a field here and take part in the comparison, or
// different shadows would share one image.
struct ShadowKey
{
    int width, height, cornerKey, blur;
    int32_t colour;

    bool operator< (const ShadowKey& o) const
    {
        return std::tie (width, height, cornerKey, blur, colour) < std::tie (o.width, o.height, o.cornerKey, o.blur, o.colour);
    }
};

// Sizes below 1 and blurs below 2 fold into one key. Corners of 18.001 and 18.004 both give 1800,
// so the image rendered first serves both.
ShadowKey makeShadowKey (int width, int height, float cornerRadius, juce::Colour colour, int blur)
{
    // The corner key rounds to the nearest hundredth, ties to even (the default rounding mode).
    return { std::max (width, 1), std::max (height, 1), (int) std::nearbyint (cornerRadius * 100.0f),
             std::max (blur, 2), (int32_t) colour.getARGB() };
}

struct ShadowCache
{
    struct Entry
    {
        juce::Image image;
        uint64_t lastUse = 0;
    };

    std::map<ShadowKey, Entry> entries;
    uint64_t useCounter = 0;
    size_t renders = 0;

    // Needs a non-empty map, since erasing end() is undefined. Each hit or store takes a fresh
    // counter value, so there are no ties.
    void evictLeastRecentlyUsed()
    {
        auto oldest = entries.begin();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        entries.erase (oldest);
    }
};

// Lives until exit, never destroyed: cards may be painted during static destruction.
ShadowCache& shadowCache()
{
    static auto* cache = new ShadowCache();
    return *cache;
}
} // namespace

CardStyle makeCardStyle()
{
    CardStyle s;
    // The cast picks JUCE's 0 to 255 alpha overload, where 122 is about 48 percent; a float
    // argument is read as 0 to 1.
    s.shadow1Colour = juce::Colours::black.withAlpha ((juce::uint8) 122);
    s.shadow1Blur = 52;
    s.shadow1Spread = 8.0f;
    s.shadow1OffsetY = 16.0f;
    s.shadow2Colour = juce::Colours::black.withAlpha ((juce::uint8) 59);
    s.shadow2Blur = 32;
    s.shadow2Spread = 4.0f;
    s.shadow2OffsetY = 5.0f;
    s.bodyTop = juce::Colour::fromFloatRGBA (0.06f, 0.06f, 0.07f, 0.87f);
    s.bodyBottom = juce::Colour::fromFloatRGBA (0.01f, 0.01f, 0.02f, 0.82f);
    s.border = juce::Colours::white.withAlpha (0.2f);
    s.topHighlight = juce::Colours::white.withAlpha (0.1f);
    s.bottomShade = juce::Colours::black.withAlpha ((juce::uint8) 61);
    s.cornerRadius = 18.0f;
    s.borderThickness = 1.0f;
    return s;
}

void paintCardWithShadow (juce::Graphics& g, juce::Rectangle<float> bounds, const CardStyle& style)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const float corner = style.cornerRadius;

    juce::Path outline;
    outline.addRoundedRectangle (bounds, corner);

    // The outline clip trims the shadow images, which are larger than the card, and the square
    // corners of the gradient bands. The saved state returns the caller's clip at the end.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (outline);

    drawShadowLayer (g, bounds, corner, style.shadow1Colour, style.shadow1Blur, style.shadow1Spread, style.shadow1OffsetY);
    drawShadowLayer (g, bounds, corner, style.shadow2Colour, style.shadow2Blur, style.shadow2Spread, style.shadow2OffsetY);

    g.setGradientFill (juce::ColourGradient (style.bodyTop, x, y, style.bodyBottom, x, y + h, false));
    g.fillRoundedRectangle (bounds, corner);

    const float ix = x + 1.5f, iy = y + 1.5f;
    const float iw = std::max (0.0f, w - 3.0f), ih = std::max (0.0f, h - 3.0f);
    const float cx = ix + iw / 2.0f;

    // The two bands nearly meet: at a height of 180 the highlight ends at 1.5 + 82.8 = 84.3 and
    // the shade starts at 178.5 - 93.6 = 84.9.
    const float highlightH = std::min (ih, 0.46f * h);
    g.setGradientFill (juce::ColourGradient (style.topHighlight, cx, iy, style.topHighlight.withAlpha (0.0f), cx,
                                             iy + highlightH, false));
    g.fillRect (ix, iy, iw, highlightH);

    const float shadeH = std::min (ih, 0.52f * h);
    const float shadeY = iy + ih - shadeH;
    g.setGradientFill (juce::ColourGradient (style.bottomShade.withAlpha (0.0f), cx, shadeY, style.bottomShade, cx,
                                             shadeY + shadeH, false));
    g.fillRect (ix, shadeY, iw, shadeH);

    g.setColour (style.border);
    // The half-pixel inset keeps a stroke of 1 wholly inside the bounds; on the edge itself, the
    // clip would cut off its outer half.
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), corner,
                            style.borderThickness);
}

void drawShadowLayer (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius, juce::Colour colour,
                      int blur, float spread, float offsetY)
{
    if (colour.getAlpha() == 0)
        return;

    const int margin = shadowMargin (blur);
    const int sw = std::max (1, juce::roundToInt (std::max (0.0f, bounds.getWidth() + 2.0f * spread)));
    const int sh = std::max (1, juce::roundToInt (std::max (0.0f, bounds.getHeight() + 2.0f * spread)));
    const auto image = getCachedShadowImage (sw, sh, cornerRadius, colour, blur);

    // For a card of 480 by 180 at the origin, with blur 52, spread 8 and offset 16, the shape is
    // 496 by 196, the margin 110, and the image lands at -118, -102.
    const int tx = juce::roundToInt (bounds.getX() - spread) - margin;
    const int ty = juce::roundToInt (bounds.getY() - spread + offsetY) - margin;

    if (! image.isValid() || g.getClipBounds().isEmpty())
        return;

    // The mask narrows the clip, so the state is restored before the next layer is drawn.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (image, juce::AffineTransform::translation ((float) tx, (float) ty));
    g.fillAll();
}

juce::Image getCachedShadowImage (int width, int height, float cornerRadius, juce::Colour colour, int blur)
{
    auto& cache = shadowCache();
    const auto key = makeShadowKey (width, height, cornerRadius, colour, blur);

    if (auto it = cache.entries.find (key); it != cache.entries.end())
    {
        it->second.lastUse = ++cache.useCounter;
        return it->second.image;
    }

    // Evicting before the insert holds the map at its limit: with 64 entries stored, a new key
    // drops one first.
    if (cache.entries.size() >= maxShadowCacheEntries)
        cache.evictLeastRecentlyUsed();

    auto image = renderShadowImage (key.width, key.height, cornerRadius, colour, key.blur);
    ++cache.renders;
    // Copies of a juce::Image share their pixels, so drawing into the returned image would alter
    // the cached one.
    cache.entries[key] = { image, ++cache.useCounter };
    return image;
}

juce::Image renderShadowImage (int width, int height, float cornerRadius, juce::Colour colour, int blur)
{
    const int margin = shadowMargin (blur);
    const int w = std::max (width, 1), h = std::max (height, 1);
    juce::Image image (juce::Image::ARGB, w + 2 * margin, h + 2 * margin, true);

    {
        // The Graphics object ends with this block, so its drawing is finished before the blur
        // opens the pixels.
        juce::Graphics g (image);
        g.setColour (colour);
        g.fillRoundedRectangle ((float) margin, (float) margin, (float) w, (float) h, cornerRadius);
    }

    // A direct call with a blur below 1 gets the sharp shape. Cached images are blurred by at
    // least 2, through their key.
    if (! image.isValid() || image.getWidth() < 1 || image.getHeight() < 1 || blur < 1)
        return image;

    const int r = juce::jlimit (2, maxBlurRadius, blur);
    switch (image.getFormat())
    {
        case juce::Image::ARGB: stackBlurARGB (image, r); break;
        case juce::Image::RGB: stackBlurRGB (image, r); break;
        case juce::Image::SingleChannel: stackBlurSingleChannel (image, r); break;
        case juce::Image::UnknownFormat:
        default: break;
    }
    return image;
}

void stackBlurARGB (juce::Image& image, int radius) { stackBlur<4> (image, radius); }
void stackBlurRGB (juce::Image& image, int radius) { stackBlur<3> (image, radius); }
void stackBlurSingleChannel (juce::Image& image, int radius) { stackBlur<1> (image, radius); }

ShadowCacheStats getShadowCacheStats()
{
    const auto& cache = shadowCache();
    // The render count includes images evicted since, so it can exceed the entry count.
    return { cache.entries.size(), cache.renders };
}

bool shadowCacheHolds (int width, int height, float cornerRadius, juce::Colour colour, int blur)
{
    const auto& cache = shadowCache();
    // Leaves lastUse alone, so asking does not change which image is evicted next.
    return cache.entries.count (makeShadowKey (width, height, cornerRadius, colour, blur)) > 0;
}
