/*
 * Keeps two process-wide lists of timed effects keyed by component: brightness pulses, and colour
 * or text transitions. A trigger or start call writes the start time into the component's entry
 * and asks for a repaint. Painting code then calls a getter, which works out the current value
 * from the clock, so no progress is stored. The tick functions keep repaints coming while an
 * effect runs and erase entries that are done.
 */
#include "UI/FlashAnimation.h"

#include "Platform/Platform.h"
#include "UI/HoverAnimation.h"

#include <vector>

namespace
{
constexpr int pulseRiseMs = 50;
constexpr int pulseFallMs = 300;
constexpr int defaultTransitionMs = 250;

struct FlashPulseEntry
{
    // Weak, so an entry can outlast its component: the reference then reads null and doesn't match
    // a new component at the same address.
    juce::WeakReference<juce::Component> component;
    juce::uint32 startMs = 0; // 0: no pulse
    int riseMs = pulseRiseMs;
    int fallMs = pulseFallMs;
};

struct TransitionEntry
{
    juce::WeakReference<juce::Component> component;
    juce::uint32 startMs = 0; // 0: none
    int durationMs = defaultTransitionMs;
    juce::Colour fromColour, toColour;
    juce::String fromText, toText;
    bool isText = false;
};

std::vector<FlashPulseEntry>& pulses()
{
    static std::vector<FlashPulseEntry> entries;
    return entries;
}

std::vector<TransitionEntry>& transitions()
{
    static std::vector<TransitionEntry> entries;
    return entries;
}

// The result points into the vector, and the next append or erase may invalidate it, so callers
// use it at once and don't keep it.
template <typename Entry>
Entry* findEntry (std::vector<Entry>& entries, const juce::Component& c)
{
    for (auto& e : entries)
        if (e.component.get() == &c)
            return &e;
    return nullptr;
}

template <typename Entry>
Entry& findOrAppend (std::vector<Entry>& entries, juce::Component& c)
{
    if (auto* e = findEntry (entries, c))
        return *e;
    // The new entry has startMs 0, which counts as not running until the caller fills it in.
    entries.push_back ({});
    entries.back().component = &c;
    return entries.back();
}

// The unsigned subtraction survives the clock wrapping round: start 0xFFFFFFF0 and now 0x00000010
// give 32. Read as signed, a now before the start gives a negative number instead of a huge one.
int32_t elapsedSince (juce::uint32 startMs, juce::uint32 nowMs) { return (int32_t) (nowMs - startMs); }

// Walks the entries from last to first: a live entry still running repaints its component,
// every other entry is erased.
template <typename Entry, typename IsRunning>
void tickEntries (std::vector<Entry>& entries, IsRunning isRunning)
{
    const auto now = orv::platform::nowMs();
    // Going backwards, an erase only shifts entries already visited, so none is skipped.
    for (auto i = entries.size(); i-- > 0;)
    {
        auto& e = entries[i];
        if (auto* c = e.component.get(); c != nullptr && isRunning (e, now))
            c->repaint();
        else
            entries.erase (entries.begin() + (std::ptrdiff_t) i);
    }
}

template <typename Entry>
void eraseUnder (std::vector<Entry>& entries, const juce::Component& root)
{
    // Membership is found by walking up the parent links, so this has to run while root's children
    // are still attached to it.
    entries.erase (std::remove_if (entries.begin(), entries.end(),
                                   [&root] (const Entry& e)
                                   {
                                       auto* c = e.component.get();
                                       return c == nullptr || isComponentUnder (c, root);
                                   }),
                   entries.end());
}

bool transitionRunning (const TransitionEntry& e, juce::uint32 now)
{
    const auto elapsed = elapsedSince (e.startMs, now);
    return e.startMs != 0 && elapsed >= 0 && elapsed < e.durationMs;
}
} // namespace

void triggerFlashPulse (juce::Component& c)
{
    auto& e = findOrAppend (pulses(), c);
    e.startMs = orv::platform::nowMs();
    e.riseMs = pulseRiseMs;
    e.fallMs = pulseFallMs;
    c.repaint();
}

float getFlashPulseAlpha (const juce::Component& c)
{
    const auto* e = findEntry (pulses(), c);
    if (e == nullptr || e->startMs == 0)
        return 0.0f;

    const auto elapsed = elapsedSince (e->startMs, orv::platform::nowMs());
    // With a 50 ms rise and a 300 ms fall, 25 ms gives 25 / 50 = 0.5, 50 ms gives 1.0, 200 ms
    // gives 1 - 150 / 300 = 0.5, and from 350 ms on the result is 0.
    if (elapsed < 1 || elapsed >= e->riseMs + e->fallMs)
        return 0.0f;
    if (elapsed >= e->riseMs)
        return juce::jlimit (0.0f, 1.0f, 1.0f - (float) (elapsed - e->riseMs) / (float) e->fallMs);
    return juce::jlimit (0.0f, 1.0f, (float) elapsed / (float) e->riseMs);
}

void tickFlashPulses()
{
    tickEntries (pulses(), [] (const FlashPulseEntry& e, juce::uint32 now)
                 { return e.startMs != 0 && elapsedSince (e.startMs, now) < e.riseMs + e.fallMs; });
}

void startColourTransition (juce::Component& c, juce::Colour from, juce::Colour to, int durationMs)
{
    auto& e = findOrAppend (transitions(), c);
    e.startMs = orv::platform::nowMs();
    // At least 1, because the getters divide by it.
    e.durationMs = std::max (durationMs, 1);
    e.fromColour = from;
    e.toColour = to;
    // The component's single entry may hold an earlier cross-fade; clearing its texts and isText
    // stops getTextCrossfade from reporting it.
    e.fromText.clear();
    e.toText.clear();
    e.isText = false;
    c.repaint();
}

void startTextCrossfade (juce::Component& c, juce::String fromText, juce::String toText, int durationMs)
{
    auto& e = findOrAppend (transitions(), c);
    e.startMs = orv::platform::nowMs();
    e.durationMs = std::max (durationMs, 1);
    e.fromText = std::move (fromText);
    e.toText = std::move (toText);
    e.isText = true;
    c.repaint();
}

bool getColourTransition (const juce::Component& c, juce::Colour& out)
{
    const auto* e = findEntry (transitions(), c);
    // The clock is read once, so the running check and the progress use the same moment.
    const auto now = orv::platform::nowMs();
    if (e == nullptr || ! transitionRunning (*e, now))
        return false;

    const float p = juce::jlimit (0.0f, 1.0f, (float) elapsedSince (e->startMs, now) / (float) e->durationMs);
    out = e->fromColour.interpolatedWith (e->toColour, p);
    return true;
}

bool getTextCrossfade (const juce::Component& c, juce::String& fromOut, juce::String& toOut, float& progressOut)
{
    const auto* e = findEntry (transitions(), c);
    const auto now = orv::platform::nowMs();
    if (e == nullptr || ! e->isText || ! transitionRunning (*e, now))
        return false;

    fromOut = e->fromText;
    toOut = e->toText;
    progressOut = juce::jlimit (0.0f, 1.0f, (float) elapsedSince (e->startMs, now) / (float) e->durationMs);
    return true;
}

void tickTransitions()
{
    tickEntries (transitions(), [] (const TransitionEntry& e, juce::uint32 now)
                 { return e.startMs != 0 && elapsedSince (e.startMs, now) < e.durationMs; });
}

void unregisterPulsesAndTransitionsUnder (juce::Component& root)
{
    eraseUnder (pulses(), root);
    eraseUnder (transitions(), root);
}

AnimationRegistrySizes getPulseAndTransitionCounts()
{
    AnimationRegistrySizes sizes;
    sizes.flashPulses = pulses().size();
    sizes.transitions = transitions().size();
    return sizes;
}
