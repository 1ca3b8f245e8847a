#include "HostFixture.h"

TEST (HostLoad, FindsOnePluginNamedOrvVix)
{
    ASSERT_TRUE (host::bundle().isDirectory()) << host::bundle().getFullPathName();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, host::bundle().getFullPathName());
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->name, "orvVIX");
    EXPECT_EQ (found[0]->manufacturerName, "orvLAB");
    EXPECT_EQ (found[0]->version, "1.5.0");
    EXPECT_FALSE (found[0]->isInstrument);
    EXPECT_TRUE (found[0]->category.contains ("Distortion")) << found[0]->category;
}

TEST (HostLoad, ExposesTheParametersInOrderThenTheWrapperBypass)
{
    juce::String error;
    auto plugin = host::load (48000.0, 512, &error);
    ASSERT_NE (plugin, nullptr) << error;

    EXPECT_EQ (plugin->getName(), "orvVIX");
    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), 103);

    // Spot checks along the order; the full table is checked inside the unit tests.
    EXPECT_EQ (params[0]->getName (100), "Input");
    EXPECT_EQ (params[2]->getName (100), "Gate");
    EXPECT_EQ (params[7]->getName (100), "Amp Selected");
    EXPECT_EQ (params[45]->getName (100), "ECO Delay Division");
    EXPECT_EQ (params[71]->getName (100), "Cab 1");
    EXPECT_EQ (params[96]->getName (100), "EQ Power");
    EXPECT_EQ (params[101]->getName (100), "Channel Mode (ignored in mono)");
    EXPECT_EQ (params[102]->getName (100), "Bypass");
}

TEST (HostLoad, AcceptsMonoAndStereoLayoutsOnly)
{
    auto plugin = host::load();
    ASSERT_NE (plugin, nullptr);

    using CS = juce::AudioChannelSet;
    struct Case
    {
        CS in, out;
        bool accepted;
    } cases[] = {
        { CS::mono(), CS::mono(), true },
        { CS::stereo(), CS::stereo(), true },
        { CS::mono(), CS::stereo(), true },
        { CS::stereo(), CS::mono(), false },
        { CS::create5point1(), CS::create5point1(), false },
    };

    for (auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->setBusesLayout (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (HostLoad, ProcessesAfterPrepare)
{
    auto plugin = host::load (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 0.1f * std::sin ((float) i * 0.05f)), buffer.setSample (1, i, 0.0f);
    plugin->processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    plugin->releaseResources();
}
