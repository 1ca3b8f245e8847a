// Reading the tuner panel's painted cents bar back from an image.
#pragma once

#include "Tuner/TunerComponent.h"

namespace tunerpanel
{
// Pixel k covers k to k + 1 with its centre at k + 0.5, so half a pixel comes off before rounding:
// x = 10.5 reads column 10.
inline juce::Colour pixel (const juce::Image& image, float x, float y)
{
    return image.getPixelAt (juce::roundToInt (x - 0.5f), juce::roundToInt (y - 0.5f));
}

// The 51 segments of a 608 x 400 panel painted over black.
struct Segments
{
    juce::Image image;
    juce::Rectangle<float> bar = TunerComponent::layoutFor (TunerComponent::panelWidth, TunerComponent::panelHeight).bar;

    juce::Colour at (int i) const { return pixel (image, TunerComponent::segmentCentreX (bar, i), bar.getCentreY()); }
    int brightness (int i) const
    {
        const auto c = at (i);
        return c.getRed() + c.getGreen() + c.getBlue();
    }
    // A tie keeps the lowest index, since only a strictly brighter segment replaces the best so
    // far.
    int brightest() const
    {
        int best = 0;
        for (int i = 1; i < TunerComponent::numSegments; ++i)
            if (brightness (i) > brightness (best))
                best = i;
        return best;
    }
};

inline Segments paintSegments (TunerComponent& panel)
{
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    panel.paintEntireComponent (g, false);
    // Sets the image alone; bar keeps its default for panelWidth by panelHeight, so the panel must
    // already have that size.
    return { image };
}
} // namespace tunerpanel
