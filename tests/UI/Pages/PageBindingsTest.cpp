// Each control writes its own parameter and nothing else, in one gesture; switches over art
// toggle once per press; lamps and images follow their parameters.
#include "PageTestSupport.h"

using namespace pagetest;

namespace
{
// One row of a binding test: the parameter a control should write, and how to drag that control.
struct KnobCase
{
    const char* parameterId;
    juce::Slider* knob;
    // Set for bars that are dragged sideways; rows that leave it out are dragged upwards.
    bool horizontal = false;
};

// Drags every knob a little and checks that only its parameter moved, inside one gesture.
void expectEachKnobWritesOnlyItsParameter (PageFixture& f, const std::vector<KnobCase>& cases)
{
    for (const auto& c : cases)
    {
        // A new watch for each control starts from zero counts, so a write by an earlier control
        // cannot hide or cause a failure.
        ParameterWatch watch (*f.processor);
        // Moves 40 pixels to the right for a bar, or 40 pixels up for a knob, since y grows
        // downwards.
        drag (*c.knob, c.horizontal ? 40.0f : 0.0f, c.horizontal ? 0.0f : -40.0f);
        EXPECT_EQ (watch.touched(), std::set<juce::String> { c.parameterId }) << c.parameterId;
        const auto counts = watch.of (c.parameterId);
        EXPECT_EQ (counts.begins, 1) << c.parameterId;
        EXPECT_EQ (counts.ends, 1) << c.parameterId;
        // A drag may reach the parameter in several steps, so the number of changes has just a
        // lower bound, while begin and end must each come once.
        EXPECT_GE (counts.changes, 1) << c.parameterId;
    }
}
} // namespace

using PageBindings = PageFixture;

TEST_F (PageBindings, PedalAndRackKnobsWriteOnlyTheirParameters)
{
    auto& p = pedals();
    // The position in this list is the knob's index in the view, so a new or moved knob needs its
    // name at the same place.
    const char* pedalIds[] { "snapPedalSensitivity", "snapPedalOutput", "snapPedalSnap", "elegantePedalDrive",
                             "elegantePedalTone", "elegantePedalLevel", "elegantePedalBite", "morsoPedalDrive",
                             "morsoPedalLevel" };
    std::vector<KnobCase> cases;
    for (int i = 0; i < PedalsView::knobCount; ++i)
        cases.push_back ({ pedalIds[i], &p.getKnob (i) });

    const char* rackIds[] { "delayRackFeedback", "delayRackModDepth", "delayRackMix", "delayRackLevel",
                            "reverbRackPredelay", "reverbRackDecay", "reverbRackHpf", "reverbRackLpf",
                            "reverbRackMix", "reverbRackTail", "chorusRackRate", "chorusRackDepth", "chorusRackMix" };
    // Knob 0, the delay time, is left out, so the names are shifted by one: knob 1 takes
    // rackIds[0] and knob 13 takes rackIds[12].
    for (int i = 1; i < SFXView::knobCount; ++i)
        cases.push_back ({ rackIds[i - 1], &rack().getKnob (i) });
    expectEachKnobWritesOnlyItsParameter (*this, cases);
}

TEST_F (PageBindings, CabKnobsAndBarsWriteOnlyTheirParameters)
{
    // With both sections on, touching an EQ slider writes only its band.
    set ("cabEqBypass", 0);
    set ("unmudOn", 1);
    settle();
    auto& c = cab();
    // The EQ and unmud sliders share one card and one index range: slider 5 is a band of the EQ,
    // slider 10 the unmud threshold.
    expectEachKnobWritesOnlyItsParameter (*this, { { "cab1Vol", &c.getKnob (0) },
                                                   { "cab1Delay", &c.getKnob (1) },
                                                   { "cab2Vol", &c.getKnob (2) },
                                                   { "cab2Delay", &c.getKnob (3) },
                                                   { "shortRoomMix", &c.getRoomBar(), true },
                                                   { "eq1k", &c.getEqCard()->getSlider (5) },
                                                   { "unmudThresh", &c.getEqCard()->getSlider (10) } });
}

TEST_F (PageBindings, AfterAChannelChangeTheKnobsAndTogglesDriveOnlyThatChannel)
{
    // Both lists follow the same knob order. The same nine knobs serve both channels, and just the
    // first two change their meaning, from two volumes to gain and bloom.
    const char* ch1[] { "ampCh1Vol1", "ampCh1Vol2", "ampCh1Bass", "ampCh1Mid", "ampCh1Treble",
                        "ampCh1Master", "ampCh1Output", "ampCh1Presence", "ampCh1Depth" };
    const char* ch2[] { "ampCh2Gain", "ampCh2Bloom", "ampCh2Bass", "ampCh2Mid", "ampCh2Treble",
                        "ampCh2Master", "ampCh2Output", "ampCh2Presence", "ampCh2Depth" };
    // Opened once ahead of the loop so that the card toggles can be clicked; another call inside
    // the loop would close the card again.
    amp().toggleAdvancedPanel();
    // Going back to the second channel at the end shows that a binding made earlier is neither
    // lost nor left attached twice.
    for (bool crunch : { true, false, true })
    {
        set ("channelSwitch", crunch ? 1.0f : 0.0f);
        settle();
        // Stops the test if the page has not followed, since each row below would then be compared
        // with the wrong channel's names.
        ASSERT_EQ (amp().isShowingChannel2(), crunch);
        std::vector<KnobCase> cases;
        for (int i = 0; i < AmpView::knobCount; ++i)
            cases.push_back ({ crunch ? ch2[i] : ch1[i], &amp().getKnob (i) });
        expectEachKnobWritesOnlyItsParameter (*this, cases);

        const juce::String prefix = crunch ? "ampCh2" : "ampCh1";
        // Five toggles belong to the channel shown, while "safeMode" is shared and must be written
        // from either one.
        const juce::String toggleIds[] { prefix + "HPF", prefix + "Djent", prefix + "Bright", prefix + "SagOn",
                                         prefix + "PowerAmp6L6", "safeMode" };
        const auto toggles = amp().cardToggles();
        for (size_t i = 0; i < toggles.size(); ++i)
        {
            ParameterWatch watch (*processor);
            click (*toggles[i]);
            EXPECT_EQ (watch.touched(), std::set<juce::String> { toggleIds[i] }) << toggleIds[i];
            EXPECT_EQ (watch.of (toggleIds[i]).begins, 1) << toggleIds[i];
        }
    }
    // The loop ends on the second channel, so these are the tooltips of that channel's knobs.
    EXPECT_EQ (amp().getKnob (0).getTooltip(), "7170 Gain");
    EXPECT_EQ (amp().getKnob (1).getTooltip(), "7170 Bloom");
    EXPECT_EQ (amp().getKnob (6).getTooltip(), "Amp Output (post power amp)");
}

// Host automation of "channelSwitch" while a bound control is held: the held control's
// gesture ends on its own parameter, and only then does the page rebind.
TEST_F (PageBindings, AChannelChangeWaitsWhileAKnobOrToggleIsHeld)
{
    amp().toggleAdvancedPanel();
    struct Case
    {
        juce::Component* control;
        const char* held;
        const char* other;
        // The vertical drag while held; 0 stands for a press and release without movement, as for
        // a toggle.
        float dy;
    };
    const Case cases[] { { &amp().getKnob (2), "ampCh1Bass", "ampCh2Bass", -30.0f },
                         { amp().cardToggles()[0], "ampCh1HPF", "ampCh2HPF", 0.0f } };
    for (const auto& c : cases)
    {
        // The previous case ends on the second channel, so each case has to go back to the first
        // before its control is pressed.
        set ("channelSwitch", 0);
        settle();
        ASSERT_FALSE (amp().isShowingChannel2());
        auto& control = *c.control;
        const auto start = centreOf (control);
        const auto to = start + juce::Point<float> (0, c.dy);
        ParameterWatch watch (*processor);
        // The press is sent by hand instead of through drag() or click(), because the channel must
        // change between press and release.
        control.mouseDown (uitest::mouseEvent (control, start, left()));
        {
            ScopedHeld held (control);
            set ("channelSwitch", 1);
            settle();
            // The parameter has already changed but the page still shows the old channel and
            // remembers that a change is due. Rebinding now would send the rest of the gesture to
            // the other channel.
            EXPECT_FALSE (amp().isShowingChannel2()) << c.held;
            EXPECT_TRUE (amp().isChannelChangePending()) << c.held;
            if (c.dy != 0.0f)
                control.mouseDrag (uitest::mouseEvent (control, to, left(), 1, true, start));
        }
        const auto release = uitest::mouseEvent (control, to, left(), 1, c.dy != 0.0f, start);
        // The control gets the release before the page does, so its gesture is closed on the old
        // parameter before the page rebinds. The other order would rebind in the middle of the
        // gesture.
        control.mouseUp (release);
        amp().mouseUp (release); // the page listens to its controls' releases

        EXPECT_TRUE (amp().isShowingChannel2()) << c.held;
        EXPECT_FALSE (amp().isChannelChangePending()) << c.held;
        EXPECT_EQ (watch.of (c.held).begins, 1) << c.held;
        EXPECT_EQ (watch.of (c.held).ends, 1) << c.held;
        // Counts cannot be negative, so a sum of 0 means that the other channel's parameter saw no
        // begin, end or change.
        EXPECT_EQ (watch.of (c.other).begins + watch.of (c.other).ends + watch.of (c.other).changes, 0) << c.held;
    }
}

TEST_F (PageBindings, AmpHotspotAndChannelButton)
{
    set ("tabBypassAmp", 0);
    auto& hotspot = amp().getBypassHotspot();
    {
        // A right click on the hotspot must not write anything. This watch ends with its block,
        // and the left click gets its own.
        ParameterWatch watch (*processor);
        hotspot.mouseDown (uitest::mouseEvent (hotspot, centreOf (hotspot),
                                               juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
        EXPECT_TRUE (watch.touched().empty());
    }
    ParameterWatch watch (*processor);
    hotspot.mouseDown (uitest::mouseEvent (hotspot, centreOf (hotspot), left()));
    EXPECT_EQ (raw ("tabBypassAmp"), 1.0f);
    EXPECT_EQ (watch.touched(), std::set<juce::String> { "tabBypassAmp" });
    EXPECT_EQ (watch.of ("tabBypassAmp").begins, 1);

    // The channel button writes one gesture; the page follows only through the fan-out.
    set ("channelSwitch", 0);
    settle();
    editor->getParameterPoller().stopTimer(); // the fan-out runs by hand below
    // Drops the bypass press and the channel reset above from the record, so that what follows
    // counts the button alone.
    watch.reset();
    // triggerClick() posts the click as a message, so the parameter is not written until the loop
    // has been pumped.
    amp().getChannelButton().triggerClick();
    uitest::pumpMessages (30);
    EXPECT_EQ (watch.touched(), std::set<juce::String> { "channelSwitch" });
    EXPECT_EQ (watch.of ("channelSwitch").begins, 1);
    // The parameter is written but the page still shows the first channel, because the stopped
    // poller has not passed the change on. One manual pump then does it.
    EXPECT_FALSE (amp().isShowingChannel2());
    edtest::pumpPoller (*editor);
    EXPECT_TRUE (amp().isShowingChannel2());
}

TEST_F (PageBindings, RackLampsToggleOncePerPressAndShowTheirState)
{
    struct LampCase
    {
        const char* parameterId;
        juce::Component* lamp;
        // Whether the lamp is lit at the parameter's on value; false for the modulation mode,
        // whose lamp is lit at the off value.
        bool litWhenOn;
    };
    auto& r = rack();
    const LampCase cases[] { { "delayRackOn", r.getDelayPower(), true },
                             { "delayRackSync", r.getDelaySync(), true },
                             { "delayRackModMode", r.getDelayModType(), false }, // lit for "Chorus"
                             { "delayRackStereoMode", r.getDelayStereo(), true },
                             { "reverbRackOn", r.getReverbPower(), true },
                             { "chorusRackOn", r.getChorusPower(), true } };
    for (const auto& c : cases)
    {
        // The press is judged against the value found, so the test does not depend on the defaults
        // of these parameters.
        const bool before = raw (c.parameterId) > 0.5f;
        ParameterWatch watch (*processor);
        // The press alone must toggle; no release is sent.
        c.lamp->mouseDown (uitest::mouseEvent (*c.lamp, centreOf (*c.lamp), left()));
        settle();
        EXPECT_EQ (raw (c.parameterId) > 0.5f, ! before) << c.parameterId;
        EXPECT_EQ (watch.touched(), std::set<juce::String> { c.parameterId }) << c.parameterId;
        EXPECT_EQ (watch.of (c.parameterId).begins, 1) << c.parameterId;

        for (bool on : { false, true })
        {
            set (c.parameterId, on ? 1.0f : 0.0f);
            settle();
            const auto image = edtest::paint (*c.lamp);
            // An unlit lamp draws nothing, so the alpha of its centre pixel tells whether it is
            // lit. For the modulation mode at 0, on and litWhenOn are both false, they match, and
            // the lamp must be drawn.
            const bool drawn = image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2).getAlpha() > 0;
            EXPECT_EQ (drawn, on == c.litWhenOn) << c.parameterId << " " << on;
        }
    }
}

TEST_F (PageBindings, ChorusPositionDrawsItsOffAndOnImages)
{
    auto* button = rack().getChorusPosition();
    set ("chorusRackPrePost", 0);
    settle();
    const auto pre = edtest::paint (*button);
    set ("chorusRackPrePost", 1);
    settle();
    const auto post = edtest::paint (*button);

    // "Pre" shows the off lamp, "Post" the on lamp; one of the two is always drawn.
    auto drawn = [&] (const char* resource)
    {
        // Same size as the button and cleared to transparent, so the reference can be compared
        // with the painted button pixel by pixel.
        juce::Image image (juce::Image::ARGB, button->getWidth(), button->getHeight(), true);
        juce::Graphics g (image);
        orvLAB::ui::pages::drawStretched (g, orvLAB::ui::pages::loadPageImage (resource), image.getBounds().toFloat());
        return image;
    };
    const auto offLamp = drawn ("VIX_RACK_CHO_LED_OFF_png"), onLamp = drawn ("VIX_RACK_CHO_LED_ON_png");
    // If both images looked alike, the comparisons below would pass with the wrong lamp, so this
    // has to hold first.
    ASSERT_GT (differingPixels (offLamp, onLamp, offLamp.getBounds()), 0);
    EXPECT_EQ (differingPixels (pre, offLamp, pre.getBounds()), 0);
    EXPECT_EQ (differingPixels (post, onLamp, post.getBounds()), 0);
    ParameterWatch watch (*processor);
    button->mouseDown (uitest::mouseEvent (*button, centreOf (*button), left()));
    settle();
    EXPECT_EQ (raw ("chorusRackPrePost"), 0.0f);
    EXPECT_EQ (watch.of ("chorusRackPrePost").begins, 1);
}

TEST_F (PageBindings, FootswitchesLedsAndThePressedImage)
{
    auto& p = pedals();
    const char* ids[] { "snapPedalOn", "elegantePedalOn", "morsoPedalOn" };
    for (int i = 0; i < 3; ++i)
    {
        set (ids[i], 0);
        settle();
        auto& footswitch = p.getFootswitch (i);
        auto& led = *p.getLed (i);
        // Checked at the centre pixel: a dark LED leaves it fully transparent.
        EXPECT_EQ (edtest::paint (led).getPixelAt (led.getWidth() / 2, led.getHeight() / 2).getAlpha(), 0) << i;

        ParameterWatch watch (*processor);
        edtest::click (footswitch);
        EXPECT_EQ (raw (ids[i]), 1.0f) << i;
        EXPECT_EQ (watch.touched(), std::set<juce::String> { ids[i] });
        EXPECT_GT (edtest::paint (led).getPixelAt (led.getWidth() / 2, led.getHeight() / 2).getAlpha(), 0) << i;

        // A click on the LED is a click on the footswitch.
        led.mouseDown (uitest::mouseEvent (led, centreOf (led), left()));
        settle();
        EXPECT_EQ (raw (ids[i]), 0.0f) << i;

        // A host change lights the LED without a click.
        set (ids[i], 1);
        settle();
        // Reads the switch and not the parameter, to show that a host change reaches the
        // footswitch as well.
        EXPECT_TRUE (footswitch.getToggleState()) << i;
    }

    // The pressed image shows only while the switch is held down.
    auto& snap = p.getFootswitch (0);
    const auto area = snap.getBounds();
    snap.setState (juce::Button::buttonNormal); // an LED click flashes its switch down for 100 ms
    const auto up = edtest::paint (p);
    snap.setState (juce::Button::buttonDown);
    const auto down = edtest::paint (p);
    snap.setState (juce::Button::buttonNormal);
    const auto released = edtest::paint (p);
    EXPECT_GT (differingPixels (up, down, area), 0);
    // The same number of differing pixels on the whole page as inside the switch means that
    // nothing outside the switch changed.
    EXPECT_EQ (differingPixels (up, down, p.getLocalBounds()), differingPixels (up, down, area));
    EXPECT_EQ (differingPixels (up, released, p.getLocalBounds()), 0);
}

TEST_F (PageBindings, MorsoModeFlipsOnAnyButtonInOneGesture)
{
    auto* mode = pedals().getMorsoTypeSwitch();
    for (auto button : { juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier,
                         juce::ModifierKeys::middleButtonModifier })
    {
        // Read again in each pass, since every press flips the value the last one left: from 0 the
        // three buttons give 1, 0 and 1.
        const float before = raw ("morsoPedalType");
        ParameterWatch watch (*processor);
        mode->mouseDown (uitest::mouseEvent (*mode, centreOf (*mode), juce::ModifierKeys (button)));
        EXPECT_EQ (raw ("morsoPedalType"), before > 0.5f ? 0.0f : 1.0f);
        EXPECT_EQ (watch.touched(), std::set<juce::String> { "morsoPedalType" });
        EXPECT_EQ (watch.of ("morsoPedalType").begins, 1);
        EXPECT_EQ (watch.of ("morsoPedalType").ends, 1);
    }
}

TEST_F (PageBindings, ALedReportsItsFootswitchParameterForAaxOnlyWhileEnabled)
{
    auto& led = *pedals().getLed (0);
    auto& footswitch = pedals().getFootswitch (0);
    // The number is just a marker: the LED must return the index stored on its footswitch, not one
    // of its own.
    footswitch.getProperties().set (orvAaxAutomationParameter, 42);
    EXPECT_EQ (led.getParameterIndexAt ({}), 42);
    footswitch.setEnabled (false);
    // With the footswitch disabled the LED answers -1, which tells the host that there is no
    // parameter at this point.
    EXPECT_EQ (led.getParameterIndexAt ({}), -1);
}
