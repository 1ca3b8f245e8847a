// The selector's modes, steps and flash. The menu and the user IR loading live in
// CabSelectorMenu.cpp and CabSelectorUserIrs.cpp, the look in CabSelectorLook.cpp.
#include "UI/Pages/CabSelector.h"

#include "DSP/BuiltInCabIrs.h"
#include "Platform/Platform.h"
#include "UI/AaxAutomation.h"
#include "UI/HoverAnimation.h"

namespace
{
constexpr int arrowWidth = 32;
constexpr int comboWidth = 320;
constexpr int flashRiseMs = 50, flashFallMs = 300;
constexpr float flashPeakAlpha = 0.4f;
constexpr float flashCorner = 12.0f;
// Without a stored choice in range, slot 2 starts on this built-in cab (or the last one).
constexpr int slot2FallbackCab = 7;
const char* const emptyCatalogueName = "Orv Cab 1";

bool isBlank (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isWhitespace (c) || c == 0x00A0 || c == 0x2007 || c == 0x202F;
}
} // namespace

int CabSelector::builtInCount()
{
    return juce::jmax ((int) builtInCabIrs().size(), 1);
}

int CabSelector::startingBuiltInCab (int slot, int stored)
{
    if (stored >= 1 && stored <= builtInCount())
        return stored;
    return slot == 2 ? juce::jmin (builtInCount(), slot2FallbackCab) : 1;
}

juce::String CabSelector::builtInName (int id)
{
    const auto& catalogue = builtInCabIrs();
    if (catalogue.empty())
        return emptyCatalogueName;
    return id >= 1 && id <= (int) catalogue.size() ? catalogue[(size_t) id - 1].name : juce::String();
}

juce::String CabSelector::collapseBlanks (const juce::String& text)
{
    juce::String out;
    bool inBlank = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (isBlank (c))
        {
            inBlank = true;
            continue;
        }
        if (inBlank && out.isNotEmpty())
            out += ' ';
        inBlank = false;
        out += c;
    }
    return out;
}

//==============================================================================
CabSelector::CabComboBox::CabComboBox (CabSelector& owner) : selector (owner) {}

void CabSelector::CabComboBox::mouseDown (const juce::MouseEvent&)
{
    selector.flashHighlight();
    selector.showCabMenu();
}

//==============================================================================
CabSelector::CabSelector (OrvVixAmpAudioProcessor& p, const juce::String& parameterId, const juce::String& t)
    : processor (p), paramId (parameterId), combo (std::make_unique<CabComboBox> (*this)),
      loader (std::make_unique<UserIrLoader> (static_cast<UserIrLoadClient&> (*this))), title (t), slot (parameterId == "cab2Index" ? 2 : 1)
{
    look = std::make_unique<CabSelectorLookAndFeel> (title, this);
    fillBuiltInItems();

    combo->setColour (juce::ComboBox::textColourId, juce::Colours::transparentBlack);
    combo->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    combo->setWantsKeyboardFocus (false);
    combo->setLookAndFeel (look.get());
    addAndMakeVisible (*combo);
    registerHoverFade (*combo, true);

    auto& state = processor.getValueTreeState();
    if (state.getParameter (paramId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, paramId, *combo);
    tagControlForAaxAutomation (*combo, state, paramId);

    for (auto* button : { &prevButton, &nextButton })
    {
        button->setLookAndFeel (look.get());
        registerHoverFade (*button, false);
        addAndMakeVisible (*button);
    }

    syncFromProcessor();
    combo->onChange = [this] { comboChanged(); };
    prevButton.onClick = [this] { stepBack(); };
    nextButton.onClick = [this] { stepForward(); };
}

CabSelector::~CabSelector()
{
    menuOpen = false;
    closeCabMenu();
    chooser.reset();
    for (juce::Component* c : { (juce::Component*) combo.get(), (juce::Component*) &prevButton,
                                (juce::Component*) &nextButton })
        c->setLookAndFeel (nullptr);
    cancelPendingLoad();
    loader.reset(); // hands a still running worker to the processor
    attachment.reset();
}

juce::ComboBox& CabSelector::getComboBox() noexcept
{
    return *combo;
}

void CabSelector::fillBuiltInItems()
{
    for (int id = 1; id <= builtInCount(); ++id)
        if (const auto name = builtInName (id); name.isNotEmpty())
            combo->addItem (name, id);
}

void CabSelector::resized()
{
    const int h = getHeight();
    prevButton.setBounds (0, 0, arrowWidth, h);
    combo->setBounds (arrowWidth, 0, comboWidth, h);
    nextButton.setBounds (arrowWidth + comboWidth, 0, arrowWidth, h);
}

//==============================================================================
// The construction rule: user mode when the processor plays a user IR of the bank in this
// slot, else the built-in cab the parameter names (with the slot's fallback).
CabSelector::SlotChoice CabSelector::choiceFromProcessor() const
{
    const int u = processor.getUserCabIrIndex (slot);
    if (u >= 1 && u <= processor.getUserIRBankEntries().size())
        return { true, u };
    // The parameter object, not the tree's raw value: inside an attachment's callback the raw
    // value may not have caught up yet.
    auto* parameter = processor.getValueTreeState().getParameter (paramId);
    const int stored = parameter != nullptr ? juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue())) : 0;
    return { false, startingBuiltInCab (slot, stored) };
}

void CabSelector::syncFromProcessor()
{
    const juce::ScopedValueSetter<bool> guard (syncing, true);
    const auto choice = choiceFromProcessor();
    userMode = choice.user;
    if (choice.user)
    {
        userIndex = choice.index;
        showUserText();
    }
    else
    {
        combo->setText ({}, juce::dontSendNotification);
        combo->setSelectedId (choice.index, juce::sendNotificationSync);
    }
    rememberSlotState();
}

bool CabSelector::slotChangedElsewhere() const
{
    return processor.getUserCabIrIndex (slot) != seenUserIndex
        || processor.getUserIRBankObject().getVersion() != seenBankVersion;
}

void CabSelector::rememberSlotState()
{
    seenUserIndex = processor.getUserCabIrIndex (slot);
    seenBankVersion = processor.getUserIRBankObject().getVersion();
}

void CabSelector::refreshIfSlotChanged()
{
    if (slotChangedElsewhere())
        syncFromProcessor();
}

// In user mode only the attachment (host automation or a restore of the index parameter)
// selects an item: the user IR still plays, so the box goes back to naming it.
void CabSelector::comboChanged()
{
    if (userMode && ! syncing)
        syncFromProcessor();
}

void CabSelector::showUserText()
{
    const auto names = processor.getUserIRBankEntries();
    const auto text = userIndex >= 1 && userIndex <= names.size() ? "User: " + names[userIndex - 1]
                                                                  : juce::String ("User cabs");
    combo->setText (collapseBlanks (text), juce::dontSendNotification);
}

//==============================================================================
void CabSelector::selectFactoryCab (int n)
{
    processor.clearUserCabIr (slot);
    userMode = false;
    combo->setText ({}, juce::dontSendNotification);
    combo->setSelectedId (n, juce::sendNotificationSync);
    rememberSlotState();
}

void CabSelector::showUserIr (int n)
{
    userMode = true;
    userIndex = juce::jmax (n, 1);
    processor.selectUserCabIr (slot, userIndex);
    showUserText();
    rememberSlotState();
}

void CabSelector::setUserMode (bool on)
{
    const int count = processor.getUserIRBankEntries().size();
    if (on && count > 0)
    {
        userIndex = juce::jlimit (1, count, userIndex);
        showUserIr (userIndex);
        return;
    }
    userMode = false;
    processor.clearUserCabIr (slot);
    combo->setText ({}, juce::dontSendNotification);
    // The box reports no id once its text is cleared, so leaving user mode lands on cab 1.
    int id = combo->getSelectedId();
    if (id < 1 || id > builtInCount())
        id = 1;
    combo->setSelectedId (id, juce::sendNotificationSync);
    rememberSlotState();
}

bool CabSelector::isInUserMode() const
{
    // A change made elsewhere shows at the next tick; a reader before it gets the truth.
    return slotChangedElsewhere() ? choiceFromProcessor().user : userMode;
}

int CabSelector::getSelectedIndex() const
{
    if (slotChangedElsewhere())
        return choiceFromProcessor().index;
    if (userMode)
        return juce::jmax (userIndex, 1);
    return juce::jlimit (1, builtInCount(), combo->getSelectedId());
}

void CabSelector::stepBack()
{
    refreshIfSlotChanged(); // a step starts from what plays, even before the editor's tick
    flashHighlight();
    if (! userMode)
    {
        const int id = juce::jlimit (1, builtInCount(), combo->getSelectedId());
        combo->setSelectedId (id == 1 ? builtInCount() : id - 1, juce::sendNotificationSync);
        return;
    }
    const int n = processor.getUserIRBankEntries().size();
    if (n > 0)
        showUserIr (userIndex > 1 ? userIndex - 1 : n);
}

void CabSelector::stepForward()
{
    refreshIfSlotChanged();
    flashHighlight();
    if (! userMode)
    {
        const int id = juce::jlimit (1, builtInCount(), combo->getSelectedId());
        combo->setSelectedId (id == builtInCount() ? 1 : id + 1, juce::sendNotificationSync);
        return;
    }
    const int n = processor.getUserIRBankEntries().size();
    if (n > 0)
        showUserIr (userIndex < n ? userIndex + 1 : 1);
}

//==============================================================================
void CabSelector::flashHighlight()
{
    flashStart = orv::platform::nowMs();
    repaint();
}

bool CabSelector::isFlashing (juce::uint32 nowMs) const noexcept
{
    return flashStart != 0 && (juce::int32) (nowMs - flashStart) < flashRiseMs + flashFallMs;
}

void CabSelector::paintOverChildren (juce::Graphics& g)
{
    if (flashStart == 0)
        return;
    const auto t = (juce::int32) (orv::platform::nowMs() - flashStart);
    if (t >= flashRiseMs + flashFallMs)
    {
        flashStart = 0;
        return;
    }
    const float envelope = juce::jlimit (0.0f, 1.0f, t < flashRiseMs ? (float) t / (float) flashRiseMs
                                                                      : 1.0f - (float) (t - flashRiseMs) / (float) flashFallMs);
    const float alpha = flashPeakAlpha * envelope;
    const auto alphaByte = alpha <= 0.0f ? (juce::uint8) 0 : (juce::uint8) juce::roundToInt (alpha * 255.0f);
    g.setColour (juce::Colours::white.withAlpha (alphaByte));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), flashCorner);
}
