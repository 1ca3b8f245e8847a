// A styled device selector on fake device types, with its settings and look, for the tests
// of the selector and of the settings overlay.
#pragma once

#include "FakeAudioDevice.h"
#include "StandaloneTestRig.h"

#include "Standalone/DeviceSetupNormaliser.h"
#include "Standalone/StyledAudioDeviceSelector.h"

namespace settingstest
{
using fakeaudio::TypeSpec;
using Setup = juce::AudioDeviceManager::AudioDeviceSetup;
using juce::orvvix_standalone::SettingsLookAndFeel;
using juce::orvvix_standalone::StyledAudioDeviceSelector;

inline juce::BigInteger bits (std::initializer_list<int> set)
{
    juce::BigInteger b;
    for (int i : set)
        b.setBit (i);
    return b;
}

inline juce::StringArray names (const char* prefix, int count)
{
    juce::StringArray n;
    for (int i = 1; i <= count; ++i)
        n.add (juce::String (prefix) + juce::String (i));
    return n;
}

inline TypeSpec typeNamed (const char* name)
{
    TypeSpec t;
    t.name = name;
    return t;
}

struct RigOptions
{
    std::vector<TypeSpec> types { TypeSpec() };
    int maxOutputs = 2;
    std::function<void (juce::PropertySet&)> seed;
    bool normaliseFirst = true;
};

// A selector on fake device types, opened and normalised as the program starts.
struct SelectorRig
{
    explicit SelectorRig (RigOptions o = {}) : types (o.types)
    {
        fakeaudio::types (o.types) (dm);
        if (o.seed)
            o.seed (settings);
        const auto setup = standalonetest::preferredSetup();
        dm.initialise (1, 2, nullptr, true, {}, &setup);
        if (o.normaliseFirst)
            juce::orvvix_standalone::restoreAudioDeviceSetup (dm, &settings, 1, 2);
        settle();
        selector = std::make_unique<StyledAudioDeviceSelector> (dm, 1, o.maxOutputs, &look, &settings);
        selector->setBounds (0, 0, 612, 496);
        settle();
    }
    ~SelectorRig()
    {
        selector = nullptr;
        testutil::pumpMessages (10);
    }

    int opens() const
    {
        int n = 0;
        for (const auto& t : types)
            n += t.device.opens->load();
        return n;
    }

    // Runs the message loop until the device has stopped reopening (its change messages all
    // handled); returns how many opens that took.
    int settle()
    {
        const int start = opens();
        int last = -1, quiet = 0;
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        while (quiet < 5)
        {
            if (juce::Time::getMillisecondCounter() > end)
            {
                ADD_FAILURE() << "the device kept reopening";
                break;
            }
            testutil::pumpMessages (10);
            quiet = opens() == last ? quiet + 1 : 0;
            last = opens();
        }
        return opens() - start;
    }

    void click (juce::Button& b)
    {
        b.triggerClick(); // posted, as a real click's handler runs from the message loop
        testutil::pumpMessages (5);
    }
    StyledAudioDeviceSelector& s() { return *selector; }
    Setup setup() const { return dm.getAudioDeviceSetup(); }
    juce::StringArray itemTexts (const juce::ComboBox& box) const
    {
        juce::StringArray t;
        for (int i = 0; i < box.getNumItems(); ++i)
            t.add (box.getItemText (i) + "#" + juce::String (box.getItemId (i)));
        return t;
    }

    std::vector<TypeSpec> types;
    juce::AudioDeviceManager dm;
    juce::PropertySet settings;
    SettingsLookAndFeel look;
    std::unique_ptr<StyledAudioDeviceSelector> selector;
};

inline int alertWindowsOpen()
{
    int n = 0;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        n += dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)) != nullptr ? 1 : 0;
    return n;
}
} // namespace settingstest
