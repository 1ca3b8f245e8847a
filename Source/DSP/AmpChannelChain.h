// One audio channel's amp-and-cab chain: input gain and high-pass, noise gate, the SNAPPER,
// ELEGANTE and MORSO pedals, the CLEAN and CRUNCH amp channels with power amp and sag, two
// cab slots with their impulse-response engines, the short room and the voicing filters.
// process and syncToSnapshot run on the audio thread (no lock, no allocation); prepare and
// reset run while no block is processed.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DSP/Biquad.h"
#include "DSP/CabIrEngine.h"
#include "DSP/ChainUtilities.h"
#include "Processor/ParameterSnapshot.h"

#include <array>

class AmpChannelChain
{
public:
    // Every second-order filter of the chain, by role.
    enum class Filter : int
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
    static constexpr int numFilters = (int) Filter::count;

    AmpChannelChain();

    // Preparing thread (no block running). Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Audio thread, at the start of a host buffer whose snapshot was refreshed (and once
    // from prepareToPlay). Redesigns only what moved.
    void syncToSnapshot (const ParameterSnapshot& snapshot, double sampleRate) noexcept;

    // Audio thread. Processes channel 0 of the context's block in place.
    void process (const juce::dsp::ProcessContextReplacing<float>& context, const ParameterSnapshot& snapshot) noexcept;

    // Cab slot engines (slot 2 means cab slot 2, anything else cab slot 1).
    void selectFactoryIrs (int cab1Index, int cab2Index) noexcept; // any thread
    void prepareCabIrs (int cab1Index, int cab2Index);             // preparing thread
    void setCabIrBank (AmpCore::UserIRBank* bank) noexcept;        // before prepare
    int getCabUserIndex (int slot) const noexcept;
    bool hasPendingCabWork() const noexcept;                       // audio thread, wait-free
    void serviceCabIrs();                                          // message thread
    CabIrEngine& getCabEngine (int slot) noexcept { return slot == 2 ? cab2Engine : cab1Engine; }

    double getSampleRate() const noexcept { return sampleRate; }

    // Read-only views for tests and diagnostics.
    const Biquad& getFilter (Filter f) const noexcept { return filters[(size_t) f]; }
    bool isCrunchActive() const noexcept { return activeCrunch; }
    bool isSwitchingChannel() const noexcept { return switchingChannel; }

    struct GateView
    {
        float gain;
        bool open;
        int holdCounter;
        int holdLength;
        float openThreshold, closeThreshold; // as power
    };
    GateView getGateState() const noexcept
    {
        return { gateGain, gateOpen, gateHoldCounter, gateHoldLength, gateOpenThreshold, gateCloseThreshold };
    }

    struct MorsoView
    {
        bool currentMode, switching, fromMode, toMode;
        float fade;
    };
    MorsoView getMorsoState() const noexcept
    {
        return { morsoCurrentMode, morsoSwitching, morsoFromMode, morsoToMode, morsoFade.getCurrentValue() };
    }

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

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

    // ---- processing steps (audio thread) ---------------------------------------------------
    void processPiece (float* x, int n, const ParameterSnapshot& s) noexcept;
    void updateChannelSwitch (const ParameterSnapshot& s) noexcept;
    void processInputStage (float* x, int n, const ParameterSnapshot& s) noexcept;
    void processGate (float* x, int n, const ParameterSnapshot& s) noexcept;
    template <typename PedalFn>
    void runPedal (Ramp& mix, bool on, float* x, int n, PedalFn&& pedal) noexcept;
    void processSnapper (float* x, int n, const ParameterSnapshot& s) noexcept;
    void processElegante (float* x, int n, const ParameterSnapshot& s) noexcept;
    void processMorso (float* x, int n, const ParameterSnapshot& s) noexcept;
    void designMorsoMode1 (float drive) noexcept;
    void clearMorsoMode (bool mode) noexcept;

    void processAmpSection (float* x, int n, const ParameterSnapshot& s) noexcept;
    void processClean (float* x, int n, const ParameterSnapshot& s, const Tone& t) noexcept;
    void processCrunch (float* x, int n, const ParameterSnapshot& s, const Tone& t) noexcept;
    void processClipper (float* x, int n, const ParameterSnapshot& s) noexcept;
    void processPowerAmp (float* x, int n, const ParameterSnapshot& s) noexcept;
    void processSag (float* x, int n, const ParameterSnapshot& s) noexcept;
    void processCrunchPeaks (float* x, int n, const Tone& t) noexcept;
    void processPresenceDepth (float* x, int n, const Tone& t) noexcept;
    void processAmpOutput (float* x, int n, const ParameterSnapshot& s) noexcept;
    void processCabStage (float* x, int n, const ParameterSnapshot& s) noexcept;
    struct CabSlot;
    void processCabSlot (CabSlot& slot, bool running, bool ignored, float* y, int n) noexcept;
    void processShortRoom (float* x, int n, const ParameterSnapshot& s) noexcept;
    void processVoicing (float* x, int n) noexcept;
    void processChannelFade (float* x, int n) noexcept;

    // ---- coefficient designs -----------------------------------------------------------------
    void designFixedFilters (bool installAndClear) noexcept;
    void rebuildCoefficients (const ParameterSnapshot& s) noexcept;
    void designVoicing4() noexcept;
    void design (Filter f, const FilterDesign& d) noexcept;
    // True (and the cache updated) when v moved by more than 0.0001 from the cached value.
    bool moved (Cache c, float v) noexcept;
    void invalidateCaches() noexcept;
    void runFilter (Filter f, float* x, int n) noexcept;
    // In place, in this order, in one pass (see Biquad::processCascade).
    void runFilters (std::initializer_list<Filter> cascade, float* x, int n) noexcept;
    Biquad& filter (Filter f) noexcept { return filters[(size_t) f]; }

    void setSnapperTimes (float snap) noexcept;
    void setGateCoefficients() noexcept;

    // ---- members -------------------------------------------------------------------------------
    std::array<Biquad, numFilters> filters;

    // Input section.
    CachedDecibelGain inputGain;
    Ramp hpfMix;

    // Gate.
    float gatePower = 0.0f;
    float gateGain = 1.0f, gateTarget = 1.0f;
    int gateHoldCounter = 0;
    bool gateOpen = true;
    float gateDetectorCoeff = 0.0f, gateAttackCoeff = 0.0f, gateReleaseCoeff = 0.0f;
    int gateHoldLength = 0;
    float gateReleaseCrunch = 0.0f, gateReleaseClean = 0.0f;
    float gateLastThresholdDb = 1000.0f;
    float gateOpenThreshold = 0.0f, gateCloseThreshold = 0.0f;
    Ramp gateMix;
    bool gateMixInitialised = false;

    // SNAPPER.
    juce::dsp::BallisticsFilter<float> snapDetector;
    CachedDecibelGain snapMakeup, snapOutput;

    // ELEGANTE.
    CachedDecibelGain eleganteDrive, eleganteTrim, eleganteLevel;
    Ramp snapMix, eleganteMix, morsoMix;

    // MORSO.
    CachedDecibelGain morsoLevel;
    float morsoSlew = 0.0f;
    float morsoOutput1 = 1.0f, morsoOutput0 = 1.0f;
    float morsoRequestedDrive = 0.0f;
    bool morsoRequestedMode = false, morsoCurrentMode = false, morsoSwitching = false;
    bool morsoFromMode = false, morsoToMode = false;
    Ramp morsoDrive, morsoFade;
    float morsoLastDrive = -1000.0f;

    // Amp section and channel switch.
    Ramp ampOn;
    bool ampOnInitialised = false;
    juce::AudioBuffer<float> dryBuffer;
    Ramp channelFade;
    bool channelInitialised = false, activeCrunch = false, switchingChannel = false, pendingCrunch = false;

    // Cab switches.
    Ramp cabBypassRamp;
    bool cabBypassInitialised = false;
    Ramp cab1OnRamp, cab2OnRamp;
    bool cabOnInitialised = false;
    Ramp blendRamp;
    bool blendInitialised = false;

    // CLEAN.
    CachedDecibelGain cleanVol1;
    Ramp brightBlend; // follows Vol1 / 10
    bool brightBlendInitialised = false;
    CachedDecibelGain cleanVol2;
    CachedDecibelGain cleanTrim;

    // CRUNCH.
    CachedDecibelGain crunchPreampGain;
    Ramp driveBlend; // follows Gain / 10
    bool driveBlendInitialised = false;
    float crunchSmooth = 0.0f;
    CachedDecibelGain crunchLevel;

    // Both channels, power amp and sag.
    CachedDecibelGain commonGain;
    Ramp padeDrive;
    juce::dsp::BallisticsFilter<float> sagFollower, preampFollower;
    Ramp brightSwitch, tightRamp, sagDepthRamp, sagOnRamp;
    float sagDepth = 5.25f;
    Ramp valveRamp;
    CachedDecibelGain ampOutput;

    std::array<float, (size_t) Cache::count> caches;
    std::array<Ramp, 5> toneRamps; // bass, mid, treble, presence, depth
    bool toneInitialised = false;

    // Cab slots: both engines read one input, so its transforms are made once.
    CabConvolverInput cabInput;
    CabIrEngine cab1Engine, cab2Engine;
    CabDelayLine cab1Delay { 0 }, cab2Delay { 0 };
    Ramp cab1DelayMs, cab2DelayMs, cab1Polarity, cab2Polarity;
    CachedDecibelGain cab1Volume, cab2Volume;
    juce::AudioBuffer<float> slot1Buffer, slot2Buffer;
    struct CabSlot
    {
        CabIrEngine& engine;
        CabDelayLine& line;
        Ramp& delayMs;
        CachedDecibelGain& volume;
        Ramp& polarity;
    };
    CabSlot cabSlot1 { cab1Engine, cab1Delay, cab1DelayMs, cab1Volume, cab1Polarity };
    CabSlot cabSlot2 { cab2Engine, cab2Delay, cab2DelayMs, cab2Volume, cab2Polarity };

    juce::AudioBuffer<float> generalBuffer, secondBuffer;
    juce::Reverb room;
    juce::AudioBuffer<float> roomBuffer;
    Ramp roomMix;
    bool roomInitialised = false;

    juce::dsp::ProcessSpec spec { 0.0, 0, 0 };
    double sampleRate = 0.0;
    bool rebuildAll = false;

    JUCE_DECLARE_NON_COPYABLE (AmpChannelChain)
};
