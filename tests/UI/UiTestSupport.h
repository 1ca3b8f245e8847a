// Helpers for headless interface tests: a clock the test moves by hand, pixel reads of a
// painted image and synthetic mouse events on components off the desktop.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "Platform/Platform.h"

#include <atomic>
#include <functional>

namespace uitest
{
// Replaces both animation clocks for the life of the object. Starts far from 0, because the
// registries treat a start time of 0 as "none".
struct ManualClock
{
    explicit ManualClock (juce::uint32 startMs = 1000000) : ms (startMs)
    {
        orv::platform::setClockOverride ([this] { return ms.load(); }, [this] { return (double) ms.load(); });
    }
    ~ManualClock() { orv::platform::setClockOverride ({}, {}); }

    void advance (int deltaMs) { ms += (juce::uint32) deltaMs; }

    std::atomic<juce::uint32> ms; // atomic: engine threads may read the clock too
};

inline juce::Image paintToImage (juce::Component& c, juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, std::max (1, c.getWidth()), std::max (1, c.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (background);
    c.paintEntireComponent (g, false);
    return image;
}

// A mouse event from the main mouse source, as JUCE would deliver it to c.
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods,
                                    int clicks = 1, bool dragged = false,
                                    juce::Point<float> downPosition = {})
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, position, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                             dragged ? downPosition : position, now, clicks, dragged);
}

inline void pumpMessages (int milliseconds = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Runs the message loop until the condition holds (timers and async calls of a loaded machine
// may take a while); false after the timeout.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages (5);
    }
    return true;
}
} // namespace uitest
