// The "orvVIXUserIRState" element that carries the user impulse-response bank and the cab
// slots' user selections beside the parameters, and the decoding of the files it lists
// when a host state is restored. Free functions on caller-owned data; no locks. Decoding
// runs on the thread that restores the state.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

#include "DSP/UserIRBank.h"

#include <vector>

struct UserIRStateInfo
{
    bool found = false;
    juce::StringArray irPaths;        // trimmed, non-empty, in document order, duplicates kept
    bool useUser[2] { false, false };
    int userIndex[2] { 0, 0 };
    juce::String userPath[2];
};

struct RestoredUserIrs
{
    std::vector<AmpCore::UserIRBank::IR> irs;
    juce::StringArray paths; // full path of each entry of irs, same order
};

// Limits on what a restore decodes: the same as the user impulse-response loader's, so a
// state can never bring in more than a user load could.
struct UserIrDecodeLimits
{
    juce::int64 maxFileBytes = 3 * 1024 * 1024;
    double maxSeconds = 3.0;
    int maxIrCount = 512;
    juce::int64 maxTotalBytes = 256 * 1024 * 1024; // 4 bytes per decoded mono sample
};

// Replaces every child of `root` tagged `tagName` (letter case ignored) by one new element,
// appended last, describing the bank and both slots.
void writeUserIRState (juce::XmlElement& root, const juce::String& tagName, const juce::StringArray& bankPaths,
                       bool cab1UseUser, int cab1UserIndex, bool cab2UseUser, int cab2UserIndex);

// The last direct child matching one of `tagNames` (letter case ignored) decides.
UserIRStateInfo parseUserIRState (const juce::XmlElement& element, const juce::StringArray& tagNames);

// Both slots on built-in impulse responses, empty bank.
juce::ValueTree makeDefaultUserIRState();

// True for a path this system accepts as a user impulse-response file name: absolute and
// ending in .wav, .aif or .aiff. Says nothing about whether the file exists.
bool isAcceptableUserIrPath (const juce::String& path);

// Decodes the listed files, in order, into mono records. A file that is not an existing
// regular audio file with an accepted extension, is too large or too long, does not decode,
// is silent, or would exceed the count or memory limit is left out. Each distinct path is
// decoded once; a path listed twice stands twice in the result.
RestoredUserIrs loadUserIrFilesForRestore (const juce::StringArray& paths,
                                           const UserIrDecodeLimits& limits = {});

// 1-based position of `path` in `fullPaths` (letter case ignored), 0 when absent, empty
// or not absolute.
int indexOfUserIrPath (const juce::StringArray& fullPaths, const juce::String& path);

// The selection text that preset-modified tracking compares, read from a state document:
// "cab1=N\ncab2=N\n" then one "ir=PATH\n" per bank entry.
juce::String userIrSelectionTextFromXml (const juce::XmlElement& document);

// The same text built from live values.
juce::String makeUserIrSelectionText (int cab1UserIndex, int cab2UserIndex, const juce::StringArray& bankPaths);
