// The reverb core's first answer to an impulse, sample by sample, against values worked out
// here from the core's formulas. Until the shortest line gives back what was written into
// it (an early tap at about 1.6 ms, side allpass 2 at 1.2 ms), the output is the diffused
// input through the input allpasses and the four-stage diffusers with nothing delayed yet,
// shaped by the DC blocker and the one-pole filters: every coefficient on that road shows.
#include <gtest/gtest.h>

#include "DSP/FdnReverbCore.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr double pi = 3.14159265358979323846;

double clamp (double v, double lo, double hi) { return std::min (hi, std::max (lo, v)); }

double onePoleCoefficient (double hz)
{
    return clamp (1.0 - std::exp (-2.0 * pi * clamp (hz, 20.0, 20000.0) / fs), 0.001, 0.999);
}

// The shaped decay s for a decay amount d.
double shapedDecay (double d)
{
    auto D = [] (double g) { return -3.0 / std::log10 (g); };
    const double x = clamp (0.7 + 0.28 * d, 0.0001, 0.9999);
    const double n = clamp ((D (x) - D (0.7)) / (D (0.98) - D (0.7)), 0.0, 1.0);
    const double k = clamp ((D (0.84) - D (0.7)) / (D (0.98) - D (0.7)), 0.0001, 0.9999);
    return n <= k ? 0.5 * std::pow (n / k, 0.82) : 0.5 + 0.5 * std::pow ((n - k) / (1.0 - k), 1.2);
}

struct OnePole
{
    double a, s = 0.0;
    double operator() (double x) { return s = (x - s) * a + s; }
};

// A four-stage diffuser before any stage's delay has passed: each stage gives -g times its
// input, the weighted stage outputs are summed.
struct Diffuser4
{
    double coefficient[4], weight[4];

    Diffuser4 (const double (&ms)[4], const double (&sign)[4], double decaySeconds)
    {
        const double w[] = { 0.55, 0.48, 0.42, 0.36 };
        const double t2 = std::max (0.5 * decaySeconds, 0.02) * fs, t1 = std::max (decaySeconds, 0.02) * fs;
        double sum = 0.0;
        for (int i = 0; i < 4; ++i)
        {
            const double d = std::max (1.0, std::round (ms[i] * 0.001 * fs));
            sum += d;
            coefficient[i] = sign[i] * std::min (std::exp (-6.907755 * d / t2), 0.55);
            weight[i] = std::pow (10.0, -3.0 * sum / t1) * w[i];
        }
    }

    double operator() (double x) const
    {
        double sum = 0.0;
        for (int i = 0; i < 4; ++i)
        {
            x = -coefficient[i] * x;
            sum += weight[i] * x;
        }
        return sum;
    }
};

// The default block with a decay amount of 0.5 (a decay time of exactly 3 s).
struct Expected
{
    const double decaySeconds = 3.0, s = shapedDecay (0.5), density = 0.5, diffusion = 0.72, md = 0.65 * 0.6;
    const double h = 0.45 * (1.0 - 0.54);
    const double outputBlend = clamp (0.08 * density + 0.1, 0.0, 1.0);
    const double sideBlend = clamp (0.08 * density + 0.02 + 0.15, 0.0, 1.0);
    const double outputCoefficient = onePoleCoefficient (14500.0 - 12800.0 * (0.55 * outputBlend + h) + 2200.0 * std::pow (s, 1.2));
    const double presenceCoefficient = onePoleCoefficient (2500.0 + 3000.0 * 1.0);
    const double sideCoefficient = onePoleCoefficient (9800.0 - 8700.0 * (0.55 * sideBlend + h) + 1200.0 * std::pow (s, 1.2));
    // The three input allpasses, each -g before its delay.
    const double inputAllpasses = -(0.74 * (0.82 + 0.23 * diffusion)) * (0.71 * (0.86 + 0.22 * diffusion))
                                  * (0.62 * (0.78 + 0.34 * diffusion));
    const Diffuser4 a { { 13.1, 23.7, 37.3, 53.9 }, { 1, -1, 1, -1 }, decaySeconds };
    const Diffuser4 b { { 15.7, 27.1, 41.9, 61.3 }, { -1, 1, -1, 1 }, decaySeconds };

    double dcX = 0.0, dcY = 0.0;
    OnePole inputLowpass { clamp ((0.7 + 0.46 * 0.62) * 0.8, 0.2, 0.995) };
    OnePole outputLowpass[2] { { outputCoefficient }, { outputCoefficient } };
    OnePole presenceLowpass[2] { { presenceCoefficient }, { presenceCoefficient } };
    OnePole sideLowpass { sideCoefficient };

    // The diffused input z of one sample.
    double diffusedInput (double x)
    {
        const double y = x - dcX + 0.9997 * dcY;
        dcX = x, dcY = y;
        return inputAllpasses * inputLowpass (1.3 * y);
    }

    double outputStage (int channel, double c)
    {
        const double c1 = (1.0 - outputBlend) * c + outputBlend * outputLowpass[channel] (c);
        const double c2 = c1 + 0.18 * 1.0 * (c1 - presenceLowpass[channel] (c1));
        return std::tanh (clamp (c2, -8.0, 8.0)); // wet 1, level 0 dB, dry 0
    }

    double mono (double x) { return outputStage (0, 0.5 * a (diffusedInput (x))); }

    std::pair<double, double> stereo (double left, double right)
    {
        const double z = diffusedInput (0.5 * (left + right));
        const double da = a (z), db = b (z);
        const double m = 0.5 * (da + db) * 0.5;
        const double s0 = 0.5 * (da - db) * 0.8 * 0.5;
        const double sa = -clamp (0.44 * (0.95 + 0.13 * density), -0.999, 0.999) * s0;
        const double sb = -0.27 * sa;
        const double sc = -clamp (0.31 * (0.92 + 0.18 * density), -0.999, 0.999) * (0.26 * sb + 0.74 * sa);
        const double s1 = sa + 0.32 * density * (sc - sa);
        const double side = (1.0 - sideBlend) * s1 + sideBlend * sideLowpass (s1);
        return { outputStage (0, m + 1.8 * side), outputStage (1, m - 1.8 * side) };
    }
};

FdnReverbCore settledCore (bool stereo)
{
    FdnReverbCore core;
    core.prepare (fs);
    FdnReverbParams p;
    p.decay = 0.5f;
    core.setParameters (p);
    // Silence lets every ramp reach its target; silence stays silence in every line.
    std::vector<float> l (4800, 0.0f), r (4800, 0.0f);
    if (stereo)
        core.processStereo (l.data(), r.data(), (int) l.size());
    else
        core.processMono (l.data(), (int) l.size());
    return core;
}
} // namespace

TEST (FdnReverbCore, MonoImpulseFollowsTheDiffusedInputRoad)
{
    auto core = settledCore (false);
    constexpr int count = 70; // the first early tap (1.75 ms, jitter at most -9 %) lands at 76
    std::vector<float> x ((size_t) count, 0.0f);
    x[0] = 0.5f;
    core.processMono (x.data(), count);

    Expected e;
    double peak = 0.0;
    for (int n = 0; n < count; ++n)
    {
        const double expected = e.mono (n == 0 ? 0.5 : 0.0);
        peak = std::max (peak, std::abs (expected));
        ASSERT_NEAR (x[(size_t) n], expected, 2.0e-6 + 1.0e-4 * std::abs (expected)) << "sample " << n;
    }
    EXPECT_GT (peak, 0.01); // the road carries the impulse
}

TEST (FdnReverbCore, StereoImpulseFollowsTheMidAndSideRoads)
{
    auto core = settledCore (true);
    constexpr int count = 55; // side allpass 2 (1.2 ms) gives back its first sample at 57
    std::vector<float> l ((size_t) count, 0.0f), r ((size_t) count, 0.0f);
    l[0] = 0.5f;
    core.processStereo (l.data(), r.data(), count);

    Expected e;
    for (int n = 0; n < count; ++n)
    {
        const auto [expectedLeft, expectedRight] = e.stereo (n == 0 ? 0.5 : 0.0, 0.0);
        ASSERT_NEAR (l[(size_t) n], expectedLeft, 2.0e-6 + 1.0e-4 * std::abs (expectedLeft)) << "sample " << n;
        ASSERT_NEAR (r[(size_t) n], expectedRight, 2.0e-6 + 1.0e-4 * std::abs (expectedRight)) << "sample " << n;
    }
    // The side road makes the channels differ from the first sample on.
    EXPECT_GT (std::abs (l[0] - r[0]), 1.0e-3);
}
