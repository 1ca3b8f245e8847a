/*
 * Finds the pages' background images among the resources built into the binary and passes address
 * and byte count to the TabView base.
 */
#include "UI/Pages/Pages.h"

#include "Processor/EmbeddedResources.h"

PageArt::PageArt (const char* resourceName)
{
    // The bytes have static storage, so the address outlives the temporary PageArt; an unknown
    // name gives a null pointer and size 0.
    data = BinaryData::getNamedResource (resourceName, size);
}


PedalsView::PedalsView (OrvVixAmpAudioProcessor& p)
    : TabView (PageArt ("VIX_PEDALS_BG_png").data, PageArt ("VIX_PEDALS_BG_png").size), processor (p)
{
}

// The amp page shows the CLEAN panel until it paints its two channels itself.
AmpView::AmpView (OrvVixAmpAudioProcessor& p)
    : TabView (PageArt ("VIX_AMP_ZAVO_BG_png").data, PageArt ("VIX_AMP_ZAVO_BG_png").size), processor (p)
{
}

CabView::CabView (OrvVixAmpAudioProcessor& p, juce::LookAndFeel& knobLook)
    : TabView (PageArt ("CAB_BG_png").data, PageArt ("CAB_BG_png").size), processor (p), knobLookAndFeel (knobLook)
{
}

SFXView::SFXView (OrvVixAmpAudioProcessor& p)
    : TabView (PageArt ("VIX_RACK_BG_png").data, PageArt ("VIX_RACK_BG_png").size), processor (p)
{
}
