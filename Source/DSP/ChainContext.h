// What the units of one channel chain share: the filter table, the knob-derived values that
// decide when a coefficient set is redesigned, the scratch buffers, the rate, the active amp
// channel and the tone values of the piece being processed. The chain owns one; each unit is
// handed it where it needs it.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "DSP/Biquad.h"
#include "DSP/ChainUtilities.h"

#include <array>
#include <initializer_list>

// Every second-order filter of the chain, by role.
enum class ChainFilter : int
{
    inputHpfOff,       // 40 Hz, used while the amp HPF switch is off
    inputHpfOn,        // 180 Hz
    eleganteLowCut,
    eleganteMid,
    eleganteHighCut,
    eleganteTone,
    eleganteBite,
    morsoHighPass15,   // mode 0
    morsoPeak45,       // mode 0
    morsoLowShelf90,   // mode 1, follows the drive
    morsoPeak1500,     // mode 1
    morsoPeak5000,     // mode 1, Q 0.707, follows the drive
    morsoPeak5000Wide, // mode 1, Q 0.3, follows the drive
    brightBlendShelf,  // 2200 Hz +12 dB, CLEAN bright blend and CRUNCH drive blend
    brightSwitchShelf, // 3000 Hz +8 dB
    cleanBass,
    cleanMid,
    cleanTreble,
    cleanPostShelf,
    cleanPostPeak,
    crunchTight,
    crunchBass,
    crunchMid,
    crunchTreble,
    crunchPreampInput,
    crunchPreampPeak,
    crunchPreampHighPass,
    crunchPreampLowPass,
    crunchPreampOutput,
    powerAmpLowShelf,
    powerAmpPeak,
    powerAmpHighShelf,
    crunchPeak2400,
    crunchPeak5500,
    crunchMidPeak,
    crunchTreblePeak,
    depth,
    presence,
    upperPresence,
    voicing1,
    voicing2,
    voicing3,
    voicing4,
    voicing5,
    voicing6,
    voicing7,
    voicing8,
    count
};
constexpr int numChainFilters = (int) ChainFilter::count;

struct ChainContext
{
    // Knob-derived values that decide when a coefficient set is redesigned.
    enum class Cache : int
    {
        inputHpfOff,
        inputHpfOn,
        preampHighPass,
        preampLowPass,
        preampInput,
        eleganteLowCut,
        eleganteTone,
        eleganteBite,
        voicing4,
        cleanBass,
        cleanMid,
        cleanTreble,
        crunchBass,
        crunchMid,
        crunchTreble,
        crunchMidFrequency,
        crunchMidGain,
        crunchTrebleDriven,
        depth,
        presence,
        upperPresence,
        count
    };
    static constexpr float cacheInvalid = 1.0e9f;

    struct Tone
    {
        float bass, mid, treble, presence, depth;
    };

    ChainContext() { invalidateCaches(); }

    Biquad& filter (ChainFilter f) noexcept { return filters[(size_t) f]; }
    const Biquad& filter (ChainFilter f) const noexcept { return filters[(size_t) f]; }

    // Audio thread safe. Installs the design at the current rate, keeping the filter's state.
    void design (ChainFilter f, const FilterDesign& d) noexcept { applyFilterDesign (filter (f), d, sampleRate); }

    // True (and the cache updated) when v moved by more than 0.0001 from the cached value.
    bool moved (Cache c, float v) noexcept
    {
        auto& cached = caches[(size_t) c];
        if (std::abs (v - cached) <= 0.0001f)
            return false;
        cached = v;
        return true;
    }
    void invalidateCaches() noexcept { caches.fill (cacheInvalid); }

    // In place, in this order, in one pass (see Biquad::processCascade).
    void runFilters (std::initializer_list<ChainFilter> cascade, float* x, int n) noexcept
    {
        ChainContext* self[] = { this };
        runFilters (self, &x, 1, cascade, n);
    }

    // The same cascade of one or two chains (each on its own buffer) in one pass: each comes
    // out bit for bit as on its own (see Biquad::processCascadePair).
    static void runFilters (ChainContext* const* contexts, float* const* buffers, int count,
                            std::initializer_list<ChainFilter> cascade, int n) noexcept
    {
        Biquad* sections[2][numChainFilters];
        for (int k = 0; k < count; ++k)
        {
            int m = 0;
            for (auto f : cascade)
                sections[k][m++] = &contexts[k]->filter (f);
        }
        if (count == 2)
            Biquad::processCascadePair (sections[0], sections[1], (int) cascade.size(), buffers[0], buffers[1], n);
        else if (count == 1)
            Biquad::processCascade (sections[0], (int) cascade.size(), buffers[0], n);
    }

    std::array<Biquad, numChainFilters> filters;
    std::array<float, (size_t) Cache::count> caches;
    juce::AudioBuffer<float> dryBuffer, generalBuffer, secondBuffer;
    Tone tone {}; // the tone ramps' values for the piece being processed
    double sampleRate = 0.0;
    bool activeCrunch = false;
};

// The same unit of one chain, or of the two chains of a dual-mono pair, each with its
// context and the signal it works on in place: the per-sample parts run lane by lane, the
// filter cascades in one pass for both.
template <typename Unit>
struct UnitLanes
{
    Unit* units[2];
    ChainContext* contexts[2];
    float* x[2];
    int count;

    template <typename Part>
    void each (Part&& part) const
    {
        for (int k = 0; k < count; ++k)
            part (*units[k], x[k]);
    }
    UnitLanes single (int k) const { return { { units[k], nullptr }, { contexts[k], nullptr }, { x[k], nullptr }, 1 }; }
    void add (Unit& unit, ChainContext& context, float* signal) noexcept
    {
        units[count] = &unit;
        contexts[count] = &context;
        x[count++] = signal;
    }
    void runFilters (std::initializer_list<ChainFilter> cascade, int n) const noexcept
    {
        ChainContext::runFilters (contexts, x, count, cascade, n);
    }
};
