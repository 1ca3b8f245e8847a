// The transparent click catcher under the tuner overlay and the info card: a press anywhere
// outside the overlay closes it. Message thread only.
#pragma once

#include "UI/PluginEditor.h"

class OrvVixAmpAudioProcessorEditor::OverlayClickCatcher : public juce::Component
{
public:
    explicit OverlayClickCatcher (std::function<void()> onClick);
    void mouseDown (const juce::MouseEvent&) override;

    std::function<void()> onClick;
};
