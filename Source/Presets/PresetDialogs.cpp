/*
 * Builds three modal cards, a name prompt, a notice and a question, and shows each on a
 * ModalOverlay over the host. A show function makes one shared Outcome, wraps the caller's
 * callbacks with it and sets them as the card's hooks before the card goes into its overlay.
 * Buttons and keys then call these hooks: the first one to fire runs the caller's callback and
 * queues the closing of the overlay. The returned card reference therefore holds only until that
 * close or the end of the host.
 */
#include "Presets/PresetDialogs.h"

#include "UI/Fonts.h"
#include "UI/Palette.h"

#include <memory>

namespace orvLAB::presets
{
namespace
{
constexpr int cardWidth = 640;
constexpr int promptHeight = 224;
constexpr int minNoticeHeight = 224;
constexpr int maxNoticeHeight = 360;
constexpr int buttonWidth = 128, buttonHeight = 32, buttonGap = 20;
// Measured from the card's bottom edge to the top of the buttons, which leaves 54 - 32 = 22 pixels
// below them.
constexpr int buttonsBottomInset = 54;
constexpr int fieldHeight = 32;
constexpr float fieldCornerRadius = 12.0f;
constexpr int focusRetryMs = 50, maxFocusRetries = 60; // about three seconds

// Left edge that centres two buttons and their gap: at width 640 it is (640 - 276) / 2 = 182, and
// the right button ends at 458, again 182 from the edge.
int pairLeft (int width) { return (width - (2 * buttonWidth + buttonGap)) / 2; }

bool isPlainEscape (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown()
           && ! mods.isAltDown();
}

// The character test also catches an Enter key that reports another key code but types a line end.
// Modifiers are not looked at, so Shift+Return counts too.
bool isReturn (const juce::KeyPress& key)
{
    const auto c = key.getTextCharacter();
    return key.getKeyCode() == juce::KeyPress::returnKey || c == '\r' || c == '\n';
}

void styleMessage (ui::ModalMessageLabel& label, const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    label.setFont (font);
    label.setColour (juce::Label::textColourId, colour);
    label.setText (text, juce::dontSendNotification);
}

void layoutPair (juce::Component& left, juce::Component& right, int width, int height)
{
    const int x = pairLeft (width), y = height - buttonsBottomInset;
    left.setBounds (x, y, buttonWidth, buttonHeight);
    right.setBounds (x + buttonWidth + buttonGap, y, buttonWidth, buttonHeight);
}

// Uses the same text width as the cards' resized(), so the label's font and text must be set
// first. The label later gets the card height less 118, which leaves 6 spare pixels: text 150 high
// makes a card of 274 and a label of 156. Text higher than 236 meets the upper limit, where the
// label stays at 242.
int noticeHeightFor (const ui::ModalMessageLabel& label)
{
    return juce::jlimit (minNoticeHeight, maxNoticeHeight, label.getHeightForWidth (cardWidth - 28) + 124);
}

// What the outcome wrappers of one card share: the first outcome decides, later ones (a
// second click, a key in the same turn) do nothing.
struct Outcome
{
    // Turns null when the overlay is deleted, for instance together with its host.
    juce::Component::SafePointer<ModalOverlay> overlay;
    bool decided = false;
};

// The card is closed on a later turn, after the caller's callback has run.
void closeLater (const std::shared_ptr<Outcome>& outcome)
{
    if (outcome->overlay == nullptr)
        return;
    // Captures the pointer by value and tests it again when the message runs, as the host may have
    // gone in between.
    juce::MessageManager::callAsync ([overlay = outcome->overlay]
    {
        if (auto* o = overlay.getComponent())
            o->close();
    });
}

// Wraps a caller's callback: nothing captured is touched after it ran, since it may have
// deleted the card and with it this wrapper.
std::function<void()> once (std::shared_ptr<Outcome> outcome, std::function<void()> callback)
{
    return [outcome, callback]
    {
        // The flag is set before the callback runs, so a callback that leads back here, or to the
        // card's other wrapped hook, is ignored.
        if (std::exchange (outcome->decided, true))
            return;
        // Local copies keep the outcome and the callback alive even if the callback deletes the
        // card, and with it this lambda and its captures.
        auto keep = outcome;
        auto run = callback;
        if (run)
            run();
        // Reached with an empty callback too, so the card closes whether or not the caller wanted
        // to be told.
        closeLater (keep);
    };
}

// The same for a callback that takes text. Given the same outcome as a cancel wrapper, the two
// exclude each other: once a name is submitted, a later cancel does nothing.
std::function<void (const juce::String&)> once (std::shared_ptr<Outcome> outcome,
                                                std::function<void (const juce::String&)> callback)
{
    return [outcome, callback] (const juce::String& text)
    {
        if (std::exchange (outcome->decided, true))
            return;
        auto keep = outcome;
        auto run = callback;
        if (run)
            invokeStringCallback (run, text);
        closeLater (keep);
    };
}

template <typename Card>
Card& showInOverlay (juce::Component& host, std::unique_ptr<Card> card, const std::shared_ptr<Outcome>& outcome,
                     bool cardTakesFocus)
{
    // The card stays where it is on the heap when its ownership moves, so this reference remains
    // valid after the move below.
    auto& ref = *card;
    auto* overlay = new ModalOverlay(); // owned by the host's lifetime, deleted on close
    outcome->overlay = overlay;
    overlay->setContent (std::move (card), host, cardTakesFocus ? &ref : nullptr);
    // Made visible before it is added: adding runs parentHierarchyChanged, which hands out the
    // focus only if the overlay is already showing.
    overlay->setVisible (true);
    host.addChildComponent (overlay); // last, so on top of everything
    return ref;
}
} // namespace

//==============================================================================
void OrvNamePrompt::FocusTextEditor::focusGained (FocusChangeType cause)
{
    juce::TextEditor::focusGained (cause);
    if (onFocusIn)
        onFocusIn();
}

void OrvNamePrompt::FocusTextEditor::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
    if (onFocusOut)
        onFocusOut();
}

void OrvNamePrompt::EditorBg::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (ui::palette::fieldBackground);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, fieldCornerRadius);
    if (focused)
    {
        g.setColour (juce::Colours::white);
        // A one pixel line is centred on its path, so the half pixel inset keeps it inside the
        // bounds instead of having its outer half clipped.
        g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f),
                                fieldCornerRadius, 1.0f);
    }
}

OrvNamePrompt::OrvNamePrompt (const juce::String& title, const juce::String& message, const juce::String& defaultText)
    : OrvDialogBase (title)
{
    addAndMakeVisible (messageLabel);
    styleMessage (messageLabel, message, getMontserratMediumFont (15.0f), juce::Colours::white);
    messageLabel.setJustificationType (juce::Justification::centred);

    // Added before the editor and so drawn beneath it; the editor's own background and outlines
    // are made transparent below to let this one show.
    addAndMakeVisible (editorBg);
    addAndMakeVisible (editor);
    editor.setMultiLine (false, false);
    editor.setReturnKeyStartsNewLine (false);
    editor.setSelectAllWhenFocused (true);
    editor.setJustification (juce::Justification::centred);
    editor.setFont (getMontserratMediumFont (16.0f));
    editor.setText (defaultText, false);
    editor.applyFontToAllText (getMontserratMediumFont (16.0f));

    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    editor.setColour (juce::TextEditor::highlightColourId, ui::palette::accent.withAlpha ((juce::uint8) 66));
    editor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    editor.setColour (juce::CaretComponent::caretColourId, ui::palette::accent);
    editor.setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha ((juce::uint8) 128));
    editor.setColour (juce::ScrollBar::trackColourId, ui::palette::keyBody);

    editor.onFocusIn = [this] { editorBg.focused = true; editorBg.repaint(); };
    editor.onFocusOut = [this] { editorBg.focused = false; editorBg.repaint(); };
    // While it has the focus the text editor handles Return and Escape itself, so they are taken
    // from its hooks and not from a keyPressed on the card.
    editor.onReturnKey = [this] { submit(); };
    editor.onEscapeKey = [this] { cancel(); };

    addAndMakeVisible (saveButton);
    addAndMakeVisible (cancelButton);
    saveButton.setButtonText ("SAVE");
    cancelButton.setButtonText ("CANCEL");
    saveButton.onClick = [this] { submit(); };
    cancelButton.onClick = [this] { cancel(); };

    // Comes last because it runs resized(), which places the children and measures the message in
    // its final font.
    setSize (cardWidth, promptHeight);
}

OrvNamePrompt::~OrvNamePrompt() { stopTimer(); }

// Outer spaces are dropped: "  Lead " gives "Lead". A blank field gives an empty string, which
// submit() passes on unchecked.
juce::String OrvNamePrompt::getSubmittedText() const { return editor.getText().trim(); }

void OrvNamePrompt::submit()
{
    // The text is a temporary copy that lives until the call returns, so it stays valid even if
    // the callback deletes this card. Nothing of the card is used afterwards.
    if (onSubmit)
        onSubmit (getSubmittedText());
}

void OrvNamePrompt::cancel()
{
    if (onCancel)
        onCancel();
}

void OrvNamePrompt::parentHierarchyChanged()
{
    // This runs when the card enters the overlay and again when the overlay enters the host; one
    // request is enough.
    if (std::exchange (focusRequested, true))
        return;
    juce::Component::SafePointer<OrvNamePrompt> self (this);
    // Put off to a later turn, when showInOverlay has finished and the card is in its host. The
    // pointer covers a prompt deleted before then.
    juce::MessageManager::callAsync ([self]
    {
        if (auto* prompt = self.getComponent())
            prompt->focusField();
    });
}

void OrvNamePrompt::focusField()
{
    // Without a window nothing can take the focus; the text is selected all the same.
    if (editor.isShowing())
        editor.grabKeyboardFocus();
    editor.setCaretPosition (0);
    editor.setHighlightedRegion ({ 0, editor.getText().length() });
    // The field may be on screen and still not get the focus, for example while its window is
    // inactive; the timer then waits for a better moment.
    if (editor.isShowing() && ! editor.hasKeyboardFocus (false))
        startTimer (focusRetryMs);
}

void OrvNamePrompt::timerCallback()
{
    // Gives up once the field or anything else in the card has the focus, so a user who moved on
    // to a button is not pulled back. The count is never reset, which bounds the waiting even when
    // focusField() restarts the timer.
    if (editor.hasKeyboardFocus (false) || hasKeyboardFocus (true) || ++focusRetries > maxFocusRetries
        || ! editor.isShowing())
    {
        stopTimer();
        return;
    }
    if (auto* peer = editor.getPeer(); peer != nullptr && peer->isFocused())
    {
        // Must come before focusField(), which starts the timer again if the focus is still
        // refused; stopping afterwards would cancel that.
        stopTimer();
        focusField();
    }
}

void OrvNamePrompt::resized()
{
    OrvDialogBase::resized();
    const int w = getWidth(), h = getHeight();
    layoutPair (saveButton, cancelButton, w, h);

    const int buttonsTop = h - buttonsBottomInset;
    // The message row is its text height plus 12, held between 36 and 48, so text 20 high still
    // gets a row of 36.
    const int rowHeight = juce::jlimit (36, 48, messageLabel.getHeightForWidth (w - 24) + 12);
    const int headerBottom = juce::jmin (h, headerHeight);
    // Centres the message row, an 8 pixel gap and the 32 pixel field between header and buttons.
    // On a 224 high card with a row of 36: 48 + (170 - 48 - 36 - 40) / 2 = 71, so the field spans
    // 115 to 147 and 23 pixels stay free on either side.
    const int top = headerBottom + juce::jmax (0, (buttonsTop - headerBottom - rowHeight - 40) / 2);
    messageLabel.setBounds (12, top + 6, juce::jmax (w - 24, 0), juce::jmax (rowHeight - 12, 0));
    const juce::Rectangle<int> field (24, top + rowHeight + 8, juce::jmax (w - 48, 0), fieldHeight);
    editorBg.setBounds (field);
    editor.setBounds (field);
}

//==============================================================================
OrvOK::OrvOK (const juce::String& title, const juce::String& m, const juce::String& text)
    : OrvDialogBase (title), message (m), buttonText (text.isEmpty() ? juce::String ("OK") : text)
{
    addAndMakeVisible (okButton);
    okButton.setButtonText (buttonText.toUpperCase());
    okButton.onClick = [this]
    {
        if (onOk)
            onOk();
    };
    addAndMakeVisible (messageLabel);
    styleMessage (messageLabel, message, getMontserratMediumFont (16.0f), messageTextColour);
    // Needs the label's text and font from the line above, since both decide the height.
    setSize (cardWidth, noticeHeightFor (messageLabel));
}

OrvOK::~OrvOK() = default;

bool OrvOK::keyPressed (const juce::KeyPress& key)
{
    // A notice has one outcome, so Escape and Return both acknowledge it. Other keys are returned
    // as unhandled.
    if (! isPlainEscape (key) && ! isReturn (key))
        return false;
    if (onOk)
        onOk();
    // The key counts as used even without a hook. No member is read here, as the callback may have
    // deleted the card.
    return true;
}

void OrvOK::resized()
{
    OrvDialogBase::resized();
    const int w = getWidth(), h = getHeight();
    // Starts 8 pixels below the header and ends at h - 62, 8 pixels above the button.
    messageLabel.setBounds (14, 56, w - 28, juce::jmax (0, h - 118));
    okButton.setBounds ((w - buttonWidth) / 2, h - buttonsBottomInset, buttonWidth, buttonHeight);
}

//==============================================================================
OrvConfirm::OrvConfirm (const juce::String& title, const juce::String& m, const juce::String& confirm,
                        const juce::String& cancel)
    : OrvDialogBase (title),
      message (m),
      confirmText (confirm.isEmpty() ? juce::String ("OK") : confirm),
      cancelText (cancel.isEmpty() ? juce::String ("CANCEL") : cancel)
{
    addAndMakeVisible (confirmButton);
    addAndMakeVisible (cancelButton);
    confirmButton.setButtonText (confirmText.toUpperCase());
    cancelButton.setButtonText (cancelText.toUpperCase());
    confirmButton.onClick = [this]
    {
        if (onConfirm)
            onConfirm();
    };
    cancelButton.onClick = [this]
    {
        if (onCancel)
            onCancel();
    };
    addAndMakeVisible (messageLabel);
    styleMessage (messageLabel, message, getMontserratMediumFont (16.0f), messageTextColour);
    setSize (cardWidth, noticeHeightFor (messageLabel));
}

OrvConfirm::~OrvConfirm() = default;

bool OrvConfirm::keyPressed (const juce::KeyPress& key)
{
    // Escape takes the cancel path and Return the confirm path, whichever button was last used;
    // any other key is passed on.
    if (isPlainEscape (key))
    {
        if (onCancel)
            onCancel();
        return true;
    }
    if (isReturn (key))
    {
        if (onConfirm)
            onConfirm();
        return true;
    }
    return false;
}

void OrvConfirm::resized()
{
    OrvDialogBase::resized();
    const int w = getWidth(), h = getHeight();
    messageLabel.setBounds (14, 56, w - 28, juce::jmax (0, h - 118));
    layoutPair (confirmButton, cancelButton, w, h);
}

//==============================================================================
OrvNamePrompt& showNamePrompt (juce::Component& host, const juce::String& title, const juce::String& message,
                               const juce::String& defaultText, std::function<void (const juce::String&)> onSubmit,
                               std::function<void()> onCancel)
{
    // Both hooks share this one outcome, which is what makes submit and cancel exclude each other.
    auto outcome = std::make_shared<Outcome>();
    auto card = std::make_unique<OrvNamePrompt> (title, message, defaultText);
    card->onSubmit = once (outcome, std::move (onSubmit));
    card->onCancel = once (outcome, std::move (onCancel));
    // The card itself is the first focus target; it moves the focus on to its text field a turn
    // later.
    return showInOverlay (host, std::move (card), outcome, true);
}

OrvOK& showOK (juce::Component& host, const juce::String& title, const juce::String& message,
               std::function<void()> onOk, const juce::String& buttonText)
{
    auto outcome = std::make_shared<Outcome>();
    auto card = std::make_unique<OrvOK> (title, message, buttonText);
    card->onOk = once (outcome, std::move (onOk));
    // No focus target is named here, so the overlay's own toFront is the one request for focus.
    return showInOverlay (host, std::move (card), outcome, false);
}

OrvConfirm& showConfirm (juce::Component& host, const juce::String& title, const juce::String& message,
                         std::function<void()> onConfirm, std::function<void()> onCancel,
                         const juce::String& confirmText, const juce::String& cancelText)
{
    auto outcome = std::make_shared<Outcome>();
    auto card = std::make_unique<OrvConfirm> (title, message, confirmText, cancelText);
    // Either callback may be empty: its button then just closes the card.
    card->onConfirm = once (outcome, std::move (onConfirm));
    card->onCancel = once (outcome, std::move (onCancel));
    return showInOverlay (host, std::move (card), outcome, false);
}
} // namespace orvLAB::presets
