/*
 * Lays out, centres and scrolls the text of a message label. The text is first broken so that no
 * word exceeds the line, then turned into a layout that is kept until the size, text or colour
 * changes. Painting draws that stored layout, shifted by the scroll bar's position when the bar is
 * visible. Measuring for a given width goes through the same steps as the real layout, so a card
 * sized from it fits its text.
 */
#include "UI/ModalMessageLabel.h"

#include <cmath>

namespace orvLAB::ui
{
namespace
{
// Far taller than real text, so the layout is not cut off by height.
constexpr float layoutHeightLimit = 1.0e7f;
constexpr double singleStep = 20.0;
constexpr float smoothWheelStep = 512.0f; // pixels per unit of wheel delta (trackpads)
constexpr float notchedWheelStep = 140.0f;

juce::TextLayout layoutFor (const juce::AttributedString& text, float width)
{
    juce::TextLayout layout;
    layout.createLayout (text, width, layoutHeightLimit);
    return layout;
}

// Character c's offset in a word laid out by JUCE; glyph positions match characters one to one
// for the faces used here, and a word whose glyphs do not is measured piece by piece.
std::vector<float> characterOffsets (const juce::String& word, const juce::Font& font)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.getGlyphPositions (word, glyphs, offsets);

    const int n = word.length();
    // One entry more than there are characters: the width of characters a to b is result[b] -
    // result[a], and the last entry is the width of the whole word.
    std::vector<float> result ((size_t) n + 1, 0.0f);
    if (glyphs.size() == n && offsets.size() == n + 1)
    {
        for (int i = 0; i <= n; ++i)
            result[(size_t) i] = offsets[i];
        return result;
    }
    for (int i = 1; i <= n; ++i)
        result[(size_t) i] = result[(size_t) i - 1] + font.getStringWidthFloat (word.substring (i - 1, i));
    return result;
}

// Fills each piece greedily and breaks before the character that would overflow. With five
// characters 10 wide and a width of 25, the break at i = 3 gives characters 0 and 1, the one at i
// = 5 gives 2 and 3, and the last character follows as the rest. The test i - 1 > start keeps at
// least one character in a piece, so a character wider than the line stands alone and the pieces
// are never empty.
juce::String splitWord (const juce::String& word, const juce::Font& font, float width)
{
    const auto offsets = characterOffsets (word, font);
    juce::String out;
    int start = 0;
    for (int i = 1; i <= word.length(); ++i)
    {
        if (offsets[(size_t) i] - offsets[(size_t) start] > width && i - 1 > start)
        {
            out << word.substring (start, i - 1) << '\n';
            start = i - 1;
        }
    }
    return out + word.substring (start);
}
} // namespace

juce::String splitOverlongWords (const juce::String& text, const juce::Font& font, float width)
{
    // A piece a pixel narrower than the line, so JUCE's own measure never finds it too wide.
    const float fit = std::max (1.0f, width - 1.0f);
    juce::String out, word;
    auto flush = [&]
    {
        out << (font.getStringWidthFloat (word) > fit ? splitWord (word, font, fit) : word);
        word.clear();
    };

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (juce::CharacterFunctions::isWhitespace (c))
        {
            flush();
            out << juce::String::charToString (c);
        }
        else
        {
            word << juce::String::charToString (c);
        }
    }
    // The last word has no whitespace after it to trigger the flush.
    flush();
    return out;
}

ModalMessageLabel::ModalMessageLabel()
{
    setMinimumHorizontalScale (1.0f);
    setEditable (false, false, false);

    // Added hidden; resized() shows it when the text does not fit.
    addChildComponent (scrollBar);
    scrollBar.setAutoHide (true);
    scrollBar.setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha ((juce::uint8) 128));
    scrollBar.setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    scrollBar.setSingleStepSize (singleStep);
    scrollBar.addListener (this);
}

ModalMessageLabel::~ModalMessageLabel() { scrollBar.removeListener (this); }

// Font and colour are stored in the result, so a change of either needs a new layout and not just
// a repaint.
juce::AttributedString ModalMessageLabel::makeAttributedText (float layoutWidth) const
{
    juce::AttributedString text;
    text.setLineSpacing (0.0f);
    text.setJustification (juce::Justification::centred);
    text.setWordWrap (juce::AttributedString::byChar);
    text.setReadingDirection (juce::AttributedString::natural);
    text.append (splitOverlongWords (getText(), getFont(), layoutWidth), getFont(),
                 findColour (juce::Label::textColourId, true));
    return text;
}

// At width 300 the text is laid out at 286; a measured height of 57.2 is rounded up to 58 and
// returned as 62.
int ModalMessageLabel::getHeightForWidth (int width) const
{
    const float layoutWidth = (float) std::max (1, width - textInsetRight);
    const auto measured = layoutFor (makeAttributedText (layoutWidth), layoutWidth);
    return (int) std::ceil (measured.getHeight()) + extraHeight;
}

void ModalMessageLabel::resized()
{
    const float layoutWidth = (float) std::max (1, getWidth() - textInsetRight);
    layout = layoutFor (makeAttributedText (layoutWidth), layoutWidth);
    const float textHeight = layout.getHeight();

    scrollBar.setBounds (getWidth() - scrollBarWidth, 0, scrollBarWidth, getHeight());
    // The range is never shorter than the view. A text 200 high in a label 100 high gives a range
    // of 0 to 204, so the view can start at up to 104.
    scrollBar.setRangeLimits (0.0, std::max ((double) textHeight + extraHeight, (double) getHeight()));
    // Keeps the scroll position across a resize; the bar itself limits it to the new range.
    scrollBar.setCurrentRange (scrollBar.getCurrentRangeStart(), (double) getHeight());
    scrollBar.setVisible (textHeight + (float) extraHeight > (float) getHeight());
}

void ModalMessageLabel::paint (juce::Graphics& g)
{
    const float textHeight = layout.getHeight();
    const int textWidth = std::max (0, getWidth() - textInsetRight);

    juce::Graphics::ScopedSaveState saved (g);
    // Keeps the text out of the strip reserved for the scroll bar.
    g.reduceClipRegion (0, 0, textWidth, getHeight());

    // Scrolling moves the text up by the bar's start. Otherwise the spare height is halved: a text
    // 40 high in a label 100 high starts at y = 30.
    const float y = scrollBar.isVisible() ? (float) -scrollBar.getCurrentRangeStart()
                                          : std::max (0.0f, ((float) getHeight() - textHeight) * 0.5f);
    layout.draw (g, { 0.0f, y, (float) std::max (1, textWidth), textHeight });
}

void ModalMessageLabel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Never passed on: a dialog's backdrop must not scroll what lies under it.
    if (! scrollBar.isVisible())
        return;
    const float step = wheel.isSmooth ? smoothWheelStep : notchedWheelStep;
    // A positive delta moves towards the top, hence the subtraction: 0.5 on a notched wheel
    // scrolls up by 70 pixels.
    scrollBar.setCurrentRangeStart (scrollBar.getCurrentRangeStart() - (double) (wheel.deltaY * step));
}

void ModalMessageLabel::colourChanged()
{
    resized();
    repaint();
}

void ModalMessageLabel::textWasChanged()
{
    // Goes back to the top before resized(), which would otherwise keep the old text's scroll
    // position.
    scrollBar.setCurrentRange (0.0, scrollBar.getCurrentRangeSize());
    resized();
    repaint();
}

// Scrolling changes only the drawing offset, so the stored layout is reused.
void ModalMessageLabel::scrollBarMoved (juce::ScrollBar*, double) { repaint(); }
} // namespace orvLAB::ui

void invokeStringCallback (const std::function<void (const juce::String&)>& callback, const juce::String& text)
{
    callback (text);
}
