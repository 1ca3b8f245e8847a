/*
 * Holds the shipped sound settings as two constant tables: a short list of shared values and the
 * list of named presets, each a group, a name and pairs of parameter id and plain value. Both are
 * built on the first call and handed out by reference, so callers read the same data and nothing
 * here changes it later. The lists are sparse: "Default" names only its two cabs, so whoever uses
 * the tables must supply a value for every id left out. Ids are bare strings that the compiler
 * cannot check, so a renamed parameter has to be renamed here by hand.
 */
#include "ShippedPresetTable.h"

namespace presetgen
{
// Cab indices: 1 AMBER I, 2 AMBER II, 3 AMBER III, 4 BRONZE I, 5 BRONZE II, 6 CHROME I,
// 7 CINDER I, 8 CINDER II, 9 GOLD I, 10 GOLD II, 11 IVORY I, 12 IVORY II, 13 ONYX II,
// 14 ONYX III, 15 PEARL I, 16 PEARL II, 17 PEARL III, 18 SABLE I, 19 SABLE II, 20 SABLE III,
// 21 SILVER II, 22 SMOKE I, 23 SMOKE II, 24 VELVET I, 25 VELVET II, 26 VELVET III.
// Delay divisions: 4 "1/4D", 5 "1/4", 7 "1/8D", 8 "1/8".
//
// Levels are set with the amp channel's output trim: over the test phrase, rhythm presets
// play at Default's RMS, cleans about 1 dB below it and solos 2.5 dB above; with the limiter
// off no preset peaks above -1.5 dBFS. Cleans keep CLEAN's second gain stage low (the
// channel breaks up early) and a compressor's output below unity so that it does not drive
// the amp. `tools/sound/measure.py presets` reports these figures.

const std::vector<ParameterValue>& houseValues()
{
    // Some presets give their own value for an id in this list, so code that merges the two must
    // let the preset's value win. "Big Delay Boy" sets delayRackSync to 0 against the 1 here, and
    // reverbRackPredelay is 35 in "Expensive Ambiance" and 15 in "Roomy Brit" against 20. Applied
    // the other way round, those choices would be lost without any error. No preset sets safeMode,
    // so its 1 holds for the whole set. Changing a number here shifts every preset that does not
    // list that id, which can also upset levels that were tuned with the old number.
    static const std::vector<ParameterValue> values {
        { "safeMode", 1 }, { "delayRackSync", 1 }, { "reverbRackPredelay", 20 },
    };
    // The vector is a function-local static: C++ builds it once, even if several threads make the
    // first call together, and it lives until the program's static objects are destroyed at exit.
    // Callers may therefore keep the reference, or pointers to the elements, without copying.
    // Building on first use also means that another file's static initialiser can call this
    // function without depending on the order in which files are initialised. The same holds for
    // the preset table below.
    return values;
}

// Entries follow rules that the types do not enforce. Presets with ampCh2 values set channelSwitch
// to 1, and those with ampCh1 values leave it out, so moving a sound to the other channel means
// changing the switch, the prefixes and the output trim together. A pedal or rack unit given
// settings also has its On id at 1. delayRackTime appears only beside delayRackSync 0, as in 650
// for "Big Delay Boy"; synced delays use delayRackDivision or leave it out. Presets that set eq
// bands also set cabEqBypass to 0. No id occurs twice in a preset, so the order of its pairs
// carries no meaning.
const std::vector<ShippedPreset>& shippedPresets()
{
    // clang-format off
    static const std::vector<ShippedPreset> presets {
        { "Factory", "80s Banger", {
            { "channelSwitch", 1 }, { "ampCh2Gain", 7.5 }, { "ampCh2Bloom", 6 }, { "ampCh2Bass", 5.5 },
            { "ampCh2Mid", 6.5 }, { "ampCh2Treble", 6.5 }, { "ampCh2Master", 6 }, { "ampCh2Presence", 6.5 },
            { "ampCh2PowerAmp6L6", 1 }, { "gateThreshold", -60 },
            { "elegantePedalOn", 1 }, { "elegantePedalDrive", 2 }, { "elegantePedalTone", 6 }, { "elegantePedalLevel", 4 },
            { "chorusRackOn", 1 }, { "chorusRackRate", 0.8 }, { "chorusRackDepth", 0.35 }, { "chorusRackMix", 0.3 },
            { "delayRackOn", 1 }, { "delayRackDivision", 7 }, { "delayRackFeedback", 0.3 }, { "delayRackMix", 0.15 },
            { "reverbRackOn", 1 }, { "reverbRackDecay", 0.45 }, { "reverbRackMix", 0.2 },
            { "cab1Index", 4 }, { "cab2Index", 24 }, { "cabBlend", 0.3 }, { "ampCh2Output", -3.7 } } },
        { "Factory", "Big Delay Boy", {
            { "ampCh1Vol1", 5 }, { "ampCh1Vol2", 2 }, { "ampCh1Master", 4.5 },
            { "delayRackOn", 1 }, { "delayRackSync", 0 }, { "delayRackTime", 650 }, { "delayRackFeedback", 0.62 },
            { "delayRackMix", 0.45 }, { "delayRackModDepth", 0.3 }, { "delayRackLevel", 1 },
            { "reverbRackOn", 1 }, { "reverbRackDecay", 0.6 }, { "reverbRackMix", 0.2 },
            { "cab1Index", 15 }, { "cab2Index", 2 }, { "cabBlend", 0.4 }, { "ampCh1Output", 2.6 } } },
        { "Factory", "Boosted JayCeeEm 800", {
            { "channelSwitch", 1 }, { "ampCh2Gain", 6.5 }, { "ampCh2Bloom", 5.5 }, { "ampCh2Bass", 4 },
            { "ampCh2Mid", 7 }, { "ampCh2Treble", 6.5 }, { "ampCh2Master", 6.5 }, { "ampCh2Presence", 6 },
            { "gateThreshold", -58 },
            { "elegantePedalOn", 1 }, { "elegantePedalDrive", 1.5 }, { "elegantePedalTone", 6.5 },
            { "elegantePedalBite", 6 }, { "elegantePedalLevel", 6 },
            { "cab1Index", 4 }, { "cab2Index", 5 }, { "cabBlend", 0.35 }, { "ampCh2Output", -2.3 } } },
        { "Factory", "Bout To Explode", {
            { "channelSwitch", 1 }, { "ampCh2Gain", 9.5 }, { "ampCh2Bloom", 8.5 }, { "ampCh2Bass", 6 },
            { "ampCh2Mid", 4.5 }, { "ampCh2Treble", 6 }, { "ampCh2Master", 7.5 }, { "ampCh2Presence", 6.5 },
            { "ampCh2Depth", 6.5 }, { "ampCh2SagOn", 1 }, { "gateThreshold", -50 },
            { "morsoPedalOn", 1 }, { "morsoPedalDrive", 7 }, { "morsoPedalLevel", 2 },
            { "cabEqBypass", 0 }, { "eq60", 1.5 }, { "eq500", -2 }, { "eq4k", 1 },
            { "cab1Index", 13 }, { "cab2Index", 6 }, { "cabBlend", 0.4 }, { "ampCh2Output", -1.1 } } },
        { "Factory", "Clean Thick Chorus", {
            { "ampCh1Vol1", 4.5 }, { "ampCh1Vol2", 0.5 }, { "ampCh1Bass", 5.5 }, { "ampCh1Treble", 6 },
            { "ampCh1Master", 4 },
            { "snapPedalOn", 1 }, { "snapPedalSensitivity", 4.5 },
            { "chorusRackOn", 1 }, { "chorusRackRate", 0.6 }, { "chorusRackDepth", 0.7 }, { "chorusRackMix", 0.55 },
            { "reverbRackOn", 1 }, { "reverbRackDecay", 0.5 }, { "reverbRackMix", 0.24 },
            { "cab1Index", 15 }, { "cab2Index", 21 }, { "cabBlend", 0.5 },
            { "snapPedalOutput", -5 }, { "ampCh1Output", 6.7 } } },
        { "Factory", "Default", {
            { "cab1Index", 1 }, { "cab2Index", 7 } } },
        { "Factory", "Expensive Ambiance", {
            { "ampCh1Vol1", 5 }, { "ampCh1Vol2", 1 }, { "ampCh1Master", 4 },
            { "reverbRackOn", 1 }, { "reverbRackMix", 0.4 }, { "reverbRackDecay", 0.8 }, { "reverbRackTail", 0.5 },
            { "reverbRackPredelay", 35 }, { "reverbRackHpf", 150 }, { "reverbRackLpf", 7000 },
            { "delayRackOn", 1 }, { "delayRackDivision", 4 }, { "delayRackFeedback", 0.45 }, { "delayRackMix", 0.22 },
            { "chorusRackOn", 1 }, { "chorusRackRate", 0.3 }, { "chorusRackDepth", 0.3 }, { "chorusRackMix", 0.2 },
            { "shortRoomMix", 0.2 }, { "monoStereoMode", 1 },
            { "cab1Index", 1 }, { "cab2Index", 16 }, { "cabBlend", 0.5 }, { "ampCh1Output", 4.8 } } },
        { "Factory", "Fingerpicking", {
            { "ampCh1Vol1", 4.5 }, { "ampCh1Vol2", 0.5 }, { "ampCh1Bass", 4.5 }, { "ampCh1Mid", 5.5 },
            { "ampCh1Treble", 5.5 }, { "ampCh1Master", 3.5 },
            { "snapPedalOn", 1 }, { "snapPedalSensitivity", 5.5 }, { "snapPedalSnap", 40 }, { "snapPedalOutput", -4 },
            { "reverbRackOn", 1 }, { "reverbRackDecay", 0.5 }, { "reverbRackMix", 0.25 },
            { "shortRoomMix", 0.15 },
            { "cab1Index", 16 }, { "cab2Index", 10 }, { "cabBlend", 0.3 }, { "ampCh1Output", 5.8 } } },
        { "Factory", "Good Ol RockNRoll", {
            { "channelSwitch", 1 }, { "ampCh2Gain", 4.5 }, { "ampCh2Bloom", 4.5 }, { "ampCh2Mid", 6 },
            { "ampCh2Treble", 6 }, { "ampCh2Master", 5.5 }, { "ampCh2Presence", 5.5 },
            { "delayRackOn", 1 }, { "delayRackSync", 0 }, { "delayRackTime", 110 }, { "delayRackFeedback", 0.15 },
            { "delayRackMix", 0.22 }, { "delayRackStereoMode", 0 },
            { "reverbRackOn", 1 }, { "reverbRackDecay", 0.35 }, { "reverbRackMix", 0.18 },
            { "cab1Index", 21 }, { "cab2Index", 2 }, { "cabBlend", 0.3 } } },
        { "Factory", "If These Cleans Could Talk", {
            { "ampCh1Vol1", 4.5 }, { "ampCh1Vol2", 0.5 }, { "ampCh1Mid", 4.5 }, { "ampCh1Treble", 6 },
            { "ampCh1Presence", 5 }, { "ampCh1Depth", 5.5 }, { "ampCh1Master", 4 }, { "ampCh1Bright", 1 },
            { "snapPedalOn", 1 }, { "snapPedalSensitivity", 3.5 },
            { "delayRackOn", 1 }, { "delayRackDivision", 8 }, { "delayRackFeedback", 0.3 }, { "delayRackMix", 0.15 },
            { "reverbRackOn", 1 }, { "reverbRackDecay", 0.55 }, { "reverbRackMix", 0.28 },
            { "cab1Index", 1 }, { "cab2Index", 21 }, { "cabBlend", 0.45 },
            { "snapPedalOutput", -4 }, { "ampCh1Output", 3.2 } } },
        { "Factory", "In Yo Face Solo", {
            { "channelSwitch", 1 }, { "ampCh2Gain", 8.5 }, { "ampCh2Bloom", 7.5 }, { "ampCh2Bass", 4.5 },
            { "ampCh2Mid", 7.5 }, { "ampCh2Treble", 6 }, { "ampCh2Master", 7 }, { "ampCh2Presence", 7 },
            { "ampCh2Output", -0.9 }, { "gateThreshold", -62 },
            { "elegantePedalOn", 1 }, { "elegantePedalDrive", 3 }, { "elegantePedalTone", 6.5 }, { "elegantePedalLevel", 4 },
            { "delayRackOn", 1 }, { "delayRackFeedback", 0.4 }, { "delayRackMix", 0.3 },
            { "reverbRackOn", 1 }, { "reverbRackMix", 0.2 },
            { "cab1Index", 6 }, { "cab2Index", 24 }, { "cabBlend", 0.3 } } },
        { "Factory", "Pop Punk 00s", {
            { "channelSwitch", 1 }, { "ampCh2Gain", 7 }, { "ampCh2Bloom", 6.5 }, { "ampCh2Bass", 6 },
            { "ampCh2Mid", 5.5 }, { "ampCh2Treble", 6 }, { "ampCh2Presence", 6 }, { "ampCh2Djent", 1 },
            { "gateThreshold", -58 },
            { "morsoPedalOn", 1 }, { "morsoPedalDrive", 4 },
            { "cab1Index", 14 }, { "cab2Index", 5 }, { "cabBlend", 0.4 }, { "ampCh2Output", -1 } } },
        { "Factory", "Push Dem Mids", {
            { "channelSwitch", 1 }, { "ampCh2Gain", 6 }, { "ampCh2Bloom", 5.5 }, { "ampCh2Bass", 4.5 },
            { "ampCh2Mid", 8 }, { "ampCh2Treble", 6 },
            { "elegantePedalOn", 1 }, { "elegantePedalDrive", 2.5 }, { "elegantePedalTone", 5.5 },
            { "elegantePedalBite", 7 }, { "elegantePedalLevel", 3 },
            { "cabEqBypass", 0 }, { "eq500", 2.5 }, { "eq1k", 2 }, { "eq2k", 1.5 },
            { "cab1Index", 4 }, { "cab2Index", 25 }, { "cabBlend", 0.2 },
            { "ampCh2Output", -5.4 }, { "ampCh2Presence", 6 } } },
        { "Factory", "Reverb N Delay", {
            { "ampCh1Vol1", 5 }, { "ampCh1Vol2", 1.5 }, { "ampCh1Master", 4.5 },
            { "delayRackOn", 1 }, { "delayRackDivision", 7 }, { "delayRackFeedback", 0.48 }, { "delayRackMix", 0.32 },
            { "reverbRackOn", 1 }, { "reverbRackDecay", 0.7 }, { "reverbRackTail", 0.3 }, { "reverbRackMix", 0.35 },
            { "cab1Index", 15 }, { "cab2Index", 25 }, { "cabBlend", 0.35 }, { "ampCh1Output", 4.5 } } },
        { "Factory", "Rock Beast", {
            { "channelSwitch", 1 }, { "ampCh2Gain", 7.5 }, { "ampCh2Bloom", 7 }, { "ampCh2Bass", 6 },
            { "ampCh2Mid", 6 }, { "ampCh2Treble", 6 }, { "ampCh2Master", 6.5 }, { "ampCh2Presence", 6 },
            { "ampCh2Depth", 6.5 }, { "ampCh2SagOn", 1 }, { "gateThreshold", -56 },
            { "cab1Index", 24 }, { "cab2Index", 13 }, { "cabBlend", 0.45 }, { "ampCh2Output", -0.3 } } },
        { "Factory", "Rockstar", {
            { "channelSwitch", 1 }, { "ampCh2Gain", 6.5 }, { "ampCh2Bloom", 6 }, { "ampCh2Bass", 5.5 },
            { "ampCh2Mid", 6.5 }, { "ampCh2Treble", 6.5 }, { "ampCh2Presence", 6 },
            { "delayRackOn", 1 }, { "delayRackDivision", 8 }, { "delayRackFeedback", 0.3 }, { "delayRackMix", 0.18 },
            { "reverbRackOn", 1 }, { "reverbRackMix", 0.15 },
            { "cab1Index", 4 }, { "cab2Index", 25 }, { "cabBlend", 0.35 }, { "ampCh2Output", -1.2 } } },
        { "Factory", "Roomy Brit", {
            { "channelSwitch", 1 }, { "ampCh2Gain", 5 }, { "ampCh2Bass", 4.5 }, { "ampCh2Mid", 6.5 },
            { "ampCh2Treble", 6 }, { "ampCh2Presence", 5.5 },
            { "shortRoomMix", 0.45 },
            { "reverbRackOn", 1 }, { "reverbRackPredelay", 15 }, { "reverbRackDecay", 0.45 }, { "reverbRackMix", 0.22 },
            { "cab1Index", 4 }, { "cab2Index", 26 }, { "cabBlend", 0.5 }, { "ampCh2Output", -1.3 } } },
        { "Factory", "Spanky Funky", {
            { "ampCh1Vol1", 5 }, { "ampCh1Vol2", 0.5 }, { "ampCh1Bass", 4 }, { "ampCh1Mid", 6 },
            { "ampCh1Treble", 7 }, { "ampCh1Presence", 6.5 }, { "ampCh1Master", 4 }, { "ampCh1Bright", 1 },
            { "snapPedalOn", 1 }, { "snapPedalSensitivity", 7 }, { "snapPedalSnap", 70 }, { "snapPedalOutput", -4 },
            { "cab1Index", 21 }, { "cab2Index", 15 }, { "cabBlend", 0.3 }, { "ampCh1Output", 0.1 } } },
        { "Factory", "The Warmest Clean", {
            { "ampCh1Vol1", 4.5 }, { "ampCh1Vol2", 0.5 }, { "ampCh1Bass", 6.5 }, { "ampCh1Mid", 5.5 },
            { "ampCh1Treble", 3.5 }, { "ampCh1Presence", 3.5 }, { "ampCh1Depth", 6 }, { "ampCh1Master", 4 },
            { "reverbRackOn", 1 }, { "reverbRackDecay", 0.55 }, { "reverbRackMix", 0.25 }, { "reverbRackLpf", 4500 },
            { "cab1Index", 9 }, { "cab2Index", 22 }, { "cabBlend", 0.4 }, { "ampCh1Output", 8.1 } } },
        { "Factory", "Thick Rhythm", {
            { "channelSwitch", 1 }, { "ampCh2Gain", 7 }, { "ampCh2Bloom", 6.5 }, { "ampCh2Bass", 6.5 },
            { "ampCh2Mid", 5.5 }, { "ampCh2Treble", 5.5 }, { "ampCh2Master", 6.5 }, { "ampCh2Presence", 5.5 },
            { "ampCh2Depth", 6.5 }, { "ampCh2SagOn", 1 }, { "gateThreshold", -57 },
            { "cab1Index", 13 }, { "cab2Index", 4 }, { "cabBlend", 0.5 }, { "ampCh2Output", 1 } } },
        { "Factory", "Through A Telephone", {
            { "ampCh1Vol1", 6 }, { "ampCh1Vol2", 4 }, { "ampCh1Bass", 2 }, { "ampCh1Mid", 8 },
            { "ampCh1Treble", 6 }, { "ampCh1Depth", 2 },
            { "cabEqBypass", 0 }, { "cabEqHPF", 400 }, { "cabEqLPF", 2800 },
            { "eq60", -12 }, { "eq125", -10 }, { "eq250", -4 }, { "eq1k", 6 }, { "eq2k", 4 },
            { "eq4k", -6 }, { "eq8k", -12 },
            { "cab1Index", 12 }, { "cab2Index", 11 }, { "cabBlend", 0 },
            { "cab2On", 0 }, { "ampCh1Output", -1.2 } } },
        { "Factory", "Tight Metal", {
            { "channelSwitch", 1 }, { "ampCh2Gain", 8.5 }, { "ampCh2Bloom", 7 }, { "ampCh2Treble", 6 },
            { "ampCh2Master", 6.5 }, { "ampCh2Presence", 6.5 }, { "ampCh2Depth", 5.5 }, { "ampCh2Djent", 1 },
            { "gateThreshold", -48 }, { "hpfInputNew", 160 },
            { "morsoPedalOn", 1 }, { "morsoPedalDrive", 1.5 }, { "morsoPedalLevel", 4 },
            { "unmudOn", 1 }, { "unmudThresh", -9 },
            { "cab1Index", 6 }, { "cab2Index", 14 }, { "cabBlend", 0.4 }, { "ampCh2Output", -2.2 } } },
        { "Factory", "Who Said Rock Solo", {
            { "channelSwitch", 1 }, { "ampCh2Gain", 7.5 }, { "ampCh2Bloom", 7 }, { "ampCh2Mid", 7 },
            { "ampCh2Treble", 6.5 }, { "ampCh2Presence", 6.5 }, { "ampCh2Output", 0.2 },
            { "delayRackOn", 1 }, { "delayRackDivision", 7 }, { "delayRackFeedback", 0.38 }, { "delayRackMix", 0.26 },
            { "reverbRackOn", 1 }, { "reverbRackDecay", 0.55 }, { "reverbRackMix", 0.22 },
            { "cab1Index", 24 }, { "cab2Index", 4 }, { "cabBlend", 0.3 } } },
        { "Factory", "Whole Lotta Beans", {
            { "channelSwitch", 1 }, { "ampCh2Gain", 5.5 }, { "ampCh2Mid", 6.5 }, { "ampCh2Treble", 7 },
            { "ampCh2Presence", 6 },
            { "delayRackOn", 1 }, { "delayRackSync", 0 }, { "delayRackTime", 140 }, { "delayRackFeedback", 0.2 },
            { "delayRackMix", 0.18 },
            { "reverbRackOn", 1 }, { "reverbRackMix", 0.15 }, { "shortRoomMix", 0.2 },
            { "cab1Index", 4 }, { "cab2Index", 3 }, { "cabBlend", 0.35 }, { "ampCh2Output", -1.7 } } },

        { "Tavrenne", "TQ Bethel Riff", {
            { "channelSwitch", 1 }, { "ampCh2Gain", 6 }, { "ampCh2Bloom", 6 }, { "ampCh2Mid", 6 },
            { "ampCh2Treble", 6.5 },
            { "elegantePedalOn", 1 }, { "elegantePedalDrive", 3.5 }, { "elegantePedalTone", 6 }, { "elegantePedalLevel", 2 },
            { "delayRackOn", 1 }, { "delayRackDivision", 7 }, { "delayRackFeedback", 0.35 }, { "delayRackMix", 0.2 },
            { "reverbRackOn", 1 }, { "reverbRackDecay", 0.65 }, { "reverbRackMix", 0.3 },
            { "cab1Index", 24 }, { "cab2Index", 2 }, { "cabBlend", 0.4 }, { "ampCh2Output", 0.4 } } },
        { "Tavrenne", "TQ Bethel", {
            { "ampCh1Vol1", 5.5 }, { "ampCh1Vol2", 4.5 }, { "ampCh1Master", 4.5 },
            { "elegantePedalOn", 1 }, { "elegantePedalDrive", 2.5 }, { "elegantePedalLevel", 2 },
            { "delayRackOn", 1 }, { "delayRackDivision", 4 }, { "delayRackFeedback", 0.5 }, { "delayRackMix", 0.3 },
            { "reverbRackOn", 1 }, { "reverbRackDecay", 0.85 }, { "reverbRackTail", 0.6 }, { "reverbRackMix", 0.45 },
            { "monoStereoMode", 1 },
            { "cab1Index", 1 }, { "cab2Index", 25 }, { "cabBlend", 0.5 }, { "ampCh1Output", 0.4 } } },
        { "Tavrenne", "TQ Cristaline Clean", {
            { "ampCh1Vol1", 4 }, { "ampCh1Vol2", 0.5 }, { "ampCh1Bass", 4.5 }, { "ampCh1Treble", 6.5 },
            { "ampCh1Presence", 6 }, { "ampCh1Master", 4 }, { "ampCh1Bright", 1 },
            { "snapPedalOn", 1 }, { "snapPedalSensitivity", 4 },
            { "chorusRackOn", 1 }, { "chorusRackRate", 0.4 }, { "chorusRackDepth", 0.3 }, { "chorusRackMix", 0.3 },
            { "reverbRackOn", 1 }, { "reverbRackDecay", 0.6 }, { "reverbRackMix", 0.3 }, { "reverbRackHpf", 200 },
            { "cab1Index", 15 }, { "cab2Index", 21 }, { "cabBlend", 0.5 },
            { "snapPedalOutput", -4 }, { "ampCh1Output", 2 } } },
        { "Tavrenne", "TQ Crunch", {
            { "channelSwitch", 1 }, { "ampCh2Gain", 5 }, { "ampCh2Bloom", 5.5 }, { "ampCh2Mid", 6 },
            { "ampCh2Treble", 6 },
            { "reverbRackOn", 1 }, { "reverbRackMix", 0.15 },
            { "cab1Index", 4 }, { "cab2Index", 24 }, { "cabBlend", 0.4 }, { "ampCh2Output", 0.6 } } },
        { "Tavrenne", "TQ Hands", {
            { "ampCh1Vol1", 6 }, { "ampCh1Vol2", 5 },
            { "shortRoomMix", 0.2 },
            { "reverbRackOn", 1 }, { "reverbRackMix", 0.2 },
            { "cab1Index", 9 }, { "cab2Index", 2 }, { "cabBlend", 0.3 }, { "reverbRackDecay", 0.55 } } },
        { "Tavrenne", "TQ HiGain Amb Vib", {
            { "channelSwitch", 1 }, { "ampCh2Gain", 8.5 }, { "ampCh2Bloom", 7.5 }, { "gateThreshold", -55 },
            { "delayRackOn", 1 }, { "delayRackFeedback", 0.45 }, { "delayRackMix", 0.3 },
            { "delayRackModMode", 1 }, { "delayRackModDepth", 0.6 },
            { "reverbRackOn", 1 }, { "reverbRackDecay", 0.75 }, { "reverbRackTail", 0.4 }, { "reverbRackMix", 0.35 },
            { "cab1Index", 6 }, { "cab2Index", 25 }, { "cabBlend", 0.4 }, { "ampCh2Output", 2 } } },
        { "Tavrenne", "TQ HiGain", {
            { "channelSwitch", 1 }, { "ampCh2Gain", 8.5 }, { "ampCh2Bloom", 7.5 }, { "ampCh2Bass", 5.5 },
            { "ampCh2Mid", 5.5 }, { "ampCh2Treble", 6 }, { "ampCh2Presence", 6.5 }, { "ampCh2Djent", 1 },
            { "gateThreshold", -55 },
            { "morsoPedalOn", 1 }, { "morsoPedalDrive", 2 }, { "morsoPedalLevel", 3 },
            { "cab1Index", 13 }, { "cab2Index", 6 }, { "cabBlend", 0.45 }, { "ampCh2Output", -1.9 } } },
        { "Tavrenne", "TQ Open chords", {
            { "ampCh1Vol1", 5.5 }, { "ampCh1Vol2", 4 }, { "ampCh1Master", 4.5 },
            { "elegantePedalOn", 1 }, { "elegantePedalDrive", 1.5 }, { "elegantePedalLevel", 1 },
            { "chorusRackOn", 1 }, { "chorusRackRate", 0.25 }, { "chorusRackDepth", 0.2 }, { "chorusRackMix", 0.2 },
            { "delayRackOn", 1 }, { "delayRackFeedback", 0.35 }, { "delayRackMix", 0.18 },
            { "reverbRackOn", 1 }, { "reverbRackDecay", 0.6 }, { "reverbRackMix", 0.3 },
            { "cab1Index", 1 }, { "cab2Index", 16 }, { "cabBlend", 0.5 }, { "ampCh1Output", 0.3 } } },
        { "Tavrenne", "TQ Solo 1", {
            { "channelSwitch", 1 }, { "ampCh2Gain", 7.5 }, { "ampCh2Bloom", 7 }, { "ampCh2Mid", 7 },
            { "ampCh2Treble", 6 }, { "ampCh2Output", 2.5 },
            { "elegantePedalOn", 1 }, { "elegantePedalDrive", 3 }, { "elegantePedalLevel", 3 },
            { "delayRackOn", 1 }, { "delayRackFeedback", 0.42 }, { "delayRackMix", 0.28 },
            { "reverbRackOn", 1 }, { "reverbRackMix", 0.25 },
            { "cab1Index", 24 }, { "cab2Index", 4 }, { "cabBlend", 0.3 } } },
        { "Tavrenne", "TQ Solo 2", {
            { "channelSwitch", 1 }, { "ampCh2Gain", 8 }, { "ampCh2Bloom", 7.5 }, { "ampCh2Mid", 6.5 },
            { "ampCh2Presence", 7 },
            { "morsoPedalOn", 1 }, { "morsoPedalDrive", 5 }, { "morsoPedalType", 1 }, { "morsoPedalLevel", 2 },
            { "delayRackOn", 1 }, { "delayRackSync", 0 }, { "delayRackTime", 480 }, { "delayRackFeedback", 0.5 },
            { "delayRackMix", 0.28 },
            { "reverbRackOn", 1 }, { "reverbRackDecay", 0.7 }, { "reverbRackMix", 0.3 },
            { "cab1Index", 6 }, { "cab2Index", 26 }, { "cabBlend", 0.35 } } },
        { "Tavrenne", "TQ Solo 80s", {
            { "channelSwitch", 1 }, { "ampCh2Gain", 8 }, { "ampCh2Bloom", 7 }, { "ampCh2Mid", 6 },
            { "ampCh2Treble", 7 }, { "ampCh2Presence", 7 }, { "ampCh2PowerAmp6L6", 1 },
            { "chorusRackOn", 1 }, { "chorusRackRate", 0.7 }, { "chorusRackDepth", 0.4 }, { "chorusRackMix", 0.25 },
            { "delayRackOn", 1 }, { "delayRackDivision", 7 }, { "delayRackFeedback", 0.45 }, { "delayRackMix", 0.2 },
            { "reverbRackOn", 1 }, { "reverbRackDecay", 0.7 }, { "reverbRackMix", 0.22 },
            { "cab1Index", 4 }, { "cab2Index", 21 }, { "cabBlend", 0.3 }, { "ampCh2Output", -1.3 } } },
    };
    // clang-format on
    return presets;
}
} // namespace presetgen
