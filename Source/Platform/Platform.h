// Portable layer for the few operating-system services the system needs: well-known
// folders, file tests, key state and clocks. Every function has a test seam.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace orv::platform
{
// ---- Folders ------------------------------------------------------------------------------

// The per-user application-data folder: $XDG_CONFIG_HOME when it is set and absolute,
// else $HOME/.config. An empty File when neither can be determined.
juce::File appDataFolder();

// Tests point the application-data folder at a temporary directory; an empty File
// removes the override.
void setAppDataFolderOverride (const juce::File& folder);

// appDataFolder()/orvLAB/orvVIX/Presets, or an empty File when there is no data folder.
// Never relative to the working directory.
juce::File presetRootFolder();

// The user's documents folder (default recordings folder lives below it).
juce::File documentsFolder();

// ---- Files --------------------------------------------------------------------------------

bool fileExists (const juce::File& f);
bool isDirectory (const juce::File& f);
bool isHidden (const juce::File& f);
int64_t fileSize (const juce::File& f);
// True only for an existing regular file (not a folder, FIFO, device or socket).
bool isRegularFile (const juce::File& f);

// ---- Key state ----------------------------------------------------------------------------

enum class Key
{
    leftMouse,
    rightMouse,
    middleMouse,
    shift,
    control,
    alt,
    leftSuper,
    rightSuper
};

// Message thread only: the query may take the windowing system's lock.
bool isKeyDown (Key key);
void setKeyStateOverride (std::function<bool (Key)> query);

// ---- Clocks -------------------------------------------------------------------------------

// Millisecond clock for animations; wraps after about 49.7 days. Differences are taken as
// int32_t (now - then).
uint32_t nowMs();
double nowMsHiRes();
void setClockOverride (std::function<uint32_t()> ms, std::function<double()> msHiRes);
} // namespace orv::platform
