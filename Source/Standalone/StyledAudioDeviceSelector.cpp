#include "Standalone/StyledAudioDeviceSelector.h"

#include "Standalone/DeviceSetupNormaliser.h"
#include "UI/Palette.h"

namespace juce::orvvix_standalone
{
namespace
{
using Setup = juce::AudioDeviceManager::AudioDeviceSetup;

const juce::Colour captionColour (0xFFE6E7E8), boxBody (0xFF282828);
constexpr juce::uint8 areaOutlineAlpha = 128;
constexpr int captionX = 16, captionWidth = 132, rowHeight = 32, controlX = 160, rightMargin = 16;
constexpr int areaWidth = 438, areaHeight = 144, areaInset = 8;
constexpr int sampleRateRowY = 16, bufferRowY = 56, outputRowY = 96, outputChannelsRowY = 136;
constexpr int inputRowY = 288, inputChannelRowY = 328;

juce::Rectangle<int> caption (int y) { return { captionX, y, captionWidth, rowHeight }; }
} // namespace

//==============================================================================
StyledAudioDeviceSelector::ChannelGridContent::ChannelGridContent (SettingsLookAndFeel* look, bool input,
                                                                   std::function<void (int, bool)> toggled)
    : lookAndFeel (look), isInput (input), onToggle (std::move (toggled))
{
}

StyledAudioDeviceSelector::ChannelGridContent::~ChannelGridContent()
{
    for (auto* t : toggles)
        t->setLookAndFeel (nullptr);
}

void StyledAudioDeviceSelector::ChannelGridContent::setChannelNames (const juce::StringArray& names)
{
    while (toggles.size() > names.size())
        toggles.removeLast();

    for (int i = 0; i < names.size(); ++i)
    {
        if (i >= toggles.size())
        {
            auto* t = toggles.add (new juce::ToggleButton());
            addAndMakeVisible (t);
            t->setLookAndFeel (lookAndFeel);
            t->setClickingTogglesState (false);
            installStandaloneHoverAnimator (*t);
            t->onClick = [this, t]
            {
                const int index = t->getProperties().getWithDefault ("channelIndex", 0);
                if (onToggle)
                    onToggle (index, isInput);
            };
        }
        auto* t = toggles[i];
        t->setButtonText (names[i]);
        t->getProperties().set ("channelIndex", i);
        t->setVisible (true);
    }
    resized();
}

void StyledAudioDeviceSelector::ChannelGridContent::setChannelStates (const juce::BigInteger& bits)
{
    for (int i = 0; i < toggles.size(); ++i)
        toggles[i]->setToggleState (bits[i], juce::dontSendNotification);
}

void StyledAudioDeviceSelector::ChannelGridContent::resized()
{
    for (int i = 0; i < toggles.size(); ++i)
        toggles[i]->setBounds ((i % 2) != 0 ? columnStep : 0, (i / 2) * rowStep, toggleWidth, toggleHeight);
    const int rows = (toggles.size() + 1) / 2;
    setSize (gridWidth, rows > 0 ? rows * rowStep - (rowStep - toggleHeight) : 0); // no gap below the last row
}

//==============================================================================
StyledAudioDeviceSelector::StyledAudioDeviceSelector (juce::AudioDeviceManager& manager, int maxInputs, int maxOutputs,
                                                      SettingsLookAndFeel* look, juce::PropertySet* settingsToUse)
    : deviceManager (manager),
      maxInputChannels (juce::jmax (0, maxInputs)),
      maxOutputChannels (juce::jmax (1, maxOutputs)),
      lookAndFeel (look),
      inputLevelMeter (manager),
      outputChannelGrid (look, false, [this] (int index, bool input) { channelToggled (index, input); }),
      inputChannelGrid (look, true, [this] (int index, bool input) { channelToggled (index, input); }),
      settings (settingsToUse)
{
    setLookAndFeel (lookAndFeel);
    setOpaque (false);

    styleLabel (sampleRateLabel, "Sample rate");
    styleLabel (bufferSizeLabel, "Audio buffer size");
    styleLabel (outputLabel, "Output");
    styleLabel (outputChannelsLabel, "Output channels");
    styleLabel (inputLabel, "Input");
    styleLabel (inputChannelLabel, "Input channel");
    for (auto* l : { &sampleRateLabel, &bufferSizeLabel, &outputLabel, &outputChannelsLabel, &inputLabel, &inputChannelLabel })
        addAndMakeVisible (*l);

    for (auto* b : { &sampleRateBox, &bufferSizeBox, &outputDeviceBox, &inputDeviceBox, &driverTypeBox })
        styleComboBox (*b);
    sampleRateBox.onChange = [this]
    { applySetupWith (sampleRateBox.getSelectedId(), [] (Setup& s, int id) { s.sampleRate = (double) id; }); };
    bufferSizeBox.onChange = [this]
    { applySetupWith (bufferSizeBox.getSelectedId(), [] (Setup& s, int id) { s.bufferSize = id; }); };
    outputDeviceBox.onChange = [this] { deviceBoxChanged (false); };
    inputDeviceBox.onChange = [this] { deviceBoxChanged (true); };
    driverTypeBox.onChange = [this] { driverTypeChanged(); };

    testButton.setLookAndFeel (lookAndFeel);
    testButton.setButtonText ("TEST");
    installStandaloneHoverAnimator (testButton);
    testButton.onClick = [this] { deviceManager.playTestSound(); };
    addAndMakeVisible (testButton);

    inputLevelMeter.setLookAndFeel (lookAndFeel);
    addAndMakeVisible (inputLevelMeter);

    for (auto [viewport, grid] : { std::pair (&outputChannelsViewport, &outputChannelGrid),
                                   std::pair (&inputChannelsViewport, &inputChannelGrid) })
    {
        addAndMakeVisible (*viewport);
        viewport->setViewedComponent (grid, false);
        viewport->setScrollBarsShown (true, false, false, false);
        viewport->setLookAndFeel (lookAndFeel);
    }

    deviceManager.addChangeListener (this);
    updateAllControls();
}

StyledAudioDeviceSelector::~StyledAudioDeviceSelector()
{
    deviceManager.removeChangeListener (this);
    messageBox.close();
    for (auto* c : std::initializer_list<juce::Component*> { &sampleRateBox, &bufferSizeBox, &outputDeviceBox,
                                                             &inputDeviceBox, &driverTypeBox, &testButton,
                                                             &inputLevelMeter, &outputChannelsViewport,
                                                             &inputChannelsViewport })
        c->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void StyledAudioDeviceSelector::styleLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setInterceptsMouseClicks (false, false);
    label.setColour (juce::Label::textColourId, captionColour);
    label.setFont (getMontserratMediumFont (15.0f));
    label.setJustificationType (juce::Justification::centredLeft);
}

void StyledAudioDeviceSelector::styleComboBox (juce::ComboBox& box)
{
    box.setLookAndFeel (lookAndFeel);
    box.setColour (juce::ComboBox::backgroundColourId, boxBody);
    box.setColour (juce::ComboBox::textColourId, juce::Colours::white);
    box.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    box.setColour (juce::ComboBox::focusedOutlineColourId, orvLAB::ui::palette::accent);
    installStandaloneHoverAnimator (box);
    addAndMakeVisible (box);
}

//==============================================================================
void StyledAudioDeviceSelector::resized()
{
    const int w = getWidth();
    sampleRateLabel.setBounds (caption (sampleRateRowY));
    sampleRateBox.setBounds (controlX, sampleRateRowY, juce::jmax (w - 352, 120), rowHeight);
    driverTypeBox.setBounds (w - 184, sampleRateRowY, 168, rowHeight);
    bufferSizeLabel.setBounds (caption (bufferRowY));
    bufferSizeBox.setBounds (controlX, bufferRowY, w - controlX - rightMargin, rowHeight);
    outputLabel.setBounds (caption (outputRowY));
    testButton.setBounds (w - 94, outputRowY, 78, rowHeight);
    outputDeviceBox.setBounds (controlX, outputRowY, juce::jmax (w - 282, 120), rowHeight);
    outputChannelsLabel.setBounds (caption (outputChannelsRowY));
    outputChannelsArea = { controlX, outputChannelsRowY, areaWidth, areaHeight };
    outputChannelsViewport.setBounds (outputChannelsArea.reduced (areaInset));
    inputLabel.setBounds (caption (inputRowY));
    inputLevelMeter.setBounds (w - 126, inputRowY + 4, 110, 24);
    inputDeviceBox.setBounds (controlX, inputRowY, juce::jmax (w - 314, 120), rowHeight);
    inputChannelLabel.setBounds (caption (inputChannelRowY));
    inputChannelsArea = { controlX, inputChannelRowY, areaWidth, areaHeight };
    inputChannelsViewport.setBounds (inputChannelsArea.reduced (areaInset));
}

void StyledAudioDeviceSelector::paint (juce::Graphics& g)
{
    g.setColour (captionColour.withAlpha (areaOutlineAlpha));
    // A frame goes with its grid: without a device no empty, uncaptioned boxes remain.
    for (const auto& [area, viewport] : { std::pair (outputChannelsArea, &outputChannelsViewport),
                                          std::pair (inputChannelsArea, &inputChannelsViewport) })
        if (viewport->isVisible() && area.getWidth() > 0 && area.getHeight() > 0)
            g.drawRoundedRectangle ((float) area.getX() + 0.5f, (float) area.getY() + 0.5f,
                                    (float) juce::jmax (area.getWidth() - 1, 0), (float) juce::jmax (area.getHeight() - 1, 0),
                                    8.0f, 1.0f);
}

//==============================================================================
void StyledAudioDeviceSelector::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (! isApplyingSetup)
        updateAllControls();
}

void StyledAudioDeviceSelector::updateAllControls()
{
    if (isUpdating)
        return;
    const juce::ScopedValueSetter<bool> updating (isUpdating, true);

    if (auto* type = deviceManager.getCurrentDeviceTypeObject())
        type->scanForDevices();
    restoreDeviceSetup();

    updateChannelGrids();
    const auto setup = deviceManager.getAudioDeviceSetup();
    outputChannelGrid.setChannelStates (setup.outputChannels);
    inputChannelGrid.setChannelStates (setup.inputChannels);

    updateDeviceBox (outputDeviceBox, false);
    updateDeviceBox (inputDeviceBox, true);
    updateDriverTypeBox();
    updateSampleRateBox();
    updateBufferSizeBox();
    updateVisibilityAndEnablement();

    // Never narrower than the channel areas need, nor shorter than the rows.
    setSize (juce::jmax (minimumWidth, getWidth()), juce::jmax (minimumHeight, getHeight()));
    resized();
}

void StyledAudioDeviceSelector::updateVisibilityAndEnablement()
{
    const bool hasOutputs = outputChannelGrid.getNumToggles() > 0;
    const bool hasInputs = inputChannelGrid.getNumToggles() > 0;
    outputChannelsViewport.setVisible (hasOutputs);
    outputChannelsLabel.setVisible (hasOutputs);
    inputChannelsViewport.setVisible (hasInputs);
    inputChannelLabel.setVisible (hasInputs);
    repaint(); // the frames around the grids follow them

    const bool hasDevice = deviceManager.getCurrentAudioDevice() != nullptr;
    sampleRateBox.setEnabled (hasDevice);
    bufferSizeBox.setEnabled (hasDevice);
    testButton.setEnabled (hasDevice);
    for (auto* box : { &outputDeviceBox, &inputDeviceBox, &driverTypeBox })
        box->setEnabled (box->getNumItems() > 0);
}

void StyledAudioDeviceSelector::updateChannelGrids()
{
    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        outputChannelGrid.setChannelNames (device->getOutputChannelNames());
        inputChannelGrid.setChannelNames (device->getInputChannelNames());
        return;
    }
    outputChannelGrid.setChannelNames ({});
    inputChannelGrid.setChannelNames ({});
}

juce::StringArray StyledAudioDeviceSelector::getDriverTypeNames() const
{
    juce::StringArray names;
    for (auto* type : deviceManager.getAvailableDeviceTypes())
        if (! names.contains (type->getTypeName()))
            names.add (type->getTypeName());
    return names;
}

void StyledAudioDeviceSelector::updateDriverTypeBox()
{
    driverTypeBox.clear (juce::dontSendNotification);
    driverTypeBox.setTextWhenNothingSelected ("Driver");
    const auto names = getDriverTypeNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty())
            driverTypeBox.addItem (names[i], i + 1);
    driverTypeBox.setSelectedId (names.indexOf (deviceManager.getCurrentAudioDeviceType()) + 1, juce::dontSendNotification);
    driverTypeBox.setVisible (true);
}

juce::StringArray StyledAudioDeviceSelector::getDeviceNames (bool isInput) const
{
    auto* type = deviceManager.getCurrentDeviceTypeObject();
    if (type == nullptr)
        return {};
    return type->getDeviceNames (type->hasSeparateInputsAndOutputs() && isInput);
}

juce::String StyledAudioDeviceSelector::getCurrentDeviceName (bool isInput) const
{
    const auto setup = deviceManager.getAudioDeviceSetup();
    auto* type = deviceManager.getCurrentDeviceTypeObject();
    if (type != nullptr && ! type->hasSeparateInputsAndOutputs())
        return setup.outputDeviceName;
    return isInput ? setup.inputDeviceName : setup.outputDeviceName;
}

// Item ids are the names' indices plus one (empty names get no item).
juce::String StyledAudioDeviceSelector::getSelectedDeviceName (const juce::ComboBox& box, bool isInput) const
{
    const auto names = getDeviceNames (isInput);
    const int index = box.getSelectedId() - 1;
    return juce::isPositiveAndBelow (index, names.size()) ? names[index] : juce::String();
}

void StyledAudioDeviceSelector::updateDeviceBox (juce::ComboBox& box, bool isInput)
{
    const auto names = getDeviceNames (isInput);
    box.clear (juce::dontSendNotification);
    for (int i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty())
            box.addItem (names[i], i + 1);
    box.setTextWhenNothingSelected (names.isEmpty() ? "No device" : "");
    box.setSelectedId (names.indexOf (getCurrentDeviceName (isInput)) + 1, juce::dontSendNotification);
}

// Empties a box of the open device's choices; the device to fill it from, if any.
juce::AudioIODevice* StyledAudioDeviceSelector::clearDeviceChoices (juce::ComboBox& box, const juce::String& noneText)
{
    box.clear (juce::dontSendNotification);
    box.setTextWhenNothingSelected (noneText);
    return deviceManager.getCurrentAudioDevice();
}

void StyledAudioDeviceSelector::updateSampleRateBox()
{
    auto* device = clearDeviceChoices (sampleRateBox, "No sample rates");
    if (device == nullptr)
        return;
    for (const auto rate : device->getAvailableSampleRates())
    {
        const int id = juce::roundToInt (rate);
        if (id != 0 && sampleRateBox.indexOfItemId (id) < 0)
            sampleRateBox.addItem (juce::String (id) + " Hz", id);
    }
    const int current = juce::roundToInt (device->getCurrentSampleRate());
    sampleRateBox.setSelectedId (sampleRateBox.indexOfItemId (current) >= 0 ? current : 0, juce::dontSendNotification);
}

void StyledAudioDeviceSelector::updateBufferSizeBox()
{
    auto* device = clearDeviceChoices (bufferSizeBox, "No buffer sizes");
    if (device == nullptr)
        return;
    const auto sizes = standardBufferSizes (device->getAvailableBufferSizes());
    for (const int size : sizes)
        bufferSizeBox.addItem (juce::String (size) + " samples", size);
    const int current = device->getCurrentBufferSizeSamples();
    if (sizes.contains (current))
    {
        bufferSizeBox.setSelectedId (current, juce::dontSendNotification);
        return;
    }
    bufferSizeBox.setSelectedId (0, juce::dontSendNotification);
    if (current >= 1)
        bufferSizeBox.setTextWhenNothingSelected ("Current driver buffer: " + juce::String (current) + " samples");
}

//==============================================================================
void StyledAudioDeviceSelector::applySetupWith (int itemId, std::function<void (Setup&, int)> change)
{
    if (isUpdating || itemId < 1)
        return;
    auto setup = deviceManager.getAudioDeviceSetup();
    change (setup, itemId);
    applySetup (setup);
}

void StyledAudioDeviceSelector::deviceBoxChanged (bool isInput)
{
    if (isUpdating)
        return;
    const auto before = deviceManager.getAudioDeviceSetup();
    auto setup = before;
    auto* type = deviceManager.getCurrentDeviceTypeObject();
    const bool separate = type == nullptr || type->hasSeparateInputsAndOutputs();

    const auto inName = getSelectedDeviceName (inputDeviceBox, true);
    const auto outName = (! separate && isInput) ? inName : getSelectedDeviceName (outputDeviceBox, false);
    if (outName.isNotEmpty())
        setup.outputDeviceName = outName;
    if (! separate)
        setup.inputDeviceName = setup.outputDeviceName;
    else if (inName.isNotEmpty())
        setup.inputDeviceName = inName;

    if (setup.inputDeviceName != before.inputDeviceName || ! separate)
        setup.useDefaultInputChannels = true;
    if (setup.outputDeviceName != before.outputDeviceName || ! separate)
        setup.useDefaultOutputChannels = true;
    applySetup (setup);
}

void StyledAudioDeviceSelector::driverTypeChanged()
{
    if (isUpdating)
        return;
    const auto names = getDriverTypeNames();
    const int index = driverTypeBox.getSelectedId() - 1;
    if (! juce::isPositiveAndBelow (index, names.size()))
        return;
    const auto newType = names[index];
    if (newType.isEmpty() || newType == deviceManager.getCurrentAudioDeviceType())
        return;

    if (settings != nullptr)
    {
        storePreferredDriverType (settings, newType);
        settings->removeValue ("audioSetup");
    }
    const juce::ScopedValueSetter<bool> applying (isApplyingSetup, true);
    deviceManager.setCurrentAudioDeviceType (newType, true);
    restoreDeviceSetup();
    updateAllControls();
}

void StyledAudioDeviceSelector::channelToggled (int channelIndex, bool isInput)
{
    if (isUpdating)
        return;
    auto setup = deviceManager.getAudioDeviceSetup();
    if (isInput)
        toggleInputChannel (setup, channelIndex);
    else if (! toggleOutputChannel (setup, channelIndex))
        return;
    applySetup (setup);
}

// One input channel at a time; its name is remembered for this driver type and device.
void StyledAudioDeviceSelector::toggleInputChannel (Setup& setup, int channelIndex)
{
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    if (channelIndex >= 0)
        setup.inputChannels.setBit (channelIndex);
    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        const auto names = device->getInputChannelNames();
        if (channelIndex >= 0 && channelIndex < names.size())
            storeLastInput (deviceManager, settings, names[channelIndex]);
    }
}

// False when the click must do nothing: a channel switched on beyond the wanted count.
bool StyledAudioDeviceSelector::toggleOutputChannel (Setup& setup, int channelIndex)
{
    setup.useDefaultOutputChannels = false;
    auto& outputs = setup.outputChannels;
    if (outputs[channelIndex])
    {
        if (outputs.countNumberOfSetBits() > 1) // the last one stays on
            outputs.clearBit (channelIndex);
        return true;
    }
    if (outputs.countNumberOfSetBits() >= maxOutputChannels)
        return false;
    outputs.setBit (channelIndex);
    return true;
}

void StyledAudioDeviceSelector::applySetup (const Setup& setup)
{
    const juce::ScopedValueSetter<bool> applying (isApplyingSetup, true);
    if (setup == deviceManager.getAudioDeviceSetup())
    {
        updateAllControls();
        return;
    }
    const auto error = deviceManager.setAudioDeviceSetup (setup, true);
    if (error.isEmpty())
        restoreDeviceSetup();
    showDeviceError (error);
    updateAllControls();
}

StyledAudioDeviceSelector::SettledState StyledAudioDeviceSelector::currentState() const
{
    return { deviceManager.getCurrentAudioDeviceType(), deviceManager.getAudioDeviceSetup(),
             deviceManager.getCurrentAudioDevice() != nullptr };
}

void StyledAudioDeviceSelector::restoreDeviceSetup()
{
    if (isRestoringSetup)
        return;
    const juce::ScopedValueSetter<bool> restoring (isRestoringSetup, true);
    // Nothing changed since the last run: running again would only repeat its applies.
    if (settledState.has_value() && *settledState == currentState())
        return;
    const auto error = restoreAudioDeviceSetup (deviceManager, settings, maxInputChannels, maxOutputChannels);
    settledState = currentState();
    showDeviceError (error);
}

void StyledAudioDeviceSelector::showDeviceError (const juce::String& error)
{
    if (error.isNotEmpty())
        messageBox.show (error);
}

void StyledAudioDeviceSelector::resetAudio()
{
    if (settings != nullptr)
    {
        settings->removeValue ("audioSetup");
        removeAllLastInputKeys (settings);
        settings->removeValue ("orvvixStandalonePreferredDriverType");
    }
    const auto asio = findAsioDeviceTypeName (deviceManager);
    if (asio.isNotEmpty())
        deviceManager.setCurrentAudioDeviceType (asio, true);
    settledState.reset(); // the stored choices are gone: normalise afresh
    restoreDeviceSetup();
    updateAllControls();
}
} // namespace juce::orvvix_standalone
