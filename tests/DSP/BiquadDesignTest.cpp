#include <gtest/gtest.h>

#include "DSP/Biquad.h"
#include "DSP/BiquadDesign.h"

#include <cmath>
#include <functional>

namespace
{
using namespace orv::design;

constexpr double pi = 3.14159265358979323846;
constexpr double fs = 48000.0;

double decibels (double gain) { return 20.0 * std::log10 (gain); }

double magnitudeDb (const Design& d, double frequency)
{
    Biquad b;
    b.setDesign (d);
    return decibels (b.magnitudeAt (frequency, fs));
}

Design asDesign (const Normalised& c) { return { c[0], c[1], c[2], 1.0f, c[3], c[4] }; }

// The bilinear transform maps the analogue prototype's response at the warped frequency
// tan (pi f / fs) / tan (pi fc / fs) onto f exactly, so a second-order Butterworth-style
// pass must meet these figures at every frequency, not only at the corner.
double warped (double f, double corner) { return std::tan (pi * f / fs) / std::tan (pi * corner / fs); }

double analogueHighPassDb (double f, double corner, double q)
{
    const double w = warped (f, corner);
    return decibels (w * w / std::hypot (1.0 - w * w, w / q));
}

double analogueLowPassDb (double f, double corner, double q)
{
    const double w = warped (f, corner);
    return decibels (1.0 / std::hypot (1.0 - w * w, w / q));
}
} // namespace

// A swapped sign, a corner taken in the wrong unit or a misplaced term moves the response
// away from its prototype by far more than single-precision rounding.
TEST (BiquadDesign, PassesFollowTheirPrototypeAcrossTheBand)
{
    struct Case
    {
        const char* name;
        std::function<Design()> make;
        double corner;
        std::function<double (double)> expectedDb;
    };
    const double q = 0.707;
    const Case cases[] = {
        { "high-pass K/q", [q] { return highPassDividedByQ (120.0f, (float) fs, (float) q); }, 120.0,
          [q] (double f) { return analogueHighPassDb (f, 120.0, q); } },
        { "high-pass (1/q) K", [q] { return highPassTimesInverseQ (120.0f, (float) fs, (float) (1.0 / q)); }, 120.0,
          [q] (double f) { return analogueHighPassDb (f, 120.0, q); } },
        { "low-pass N/q", [q] { return lowPassDividedByQ (6000.0f, (float) fs, (float) q); }, 6000.0,
          [q] (double f) { return analogueLowPassDb (f, 6000.0, q); } },
        { "cookbook high-pass", [q] { return highPass (fs, 120.0f, (float) q); }, 120.0,
          [q] (double f) { return analogueHighPassDb (f, 120.0, q); } },
        { "cookbook low-pass", [q] { return lowPass (fs, 6000.0f, (float) q); }, 6000.0,
          [q] (double f) { return analogueLowPassDb (f, 6000.0, q); } },
    };
    for (const auto& c : cases)
    {
        const auto d = c.make();
        for (double ratio : { 0.25, 0.5, 1.0, 2.0, 3.0 })
        {
            const double f = c.corner * ratio;
            EXPECT_NEAR (magnitudeDb (d, f), c.expectedDb (f), 0.01) << c.name << " at " << f << " Hz";
        }
        EXPECT_NEAR (magnitudeDb (d, c.corner), -3.0, 0.02) << c.name;
    }
}

TEST (BiquadDesign, BellsAndBandPassPeakAtTheirCentreWithTheirGain)
{
    const float centre = 120.0f;
    const auto w = angleOf (centre, (float) fs);
    EXPECT_NEAR (magnitudeDb (asDesign (unitPeakBandPass (w)), centre), 0.0, 0.001);
    // Q 0.5 a decade off the centre: 1 / sqrt (1 + 0.25 x 9.9^2), -14.07 dB (Q 1 would give -20).
    EXPECT_NEAR (magnitudeDb (asDesign (unitPeakBandPass (w)), 12.0), -14.07, 0.05);
    EXPECT_NEAR (magnitudeDb (asDesign (unitPeakBandPass (w)), 1200.0), -14.07, 0.05);

    for (double cutDb : { 0.0, 3.0, 6.0 })
    {
        const auto bell = asDesign (bellQHalf (w, (float) std::pow (10.0, -cutDb / 40.0)));
        EXPECT_NEAR (magnitudeDb (bell, centre), -cutDb, 0.001) << cutDb;
        EXPECT_NEAR (magnitudeDb (bell, 20000.0), 0.0, 0.01) << cutDb;
    }
    EXPECT_NEAR (magnitudeDb (peak (fs, 2300.0f, 0.7f, 2.0f), 2300.0), decibels (2.0), 0.001);
    EXPECT_NEAR (magnitudeDb (lowShelf (fs, 200.0f, 0.7f, 2.0f), 10.0), decibels (2.0), 0.01);
    EXPECT_NEAR (magnitudeDb (highShelf (fs, 5000.0f, 0.7f, 2.0f), 20000.0), decibels (2.0), 0.05);
}

// Hz against radians, or seconds against milliseconds, would be off by a large factor.
TEST (BiquadDesign, OnePoleAndDecayCoefficientsUseHertzAndSeconds)
{
    // At f = fs / (2 pi) the one-pole takes 1 - 1/e of its input per sample.
    EXPECT_NEAR (onePoleLowPass ((float) (fs / (2.0 * pi)), (float) fs), 1.0 - std::exp (-1.0), 1.0e-6);
    EXPECT_FLOAT_EQ (onePoleLowPass (0.0f, (float) fs), 0.0f);

    // After the time constant's worth of samples, 1/e is left.
    EXPECT_NEAR (std::pow ((double) decayPerSample (0.01f, (float) fs), 480.0), std::exp (-1.0), 1.0e-4);
    EXPECT_NEAR (std::pow ((double) decayPerSampleDouble (0.01, fs), 480.0), std::exp (-1.0), 1.0e-4);
}
