// The standalone program's message card: a dimmed layer over the whole window content with
// a card holding a title, a wrapped message and one "OK" button. Return or Escape closes it
// too. Whoever shows it decides what closing does (onClose). Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "Standalone/StandaloneLooks.h"
#include "UI/ModalMessageLabel.h"

#include <functional>

namespace orvStandaloneStartup
{
class BrandedOkDialog : public juce::Component
{
public:
    BrandedOkDialog (juce::String title, juce::String message, std::function<void()> onClose);
    ~BrandedOkDialog() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    // The card's rectangle inside a dialog of the given size.
    juce::Rectangle<int> cardBounds (int width, int height) const;

    orvLAB::ui::ModalMessageLabel messageLabel;
    juce::String title;
    juce::String message;
    std::function<void()> onClose;
    StartupButtonLookAndFeel buttonLookAndFeel;
    juce::TextButton okButton { "OK" };
};
} // namespace orvStandaloneStartup
