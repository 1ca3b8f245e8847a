// Level features of a render (RMS and octave bands per channel) and their check against a
// committed reference, so that CI can notice a changed sound without storing audio.
#include "SoundGuard.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <ostream>

namespace soundguard
{
namespace
{
constexpr int fftOrder = 13; // 8192-point frames, half overlapping
constexpr double floorDb = -120.0;

double toDb (double meanSquare)
{
    // The tiny addend keeps log10 away from 0: silence comes to -300 dB and is then raised to the
    // floor of -120. A full-scale sine has a mean square of 0.5 and gives about -3 dB.
    return std::max (floorDb, 10.0 * std::log10 (meanSquare + 1.0e-30));
}

// Welch estimate: the share of the channel's mean square in each octave band.
std::vector<double> bandMeanSquares (const float* x, int n, double rate)
{
    const int size = 1 << fftOrder;
    juce::dsp::FFT fft (fftOrder);
    // The transform works in place and needs room for twice the frame length, although only the
    // first half is filled with samples.
    std::vector<float> window ((size_t) size), frame ((size_t) size * 2);
    double windowPower = 0.0;
    for (int i = 0; i < size; ++i)
    {
        // A Hann window that divides by size, not size - 1, so it is periodic. Its summed squares,
        // 3072 for 8192 points, go into the scaling below to undo the power it takes away.
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / size));
        windowPower += (double) window[(size_t) i] * window[(size_t) i];
    }
    std::vector<double> bands (numBands, 0.0);
    int frames = 0;
    // The first frame runs whatever the length, padded with zeros when the channel is shorter, so
    // frames is at least 1 for the division below. Later frames must fit whole: 20000 samples give
    // starts at 0, 4096 and 8192, and the rest is left out.
    for (int start = 0; start == 0 || start + size <= n; start += size / 2, ++frames)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        for (int i = 0; i < size && start + i < n; ++i)
            frame[(size_t) i] = x[start + i] * window[(size_t) i];
        fft.performFrequencyOnlyForwardTransform (frame.data(), true);
        // Bin 0 and the Nyquist bin are left out. The others each have a mirror image at a
        // negative frequency, which the factor 2 below accounts for.
        for (int k = 1; k < size / 2; ++k)
        {
            const double hz = k * rate / size;
            // Rounds to the nearest octave centre on a log scale, so a band reaches half an octave
            // to either side. 1000 Hz is 32 times 31.25, log2 gives 5, and that is the b1k band.
            // Bins below about 22 Hz or above about 11.3 kHz fall outside and are dropped.
            const int band = (int) std::floor (std::log2 (hz / 31.25) + 0.5);
            if (band >= 0 && band < numBands)
                bands[(size_t) band] += 2.0 * (double) frame[(size_t) k] * frame[(size_t) k] / (size * windowPower);
        }
    }
    for (auto& b : bands)
        b /= frames;
    return bands;
}
} // namespace

std::vector<Features> measureFeatures (const juce::AudioBuffer<float>& audio, double rate, const RenderKey& key)
{
    std::vector<Features> result;
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        const float* x = audio.getReadPointer (c);
        const int n = audio.getNumSamples();
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += (double) x[i] * x[i];
        // The RMS goes in first and the bands follow in rising order. The column heads in
        // formatFeatures and the names in checkFeatures rely on these positions.
        Features f { key, c, { toDb (n > 0 ? sum / n : 0.0) } };
        for (double b : bandMeanSquares (x, n, rate))
            f.levels.push_back (toDb (b));
        result.push_back (f);
    }
    return result;
}

juce::String formatFeatures (const std::vector<Features>& features)
{
    juce::String text = "# orvvix-soundguard features: RMS and octave bands (31.5 Hz .. 8 kHz), dB re full scale\n"
                        "rate\tpreset\tchannel\trms\tb31\tb63\tb125\tb250\tb500\tb1k\tb2k\tb4k\tb8k\n";
    for (const auto& f : features)
    {
        text << f.key.rate << "\t" << f.key.preset << "\t" << f.channel;
        // Three decimals are kept, so a level read back can be off by up to 0.0005 dB from the one
        // measured.
        for (double v : f.levels)
            text << "\t" << juce::String (v, 3);
        text << "\n";
    }
    return text;
}

std::vector<Features> parseFeatures (const juce::String& text)
{
    std::vector<Features> result;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const auto f = juce::StringArray::fromTokens (line, "\t", "");
        // A row has rate, preset, channel, rms and the bands, 13 fields in all. Comments, column
        // heads, blank lines and rows of another length are passed over without an error.
        if (line.startsWith ("#") || f.size() != 4 + numBands || f[0] == "rate")
            continue;
        Features row { { f[0].getIntValue(), f[1] }, f[2].getIntValue(), {} };
        for (int i = 3; i < f.size(); ++i)
            row.levels.push_back (f[i].getDoubleValue());
        result.push_back (row);
    }
    return result;
}

int checkFeatures (const std::vector<Features>& reference, const std::vector<Features>& measured, double toleranceDb,
                   std::ostream& out)
{
    // One name per level, 1 + numBands of them. Changing numBands means changing this list and the
    // column heads in formatFeatures too.
    static const char* names[] = { "rms", "b31", "b63", "b125", "b250", "b500", "b1k", "b2k", "b4k", "b8k" };
    int deviations = reference.empty() ? 1 : 0;
    if (reference.empty())
        out << "the reference holds no features\n";
    for (const auto& r : reference)
    {
        auto m = std::find_if (measured.begin(), measured.end(), [&r] (const Features& f)
                               { return f.key.text() == r.key.text() && f.channel == r.channel; });
        if (m == measured.end())
        {
            out << r.key.text() << " channel " << r.channel << ": not measured\n";
            ++deviations;
            continue;
        }
        for (size_t i = 0; i < r.levels.size() && i < m->levels.size(); ++i)
        {
            // Raising both sides to -100 dB keeps near-silence from counting: -115 against -104 is
            // no difference, while -98 against -120 is one of 2 dB.
            const double a = std::max (-100.0, r.levels[i]), b = std::max (-100.0, m->levels[i]);
            if (std::abs (a - b) > toleranceDb)
            {
                out << r.key.text() << " channel " << r.channel << " " << names[i] << ": " << juce::String (b, 3)
                    << " dB, reference " << juce::String (a, 3) << " dB\n";
                // Counts levels, not renders: one channel can add up to ten.
                ++deviations;
            }
        }
    }
    return deviations;
}
} // namespace soundguard
