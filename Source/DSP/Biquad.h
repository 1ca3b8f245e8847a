// One second-order section in transposed direct form II: JUCE's coefficient layout
// (normalised by a0, single precision) and its snap of settled states to zero at the end of
// each block, with the states and the arithmetic in double precision. In single precision the
// nearly cancelling states of a low corner leave rounding noise at -70 to -90 dB re the
// signal's peak, far above anything a listener or a comparison of two builds should meet.
//
// processCascade runs several sections over a block in one pass, so that their recurrences
// overlap instead of waiting on one another, and passes over sections that are exact
// identities at rest; the result is bit for bit that of running them one by one.
#pragma once

#include <array>
#include <cmath>
#include <complex>

class Biquad
{
public:
    // Audio thread safe. Installs {b0, b1, b2, a0, a1, a2} (all zero when a0 is 0) and keeps
    // the state.
    void setDesign (const std::array<float, 6>& design) noexcept
    {
        const float a0 = design[3];
        const float inverse = a0 != 0.0f ? 1.0f / a0 : 0.0f;
        c = { design[0] * inverse, design[1] * inverse, design[2] * inverse, design[4] * inverse, design[5] * inverse };
    }

    void setIdentity() noexcept { c = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f }; }

    void reset() noexcept { s1 = s2 = 0.0; }

    float processSample (float x) noexcept
    {
        const double in = x;
        const double out = in * c[0] + s1;
        s1 = in * c[1] - out * c[3] + s2;
        s2 = in * c[2] - out * c[4];
        return (float) out;
    }

    // In place over n samples; snaps the state at the end, as one JUCE process call does.
    void process (float* x, int n) noexcept
    {
        const double b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
        double l1 = s1, l2 = s2;
        for (int i = 0; i < n; ++i)
        {
            const double in = x[i];
            const double out = in * b0 + l1;
            x[i] = (float) out;
            l1 = in * b1 - out * a1 + l2;
            l2 = in * b2 - out * a2;
        }
        s1 = l1;
        s2 = l2;
        snapToZero();
    }

    void snapToZero() noexcept
    {
        snap (s1);
        snap (s2);
    }

    // In place: sections[0], then sections[1], ... over n samples, each snapping at the end.
    static void processCascade (Biquad* const* sections, int count, float* x, int n) noexcept;

    // Two independent sections on two buffers in one pass (same result as one after the other).
    static void processPair (Biquad& a, float* xa, Biquad& b, float* xb, int n) noexcept;

    // A design with b = a and b0 = 1 and no state passes its input through unchanged (but
    // for the sign of a zero: -0 comes out as +0), and stays without state.
    bool isTransparent() const noexcept
    {
        return c[0] == 1.0f && c[1] == c[3] && c[2] == c[4] && s1 == 0.0 && s2 == 0.0;
    }

    // b0, b1, b2, a1, a2 (normalised).
    const std::array<float, 5>& coefficients() const noexcept { return c; }
    bool isIdentity() const noexcept { return c == std::array<float, 5> { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f }; }

    // Tests and diagnostics.
    double magnitudeAt (double frequency, double sampleRate) const noexcept
    {
        const std::complex<double> z1 = std::polar (1.0, -2.0 * 3.14159265358979323846 * frequency / sampleRate);
        const std::complex<double> z2 = z1 * z1;
        return std::abs (((double) c[0] + (double) c[1] * z1 + (double) c[2] * z2)
                         / (1.0 + (double) c[3] * z1 + (double) c[4] * z2));
    }

private:
    template <int N>
    static void cascade (Biquad* const* sections, float* x, int n) noexcept;

    static void snap (double& v) noexcept
    {
        if (! (v < -1.0e-8f || v > 1.0e-8f))
            v = 0.0;
    }

    std::array<float, 5> c { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    double s1 = 0.0, s2 = 0.0;
};
