// Checks for the standalone's end-to-end test: WAV formats and chunks, the DI file against
// the samples that were fed, two recordings against each other in 24-bit steps, JUCE's
// Base64 for seeding "filterState", reading a settings file, and a recorded test tone.
//
//   orvvix-wav-check info FILE.wav
//   orvvix-wav-check closed FILE.wav
//   orvvix-wav-check raw IN.wav OUT.f32 [SECONDS]
//   orvvix-wav-check di DI.wav FED.f32
//   orvvix-wav-check compare A.wav B.wav MAX_STEPS [SKIP_FRAMES]
//   orvvix-wav-check base64 FILE
//   orvvix-wav-check unbase64 TEXT OUT
//   orvvix-wav-check setting FILE.settings KEY
//   orvvix-wav-check tone FILE.wav FREQUENCY SECONDS
// Exit 0 when the check holds, 1 when it fails, 2 for a usage error or unreadable input.
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>

namespace
{
constexpr double stepsPerUnit = 8388608.0; // one 24-bit step is 2^-23

int fail (const juce::String& message, int code = 1)
{
    std::fprintf (stderr, "%s\n", message.toRawUTF8());
    return code;
}

std::unique_ptr<juce::AudioFormatReader> open (const juce::File& f)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (f.createInputStream().release(), true));
}

bool readAll (const juce::File& f, juce::AudioBuffer<float>& out, double* rate = nullptr)
{
    auto reader = open (f);
    if (reader == nullptr)
        return false;
    out.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&out, 0, out.getNumSamples(), 0, true, true);
    if (rate != nullptr)
        *rate = reader->sampleRate;
    return true;
}

// The chunk ids of a RIFF file in order, up to the data chunk ("RIFF WAVE JUNK fmt data").
juce::String chunkList (const juce::File& f)
{
    juce::MemoryBlock data;
    if (! f.loadFileAsData (data) || data.getSize() < 12)
        return {};
    const auto* b = static_cast<const char*> (data.getData());
    juce::String list = juce::String (b, 4) + " " + juce::String (b + 8, 4);
    for (size_t pos = 12; pos + 8 <= data.getSize();)
    {
        const auto size = (size_t) juce::ByteOrder::littleEndianInt (b + pos + 4);
        const juce::String id (b + pos, 4);
        list << " " << id.trimEnd();
        if (id == "data")
            break; // what follows a take cut short is audio the header does not count yet
        pos += 8 + size + (size & 1);
    }
    return list;
}

int info (const juce::File& f)
{
    auto reader = open (f);
    if (reader == nullptr)
        return fail ("not a readable WAV file: " + f.getFullPathName(), 2);
    std::printf ("format=%s bits=%u rate=%.0f channels=%u frames=%lld metadata=%d chunks=%s\n",
                 reader->usesFloatingPointData ? "float" : "pcm", reader->bitsPerSample, reader->sampleRate,
                 reader->numChannels, (long long) reader->lengthInSamples, reader->metadataValues.size(),
                 chunkList (f).replaceCharacter (' ', ',').toRawUTF8());
    return 0;
}

// Whether the header counts every byte of the file: true once the writer has finished the
// take (while it runs, the header is rewritten only about once a second).
int closed (const juce::File& f)
{
    juce::MemoryBlock data;
    if (! f.loadFileAsData (data) || data.getSize() < 12)
        return fail ("not a readable file: " + f.getFullPathName(), 2);
    const auto* b = static_cast<const char*> (data.getData());
    const auto total = (juce::int64) data.getSize();
    if (juce::String (b, 4) != "RIFF" || (juce::int64) juce::ByteOrder::littleEndianInt (b + 4) != total - 8)
        return 1;
    for (juce::int64 pos = 12; pos + 8 <= total;)
    {
        const auto size = (juce::int64) juce::ByteOrder::littleEndianInt (b + pos + 4);
        if (juce::String (b + pos, 4) == "data")
            return pos + 8 + size == total ? 0 : 1;
        pos += 8 + size + (size & 1);
    }
    return 1;
}

int raw (const juce::File& in, const juce::File& out, double seconds)
{
    juce::AudioBuffer<float> buffer;
    double rate = 0;
    if (! readAll (in, buffer, &rate))
        return fail ("not a readable WAV file: " + in.getFullPathName(), 2);
    int frames = buffer.getNumSamples();
    if (seconds > 0)
        frames = juce::jmin (frames, (int) std::lround (seconds * rate));
    out.deleteFile();
    juce::FileOutputStream stream (out);
    if (! stream.openedOk() || ! stream.write (buffer.getReadPointer (0), (size_t) frames * sizeof (float)))
        return fail ("cannot write " + out.getFullPathName(), 2);
    std::printf ("frames=%d peak=%.6f\n", frames, (double) buffer.getMagnitude (0, 0, frames));
    return 0;
}

int firstNonZero (const float* x, int n)
{
    for (int i = 0; i < n; ++i)
        if (x[i] != 0.0f)
            return i;
    return -1;
}

// The DI file: silence, then every fed sample exactly (as 24-bit values), then silence.
int checkDi (const juce::File& diFile, const juce::File& fedFile)
{
    juce::AudioBuffer<float> di;
    juce::MemoryBlock fedBytes;
    if (! readAll (diFile, di) || ! fedFile.loadFileAsData (fedBytes))
        return fail ("cannot read the DI file or the fed samples", 2);
    const auto* fed = static_cast<const float*> (fedBytes.getData());
    const int fedCount = (int) (fedBytes.getSize() / sizeof (float));
    const auto* d = di.getReadPointer (0);
    const int n = di.getNumSamples();
    const int fedStart = firstNonZero (fed, fedCount), diStart = firstNonZero (d, n);
    if (fedStart < 0 || diStart < 0)
        return fail ("no signal in the DI file");
    const int offset = diStart - fedStart;
    if (offset < 0 || offset + fedCount > n)
        return fail ("the fed samples do not fit in the DI file at offset " + juce::String (offset));
    int wrong = 0, firstWrong = -1;
    for (int i = 0; i < n; ++i)
    {
        const float expected = (i >= offset && i < offset + fedCount) ? fed[i - offset] : 0.0f;
        if (std::lround (d[i] * stepsPerUnit) != std::lround (expected * stepsPerUnit))
        {
            if (firstWrong < 0)
                firstWrong = i;
            ++wrong;
        }
    }
    std::printf ("frames=%d offset=%d fed=%d wrong=%d first_wrong=%d\n", n, offset, fedCount, wrong, firstWrong);
    return wrong == 0 ? 0 : 1;
}

int compare (const juce::File& a, const juce::File& b, double maxSteps, int skip)
{
    juce::AudioBuffer<float> x, y;
    if (! readAll (a, x) || ! readAll (b, y))
        return fail ("cannot read both files", 2);
    if (x.getNumChannels() != y.getNumChannels() || x.getNumSamples() != y.getNumSamples())
        return fail ("shapes differ: " + juce::String (x.getNumChannels()) + "x" + juce::String (x.getNumSamples())
                     + " and " + juce::String (y.getNumChannels()) + "x" + juce::String (y.getNumSamples()));
    double worst = 0;
    int worstAt = -1, over = 0;
    for (int c = 0; c < x.getNumChannels(); ++c)
        for (int i = juce::jmax (0, skip); i < x.getNumSamples(); ++i)
        {
            const double steps = std::abs ((double) x.getSample (c, i) - (double) y.getSample (c, i)) * stepsPerUnit;
            if (steps > maxSteps)
                ++over;
            if (steps > worst)
                worst = steps, worstAt = i;
        }
    std::printf ("frames=%d max_steps=%.3f at=%d over=%d\n", x.getNumSamples(), worst, worstAt, over);
    return over == 0 ? 0 : 1;
}

// A test tone in the first channel: the span where the signal reaches a tenth of its peak,
// its length, and the frequency its zero crossings give; within 2 % and 10 % of the wanted.
int tone (const juce::File& f, double frequency, double seconds)
{
    juce::AudioBuffer<float> buffer;
    double rate = 0;
    if (! readAll (f, buffer, &rate) || buffer.getNumChannels() < 1 || rate <= 0)
        return fail ("not a readable WAV file: " + f.getFullPathName(), 2);
    const auto* x = buffer.getReadPointer (0);
    const int n = buffer.getNumSamples();
    const float peak = buffer.getMagnitude (0, 0, n);
    int first = -1, last = -1;
    for (int i = 0; i < n; ++i)
        if (peak > 0 && std::abs (x[i]) > 0.1f * peak)
            last = i, first = first < 0 ? i : first;
    if (last <= first)
        return fail ("no tone in " + f.getFullPathName());
    int crossings = 0;
    for (int i = first + 1; i <= last; ++i)
        crossings += (x[i - 1] < 0.0f) != (x[i] < 0.0f) ? 1 : 0;
    const double length = (last - first) / rate;
    const double measured = crossings / (2.0 * length);
    std::printf ("frequency=%.2f seconds=%.3f peak=%.3f\n", measured, length, (double) peak);
    return std::abs (measured - frequency) <= 0.02 * frequency && std::abs (length - seconds) <= 0.1 * seconds ? 0 : 1;
}

int setting (const juce::File& f, const juce::String& key)
{
    auto xml = juce::XmlDocument::parse (f);
    if (xml == nullptr)
        return fail ("not a settings file: " + f.getFullPathName(), 2);
    for (auto* v : xml->getChildWithTagNameIterator ("VALUE"))
        if (v->getStringAttribute ("name") == key)
        {
            if (auto* child = v->getFirstChildElement())
                std::printf ("%s\n", child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toRawUTF8());
            else
                std::printf ("%s\n", v->getStringAttribute ("val").toRawUTF8());
            return 0;
        }
    return fail ("no key " + key);
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray a;
    for (int i = 1; i < argc; ++i)
        a.add (juce::String::fromUTF8 (argv[i]));
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    auto file = [&] (int i) { return cwd.getChildFile (a[i]); };

    if (a[0] == "info" && a.size() == 2)
        return info (file (1));
    if (a[0] == "closed" && a.size() == 2)
        return closed (file (1));
    if (a[0] == "raw" && (a.size() == 3 || a.size() == 4))
        return raw (file (1), file (2), a.size() == 4 ? a[3].getDoubleValue() : 0.0);
    if (a[0] == "di" && a.size() == 3)
        return checkDi (file (1), file (2));
    if (a[0] == "compare" && (a.size() == 4 || a.size() == 5))
        return compare (file (1), file (2), a[3].getDoubleValue(), a.size() == 5 ? a[4].getIntValue() : 0);
    if (a[0] == "base64" && a.size() == 2)
    {
        juce::MemoryBlock data;
        if (! file (1).loadFileAsData (data))
            return fail ("cannot read " + a[1], 2);
        std::printf ("%s\n", data.toBase64Encoding().toRawUTF8());
        return 0;
    }
    if (a[0] == "unbase64" && a.size() == 3)
    {
        juce::MemoryBlock data;
        if (! data.fromBase64Encoding (a[1]) || ! file (2).replaceWithData (data.getData(), data.getSize()))
            return fail ("cannot decode or write", 1);
        return 0;
    }
    if (a[0] == "setting" && a.size() == 3)
        return setting (file (1), a[2]);
    if (a[0] == "tone" && a.size() == 4)
        return tone (file (1), a[2].getDoubleValue(), a[3].getDoubleValue());
    return fail ("usage: orvvix-wav-check info|closed|raw|di|compare|base64|unbase64|setting|tone ...", 2);
}
