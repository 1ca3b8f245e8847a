// The editor's own overlay pieces: the dialog host (one animated, dimming card host per open
// dialog, with the keys of its card) and the transparent click catcher under the tuner
// overlay and the info card. Message thread only.
#pragma once

#include "UI/ModalDialogs.h"
#include "UI/PluginEditor.h"

class OrvVixAmpAudioProcessorEditor::DialogHost : public orvLAB::ui::ModalTransitionHost
{
public:
    DialogHost (std::unique_ptr<juce::Component> content, std::function<void()> onDismiss);
    ~DialogHost() override;

    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    void setContent (std::unique_ptr<juce::Component> newContent);
    juce::Component* getContent() const noexcept { return content.get(); }

    std::unique_ptr<juce::Component> content;
    std::function<void()> onDismiss;
};

class OrvVixAmpAudioProcessorEditor::OverlayClickCatcher : public juce::Component
{
public:
    explicit OverlayClickCatcher (std::function<void()> onClick);
    void mouseDown (const juce::MouseEvent&) override;

    std::function<void()> onClick;
};
