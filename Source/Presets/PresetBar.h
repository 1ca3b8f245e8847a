// The preset bar: "+" (save), the display of the current preset (opens the popup), "<" and
// ">" (previous and next preset), every button acting on mouse down; and the flash layer
// over the display. Owned by the preset controller, placed by the editor. Message thread.
#pragma once

#include "Presets/PresetFlash.h"
#include "Presets/PresetStyle.h"

#include <array>
#include <atomic>

namespace orvLAB::presets
{
// True while a preset popup exists: the bar's buttons then show their hover colour.
inline std::atomic<bool> presetPopupOpen { false };

class PresetBar : public juce::Component
{
public:
    // What the buttons ask of their owner (the controller).
    struct Owner
    {
        virtual ~Owner() = default;
        virtual void showSavePrompt() = 0;
        virtual void loadPreviousPreset() = 0;
        virtual void loadNextPreset() = 0;
        virtual void displayButtonPressed() = 0; // toggles the popup
    };

    class PresetButton : public juce::Button
    {
    public:
        PresetButton (const juce::String& text, float topLeft, float topRight, float bottomLeft, float bottomRight);
        ~PresetButton() override;

        void setStyle (const ControllerStyle* s) { style = s; }
        void setLabel (const juce::String& text);
        const juce::String& getLabel() const noexcept { return label; }

        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    private:
        juce::Path shape() const;
        void paintLabel (juce::Graphics& g);

        const ControllerStyle* style = nullptr;
        juce::String label;
        float cornerTopLeft, cornerTopRight, cornerBottomLeft, cornerBottomRight;
        bool heldLastPaint = false;
    };

    // The display of the current preset's name.
    class DisplayButton : public PresetButton
    {
    public:
        DisplayButton() : PresetButton ({}, 0, 0, 0, 0) {}
    };

    explicit PresetBar (Owner& owner);
    ~PresetBar() override;

    void setStyle (const ControllerStyle& newStyle);
    const ControllerStyle& getStyle() const noexcept { return style; }

    // The layer that flashes over the display button; the bar holds it as a hidden child.
    void setFlashOverlay (PresetFlashOverlay* overlay);
    PresetFlashOverlay* getFlashOverlay() const noexcept { return flashOverlay.getComponent(); }

    PresetButton& getPlusButton() noexcept { return plusButton; }
    PresetButton& getPreviousButton() noexcept { return previousButton; }
    PresetButton& getNextButton() noexcept { return nextButton; }
    DisplayButton& getDisplayButton() noexcept { return displayButton; }
    juce::String getDisplayedText() const { return displayButton.getLabel(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    // In their order in the bar, which is also their order as children.
    std::array<PresetButton*, 4> buttons() noexcept { return { &plusButton, &displayButton, &previousButton, &nextButton }; }

    Owner& owner;
    ControllerStyle style;
    PresetButton plusButton { "+", 12, 0, 12, 0 };
    DisplayButton displayButton;
    PresetButton previousButton { "<", 0, 0, 0, 0 };
    PresetButton nextButton { ">", 0, 12, 0, 12 };
    juce::Component::SafePointer<PresetFlashOverlay> flashOverlay;
};
} // namespace orvLAB::presets
