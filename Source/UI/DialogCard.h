// The editor's OK message card: a 480-pixel card with a header "orvLAB  |" and the title, the
// wrapped message and one centred button; the card base and modal-content interface that the
// dialog host drives with Return and Escape; the dialog's button with its hover fade; and the
// dialog look, one process-wide instance that the host gives everything inside it.
// Message thread only.
#pragma once

#include "UI/ModalMessageLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvLAB::ui
{
// A floating card (the standard card style with corners of 12) over its whole bounds.
class OrvQenDialogCard : public juce::Component
{
public:
    OrvQenDialogCard();
    void paint (juce::Graphics& g) override;
};

// Content of a modal card; the dialog host calls confirm on Return (consumed when
// acceptsReturn or Ctrl is held) and cancel on Escape.
class OrvQenModalContent : public OrvQenDialogCard
{
public:
    virtual bool acceptsReturn() { return true; }
    virtual void confirm() {}
    virtual void cancel() {}
};

// The dialog's button: dark at rest, blending to the accent over 250 ms under the pointer,
// lighter while pressed. It never takes the keyboard focus.
class OrvDialogButton : public juce::TextButton, private juce::Timer
{
public:
    // fadeMs: how long the hover blend takes (the OK card's 250 ms; the preset dialogs' 150).
    OrvDialogButton (const juce::String& text, const juce::Font& font, int fadeMs = 250);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    float getHoverAmount() const noexcept { return hover; }

private:
    void timerCallback() override;
    void startHoverTransition (float target);

    juce::Font font;
    int fadeMs;
    float hover = 0.0f, hoverFrom = 0.0f, hoverTo = 0.0f;
    juce::uint32 hoverStartMs = 0;
};

// The OK card. Its button, Return and Escape all act through one asynchronous call that runs
// onDismiss, then onOk; the card acts once however many of them arrive in one message-loop
// turn, and not at all once it has been deleted.
class OrvQenOkDialogContent : public OrvQenModalContent
{
public:
    OrvQenOkDialogContent (juce::String title, juce::String message, std::function<void()> onDismiss,
                           std::function<void()> onOk, const juce::String& buttonText);

    void resized() override;
    bool acceptsReturn() override { return true; }
    void confirm() override;
    void cancel() override;

    const juce::Label& getPrefixLabel() const noexcept { return prefixLabel; }
    const juce::Label& getTitleLabel() const noexcept { return titleLabel; }
    const ModalMessageLabel& getMessageLabel() const noexcept { return messageLabel; }
    OrvDialogButton& getOkButton() noexcept { return okButton; }

    static constexpr int cardWidth = 480;
    static constexpr int minHeight = 180;
    static constexpr int maxHeight = 360;

private:
    void act();

    juce::String title, message;
    juce::Label prefixLabel, titleLabel;
    ModalMessageLabel messageLabel;
    std::function<void()> onDismiss, onOk;
    bool acted = false;
    OrvDialogButton okButton;
};

// Scroll bars, text fields, menus and fonts inside dialog cards.
class OrvQenDialogLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit OrvQenDialogLookAndFeel (juce::Colour accent);

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getLabelFont (juce::Label&) override;

    const juce::Colour accent;
};

// The process-wide dialog look, built on first use.
OrvQenDialogLookAndFeel& getOrvQenDialogLookAndFeel();
} // namespace orvLAB::ui
