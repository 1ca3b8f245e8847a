// The shipped cabinet impulse responses as sound: usable by the convolution engine, clean
// at both ends, shaped like guitar cabinets, and audibly different from one another.
// Broad properties only, not exact curves.
#include <gtest/gtest.h>

#include "DSP/BuiltInCabIrs.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <map>
#include <thread>

namespace
{
struct DecodedIr
{
    juce::String name;
    double rate = 0;
    std::vector<float> samples;
};

DecodedIr decode (const BuiltInCabIr& entry)
{
    DecodedIr ir;
    ir.name = entry.name;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (entry.data, entry.size, false), true));
    if (reader == nullptr)
        return ir;
    ir.rate = reader->sampleRate;
    juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
    ir.samples.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    return ir;
}

const std::vector<DecodedIr>& shippedIrs()
{
    static const std::vector<DecodedIr> irs = []
    {
        std::vector<DecodedIr> v;
        for (auto& e : builtInCabIrs())
            v.push_back (decode (e));
        return v;
    }();
    return irs;
}

// Power spectrum on a fine grid (the response zero-padded to 2^17 points).
struct Spectrum
{
    static constexpr int order = 17;
    double rate = 0;
    std::vector<float> power; // bins 0 .. N/2

    explicit Spectrum (const DecodedIr& ir) : rate (ir.rate)
    {
        const int n = 1 << order;
        std::vector<float> work ((size_t) (2 * n), 0.0f);
        std::copy (ir.samples.begin(), ir.samples.end(), work.begin());
        juce::dsp::FFT fft (order);
        fft.performFrequencyOnlyForwardTransform (work.data());
        power.resize ((size_t) (n / 2 + 1));
        for (size_t k = 0; k < power.size(); ++k)
            power[k] = work[k] * work[k];
    }
    double hzOfBin (size_t k) const { return (double) k * rate / (double) (1 << order); }
    size_t binOf (double hz) const { return (size_t) std::lround (hz * (double) (1 << order) / rate); }

    // Mean power in a band, in dB.
    double levelDb (double lo, double hi) const
    {
        double sum = 0;
        size_t count = 0;
        for (size_t k = binOf (lo); k <= binOf (hi) && k < power.size(); ++k, ++count)
            sum += power[k];
        return 10.0 * std::log10 (sum / (double) juce::jmax ((size_t) 1, count) + 1.0e-30);
    }
    double peakHz (double lo, double hi) const
    {
        size_t best = binOf (lo);
        for (size_t k = binOf (lo); k <= binOf (hi); ++k)
            if (power[k] > power[best])
                best = k;
        return hzOfBin (best);
    }
    double maxDb() const { return 10.0 * std::log10 (*std::max_element (power.begin() + 1, power.end())); }
};

juce::String familyOf (const juce::String& name) { return name.upToFirstOccurrenceOf (" ", false, false); }
int micPositionOf (const juce::String& name)
{
    const auto numeral = name.fromFirstOccurrenceOf (" ", false, false);
    return numeral == "I" ? 1 : numeral == "II" ? 2 : numeral == "III" ? 3 : 0;
}
} // namespace

TEST (BuiltInCabIrSound, EveryResponseIsFiniteCleanAndBelowFullScale)
{
    ASSERT_EQ (shippedIrs().size(), (size_t) 26);
    for (auto& ir : shippedIrs())
    {
        SCOPED_TRACE (ir.name);
        ASSERT_FALSE (ir.samples.empty());
        float peak = 0;
        double sum = 0, sumAbs = 0;
        for (auto s : ir.samples)
        {
            ASSERT_TRUE (std::isfinite (s));
            peak = std::max (peak, std::abs (s));
            sum += s;
            sumAbs += std::abs (s);
        }
        EXPECT_LT (peak, 0.97f);  // headroom below full scale
        EXPECT_GT (peak, 0.5f);   // normalised, not a whisper
        // No leading silence: JUCE trims below -80 dBFS, so the onset sample must be well above.
        EXPECT_GT (std::abs (ir.samples.front()), 1.0e-3f);
        // The peak arrives within the first millisecond, as from a close microphone.
        const auto peakAt = std::max_element (ir.samples.begin(), ir.samples.end(),
                                              [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_LT ((double) (peakAt - ir.samples.begin()), 0.001 * ir.rate);
        // No DC.
        EXPECT_LT (std::abs (sum), 1.0e-4 * sumAbs);
        // Faded out at the end: no click when the response is cut.
        EXPECT_LT (std::abs (ir.samples.back()), 1.0e-3f);
    }
}

TEST (BuiltInCabIrSound, EveryResponseHasACabinetShape)
{
    for (auto& ir : shippedIrs())
    {
        SCOPED_TRACE (ir.name);
        const Spectrum s (ir);
        const double mids = s.levelDb (1000, 3000);

        // A low resonance around 80-130 Hz, and a closed-box fall below it.
        const double resonanceHz = s.peakHz (50, 300);
        EXPECT_GE (resonanceHz, 75.0);
        EXPECT_LE (resonanceHz, 140.0);
        const double resonanceDb = s.levelDb (resonanceHz * 0.97, resonanceHz * 1.03);
        EXPECT_LT (s.levelDb (25, 35), resonanceDb - 12.0);
        EXPECT_GT (resonanceDb, mids - 6.0); // the low end is there, not thin

        // A speaker's roll-off above a few kHz.
        EXPECT_LT (s.levelDb (10000, 16000), mids - 15.0);
        EXPECT_LT (s.levelDb (8000, 9000), s.levelDb (2000, 4000) - 6.0);

        // No DC in the spectrum.
        EXPECT_LT (10.0 * std::log10 (s.power[0] + 1.0e-30), s.maxDb() - 40.0);
    }
}

TEST (BuiltInCabIrSound, LaterMicPositionsOfACabinetAreDarker)
{
    std::map<juce::String, std::map<int, double>> brightness; // family -> position -> dB
    for (auto& ir : shippedIrs())
    {
        const Spectrum s (ir);
        brightness[familyOf (ir.name)][micPositionOf (ir.name)] = s.levelDb (8000, 16000) - s.levelDb (1000, 3000);
    }
    for (auto& [family, positions] : brightness)
    {
        double previous = 1.0e9;
        for (auto& [position, db] : positions)
        {
            SCOPED_TRACE (family + " " + juce::String (position));
            EXPECT_LT (db, previous - 2.0);
            previous = db;
        }
    }
}

TEST (BuiltInCabIrSound, NoTwoResponsesSoundAlike)
{
    // Sixth-octave band levels from 100 Hz to 8 kHz, compared after removing the overall
    // level difference: every pair must differ by at least 1 dB RMS.
    std::vector<std::vector<double>> bands;
    for (auto& ir : shippedIrs())
    {
        const Spectrum s (ir);
        std::vector<double> b;
        for (double f = 100.0; f < 8000.0; f *= std::pow (2.0, 1.0 / 6.0))
            b.push_back (s.levelDb (f, f * std::pow (2.0, 1.0 / 6.0)));
        bands.push_back (b);
    }

    const auto& irs = shippedIrs();
    for (size_t i = 0; i < irs.size(); ++i)
        for (size_t j = i + 1; j < irs.size(); ++j)
        {
            double mean = 0;
            for (size_t k = 0; k < bands[i].size(); ++k)
                mean += bands[i][k] - bands[j][k];
            mean /= (double) bands[i].size();
            double rms = 0;
            for (size_t k = 0; k < bands[i].size(); ++k)
                rms += std::pow (bands[i][k] - bands[j][k] - mean, 2.0);
            rms = std::sqrt (rms / (double) bands[i].size());
            EXPECT_GT (rms, 1.0) << irs[i].name << " vs " << irs[j].name;
        }
}

TEST (BuiltInCabIrSound, EveryResponseLoadsIntoTheConvolutionEngine)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    for (auto& entry : builtInCabIrs())
    {
        SCOPED_TRACE (entry.name);
        juce::dsp::Convolution convolution;
        convolution.prepare ({ rate, (juce::uint32) block, 1 });
        convolution.loadImpulseResponse (entry.data, entry.size, juce::dsp::Convolution::Stereo::no,
                                         juce::dsp::Convolution::Trim::yes, 0, juce::dsp::Convolution::Normalise::yes);

        // The engine is built on JUCE's background thread and picked up by process().
        juce::AudioBuffer<float> buffer (1, block);
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        while (convolution.getCurrentIRSize() <= 1 && juce::Time::getMillisecondCounter() < deadline)
        {
            buffer.clear();
            juce::dsp::AudioBlock<float> audio (buffer);
            convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        // Trimming below -80 dBFS takes only the decayed end: the cabinet's body is kept.
        EXPECT_GT (convolution.getCurrentIRSize(), (int) (0.025 * rate));

        convolution.reset();
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        juce::dsp::AudioBlock<float> audio (buffer);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
        const float* out = buffer.getReadPointer (0);
        float peak = 0;
        int peakAt = 0;
        for (int n = 0; n < block; ++n)
        {
            ASSERT_TRUE (std::isfinite (out[n]));
            if (std::abs (out[n]) > peak)
            {
                peak = std::abs (out[n]);
                peakAt = n;
            }
        }
        EXPECT_GT (peak, 1.0e-3f);
        EXPECT_LT (peakAt, (int) (0.001 * rate)); // no onset delay
    }
}
