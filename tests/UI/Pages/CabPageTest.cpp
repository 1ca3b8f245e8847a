// The cab page: the blend readout and memory, RANDO, the EQ switch, the UNMUD glow, drag
// distances and the knobs' value hints.
#include "PageTestSupport.h"

#include "DSP/BuiltInCabIrs.h"

using namespace pagetest;

namespace
{
// Two ways to change the cabs' power. setPower moves just the parameters and lets them settle;
// applyPreset adds the refresh of all views, and the tests below expect the page to store, force
// or restore the blend after that refresh.
struct CabPage : PageFixture
{
    void setPower (bool cab1, bool cab2)
    {
        set ("cab1On", cab1 ? 1.0f : 0.0f);
        set ("cab2On", cab2 ? 1.0f : 0.0f);
        settle();
    }

    // What a preset load ends with: the editor's refresh of all views.
    void applyPreset (bool cab1, bool cab2)
    {
        // The powers go in first, because the refresh has to find the new states already set.
        setPower (cab1, cab2);
        editor->refreshAllViews();
    }

    // Reads the parameter, not the bar. The two may differ: with both cabs off the bar stands at
    // 0.5 while the parameter keeps its value.
    float blend() { return raw ("cabBlend"); }
};
} // namespace

// The single-cab wording belongs to the exact ends. 0.999 rounds to 100 but still reads as a pair,
// "0% / 100%".
TEST (CabReadout, EveryStepShowsItsOwnFigures)
{
    EXPECT_EQ (CabView::blendReadoutText (0.0f), "100% CAB 1");
    EXPECT_EQ (CabView::blendReadoutText (1.0f), "100% CAB 2");
    EXPECT_EQ (CabView::blendReadoutText (0.25f), "75% / 25%");
    EXPECT_EQ (CabView::blendReadoutText (0.5f), "50% / 50%");
    EXPECT_EQ (CabView::blendReadoutText (0.33f), "67% / 33%");
    EXPECT_EQ (CabView::blendReadoutText (0.999f), "0% / 100%");
    // Most hundredths have no exact float. 0.29f lies just below 0.29, so cutting off the fraction
    // instead of rounding could show 28%.
    for (int k = 1; k < 100; ++k)
    {
        const float v = (float) k / 100.0f;
        EXPECT_EQ (CabView::blendReadoutText (v), juce::String (100 - k) + "% / " + juce::String (k) + "%") << k;
    }
}

// refreshBlendSlider changes what the bar and readout show, not the parameter: with one cab on
// they go to that cab's end, with none to the middle. In those three states the bar is also
// disabled.
TEST_F (CabPage, TheBlendBarShowsWhatThePowerStatesAllow)
{
    struct Case
    {
        bool cab1, cab2;
        double shown;
        bool enabled;
    };
    // Set once, ahead of all rows, so a row that wrote its shown value into the parameter would
    // fail the 0.3 check.
    set ("cabBlend", 0.3f);
    for (const auto& c : { Case { true, true, 0.3, true }, Case { true, false, 0.0, false },
                           Case { false, true, 1.0, false }, Case { false, false, 0.5, false } })
    {
        setPower (c.cab1, c.cab2);
        cab().refreshBlendSlider();
        EXPECT_NEAR (cab().getBlendBar().getValue(), c.shown, 1e-6) << c.cab1 << c.cab2;
        EXPECT_EQ (cab().getBlendBar().isEnabled(), c.enabled) << c.cab1 << c.cab2;
        EXPECT_EQ (cab().getBlendReadout().getText(), CabView::blendReadoutText ((float) c.shown));
        EXPECT_NEAR (blend(), 0.3f, 1e-6); // the parameter keeps its own value
    }
}

// Unlike refreshBlendSlider alone, the full refresh does write the parameter when one cab is left:
// 0 for cab 1, 1 for cab 2. The user's mix waits in savedBlend and returns when both cabs are on
// again, here 0.3 to 0 and back to 0.3.
TEST_F (CabPage, TheBlendIsRememberedWhileOneCabPlays)
{
    applyPreset (true, true);
    set ("cabBlend", 0.3f);
    applyPreset (true, false);
    EXPECT_EQ (blend(), 0.0f);
    EXPECT_NEAR (cab().savedBlend, 0.3f, 1e-6);
    EXPECT_FALSE (cab().getBlendBar().isEnabled());
    EXPECT_EQ (cab().getBlendReadout().getText(), "100% CAB 1");

    applyPreset (true, true);
    EXPECT_NEAR (blend(), 0.3f, 1e-6);
    EXPECT_TRUE (cab().getBlendBar().isEnabled());

    applyPreset (false, true);
    EXPECT_EQ (blend(), 1.0f);
    EXPECT_EQ (cab().getBlendReadout().getText(), "100% CAB 2");

    // Both cabs come back on first, which restores the old mix; 0.6 then replaces it as the value
    // the next step must keep.
    applyPreset (true, true);
    set ("cabBlend", 0.6f);
    // With no cab on there is no end to force, so the parameter stays at 0.6 and just the bar and
    // its readout go to the middle.
    applyPreset (false, false);
    EXPECT_NEAR (blend(), 0.6f, 1e-6);
    EXPECT_EQ (cab().getBlendBar().getValue(), 0.5);
    EXPECT_FALSE (cab().getBlendBar().isEnabled());
    EXPECT_EQ (cab().getBlendReadout().getText(), "50% / 50%");
}

// The counterpart of the preset case: cab 2 goes off by a click, with no refresh of all views, so
// the bar stays enabled and the parameter is not forced to 0.
TEST_F (CabPage, APowerClickChangesNeitherTheBlendNorTheBar)
{
    applyPreset (true, true);
    set ("cabBlend", 0.4f);
    settle();
    edtest::click (cab().getPowerButton (2));
    EXPECT_EQ (raw ("cab2On"), 0.0f);
    settle();
    EXPECT_TRUE (cab().getBlendBar().isEnabled());
    EXPECT_NEAR (blend(), 0.4f, 1e-6);
}

// The arguments are the list's length, the current entry and an entry to avoid. Entries count from
// 1, so an avoid value of 0 rules nothing out. With one entry or none there is nothing new to pick
// and the result is empty.
TEST (CabRando, PicksAreNeverTheCurrentOrTheAvoidedEntry)
{
    EXPECT_FALSE (CabView::pickRandomCab (1, 1, 0).has_value());
    EXPECT_FALSE (CabView::pickRandomCab (0, 1, 0).has_value());
    EXPECT_EQ (CabView::pickRandomCab (2, 1, 0), 2);
    EXPECT_EQ (CabView::pickRandomCab (2, 2, 2), 1); // the avoid rule drops when nothing is left
    // Five entries without 3 and 4 leave 1, 2 and 5. Fixed seeds try many draws and still let a
    // failure be repeated.
    for (unsigned seed = 1; seed <= 200; ++seed)
    {
        CabView::seedRandomEngineForTest (seed);
        const auto pick = CabView::pickRandomCab (5, 3, 4);
        ASSERT_TRUE (pick.has_value());
        EXPECT_NE (*pick, 3);
        EXPECT_NE (*pick, 4);
        EXPECT_GE (*pick, 1);
        EXPECT_LE (*pick, 5);
    }
}

// Each round starts from the previous round's picks, so the indices are read again before every
// click.
TEST_F (CabPage, RandoChangesBothSlotsToDifferentNewCabs)
{
    auto& s1 = *cab().getSelector (1);
    auto& s2 = *cab().getSelector (2);
    for (unsigned seed = 1; seed <= 40; ++seed)
    {
        CabView::seedRandomEngineForTest (seed);
        const int before1 = s1.getSelectedIndex(), before2 = s2.getSelectedIndex();
        cab().getRandoButton().triggerClick();
        // triggerClick posts the click as a message, so nothing has changed until the messages are
        // pumped.
        uitest::pumpMessages (5);
        EXPECT_NE (s1.getSelectedIndex(), before1);
        EXPECT_NE (s2.getSelectedIndex(), before2);
        EXPECT_NE (s1.getSelectedIndex(), s2.getSelectedIndex());
        EXPECT_EQ (raw ("cab1Index"), (float) s1.getSelectedIndex());
        EXPECT_EQ (raw ("cab2Index"), (float) s2.getSelectedIndex());
        // A start time of 0 means no flash, so this shows that RANDO flashed the slot.
        EXPECT_NE (s1.getFlashStart(), 0u);
    }
}

// A list of one has no other entry to pick, as pickRandomCab (1, 1, 0) shows. Slot 1 must keep its
// user IR and its mode, and this must not stop slot 2 from changing.
TEST_F (CabPage, RandoLeavesAOneIrUserSlotAlone)
{
    processor->setUserIRBank (bankOf ({ "Only" }));
    auto& s1 = *cab().getSelector (1);
    s1.showUserIr (1);
    const int before2 = cab().getSelector (2)->getSelectedIndex();
    CabView::seedRandomEngineForTest (7);
    cab().randomizeCabs();
    EXPECT_TRUE (s1.isInUserMode());
    EXPECT_EQ (s1.getSelectedIndex(), 1);
    EXPECT_EQ (processor->getUserCabIrIndex (1), 1);
    EXPECT_NE (cab().getSelector (2)->getSelectedIndex(), before2);
}

// With two entries, each slot can only move to the one the other holds, so the result is a swap
// whatever the seed. The avoid rule must not block it, and slot 2 must be judged by where it stood
// before the draw.
TEST_F (CabPage, RandoSwapsTwoCabs)
{
    processor->setUserIRBank (bankOf ({ "a", "b" }));
    auto& s1 = *cab().getSelector (1);
    auto& s2 = *cab().getSelector (2);
    s1.showUserIr (1);
    s2.showUserIr (2);
    for (unsigned seed : { 1u, 2u, 3u })
    {
        CabView::seedRandomEngineForTest (seed);
        const int before1 = s1.getSelectedIndex(), before2 = s2.getSelectedIndex();
        cab().randomizeCabs();
        EXPECT_EQ (s1.getSelectedIndex(), before2) << seed;
        EXPECT_EQ (s2.getSelectedIndex(), before1) << seed;
        EXPECT_EQ (processor->getUserCabIrIndex (1), before2);
        EXPECT_EQ (processor->getUserCabIrIndex (2), before1);
    }
}

TEST_F (CabPage, TheEqSwitchWritesTheInvertedBypassInOneGestureAndItsLedFollows)
{
    set ("cabEqBypass", 1);
    settle();
    // The bounds are relative to the button's parent, so the whole page is painted and the pixel
    // is looked up in page coordinates.
    const auto area = cab().getEqButton().getBounds();
    const auto dark = edtest::paint (cab());
    // Created after the set-up, so the watch holds what the click does and not the set call above.
    ParameterWatch watch (*processor);
    cab().getEqButton().triggerClick();
    uitest::pumpMessages (10);
    EXPECT_EQ (raw ("cabEqBypass"), 0.0f);
    // The set must match exactly: a write to any other parameter, such as unmudOn, would fail
    // here.
    EXPECT_EQ (watch.touched(), std::set<juce::String> { "cabEqBypass" });
    EXPECT_EQ (watch.of ("cabEqBypass").begins, 1);
    EXPECT_EQ (watch.of ("cabEqBypass").ends, 1);
    EXPECT_TRUE (cab().getEqButton().getToggleState());
    const auto lit = edtest::paint (cab());
    EXPECT_NE (dark.getPixelAt (area.getCentreX(), area.getCentreY()), lit.getPixelAt (area.getCentreX(), area.getCentreY()));

    // A host change brings the switch back through the fan-out.
    set ("cabEqBypass", 1);
    settle();
    EXPECT_FALSE (cab().getEqButton().getToggleState());
}

// This switch is not inverted: lit means unmudOn is 1, where the EQ switch is lit at a bypass of
// 0.
TEST_F (CabPage, TheUnmudSwitchWritesItsParameterInOneGestureAndItsLedFollows)
{
    set ("unmudOn", 0);
    settle();
    auto& button = cab().getUnmudButton();
    const auto centre = button.getBounds().getCentre();
    // Kept as the reference for the end of the test, where the same pixel must return to exactly
    // this colour.
    const auto dark = edtest::paint (cab()).getPixelAt (centre.x, centre.y);
    ParameterWatch watch (*processor);
    button.triggerClick();
    uitest::pumpMessages (10);
    settle();
    EXPECT_EQ (raw ("unmudOn"), 1.0f);
    EXPECT_EQ (watch.touched(), std::set<juce::String> { "unmudOn" });
    EXPECT_EQ (watch.of ("unmudOn").begins, 1);
    EXPECT_EQ (watch.of ("unmudOn").ends, 1);
    EXPECT_NE (edtest::paint (cab()).getPixelAt (centre.x, centre.y), dark);

    set ("unmudOn", 0); // a host change darkens it again
    settle();
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (edtest::paint (cab()).getPixelAt (centre.x, centre.y), dark);
}

// The move is measured from the last value taken, not from the last one passed in. 0.005 is too
// near 0, 0.02 is taken, and 0.025 is only 0.005 away from that. A slow drift is therefore still
// taken once it adds up to more than 0.01.
TEST_F (CabPage, TheUnmudGlowRepaintsOnlyForAMoveAboveOnePercent)
{
    cab().tick (clock.now, 0.005f);
    EXPECT_EQ (cab().getLastUnmudMeter(), 0.0f);
    cab().tick (clock.now, 0.02f);
    EXPECT_EQ (cab().getLastUnmudMeter(), 0.02f);
    cab().tick (clock.now, 0.025f);
    EXPECT_EQ (cab().getLastUnmudMeter(), 0.02f);
    EXPECT_EQ (cab().unmudGlowArea(), juce::Rectangle<int> (520, 264, 160, 144));
}

TEST_F (CabPage, DragDistancesAndABarClickThatMovesNothing)
{
    struct Case
    {
        const char* what;
        InteractiveSlider* slider;
        int normal, fine;
    };
    auto& c = cab();
    // In each row the fine distance is eight times the normal one, for example 8 * 425 = 3400.
    for (const auto& row : { Case { "delay", &c.getKnob (1), 2200, 17600 }, Case { "vol", &c.getKnob (0), 500, 4000 },
                             Case { "blend", &c.getBlendBar(), 425, 3400 }, Case { "room", &c.getRoomBar(), 425, 3400 } })
    {
        EXPECT_EQ (row.slider->normalDragDistance, row.normal) << row.what;
        EXPECT_EQ (row.slider->fineDragDistance, row.fine) << row.what;
    }

    // A tenth of the travel takes a tenth of the distance.
    set ("cab1Delay", 0);
    settle();
    auto& delay = c.getKnob (1);
    // 220 of 2200 pixels upwards is a tenth of the travel and gives 0.2, so the full travel is 2.
    drag (delay, 0, -220);
    EXPECT_NEAR (raw ("cab1Delay"), 0.2f, 0.002f);
    // Back to 0, so the fine drag starts where the normal one did: 1760 of 17600 is again a tenth.
    set ("cab1Delay", 0);
    settle();
    drag (delay, 0, -1760, left (juce::ModifierKeys::shiftModifier));
    EXPECT_NEAR (raw ("cab1Delay"), 0.2f, 0.002f);

    set ("shortRoomMix", 0.5f);
    settle();
    auto& room = c.getRoomBar();
    const float before = raw ("shortRoomMix");
    // x = 5 is near the left end while the value is 0.5, so a bar that jumped to the click would
    // fall almost to 0.
    room.mouseDown (uitest::mouseEvent (room, { 5.0f, 11.0f }, left()));
    room.mouseUp (uitest::mouseEvent (room, { 5.0f, 11.0f }, left()));
    EXPECT_EQ (raw ("shortRoomMix"), before);
    // 42.5 of 425 pixels adds a tenth to the unchanged 0.5.
    drag (room, 42.5f, 0);
    EXPECT_NEAR (raw ("shortRoomMix"), 0.6f, 0.011f);
}

// Each hint has its own precision: one decimal for dB, three for ms, whole percent for the room.
// 0.35f lies just below 0.35, so the percent has to be rounded to read 35.
TEST_F (CabPage, TheHintsSayTheValues)
{
    set ("cab1Vol", -6.0f);
    set ("cab2Delay", 0.25f);
    set ("shortRoomMix", 0.35f);
    settle();
    EXPECT_EQ (cab().getHint (0)->valueText(), "-6.0dB");
    EXPECT_EQ (cab().getHint (3)->valueText(), "0.250ms");
    EXPECT_EQ (cab().getHint (4)->valueText(), "35%");
    EXPECT_EQ (cab().getCaption (1).getText(), "DELAY");
}
