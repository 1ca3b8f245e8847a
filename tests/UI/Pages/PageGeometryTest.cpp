// Every control of the four pages stands at its rectangle; the numbers the issue names are
// written out here, so that a slip in the layout table shows too.
#include "PageTestSupport.h"

#include "UI/Fonts.h"

using namespace pagetest;
namespace lay = orvLAB::ui::layout;

namespace
{
// One row of a layout table. The name serves the failure message and does not have to match any
// component name.
struct Placed
{
    const char* what;
    juce::Component* control;
    juce::Rectangle<int> expected;
};

void expectPlaced (std::initializer_list<Placed> rows)
{
    for (const auto& row : rows)
    {
        // A missing control ends this helper at once, so the rows after it are not checked, but
        // the calling test goes on.
        ASSERT_NE (row.control, nullptr) << row.what;
        EXPECT_EQ (row.control->getBounds(), row.expected) << row.what;
    }
}
} // namespace

using PageGeometry = PageFixture;

TEST_F (PageGeometry, PagesFillTheAreaBelowTheTopBand)
{
    // The pages share one area: 144 pixels down and 576 high, which ends at 720. Rectangles in the
    // tests below count from the page's corner, not the editor's.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (editor->getPage (i)->getBounds(), juce::Rectangle<int> (0, 144, 992, 576)) << i;
}

TEST_F (PageGeometry, RackControlsAndBubbles)
{
    auto& r = rack();
    expectPlaced ({
        { "sync", r.getDelaySync(), { 312, 87, 80, 80 } },
        { "reverb power", r.getReverbPower(), { 848, 225, 96, 112 } },
        { "delay power", r.getDelayPower(), { 888, 96, 64, 64 } },
        { "mod type", r.getDelayModType(), { 560, 96, 32, 64 } },
        { "stereo", r.getDelayStereo(), { 688, 96, 32, 64 } },
        { "chorus position", r.getChorusPosition(), { 704, 416, 64, 64 } },
        { "chorus power", r.getChorusPower(), { 792, 416, 64, 64 } },
        { "time", &r.getKnob (0), { 400, 96, 64, 64 } },
        { "level", &r.getKnob (4), { 816, 96, 64, 64 } },
        { "reverb hpf", &r.getKnob (7), { 568, 256, 64, 64 } },
        { "reverb tail", &r.getKnob (10), { 472, 256, 64, 64 } },
        { "chorus mix", &r.getKnob (13), { 616, 416, 64, 64 } },
    });
    for (int i = 0; i < SFXView::knobCount; ++i)
    {
        // For the chorus mix knob at 616, 416 with a size of 64, the bubble is expected at 609,
        // 407 with a size of 80: 7 + 9 more in each direction.
        auto knob = r.getKnob (i).getBounds();
        // The chorus bubbles reach 7 left, 9 up, 9 right and 7 down beyond their knobs.
        const auto expected = i >= 11 ? juce::Rectangle<int> (knob.getX() - 7, knob.getY() - 9, knob.getWidth() + 16,
                                                              knob.getHeight() + 16)
                                      : knob;
        EXPECT_EQ (r.getBubble (i)->getBounds(), expected) << i;
        // Bubbles have their place from the start but stay hidden while no knob is in use.
        EXPECT_FALSE (r.getBubble (i)->isVisible()) << i;
    }
}

TEST_F (PageGeometry, CabControlsSelectorsAndCard)
{
    auto& c = cab();
    // The row of selectors is symmetrical: 48 to 432, 448 to 544 and 560 to 944, which leaves 48
    // on both sides of a page 992 wide. Each knob caption is centred on its knob, such as 88 + 48
    // and 104 + 32, both 136.
    expectPlaced ({
        { "eq card", c.getEqCard(), { 16, 16, 960, 272 } },
        { "eq switch", &c.getEqButton(), { 344, 288, 112, 96 } },
        { "unmud switch", &c.getUnmudButton(), { 544, 288, 112, 96 } },
        { "selector 1", c.getSelector (1), { 48, 392, 384, 40 } },
        { "rando", &c.getRandoButton(), { 448, 392, 96, 40 } },
        { "selector 2", c.getSelector (2), { 560, 392, 384, 40 } },
        { "cab 1 vol", &c.getKnob (0), { 104, 448, 64, 64 } },
        { "cab 1 delay", &c.getKnob (1), { 296, 448, 64, 64 } },
        { "cab 2 vol", &c.getKnob (2), { 616, 448, 64, 64 } },
        { "cab 2 delay", &c.getKnob (3), { 808, 448, 64, 64 } },
        { "cab 1 power", &c.getPowerButton (1), { 184, 456, 40, 40 } },
        { "cab 1 phase", &c.getPhaseButton (1), { 240, 456, 40, 40 } },
        { "cab 2 power", &c.getPowerButton (2), { 696, 456, 40, 40 } },
        { "cab 2 phase", &c.getPhaseButton (2), { 752, 456, 40, 40 } },
        { "blend", &c.getBlendBar(), { 400, 464, 192, 22 } },
        { "readout", &c.getBlendReadout(), { 400, 486, 192, 24 } },
        { "room", &c.getRoomBar(), { 400, 512, 192, 22 } },
        { "vol caption", &c.getCaption (0), { 88, 512, 96, 16 } },
        { "delay caption", &c.getCaption (1), { 280, 512, 96, 16 } },
        { "cab 2 vol caption", &c.getCaption (2), { 600, 512, 96, 16 } },
        { "cab 2 delay caption", &c.getCaption (3), { 792, 512, 96, 16 } },
    });

    for (int slot : { 1, 2 })
    {
        // These bounds are relative to the selector, so both slots share one table. The widths 32
        // + 320 + 32 fill its 384.
        auto& s = *c.getSelector (slot);
        expectPlaced ({ { "<", &s.getPrevButton(), { 0, 0, 32, 40 } },
                        { "box", &s.getComboBox(), { 32, 0, 320, 40 } },
                        { ">", &s.getNextButton(), { 352, 0, 32, 40 } } });
    }

    // Written out because the spacing is uneven: the steps are 80 or 72 pixels, so no single step
    // would give these centres.
    const int centres[] { 96, 176, 256, 328, 400, 480, 560, 632, 704, 784, 864 };
    auto& card = *c.getEqCard();
    // The loops below index eleven bands, so a card with another number must stop the test here.
    ASSERT_EQ (card.getNumBands(), 11);
    for (int i = 0; i < 11; ++i)
    {
        EXPECT_EQ (card.getSlider (i).getBounds(), juce::Rectangle<int> (centres[i] - 24, 16, 48, 224)) << i;
        // Captions are wider than the step between bands and begin 14 pixels above the slider's
        // lower edge at 240, so overlapping bounds are expected.
        EXPECT_EQ (card.getCaption (i).getBounds(), juce::Rectangle<int> (centres[i] - 56, 226, 112, 16)) << i;
    }
}

TEST_F (PageGeometry, PedalControls)
{
    auto& p = pedals();
    // On each pedal the LED and its footswitch share a vertical axis, though their sizes differ:
    // for the first, 136 + 32 and 144 + 24 are both 168. Move them together.
    expectPlaced ({
        { "squash", &p.getKnob (0), { 64, 96, 80, 80 } },
        { "snap level", &p.getKnob (1), { 192, 96, 80, 80 } },
        { "snap", &p.getKnob (2), { 128, 176, 80, 80 } },
        { "drive", &p.getKnob (3), { 400, 96, 80, 80 } },
        { "tone", &p.getKnob (4), { 400, 208, 80, 80 } },
        { "elegante level", &p.getKnob (5), { 512, 96, 80, 80 } },
        { "bite", &p.getKnob (6), { 512, 208, 80, 80 } },
        { "morso drive", &p.getKnob (7), { 720, 112, 80, 80 } },
        { "morso level", &p.getKnob (8), { 848, 112, 80, 80 } },
        { "snap led", p.getLed (0), { 136, 272, 64, 64 } },
        { "snap switch", &p.getFootswitch (0), { 144, 344, 48, 48 } },
        { "elegante led", p.getLed (1), { 464, 336, 64, 64 } },
        { "elegante switch", &p.getFootswitch (1), { 472, 400, 48, 48 } },
        { "morso mode", p.getMorsoTypeSwitch(), { 800, 184, 48, 48 } },
        { "morso led", p.getLed (2), { 784, 272, 80, 80 } },
        { "morso switch", &p.getFootswitch (2), { 800, 336, 48, 48 } },
    });
}

TEST_F (PageGeometry, AmpKnobsFollowTheChannelAndTheCardFitsItsToggles)
{
    set ("channelSwitch", 0);
    settle();
    // This compares the knobs with the layout table itself, so a wrong number in the table would
    // pass; the literal check of knob 0 after the loop covers that.
    for (int i = 0; i < AmpView::knobCount; ++i)
        EXPECT_EQ (amp().getKnob (i).getBounds(), rect (lay::amp::cleanKnob (i))) << i;
    EXPECT_EQ (amp().getKnob (0).getBounds(), juce::Rectangle<int> (128, 328, 48, 48));
    EXPECT_EQ (amp().getBypassHotspot().getBounds(), juce::Rectangle<int> (832, 304, 72, 128));

    set ("channelSwitch", 1);
    settle();
    // The same knob object moves with the channel, here from 128, 328 to 176, 320, and the bypass
    // hotspot changes its shape as well as its place.
    EXPECT_EQ (amp().getKnob (0).getBounds(), juce::Rectangle<int> (176, 320, 48, 48));
    EXPECT_EQ (amp().getKnob (8).getBounds(), juce::Rectangle<int> (688, 320, 48, 48));
    EXPECT_EQ (amp().getBypassHotspot().getBounds(), juce::Rectangle<int> (752, 304, 112, 72));
    EXPECT_EQ (amp().getAdvancedButton().getBounds(), juce::Rectangle<int> (48, 516, 40, 40));
    EXPECT_EQ (amp().getChannelButton().getBounds(), juce::Rectangle<int> (864, 516, 80, 40));

    amp().toggleAdvancedPanel();
    const auto font = getMontserratMediumFont (18.0f);
    // The first toggle starts 16 pixels inside the card, whose left edge is at 96.
    int sum = 0, x = 96 + 16;
    for (auto* toggle : amp().cardToggles())
    {
        // A toggle that reads "6973" is expected to have the width of "EL84", so the expected
        // width must not be measured from the text on show.
        const auto label = toggle->getButtonText() == "6973" ? juce::String ("EL84") : toggle->getButtonText();
        // The width is the text plus 16, and 8 pixels separate neighbours. The font must match the
        // one used for the layout, or every toggle after the first would be off too.
        const int w = AmpView::measureTextWidth (font, label) + 16;
        EXPECT_EQ (toggle->getBounds(), juce::Rectangle<int> (x, 516 + 8, w, 24)) << label;
        x += w + 8;
        sum += w;
    }
    // The fixed 72 is two margins of 16 and five gaps of 8 between six toggles, so adding or
    // removing a toggle changes it.
    EXPECT_EQ (amp().getAdvancedCard()->getBounds(), juce::Rectangle<int> (96, 516, 72 + sum, 40));
}

TEST (PageArtMissing, ASwitchWithoutArtKeepsEmptyBoundsAndTheOthersStay)
{
    // Declared before the processor so that it outlives it: the processor is destroyed while the
    // scoped folder still stands.
    testutil::ScopedAppDataFolder appData;
    OrvVixAmpAudioProcessor processor;
    {
        // The art has to be missing before the view is built, and the view must go first at the
        // end of the block, so the order of these declarations matters.
        orvLAB::ui::pages::ScopedMissingPageArt missing ({ "VIX_DLY_SYNC_png", "VIX_RACK_CHO_LED_ON_png" });
        SFXView rack (processor);
        rack.setBounds (0, 0, 992, 576);
        EXPECT_TRUE (rack.getDelaySync()->getBounds().isEmpty());
        // The chorus position has two images, and losing the lit one alone is enough to leave it
        // without bounds.
        EXPECT_TRUE (rack.getChorusPosition()->getBounds().isEmpty());
        EXPECT_EQ (rack.getDelayPower()->getBounds(), juce::Rectangle<int> (888, 96, 64, 64));
    }
    {
        orvLAB::ui::pages::ScopedMissingPageArt missing ({ "VIX_SNAP_LED_png", "VIX_ELE_LED_png", "VIX_MORSO_LED_png" });
        PedalsView pedals (processor);
        pedals.setBounds (0, 0, 992, 576);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_TRUE (pedals.getLed (i)->getBounds().isEmpty()) << i;
            // Losing the LED art must not take the footswitch with it, so each pedal can still be
            // switched.
            EXPECT_FALSE (pedals.getFootswitch (i).getBounds().isEmpty()) << i;
        }
    }
}
