// The shipped presets as a player hears them: each one is loaded from its embedded file into
// a real processor (stereo in and out, 48 kHz, the limiter off) and plays the test phrase.
// Broad properties only: level next to Default, no clipping, clean presets clean, solos
// above the rhythms, tails where a reverb or delay is on, and the few characters a name
// promises outright.
#include <gtest/gtest.h>

#include "Presets/PresetFiles.h"
#include "Platform/EmbeddedResources.h"
#include "TestHelpers.h"
#include "TestPhrase.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <map>
#include <set>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// The first part of the phrase (chugs, chords and a line; it ends in silence at 7.5 s),
// then silence for the tails.
constexpr double playedSeconds = 7.5, tailFrom = 7.7, tailTo = 9.7, totalSeconds = 10.0;

std::map<juce::String, juce::String> shippedPresetTexts()
{
    std::map<juce::String, juce::String> texts;
    for (int i = 0; i < BinaryData::resourceCount; ++i)
    {
        const juce::String file = BinaryData::resourceSourceFilenames[i];
        if (! file.endsWith (".orv"))
            continue;
        int size = 0;
        const char* data = BinaryData::getNamedResource (BinaryData::resourceNames[i], size);
        texts[file.upToLastOccurrenceOf (".orv", false, false)] = juce::String::fromUTF8 (data, size);
    }
    return texts;
}

using Settings = std::vector<std::pair<const char*, float>>;

// Loads the preset the way the preset library does, applies `settings` on top, and plays
// `input` (mono, fed to both inputs). Returns the output channels.
juce::AudioBuffer<float> play (const juce::String& presetName, const Settings& settings, const std::vector<float>& input)
{
    testutil::ScopedAppDataFolder appData;
    const auto file = appData.folder.getChildFile (presetName + ".orv");
    if (! file.replaceWithText (shippedPresetTexts().at (presetName), false, false, "\n"))
        ADD_FAILURE() << "cannot write " << file.getFullPathName();

    OrvVixAmpAudioProcessor p;
    juce::String reason;
    if (! orvLAB::presets::loadPresetFile (p, file, "Factory/" + presetName, &reason))
        ADD_FAILURE() << presetName << " rejected: " << reason;
    testutil::setPlain (p, "safeMode", 0.0f);
    for (auto& [id, value] : settings)
        testutil::setPlain (p, id, value);
    testutil::prepare (p, rate, block);

    const int length = (int) input.size();
    juce::AudioBuffer<float> out (2, length);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < length; pos += block)
    {
        const int n = juce::jmin (block, length - pos);
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input.data() + pos, n);
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, pos, buffer, ch, 0, n);
    }
    p.releaseResources();
    return out;
}

double db (double x) { return 20.0 * std::log10 (x + 1.0e-12); }

// RMS in dB of the channels' mean between two times.
double rmsDb (const juce::AudioBuffer<float>& b, double from, double to)
{
    const int a = (int) (from * rate), e = juce::jmin (b.getNumSamples(), (int) (to * rate));
    double sum = 0.0;
    for (int i = a; i < e; ++i)
    {
        const double m = 0.5 * ((double) b.getSample (0, i) + b.getSample (1, i));
        sum += m * m;
    }
    return db (std::sqrt (sum / juce::jmax (1, e - a)));
}

double peakDb (const juce::AudioBuffer<float>& b)
{
    return db (juce::jmax (b.getMagnitude (0, 0, b.getNumSamples()), b.getMagnitude (1, 0, b.getNumSamples())));
}

// Power spectrum of the channels' mean over [from, from + 2^order / rate), Hann window.
struct Spectrum
{
    static constexpr int order = 15;
    std::vector<float> power;

    Spectrum (const juce::AudioBuffer<float>& b, double from)
    {
        const int n = 1 << order, a = (int) (from * rate);
        std::vector<float> work ((size_t) (2 * n), 0.0f);
        for (int i = 0; i < n && a + i < b.getNumSamples(); ++i)
        {
            const float w = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) n);
            work[(size_t) i] = w * 0.5f * (b.getSample (0, a + i) + b.getSample (1, a + i));
        }
        juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (work.data());
        power.resize ((size_t) (n / 2 + 1));
        for (size_t k = 0; k < power.size(); ++k)
            power[k] = work[k] * work[k];
    }
    double sum (double lo, double hi) const
    {
        const double binHz = rate / (double) (1 << order);
        double s = 0.0;
        for (auto k = (size_t) std::ceil (lo / binHz); k <= (size_t) (hi / binHz) && k < power.size(); ++k)
            s += power[k];
        return s;
    }
    double levelDb (double lo, double hi) const
    {
        const double binHz = rate / (double) (1 << order);
        return 10.0 * std::log10 (sum (lo, hi) / juce::jmax (1.0, (hi - lo) / binHz) + 1.0e-30);
    }
};

std::vector<float> phraseWithTail()
{
    auto x = testphrase::render (rate, (int64_t) (playedSeconds * rate));
    x.resize ((size_t) (totalSeconds * rate), 0.0f);
    return x;
}

std::vector<float> sine (double hz, float amplitude, double seconds)
{
    std::vector<float> x ((size_t) (seconds * rate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) i / rate);
    return x;
}

// THD+N in % of a 220 Hz sine through the preset with the rack off, measured once the
// amp has settled. The cab and EQ shape the harmonics as the player hears them.
double sineDistortionPercent (const juce::String& preset, float amplitude, Settings settings = {})
{
    settings.insert (settings.end(), { { "delayRackOn", 0.0f }, { "reverbRackOn", 0.0f }, { "chorusRackOn", 0.0f } });
    const auto out = play (preset, settings, sine (220.0, amplitude, 1.5));
    const Spectrum s (out, 0.7);
    const double fundamental = s.sum (210.0, 230.0);
    return 100.0 * std::sqrt ((s.sum (40.0, 16000.0) - fundamental) / (fundamental + 1.0e-30));
}

struct Heard
{
    double rms = 0, peak = 0, tail = 0;
};

Heard hear (const juce::String& preset)
{
    const auto out = play (preset, {}, phraseWithTail());
    Heard h;
    h.rms = rmsDb (out, 0.0, playedSeconds);
    h.peak = peakDb (out);
    h.tail = rmsDb (out, tailFrom, tailTo) - h.rms;
    return h;
}

double defaultLevelDb()
{
    static const double level = hear ("Default").rms;
    return level;
}

const std::set<juce::String> cleans { "Clean Thick Chorus", "Fingerpicking", "If These Cleans Could Talk",
                                      "Spanky Funky", "The Warmest Clean", "TQ Cristaline Clean",
                                      "Expensive Ambiance", "Reverb N Delay" };
const std::set<juce::String> solos { "In Yo Face Solo", "Who Said Rock Solo", "TQ Solo 1", "TQ Solo 2", "TQ Solo 80s" };

bool isOn (const juce::String& presetText, const char* id)
{
    auto xml = juce::parseXML (presetText);
    if (xml != nullptr)
        for (auto* e : xml->getChildWithTagNameIterator ("PARAM"))
            if (e->getStringAttribute ("id") == id)
                return e->getDoubleAttribute ("value") > 0.5;
    return false;
}

std::vector<juce::String> presetNames()
{
    std::vector<juce::String> names;
    for (auto& [name, text] : shippedPresetTexts())
        if (name != "Default")
            names.push_back (name);
    return names;
}

std::string testNameOf (const ::testing::TestParamInfo<juce::String>& info)
{
    return info.param.retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ")
        .replaceCharacter (' ', '_')
        .toStdString();
}

class ShippedPresetSound : public ::testing::TestWithParam<juce::String>
{
};

class ShippedCleanPreset : public ::testing::TestWithParam<juce::String>
{
};
} // namespace

TEST_P (ShippedPresetSound, LevelPeakAndTail)
{
    const auto name = GetParam();
    const auto heard = hear (name);
    const double reDefault = heard.rms - defaultLevelDb();

    // No clipping without the limiter, with a little headroom to spare.
    EXPECT_LT (heard.peak, -0.5);

    // Switching presets does not jump in level; solos stand a couple of dB above the rest.
    if (solos.count (name) != 0)
    {
        EXPECT_GT (reDefault, 1.5);
        EXPECT_LT (reDefault, 4.0);
    }
    else
    {
        EXPECT_GT (reDefault, -3.0);
        EXPECT_LT (reDefault, 1.0);
    }

    // A reverb or a delay that is on leaves an audible tail after the last note.
    const auto text = shippedPresetTexts().at (name);
    if (isOn (text, "reverbRackOn") || isOn (text, "delayRackOn"))
    {
        EXPECT_GT (heard.tail, -40.0);
    }
}

INSTANTIATE_TEST_SUITE_P (Shipped, ShippedPresetSound, ::testing::ValuesIn (presetNames()), testNameOf);

TEST_P (ShippedCleanPreset, HasLowDistortion)
{
    // A sustained note at about the phrase's level.
    EXPECT_LT (sineDistortionPercent (GetParam(), 0.1f), 5.0);
}

INSTANTIATE_TEST_SUITE_P (Shipped, ShippedCleanPreset, ::testing::ValuesIn (std::vector<juce::String> (cleans.begin(), cleans.end())),
                          testNameOf);

TEST (ShippedPresetCharacter, DriveGrowsFromTheCleansToTheHighGainPresets)
{
    // A quiet note (-50 dBFS, the gate held open) stays clean on Default's channel and is
    // driven hard on the high-gain presets.
    EXPECT_LT (sineDistortionPercent ("Default", 0.003f), 3.0);
    for (const char* highGain : { "Tight Metal", "Bout To Explode", "TQ HiGain" })
    {
        EXPECT_GT (sineDistortionPercent (highGain, 0.003f, { { "gateThreshold", 0.0f } }), 30.0) << highGain;
    }
}

TEST (ShippedPresetCharacter, TightMetalGatesAQuietSignal)
{
    // A -70 dBFS hum stays far below what the same preset passes with the gate off.
    const auto gated = play ("Tight Metal", {}, sine (110.0, 0.0003f, 1.0));
    const auto open = play ("Tight Metal", { { "gateThreshold", 0.0f } }, sine (110.0, 0.0003f, 1.0));
    EXPECT_LT (rmsDb (gated, 0.5, 1.0), rmsDb (open, 0.5, 1.0) - 30.0);
}

TEST (ShippedPresetCharacter, BigDelayBoyRepeatsLoudly)
{
    const auto heard = hear ("Big Delay Boy");
    EXPECT_GT (heard.tail, -25.0);
}

TEST (ShippedPresetCharacter, ThroughATelephoneIsBandLimited)
{
    const auto out = play ("Through A Telephone", {}, phraseWithTail());
    const Spectrum s (out, 2.0);
    const double voice = s.levelDb (400.0, 2500.0);
    EXPECT_LT (s.levelDb (60.0, 200.0), voice - 20.0);
    EXPECT_LT (s.levelDb (6000.0, 12000.0), voice - 25.0);
}
