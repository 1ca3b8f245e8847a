// The dialog overlay, the card's header and the button fade.
#include <gtest/gtest.h>

#include "Presets/PresetDialogFrame.h"
#include "UI/Palette.h"
#include "../UI/UiTestSupport.h"

using namespace orvLAB::presets;

namespace
{
// Places cards in a modal overlay over a host component and checks where they land, which clicks
// reach them and when they are destroyed. The later tests work on a card or a button alone, with
// the fade timed by a manual clock and the colours read from painted pixels. This card can report
// its own destruction through a flag, which must outlive it.
struct Card : OrvDialogBase
{
    Card (bool* deleted = nullptr) : OrvDialogBase ("Save Preset"), flag (deleted) {}
    ~Card() override
    {
        if (flag != nullptr)
            *flag = true;
    }
    bool* flag;
};

// Content is set before the overlay joins the host. The caller gets a plain pointer and doesn't
// own it: the overlay ends through close() or with the host, and the pointer must not be used
// after that.
ModalOverlay* addOverlay (juce::Component& host, std::unique_ptr<juce::Component> card)
{
    auto* overlay = new ModalOverlay();
    overlay->setContent (std::move (card), host, nullptr);
    host.addAndMakeVisible (overlay);
    return overlay;
}
} // namespace

TEST (PresetDialogFrame, CardsAreCentredAndClicksBesideThemAreSwallowed)
{
    juce::Component host;
    host.setSize (992, 720);
    host.setVisible (true); // hit tests need a visible component
    juce::TextButton under;
    host.addAndMakeVisible (under);
    under.setBounds (0, 0, 100, 100);

    auto card = std::make_unique<Card>();
    card->setSize (640, 224);
    juce::TextButton onCard;
    card->addAndMakeVisible (onCard);
    onCard.setBounds (100, 170, 128, 32);
    auto* overlay = addOverlay (host, std::move (card));

    EXPECT_EQ (overlay->getBounds(), host.getLocalBounds());
    // Centred in the host: (992 - 640) / 2 = 176 and (720 - 224) / 2 = 248.
    EXPECT_EQ (overlay->getContent()->getBounds(), juce::Rectangle<int> (176, 248, 640, 224));
    EXPECT_EQ (host.getComponentAt (10, 10), overlay) << "the dimmed area takes the click";
    // The point is the card's origin plus (110, 180), which is 10 pixels inside the button at
    // (100, 170).
    EXPECT_EQ (host.getComponentAt (176 + 110, 248 + 180), &onCard) << "the card's own controls still do";

    const auto image = uitest::paintToImage (host);
    // This point is above the card and right of the 100-pixel button, so only the half-transparent
    // black shows there.
    EXPECT_EQ (image.getPixelAt (500, 20), juce::Colour (0x80000000));
    overlay->close();
    // The one child left is the button that was there before the overlay.
    EXPECT_EQ (host.getNumChildComponents(), 1);
}

TEST (PresetDialogFrame, ACardWithoutASizeGetsTheDefault)
{
    juce::Component host;
    host.setSize (992, 720);
    auto* overlay = addOverlay (host, std::make_unique<Card>());
    // The default height of 384 puts the top at (720 - 384) / 2 = 168.
    EXPECT_EQ (overlay->getContent()->getBounds(), juce::Rectangle<int> (176, 168, 640, 384));
    overlay->close();
}

TEST (PresetDialogFrame, AnOverlayGoesWithItsHost)
{
    bool cardDeleted = false;
    {
        juce::Component host;
        host.setSize (992, 720);
        addOverlay (host, std::make_unique<Card> (&cardDeleted));
    }
    EXPECT_TRUE (cardDeleted); // and LeakSanitizer sees nothing left
}

TEST (PresetDialogFrame, NarrowCardsKeepTheBrandWithinTheHeader)
{
    // The header has 12 pixels of margin on each side, so a width of 60 leaves 36 for both labels,
    // and a width of 0 would give -24, which is held at 0. The title starts where the brand ends
    // and takes exactly the rest.
    for (int width : { 640, 60, 0 })
    {
        Card card;
        card.setSize (width, 224);
        auto* brand = dynamic_cast<juce::Label*> (card.getChildComponent (0));
        auto* title = dynamic_cast<juce::Label*> (card.getChildComponent (1));
        ASSERT_NE (brand, nullptr);
        EXPECT_EQ (brand->getText(), "orvLAB  |");
        EXPECT_LE (brand->getWidth(), juce::jmax (0, width - 24)) << width;
        EXPECT_EQ (title->getX(), 12 + brand->getWidth()) << width;
        EXPECT_EQ (title->getWidth(), juce::jmax (0, width - 24) - brand->getWidth()) << width;
        EXPECT_EQ (brand->getHeight(), 36);
    }
}

TEST (PresetDialogFrame, ButtonFadesTakeAHundredAndFiftyMillisecondsFromWhereTheyStand)
{
    uitest::ManualClock clock;
    DialogButton button ("SAVE");
    button.setSize (128, 32);
    const auto e = uitest::mouseEvent (button, { 10, 10 }, {});
    button.mouseEnter (e);
    // Half of the 150 ms brings the fade from 0 to 0.5.
    clock.advance (75);
    EXPECT_TRUE (uitest::pumpUntil ([&] { return button.getHoverAmount() > 0.0f; }));
    EXPECT_NEAR (button.getHoverAmount(), 0.5f, 1e-4f);

    button.mouseExit (e);
    // The way back starts at 0.5 and takes its own 150 ms, so after 75 ms it stands at 0.25. The
    // next 100 ms pass the end, and the amount must stop at exactly 0.
    clock.advance (75);
    EXPECT_TRUE (uitest::pumpUntil ([&] { return button.getHoverAmount() < 0.5f; }));
    EXPECT_NEAR (button.getHoverAmount(), 0.25f, 1e-4f) << "no jump";
    clock.advance (100);
    EXPECT_TRUE (uitest::pumpUntil ([&] { return button.getHoverAmount() == 0.0f; }));
}

TEST (PresetDialogFrame, AHeldButtonShowsTheAccentUnderWhite)
{
    DialogButton button ("OK");
    button.setButtonText ("OK");
    button.setSize (128, 32);
    juce::Image idle (juce::Image::ARGB, 128, 32, true), held (juce::Image::ARGB, 128, 32, true);
    {
        juce::Graphics g (idle);
        button.paintButton (g, false, false);
    }
    {
        juce::Graphics g (held);
        button.paintButton (g, false, true);
    }
    EXPECT_EQ (idle.getPixelAt (8, 16), orvLAB::ui::palette::fieldBackground);
    // The expected colour is computed by laying white at alpha 0x80 over the accent; the tolerance
    // of 2 per channel absorbs rounding in the blend.
    const auto expected = orvLAB::ui::palette::accent.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    const auto got = held.getPixelAt (8, 16);
    EXPECT_NEAR (got.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (got.getGreen(), expected.getGreen(), 2);
    EXPECT_NEAR (got.getBlue(), expected.getBlue(), 2);
}
