// The chain's cab stage: two convolving slots, each with its delay, volume and polarity, the
// XY blend with level compensation, the cab bypass, and the short room on top. Settings come
// from the chain's snapshot as a slice of their own. process and sync run on the audio
// thread (no lock, no allocation); prepare and reset while no block is processed.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DSP/CabIrEngine.h"
#include "DSP/ChainUtilities.h"
#include "DSP/ParameterSnapshot.h"

#include <vector>

// A cab slot's delay: a linear-interpolation delay line (each sample pushed, then read at the
// set delay, with JUCE's delay line's arithmetic), run a block at a time over a linear copy of
// the recent input. While the delay's ramp moves, the delay is re-read every 32 samples.
class CabSlotDelay
{
public:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    // The longest delay, in milliseconds, a slot is set to.
    static constexpr float maxMilliseconds = 2.0f;

    // Preparing thread (allocates): blocks of up to maxBlockSize samples.
    void prepare (double sampleRate, int maxBlockSize);
    // Forgets the input heard so far.
    void reset() noexcept;
    // Audio thread. Delays n samples in place by the ramp's value, advancing the ramp.
    void process (float* x, int n, double sampleRate, Ramp& delayMs) noexcept;

private:
    void run (const float* line, float* y, int n, float delaySamples) const noexcept;

    std::vector<float> line; // [the `history` samples before this block | this block]
    int history = 0;
    float reach = 0.0f; // the longest delay in samples the history serves
};

class CabStage
{
public:
    struct Settings
    {
        bool cab1On, cab2On, bypass, cab1PhaseFlip, cab2PhaseFlip;
        float cab1Vol, cab2Vol, cab1Delay, cab2Delay, blend, shortRoomMix;

        static Settings from (const ParameterSnapshot& s) noexcept
        {
            return { s.cab1On,  s.cab2On,    s.cabBypass, s.cab1PhaseFlip, s.cab2PhaseFlip, s.cab1Vol,
                     s.cab2Vol, s.cab1Delay, s.cab2Delay, s.cabBlend,      s.shortRoomMix };
        }
    };

    CabStage();

    // spec: one channel, the chain's rate and largest block. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Audio thread, with the chain's synchronisation: the bypass's first value, the room's
    // mix and parameters, the slot volumes.
    void sync (const Settings& s) noexcept;

    // Audio thread. In place over n samples (at most the prepared block) at the given rate.
    void process (float* x, int n, const Settings& s, double sampleRate) noexcept;

    // The slots' engines (slot 2 means cab slot 2, anything else cab slot 1).
    void selectFactoryIrs (int cab1Index, int cab2Index) noexcept; // any thread
    void prepareIrs (int cab1Index, int cab2Index);                // preparing thread
    void setIrBank (AmpCore::UserIRBank* bank) noexcept;           // before prepare
    int getUserIndex (int slot) const noexcept;
    bool hasPendingWork() const noexcept; // audio thread, wait-free
    void serviceIrs();                    // message thread
    CabIrEngine& engine (int slot) noexcept { return slot == 2 ? cab2Engine : cab1Engine; }

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    struct Slot
    {
        CabIrEngine& engine;
        CabSlotDelay& line;
        Ramp& delayMs;
        CachedDecibelGain& volume;
        Ramp& polarity;
    };

    void targetSwitches (const Settings& s) noexcept;
    bool startSlot (Slot& slot, bool running, bool ignored, float* y, int n) noexcept;
    void finishSlot (Slot& slot, float* y, int n, double sampleRate) noexcept;
    void blend (float* x, int n) noexcept;
    void targetRoomMix (const Settings& s) noexcept;
    void processShortRoom (float* x, int n, const Settings& s) noexcept;

    // Switches.
    Ramp bypassRamp;
    bool bypassInitialised = false;
    Ramp cab1OnRamp, cab2OnRamp;
    bool onInitialised = false;
    Ramp blendRamp;
    bool blendInitialised = false;

    // Slots: both engines read one input, so its transforms are made once.
    CabConvolverInput input;
    CabIrEngine cab1Engine, cab2Engine;
    CabSlotDelay cab1Delay, cab2Delay;
    Ramp cab1DelayMs, cab2DelayMs, cab1Polarity, cab2Polarity;
    CachedDecibelGain cab1Volume, cab2Volume;
    juce::AudioBuffer<float> slot1Buffer, slot2Buffer;
    Slot slot1 { cab1Engine, cab1Delay, cab1DelayMs, cab1Volume, cab1Polarity };
    Slot slot2 { cab2Engine, cab2Delay, cab2DelayMs, cab2Volume, cab2Polarity };

    // Short room.
    juce::Reverb room;
    juce::AudioBuffer<float> roomBuffer;
    Ramp roomMix;
    bool roomInitialised = false;

    JUCE_DECLARE_NON_COPYABLE (CabStage)
};
