#include "Standalone/DeviceErrorBox.h"

namespace juce::orvvix_standalone
{
const char* const DeviceErrorBox::title = "Error when trying to open audio device!";

void DeviceErrorBox::show (const juce::String& text)
{
    close();
    message = text;
    // An AlertWindow cannot lay itself out without a display (headless tests).
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        return;
    auto* window = new juce::AlertWindow (title, text, juce::MessageBoxIconType::WarningIcon);
    window->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
    box = window;
    // Deleted by JUCE when OK ends its modal state, or by close().
    window->enterModalState (true, nullptr, true);
}

void DeviceErrorBox::close()
{
    if (auto* window = box.getComponent())
    {
        window->exitModalState (0);
        delete window;
    }
    box = nullptr;
}
} // namespace juce::orvvix_standalone
