#include "TestPhrase.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace testphrase
{
namespace
{
constexpr int numStrings = 6;
constexpr double barSeconds = 2.0; // 120 BPM, four beats
constexpr double beat = barSeconds / 4.0;
constexpr double outputGain = 0.3; // keeps the loudest strums near -4 dBFS

// splitmix64: small, fast and the same on every platform.
struct Random
{
    explicit Random (uint64_t seed) : state (seed) {}
    uint64_t next()
    {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Uniform in [-1, 1).
    double bipolar() { return (double) (next() >> 11) * (2.0 / 9007199254740992.0) - 1.0; }
    uint64_t state;
};

enum class Touch
{
    open,    // let ring
    muted,   // palm-muted: short and dark
    bright,  // lead note near the bridge
    stop     // the hand damps the string
};

struct Event
{
    double time = 0.0;
    int string = 0; // 0 = low E
    int midiNote = 40;
    float velocity = 1.0f;
    Touch touch = Touch::open;
};

// A strum across `notes` (one per string from `firstString`, -1 skips a string).
void strum (std::vector<Event>& out, double t, int firstString, std::initializer_list<int> notes, bool down,
            float velocity, Touch touch)
{
    std::vector<std::pair<int, int>> hits;
    int s = firstString;
    for (int n : notes)
    {
        if (n >= 0)
            hits.push_back ({ s, n });
        ++s;
    }
    if (! down)
        std::reverse (hits.begin(), hits.end());

    const double spread = down ? 0.011 : 0.007;
    for (size_t i = 0; i < hits.size(); ++i)
        out.push_back ({ t + spread * (double) i, hits[i].first, hits[i].second, velocity * (down ? 1.0f : 0.8f), touch });
}

void note (std::vector<Event>& out, double t, int string, int midi, float velocity, Touch touch = Touch::open)
{
    out.push_back ({ t, string, midi, velocity, touch });
}

void damp (std::vector<Event>& out, double t)
{
    for (int s = 0; s < numStrings; ++s)
        out.push_back ({ t, s, 0, 0.0f, Touch::stop });
}

// One pass of the phrase: eight bars of chugs, strums, a pentatonic line, arpeggios and a
// lead line, with two gaps of silence for gates and tails.
std::vector<Event> score (int pass)
{
    std::vector<Event> e;
    const double t0 = pass * phraseSeconds;

    // Bar 1: palm-muted E5 chugs in eighths, accented on the beat.
    for (int i = 0; i < 8; ++i)
        strum (e, t0 + i * beat / 2, 0, { 40, 47 }, true, (i % 2 == 0) ? 1.0f : 0.7f, Touch::muted);

    // Bar 2: open G major, down down-up up-down-up.
    {
        const double b = t0 + barSeconds;
        const double at[] = { 0.0, 1.0, 1.5, 2.5, 3.0, 3.5 };
        const bool down[] = { true, true, false, false, true, false };
        for (int i = 0; i < 6; ++i)
            strum (e, b + at[i] * beat, 0, { 43, 47, 50, 55, 59, 67 }, down[i], 0.85f, Touch::open);
    }

    // Bar 3: A minor pentatonic in sixteenths, up and back down.
    {
        const double b = t0 + 2 * barSeconds;
        const int strings[] = { 2, 3, 3, 4, 5, 5, 5, 5, 4, 3, 3, 2 };
        const int notes[] = { 57, 60, 62, 64, 67, 69, 67, 69, 64, 62, 60, 57 };
        for (int i = 0; i < 12; ++i)
            note (e, b + i * beat / 4, strings[i], notes[i], (i % 4 == 0) ? 0.9f : 0.65f);
    }

    // Bar 4: A minor rings for two beats, then silence.
    {
        const double b = t0 + 3 * barSeconds;
        strum (e, b, 1, { 45, 52, 57, 60, 64 }, true, 0.9f, Touch::open);
        damp (e, b + 2 * beat);
    }

    // Bar 5: C major arpeggio in eighths.
    {
        const double b = t0 + 4 * barSeconds;
        const int strings[] = { 1, 2, 3, 4, 5, 4, 3, 2 };
        const int notes[] = { 48, 52, 55, 60, 64, 60, 55, 52 };
        for (int i = 0; i < 8; ++i)
            note (e, b + i * beat / 2, strings[i], notes[i], 0.7f);
    }

    // Bar 6: D major sixteenth strums, alternating open and muted.
    for (int i = 0; i < 16; ++i)
        strum (e, t0 + 5 * barSeconds + i * beat / 4, 2, { 50, 57, 62, 66 }, i % 2 == 0, (i % 4 == 0) ? 1.0f : 0.6f,
               (i % 4 == 0) ? Touch::open : Touch::muted);

    // Bar 7: a lead line high on the neck.
    {
        const double b = t0 + 6 * barSeconds;
        const double at[] = { 0.0, 1.0, 1.5, 2.0, 2.5, 3.0 };
        const int strings[] = { 5, 5, 4, 5, 4, 4 };
        const int notes[] = { 76, 74, 71, 69, 67, 64 };
        for (int i = 0; i < 6; ++i)
            note (e, b + at[i] * beat, strings[i], notes[i], 0.8f, Touch::bright);
    }

    // Bar 8: E minor rings out, damped after three beats.
    {
        const double b = t0 + 7 * barSeconds;
        strum (e, b, 0, { 40, 47, 52, 55, 59, 64 }, true, 1.0f, Touch::open);
        damp (e, b + 3 * beat);
    }

    // Human timing and dynamics, different in every pass.
    Random random (0x6f72765649580000ull + (uint64_t) pass);
    for (auto& ev : e)
    {
        ev.time = std::max (t0, ev.time + 0.003 * random.bipolar());
        if (ev.touch != Touch::stop)
            ev.velocity = (float) juce::jlimit (0.2, 1.0, ev.velocity * (1.0 + 0.15 * random.bipolar()));
    }
    std::stable_sort (e.begin(), e.end(), [] (const Event& a, const Event& b) { return a.time < b.time; });
    return e;
}

// One plucked string: a Karplus-Strong loop with a fractional delay, a loop gain for the
// decay time and a one-pole damping filter for muted and damped notes.
class StringVoice
{
public:
    explicit StringVoice (double rate) : fs (rate)
    {
        size_t size = 1;
        while ((double) size < fs / 30.0 + 8.0)
            size <<= 1;
        buffer.assign (size, 0.0f);
        mask = size - 1;
    }

    void pluck (const Event& ev, Random& random)
    {
        if (ev.touch == Touch::stop)
        {
            setDecay (0.04, 0.35);
            return;
        }

        const double f = 440.0 * std::pow (2.0, (ev.midiNote - 69) / 12.0);
        period = juce::jlimit (2.0, (double) buffer.size() - 4.0, fs / f);

        double t60 = 3.2 * std::pow (2.0, -(ev.midiNote - 40) / 24.0); // lower strings ring longer
        double damping = 0.0, brightness = 0.55;
        if (ev.touch == Touch::muted) { t60 = 0.14; damping = 0.45; brightness = 0.25; }
        if (ev.touch == Touch::bright) { t60 *= 1.3; brightness = 0.8; }
        setDecay (t60, damping);

        // Excitation: low-passed noise with a pick-position notch, free of DC.
        const int length = (int) std::ceil (period);
        excitation.resize ((size_t) length);
        double lp = 0.0, mean = 0.0;
        for (auto& x : excitation)
        {
            lp += brightness * (random.bipolar() - lp);
            x = (float) lp;
            mean += lp;
        }
        mean /= length;
        const int pick = std::max (1, (int) std::lround (0.13 * period));
        for (int i = length - 1; i >= 0; --i)
            excitation[(size_t) i] -= (float) mean + (i >= pick ? excitation[(size_t) (i - pick)] - (float) mean : 0.0f);

        // A palm-muted pick is struck harder to sound as loud as it does on a real string.
        const float amp = ev.velocity * (ev.touch == Touch::muted ? 2.0f : 0.9f);
        for (int i = 0; i < length; ++i)
        {
            auto& cell = buffer[(writePos - (size_t) (length - i)) & mask];
            cell = 0.25f * cell + amp * excitation[(size_t) i];
        }
        dampState = 0.0;
    }

    float next()
    {
        const double d = period - 0.5;
        const auto whole = (size_t) d;
        const double frac = d - (double) whole;
        const double a = buffer[(writePos - whole) & mask];
        const double b = buffer[(writePos - whole - 1) & mask];
        const double c = buffer[(writePos - whole - 2) & mask];
        const double z0 = a + frac * (b - a);
        const double z1 = b + frac * (c - b);
        double y = loopGain * 0.5 * (z0 + z1);
        dampState += (1.0 - damp) * (y - dampState);
        y = damp > 0.0 ? dampState : y;
        if (std::abs (y) < 1.0e-12)
            y = 0.0;
        buffer[writePos & mask] = (float) y;
        ++writePos;
        return (float) y;
    }

private:
    void setDecay (double t60Seconds, double damping)
    {
        loopGain = std::pow (10.0, -3.0 * period / (fs * t60Seconds));
        damp = damping;
    }

    double fs;
    std::vector<float> buffer, excitation;
    size_t mask = 0, writePos = 0;
    double period = 100.0, loopGain = 0.0, damp = 0.0, dampState = 0.0;
};
} // namespace

std::vector<float> render (double sampleRate, int64_t numSamples)
{
    std::vector<float> out ((size_t) std::max<int64_t> (0, numSamples), 0.0f);
    if (numSamples <= 0 || sampleRate <= 0.0)
        return out;

    std::vector<StringVoice> strings;
    for (int s = 0; s < numStrings; ++s)
        strings.emplace_back (sampleRate);

    Random pickNoise (0x70686e7365ull);
    double dcIn = 0.0, dcOut = 0.0;
    const double dcCoeff = std::exp (-2.0 * juce::MathConstants<double>::pi * 20.0 / sampleRate);

    int64_t pos = 0;
    for (int pass = 0; pos < numSamples; ++pass)
    {
        const auto events = score (pass);
        const auto passEnd = std::min (numSamples, (int64_t) std::llround ((pass + 1) * phraseSeconds * sampleRate));
        size_t next = 0;
        for (; pos < passEnd; ++pos)
        {
            while (next < events.size() && (int64_t) std::llround (events[next].time * sampleRate) <= pos)
            {
                strings[(size_t) events[next].string].pluck (events[next], pickNoise);
                ++next;
            }

            double sum = 0.0;
            for (auto& s : strings)
                sum += s.next();

            // The pickup and input stage pass no DC.
            const double y = sum - dcIn + dcCoeff * dcOut;
            dcIn = sum;
            dcOut = y;
            out[(size_t) pos] = (float) juce::jlimit (-0.99, 0.99, outputGain * y);
        }
    }
    return out;
}

juce::AudioBuffer<float> makeBuffer (double sampleRate, int numSamples, int numChannels)
{
    const auto mono = render (sampleRate, numSamples);
    juce::AudioBuffer<float> buffer (std::max (1, numChannels), std::max (0, numSamples));
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        if (numSamples > 0)
            buffer.copyFrom (ch, 0, mono.data(), numSamples);
    return buffer;
}
} // namespace testphrase
