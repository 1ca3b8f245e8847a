// The shipped cabinet impulse responses as sound: usable by the convolution engine, clean
// at both ends, shaped like guitar cabinets, and audibly different from one another.
// Broad properties only, not exact curves.
#include <gtest/gtest.h>

#include "DSP/BuiltInCabIrs.h"
#include "DSP/CabIrEngine.h"
#include "DSP/CabIrPreparation.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <map>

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
    double thirdOctaveDb (double centreHz) const
    {
        return levelDb (centreHz * std::pow (2.0, -1.0 / 6.0), centreHz * std::pow (2.0, 1.0 / 6.0));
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

// What a well-miked guitar cabinet sounds like, in broad strokes: a low resonance, a
// midrange that is present (no deep scoop), presence that does not turn harsh, and a steep
// fall above 5-7 kHz that leaves no fizz. Levels are mean power per band, re the mids.
TEST (BuiltInCabIrSound, EveryResponseHasACabinetShape)
{
    for (auto& ir : shippedIrs())
    {
        SCOPED_TRACE (ir.name);
        const Spectrum s (ir);
        const double mids = s.levelDb (500, 1500);

        // A low resonance around 80-130 Hz that stands above the mids without booming,
        // and a closed- or open-box fall below it.
        const double resonanceHz = s.peakHz (50, 300);
        EXPECT_GE (resonanceHz, 75.0);
        EXPECT_LE (resonanceHz, 140.0);
        const double resonanceDb = s.levelDb (resonanceHz * 0.97, resonanceHz * 1.03);
        EXPECT_GT (resonanceDb, mids + 1.0);
        EXPECT_LT (resonanceDb, mids + 12.0);
        EXPECT_LT (s.levelDb (25, 35), resonanceDb - 12.0);

        // No deep mid scoop: the 400-800 Hz octave stays near the loudest octave band.
        double loudestOctave = -1.0e9;
        for (double lo = 60.0; lo < 6400.0; lo *= 2.0)
            loudestOctave = std::max (loudestOctave, s.levelDb (lo, lo * 2.0));
        EXPECT_GT (s.levelDb (400, 800), loudestOctave - 7.0);

        // Presence, but not a harsh peak.
        for (double f = 2000.0; f <= 4000.0; f *= std::pow (2.0, 1.0 / 6.0))
            EXPECT_LT (s.thirdOctaveDb (f), mids + 8.0) << f << " Hz";

        // The speaker's steep roll-off: 8 kHz well down, 10-12 kHz far down, but not muffled.
        const double at8k = s.levelDb (7500, 8500);
        EXPECT_LT (at8k, mids - 14.0);
        EXPECT_GT (at8k, mids - 32.0);
        EXPECT_LT (s.levelDb (10000, 12000), mids - 24.0);
        EXPECT_LT (s.levelDb (14000, 18000), s.levelDb (10000, 12000) - 6.0);

        // No DC in the spectrum.
        EXPECT_LT (10.0 * std::log10 (s.power[0] + 1.0e-30), s.maxDb() - 40.0);
    }
}

TEST (BuiltInCabIrSound, NoResonantWhistles)
{
    // A narrow peak (a whistle) shows as a fine-resolution level far above the level of
    // the third octave around it.
    for (auto& ir : shippedIrs())
    {
        SCOPED_TRACE (ir.name);
        const Spectrum s (ir);
        for (double f = 500.0; f <= 8000.0; f *= std::pow (2.0, 1.0 / 48.0))
        {
            const double fine = s.levelDb (f * std::pow (2.0, -1.0 / 48.0), f * std::pow (2.0, 1.0 / 48.0));
            EXPECT_LT (fine, s.thirdOctaveDb (f) + 4.0) << f << " Hz";
        }
    }
}

TEST (BuiltInCabIrSound, LaterMicPositionsOfACabinetAreDarker)
{
    // Brightness: the top (8-16 kHz) re the mids below the presence region. Presence:
    // 2-4 kHz re the same mids; the close position I has the most of it.
    std::map<juce::String, std::map<int, double>> brightness, presence; // family -> position -> dB
    for (auto& ir : shippedIrs())
    {
        const Spectrum s (ir);
        const double mids = s.levelDb (400, 1600);
        brightness[familyOf (ir.name)][micPositionOf (ir.name)] = s.levelDb (8000, 16000) - mids;
        presence[familyOf (ir.name)][micPositionOf (ir.name)] = s.levelDb (2000, 4000) - mids;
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
    for (auto& [family, positions] : presence)
    {
        if (positions.count (1) == 0)
            continue;
        for (auto& [position, db] : positions)
        {
            if (position != 1)
            {
                EXPECT_LT (db, positions[1] - 1.5) << family << " " << position;
            }
        }
    }
}

TEST (BuiltInCabIrSound, SimilarLoudnessThroughTheEnergyNormalisingEngine)
{
    // The engine scales every response to the same energy, so what a player hears as
    // loudness is how much of that energy falls where the guitar is (150 Hz - 5 kHz).
    // Switching cabinets must not jump in level by more than a few dB.
    double lo = 1.0e9, hi = -1.0e9;
    for (auto& ir : shippedIrs())
    {
        const Spectrum s (ir);
        double energy = 0;
        for (auto p : s.power)
            energy += p;
        const double db = s.levelDb (150, 5000) - 10.0 * std::log10 (energy / (double) s.power.size());
        lo = std::min (lo, db);
        hi = std::max (hi, db);
    }
    EXPECT_LT (hi - lo, 3.0);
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

TEST (BuiltInCabIrSound, EveryResponseLoadsIntoTheConvolver)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    for (auto& entry : builtInCabIrs())
    {
        SCOPED_TRACE (entry.name);
        const auto ir = prepareCabIr (entry.data, entry.size, rate);
        // Trimming below -80 dBFS takes only the decayed end: the cabinet's body is kept.
        EXPECT_GT (ir.getNumSamples(), (int) (0.025 * rate));

        CabConvolverInput input;
        input.prepare (block, CabIrEngine::maxIrTaps (rate));
        auto convolver = CabConvolver::create (ir.getReadPointer (0), ir.getNumSamples(), input.getMaxIrTaps());
        ASSERT_NE (convolver, nullptr);
        std::vector<float> x (block, 0.0f), out (block);
        x[0] = 1.0f;
        input.push (x.data(), block);
        convolver->process (input, out.data());
        float peak = 0;
        int peakAt = 0;
        for (int n = 0; n < block; ++n)
        {
            ASSERT_TRUE (std::isfinite (out[(size_t) n]));
            if (std::abs (out[(size_t) n]) > peak)
            {
                peak = std::abs (out[(size_t) n]);
                peakAt = n;
            }
        }
        EXPECT_GT (peak, 1.0e-3f);
        EXPECT_LT (peakAt, (int) (0.001 * rate)); // no onset delay
    }
}
