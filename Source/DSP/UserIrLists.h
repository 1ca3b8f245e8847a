// The user IR file chooser and the order and naming of user IR lists. Message thread
// (the chooser) and any thread for the list helpers.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "DSP/UserIRBank.h"

#include <memory>

// Title and patterns of the chooser the cab selector opens for user IRs.
extern const char* const userIrChooserTitle;    // "Select IR files or a folder (.wav/.aif/.aiff)"
extern const char* const userIrChooserPatterns; // "*.wav;*.aif;*.aiff"

// A chooser for user IR files and folders, not yet launched.
std::unique_ptr<juce::FileChooser> showUserIrChooser (const juce::File& initialFolder, bool useNativeDialog);

// Launch flags: open, files and folders, several items.
int userIrChooserFlags();

// The order of user IR records: ascending by display name, letter case ignored; records
// with equal names keep no particular order.
bool compareIrNames (const AmpCore::UserIRBank::IR& a, const AmpCore::UserIRBank::IR& b);
void sortUserIrs (AmpCore::UserIRBank::List& records);

// The last path component, or the whole path when that is empty or blank.
juce::String displayNameOfPath (const juce::String& path);

// A file's display name: its name up to the last "." (all of it when there is none).
juce::String userIrNameOfFile (const juce::File& file);

// Where a 1-based user index lands after the bank's paths change from oldPaths to
// newPaths: the first entry with the same path, or 0 when the file is gone (paths compare
// as the platform's file system does).
int userIrIndexAfterBankChange (const juce::StringArray& oldPaths, const juce::StringArray& newPaths, int oldIndex);
