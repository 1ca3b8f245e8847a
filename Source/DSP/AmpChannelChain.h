// One audio channel's amp-and-cab chain: input gain and high-pass, noise gate, the SNAPPER,
// ELEGANTE and MORSO pedals, the CLEAN and CRUNCH amp channels with power amp and sag, two
// cab slots with their impulse-response engines, the short room and the voicing filters.
// process and syncToSnapshot run on the audio thread (no lock, no allocation); prepare and
// reset run while no block is processed.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DSP/Biquad.h"
#include "DSP/CabIrEngine.h"
#include "DSP/CabStage.h"
#include "DSP/ChainAmpChannels.h"
#include "DSP/ChainContext.h"
#include "DSP/ChainInputStage.h"
#include "DSP/ChainPedalUnits.h"
#include "DSP/ChainPowerAmp.h"
#include "DSP/ChainUtilities.h"
#include "DSP/NoiseGate.h"
#include "DSP/ParameterSnapshot.h"

#include <array>

class AmpChannelChain
{
public:
    using Filter = ChainFilter;
    static constexpr int numFilters = numChainFilters;

    AmpChannelChain();

    // Preparing thread (no block running). Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Audio thread, at the start of a host buffer whose snapshot was refreshed (and once
    // from prepareToPlay). Redesigns only what moved.
    void syncToSnapshot (const ParameterSnapshot& snapshot, double sampleRate) noexcept;

    // Audio thread. Processes channel 0 of the context's block in place.
    void process (const juce::dsp::ProcessContextReplacing<float>& context, const ParameterSnapshot& snapshot) noexcept;

    // Audio thread. The two chains of the dual-mono layout over blocks of the same length,
    // stage by stage together with their filter cascades in one pass: each channel comes out
    // bit for bit as process gives it.
    static void processPair (AmpChannelChain& left, AmpChannelChain& right,
                             const juce::dsp::ProcessContextReplacing<float>& leftContext,
                             const juce::dsp::ProcessContextReplacing<float>& rightContext,
                             const ParameterSnapshot& snapshot) noexcept;

    // Cab slot engines (slot 2 means cab slot 2, anything else cab slot 1).
    void selectFactoryIrs (int cab1Index, int cab2Index) noexcept { cab.selectFactoryIrs (cab1Index, cab2Index); }
    void prepareCabIrs (int cab1Index, int cab2Index) { cab.prepareIrs (cab1Index, cab2Index); }
    void setCabIrBank (AmpCore::UserIRBank* bank) noexcept { cab.setIrBank (bank); }
    int getCabUserIndex (int slot) const noexcept { return cab.getUserIndex (slot); }
    bool hasPendingCabWork() const noexcept { return cab.hasPendingWork(); }
    void serviceCabIrs() { cab.serviceIrs(); }
    CabIrEngine& getCabEngine (int slot) noexcept { return cab.engine (slot); }

    double getSampleRate() const noexcept { return ctx.sampleRate; }

    // Read-only views for tests and diagnostics.
    const Biquad& getFilter (Filter f) const noexcept { return ctx.filter (f); }
    bool isCrunchActive() const noexcept { return ctx.activeCrunch; }
    bool isSwitchingChannel() const noexcept { return switchingChannel; }

    using GateView = NoiseGate::View;
    GateView getGateState() const noexcept { return gate.getState(); }

    using MorsoView = MorsoPedal::View;
    MorsoView getMorsoState() const noexcept { return morso.getState(); }

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;


    // One chain, or the two chains of a dual-mono pair, through a stage together: each runs
    // its own part of the stage in turn, and their filter cascades share one pass.
    struct Lanes
    {
        AmpChannelChain* chains[2];
        float* x[2];
        int count;

        template <typename Part>
        void each (Part&& part) const
        {
            for (int k = 0; k < count; ++k)
                part (*chains[k], x[k]);
        }
        Lanes single (int k) const { return { { chains[k], nullptr }, { x[k], nullptr }, 1 }; }
    };
    enum class Buffer
    {
        main,    // the signal
        general, // generalBuffer
    };
    // In place, in this order, in one pass for all lanes (see Biquad::processCascade).
    static void runFilters (const Lanes& lanes, std::initializer_list<Filter> cascade, Buffer where, int n) noexcept;

    // ---- processing steps (audio thread) ---------------------------------------------------
    int pieceLength() const noexcept;
    static void processPiece (const Lanes& lanes, int n, const ParameterSnapshot& s) noexcept;
    void updateChannelSwitch (const ParameterSnapshot& s) noexcept;
    static void processInputStage (const Lanes& lanes, int n, const ParameterSnapshot& s) noexcept;
    static void processPedals (const Lanes& lanes, int n, const ParameterSnapshot& s) noexcept;
    template <typename Unit, typename PedalFn>
    static void runPedal (const Lanes& lanes, Ramp AmpChannelChain::*mix, Unit AmpChannelChain::*unit, bool on, int n,
                          PedalFn&& pedal) noexcept;

    static void processAmp (const Lanes& lanes, int n, const ParameterSnapshot& s) noexcept;
    static void processAmpSection (const Lanes& lanes, int n, const ParameterSnapshot& s) noexcept;
    static void processAmpStages (const Lanes& lanes, int n, const ParameterSnapshot& s) noexcept;
    void advanceToneRamps (int n, const ParameterSnapshot& s) noexcept;
    static void processClean (const Lanes& lanes, int n, const ParameterSnapshot& s) noexcept;
    static void processCrunch (const Lanes& lanes, int n, const ParameterSnapshot& s) noexcept;
    static void processClipper (const Lanes& lanes, int n, const ParameterSnapshot& s) noexcept;
    void clipperDrive (float* x, int n, const ParameterSnapshot& s) noexcept;
    static void processPowerAmp (const Lanes& lanes, int n, const ParameterSnapshot& s) noexcept;
    void processChannelFade (float* x, int n) noexcept;

    // ---- coefficient designs -----------------------------------------------------------------
    void designFixedFilters (bool installAndClear) noexcept;
    void rebuildCoefficients (const ParameterSnapshot& s) noexcept;
    void designVoicing4() noexcept;
    void invalidateCaches() noexcept;


    // ---- members -------------------------------------------------------------------------------
    // Input section.

    ChainContext ctx; // before the units that keep a reference to it

    ChainInputStage input { ctx };
    NoiseGate gate;

    SnapperPedal snapper;
    ElegantePedal elegante { ctx };
    MorsoPedal morso { ctx };
    Ramp snapMix, eleganteMix, morsoMix;

    // Amp section and channel switch.
    Ramp ampOn;
    bool ampOnInitialised = false;
    Ramp channelFade;
    bool channelInitialised = false, switchingChannel = false, pendingCrunch = false;

    CleanChannel clean { ctx };
    CrunchChannel crunch { ctx };

    // Both channels, power amp and sag.
    CachedDecibelGain commonGain;
    Ramp padeDrive;
    ChainPowerAmp powerAmp { ctx }; // the power amp, sag, presence, depth and amp output

    std::array<Ramp, 5> toneRamps; // bass, mid, treble, presence, depth
    bool toneInitialised = false;

    CabStage cab; // the cab slots, their blend and the short room

    juce::dsp::ProcessSpec spec { 0.0, 0, 0 };
    bool rebuildAll = false;

    JUCE_DECLARE_NON_COPYABLE (AmpChannelChain)
};
