// `render`: runs a WAV file through a real processor, as a host would, and writes the
// result as 32-bit float WAV.
#include "CliCommon.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace cli
{
namespace
{
// Reads a whole audio file into memory, passes it through one processor block by block and writes
// the result at the same rate and length. parse turns the arguments into a checked RenderOptions,
// on which runRender relies for the layout and block sizes. The order follows a host: bus layout,
// then preset and settings, then preparation, then the blocks. The output file is first touched
// after the last block, so an earlier failure leaves an old one in place.
struct RenderOptions
{
    std::string in, out, preset;
    std::string layout = "2x2";
    int block = 512, maxBlock = 0;
    std::vector<std::string> settings;
};

// Accepts at most seven digits, so the value cannot overflow an int: 9999999 is the largest. The
// test against 1 catches zero.
int parsePositive (const std::string& text, const char* what)
{
    const juce::String t (text);
    if (! t.containsOnly ("0123456789") || t.isEmpty() || t.length() > 7 || t.getIntValue() < 1)
        fail (usage, juce::String (what) + " expects a positive whole number, got \"" + t + "\"");
    return t.getIntValue();
}

RenderOptions parse (Args& args)
{
    RenderOptions o;
    while (! args.empty())
    {
        const auto a = args.next ("option");
        if (a == "--in") o.in = args.next ("--in file");
        else if (a == "--out") o.out = args.next ("--out file");
        else if (a == "--layout") o.layout = args.next ("--layout value");
        else if (a == "--block") o.block = parsePositive (args.next ("--block value"), "--block");
        else if (a == "--max-block") o.maxBlock = parsePositive (args.next ("--max-block value"), "--max-block");
        else if (a == "--preset") o.preset = args.next ("--preset file");
        else if (a == "--set") o.settings.push_back (args.next ("--set id=value"));
        else fail (usage, "unknown render option \"" + juce::String (a) + "\"");
    }
    if (o.in.empty() || o.out.empty())
        fail (usage, "render needs --in IN.wav and --out OUT.wav");
    if (o.layout != "1x1" && o.layout != "1x2" && o.layout != "2x2")
        fail (usage, "unknown layout \"" + juce::String (o.layout) + "\" (1x1, 1x2, 2x2)");
    // Zero marks a missing --max-block, since parsePositive never returns it. Resolving it after
    // the loop lets the options come in either order: --block 256 alone prepares for 256.
    if (o.maxBlock == 0)
        o.maxBlock = o.block;
    return o;
}

// Packs both values into the SettingsOptions that the state and preset commands also use. They are
// matched by position, so the order of that struct's fields matters here.
void applyPresetAndSettings (OrvVixAmpAudioProcessor& processor, const std::string& preset,
                             const std::vector<std::string>& settings)
{
    applySettingsOptions ({ juce::String (preset), settings }, processor);
}
} // namespace

int runRender (Args& args)
{
    const auto o = parse (args);
    // parse has limited the layout to three strings, so one comparison each is enough: 1x2 gives
    // one input and two outputs.
    const int ins = o.layout == "2x2" ? 2 : 1;
    const int outs = o.layout == "1x1" ? 1 : 2;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const juce::File inFile (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (o.in)));
    std::unique_ptr<juce::AudioFormatReader> reader (inFile.existsAsFile() ? formats.createReaderFor (inFile) : nullptr);
    // Covers both a missing file and one that no registered format recognises.
    if (reader == nullptr)
        fail (usage, "cannot read \"" + juce::String (o.in) + "\" as audio");
    if (reader->sampleRate <= 0.0 || reader->numChannels < 1 || reader->lengthInSamples > (juce::int64) 1 << 31)
        fail (usage, "\"" + juce::String (o.in) + "\" has no usable rate, channels or length");

    const int length = (int) reader->lengthInSamples;
    const double rate = reader->sampleRate;
    // At least one sample is allocated even for an empty file. The later steps go by length, so
    // such a file still yields a WAV with no samples.
    juce::AudioBuffer<float> input ((int) reader->numChannels, juce::jmax (1, length));
    input.clear();
    if (length > 0 && ! reader->read (&input, 0, length, 0, true, true))
        fail (usage, "reading \"" + juce::String (o.in) + "\" failed");

    OrvVixAmpAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (ins == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (outs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    if (! processor.setBusesLayout (layout))
        fail (refused, "the processor refuses the layout " + juce::String (o.layout));

    // Comes before prepareToPlay, so preparation already sees the final parameter values.
    applyPresetAndSettings (processor, o.preset, o.settings);

    // prepareToPlay does not store the rate and block size that the processor's getters report, so
    // they are set separately, as a host wrapper does.
    processor.setRateAndBufferSizeDetails (rate, o.maxBlock);
    processor.prepareToPlay (rate, o.maxBlock);

    // Processing is in place, so the block needs room for the wider side: 1x2 takes two channels,
    // the second silent on entry.
    const int channels = juce::jmax (ins, outs);
    juce::AudioBuffer<float> output (outs, juce::jmax (1, length));
    output.clear();
    juce::AudioBuffer<float> block (channels, o.block);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < length; pos += o.block)
    {
        const int n = juce::jmin (o.block, length - pos);
        // The last block may be shorter: 1000 samples in blocks of 512 give 512 and 488. The final
        // argument keeps the existing memory instead of reallocating, and the clear removes the
        // previous block's output from channels that get no input.
        block.setSize (channels, n, false, false, true);
        block.clear();
        // A mono file feeds both inputs of 2x2, because the source channel is capped at the last
        // one present. File channels beyond the layout's inputs are ignored.
        for (int ch = 0; ch < ins; ++ch)
            block.copyFrom (ch, 0, input, juce::jmin (ch, input.getNumChannels() - 1), pos, n);
        processor.processBlock (block, midi);
        // Output is stored at its input's position, so any latency stays in the file, and a tail
        // past the input's end is not rendered.
        for (int ch = 0; ch < outs; ++ch)
            output.copyFrom (ch, pos, block, ch, 0, n);
    }
    processor.releaseResources();

    const juce::File outFile (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (o.out)));
    outFile.deleteFile();
    std::unique_ptr<juce::FileOutputStream> stream (outFile.createOutputStream());
    if (stream == nullptr || stream->failedToOpen())
        fail (refused, "cannot write \"" + juce::String (o.out) + "\"");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) outs, 32, {}, 0));
    if (writer == nullptr)
        fail (refused, "cannot create a 32-bit float WAV writer");
    stream.release(); // the writer owns it now
    if (length > 0 && ! writer->writeFromAudioSampleBuffer (output, 0, length))
        fail (refused, "writing \"" + juce::String (o.out) + "\" failed");
    // Destroying the writer completes the WAV header with the final length and closes the file
    // before success is returned.
    writer.reset();
    return ok;
}
} // namespace cli
