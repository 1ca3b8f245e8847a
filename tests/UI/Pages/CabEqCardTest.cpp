// The cab EQ card: cap positions, the section fades and the section-on rule.
#include "PageTestSupport.h"

#include <thread>

using namespace pagetest;

namespace
{
struct EqCard : PageFixture
{
    CabView::EqCard& card() { return *cab().getEqCard(); }
};
} // namespace

TEST_F (EqCard, CapsRunFrom216To40)
{
    struct Case
    {
        float db;
        float centreY;
    };
    for (const auto& c : { Case { -12.0f, 216.0f }, Case { 0.0f, 128.0f }, Case { 12.0f, 40.0f } })
    {
        set ("eq1k", c.db);
        settle();
        const auto cap = card().capArea (5);
        EXPECT_FLOAT_EQ (cap.getCentreY(), c.centreY) << c.db;
        EXPECT_FLOAT_EQ (cap.getCentreX(), 480.0f);
        EXPECT_EQ (cap.getWidth(), 96.0f);
    }
}

TEST (EqCardFades, TheFirstTickOnlyRecordsTimeAndATickMovesAtMostPointFour)
{
    testutil::ScopedAppDataFolder appData;
    OrvVixAmpAudioProcessor processor;
    CabView::EqCard card (processor);
    card.setEqEnabled (false); // before the first tick: at once
    EXPECT_EQ (card.getEqAlpha(), 0.0f);
    card.setEqEnabled (true);
    EXPECT_EQ (card.getEqAlpha(), 1.0f);

    card.tick (10000);
    card.setEqEnabled (false);
    card.tick (10000);
    EXPECT_EQ (card.getEqAlpha(), 1.0f);
    card.tick (12000); // 2 s later: limited to 100 ms
    EXPECT_NEAR (card.getEqAlpha(), 0.6f, 1e-6);
    EXPECT_EQ (card.getUnmudAlpha(), 1.0f); // the other section stays
    for (int t = 12016; t <= 12400; t += 16)
        card.tick ((juce::uint32) t);
    EXPECT_EQ (card.getEqAlpha(), 0.0f);
    for (int band = 0; band < 10; ++band)
        EXPECT_EQ (card.getCaption (band).getAlpha(), 0.0f) << band;
    EXPECT_EQ (card.getCaption (10).getAlpha(), 1.0f);

    // A full fade takes 250 ms.
    card.setEqEnabled (true);
    juce::uint32 t = 12400; // the last tick above
    for (int i = 0; i < 15; ++i)
        card.tick (t += 16);
    EXPECT_NEAR (card.getEqAlpha(), 240.0f / 250.0f, 1e-5);
    card.tick (t += 16);
    EXPECT_EQ (card.getEqAlpha(), 1.0f);
}

TEST_F (EqCard, DraggingABandOfABypassedEqTurnsItOnBeforeTheValueMoves)
{
    set ("cabEqBypass", 1);
    settle();
    ParameterWatch log (*processor);
    drag (card().getSlider (5), 0, -50);
    ASSERT_GE (log.events.size(), 6);
    EXPECT_EQ (log.events[0], "begin eq1k");
    EXPECT_EQ (log.events[1], "begin cabEqBypass");
    EXPECT_EQ (log.events[2], "set cabEqBypass");
    EXPECT_EQ (log.events[3], "end cabEqBypass");
    EXPECT_EQ (log.events[4], "set eq1k");
    EXPECT_EQ (log.events[log.events.size() - 1], "end eq1k");
    EXPECT_EQ (raw ("cabEqBypass"), 0.0f);
    EXPECT_EQ (log.events.joinIntoString (",").indexOf ("unmudOn"), -1);
}

TEST_F (EqCard, ADoubleClickOnUnmudWhileOffResetsTheThresholdAndTurnsItOn)
{
    set ("unmudOn", 0);
    set ("unmudThresh", -20.0f);
    settle();
    const float bypass = raw ("cabEqBypass");
    auto& slider = card().getSlider (10);
    slider.mouseDoubleClick (uitest::mouseEvent (slider, centreOf (slider), left(), 2));
    auto* threshold = dynamic_cast<juce::RangedAudioParameter*> (state().getParameter ("unmudThresh"));
    EXPECT_FLOAT_EQ (raw ("unmudThresh"), threshold->convertFrom0to1 (threshold->getDefaultValue()));
    EXPECT_EQ (raw ("unmudOn"), 1.0f);
    EXPECT_EQ (raw ("cabEqBypass"), bypass); // the other section is left alone
}

// The processor raises the flag itself when a host moves an EQ parameter; the card raises it
// again once the change reaches its slider on the message thread. A host on another thread
// shows the card's part: the processor's raise is taken before the slider catches up.
TEST_F (EqCard, EveryValueChangeRaisesTheCabEqFlagAlsoAHostsOnceItReachesTheSlider)
{
    constexpr auto flag = OrvVixAmpAudioProcessor::ChangeFlag::cabEq;
    const std::pair<int, const char*> bands[] { { 0, "cabEqHPF" }, { 1, "eq60" }, { 8, "eq8k" }, { 9, "cabEqLPF" },
                                                { 10, "unmudThresh" } };
    for (const auto& [band, id] : bands)
    {
        auto& parameter = this->parameter (id);
        const double before = card().getSlider (band).getValue();
        std::thread host ([&] { parameter.setValueNotifyingHost (parameter.getValue() > 0.5f ? 0.2f : 0.8f); });
        host.join();
        processor->takeChangeFlag (flag); // the processor's own raise
        for (int i = 0; i < 400 && card().getSlider (band).getValue() == before; ++i)
            uitest::pumpMessages (5);
        ASSERT_NE (card().getSlider (band).getValue(), before) << band;
        EXPECT_TRUE (processor->takeChangeFlag (flag)) << band;
    }

    // A value the slider itself takes raises it too.
    processor->takeChangeFlag (flag);
    card().getSlider (2).setValue (3.0, juce::sendNotificationSync);
    EXPECT_TRUE (processor->takeChangeFlag (flag));
}

TEST_F (EqCard, TheCardFollowsTheSwitchesThroughThePage)
{
    set ("cabEqBypass", 0);
    set ("unmudOn", 0);
    settle();
    edtest::tick (*editor, clock); // the page shows no fade before its first tick
    editor->selectTab (2);
    for (int i = 0; i < 30; ++i)
        edtest::tick (*editor, clock);
    EXPECT_EQ (card().getEqAlpha(), 1.0f);
    EXPECT_EQ (card().getUnmudAlpha(), 0.0f);
    EXPECT_EQ (card().getCaption (0).findColour (juce::Label::textColourId), juce::Colour (0xFF161616));
    EXPECT_EQ (card().getSlider (10).getTooltip(), juce::String (juce::CharPointer_UTF8 ("UNMUD threshold (0\xe2\x80\xa6-24 dB)")));
}
