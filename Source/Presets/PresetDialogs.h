// The preset library's three cards over the editor: the name prompt ("SAVE", "CANCEL"), the
// notice (one button) and the question (confirm, cancel). A card runs its caller's callback
// while it is still shown, on its first outcome only, and goes on a later turn of the
// message loop, so a callback may show the next card at once. Message thread.
#pragma once

#include "Presets/PresetDialogFrame.h"
#include "UI/ModalMessageLabel.h"

#include <functional>

namespace orvLAB::presets
{
class OrvNamePrompt : public OrvDialogBase,
                      private juce::Timer
{
public:
    OrvNamePrompt (const juce::String& title, const juce::String& message, const juce::String& defaultText);
    ~OrvNamePrompt() override;

    std::function<void (const juce::String&)> onSubmit;
    std::function<void()> onCancel;

    // The field's text without white space at both ends.
    juce::String getSubmittedText() const;
    juce::TextEditor& getEditor() noexcept { return editor; }
    DialogButton& getSaveButton() noexcept { return saveButton; }
    DialogButton& getCancelButton() noexcept { return cancelButton; }

    void parentHierarchyChanged() override;
    void paintOverChildren (juce::Graphics&) override {}
    void resized() override;

    class FocusTextEditor : public juce::TextEditor
    {
    public:
        std::function<void()> onFocusIn, onFocusOut;
        void focusGained (FocusChangeType cause) override;
        void focusLost (FocusChangeType cause) override;
    };

    class EditorBg : public juce::Component
    {
    public:
        bool focused = false;
        void paint (juce::Graphics& g) override;
    };

private:
    void submit();
    void cancel();
    void focusField();
    // A window that was not yet active when the prompt opened gets its focus a moment later:
    // the field then takes it (until it has it once, or something else in the card does).
    void timerCallback() override;

    bool focusRequested = false;
    int focusRetries = 0;
    ui::ModalMessageLabel messageLabel;
    FocusTextEditor editor;
    EditorBg editorBg;
    DialogButton saveButton { "SAVE" }, cancelButton { "CANCEL" };
};

class OrvOK : public OrvDialogBase
{
public:
    OrvOK (const juce::String& title, const juce::String& message, const juce::String& buttonText);
    ~OrvOK() override;

    std::function<void()> onOk;

    DialogButton& getButton() noexcept { return okButton; }
    const juce::String& getMessage() const noexcept { return message; }
    const ui::ModalMessageLabel& getMessageLabel() const noexcept { return messageLabel; }

    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

private:
    ui::ModalMessageLabel messageLabel;
    juce::String message, buttonText;
    DialogButton okButton { "OK" };
};

class OrvConfirm : public OrvDialogBase
{
public:
    OrvConfirm (const juce::String& title, const juce::String& message, const juce::String& confirmText,
                const juce::String& cancelText);
    ~OrvConfirm() override;

    std::function<void()> onConfirm, onCancel;

    DialogButton& getConfirmButton() noexcept { return confirmButton; }
    const juce::String& getMessage() const noexcept { return message; }
    DialogButton& getCancelButton() noexcept { return cancelButton; }
    const ui::ModalMessageLabel& getMessageLabel() const noexcept { return messageLabel; }

    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

private:
    ui::ModalMessageLabel messageLabel;
    juce::String message, confirmText, cancelText;
    DialogButton confirmButton { "OK" }, cancelButton { "CANCEL" };
};

// Each shows its card in a new overlay over the host and returns the card (owned by the
// overlay). Callbacks may be empty.
OrvNamePrompt& showNamePrompt (juce::Component& host, const juce::String& title, const juce::String& message,
                               const juce::String& defaultText, std::function<void (const juce::String&)> onSubmit,
                               std::function<void()> onCancel);
OrvOK& showOK (juce::Component& host, const juce::String& title, const juce::String& message,
               std::function<void()> onOk, const juce::String& buttonText);
OrvConfirm& showConfirm (juce::Component& host, const juce::String& title, const juce::String& message,
                         std::function<void()> onConfirm, std::function<void()> onCancel,
                         const juce::String& confirmText, const juce::String& cancelText);
} // namespace orvLAB::presets
