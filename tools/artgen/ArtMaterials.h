// Deterministic noise and surface materials (tolex, brushed metal, paint, grille cloth) for
// artgen. Every value is a pure function of a seed and a page position, so an overlay drawn
// over part of a background reproduces the background's texture exactly. Single-threaded tool.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>

namespace artgen
{
// A linear colour in 0..1 per channel, used for per-pixel surface work.
struct Rgb
{
    float r = 0, g = 0, b = 0;

    static Rgb of (juce::Colour c) noexcept { return { c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue() }; }
    static Rgb hex (juce::uint32 argb) noexcept { return of (juce::Colour (argb)); }
    juce::Colour toColour (float alpha = 1.0f) const noexcept
    {
        return juce::Colour::fromFloatRGBA (juce::jlimit (0.0f, 1.0f, r), juce::jlimit (0.0f, 1.0f, g),
                                            juce::jlimit (0.0f, 1.0f, b), alpha);
    }
    Rgb operator* (float k) const noexcept { return { r * k, g * k, b * k }; }
    Rgb operator+ (Rgb o) const noexcept { return { r + o.r, g + o.g, b + o.b }; }
    Rgb operator+ (float k) const noexcept { return { r + k, g + k, b + k }; }
    Rgb mix (Rgb o, float t) const noexcept { return { r + (o.r - r) * t, g + (o.g - g) * t, b + (o.b - b) * t }; }
};

// A surface: the colour at a page position (x, y).
using Material = std::function<Rgb (float x, float y)>;

namespace noise
{
    std::uint64_t mix64 (std::uint64_t z) noexcept;          // the splitmix64 finaliser
    std::uint64_t seedFrom (const char* name) noexcept;       // FNV-1a of the name, mixed
    float hash01 (std::uint64_t seed, int x, int y) noexcept; // uniform in [0, 1)
    float value (std::uint64_t seed, float x, float y) noexcept; // smooth value noise in [0, 1]
    float fbm (std::uint64_t seed, float x, float y, int octaves) noexcept; // in about [0, 1]
} // namespace noise

// Art-pixel grain: one random value per 1/1.5 page unit, the resolution page art is stored at.
float artGrain (std::uint64_t seed, float x, float y) noexcept;

Material flat (Rgb colour);
// Pebbled vinyl covering; `pebble` is the pebble size in page units.
Material tolex (Rgb base, const char* seedName, float pebble = 1.6f, float depth = 0.35f);
// Brushed metal with streaks along x.
Material brushedMetal (Rgb base, const char* seedName, float streaks = 0.10f, float grain = 0.035f);
// Spun metal: circular streaks around a centre, a function of the radius only (so it turns
// with a knob without changing). `ringsPerUnit` sets how fine the streaks are.
Material spunMetal (Rgb base, const char* seedName, float cx, float cy, float streaks = 0.10f, float ringsPerUnit = 3.1f);
// Enamel or powder paint: slow mottling and fine speckle.
Material paint (Rgb base, const char* seedName, float mottle = 0.05f, float speckle = 0.03f);
// Hammered enamel: dimpled with soft highlights.
Material hammertone (Rgb base, const char* seedName, float cell = 5.0f, float depth = 0.22f);
// Woven grille cloth of two thread colours; `pitch` is the thread spacing in page units.
Material grilleCloth (Rgb warp, Rgb weft, const char* seedName, float pitch = 2.0f);
// Felt or carpet: dense fibres.
Material carpet (Rgb base, const char* seedName);
} // namespace artgen
