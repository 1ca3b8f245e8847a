// Floating cards (dialogs, the info card, the amp card, overlays, popups, the settings panel):
// a translucent rounded body shaded inside by two blurred shadow layers, a top highlight, a
// bottom shade and a thin border, nothing drawn outside the outline. The blurred layers come
// from a process-wide cache. Message thread only (paint routines).
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

struct CardStyle
{
    juce::Colour shadow1Colour { 0x00000000 };
    int shadow1Blur = 52;
    float shadow1Spread = 8.0f;
    float shadow1OffsetY = 16.0f;
    juce::Colour shadow2Colour { 0x00000000 };
    int shadow2Blur = 28;
    float shadow2Spread = 2.0f;
    float shadow2OffsetY = 3.0f;
    juce::Colour bodyTop { 0x00000000 };
    juce::Colour bodyBottom { 0x00000000 };
    juce::Colour border { 0x00000000 };
    juce::Colour topHighlight { 0x00000000 };
    juce::Colour bottomShade { 0x00000000 };
    float cornerRadius = 18.0f;
    float borderThickness = 1.0f;
};

// The standard card: a wide soft shadow and a tight one, a dark body, a faint light border.
CardStyle makeCardStyle();

// Paints one card filling the bounds, clipped to its rounded outline.
void paintCardWithShadow (juce::Graphics& g, juce::Rectangle<float> bounds, const CardStyle& style);

// One shadow layer: the card grown by spread, blurred, moved down by offsetY. The colour's
// alpha reaches the screen through the image; the hue is g's current brush (black in paint).
void drawShadowLayer (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius, juce::Colour colour,
                      int blur, float spread, float offsetY);

// The blurred image for these values, rendered on a miss. The cache keeps the most recently
// used images only (see maxShadowCacheEntries), so the image is returned as a shared handle
// rather than a reference into the cache.
juce::Image getCachedShadowImage (int width, int height, float cornerRadius, juce::Colour colour, int blur);

// A new image: the rounded rectangle in the colour, with a margin of 2 x blur + 6 on every
// side, stack-blurred with the blur clamped to 2..254.
juce::Image renderShadowImage (int width, int height, float cornerRadius, juce::Colour colour, int blur);

// Stack Blur in place, every channel of a pixel alike (premultiplied data as stored).
// radius 2..254; other values are clamped.
void stackBlurARGB (juce::Image& image, int radius);
void stackBlurRGB (juce::Image& image, int radius);
void stackBlurSingleChannel (juce::Image& image, int radius);

// Distinct card sizes are few, but a resizable panel could create a new key per frame:
// the cache forgets the least recently used image beyond this many.
inline constexpr size_t maxShadowCacheEntries = 64;

// What the cache holds and how often it rendered, for tests and benchmarks.
struct ShadowCacheStats
{
    size_t entries = 0;
    size_t renders = 0;
};
ShadowCacheStats getShadowCacheStats();
bool shadowCacheHolds (int width, int height, float cornerRadius, juce::Colour colour, int blur);
