// The editor with its four pages off the desktop, a watch over every parameter, and mouse
// helpers that drive the pages' controls headless.
#pragma once

#include "../EditorTestSupport.h"
#include "../UiTestSupport.h"
#include "UI/Pages/PageCommon.h"
#include "UI/Pages/PageLayout.h"
#include "UI/Pages/Pages.h"

#include <map>
#include <set>

namespace pagetest
{
using edtest::ManualClock;

inline juce::Rectangle<int> rect (const orvLAB::ui::layout::Rect& r)
{
    return { r.x, r.y, r.w, r.h };
}

// Counts value changes and gestures of every parameter of the processor, by ID.
struct ParameterWatch : juce::AudioProcessorParameter::Listener
{
    struct Counts
    {
        int changes = 0, begins = 0, ends = 0;
    };

    explicit ParameterWatch (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }
    ~ParameterWatch() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int index, float) override
    {
        ++counts[idOf (index)].changes;
        events.add ("set " + idOf (index));
    }
    void parameterGestureChanged (int index, bool starting) override
    {
        auto& c = counts[idOf (index)];
        starting ? ++c.begins : ++c.ends;
        events.add ((starting ? "begin " : "end ") + idOf (index));
    }

    juce::String idOf (int index) const
    {
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            return p->paramID;
        return {};
    }

    // The IDs that changed or had a gesture, sorted.
    std::set<juce::String> touched() const
    {
        std::set<juce::String> ids;
        for (const auto& [id, c] : counts)
            if (c.changes + c.begins + c.ends > 0)
                ids.insert (id);
        return ids;
    }

    Counts of (const juce::String& id) const
    {
        auto it = counts.find (id);
        return it != counts.end() ? it->second : Counts {};
    }

    void reset()
    {
        counts.clear();
        events.clear();
    }

    juce::AudioProcessor& processor;
    std::map<juce::String, Counts> counts;
    juce::StringArray events; // "begin id", "set id", "end id" in the order they came
};

// The processor's first tick (shipped presets and Default) runs before the editor opens, so
// that no later message loop run loads Default under a test's feet.
struct PageFixture : ::testing::Test
{
    testutil::ScopedAppDataFolder appData;
    ManualClock clock;
    std::unique_ptr<OrvVixAmpAudioProcessor> processor = makeProcessor();
    std::unique_ptr<OrvVixAmpAudioProcessorEditor> editor = std::make_unique<OrvVixAmpAudioProcessorEditor> (*processor);

    static std::unique_ptr<OrvVixAmpAudioProcessor> makeProcessor()
    {
        auto p = std::make_unique<OrvVixAmpAudioProcessor>();
        p->timerCallback();
        return p;
    }

    ~PageFixture() override { orvLAB::ui::pages::setHeldOverrideForTest ({}); }

    juce::AudioProcessorValueTreeState& state() { return processor->getValueTreeState(); }
    float raw (const char* id) { return edtest::raw (*processor, id); }
    void set (const char* id, float plain) { testutil::setPlain (*processor, id, plain); }
    juce::AudioProcessorParameter& parameter (const char* id) { return *state().getParameter (id); }

    // Runs what the fan-out and posted clicks deliver.
    void settle()
    {
        uitest::pumpMessages (30);
        edtest::pumpPoller (*editor);
    }

    PedalsView& pedals() { return *editor->getPedalsView(); }
    AmpView& amp() { return *editor->getAmpView(); }
    CabView& cab() { return *editor->getCabView(); }
    SFXView& rack() { return *editor->getSfxView(); }
};

// A user bank of tiny impulses with these names, in this order, under "/irs/".
inline AmpCore::UserIRBank::List bankOf (std::initializer_list<const char*> names)
{
    AmpCore::UserIRBank::List list;
    for (auto* name : names)
    {
        AmpCore::UserIRBank::IR ir;
        ir.buffer.setSize (1, 64);
        ir.buffer.clear();
        ir.buffer.setSample (0, 0, 1.0f);
        ir.sampleRate = 48000.0;
        ir.name = name;
        ir.path = juce::String ("/irs/") + name + ".wav";
        list.push_back (std::move (ir));
    }
    return list;
}

// Headless presses hold no real mouse: the pages ask this instead while it lives.
struct ScopedHeld
{
    explicit ScopedHeld (const juce::Component& c)
    {
        orvLAB::ui::pages::setHeldOverrideForTest ([&c] (const juce::Component& q) { return &q == &c; });
    }
    ~ScopedHeld() { orvLAB::ui::pages::setHeldOverrideForTest ({}); }
};

inline juce::ModifierKeys left (int extra = 0)
{
    return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra);
}

inline juce::Point<float> centreOf (juce::Component& c)
{
    return c.getLocalBounds().getCentre().toFloat();
}

// A press, a drag by (dx, dy) and a release on c, as JUCE delivers them to c itself.
inline void drag (juce::Component& c, float dx, float dy, juce::ModifierKeys mods = left())
{
    const auto start = centreOf (c);
    c.mouseDown (uitest::mouseEvent (c, start, mods));
    c.mouseDrag (uitest::mouseEvent (c, start + juce::Point<float> (dx, dy), mods, 1, true, start));
    c.mouseUp (uitest::mouseEvent (c, start + juce::Point<float> (dx, dy), mods, 1, true, start));
}

// A press and release without a move.
inline void click (juce::Component& c, juce::ModifierKeys mods = left())
{
    const auto at = centreOf (c);
    c.mouseDown (uitest::mouseEvent (c, at, mods));
    c.mouseUp (uitest::mouseEvent (c, at, mods));
}

// How many pixels of area differ between two images of one size.
inline int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

// How many pixels of the image are not fully transparent.
inline int drawnPixels (const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return n;
}
} // namespace pagetest
