/*
 * Builds the pedals page from images laid over controls that are tied to the processor's
 * parameters. The constructor loads the art, makes the knob looks from it, then sets up the
 * controls pedal by pedal before attaching them to the parameter tree. A footswitch and its LED
 * share the button's toggle state: the LED listens to the button, repaints when it changes and
 * forwards its own clicks to it. The mode switch has no attachment, so it writes its parameter
 * itself and the page reads that parameter back when painting. Pressed and switched art is drawn
 * last, over the child components.
 */
#include "UI/Pages/PedalsView.h"

#include "UI/Pages/PageCommon.h"
#include "UI/Pages/PageLayout.h"

namespace lay = orvLAB::ui::layout::pedals;
using orvLAB::ui::toRect;
using namespace orvLAB::ui::pages;

//==============================================================================
PedalsView::LedImage::LedImage (juce::Button& s, const juce::Image& i) : image (i), footswitch (&s)
{
    // The LED keeps a plain pointer to the button and registers with it, so the button has to
    // outlive the LED.
    footswitch->addListener (this);
    repaint();
    setInterceptsMouseClicks (true, false);
}

PedalsView::LedImage::~LedImage()
{
    // This still finds a live button because the page declares each footswitch before its LED, and
    // members are destroyed in reverse order.
    footswitch->removeListener (this);
}

void PedalsView::LedImage::mouseDown (const juce::MouseEvent&)
{
    // triggerClick() posts a message, so the toggle changes after this handler has returned. Going
    // through the button keeps its click handling and its attachment in the path.
    footswitch->triggerClick();
}

void PedalsView::LedImage::paint (juce::Graphics& g)
{
    // When the switch is off nothing is drawn, and whatever lies behind the LED shows through.
    if (footswitch->getToggleState())
        drawStretched (g, image, getLocalBounds().toFloat());
}

int PedalsView::LedImage::getParameterIndexAt (juce::Point<int>)
{
    // The index is stored as a property on the footswitch, not on the LED. A disabled or untagged
    // footswitch gives -1, meaning no parameter here.
    const auto* index = footswitch->getProperties().getVarPointer (orvAaxAutomationParameter);
    return footswitch->isEnabled() && index != nullptr ? (int) *index : -1;
}

void PedalsView::LedImage::buttonStateChanged (juce::Button* button)
{
    // JUCE also calls this for hover and press changes, so some repaints leave the picture as it
    // was.
    if (button == footswitch)
        repaint();
}

void PedalsView::InvisibleSwitch::mouseDown (const juce::MouseEvent&)
{
    toggleBoolGesture (valueTreeState, parameterID);
    // The switch paints nothing itself; its art comes from the page's paintOverChildren(). So the
    // parent must repaint, and getBounds() is already in the parent's coordinates.
    if (auto* parent = getParentComponent())
        parent->repaint (getBounds());
}

std::unique_ptr<PedalsView::LedImage> PedalsView::makeLedImage (juce::Button& footswitch, const juce::Image& image)
{
    return std::make_unique<LedImage> (footswitch, image);
}

//==============================================================================
PedalsView::PedalsView (OrvVixAmpAudioProcessor& p)
    : TabView (PageArt ("VIX_PEDALS_BG_png").data, PageArt ("VIX_PEDALS_BG_png").size), processor (p)
{
    auto& state = processor.getValueTreeState();
    snapKnobImage = loadPageImage ("VIX_SNAP_KNOB_png");
    snapLedImage = loadPageImage ("VIX_SNAP_LED_png");
    eleganteKnobImage = loadPageImage ("VIX_ELE_KNOB_png");
    eleganteLedImage = loadPageImage ("VIX_ELE_LED_png");
    morsoKnobImage = loadPageImage ("VIX_MORSO_KNOB_png");
    morsoLedImage = loadPageImage ("VIX_MORSO_LED_png");
    snapPressedImage = loadPageImage ("VIX_SNAP_TOGGLE_png");
    elegantePressedImage = loadPageImage ("VIX_ELE_TOGGLE_png");
    morsoSwitchImage = loadPageImage ("VIX_MORSO_SWITCH_png");
    morsoPressedImage = loadPageImage ("VIX_MORSO_TOGGLE_png");
    // The looks are made after their images are loaded and before the setupKnob() calls, which
    // dereference them.
    snapKnobLook = std::make_unique<ImageKnobLookAndFeel> (snapKnobImage);
    eleganteKnobLook = std::make_unique<ImageKnobLookAndFeel> (eleganteKnobImage);
    morsoKnobLook = std::make_unique<ImageKnobLookAndFeel> (morsoKnobImage);

    for (auto* knob : { &snapSensitivityKnob, &snapOutputKnob, &snapSnapKnob })
        setupKnob (*knob, *snapKnobLook);
    setupFootswitch (snapOnSwitch, snapLed, snapLedImage);
    snapSensitivityAttachment = std::make_unique<SliderAttachment> (state, "snapPedalSensitivity", snapSensitivityKnob);
    tagControlForAaxAutomation (snapSensitivityKnob, state, "snapPedalSensitivity");
    snapSnapAttachment = makeSliderAttachmentUnique (state, "snapPedalSnap", snapSnapKnob);
    snapOutputAttachment = makeSliderAttachmentUnique (state, "snapPedalOutput", snapOutputKnob);
    snapOnAttachment = makeButtonAttachmentUnique (state, "snapPedalOn", snapOnSwitch);

    for (auto* knob : { &eleganteDriveKnob, &eleganteToneKnob, &eleganteLevelKnob, &eleganteBiteKnob })
        setupKnob (*knob, *eleganteKnobLook);
    setupFootswitch (eleganteOnSwitch, eleganteLed, eleganteLedImage);
    eleganteDriveAttachment = makeSliderAttachmentUnique (state, "elegantePedalDrive", eleganteDriveKnob);
    eleganteToneAttachment = makeSliderAttachmentUnique (state, "elegantePedalTone", eleganteToneKnob);
    eleganteBiteAttachment = makeSliderAttachmentUnique (state, "elegantePedalBite", eleganteBiteKnob);
    eleganteLevelAttachment = makeSliderAttachmentUnique (state, "elegantePedalLevel", eleganteLevelKnob);
    eleganteOnAttachment = makeButtonAttachmentUnique (state, "elegantePedalOn", eleganteOnSwitch);

    for (auto* knob : { &morsoDriveKnob, &morsoLevelKnob })
        setupKnob (*knob, *morsoKnobLook);
    setupFootswitch (morsoOnSwitch, morsoLed, morsoLedImage);
    morsoDriveAttachment = makeSliderAttachmentUnique (state, "morsoPedalDrive", morsoDriveKnob);
    morsoLevelAttachment = makeSliderAttachmentUnique (state, "morsoPedalLevel", morsoLevelKnob);
    morsoOnAttachment = makeButtonAttachmentUnique (state, "morsoPedalOn", morsoOnSwitch);

    // This switch holds no state of its own: a click flips the parameter, and paintOverChildren()
    // looks the parameter up again.
    morsoTypeSwitch = std::make_unique<InvisibleSwitch> (state, "morsoPedalType");
    tagControlForAaxAutomation (*morsoTypeSwitch, state, "morsoPedalType");
    morsoTypeSwitch->setInterceptsMouseClicks (true, false);
    morsoTypeSwitch->setOpaque (false);
    addAndMakeVisible (*morsoTypeSwitch);
}

PedalsView::~PedalsView()
{
    // Clears the knobs' pointers to looks owned by this page before member destruction starts. The
    // loop reaches the nine knobs through getKnob(), so a new knob must be added to that table
    // too.
    for (int i = 0; i < knobCount; ++i)
        getKnob (i).setLookAndFeel (nullptr);
}

void PedalsView::setupKnob (juce::Slider& knob, juce::LookAndFeel& look)
{
    addAndMakeVisible (knob);
    // getLookAndFeel() returns the inherited look when none has been set, so the first call
    // assigns the look and a repeat with the same one does nothing.
    if (&knob.getLookAndFeel() != &look)
        knob.setLookAndFeel (&look);
    setupRotaryKnob (knob);
}

void PedalsView::setupFootswitch (juce::ToggleButton& footswitch, std::unique_ptr<LedImage>& led,
                                  const juce::Image& ledImage)
{
    addAndMakeVisible (footswitch);
    // Lets a click flip the toggle state, which is what the LED displays.
    footswitch.setClickingTogglesState (true);
    footswitch.setButtonText ({});
    footswitch.setOpaque (false);
    // Text and tick colours are made transparent so that the button stays clickable while the
    // page's artwork shows in its place.
    footswitch.setColour (juce::ToggleButton::textColourId, juce::Colours::transparentBlack);
    footswitch.setColour (juce::ToggleButton::tickColourId, juce::Colours::transparentBlack);
    footswitch.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colours::transparentBlack);
    // The pressed image shows and hides with the mouse.
    footswitch.onStateChange = [this] { repaint(); };
    led = makeLedImage (footswitch, ledImage);
    // Added after the footswitch, so the LED lies above it and receives the click where the two
    // overlap.
    addAndMakeVisible (*led);
}

// Runs again on each resized(). It leaves tickDisabledColourId alone; setupFootswitch() sets that
// one.
void PedalsView::clearFootswitchColours (juce::ToggleButton& footswitch)
{
    footswitch.setOpaque (false);
    footswitch.setColour (juce::ToggleButton::textColourId, juce::Colours::transparentBlack);
    footswitch.setColour (juce::ToggleButton::tickColourId, juce::Colours::transparentBlack);
    footswitch.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
}

// 0 is SNAPPER and 1 is ELEGANTE; other values, such as 2 or 7, give MORSO, so there is no range
// error.
juce::ToggleButton& PedalsView::getFootswitch (int pedal) noexcept
{
    return pedal == 0 ? snapOnSwitch : pedal == 1 ? eleganteOnSwitch : morsoOnSwitch;
}

// Uses the same mapping as getFootswitch(). The page keeps ownership of the LED.
PedalsView::LedImage* PedalsView::getLed (int pedal) const noexcept
{
    return pedal == 0 ? snapLed.get() : pedal == 1 ? eleganteLed.get() : morsoLed.get();
}

InteractiveSlider& PedalsView::getKnob (int i) noexcept
{
    // The order here is the index order callers rely on. The array must have knobCount entries,
    // since a missing one would be a null pointer dereferenced below.
    InteractiveSlider* all[knobCount] { &snapSensitivityKnob, &snapOutputKnob,    &snapSnapKnob,
                                        &eleganteDriveKnob,   &eleganteToneKnob,  &eleganteLevelKnob,
                                        &eleganteBiteKnob,    &morsoDriveKnob,    &morsoLevelKnob };
    // Out-of-range indices are clamped: -1 gives the first knob and 9 gives the last, index 8.
    return *all[juce::jlimit (0, knobCount - 1, i)];
}

//==============================================================================
void PedalsView::resized()
{
    const std::pair<juce::Slider*, orvLAB::ui::layout::Rect> knobs[] {
        { &snapSensitivityKnob, lay::snapSensitivityKnob }, { &snapOutputKnob, lay::snapOutputKnob },
        { &snapSnapKnob, lay::snapSnapKnob },               { &eleganteDriveKnob, lay::eleganteDriveKnob },
        { &eleganteLevelKnob, lay::eleganteLevelKnob },     { &eleganteToneKnob, lay::eleganteToneKnob },
        { &eleganteBiteKnob, lay::eleganteBiteKnob },       { &morsoDriveKnob, lay::morsoDriveKnob },
        { &morsoLevelKnob, lay::morsoLevelKnob },
    };
    // The rectangles are layout constants, so the page's current size plays no part in placing the
    // knobs.
    for (const auto& [knob, bounds] : knobs)
        knob->setBounds (toRect (bounds));

    const std::tuple<LedImage*, const juce::Image*, orvLAB::ui::layout::Rect> leds[] {
        { snapLed.get(), &snapLedImage, lay::snapLed },
        { eleganteLed.get(), &eleganteLedImage, lay::eleganteLed },
        { morsoLed.get(), &morsoLedImage, lay::morsoLed },
    };
    // An LED whose image failed to load keeps its empty initial bounds, so it neither shows nor
    // takes clicks.
    for (const auto& [led, image, bounds] : leds)
        if (led != nullptr && image->isValid())
            led->setBounds (toRect (bounds));

    snapOnSwitch.setBounds (toRect (lay::snapOnSwitch));
    eleganteOnSwitch.setBounds (toRect (lay::eleganteOnSwitch));
    morsoOnSwitch.setBounds (toRect (lay::morsoOnSwitch));
    for (auto* footswitch : { &snapOnSwitch, &eleganteOnSwitch, &morsoOnSwitch })
        clearFootswitchColours (*footswitch);
    if (morsoTypeSwitch != nullptr)
        morsoTypeSwitch->setBounds (toRect (lay::morsoTypeSwitch));
}

void PedalsView::paintOverChildren (juce::Graphics& g)
{
    // Drawn only for the on state; for the off state the background is left as it is.
    if (morsoTypeSwitch != nullptr && isOn (processor.getValueTreeState(), "morsoPedalType"))
        drawStretched (g, morsoSwitchImage, morsoTypeSwitch->getBounds().toFloat());

    const std::pair<juce::ToggleButton*, const juce::Image*> pressed[] {
        { &snapOnSwitch, &snapPressedImage }, { &eleganteOnSwitch, &elegantePressedImage },
        { &morsoOnSwitch, &morsoPressedImage } };
    // buttonDown lasts while the mouse is held, and also for the short flash JUCE gives a button
    // on triggerClick(), so clicking an LED shows the pressed art too.
    for (const auto& [footswitch, image] : pressed)
        if (footswitch->getState() == juce::Button::buttonDown)
            drawStretched (g, *image, footswitch->getBounds().toFloat());
}
