// The message label of every modal card: its text wrapped into its width, a short text centred
// vertically, a long one scrolled with a thin bar and the wheel, and the height the text needs
// for a given width so that the owner can size its card. Owners set text, font and colour with
// the juce::Label operations before giving it its bounds. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvLAB::ui
{
class ModalMessageLabel : public juce::Label, private juce::ScrollBar::Listener
{
public:
    ModalMessageLabel();
    ~ModalMessageLabel() override;

    // The height in pixels the whole text needs at this width: laid out 14 pixels narrower
    // (room for the scroll bar), rounded up, plus 4.
    int getHeightForWidth (int width) const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void colourChanged() override;
    void textWasChanged() override;

    const juce::ScrollBar& getScrollBar() const noexcept { return scrollBar; }
    float getTextHeight() const noexcept { return layout.getHeight(); }

    static constexpr int textInsetRight = 14; // scroll bar 10 plus a gap of 4
    static constexpr int scrollBarWidth = 10;
    static constexpr int extraHeight = 4;

private:
    void scrollBarMoved (juce::ScrollBar*, double) override;
    juce::AttributedString makeAttributedText (float layoutWidth) const;

    juce::TextLayout layout;
    juce::ScrollBar scrollBar { true };
};

// Breaks every word wider than width at character boundaries (line breaks inserted between
// the pieces). JUCE 7 lays text out itself on Linux and never splits a word there, whatever
// the wrap mode asks.
juce::String splitOverlongWords (const juce::String& text, const juce::Font& font, float width);
} // namespace orvLAB::ui

// Calls the callback with the text; an empty callback throws std::bad_function_call.
void invokeStringCallback (const std::function<void (const juce::String&)>& callback, const juce::String& text);
