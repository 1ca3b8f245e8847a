/*
 * Adjusts the standalone program's audio set-up step by step: driver type, device names, buffer
 * size, then output and input channels. The order matters, since the later steps read their lists
 * from the device that the earlier ones opened. An error text from the device manager ends the
 * sequence and is returned; an empty string means success or that there was no device to adjust.
 * The chosen input is remembered by channel name, under a key made from driver type and device,
 * for when the channel masks do not settle on a single input.
 */
#include "Standalone/DeviceSetupNormaliser.h"

namespace juce::orvvix_standalone
{
namespace
{
const juce::String preferredTypeKey ("orvvixStandalonePreferredDriverType");
const juce::String lastInputPrefix ("orvvixStandaloneLastInput_");
constexpr int standardSizes[] = { 16, 32, 64, 128, 256, 512, 1024, 2048 };
constexpr int preferredBufferSize = 128;

using Setup = juce::AudioDeviceManager::AudioDeviceSetup;

// The argument is true for input names, so a device in either direction is enough.
bool typeListsDevices (juce::AudioIODeviceType& type)
{
    return ! type.getDeviceNames (false).isEmpty() || ! type.getDeviceNames (true).isEmpty();
}

juce::AudioIODeviceType* currentTypeObject (juce::AudioDeviceManager& dm)
{
    const auto& types = dm.getAvailableDeviceTypes();
    for (auto* t : types)
        if (t->getTypeName() == dm.getCurrentAudioDeviceType())
            return t;
    // Null when the list is empty, so callers have to test the result.
    return types.getFirst();
}

juce::String defaultDeviceName (juce::AudioIODeviceType& type, const juce::StringArray& names, bool forInput)
{
    if (names.isEmpty())
        return {};
    // A type with one shared list is asked for its output default in both directions. An index
    // outside the list, such as -1, gives the first name.
    const int index = type.getDefaultDeviceIndex (forInput && type.hasSeparateInputsAndOutputs());
    return juce::isPositiveAndBelow (index, names.size()) ? names[index] : names[0];
}

// Step 6: device names that exist, one device for both directions when the type has no
// separate inputs.
juce::String normaliseDeviceNames (juce::AudioDeviceManager& dm, juce::AudioIODeviceType& type, Setup& setup)
{
    // The name lists reflect the latest scan, so scanning has to come before they are read.
    type.scanForDevices();
    const bool separate = type.hasSeparateInputsAndOutputs();
    const auto outputs = type.getDeviceNames (false);
    const auto inputs = separate ? type.getDeviceNames (true) : outputs;

    bool changed = false;
    // The comma puts both assignments under the one condition. An empty list yields an empty name,
    // which the manager takes as no device in that direction.
    if (setup.outputDeviceName.isEmpty() || ! outputs.contains (setup.outputDeviceName))
        setup.outputDeviceName = defaultDeviceName (type, outputs, false), changed = true;
    if (separate)
    {
        if (setup.inputDeviceName.isEmpty() || ! inputs.contains (setup.inputDeviceName))
            setup.inputDeviceName = defaultDeviceName (type, inputs, true), changed = true;
    }
    else if (setup.inputDeviceName != setup.outputDeviceName)
    {
        setup.inputDeviceName = setup.outputDeviceName, changed = true;
    }

    // With true, the manager treats the set-up as the user's own choice and includes it in the
    // state it saves. The returned text is empty on success.
    if (changed)
        return dm.setAudioDeviceSetup (setup, true);
    setup = dm.getAudioDeviceSetup();
    return {};
}

int lowestBit (const juce::BigInteger& bits, int from = 0)
{
    return bits.findNextSetBit (from);
}

// Clears every bit at index `count` or above; true when one was set.
bool clearBitsFrom (juce::BigInteger& bits, int count)
{
    // Gives -1 when no bit is set, which also ends here. For bits {1, 5} and a count of 4, the
    // range starts at 4 and is 2 long, so 5 goes and 1 stays.
    const int highest = bits.getHighestBit();
    if (highest < count)
        return false;
    bits.setRange (count, highest + 1 - count, false);
    return true;
}

// Step 10: at most `wanted` outputs, at least one, none beyond the device's channels.
bool normaliseOutputs (Setup& setup, int numOutputNames, int wanted)
{
    const auto before = setup.outputChannels;
    if (numOutputNames <= 0)
        setup.outputChannels.clear();
    else
    {
        clearBitsFrom (setup.outputChannels, numOutputNames);
        // Also reached when the clearing above removed every bit: with 8 outputs and 2 wanted,
        // channels 0 and 1 are set. A set that is not empty but smaller than wanted is left alone.
        if (setup.outputChannels.isZero())
            setup.outputChannels.setRange (0, juce::jmin (wanted, numOutputNames), true);
        else if (setup.outputChannels.countNumberOfSetBits() > wanted)
        {
            // Keeps the lowest channels: {1, 4, 5} with 2 wanted becomes {1, 4}.
            juce::BigInteger kept;
            for (int bit = lowestBit (setup.outputChannels), n = 0; bit >= 0 && n < wanted;
                 bit = lowestBit (setup.outputChannels, bit + 1), ++n)
                kept.setBit (bit);
            setup.outputChannels = kept;
        }
    }
    // Comparing with the copy from the start reports only a net change. The default flag has to go
    // as well, because with it set the manager picks the outputs itself and ignores the mask.
    bool changed = setup.outputChannels != before;
    if (setup.useDefaultOutputChannels)
        setup.useDefaultOutputChannels = false, changed = true;
    return changed;
}

// Step 11: exactly one input, the device's single active one, else the set-up's single
// one, else the remembered one, else channel 0.
bool normaliseInputs (juce::AudioDeviceManager& dm, juce::PropertySet* settings, juce::AudioIODevice& device,
                      Setup& setup)
{
    const auto names = device.getInputChannelNames();
    const int numInputs = names.size();
    bool changed = false;
    if (numInputs <= 0)
    {
        if (! setup.inputChannels.isZero())
            setup.inputChannels.clear(), changed = true;
        if (setup.useDefaultInputChannels)
            setup.useDefaultInputChannels = false, changed = true;
        return changed;
    }

    // Done before single channels are looked for: {1, 7} on a device with 4 inputs becomes {1} and
    // counts as single. The result is kept in changed, because the later comparison sees only the
    // cleared mask.
    changed = clearBitsFrom (setup.inputChannels, numInputs);

    const auto active = device.getActiveInputChannels();
    // The second search starts just above the first hit, so f2 or g2 is -1 when there is no
    // further bit; together with a first hit that means exactly one channel.
    const int f = lowestBit (active), f2 = f >= 0 ? lowestBit (active, f + 1) : -1;
    const int g = lowestBit (setup.inputChannels), g2 = g >= 0 ? lowestBit (setup.inputChannels, g + 1) : -1;
    // Read before storeLastInput below overwrites it. A name this device does not have gives -1.
    const int remembered = names.indexOf (loadLastInput (dm, settings));

    // What the device is running comes first. With inputs 0 and 1 both active and a set-up holding
    // only 2, the device gives no single answer and 2 is chosen.
    int chosen = 0;
    if (f >= 0 && f < numInputs && f2 == -1)
        chosen = f;
    else if (g >= 0 && g < numInputs && g2 == -1)
        chosen = g;
    else if (remembered >= 0 && remembered < numInputs)
        chosen = remembered;

    juce::BigInteger wanted;
    wanted.setBit (chosen);
    if (setup.inputChannels != wanted)
        setup.inputChannels = wanted, changed = true;
    if (setup.useDefaultInputChannels)
        setup.useDefaultInputChannels = false, changed = true;
    // Stored even when nothing changed, so the name is there to fall back on once several inputs
    // are active.
    storeLastInput (dm, settings, names[chosen]);
    return changed;
}

// Step 13: a device that still has no single active input gets the remembered one or 0.
juce::String ensureSingleActiveInput (juce::AudioDeviceManager& dm, juce::PropertySet* settings)
{
    auto* device = dm.getCurrentAudioDevice();
    if (device == nullptr)
        return {};
    const auto names = device->getInputChannelNames();
    if (names.isEmpty())
        return {};
    // Asks the device itself, because a driver may open other channels than the set-up requested.
    const auto active = device->getActiveInputChannels();
    if (active.countNumberOfSetBits() == 1 && lowestBit (active) < names.size())
        return {};

    auto setup = dm.getAudioDeviceSetup();
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    const int remembered = names.indexOf (loadLastInput (dm, settings));
    const int chosen = remembered >= 0 ? remembered : 0;
    setup.inputChannels.setBit (chosen);
    // Reading and storing both happen before the new set-up is applied: the key depends on the
    // manager's current type and device, so both use the same one.
    storeLastInput (dm, settings, names[chosen]);
    return dm.setAudioDeviceSetup (setup, true);
}
} // namespace

bool isDeviceTypeAvailable (juce::AudioDeviceManager& deviceManager, const juce::String& typeName)
{
    // The name has to match exactly, and a type that lists no devices counts as unavailable.
    for (auto* t : deviceManager.getAvailableDeviceTypes())
        if (t->getTypeName() == typeName)
            return typeListsDevices (*t);
    return false;
}

juce::String findAsioDeviceTypeName (juce::AudioDeviceManager& deviceManager)
{
    for (auto* t : deviceManager.getAvailableDeviceTypes())
        if (t->getTypeName().containsIgnoreCase ("ASIO") && typeListsDevices (*t))
            return t->getTypeName();
    // Linux has no ASIO; a running JACK server takes its place.
    return isDeviceTypeAvailable (deviceManager, "JACK") ? juce::String ("JACK") : juce::String();
}

juce::String restoreAudioDeviceSetup (juce::AudioDeviceManager& dm, juce::PropertySet* settings, int,
                                      int numOutputChannels)
{
    // A stored preference counts only while its type lists devices. If neither it nor ASIO or JACK
    // is available, typeToUse is empty and the current type stays.
    const auto preferred = loadPreferredDriverType (settings);
    const auto asio = findAsioDeviceTypeName (dm);
    const auto typeToUse = preferred.isNotEmpty() && isDeviceTypeAvailable (dm, preferred) ? preferred : asio;

    auto* current = currentTypeObject (dm);
    if (typeToUse.isNotEmpty() && typeToUse != (current != nullptr ? current->getTypeName() : juce::String()))
    {
        // The saved set-up may name devices of the type being left, so it is dropped before the
        // switch.
        if (settings != nullptr)
            settings->removeValue ("audioSetup");
        dm.setCurrentAudioDeviceType (typeToUse, true);
    }

    // Looked up again, since the switch above may have changed the current type.
    auto* type = currentTypeObject (dm);
    if (type == nullptr)
        return {};

    auto setup = dm.getAudioDeviceSetup();
    if (auto error = normaliseDeviceNames (dm, *type, setup); error.isNotEmpty())
        return error;

    auto* device = dm.getCurrentAudioDevice();
    if (device == nullptr)
        return {};

    const int size = chooseBufferSize (setup.bufferSize, device->getCurrentBufferSizeSamples(),
                                       device->getAvailableBufferSizes());
    if (size != setup.bufferSize)
    {
        setup.bufferSize = size;
        if (auto error = dm.setAudioDeviceSetup (setup, true); error.isNotEmpty())
            return error;
        // Applying a set-up can close the device and create another, so the old pointer must not
        // be used again. The set-up is read back so that the channel steps start from what the
        // manager now holds.
        setup = dm.getAudioDeviceSetup();
        device = dm.getCurrentAudioDevice();
        if (device == nullptr)
            return {};
    }

    // At least one output is asked for, even if the caller passes 0.
    bool changed = normaliseOutputs (setup, device->getOutputChannelNames().size(), juce::jmax (1, numOutputChannels));
    // The call stands left of ||, because on the right it would be skipped whenever the outputs
    // had already changed.
    changed = normaliseInputs (dm, settings, *device, setup) || changed;
    if (changed)
        if (auto error = dm.setAudioDeviceSetup (setup, true); error.isNotEmpty())
            return error;

    return ensureSingleActiveInput (dm, settings);
}

juce::Array<int> standardBufferSizes (const juce::Array<int>& offeredSizes)
{
    juce::Array<int> result;
    // Going through the fixed table gives ascending order whatever order the device uses: offered
    // {512, 100, 64} becomes {64, 512}. chooseBufferSize relies on this when it takes the first
    // entry as the smallest.
    for (int size : standardSizes)
        if (offeredSizes.contains (size))
            result.add (size);
    return result;
}

int chooseBufferSize (int setupSize, int currentSize, const juce::Array<int>& offeredSizes)
{
    const auto standard = standardBufferSizes (offeredSizes);
    // A size the device already runs at is kept even if it is not a standard one, such as 480,
    // which avoids reopening the device when the set-up agrees.
    if (currentSize > 0 && offeredSizes.contains (currentSize))
        return currentSize;
    if (standard.contains (setupSize))
        return setupSize;
    if (setupSize > 0 && offeredSizes.contains (setupSize))
        return setupSize;
    // Reached when neither size is on offer. Offered {64, 128, 256} gives 128; offered {256, 512}
    // gives 256.
    if (! standard.isEmpty())
        return standard.contains (preferredBufferSize) ? preferredBufferSize : standard.getFirst();
    return currentSize > 0 ? currentSize : setupSize;
}

juce::String loadPreferredDriverType (juce::PropertySet* settings)
{
    return settings != nullptr ? settings->getValue (preferredTypeKey) : juce::String();
}

void storePreferredDriverType (juce::PropertySet* settings, const juce::String& typeName)
{
    if (settings != nullptr)
        settings->setValue (preferredTypeKey, typeName);
}

juce::String lastInputKeyForMaterial (const juce::String& material)
{
    // Hashing turns names of any length and characters into a short hexadecimal suffix. Changing
    // the hash or the form of the material would leave inputs stored earlier unfound.
    return lastInputPrefix + juce::String::toHexString ((juce::int64) (juce::uint64) material.hashCode64());
}

juce::String makeLastInputKey (juce::AudioDeviceManager& dm, juce::PropertySet* settings)
{
    if (settings == nullptr)
        return {};
    const auto setup = dm.getAudioDeviceSetup();
    // The set-up's input name comes first, then the open device's name, then the output name, so a
    // key can be made even while no device is open.
    auto deviceName = setup.inputDeviceName;
    if (deviceName.isEmpty())
    {
        if (auto* device = dm.getCurrentAudioDevice())
            deviceName = device->getName();
        else
            deviceName = setup.outputDeviceName;
    }
    return lastInputKeyForMaterial (dm.getCurrentAudioDeviceType() + "|" + deviceName);
}

juce::String loadLastInput (juce::AudioDeviceManager& dm, juce::PropertySet* settings)
{
    // The key is empty only when settings is null, so this test also guards the access to
    // settings.
    const auto key = makeLastInputKey (dm, settings);
    return key.isEmpty() ? juce::String() : settings->getValue (key);
}

void storeLastInput (juce::AudioDeviceManager& dm, juce::PropertySet* settings, const juce::String& channelName)
{
    if (const auto key = makeLastInputKey (dm, settings); key.isNotEmpty())
        settings->setValue (key, channelName);
}

void removeAllLastInputKeys (juce::PropertySet* settings)
{
    if (settings == nullptr)
        return;
    // A copy of the key list, since removing values changes the set's own list during the loop.
    // The preferred driver type has another prefix and stays.
    const auto keys = settings->getAllProperties().getAllKeys();
    for (const auto& key : keys)
        if (key.startsWith (lastInputPrefix))
            settings->removeValue (key);
}
} // namespace juce::orvvix_standalone
