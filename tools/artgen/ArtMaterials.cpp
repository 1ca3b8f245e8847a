/*
 * Turns a seed name and a page position into surface colour. A lattice hash feeds smooth value
 * noise, which is summed in octaves; each textured material hashes its name once, then returns a
 * function that captures the seed and settings by value. For each point that function builds a
 * brightness factor around 1 and multiplies the base colour by it. Nothing is stored between
 * calls, so points can be evaluated in any order. Results are not clamped here and may exceed 1.
 */
#include "ArtMaterials.h"

#include <cmath>

namespace artgen
{
namespace noise
{
    std::uint64_t mix64 (std::uint64_t z) noexcept
    {
        // Adding the constant first keeps a zero input from staying zero through the shifts and
        // multiplications, which wrap as unsigned arithmetic.
        z += 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    std::uint64_t seedFrom (const char* name) noexcept
    {
        std::uint64_t h = 0xcbf29ce484222325ull;
        // The cast to unsigned char keeps bytes above 127 from being sign-extended, so seeds do
        // not depend on the platform's char.
        for (auto* p = name; *p != 0; ++p)
            h = (h ^ (unsigned char) *p) * 0x100000001b3ull;
        return mix64 (h);
    }

    float hash01 (std::uint64_t seed, int x, int y) noexcept
    {
        // A 32-bit avalanche of the lattice point and the seed (cheap: it runs per pixel).
        auto h = (std::uint32_t) seed ^ (std::uint32_t) (seed >> 32);
        // x and y enter in separate rounds, so (1, 2) and (2, 1) hash differently; negative
        // coordinates wrap to unsigned.
        h ^= (std::uint32_t) x * 0x9e3779b1u;
        h = (h ^ (h >> 15)) * 0x85ebca77u;
        h ^= (std::uint32_t) y * 0xc2b2ae3du;
        h = (h ^ (h >> 13)) * 0x27d4eb2fu;
        h ^= h >> 16;
        // Keeps 24 bits, which a float holds exactly, so the largest result is 16777215/16777216
        // and never 1.
        return (float) (h >> 8) * (1.0f / 16777216.0f);
    }

    // Eases 0..1 with zero slope at both ends, which hides the lattice lines: 0.25 becomes about
    // 0.156, and 0.5 stays.
    static float smooth (float t) noexcept { return t * t * (3.0f - 2.0f * t); }

    float value (std::uint64_t seed, float x, float y) noexcept
    {
        // floor, not truncation, keeps the fraction in 0..1 for negative positions: -0.3 gives
        // cell -1 and fraction 0.7.
        const auto fx = std::floor (x), fy = std::floor (y);
        const auto ix = (int) fx, iy = (int) fy;
        const auto tx = smooth (x - fx), ty = smooth (y - fy);
        const auto a = hash01 (seed, ix, iy), b = hash01 (seed, ix + 1, iy);
        const auto c = hash01 (seed, ix, iy + 1), d = hash01 (seed, ix + 1, iy + 1);
        return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
    }

    // Each octave has its own seed and half the weight of the one before. Dividing by the weight
    // sum (1.75 for three) restores the range; octaves must be at least 1, or this is 0/0.
    float fbm (std::uint64_t seed, float x, float y, int octaves) noexcept
    {
        float sum = 0, amp = 1, norm = 0, f = 1;
        for (int o = 0; o < octaves; ++o)
        {
            sum += value (mix64 (seed + (std::uint64_t) o), x * f, y * f) * amp;
            norm += amp;
            amp *= 0.5f;
            f *= 2.03f; // not exactly 2, so octave lattices do not line up
        }
        return sum / norm;
    }
} // namespace noise

float artGrain (std::uint64_t seed, float x, float y) noexcept
{
    // Cells are 2/3 of a page unit wide: x = 10 and 10.5 share cell 15, while 10.7 falls in 16.
    return noise::hash01 (seed, (int) std::floor (x * 1.5f), (int) std::floor (y * 1.5f));
}

Material flat (Rgb colour)
{
    return [colour] (float, float) { return colour; };
}

Material tolex (Rgb base, const char* seedName, float pebble, float depth)
{
    const auto seed = noise::seedFrom (seedName);
    return [=] (float x, float y)
    {
        const float u = x / pebble, v = y / pebble;
        // Relief lit from the upper left: the difference of the height field along the diagonal.
        const float h0 = noise::fbm (seed, u, v, 3);
        const float h1 = noise::fbm (seed, u + 0.35f, v + 0.35f, 3);
        const float relief = (h0 - h1) * 2.4f;
        const float blotch = noise::fbm (seed ^ 0x55u, x / 60.0f, y / 60.0f, 2) - 0.5f;
        const float grain = artGrain (seed ^ 0xabu, x, y) - 0.5f;
        // The blotch adds at most 5% and the grain 3% either way. A height difference of 0.1 gives
        // relief 0.24, or 8.4% at depth 0.35.
        const float k = 1.0f + depth * relief + 0.10f * blotch + 0.06f * grain;
        return base * k;
    };
}

Material brushedMetal (Rgb base, const char* seedName, float streaks, float grain)
{
    const auto seed = noise::seedFrom (seedName);
    return [=] (float x, float y)
    {
        // Unequal scales stretch the noise: cells here are about 83 units long and 0.45 high,
        // which reads as streaks along x.
        const float s1 = noise::value (seed, x * 0.012f, y * 2.2f);
        const float s2 = noise::value (seed ^ 0x1234u, x * 0.05f, y * 6.0f);
        const float g = artGrain (seed ^ 0x77u, x, y);
        const float k = 1.0f + streaks * ((s1 - 0.5f) * 1.4f + (s2 - 0.5f) * 0.8f) + grain * (g - 0.5f) * 2.0f;
        return base * k;
    };
}

Material spunMetal (Rgb base, const char* seedName, float cx, float cy, float streaks, float ringsPerUnit)
{
    const auto seed = noise::seedFrom (seedName);
    return [=] (float x, float y)
    {
        const float r = std::hypot (x - cx, y - cy);
        // The second coordinate is fixed, so only the radius selects the value and the pattern has
        // no angle dependence.
        const float s = noise::value (seed, r * ringsPerUnit, 0.5f) - 0.5f;
        const float s2 = noise::value (seed ^ 0x9u, r * ringsPerUnit * 2.9f, 0.5f) - 0.5f;
        return base * (1.0f + streaks * (s * 1.2f + s2 * 0.6f));
    };
}

Material paint (Rgb base, const char* seedName, float mottle, float speckle)
{
    const auto seed = noise::seedFrom (seedName);
    return [=] (float x, float y)
    {
        const float m = noise::fbm (seed, x / 45.0f, y / 45.0f, 3) - 0.5f;
        const float s = artGrain (seed ^ 0x3u, x, y) - 0.5f;
        // Noise centred on 0 spans half a unit either way; the factor 2 makes mottle and speckle
        // the actual maximum deviation.
        return base * (1.0f + mottle * m * 2.0f + speckle * s * 2.0f);
    };
}

Material hammertone (Rgb base, const char* seedName, float cell, float depth)
{
    const auto seed = noise::seedFrom (seedName);
    return [=] (float x, float y)
    {
        const float u = x / cell, v = y / cell;
        const float e = 0.15f;
        const float h = noise::fbm (seed, u, v, 3);
        const float hx = noise::fbm (seed, u + e, v, 3);
        const float hy = noise::fbm (seed, u, v + e, 3);
        // Light from the upper left: slopes facing it are brighter.
        const float lit = -((hx - h) + (hy - h)) / e;
        const float s = artGrain (seed ^ 0x5u, x, y) - 0.5f;
        // The clamp limits the slope term to 1.5 times depth, or 33% at depth 0.22, so steep spots
        // do not burn out.
        return base * (1.0f + depth * juce::jlimit (-1.5f, 1.5f, lit) + 0.03f * s);
    };
}

Material grilleCloth (Rgb warp, Rgb weft, const char* seedName, float pitch)
{
    const auto seed = noise::seedFrom (seedName);
    return [=] (float x, float y)
    {
        const float u = x / pitch, v = y / pitch;
        const float fu = u - std::floor (u), fv = v - std::floor (v);
        const int iu = (int) std::floor (u), iv = (int) std::floor (v);
        // A 2/2 twill: the warp lies on top on two of every four crossings, shifted each row.
        const bool warpOnTop = (((iu + iv) % 4) + 4) % 4 < 2;
        // A half sine across the visible thread: dark at its borders, brightest in the middle.
        const float across = warpOnTop ? std::sin (fu * juce::MathConstants<float>::pi)
                                       : std::sin (fv * juce::MathConstants<float>::pi);
        // One random shade per whole thread. The 100000 offset keeps weft numbers apart from warp
        // numbers.
        const float thread = noise::hash01 (seed, warpOnTop ? iu : 100000 + iv, 0) - 0.5f;
        const float g = artGrain (seed ^ 0x11u, x, y) - 0.5f;
        const Rgb c = warpOnTop ? warp : weft;
        return c * (0.55f + 0.55f * across + 0.12f * thread + 0.05f * g);
    };
}

Material carpet (Rgb base, const char* seedName)
{
    const auto seed = noise::seedFrom (seedName);
    return [=] (float x, float y)
    {
        const float f = noise::fbm (seed, x / 1.3f, y / 1.3f, 2) - 0.5f;
        const float m = noise::fbm (seed ^ 0x21u, x / 30.0f, y / 30.0f, 2) - 0.5f;
        const float g = artGrain (seed ^ 0x31u, x, y) - 0.5f;
        // The three terms together stay within about 39% of the base brightness.
        return base * (1.0f + 0.45f * f + 0.15f * m + 0.18f * g);
    };
}
} // namespace artgen
