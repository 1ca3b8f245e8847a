// `phrase`: writes the built-in guitar test phrase (a dry DI signal) as a WAV file, so that
// `render` can be tried without a recording of one's own.
#include "CliCommon.h"
#include "TestPhrase.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace cli
{
// Generates the test phrase in one channel and writes it as a 24-bit WAV. Options are read and
// bounded before the output is touched, so a usage error leaves an existing file alone. Each
// failure goes through fail, which the following lines rely on not to return.
int runPhrase (Args& args)
{
    std::string out;
    double seconds = testphrase::phraseSeconds;
    double rate = 48000.0;
    while (! args.empty())
    {
        const auto a = args.next ("option");
        if (a == "--out")
            out = args.next ("--out file");
        else if (a == "--seconds" || a == "--rate")
        {
            const auto text = juce::String (args.next ("value"));
            const double v = text.getDoubleValue();
            // An empty value passes containsOnly but reads as 0, so the second test rejects it.
            // Signs and exponents fail the first.
            if (! text.containsOnly ("0123456789.") || v <= 0.0)
                fail (usage, juce::String (a) + " expects a positive number, got \"" + text + "\"");
            (a == "--seconds" ? seconds : rate) = v;
        }
        else
            fail (usage, "unknown phrase option \"" + juce::String (a) + "\"");
    }
    if (out.empty())
        fail (usage, "phrase needs --out FILE.wav");
    // Checked after the loop because the options come in any order. The largest request, 3600 s at
    // 384000 Hz, is 1,382,400,000 samples, which still fits an int.
    if (rate < 8000.0 || rate > 384000.0 || seconds > 3600.0)
        fail (usage, "phrase takes rates of 8000..384000 Hz and at most 3600 s");

    const auto buffer = testphrase::makeBuffer (rate, (int) std::ceil (seconds * rate), 1);
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (out)));
    // A JUCE file stream appends to an existing file, so the old one has to go first.
    file.deleteFile();
    std::unique_ptr<juce::FileOutputStream> stream (file.createOutputStream());
    if (stream == nullptr || stream->failedToOpen())
        fail (refused, "cannot write \"" + juce::String (out) + "\"");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 24, {}, 0));
    if (writer == nullptr)
        fail (refused, "cannot create a WAV writer");
    // The writer deletes the stream from here on. Until it exists the unique_ptr keeps ownership,
    // so a failed creation does not leak.
    stream.release();
    if (! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
        fail (refused, "writing \"" + juce::String (out) + "\" failed");
    return ok;
}
} // namespace cli
