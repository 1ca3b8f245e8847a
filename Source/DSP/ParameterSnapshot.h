// The plain record of parameter values the audio thread uses. The processor refreshes it
// from cached raw value pointers at the start of a host buffer when a change flag asks for
// it (Processor/ParameterSnapshot.h); the signal chain, the rack and the output stage read
// it by reference during the block.
#pragma once

#include <array>
#include <atomic>

// Default member initialisers make a freshly constructed snapshot readable before its first
// refresh. The fields are plain values, not atomics, so a refresh must not overlap a read on
// another thread. Copying the record copies the pointers below as well, and both copies then refer
// to the same atomics.
struct ParameterSnapshot
{
    float inputGain = 0.0f;
    float ampVol1 = 5.0f;
    float ampVol2 = 5.0f;
    float ampBass = 5.0f;
    float ampMid = 5.0f;
    float ampTreble = 5.0f;
    float ampMaster = 5.0f;
    float sagAmount = 0.0f;
    float ampPresence = 5.0f;
    float ampDepth = 5.0f;
    float outputGain = 0.0f;
    // NoiseGate::Settings::from takes this as its threshold in dB. The default 0 leaves the gate
    // off, and values below -0.05 switch it on.
    float gateThreshold = 0.0f;
    bool ampBright = false;
    bool channel2Selected = false;
    bool ampHighPass = true;
    bool powerAmp6L6 = false;
    bool ampDjent = false;
    float hpfInputNew = 140.0f;
    float preampLowPassFreq = 5500.0f;
    float preampHighPassFreq = 130.0f;
    float ampCh1Output = 0.0f;
    float ampCh2Output = 0.0f;
    float snapPedalSensitivity = 5.0f;
    float snapPedalSnap = 50.0f;
    float snapPedalOutput = 0.0f;
    bool snapPedalOn = false;
    float elegantePedalLevel = 0.0f;
    float elegantePedalDrive = 5.0f;
    float elegantePedalTone = 5.0f;
    float elegantePedalBite = 5.0f;
    bool elegantePedalOn = false;
    float morsoPedalDrive = 0.0f;
    float morsoPedalLevel = 0.0f;
    bool morsoPedalType = false;
    bool morsoPedalOn = false;
    bool safeMode = false;
    int cab1Index = 1;
    int cab2Index = 7;
    bool cab1On = true;
    bool cab2On = true;
    float cab1Vol = 0.0f;
    float cab2Vol = 0.0f;
    bool cab1PhaseFlip = false;
    bool cab2PhaseFlip = false;
    float cab1Delay = 0.0f;
    float cab2Delay = 0.0f;
    float cabBlend = 0.0f;
    bool cabBypass = false;
    float shortRoomMix = 0.0f;
    bool delayRackOn = false;
    bool reverbRackOn = false;
    bool chorusRackOn = false;
    float delayRackTime = 250.0f;
    float delayRackFeedback = 0.3f;
    float delayRackLevel = 0.0f;
    float delayRackMix = 0.25f;
    float delayRackModDepth = 0.5f;
    bool delayRackModMode = false;
    bool delayRackStereoMode = true;
    float reverbRackPredelay = 20.0f;
    float reverbRackDecay = 0.5f;
    float reverbRackMix = 0.25f;
    float reverbRackHpf = 100.0f;
    float reverbRackLpf = 6000.0f;
    float reverbRackTail = 0.0f;
    float chorusRackRate = 0.15f;
    float chorusRackDepth = 0.25f;
    float chorusRackMix = 0.5f;
    bool chorusRackPrePost = true;
    bool delayRackSync = false;
    int delayRackDivision = 5;
    float tempoBpm = 120.0f;
    bool hostPlaying = false;
    bool hostStarted = false;
    bool stereoMode = false;
    bool tabBypassPedals = false;
    bool tabBypassCab = false;
    bool tabBypassSfx = false;
    bool tabBypassAmp = false;

    // Sets the length of rawValuePointers. A new cached value needs this raised with it, because
    // operator[] on the array is not required to check its index.
    static constexpr int numRawPointers = 85;
    bool rawPointersCached = false;
    // Non-owning: the atomics must outlive this record. The braces start the entries as null,
    // matching rawPointersCached being false, so they must be filled before one is dereferenced.
    // The slots carry no names, so the code that fills them and the code that reads them have to
    // agree on the order.
    std::array<std::atomic<float>*, numRawPointers> rawValuePointers {};
};
