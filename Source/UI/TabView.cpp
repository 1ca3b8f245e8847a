/*
 * Provides the page background and the tab buttons. TabView stretches its image over the whole
 * page, or fills it black when there is none. TabButton keeps its state in flags and icons whose
 * setters request a repaint, and it reports mouse presses through optional callbacks, leaving the
 * page change to whoever set them.
 */
#include "UI/TabView.h"

#include "UI/HoverAnimation.h"

namespace
{
constexpr float hoverHighlightAlpha = 0.15f;
constexpr float hoverCornerRadius = 3.0f;
} // namespace

TabView::TabView (const void* imageData, int imageBytes)
{
    // Missing or empty data leaves the image invalid, which paint treats as no background.
    // ImageCache shares one decoded image among callers passing the same data.
    if (imageData != nullptr && imageBytes != 0)
        backgroundImage = juce::ImageCache::getFromMemory (imageData, imageBytes);
}

TabView::~TabView() = default;

void TabView::paint (juce::Graphics& g)
{
    if (backgroundImage.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }
    else
    {
        g.fillAll (juce::Colours::black);
    }
}

TabButton::TabButton (const juce::String& name) : tabName (name)
{
    setName (name);
    registerHoverFade (*this, false);
}

TabButton::~TabButton()
{
    stopTimer();
}

void TabButton::setIcons (const juce::Image& off, const juce::Image& on)
{
    offIcon = off;
    onIcon = on;
    repaint();
}

void TabButton::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    repaint();
}

void TabButton::setBypassed (bool shouldBeBypassed)
{
    bypassed = shouldBeBypassed;
    repaint();
}

void TabButton::mouseEnter (const juce::MouseEvent&) { repaint(); }
void TabButton::mouseExit (const juce::MouseEvent&) { repaint(); }
void TabButton::mouseUp (const juce::MouseEvent&) {}

void TabButton::mouseDown (const juce::MouseEvent& event)
{
    // With no onRightClick set, a bypass click falls through to onClick like an ordinary press.
    if (onRightClick && isBypassClick (event.mods))
    {
        onRightClick();
        return;
    }
    if (onClick)
        onClick();
}

// JUCE delivers both presses to mouseDown first, so onClick has already run twice when
// onDoubleClick follows an ordinary double-click.
void TabButton::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onDoubleClick)
        onDoubleClick();
}

void TabButton::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::transparentBlack);
    // Bypass alone picks the icon; selection plays no part in it.
    const auto& icon = bypassed ? offIcon : onIcon;
    if (icon.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (icon, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }
    const float a = getHoverFadeAlpha (*this, isMouseOver (true));
    if (a > 0.0f && isEnabled())
    {
        // The fade scales the highlight's peak opacity: halfway through, 0.5 * 0.15 = 0.075.
        g.setColour (juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, a * hoverHighlightAlpha)));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), hoverCornerRadius);
    }
}

void TabButton::timerCallback()
{
    stopTimer();
}
