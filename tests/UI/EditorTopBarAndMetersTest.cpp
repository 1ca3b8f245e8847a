// The top bar (captions, value read-outs, mono/stereo, the TUNER icon) and the meters
// (ballistics, idle decay, drawing).
#include "EditorTestSupport.h"

#include "UI/InfoCard.h"

#include <cmath>

using namespace edtest;

using EditorTopBar = EditorFixture;

TEST_F (EditorTopBar, CaptionsShowTheValueWhileDraggedThenTheTitle)
{
    EXPECT_EQ (editor->getInputCaption().getText(), "INPUT");
    EXPECT_EQ (editor->getGateCaption().getText(), "GATE");
    EXPECT_EQ (editor->getOutputCaption().getText(), "OUTPUT");

    auto& knob = editor->getGateKnob();
    // Calling an empty std::function throws, so the callback is required to be set before it is
    // used.
    ASSERT_TRUE (knob.onDragStart);
    knob.onDragStart();
    // Synchronous notification updates the caption before the next line reads it.
    knob.setValue (-30.0, juce::sendNotificationSync);
    const auto shown = editor->getGateCaption().getText();
    EXPECT_EQ (shown, processor->getValueTreeState().getParameter ("gateThreshold")->getCurrentValueAsText());
    knob.onDragEnd();
    // 2500 / 16 is 156 in whole numbers, less 2 gives 154 ticks, or 2464 ms: just inside the hold.
    tick (*editor, clock, 2500 / 16 - 2);
    EXPECT_EQ (editor->getGateCaption().getText(), shown) << "held for 2.5 s";
    // 60 more ticks bring the total to 214, or 3424 ms, well past the hold. The title must be back
    // at full opacity by then.
    tick (*editor, clock, 60);
    EXPECT_EQ (editor->getGateCaption().getText(), "GATE");
    EXPECT_FLOAT_EQ (editor->getGateCaption().getAlpha(), 1.0f);
}

TEST_F (EditorTopBar, MonoStereoButtonFollowsTheParameterAndTheLayout)
{
    processor->timerCallback(); // the first tick's default preset, before the clicks
    auto& button = editor->getMonoStereoButton();
    ASSERT_TRUE (button.isEnabled()); // stereo in and out
    // The starting state is read, not assumed, so the test holds for either default.
    const bool startsStereo = raw (*processor, "monoStereoMode") >= 0.5f;
    EXPECT_EQ (button.getButtonText(), startsStereo ? "S" : "M");
    button.triggerClick();
    // triggerClick posts a message instead of clicking at once, so the queue has to run before the
    // parameter changes.
    testutil::pumpMessages (20);
    EXPECT_EQ (raw (*processor, "monoStereoMode") >= 0.5f, ! startsStereo);
    EXPECT_EQ (button.getButtonText(), startsStereo ? "M" : "S");

    // Host automation comes back through the fan-out.
    parameter ("monoStereoMode").setValueNotifyingHost (1.0f);
    pumpPoller (*editor);
    EXPECT_EQ (button.getButtonText(), "S");

    // The editor is closed while the bus layout changes, and the new one reads the layout as it
    // opens.
    editor.reset();
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor->setBusesLayout (mono));
    reopen();
    EXPECT_FALSE (editor->getMonoStereoButton().isEnabled());
    // The parameter was last set to 1, which showed S in stereo. With one channel in and out, the
    // layout wins and the button shows M.
    EXPECT_EQ (editor->getMonoStereoButton().getButtonText(), "M");
}

TEST_F (EditorTopBar, NoTunerIconWhileTheInfoCardIsOpen)
{
    auto tunerArea = [this]
    {
        // The whole editor is painted and then cropped, because a snapshot of the button alone
        // would miss what the editor draws over it.
        const auto image = paint (*editor);
        return image.getClippedImage (editor->getTunerButton().getBounds()).createCopy();
    };
    auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    // The editor draws the icon over the button, so it shows with the button hidden too.
    editor->getTunerButton().setVisible (false);
    const auto withIcon = tunerArea();
    editor->toggleInfoCard();
    editor->getInfoCard()->setVisible (false); // look under the card
    const auto underCard = tunerArea();
    int differing = 0;
    for (int y = 0; y < withIcon.getHeight(); ++y)
        for (int x = 0; x < withIcon.getWidth(); ++x)
            differing += underCard.getPixelAt (x, y) != withIcon.getPixelAt (x, y) ? 1 : 0;
    // A count above 50 asks for the icon as a whole to be gone and is not met by a few edge
    // pixels.
    EXPECT_GT (differing, 50) << "no icon while the card is open";
    editor->toggleInfoCard();
    // Closing the card has to restore the area pixel for pixel.
    EXPECT_TRUE (same (tunerArea(), withIcon));
}

TEST_F (EditorTopBar, SelectorKeysAreDarkAndOnlyTheTunerLightensWhenOn)
{
    // Below the letters, inside the rounded keys.
    auto keyColour = [this] (juce::Button& b)
    {
        const auto at = b.getBounds().getCentre().withY (b.getBottom() - 5);
        return paint (*editor).getPixelAt (at.x, at.y);
    };
    auto& tuner = editor->getTunerButton();
    auto& monoStereo = editor->getMonoStereoButton();
    const juce::Colour idle (0xFF383838);
    EXPECT_EQ (keyColour (tuner), idle);
    EXPECT_EQ (keyColour (monoStereo), idle);

    // Without a notification no click handler runs, so the key is drawn as lit while the tuner
    // stays closed.
    tuner.setToggleState (true, juce::dontSendNotification);
    EXPECT_GT (keyColour (tuner).getBrightness(), idle.getBrightness()) << "a lit TUNER key";
    monoStereo.setToggleState (! monoStereo.getToggleState(), juce::dontSendNotification);
    EXPECT_EQ (keyColour (monoStereo), idle) << "mono/stereo shows its state by its letter only";
}

TEST_F (EditorTopBar, KnobsResetOnAltClickAndDoubleClickAndNeverJumpOnAClick)
{
    auto& knob = editor->getInputKnob();
    auto& gain = parameter ("inputGain");
    const float defaultValue = gain.getDefaultValue();
    const auto centre = knob.getLocalBounds().getCentre().toFloat();

    // The value is moved away from the default so that both a jump and a reset would show.
    gain.setValueNotifyingHost (0.9f);
    knob.mouseDown (mouseEvent (knob, centre, leftButton()));
    knob.mouseUp (mouseEvent (knob, centre, juce::ModifierKeys()));
    EXPECT_FLOAT_EQ (gain.getValue(), 0.9f) << "a plain click moves nothing";

    const auto alt = leftButton (juce::ModifierKeys::altModifier);
    knob.mouseDown (mouseEvent (knob, centre, alt));
    knob.mouseUp (mouseEvent (knob, centre, alt.withoutMouseButtons()));
    EXPECT_NEAR (gain.getValue(), defaultValue, 1e-6f);

    // The alt click left the gain at its default, so it is moved again; otherwise the double-click
    // check would pass with no reset at all.
    gain.setValueNotifyingHost (0.2f);
    knob.mouseDoubleClick (mouseEvent (knob, centre, leftButton(), 2));
    EXPECT_NEAR (gain.getValue(), defaultValue, 1e-6f);
}

TEST (MeterBallistics, HoldRiseFallAndSnap)
{
    using E = OrvVixAmpAudioProcessorEditor;
    const float dt = 1.0f / 60.0f;

    float hold = 0.0f;
    // The 40 ms attack alone would rise 1 - e^(-1/40) = 0.0247 in a millisecond: capped at 0.024.
    EXPECT_NEAR (E::meterBallistics (0.001f, 0.0f, 1.0f, hold), 0.024f, 1e-6f) << "rise at most 24 per second";
    // The rise has also filled the hold time, in seconds, through the reference argument.
    EXPECT_FLOAT_EQ (hold, 0.1f);

    // From the top with silence: held for 0.1 s, then at most 5 per second down.
    float level = 1.0f;
    hold = 0.0f;
    // A call with the level already at its target fills the hold time again before the silence
    // starts.
    level = E::meterBallistics (dt, level, 1.0f, hold);
    int heldTicks = 0;
    while (true)
    {
        const float next = E::meterBallistics (dt, level, 0.0f, hold);
        if (next < level)
        {
            // The limit for one tick is 5 / 60, about 0.083, with a small allowance for float
            // rounding.
            EXPECT_GE (next, level - 5.0f * dt - 1e-6f);
            break;
        }
        ++heldTicks;
    }
    // The expected count is 0.1 x 60 = 6 ticks, and one either side is accepted.
    EXPECT_GE (heldTicks, 5); // 0.1 s at 60 Hz, give or take float rounding
    EXPECT_LE (heldTicks, 7);
    // With no hold time left the level may fall at once. The distance of 0.001 is inside the snap
    // range, so the result is exactly the target.
    hold = 0.0f;
    EXPECT_EQ (E::meterBallistics (dt, 0.501f, 0.5f, hold), 0.5f) << "snap within 0.002";
    // A level or target that is not finite must give 0, since a NaN kept as the level would carry
    // over into later ticks.
    EXPECT_EQ (E::meterBallistics (dt, NAN, INFINITY, hold), 0.0f);
}

TEST_F (EditorTopBar, IdleMetersFallFromTheSecondTickAndReachZero)
{
    testutil::prepare (*processor, 48000.0, 256);
    juce::AudioBuffer<float> b (2, 256);
    juce::MidiBuffer midi;
    for (int k = 0; k < 20; ++k)
    {
        for (int i = 0; i < 256; ++i)
            b.setSample (0, i, 0.5f * std::sin ((float) i * 0.1f)), b.setSample (1, i, 0.5f * std::sin ((float) i * 0.1f));
        processor->processBlock (b, midi);
    }
    tick (*editor, clock); // sees the new samples
    const float peak0 = processor->getInputPeakLevel();
    ASSERT_GT (peak0, 0.1f);
    tick (*editor, clock); // first idle tick: held
    EXPECT_EQ (processor->getInputPeakLevel(), peak0);
    tick (*editor, clock); // second: falls
    // The factor per tick is e^(-2/15), about 0.875.
    EXPECT_NEAR (processor->getInputPeakLevel(), peak0 * std::exp (-2.0f / 15.0f), 1e-6f);
    tick (*editor, clock, 200);
    // By decay alone, 200 ticks would still leave a few trillionths of the peak, so an exact 0
    // means that small values are cut off. The processor's two levels and the one the editor shows
    // must all arrive there.
    EXPECT_EQ (processor->getInputPeakLevel(), 0.0f);
    EXPECT_EQ (processor->getInputMeterLevel(), 0.0f);
    EXPECT_EQ (editor->getInputMeterLevel(), 0.0f);
    processor->releaseResources();
}

TEST (MeterPaint, TrackRedTopWhiteBodyAndAlpha)
{
    juce::Image image (juce::Image::ARGB, 8, 88, true);
    {
        // The inner scope destroys the Graphics before pixels are read, so the drawing has been
        // completed.
        juce::Graphics g (image);
        OrvVixAmpAudioProcessorEditor::paintMeter (g, { 0.0f, 0.0f, 8.0f, 88.0f }, 0.0f);
    }
    EXPECT_EQ (image.getPixelAt (4, 44), juce::Colour (0xff2d2d2d));

    // The image is cleared between levels so that nothing from the previous drawing shows through
    // the next.
    image.clear (image.getBounds());
    {
        juce::Graphics g (image);
        OrvVixAmpAudioProcessorEditor::paintMeter (g, { 0.0f, 0.0f, 8.0f, 88.0f }, 1.0f);
    }
    // One sample near the top and one in the lower part of a full bar: the top is red, the body
    // white.
    const auto top = image.getPixelAt (4, 4), body = image.getPixelAt (4, 60);
    EXPECT_EQ (top, juce::Colour (0xffc01c2c));
    EXPECT_EQ (body, juce::Colours::white);

    image.clear (image.getBounds());
    {
        juce::Graphics g (image);
        OrvVixAmpAudioProcessorEditor::paintMeter (g, { 0.0f, 0.0f, 8.0f, 88.0f }, 0.5f);
    }
    // Half a bar: white at alpha 0.18 + 0.82 x 0.5 over the dark track; the top half is track.
    const auto expected = juce::Colour (0xff2d2d2d).overlaidWith (juce::Colours::white.withAlpha (0.59f));
    // Row 70 lies in the filled lower half and row 20 in the empty upper half. Blending gives a
    // red of about 45 + 0.59 x 210 = 169, and a difference of 2 is allowed for rounding.
    EXPECT_NEAR (image.getPixelAt (4, 70).getRed(), expected.getRed(), 2);
    EXPECT_EQ (image.getPixelAt (4, 20), juce::Colour (0xff2d2d2d));
}
