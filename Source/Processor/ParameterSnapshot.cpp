/*
 * Copies the current parameter values into a plain struct. The tree's value pointers are looked up
 * by ID once and kept in the snapshot; each refresh resets the struct, puts the pointers back and
 * reads the slots through Reader, one helper per section. Slots and IDs are tied together only by
 * position. The amp outputs, the SAG switches and the eq group have no slot, so this refresh does
 * not read them.
 */
#include "Processor/ParameterSnapshot.h"

#include <cmath>

namespace
{
// Pointer slots, in the order of snapshotRawPointerIds().
enum Slot
{
    // A new slot has to go at the same position here and in snapshotRawPointerIds().
    inputGain, outputGain, channelSwitch, gateThreshold, powerAmp1, powerAmp2,
    // From powerAmp1 to djentB the slots come in pairs, channel 1 first. readAmp() adds 0 or 1 to
    // the first of a pair, so nothing may be inserted between the two.
    vol1, vol1b, vol2, vol2b, bass, bassB, mid, midB, treble, trebleB, master, masterB,
    presence, presenceB, depth, depthB, bright, brightB, hpf, hpfB, djent, djentB,
    hpfInputNew, preampLowPassFreq, preampHighPassFreq,
    snapSensitivity, snapSnap, snapOutput, snapOn,
    eleLevel, eleDrive, eleTone, eleBite, eleOn,
    morsoDrive, morsoLevel, morsoType, morsoOn,
    safeMode,
    cab1Index, cab1On, cab1Vol, cab1PhaseFlip, cab1Delay,
    cab2Index, cab2On, cab2Vol, cab2PhaseFlip, cab2Delay,
    cabBlend, cabBypass, shortRoomMix,
    delayOn, delaySync, delayTime, delayFeedback, delayLevel, delayMix, delayModDepth, delayModMode,
    delayStereoMode, delayDivision,
    reverbOn, reverbPredelay, reverbDecay, reverbMix, reverbHpf, reverbLpf, reverbTail,
    chorusOn, chorusRate, chorusDepth, chorusMix, chorusPrePost,
    monoStereoMode, tabPedals, tabAmp, tabCab, tabSfx,
    slotCount
};
// Compares the count only: two entries swapped in one of the lists still compile and then read
// each other's values.
static_assert (slotCount == ParameterSnapshot::numRawPointers);
} // namespace

const std::array<const char*, ParameterSnapshot::numRawPointers>& snapshotRawPointerIds()
{
    // Too many IDs fail to compile, but too few leave null pointers at the end of the array.
    static const std::array<const char*, ParameterSnapshot::numRawPointers> ids {
        "inputGain", "outputGain", "channelSwitch", "gateThreshold", "ampCh1PowerAmp6L6", "ampCh2PowerAmp6L6",
        "ampCh1Vol1", "ampCh2Gain", "ampCh1Vol2", "ampCh2Bloom", "ampCh1Bass", "ampCh2Bass",
        "ampCh1Mid", "ampCh2Mid", "ampCh1Treble", "ampCh2Treble", "ampCh1Master", "ampCh2Master",
        "ampCh1Presence", "ampCh2Presence", "ampCh1Depth", "ampCh2Depth", "ampCh1Bright", "ampCh2Bright",
        "ampCh1HPF", "ampCh2HPF", "ampCh1Djent", "ampCh2Djent",
        "hpfInputNew", "preampLowPassFreq", "preampHighPassFreq",
        "snapPedalSensitivity", "snapPedalSnap", "snapPedalOutput", "snapPedalOn",
        "elegantePedalLevel", "elegantePedalDrive", "elegantePedalTone", "elegantePedalBite", "elegantePedalOn",
        "morsoPedalDrive", "morsoPedalLevel", "morsoPedalType", "morsoPedalOn",
        "safeMode",
        "cab1Index", "cab1On", "cab1Vol", "cab1PhaseFlip", "cab1Delay",
        "cab2Index", "cab2On", "cab2Vol", "cab2PhaseFlip", "cab2Delay",
        "cabBlend", "cabBypass", "shortRoomMix",
        "delayRackOn", "delayRackSync", "delayRackTime", "delayRackFeedback", "delayRackLevel", "delayRackMix",
        "delayRackModDepth", "delayRackModMode", "delayRackStereoMode", "delayRackDivision",
        "reverbRackOn", "reverbRackPredelay", "reverbRackDecay", "reverbRackMix", "reverbRackHpf", "reverbRackLpf",
        "reverbRackTail",
        "chorusRackOn", "chorusRackRate", "chorusRackDepth", "chorusRackMix", "chorusRackPrePost",
        "monoStereoMode", "tabBypassPedals", "tabBypassAmp", "tabBypassCab", "tabBypassSfx",
    };
    return ids;
}

// Overwrites the whole struct, including the cached pointers and their flag, so a caller that
// wants to keep those has to save them first.
ParameterSnapshot& setParameterSnapshotDefaults (ParameterSnapshot& s)
{
    s = ParameterSnapshot {};
    return s;
}

// The pointers lead into the tree's parameters, so the tree has to outlive every read through
// them. The flag stands for the first tree used: a later call with another tree changes nothing.
void cacheRawParameterPointers (ParameterSnapshot& s, juce::AudioProcessorValueTreeState& tree)
{
    if (s.rawPointersCached)
        return;
    const auto& ids = snapshotRawPointerIds();
    // An ID the tree does not know gives a null pointer, for which readRawValue() returns the
    // fallback.
    for (size_t i = 0; i < ids.size(); ++i)
        s.rawValuePointers[i] = tree.getRawParameterValue (ids[i]);
    s.rawPointersCached = true;
}

namespace
{
// Typed reads by slot. The fallbacks passed in are constants of their own, not taken from the
// layout table, so changing a default there leaves them as they are.
struct Reader
{
    const ParameterSnapshot& s;

    // Raw values are in the parameter's own units, not 0..1: 250 for a delay time of 250 ms.
    float f (int slot, float fallback) const { return readRawValue (s.rawValuePointers[(size_t) slot], fallback); }

    // Switches arrive as 0 or 1, so the fallback is turned into the same form before the
    // comparison; exactly 0.5 counts as false.
    bool b (int slot, bool fallback) const { return f (slot, fallback ? 1.0f : 0.0f) > 0.5f; }

    // Rounded to the nearest whole number, ties to even.
    int i (int slot, int fallback) const { return (int) std::nearbyint (f (slot, (float) fallback)); }
};

// The amp channel's settings: the channel-2 pointers follow the channel-1 ones, so `ch`
// picks the selected channel's.
void readAmp (ParameterSnapshot& s, const Reader& r, int ch)
{
    // Read without `ch`, like the output gain, gate and input and preamp filters: both channels
    // share these. The bare name is the slot, the one after `s.` the field.
    s.inputGain = r.f (inputGain, 0.0f);
    // With ch = 1 this reads slot vol1b, which is ampCh2Gain, and the next line reads ampCh2Bloom.
    s.ampVol1 = r.f (vol1 + ch, 5.0f);
    s.ampVol2 = r.f (vol2 + ch, 5.0f);
    s.ampBass = r.f (bass + ch, 5.0f);
    s.ampMid = r.f (mid + ch, 5.0f);
    s.ampTreble = r.f (treble + ch, 5.0f);
    s.ampMaster = r.f (master + ch, 5.0f);
    s.ampPresence = r.f (presence + ch, 5.0f);
    s.ampDepth = r.f (depth + ch, 5.0f);
    s.outputGain = r.f (outputGain, 0.0f);
    s.gateThreshold = r.f (gateThreshold, 0.0f);
    s.ampBright = r.b (bright + ch, false);
    s.ampHighPass = r.b (hpf + ch, false);
    s.powerAmp6L6 = r.b (powerAmp1 + ch, false);
    s.ampDjent = r.b (djent + ch, false);
    s.hpfInputNew = r.f (hpfInputNew, 140.0f);
    s.preampLowPassFreq = r.f (preampLowPassFreq, 5500.0f);
    s.preampHighPassFreq = r.f (preampHighPassFreq, 130.0f);
}

void readPedals (ParameterSnapshot& s, const Reader& r)
{
    s.snapPedalSensitivity = r.f (snapSensitivity, 5.0f);
    s.snapPedalSnap = r.f (snapSnap, 50.0f);
    s.snapPedalOutput = r.f (snapOutput, 0.0f);
    s.snapPedalOn = r.b (snapOn, false);
    s.elegantePedalLevel = r.f (eleLevel, 0.0f);
    s.elegantePedalDrive = r.f (eleDrive, 5.0f);
    s.elegantePedalTone = r.f (eleTone, 5.0f);
    s.elegantePedalBite = r.f (eleBite, 5.0f);
    s.elegantePedalOn = r.b (eleOn, false);
    s.morsoPedalDrive = r.f (morsoDrive, 0.0f);
    s.morsoPedalLevel = r.f (morsoLevel, 0.0f);
    s.morsoPedalType = r.b (morsoType, false);
    s.morsoPedalOn = r.b (morsoOn, false);
}

void readCabs (ParameterSnapshot& s, const Reader& r)
{
    // Cab indices count from 1, as in the layout. They are stored as floats, so they are rounded
    // and not truncated.
    s.cab1Index = r.i (cab1Index, 1);
    s.cab1On = r.b (cab1On, true);
    s.cab1Vol = r.f (cab1Vol, 0.0f);
    s.cab1PhaseFlip = r.b (cab1PhaseFlip, false);
    s.cab1Delay = r.f (cab1Delay, 0.0f);
    s.cab2Index = r.i (cab2Index, 7);
    s.cab2On = r.b (cab2On, true);
    s.cab2Vol = r.f (cab2Vol, 0.0f);
    s.cab2PhaseFlip = r.b (cab2PhaseFlip, false);
    s.cab2Delay = r.f (cab2Delay, 0.0f);
    s.cabBlend = r.f (cabBlend, 0.0f);
    s.cabBypass = r.b (cabBypass, false);
    s.shortRoomMix = r.f (shortRoomMix, 0.0f);
}

void readRack (ParameterSnapshot& s, const Reader& r)
{
    s.delayRackOn = r.b (delayOn, false);
    s.delayRackSync = r.b (delaySync, false);
    s.delayRackTime = r.f (delayTime, 250.0f);
    s.delayRackFeedback = r.f (delayFeedback, 0.3f);
    s.delayRackLevel = r.f (delayLevel, 0.0f);
    s.delayRackMix = r.f (delayMix, 0.25f);
    s.delayRackModDepth = r.f (delayModDepth, 0.5f);
    s.delayRackModMode = r.b (delayModMode, false);
    s.delayRackStereoMode = r.b (delayStereoMode, true);
    // Zero-based choice index, unlike the cab indices; 5 is 1/4 in the layout's list.
    s.delayRackDivision = r.i (delayDivision, 5);

    s.reverbRackOn = r.b (reverbOn, false);
    s.reverbRackPredelay = r.f (reverbPredelay, 20.0f);
    s.reverbRackDecay = r.f (reverbDecay, 0.5f);
    s.reverbRackMix = r.f (reverbMix, 0.25f);
    s.reverbRackHpf = r.f (reverbHpf, 100.0f);
    s.reverbRackLpf = r.f (reverbLpf, 6000.0f);
    s.reverbRackTail = r.f (reverbTail, 0.0f);

    s.chorusRackOn = r.b (chorusOn, false);
    s.chorusRackRate = r.f (chorusRate, 0.15f);
    s.chorusRackDepth = r.f (chorusDepth, 0.25f);
    s.chorusRackMix = r.f (chorusMix, 0.5f);
    s.chorusRackPrePost = r.b (chorusPrePost, true);
}

void readSwitches (ParameterSnapshot& s, const Reader& r)
{
    s.safeMode = r.b (safeMode, false);
    // A choice index read as a switch: 0 (Dual Mono) gives false and 1 (Stereo) gives true.
    s.stereoMode = r.b (monoStereoMode, false);
    s.tabBypassPedals = r.b (tabPedals, false);
    s.tabBypassAmp = r.b (tabAmp, false);
    s.tabBypassCab = r.b (tabCab, false);
    s.tabBypassSfx = r.b (tabSfx, false);
}
} // namespace

void readParameterSnapshot (ParameterSnapshot& s, juce::AudioProcessorValueTreeState& tree)
{
    // Kept across the reset so that the ID lookups are not repeated at each refresh. Any other
    // field without a slot goes back to its default here.
    const bool cached = s.rawPointersCached;
    const auto pointers = s.rawValuePointers;
    setParameterSnapshotDefaults (s);
    s.rawPointersCached = cached;
    s.rawValuePointers = pointers;

    // Has to follow the restore, which would otherwise overwrite newly found pointers with the old
    // ones.
    cacheRawParameterPointers (s, tree);

    const Reader r { s };
    // Read first, because it picks the slots that readAmp() uses.
    s.channel2Selected = r.b (channelSwitch, false);
    readAmp (s, r, s.channel2Selected ? 1 : 0);
    readPedals (s, r);
    readCabs (s, r);
    readRack (s, r);
    readSwitches (s, r);
}
