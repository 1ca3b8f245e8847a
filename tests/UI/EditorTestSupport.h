// A processor with its editor off the desktop, a settable animation clock, and mouse and
// key events for driving components headless.
#pragma once

#include "Platform/Platform.h"
#include "UI/PluginEditor.h"
#include "TestHelpers.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace edtest
{
// The shared animation clock moved by hand (the interface tests' own), read as `now` here.
struct ManualClock : uitest::ManualClock
{
    explicit ManualClock (juce::uint32 start = 100000) : uitest::ManualClock (start) {}
    std::atomic<juce::uint32>& now = ms;
};

// The editor's 16 ms tick, n times, with the clock moved 16 ms before each.
inline void tick (OrvVixAmpAudioProcessorEditor& editor, ManualClock& clock, int n = 1)
{
    for (int i = 0; i < n; ++i)
    {
        clock.advance (16);
        editor.timerCallback();
    }
}

// The fan-out's poller pass, as its 16 ms timer runs it.
inline void pumpPoller (OrvVixAmpAudioProcessorEditor& editor)
{
    editor.getParameterPoller().timerCallback();
}

using uitest::mouseEvent;

inline juce::ModifierKeys leftButton (int extra = 0)
{
    return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra);
}

// A press and release at the component's centre.
inline void click (juce::Component& c, juce::ModifierKeys mods = leftButton())
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    c.mouseDown (mouseEvent (c, centre, mods));
    c.mouseUp (mouseEvent (c, centre, mods.withoutMouseButtons()));
}

// A press only, for components that close themselves on it.
inline void press (juce::Component& c)
{
    c.mouseDown (mouseEvent (c, c.getLocalBounds().getCentre().toFloat(), leftButton()));
}

inline juce::Image paint (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

inline float raw (OrvVixAmpAudioProcessor& p, const char* id)
{
    return p.getValueTreeState().getRawParameterValue (id)->load();
}

// Counts begin/end gestures of one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { starting ? ++begins : ++ends; }
    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, changes = 0;
};

struct EditorFixture : ::testing::Test
{
    testutil::ScopedAppDataFolder appData;
    ManualClock clock;
    std::unique_ptr<OrvVixAmpAudioProcessor> processor = firstTickDone (std::make_unique<OrvVixAmpAudioProcessor>());
    std::unique_ptr<OrvVixAmpAudioProcessorEditor> editor = std::make_unique<OrvVixAmpAudioProcessorEditor> (*processor);

    // The processor's first timer tick (presets installed, the default loaded) done up front,
    // so it never lands in the middle of a test.
    static std::unique_ptr<OrvVixAmpAudioProcessor> firstTickDone (std::unique_ptr<OrvVixAmpAudioProcessor> p)
    {
        p->timerCallback();
        return p;
    }

    void reopen()
    {
        editor.reset();
        editor = std::make_unique<OrvVixAmpAudioProcessorEditor> (*processor);
    }
    juce::AudioProcessorParameter& parameter (const char* id) { return *processor->getValueTreeState().getParameter (id); }
};
} // namespace edtest
