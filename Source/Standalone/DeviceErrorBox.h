// The one warning box "Error when trying to open audio device!" of the settings panel: a new
// error replaces an open box, and the box closes with its owner. JUCE 7 has no scoped
// message box, so this one is an AlertWindow of our own in a modal state that does not
// block. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::orvvix_standalone
{
class DeviceErrorBox
{
public:
    DeviceErrorBox() = default;
    ~DeviceErrorBox() { close(); }

    // Closes an open box first; the new one has a warning icon, the text and one "OK".
    void show (const juce::String& message);
    void close();
    juce::AlertWindow* getWindow() const noexcept { return box.getComponent(); }
    // The open box's text; empty when none is open.
    juce::String getMessage() const { return box != nullptr ? message : juce::String(); }

    static const char* const title;

private:
    juce::Component::SafePointer<juce::AlertWindow> box;
    juce::String message;

    JUCE_DECLARE_NON_COPYABLE (DeviceErrorBox)
};
} // namespace juce::orvvix_standalone
