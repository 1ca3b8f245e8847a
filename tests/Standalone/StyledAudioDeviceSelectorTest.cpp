/*
 * Checks the audio settings panel against fake drivers: what its boxes, toggles and RESET AUDIO do
 * to the device manager and to the stored keys, and what the panel shows afterwards. A SelectorRig
 * ties the panel, a device manager and a settings set together; a test works a control, lets the
 * refreshes that follow run out with settle, then reads the set-up back. A changed set-up
 * refreshes the panel, and a refresh may apply another set-up, so several tests also bound the
 * number of device opens to show that this chain ends.
 */
#include <gtest/gtest.h>

#include "SettingsTestRig.h"
#include "../UI/UiTestSupport.h"

#include "Standalone/DeviceSetupNormaliser.h"

using namespace juce::orvvix_standalone;
using namespace settingstest;
using fakeaudio::TypeSpec;


// The cases share one sequence: build a rig, note how often the device was opened, act, settle,
// check. The specs above the table differ from the default TypeSpec in just the property a case
// needs. Where a case expects nothing to happen, it compares the open count as well as the set-up,
// because reopening the device with the same settings would leave the set-up looking untouched.
TEST (StyledAudioDeviceSelector, ChoicesReachTheDeviceManagerAndTheChainEnds)
{
    TypeSpec fourByFour;
    fourByFour.device.inputs = { "A", "B", "C", "D" };
    fourByFour.device.outputs = names ("Out ", 4);
    TypeSpec odd96;
    odd96.device.bufferSizes = { 64, 96, 100, 256, 4096 };
    odd96.device.defaultBufferSize = 96;
    TypeSpec twoRates;
    twoRates.device.rates = { 44100.0, 48000.0 };
    TypeSpec eightInputs, nineInputs;
    eightInputs.device.inputs = names ("In ", 8);
    nineInputs.device.inputs = names ("In ", 9);
    const auto core = typeNamed ("Fake Core"), other = typeNamed ("Fake Other");
    auto jackWithoutDevices = typeNamed ("JACK"); // JUCE lists its JACK type, server or not
    jackWithoutDevices.devices.clear();
    // Seeds the preferred driver before the rig starts, which lets a case begin on a driver it
    // names.
    const auto prefer = [] (const char* type)
    { return [type] (juce::PropertySet& s) { s.setValue ("orvvixStandalonePreferredDriverType", type); }; };
    const auto lastInputKey = [] (const char* material) { return lastInputKeyForMaterial (material); };

    struct Case
    {
        const char* what;
        RigOptions options;
        std::function<void (SelectorRig&)> act;
        std::function<void (SelectorRig&, int opensBefore)> check;
    };
    const Case cases[] = {
        { "the last output channel cannot be switched off", { { TypeSpec() }, 1 },
          [] (auto& r) { r.click (*r.s().outputChannelGrid.getToggle (0)); },
          [] (auto& r, int) {
              // The set-up and the toggle are both checked: a refused click must not leave the
              // toggle showing off while its channel is still on.
              EXPECT_EQ (r.setup().outputChannels, bits ({ 0 }));
              EXPECT_TRUE (r.s().outputChannelGrid.getToggle (0)->getToggleState());
          } },
        { "two outputs on and two wanted: a third does nothing", { { fourByFour } },
          [] (auto& r) { r.click (*r.s().outputChannelGrid.getToggle (2)); },
          [] (auto& r, int before) {
              // Channels 0 and 1 stay on, since a third output doesn't push out one of the two.
              // The unchanged open count shows that the click was refused without touching the
              // device.
              EXPECT_EQ (r.setup().outputChannels, bits ({ 0, 1 }));
              EXPECT_EQ (r.opens(), before);
              EXPECT_FALSE (r.s().outputChannelGrid.getToggle (2)->getToggleState());
          } },
        { "a switched-off output channel goes off", { { fourByFour } },
          [] (auto& r) { r.click (*r.s().outputChannelGrid.getToggle (1)); },
          [] (auto& r, int) { EXPECT_EQ (r.setup().outputChannels, bits ({ 0 })); } },
        { "an input toggle selects that one channel and remembers its name", { { fourByFour } },
          [] (auto& r) { r.click (*r.s().inputChannelGrid.getToggle (2)); },
          [&] (auto& r, int) {
              // Inputs behave like radio buttons, not like the outputs: choosing channel 2 clears
              // the one chosen before. What is remembered is the channel's name, \"C\", and not
              // its index, under a key made from the driver and device names.
              EXPECT_EQ (r.setup().inputChannels, bits ({ 2 }));
              EXPECT_EQ (r.settings.getValue (lastInputKey ("Fake ASIO|Device 1")), "C");
              for (int i = 0; i < 4; ++i)
                  EXPECT_EQ (r.s().inputChannelGrid.getToggle (i)->getToggleState(), i == 2);
          } },
        { "a current buffer of 96 selects nothing and says so", { { odd96 } }, [] (auto&) {},
          [] (auto& r, int) {
              // Of the driver's five sizes the box offers just 64 and 256, leaving out 96, 100 and
              // 4096. The current size of 96 thus has no item to select, the selected id is 0, and
              // the box's placeholder text has to carry the value.
              EXPECT_EQ (r.s().bufferSizeBox.getSelectedId(), 0);
              EXPECT_EQ (r.s().bufferSizeBox.getTextWhenNothingSelected(), "Current driver buffer: 96 samples");
              EXPECT_EQ (r.itemTexts (r.s().bufferSizeBox), juce::StringArray ({ "64 samples#64", "256 samples#256" }));
          } },
        { "a standard buffer size is chosen", {},
          [] (auto& r) { r.s().bufferSizeBox.setSelectedId (128, juce::sendNotificationSync); },
          [] (auto& r, int) {
              // An item's id is the buffer size itself, so 128 can be selected without knowing its
              // place in the list.
              EXPECT_EQ (r.setup().bufferSize, 128);
              EXPECT_EQ (r.s().bufferSizeBox.getSelectedId(), 128);
          } },
        { "two rates give two items with their ids", { { twoRates } },
          [] (auto& r) { r.s().sampleRateBox.setSelectedId (44100, juce::sendNotificationSync); },
          [] (auto& r, int) {
              // itemTexts joins an item's text and its id with a # sign. The id of a rate is the
              // rate in whole hertz, so the handler can get the rate from the id.
              EXPECT_EQ (r.itemTexts (r.s().sampleRateBox), juce::StringArray ({ "44100 Hz#44100", "48000 Hz#48000" }));
              EXPECT_EQ (r.setup().sampleRate, 44100.0);
              EXPECT_EQ (r.s().sampleRateBox.getSelectedId(), 44100);
          } },
        { "the current rate chosen again sets nothing", { { twoRates } },
          [] (auto& r) { r.s().sampleRateBox.onChange(); },
          [] (auto& r, int before) { EXPECT_EQ (r.opens(), before); } },
        { "the current driver chosen again does nothing", { { TypeSpec(), core } },
          [] (auto& r) {
              // A marker, not a real set-up. Switching drivers removes this key, as the next case
              // shows, so finding it again proves that no switch took place.
              r.settings.setValue ("audioSetup", "kept");
              r.s().driverTypeBox.onChange();
          },
          [] (auto& r, int before) {
              EXPECT_EQ (r.opens(), before);
              EXPECT_EQ (r.settings.getValue ("audioSetup"), "kept");
              EXPECT_FALSE (r.settings.containsKey ("orvvixStandalonePreferredDriverType"));
          } },
        { "another driver is stored as preferred and switched to", { { TypeSpec(), core } },
          [] (auto& r) {
              r.settings.setValue ("audioSetup", "dropped");
              // Driver ids count from 1 in the order of the types, so 2 is Fake Core.
              r.s().driverTypeBox.setSelectedId (2, juce::sendNotificationSync);
          },
          [] (auto& r, int) {
              EXPECT_EQ (r.dm.getCurrentAudioDeviceType(), "Fake Core");
              EXPECT_EQ (r.settings.getValue ("orvvixStandalonePreferredDriverType"), "Fake Core");
              EXPECT_FALSE (r.settings.containsKey ("audioSetup"));
              EXPECT_EQ (r.s().driverTypeBox.getText(), "Fake Core");
          } },
        { "RESET AUDIO without an ASIO type or JACK devices keeps the type, forgets the keys, normalises",
          { { core, other, jackWithoutDevices }, 2, prefer ("Fake Other") },
          [] (auto& r) {
              // Together with the seeded preferred driver, these stand for the kinds of key a
              // reset has to forget. The remembered input belongs to none of the devices in this
              // rig, so the reset can't go by the current device's key alone.
              r.settings.setValue ("audioSetup", "x");
              r.settings.setValue ("orvvixStandaloneLastInput_1234", "In 2");
              r.s().resetAudio();
          },
          [&] (auto& r, int) {
              EXPECT_EQ (r.dm.getCurrentAudioDeviceType(), "Fake Other");
              // The complete key list is compared, so a leftover of any kind fails the case; the
              // one key allowed is the current device's remembered input.
              EXPECT_EQ (r.settings.getAllProperties().getAllKeys(), juce::StringArray (lastInputKey ("Fake Other|Device 1")));
              EXPECT_EQ (r.settings.getValue (lastInputKey ("Fake Other|Device 1")), "In 1"); // written again by the normaliser
          } },
        { "RESET AUDIO switches to an ASIO type", { { core, TypeSpec() }, 2, prefer ("Fake Core") },
          [] (auto& r) { r.s().resetAudio(); },
          [] (auto& r, int) {
              // The ASIO type is second in the list and the preferred driver was Fake Core, so the
              // reset has to look for it and can't settle for the first or the stored one.
              EXPECT_EQ (r.dm.getCurrentAudioDeviceType(), "Fake ASIO");
              EXPECT_FALSE (r.settings.containsKey ("orvvixStandalonePreferredDriverType"));
          } },
        { "2 outputs and 8 inputs: grids of one and four rows, no scroll bar", { { eightInputs } }, [] (auto&) {},
          [] (auto& r, int) {
              // Toggles sit in two columns, 24 high and 30 apart from row to row, so n rows are 24
              // + 30 * (n - 1) high. Two outputs make one row, 24; eight inputs make four, 24 + 90
              // = 114. Toggle 7 is the right one in the fourth row, at y 3 * 30 = 90.
              EXPECT_EQ (r.s().outputChannelGrid.getHeight(), 24);
              EXPECT_EQ (r.s().inputChannelGrid.getHeight(), 114);
              EXPECT_EQ (r.s().inputChannelGrid.getToggle (7)->getBounds(), juce::Rectangle<int> (201, 90, 144, 24));
              EXPECT_FALSE (r.s().outputChannelsViewport.getVerticalScrollBar().isVisible());
              EXPECT_FALSE (r.s().inputChannelsViewport.getVerticalScrollBar().isVisible());
              EXPECT_FALSE (r.s().inputChannelsViewport.getHorizontalScrollBar().isVisible());
          } },
        { "9 inputs need a scroll bar", { { nineInputs } }, [] (auto&) {},
          [] (auto& r, int) {
              // The ninth input opens a fifth row: 24 + 4 * 30 = 144, which no longer fits the
              // viewport's height of 128, whereas the 114 of eight inputs did.
              EXPECT_EQ (r.s().inputChannelGrid.getHeight(), 144);
              EXPECT_TRUE (r.s().inputChannelsViewport.getVerticalScrollBar().isVisible());
              EXPECT_FALSE (r.s().inputChannelsViewport.getHorizontalScrollBar().isVisible());
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SelectorRig r (c.options);
        // Taken once the rig is complete, so the opens of its start-up don't count against the
        // action.
        const int before = r.opens();
        c.act (r);
        // Settling comes before the check because the refreshes are what bring the boxes and
        // toggles in line with the device.
        EXPECT_LE (r.settle(), 3) << "the refresh chain applied too many set-ups";
        c.check (r, before);
    }
}

// With a driver that has no devices, the controls that depend on a device are disabled or hidden,
// but the driver box stays usable, as it is the way to a driver that does have some. A second rig
// with a device then acts as the counter-check.
TEST (StyledAudioDeviceSelector, WithoutADeviceTheBoxesSayNoneAndTheGridsHide)
{
    TypeSpec empty;
    empty.devices.clear();
    SelectorRig r ({ { empty } });
    auto& s = r.s();
    ASSERT_EQ (r.dm.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (s.sampleRateBox.getNumItems(), 0);
    EXPECT_EQ (s.bufferSizeBox.getNumItems(), 0);
    EXPECT_EQ (s.sampleRateBox.getTextWhenNothingSelected(), "No sample rates");
    EXPECT_EQ (s.bufferSizeBox.getTextWhenNothingSelected(), "No buffer sizes");
    for (auto* c : std::initializer_list<juce::Component*> { &s.sampleRateBox, &s.bufferSizeBox, &s.testButton,
                                                             &s.outputDeviceBox, &s.inputDeviceBox })
        EXPECT_FALSE (c->isEnabled());
    for (auto* c : std::initializer_list<juce::Component*> { &s.outputChannelsViewport, &s.outputChannelsLabel,
                                                             &s.inputChannelsViewport, &s.inputChannelLabel })
        EXPECT_FALSE (c->isVisible());
    EXPECT_EQ (s.outputDeviceBox.getTextWhenNothingSelected(), "No device");
    EXPECT_EQ (s.inputDeviceBox.getTextWhenNothingSelected(), "No device");
    EXPECT_TRUE (s.driverTypeBox.isEnabled());
    EXPECT_TRUE (s.driverTypeBox.isVisible());
    EXPECT_EQ (r.itemTexts (s.driverTypeBox), juce::StringArray ("Fake ASIO#1"));
    // No empty frames are left where the grids were.
    const auto frameAt = [] (StyledAudioDeviceSelector& sel, juce::Rectangle<int> area)
    { return uitest::paintToImage (sel).getPixelAt (area.getCentreX(), area.getY()).getAlpha(); };
    EXPECT_EQ (frameAt (s, s.getOutputChannelsArea()), 0);
    EXPECT_EQ (frameAt (s, s.getInputChannelsArea()), 0);

    // With a device, the same controls fill and show.
    SelectorRig withDevice;
    EXPECT_TRUE (withDevice.s().testButton.isEnabled());
    EXPECT_TRUE (withDevice.s().inputChannelsViewport.isVisible());
    EXPECT_EQ (withDevice.s().outputDeviceBox.getText(), "Device 1");
    EXPECT_EQ (withDevice.s().inputDeviceBox.getText(), "Device 1");
    // The same probe finds paint here, so the zeros above come from a missing frame and not from a
    // badly placed probe.
    EXPECT_GT (frameAt (withDevice.s(), withDevice.s().getOutputChannelsArea()), 0);
    EXPECT_GT (frameAt (withDevice.s(), withDevice.s().getInputChannelsArea()), 0);
}

// A driver with separate inputs and outputs lets the two boxes differ. Choosing the second input
// device must change only the input side and leave the output on \"system\".
TEST (StyledAudioDeviceSelector, SeparateDevicesAreChosenApart)
{
    TypeSpec split;
    split.separateInputsAndOutputs = true;
    split.devices = { "system", "other" };
    SelectorRig r ({ { split } });
    auto& s = r.s();
    EXPECT_EQ (r.itemTexts (s.inputDeviceBox), juce::StringArray ({ "system#1", "other#2" }));
    s.inputDeviceBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_LE (r.settle(), 3);
    EXPECT_EQ (r.setup().inputDeviceName, "other");
    EXPECT_EQ (r.setup().outputDeviceName, "system");
    EXPECT_EQ (r.setup().inputChannels.countNumberOfSetBits(), 1); // the normaliser ran after the change
    EXPECT_EQ (s.inputDeviceBox.getText(), "other");
    EXPECT_EQ (s.outputDeviceBox.getText(), "system");
}

// The fake device can switch on inputs 0 and 1 whatever was asked for: forcedOpens is 1 for doing
// so once and -1 for doing so at every open. The panel wants a single input and tries to correct
// this, so without a limit the second case would reopen the device forever.
TEST (StyledAudioDeviceSelector, RefreshesSettleWhenTheDeviceTurnsOnMoreInputs)
{
    struct Case
    {
        const char* what;
        int forcedOpens;
        int maxOpens;
        int activeInputsAtTheEnd;
    };
    // Once (as JACK after a connection made elsewhere): one more set-up fixes it. Always (ALSA
    // hardware that needs two channels): the normaliser gives up after its own applies, and
    // the refreshes that its reopening causes do not run it again.
    const Case cases[] = { { "after its first open", 1, 3, 1 }, { "after every open", -1, 4, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TypeSpec t;
        t.device.forcedInputs = bits ({ 0, 1 });
        t.device.forcedInputOpens = c.forcedOpens;
        RigOptions o;
        o.types = { t };
        // The rig doesn't normalise beforehand, so the panel's own refreshes have to deal with the
        // extra input.
        o.normaliseFirst = false;
        const int opensAtStart = 1; // the device manager's own
        SelectorRig r (o);
        EXPECT_LE (r.opens() - opensAtStart, c.maxOpens);
        // The device that insists on both inputs ends with two active; the other one is brought
        // back to one.
        EXPECT_EQ (r.dm.getCurrentAudioDevice()->getActiveInputChannels().countNumberOfSetBits(), c.activeInputsAtTheEnd);

        r.click (*r.s().inputChannelGrid.getToggle (1));
        EXPECT_LE (r.settle(), c.maxOpens);
        // Only the presence of channel 1 is checked, because in the second case channel 0 stays on
        // beside it. The remembered name must be that of the clicked channel either way.
        EXPECT_TRUE (r.dm.getCurrentAudioDevice()->getActiveInputChannels()[1]);
        EXPECT_EQ (r.settings.getValue (lastInputKeyForMaterial ("Fake ASIO|Device 1")), "In 2");
    }
}

// Pins the positions in pixels. The viewports lie 8 pixels inside their framed areas: 438 - 16 =
// 422 wide and 144 - 16 = 128 high. The input section repeats the output section 192 pixels lower,
// so 96, 136 and 144 become 288, 328 and 336; a change of height in the first section has to move
// the second.
TEST (StyledAudioDeviceSelector, LaysOutItsRowsAt612)
{
    SelectorRig r;
    auto& s = r.s();
    EXPECT_EQ (s.getBounds(), juce::Rectangle<int> (0, 0, 612, 496)); // refreshes keep the size given
    const std::pair<juce::Component*, juce::Rectangle<int>> rows[] = {
        { &s.sampleRateLabel, { 16, 16, 132, 32 } },    { &s.sampleRateBox, { 160, 16, 260, 32 } },
        { &s.driverTypeBox, { 428, 16, 168, 32 } },     { &s.bufferSizeLabel, { 16, 56, 132, 32 } },
        { &s.bufferSizeBox, { 160, 56, 436, 32 } },     { &s.outputLabel, { 16, 96, 132, 32 } },
        { &s.testButton, { 518, 96, 78, 32 } },         { &s.outputDeviceBox, { 160, 96, 330, 32 } },
        { &s.outputChannelsLabel, { 16, 136, 132, 32 } }, { &s.outputChannelsViewport, { 168, 144, 422, 128 } },
        { &s.inputLabel, { 16, 288, 132, 32 } },        { &s.inputLevelMeter, { 486, 292, 110, 24 } },
        { &s.inputDeviceBox, { 160, 288, 298, 32 } },   { &s.inputChannelLabel, { 16, 328, 132, 32 } },
        { &s.inputChannelsViewport, { 168, 336, 422, 128 } },
    };
    for (const auto& [c, bounds] : rows)
        EXPECT_EQ (c->getBounds(), bounds) << c->getName();
    EXPECT_EQ (s.getOutputChannelsArea(), juce::Rectangle<int> (160, 136, 438, 144));
    EXPECT_EQ (s.getInputChannelsArea(), juce::Rectangle<int> (160, 328, 438, 144));
    EXPECT_EQ (s.sampleRateLabel.getText(), "Sample rate");
    EXPECT_EQ (s.inputChannelLabel.getText(), "Input channel");
    EXPECT_EQ (s.testButton.getButtonText(), "TEST");
    for (auto* c : std::initializer_list<juce::Component*> { &s.testButton, &s.sampleRateBox, &s.driverTypeBox,
                                                             s.inputChannelGrid.getToggle (0) })
        EXPECT_TRUE (c->getProperties().contains ("orv_hover_animator")) << c->getName();
    EXPECT_EQ (s.inputChannelGrid.getToggle (1)->getProperties()["channelIndex"], juce::var (1));

    // On its own (no panel yet) it is never narrower than its channel areas.
    TypeSpec empty;
    empty.devices.clear();
    juce::AudioDeviceManager dm;
    // types returns a function that installs the fake drivers on a manager, so it is called at
    // once with this one.
    fakeaudio::types ({ empty }) (dm);
    SettingsLookAndFeel look;
    StyledAudioDeviceSelector bare (dm, -3, 0, &look, nullptr);
    // The size follows from the input channel area at 160, 328: 160 + 438 = 598 wide and 328 + 144
    // = 472 high.
    EXPECT_EQ (bare.getWidth(), 598);
    EXPECT_EQ (bare.getHeight(), 472);
}
