// orvvix-soundguard: renders the test phrase through the shipped presets with a given
// orvvix-cli and compares the renders of two builds, or one build's renders with a folder
// of earlier ones. A developer's tool; CI runs only its short `features --check`.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace soundguard
{
enum ExitCode
{
    ok = 0,
    differs = 1, // a comparison or check found a difference beyond its limit
    usage = 2,   // usage error, unreadable input or a failed render
    skipped = 3  // a check whose reference does not apply to this machine
};

struct Failure
{
    int code;
    std::string message;
};

[[noreturn]] void fail (int code, const juce::String& message);

// How a set of renders is made; written beside the renders so that a later comparison
// renders the other build the same way.
struct RenderOptions
{
    std::vector<int> rates { 44100, 48000, 96000 };
    juce::String layout = "2x2";
    int block = 512;
    double seconds = 16.0; // the whole phrase
    juce::StringArray sets; // "--set id=value" for every render
    juce::StringArray only; // preset names containing one of these; all when empty
};

// One render of the set: the preset's path below the preset folder without ".orv"
// (e.g. "Factory/Default") at one rate.
struct RenderKey
{
    int rate = 0;
    juce::String preset;
    juce::String text() const { return juce::String (rate) + "/" + preset; }
};

// A folder of renders: DIR/input/phrase-RATE.wav, DIR/RATE/PRESET.wav and DIR/renders.txt.
struct RenderSet
{
    juce::File folder;
    RenderOptions options;
    std::vector<RenderKey> keys;

    juce::File phraseFile (int rate) const;
    juce::File renderFile (const RenderKey& key) const;
};

// True when options.only is empty or one of its names is part of the preset's name.
bool isWanted (const juce::String& preset, const RenderOptions& options);

// The shipped presets below `presetFolder` (sorted), filtered by options.only.
std::vector<juce::File> findPresets (const juce::File& presetFolder, const RenderOptions& options);

// Renders with `cli` into `folder` (created; earlier renders there are replaced). The
// phrase comes from `phraseSource` when it holds one for the rate (so that two builds get
// the same input), else from `cli`. Runs `jobs` renders at a time.
RenderSet renderAll (const juce::File& cli, const juce::File& folder, const juce::File& presetFolder,
                     const RenderOptions& options, const RenderSet* phraseSource, int jobs);

// Reads DIR/renders.txt; fails when the folder holds no render set.
RenderSet readRenderSet (const juce::File& folder);

// Runs the commands, `jobs` at a time; fails with the first command's error.
void runCommands (const std::vector<juce::StringArray>& commands, int jobs);

juce::AudioBuffer<float> readWav (const juce::File& file, double* rate = nullptr);

// Per render: difference energy over reference energy in dB (-inf when identical) and the
// largest sample difference. `reference` is A, `measured` B.
struct Difference
{
    RenderKey key;
    bool comparable = true; // false when B lacks the render or lengths or channels differ
    double nullDb = 0.0;
    double maxDifference = 0.0;
    double referencePeak = 0.0;
};

std::vector<Difference> compareSets (const RenderSet& reference, const RenderSet& measured);

// Prints one tab-separated row per render and a summary; returns the worst null in dB.
double printDifferences (const std::vector<Difference>& differences, std::ostream& out);

// Level features of a render: per channel the RMS level and the levels of nine octave
// bands (31.5 Hz .. 8 kHz centres), in dB re full scale, floored at -120 dB.
constexpr int numBands = 9;
struct Features
{
    RenderKey key;
    int channel = 0;
    std::vector<double> levels; // rms, then the bands
};

std::vector<Features> measureFeatures (const juce::AudioBuffer<float>& audio, double rate, const RenderKey& key);
juce::String formatFeatures (const std::vector<Features>& features);
std::vector<Features> parseFeatures (const juce::String& text);

// Every reference row must be measured, every value within toleranceDb; levels below
// -100 dB count as -100 dB. Prints each deviation; returns their number.
int checkFeatures (const std::vector<Features>& reference, const std::vector<Features>& measured, double toleranceDb,
                   std::ostream& out);

juce::String formatNumber (double v);
// The bit digest of one render in one configuration (layout and block, e.g. "2x2/64").
struct Digest
{
    juce::String config;
    RenderKey key;
    juce::String digest;
};

// Which SIMD forms this CPU takes ("avx2-fma", "avx2" or "sse2"): renders are bit-identical
// only between machines that take the same forms.
juce::String cpuForms();
juce::String digestAudio (const juce::AudioBuffer<float>& audio);
juce::String formatDigests (const std::vector<Digest>& digests);
// Prints one line per render that differs and "ok" or "FAIL: ..."; returns ok, differs, or
// skipped when the reference was made with other SIMD forms.
int checkDigests (const juce::String& reference, const std::vector<Digest>& measured, std::ostream& out);
} // namespace soundguard
