// Small DSP routines of the channel chain: a decibel gain that converts only when its value
// changes, the block scrub, a one-call ramp advance, the ramped fractional cab delay and the
// clamped second-order designs. Everything here is audio-thread safe (no allocation, no lock).
#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DSP/Biquad.h"
#include "DSP/BiquadDesign.h"

#include <array>
#include <cmath>
#include <limits>

// The chain's ramp lengths, in seconds (each floor (rate x seconds) samples).
namespace chainTimes
{
constexpr double mixSeconds = 0.023;    // gains, on/off mixes, knob values
constexpr double switchSeconds = 0.025; // amp switches: bright, HPF, tight, sag, valve
constexpr double fadeSeconds = 0.03;    // channel fade, MORSO drive and mode

inline int steps (double sampleRate, double seconds) noexcept { return (int) std::floor (sampleRate * seconds); }
} // namespace chainTimes

// JUCE 7.0.5's dsp::Gain: the same linear ramp and the same multiply per sample, but a gain
// at rest runs as one plain loop the compiler can vectorise.
class ChainGain
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept
    {
        sampleRate = spec.sampleRate;
        reset();
    }

    void setRampDurationSeconds (double seconds) noexcept
    {
        if (rampSeconds != seconds)
        {
            rampSeconds = seconds;
            reset();
        }
    }

    void reset() noexcept
    {
        if (sampleRate > 0)
            ramp.reset (sampleRate, rampSeconds);
    }

    void setGainLinear (float g) noexcept { ramp.setTargetValue (g); }
    float getGainLinear() const noexcept { return ramp.getTargetValue(); }
    bool isSmoothing() const noexcept { return ramp.isSmoothing(); }

    // In place over n samples.
    void process (float* x, int n) noexcept
    {
        int i = 0;
        for (; i < n && ramp.isSmoothing(); ++i)
            x[i] = x[i] * ramp.getNextValue();
        const float g = ramp.getTargetValue();
        for (; i < n; ++i)
            x[i] = x[i] * g;
    }

    // A one-channel, in-place context (the cab slots' blocks).
    template <typename Context>
    void process (const Context& context) noexcept
    {
        auto&& block = context.getOutputBlock();
        jassert (block.getNumChannels() == 1 && ! context.usesSeparateInputAndOutputBlocks());
        if (context.isBypassed)
            ramp.skip ((int) block.getNumSamples());
        else
            process (block.getChannelPointer (0), (int) block.getNumSamples());
    }

private:
    juce::SmoothedValue<float> ramp;
    double sampleRate = 0, rampSeconds = 0;
};

// A gain stage set in decibels that remembers its last value, so that a repeated value
// costs no conversion. -100 dB and below is silence.
struct CachedDecibelGain
{
    ChainGain gain;
    float lastDecibels = std::numeric_limits<float>::quiet_NaN();
    float lastLinear = 1.0f;
};

// Audio thread. Targets the gain's ramp at the value (converted only when it changed).
void setGainDecibelsCached (CachedDecibelGain& g, float decibels) noexcept;

inline void processGain (CachedDecibelGain& g, float* x, int n) noexcept { g.gain.process (x, n); }

// 10^(dB/20), or 0 at -100 dB and below.
inline float decibelsToGainOrSilence (float decibels) noexcept
{
    return decibels > -100.0f ? std::pow (10.0f, 0.05f * decibels) : 0.0f;
}

// Audio thread: x + (other - x) w, w taking the ramp's next value per sample; once the ramp
// rests, one plain loop with its target.
inline void blendTowards (float* x, const float* other, int n, juce::SmoothedValue<float>& w) noexcept
{
    int i = 0;
    for (; i < n && w.isSmoothing(); ++i)
        x[i] = x[i] + (other[i] - x[i]) * w.getNextValue();
    const float rest = w.getTargetValue();
    for (; i < n; ++i)
        x[i] = x[i] + (other[i] - x[i]) * rest;
}

// Audio thread: the same for a switch-driven blend; nothing to do while the blend rests at 0.
inline void blendIn (float* x, const float* copy, int n, juce::SmoothedValue<float>& w) noexcept
{
    if (! w.isSmoothing() && w.getCurrentValue() == 0.0f)
        return;
    blendTowards (x, copy, n, w);
}

// Audio thread. Non-finite samples, and samples beyond +-1e6, become 0; all others stay.
void sanitizeBlock (juce::dsp::AudioBlock<float> block) noexcept;

// The same scrub with another limit (the cab stage scrubs at 32).
void sanitizeSamples (float* samples, int numSamples, float limit) noexcept;

// Audio thread. Advances a linear ramp over a block of numSamples and returns its value for
// the block's first sample.
float takeBlockRampValue (int numSamples, juce::SmoothedValue<float>& ramp) noexcept;

// The second-order designs of the chain: JUCE's closed forms with the frequency clamped to
// [1 Hz, maxFraction x rate] (below Nyquist at every rate; JUCE's peaks and shelves also
// clamp to 2 Hz themselves) and, for peaks and shelves, the gain factor to at least 1e-15.
enum class FilterType
{
    highPass,
    lowPass,
    peak,
    lowShelf,
    highShelf
};

struct FilterDesign
{
    FilterType type = FilterType::peak;
    double frequency = 1000.0;
    double q = 0.707;
    double gainDb = 0.0;
    double maxFraction = 0.45; // of the sample rate
};

// The frequency a design is actually built at.
double clampedDesignFrequency (const FilterDesign& d, double sampleRate) noexcept;

// Audio thread safe (returns by value).
std::array<float, 6> makeFilterDesign (const FilterDesign& d, double sampleRate) noexcept;

// Audio thread safe. Installs the design, keeping the filter's state.
void applyFilterDesign (Biquad& filter, const FilterDesign& d, double sampleRate) noexcept;

// The chain's memoryless shapers. Each maps 0 to exactly 0.
namespace shapers
{
// P(u) = u (u^2 + 27) / (9 u^2 + 27 + 1e-6): a Pade approximation of tanh that keeps rising.
inline float padeCore (float u) noexcept { return u * (u * u + 27.0f) / (9.0f * u * u + 27.0f + 1.0e-6f); }

// The biased Pade clipper, with its constant term passed in (padeOffset of the same k).
inline float padeOffset (float k) noexcept { return padeCore (1.22f * k * 0.085f); }
inline float pade (float x, float k, float offset) noexcept { return (padeCore (1.22f * k * (x + 0.085f)) - offset) * 0.955f; }
inline float pade (float x, float k) noexcept { return pade (x, k, padeOffset (k)); }

float cleanPade08 (float x) noexcept; // CLEAN, first shaper
float cleanPade12 (float x) noexcept; // CLEAN, second shaper

// In place over n samples: x = tanh (gain x) (ELEGANTE 2, CRUNCH 1.5, SNAPPER 1.8), and the
// two CLEAN shapers.
void tanhOfScaled (float* x, int n, float gain) noexcept;
void cleanPade08 (float* x, int n) noexcept;
void cleanPade12 (float* x, int n) noexcept;
} // namespace shapers

// Preparing thread: a chain gain with its 0.023 s ramp, starting on its target.
void prepareGain (CachedDecibelGain& g, const juce::dsp::ProcessSpec& spec);
