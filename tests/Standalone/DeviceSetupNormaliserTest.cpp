/*
 * Checks how a restored audio set-up is brought into the form the standalone needs: a usable
 * driver type, one input, up to two outputs and a sensible buffer size. Fake device types feed a
 * real juce::AudioDeviceManager, a case then bends the set-up or the stored settings, and
 * restoreAudioDeviceSetup runs on the result. The outcome is read back from the manager, the open
 * device and the property set. Functions that return a text report success with an empty one.
 */
#include <gtest/gtest.h>

#include "FakeAudioDevice.h"
#include "StandaloneTestRig.h"

#include "Standalone/DeviceSetupNormaliser.h"

using namespace juce::orvvix_standalone;
using fakeaudio::TypeSpec;

namespace
{
// A device manager on fake types, opened as the holder opens it.
struct Manager
{
    explicit Manager (std::vector<TypeSpec> specs, const juce::XmlElement* state = nullptr)
    {
        // The types have to be registered before initialise, which picks and opens a device from
        // them.
        fakeaudio::types (std::move (specs)) (dm);
        const auto setup = standalonetest::preferredSetup();
        // Asks for one input and two outputs, and the flag allows a fall back to a default device
        // when the saved state cannot be opened.
        dm.initialise (1, 2, state, true, {}, &setup);
    }
    juce::AudioDeviceManager::AudioDeviceSetup setup() const { return dm.getAudioDeviceSetup(); }
    // Reads the current set-up, changes it and applies it, so a case states only the fields it
    // cares about. The assertion leaves just this helper, not the calling test.
    void apply (std::function<void (juce::AudioDeviceManager::AudioDeviceSetup&)> change)
    {
        auto s = setup();
        change (s);
        ASSERT_EQ (dm.setAudioDeviceSetup (s, true), juce::String());
    }
    juce::String normalise (juce::PropertySet* settings, int outputs = 2)
    {
        return restoreAudioDeviceSetup (dm, settings, 1, outputs);
    }
    juce::AudioDeviceManager dm;
};

// Builds a channel mask in which bit n stands for channel n, counted from 0.
juce::BigInteger bits (std::initializer_list<int> set)
{
    juce::BigInteger b;
    for (int i : set)
        b.setBit (i);
    return b;
}

TypeSpec fourByFour (const char* name = "Fake ASIO")
{
    TypeSpec t;
    t.name = name;
    t.device.inputs = { "A", "B", "C", "D" };
    t.device.outputs = { "1", "2", "3", "4" };
    return t;
}

// A default TypeSpec comes with a device, so the list has to be cleared to get a type that exists
// but offers nothing to open.
TypeSpec withoutDevices (const char* name)
{
    TypeSpec t;
    t.name = name;
    t.devices.clear();
    return t;
}
} // namespace

TEST (DeviceSetupNormaliser, LastInputKeysHashTheTypeAndDevice)
{
    // The exact texts are pinned because a different hash would no longer find names stored
    // earlier. The two keys end in 16 and 15 digits, so the hash is not padded to a fixed width.
    EXPECT_EQ (lastInputKeyForMaterial ("ASIO|Device 1"), "orvvixStandaloneLastInput_af037fc0403dcc8d");
    EXPECT_EQ (lastInputKeyForMaterial ("JACK|system"), "orvvixStandaloneLastInput_49cc58bdc8f8d46");

    Manager m ({ TypeSpec() });
    juce::PropertySet settings;
    // Without a property set there is no place to store anything, and the key is empty.
    EXPECT_EQ (makeLastInputKey (m.dm, nullptr), juce::String());
    EXPECT_EQ (makeLastInputKey (m.dm, &settings), lastInputKeyForMaterial ("Fake ASIO|Device 1"));
    storeLastInput (m.dm, &settings, "In 2");
    EXPECT_EQ (loadLastInput (m.dm, &settings), "In 2");
    settings.setValue ("orvvixStandaloneLastInput_other", "x");
    settings.setValue ("OrvvixStandaloneLastInput_case", "kept");
    // Removal goes by prefix and respects letter case: the key of the current device and the
    // "other" key go, the one with a capital O stays.
    removeAllLastInputKeys (&settings);
    EXPECT_EQ (settings.getAllProperties().getAllKeys(), juce::StringArray ("OrvvixStandaloneLastInput_case"));
}

TEST (DeviceSetupNormaliser, BufferSizeRules)
{
    struct Case
    {
        int setupSize, currentSize;
        juce::Array<int> offered;
        int expected;
    };
    // An offered current size wins even if it is not a standard one, as 480 shows. If it is not
    // offered, 128 is preferred and then the smallest standard size. With no current size the
    // set-up's own size is tried, and the last row keeps 300 although only 100 and 200 are
    // offered.
    const Case cases[] = {
        { 480, 480, { 48, 96, 480 }, 480 },     // the current size, offered
        { 100, 100, { 64, 128, 256 }, 128 },    // 128 among the standard sizes
        { 100, 100, { 64, 256 }, 64 },          // else the smallest standard size
        { 0, 0, { 100, 200 }, 0 },              // nothing fits: the current size, else the set-up's
        { 256, 0, { 100, 256 }, 256 },          // a standard set-up size
        { 100, 0, { 100, 200 }, 100 },          // an offered set-up size
        { 0, 300, { 100, 200 }, 300 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (chooseBufferSize (c.setupSize, c.currentSize, c.offered), c.expected)
            << c.setupSize << " " << c.currentSize;
    // Drops the non-standard 100, merges the repeated 16 and returns the rest in ascending order.
    EXPECT_EQ (standardBufferSizes ({ 2048, 100, 16, 16, 512 }), (juce::Array<int> { 16, 512, 2048 }));
}

TEST (DeviceSetupNormaliser, DriverTypeFollowsThePreferenceElseAsioElseJack)
{
    struct Case
    {
        const char* what;
        std::vector<TypeSpec> types;
        const char* preferred;
        const char* expectedType;
        bool audioSetupKept;
    };
    // The manager starts on the first type with devices. A preferred type must have devices to be
    // chosen; otherwise an ASIO type is looked for in any letter case, then JACK. If none of these
    // is usable, the current type stays.
    const Case cases[] = {
        { "preferred and available", { TypeSpec { "ALSA" }, TypeSpec { "Fake ASIO" }, TypeSpec { "Other" } }, "Other", "Other", false },
        { "preferred gone: ASIO in any case", { TypeSpec { "ALSA" }, TypeSpec { "my asio" } }, "Gone ASIO", "my asio", false },
        { "JACK stands in for ASIO", { TypeSpec { "ALSA" }, TypeSpec { "JACK" } }, "", "JACK", false },
        { "JACK without devices is not available", { TypeSpec { "ALSA" }, withoutDevices ("JACK") }, "JACK", "ALSA", true },
        { "an ASIO type without devices is not available", { TypeSpec { "ALSA" }, withoutDevices ("Fake ASIO") }, "", "ALSA", true },
        { "already on the type", { TypeSpec { "Fake ASIO" } }, "", "Fake ASIO", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Manager m (c.types);
        juce::PropertySet settings;
        // Only the presence of this entry is checked. It goes when the driver type changes and
        // stays when the type does not, as in the three rows that end on the type they began with.
        settings.setValue ("audioSetup", "<DEVICESETUP/>");
        // An empty text stands for no stored preference, so nothing is written.
        if (*c.preferred != 0)
            storePreferredDriverType (&settings, c.preferred);
        EXPECT_EQ (m.normalise (&settings), juce::String());
        EXPECT_EQ (m.dm.getCurrentAudioDeviceType(), c.expectedType);
        EXPECT_EQ (settings.containsKey ("audioSetup"), c.audioSetupKept);
        EXPECT_NE (m.dm.getCurrentAudioDevice(), nullptr);
    }
}

TEST (DeviceSetupNormaliser, ChannelsAndDeviceNames)
{
    struct Case
    {
        const char* what;
        // Runs after the manager has opened its device, because the key for the last input is made
        // from the current type and device name.
        std::function<void (Manager&, juce::PropertySet&)> prepare;
        int wantedOutputs;
        juce::BigInteger outputs, inputs;
        const char* remembered; // stored afterwards; null: nothing stored
    };
    // The inputs are named A to D, so the remembered "B" means bit 1. "Z" matches none of them:
    // channel 0 is taken and "A" replaces the stale name. A single active input is respected
    // wherever it is, so bit 3 stays and "D" is stored.
    const Case cases[] = {
        { "outputs {0..3}, two wanted",
          [] (Manager& m, juce::PropertySet&) { m.apply ([] (auto& s) { s.outputChannels = bits ({ 0, 1, 2, 3 }); s.useDefaultOutputChannels = false; }); },
          2, bits ({ 0, 1 }), bits ({ 0 }), "A" },
        { "two active inputs, remembered channel 1",
          [] (Manager& m, juce::PropertySet& s)
          {
              m.apply ([] (auto& st) { st.inputChannels = bits ({ 0, 1 }); });
              storeLastInput (m.dm, &s, "B");
          },
          2, bits ({ 0, 1 }), bits ({ 1 }), "B" },
        { "two active inputs, a remembered name the device lacks",
          [] (Manager& m, juce::PropertySet& s)
          {
              m.apply ([] (auto& st) { st.inputChannels = bits ({ 0, 1 }); });
              storeLastInput (m.dm, &s, "Z");
          },
          2, bits ({ 0, 1 }), bits ({ 0 }), "A" },
        { "exactly one active input stays and is remembered",
          [] (Manager& m, juce::PropertySet&) { m.apply ([] (auto& st) { st.inputChannels = bits ({ 3 }); }); },
          2, bits ({ 0, 1 }), bits ({ 3 }), "D" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Manager m ({ fourByFour() });
        juce::PropertySet settings;
        c.prepare (m, settings);
        EXPECT_EQ (m.normalise (&settings, c.wantedOutputs), juce::String());
        EXPECT_EQ (m.setup().outputChannels, c.outputs);
        EXPECT_FALSE (m.setup().useDefaultOutputChannels);
        // Read from the open device and not from the set-up, which shows that the change has
        // reached the device.
        EXPECT_EQ (fakeaudio::current (m.dm)->getActiveInputChannels(), c.inputs);
        EXPECT_FALSE (m.setup().useDefaultInputChannels);
        EXPECT_EQ (loadLastInput (m.dm, &settings), c.remembered);
    }
}

TEST (DeviceSetupNormaliser, OutputMasksOnSmallDevices)
{
    struct Case
    {
        juce::StringArray outputs;
        juce::BigInteger mask;
        juce::BigInteger expected;
    };
    // The result is limited by what the device has: two outputs are wanted, but a device with one
    // gets only bit 0. Bit 5 does not exist on four outputs, so the mask becomes the first pair.
    const Case cases[] = {
        { { "1" }, {}, bits ({ 0 }) },                      // an empty mask on one output
        { { "1", "2", "3", "4" }, bits ({ 5 }), bits ({ 0, 1 }) }, // a channel the device lacks
    };
    for (const auto& c : cases)
    {
        auto spec = fourByFour();
        spec.device.outputs = c.outputs;
        Manager m ({ spec });
        // The set-up the normaliser starts from, as a restored state could hold it.
        auto setup = m.setup();
        setup.outputChannels = c.mask;
        setup.useDefaultOutputChannels = false;
        m.dm.setAudioDeviceSetup (setup, true);
        juce::PropertySet settings;
        EXPECT_EQ (m.normalise (&settings), juce::String());
        EXPECT_EQ (m.setup().outputChannels, c.expected);
    }
}

TEST (DeviceSetupNormaliser, DevicesWithoutInputsAndWithoutSettings)
{
    auto noInputs = fourByFour();
    noInputs.device.inputs.clear();
    Manager m ({ noInputs });
    juce::PropertySet settings;
    EXPECT_EQ (m.normalise (&settings), juce::String());
    // With no inputs the mask is empty, and no name is stored for a channel that does not exist.
    EXPECT_TRUE (m.setup().inputChannels.isZero());
    EXPECT_TRUE (settings.getAllProperties().getAllKeys().isEmpty());

    Manager bare ({ fourByFour() });
    bare.apply ([] (auto& s) { s.inputChannels = bits ({ 0, 1, 2 }); });
    // Null settings are allowed. Nothing can be remembered then, so three active inputs shrink to
    // the first.
    EXPECT_EQ (bare.normalise (nullptr), juce::String());
    EXPECT_EQ (fakeaudio::current (bare.dm)->getActiveInputChannels(), bits ({ 0 }));

    // A stored device that is gone gives way to the type's default device.
    auto two = fourByFour();
    two.devices = { "First", "Second" };
    // The default is counted from 0, so 1 means "Second". A mere choice of the first device in the
    // list would fail the checks below.
    two.defaultDevice = 1;
    juce::XmlElement state ("DEVICESETUP");
    state.setAttribute ("deviceType", "Fake ASIO");
    state.setAttribute ("audioOutputDeviceName", "Gone");
    state.setAttribute ("audioInputDeviceName", "Gone");
    Manager restored ({ two }, &state);
    EXPECT_EQ (restored.normalise (&settings), juce::String());
    EXPECT_EQ (restored.setup().outputDeviceName, "Second");
    EXPECT_EQ (restored.setup().inputDeviceName, "Second");
}

// The JACK type is registered but lists no devices. That ends with an empty text and no open
// device, not with an error.
TEST (DeviceSetupNormaliser, NothingToDoWithoutDeviceTypes)
{
    juce::AudioDeviceManager dm;
    dm.addAudioDeviceType (std::make_unique<fakeaudio::FakeDeviceType> (withoutDevices ("JACK")));
    dm.initialise (1, 2, nullptr, true);
    EXPECT_EQ (restoreAudioDeviceSetup (dm, nullptr, 1, 2), juce::String());
    EXPECT_EQ (findAsioDeviceTypeName (dm), juce::String());
    EXPECT_EQ (dm.getCurrentAudioDevice(), nullptr);
}
