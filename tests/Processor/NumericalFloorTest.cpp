// How far a one-ulp change of the input travels to the output: the floor below which two
// builds that round differently cannot be told apart. Biquads with single-precision states
// kept it near -70 dB re peak (-45 dB behind MORSO's drive); with double-precision states the
// sections themselves stay below -150 dB and the whole path below -105 dB.
#include <gtest/gtest.h>

#include "DSP/ChainUtilities.h"
#include "TestHelpers.h"
#include "TestPhrase.h"

#include <cmath>
#include <random>

namespace
{
double db (double x) { return 20.0 * std::log10 (x); }

std::vector<float> perturbedByOneUlp (std::vector<float> x, unsigned seed)
{
    std::mt19937 rng (seed);
    for (float& v : x)
        if (v != 0.0f)
            v = std::nextafter (v, (rng() & 1) != 0 ? 1.0f : -1.0f);
    return x;
}

// The largest difference re the reference's peak, in dB.
double differenceDb (const std::vector<float>& a, const std::vector<float>& b)
{
    double peak = 0.0, worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        peak = std::max (peak, (double) std::abs (a[i]));
        worst = std::max (worst, std::abs ((double) a[i] - (double) b[i]));
    }
    return db (worst / peak);
}

struct LowCorner
{
    const char* name;
    FilterDesign design;
};
} // namespace

// The sections that settle slowest (low corners), and a few above 100 Hz, at 48 and 96 kHz on
// the test phrase, against the same coefficients in long double.
TEST (NumericalFloor, SectionsStayFarBelowTheSignal)
{
    using T = FilterType;
    const LowCorner sections[] = {
        { "input high-pass 40 Hz", { T::highPass, 40, 0.707, 0 } },
        { "MORSO high-pass 15 Hz", { T::highPass, 15, 1.0, 0 } },
        { "MORSO peak 45 Hz", { T::peak, 45, 0.1, 5 } },
        { "MORSO shelf 90 Hz", { T::lowShelf, 90, 0.3, 6 } },
        { "CRUNCH output high-pass 35 Hz", { T::highPass, 35, 1.0, 0 } },
        { "preamp high-pass 10 Hz", { T::highPass, 10, 0.7, 0 } },
        { "depth 90 Hz", { T::peak, 90, 0.5, 24 } },
        { "voicing high-pass 25 Hz", { T::highPass, 25, 0.707, 0 } },
        { "voicing peak 105 Hz", { T::peak, 105, 2.0, 6 } },
        { "power-amp shelf 120 Hz", { T::lowShelf, 120, 0.7, 2 } },
        { "input high-pass 180 Hz", { T::highPass, 180, 0.707, 0 } },
    };

    for (const double rate : { 48000.0, 96000.0 })
    {
        const auto x = testphrase::render (rate, (int64_t) (6.0 * rate));
        for (const auto& s : sections)
        {
            Biquad section;
            applyFilterDesign (section, s.design, rate);

            std::vector<float> y = x;
            for (size_t start = 0; start < y.size(); start += 64)
                section.process (y.data() + start, (int) std::min<size_t> (64, y.size() - start));

            const auto& c = section.coefficients();
            long double s1 = 0, s2 = 0;
            std::vector<float> exact (x.size());
            for (size_t i = 0; i < x.size(); ++i)
            {
                const long double in = x[i], out = in * c[0] + s1;
                s1 = in * c[1] - out * c[3] + s2;
                s2 = in * c[2] - out * c[4];
                exact[i] = (float) out;
                // The same snap of settled states at the end of each 64-sample block.
                if (i % 64 == 63 || i + 1 == x.size())
                    for (auto* v : { &s1, &s2 })
                        if (! (*v < -1.0e-8f || *v > 1.0e-8f))
                            *v = 0;
            }
            EXPECT_LT (differenceDb (exact, y), -140.0) << s.name << " at " << rate;
        }
    }
}

// The whole processor: Default, and MORSO on, at 48 and 96 kHz.
TEST (NumericalFloor, OneUlpAtTheInputStaysFarBelowTheSignal)
{
    struct Case
    {
        double rate;
        bool morso;
    };
    for (const auto c : { Case { 48000.0, false }, Case { 96000.0, false }, Case { 48000.0, true }, Case { 96000.0, true } })
    {
        const auto x = testphrase::render (c.rate, (int64_t) (4.0 * c.rate));
        auto render = [&] (const std::vector<float>& in) {
            OrvVixAmpAudioProcessor p;
            testutil::setPlain (p, "safeMode", 0.0f);
            if (c.morso)
                testutil::setPlain (p, "morsoPedalOn", 1.0f);
            testutil::prepare (p, c.rate, 256);
            std::vector<float> out (in.size());
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            for (size_t pos = 0; pos + 256 <= in.size(); pos += 256)
            {
                for (int ch = 0; ch < 2; ++ch)
                    buffer.copyFrom (ch, 0, in.data() + pos, 256);
                p.processBlock (buffer, midi);
                std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + 256, out.begin() + (long) pos);
            }
            return out;
        };
        const double floorDb = differenceDb (render (x), render (perturbedByOneUlp (x, 7)));
        EXPECT_LT (floorDb, -105.0) << (c.morso ? "MORSO" : "Default") << " at " << c.rate;
    }
}
