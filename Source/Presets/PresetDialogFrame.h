// What every preset dialog card shares: the overlay that dims the editor, swallows clicks
// beside the card and holds it centred; the card with its "orvLAB  |" header; and the
// pill-shaped button with its 150 ms hover fade. Message thread.
#pragma once

#include "UI/DialogCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace orvLAB::presets
{
// A dimmed layer over the host holding one card. It belongs to the host: when the host is
// destroyed the overlay goes with it, its card's callbacks unrun.
class ModalOverlay : public juce::Component,
                     private juce::ComponentListener
{
public:
    ModalOverlay();
    ~ModalOverlay() override;

    // Takes the card, covers the host and remembers who gets keyboard focus on showing.
    void setContent (std::unique_ptr<juce::Component> card, juce::Component& host, juce::Component* focusTarget);
    juce::Component* getContent() const noexcept { return content.get(); }

    // Removes and deletes the overlay (and its card).
    void close();

    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // How much of what lies under an overlay still shows (its black dim is 0x80).
    static constexpr float shownThroughDim = 1.0f - 0x80 / 255.0f;
    // True while a preset dialog dims the host: what the host paints over its children
    // should then be dimmed alike (paint it at shownThroughDim).
    static bool isDimming (const juce::Component& host);

private:
    void componentBeingDeleted (juce::Component& component) override;

    std::unique_ptr<juce::Component> content;
    juce::Component::SafePointer<juce::Component> focusTarget;
    juce::Component::SafePointer<juce::Component> host;
};

// The card: the shared card look with corner radius 12, the brand and the title on one
// header line above a thin separator.
class OrvDialogBase : public juce::Component
{
public:
    explicit OrvDialogBase (const juce::String& title);
    ~OrvDialogBase() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    const juce::String& getDialogTitle() const noexcept { return title; }

    static constexpr int headerHeight = 48;

protected:
    const juce::Colour headerTextColour { 0xfff2f0e9 };
    const juce::Colour messageTextColour { 0xffe6e3da };
    const juce::Colour separatorColour { 0xff2e2e2e };

private:
    juce::String title;
    juce::Label brandLabel, titleLabel;
};

// The card's button: fills toward the accent by its hover amount, which fades over 150 ms
// from wherever it stood (the editor's dialog button with a shorter fade).
class DialogButton : public ui::OrvDialogButton
{
public:
    explicit DialogButton (const juce::String& name);
    static constexpr int fadeMs = 150;
};
} // namespace orvLAB::presets
