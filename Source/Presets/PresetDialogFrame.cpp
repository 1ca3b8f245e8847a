/*
 * Lays a dimmed layer over a host component with one dialog card centred on it, and draws the
 * frame the cards share. setContent comes first and stores the card, the host and the focus
 * target; adding the layer to the host then runs parentHierarchyChanged, which sizes it, raises it
 * and hands out the keyboard focus. The layer ends in "delete this", through close or when its
 * host is destroyed, so it must be created with new and have no other owner.
 */
#include "Presets/PresetDialogFrame.h"

#include "Presets/PresetDrawing.h"
#include "UI/CardStyle.h"
#include "UI/Fonts.h"

namespace orvLAB::presets
{
namespace
{
constexpr int defaultCardWidth = 640;
constexpr int defaultCardHeight = 384;
constexpr float cardCornerRadius = 12.0f;
constexpr int margin = 12;
// The alpha has to stay equal to the 0x80 in ModalOverlay::shownThroughDim, or what the host
// paints over its children is dimmed differently from the rest.
const juce::Colour dimColour { 0x80000000 };

void styleHeaderLabel (juce::Label& label, const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (juce::Justification::centredLeft);
}
} // namespace

//==============================================================================
ModalOverlay::ModalOverlay()
{
    setOpaque (false);
    setInterceptsMouseClicks (true, true); // clicks beside the card stop here
    // A click on the dim must not pull the keyboard focus away from the card.
    setMouseClickGrabsKeyboardFocus (false);
}

ModalOverlay::~ModalOverlay()
{
    // A host that outlives the overlay would otherwise go on calling a deleted listener.
    if (auto* h = host.getComponent())
        h->removeComponentListener (this);
    focusTarget = nullptr;
    content.reset();
}

void ModalOverlay::setContent (std::unique_ptr<juce::Component> card, juce::Component& newHost,
                               juce::Component* newFocusTarget)
{
    content = std::move (card);
    if (content != nullptr)
        addAndMakeVisible (*content);
    // Leaves the old host before joining the new one, so the overlay listens to one host at a
    // time.
    if (auto* old = host.getComponent())
        old->removeComponentListener (this);
    host = &newHost;
    newHost.addComponentListener (this);
    // A change of size runs resized(), which centres the card, so the card has to be in place by
    // now.
    setBounds (0, 0, newHost.getWidth(), newHost.getHeight());
    focusTarget = newFocusTarget;
    repaint();
}

void ModalOverlay::componentBeingDeleted (juce::Component& component)
{
    // JUCE never deletes children: an overlay still open when its host goes is deleted here,
    // and its card's callbacks never run.
    if (&component == host.getComponent())
        delete this;
}

void ModalOverlay::close()
{
    auto* parent = getParentComponent();
    if (parent != nullptr)
    {
        parent->setMouseCursor (juce::MouseCursor::NormalCursor);
        // Removed before the cursor update, so the cursor is chosen for what lay beneath. The
        // removal also runs parentHierarchyChanged, which returns early without a parent.
        parent->removeChildComponent (this);
        juce::Desktop::getInstance().getMainMouseSource().forceMouseCursorUpdate();
    }
    // Neither this method nor its caller may touch the overlay after this.
    delete this;
}

void ModalOverlay::parentHierarchyChanged()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    setBounds (0, 0, parent->getWidth(), parent->getHeight());
    // Without a window nothing can take the keyboard focus (and JUCE asserts on trying).
    toFront (isShowing());
    // Comes after toFront, which may itself move the focus.
    if (auto* target = focusTarget.getComponent(); target != nullptr && target->isShowing())
        target->grabKeyboardFocus();
}

void ModalOverlay::paint (juce::Graphics& g)
{
    g.fillAll (dimColour);
}

bool ModalOverlay::isDimming (const juce::Component& host)
{
    for (auto* child : host.getChildren())
        if (child->isVisible() && dynamic_cast<const ModalOverlay*> (child) != nullptr)
            return true;
    return false;
}

void ModalOverlay::resized()
{
    if (content == nullptr)
        return;
    // A card without a size gets the default one. In an 800 x 600 host a 640 x 224 card lands at x
    // = 400 - 320 = 80, y = 300 - 112 = 188.
    const int w = content->getWidth() < 1 ? defaultCardWidth : content->getWidth();
    const int h = content->getHeight() < 1 ? defaultCardHeight : content->getHeight();
    content->setBounds (getWidth() / 2 - w / 2, getHeight() / 2 - h / 2, w, h);
}

//==============================================================================
OrvDialogBase::OrvDialogBase (const juce::String& t)
    : title (t)
{
    setWantsKeyboardFocus (true);
    addAndMakeVisible (brandLabel);
    styleHeaderLabel (brandLabel, "orvLAB  |", getMontserratBoldFont (16.0f), headerTextColour);
    addAndMakeVisible (titleLabel);
    styleHeaderLabel (titleLabel, title, getMontserratMediumFont (16.0f), headerTextColour);
}

OrvDialogBase::~OrvDialogBase() = default;

void OrvDialogBase::paint (juce::Graphics& g)
{
    auto style = makeCardStyle();
    style.cornerRadius = cardCornerRadius;
    paintCardWithShadow (g, getLocalBounds().toFloat(), style);
    g.setColour (separatorColour);
    g.fillRect (margin, juce::jmin (getHeight(), headerHeight), getWidth() - 2 * margin, 1);
}

void OrvDialogBase::resized()
{
    const int headerWidth = juce::jmax (getWidth() - 2 * margin, 0);
    const int height = juce::jmax (juce::jmin (getHeight(), headerHeight) - 12, 0);
    // The brand takes its measured width, capped at the header's, and the title gets the rest, so
    // the title's width cannot go negative.
    const int brandWidth = juce::jmin (
        headerWidth, (int) std::ceil (measureTextWidth (brandLabel.getFont(), brandLabel.getText())));
    brandLabel.setBounds (margin, 6, brandWidth, height);
    titleLabel.setBounds (margin + brandWidth, 6, headerWidth - brandWidth, height);
}

//==============================================================================
DialogButton::DialogButton (const juce::String& name)
    : ui::OrvDialogButton (name, getMontserratMediumFont (16.0f), fadeMs)
{
}
} // namespace orvLAB::presets
