// Drives a TunerEngine on the test thread: input is pushed block by block into its queue and
// analysed at once, so every reading is tied to the input time that produced it.
#pragma once

#include "Tuner/TunerEngine.h"

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace tunertest
{
struct TimedReading
{
    double inputSeconds = 0.0; // input fed when the reading was the latest one
    TunerReadingRecord record;
};

// How many threads of this process carry the name (Linux: /proc/self/task/*/comm).
inline int threadsNamed (const juce::String& name)
{
    int count = 0;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == name)
            ++count;
    return count;
}

inline double midiToHz (double note, double reference = 440.0)
{
    return reference * std::pow (2.0, (note - 69.0) / 12.0);
}

inline double centsBetween (double f, double target)
{
    return 1200.0 * std::log2 (f / target);
}

// A signal generator: sample value at sample index i.
using Signal = std::function<float (int64_t)>;

inline Signal sine (double hz, double fs, float amplitude = 0.3f)
{
    return [=] (int64_t i) { return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / fs); };
}

// Partials 1..8 at exact multiples with amplitudes 1/k and fixed pseudo-random phases; the
// note decays exponentially, the higher partials faster (as a plucked string does).
inline Signal pluckedHarmonics (double hz, double fs, float amplitude = 0.3f, double decaySeconds = 1.5)
{
    std::mt19937 rng (1234u + (unsigned) hz);
    std::uniform_real_distribution<double> phase (0.0, 2.0 * juce::MathConstants<double>::pi);
    std::vector<double> phases;
    for (int k = 1; k <= 8; ++k)
        phases.push_back (phase (rng));
    return [=] (int64_t i) {
        const double t = (double) i / fs;
        double v = 0.0, norm = 0.0;
        for (int k = 1; k <= 8; ++k)
        {
            const double envelope = std::exp (-t * k / decaySeconds);
            v += envelope / k * std::sin (2.0 * juce::MathConstants<double>::pi * hz * k * t + phases[(size_t) k - 1]);
            norm += 1.0 / k;
        }
        return amplitude * (float) (v / norm * 2.0);
    };
}

inline Signal whiteNoise (float rms, unsigned seed)
{
    auto rng = std::make_shared<std::mt19937> (seed);
    auto dist = std::make_shared<std::normal_distribution<float>> (0.0f, rms);
    return [=] (int64_t) { return (*dist) (*rng); };
}

inline Signal silence()
{
    return [] (int64_t) { return 0.0f; };
}

struct EngineRig
{
    EngineRig (double rate, bool fast)
        : fs (rate), queue (juce::roundToInt (0.45 * rate)), engine (queue, slot)
    {
        engine.prepare (fs);
        engine.fastMode = fast ? 1 : 0;
        engine.reset();
    }

    void analyseAll()
    {
        while (engine.pullAndAnalyse())
        {
        }
    }

    // Feeds the signal (its index starting at 0) for the given time in host-sized blocks and
    // returns the latest reading after each block in which at least one reading was published.
    std::vector<TimedReading> run (const Signal& signal, double seconds, int block = 256)
    {
        std::vector<TimedReading> trace;
        std::vector<float> buffer ((size_t) block);
        const auto total = (int64_t) std::llround (seconds * fs);
        for (int64_t done = 0; done < total;)
        {
            const int n = (int) std::min<int64_t> (block, total - done);
            for (int i = 0; i < n; ++i)
                buffer[(size_t) i] = signal (done + i);
            queue.push (buffer.data(), n);
            done += n;
            const auto before = engine.getPublishedCount();
            analyseAll();
            if (engine.getPublishedCount() != before)
                trace.push_back ({ (double) done / fs, slot.read() });
        }
        return trace;
    }

    double fs;
    TunerInputQueue queue;
    TunerReadingSlot slot;
    TunerEngine engine;
};

// First input time at which the reading is valid on the expected note; -1 when never.
inline double lockTime (const std::vector<TimedReading>& trace, int note)
{
    for (const auto& r : trace)
        if (r.record.valid && r.record.note == note)
            return r.inputSeconds;
    return -1.0;
}
} // namespace tunertest
