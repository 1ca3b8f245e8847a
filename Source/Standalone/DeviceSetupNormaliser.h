// Brings the device manager's set-up into the program's shape: the preferred driver type
// (else an "ASIO" type, on Linux JACK), existing device names, a standard buffer size, no
// more outputs than wanted and exactly one input channel, remembered per driver type and
// device in the settings. Message thread only.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace juce::orvvix_standalone
{
// Empty on success or when there is nothing to set up, else the device manager's error.
juce::String restoreAudioDeviceSetup (juce::AudioDeviceManager& deviceManager, juce::PropertySet* settings,
                                      int numInputChannels, int numOutputChannels);

// The first available type with "ASIO" in its name (any case), else "JACK" when it is
// available, else empty. A type is available only when its scan lists a device: JUCE
// always lists its JACK type, server or not.
juce::String findAsioDeviceTypeName (juce::AudioDeviceManager& deviceManager);
bool isDeviceTypeAvailable (juce::AudioDeviceManager& deviceManager, const juce::String& typeName);

juce::Array<int> standardBufferSizes (const juce::Array<int>& offeredSizes);
int chooseBufferSize (int setupSize, int currentSize, const juce::Array<int>& offeredSizes);

juce::String loadPreferredDriverType (juce::PropertySet* settings);
void storePreferredDriverType (juce::PropertySet* settings, const juce::String& typeName);

juce::String makeLastInputKey (juce::AudioDeviceManager& deviceManager, juce::PropertySet* settings);
juce::String lastInputKeyForMaterial (const juce::String& material);
juce::String loadLastInput (juce::AudioDeviceManager& deviceManager, juce::PropertySet* settings);
void storeLastInput (juce::AudioDeviceManager& deviceManager, juce::PropertySet* settings,
                     const juce::String& channelName);
void removeAllLastInputKeys (juce::PropertySet* settings);
} // namespace juce::orvvix_standalone
