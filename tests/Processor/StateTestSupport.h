// Fixtures shared by the state, preset-document and tracking tests.
#pragma once

#include "TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace statetest
{
inline juce::MemoryBlock save (OrvVixAmpAudioProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation (m);
    return m;
}

inline std::unique_ptr<juce::XmlElement> decode (const juce::MemoryBlock& m)
{
    return juce::AudioProcessor::getXmlFromBinary (m.getData(), (int) m.getSize());
}

inline juce::MemoryBlock encode (const juce::XmlElement& xml)
{
    juce::MemoryBlock m;
    juce::AudioProcessor::copyXmlToBinary (xml, m);
    return m;
}

inline juce::MemoryBlock encodeText (const juce::String& xmlText)
{
    auto xml = juce::parseXML (xmlText);
    jassert (xml != nullptr);
    return encode (*xml);
}

// Every parameter's plain value by id.
inline std::map<juce::String, float> plainValues (OrvVixAmpAudioProcessor& p)
{
    std::map<juce::String, float> v;
    for (auto* raw : p.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (raw))
            v[r->getParameterID()] = r->convertFrom0to1 (r->getValue());
    return v;
}

// A folder of small impulse-response files for one test.
struct IrFolder
{
    IrFolder() : dir (juce::File::createTempFile ("orv-irs")) { dir.createDirectory(); }
    ~IrFolder() { dir.deleteRecursively(); }

    // Writes a WAV whose channel c holds sample value (c + 1) * level at every sample,
    // unless `fill` is given.
    juce::File wav (const juce::String& name, int channels = 1, int samples = 64, double rate = 48000.0,
                    float level = 0.25f, std::function<float (int, int)> fill = {})
    {
        auto f = dir.getChildFile (name);
        f.deleteFile();
        juce::AudioBuffer<float> b (channels, samples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                b.setSample (c, i, fill ? fill (c, i) : (float) (c + 1) * level);
        juce::WavAudioFormat format;
        std::unique_ptr<juce::OutputStream> out (f.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (out.get(), rate, (unsigned) channels, 32, {}, 0));
        if (w != nullptr)
        {
            out.release();
            w->writeFromAudioSampleBuffer (b, 0, samples);
        }
        return f;
    }

    juce::File text (const juce::String& name, const juce::String& content = "not audio")
    {
        auto f = dir.getChildFile (name);
        f.replaceWithText (content);
        return f;
    }

    juce::File dir;
};

// The processor's bank as a list of paths (the processor's own accessor).
inline juce::StringArray bankPaths (OrvVixAmpAudioProcessor& p) { return p.getUserIRBank(); }
} // namespace statetest
