// The built VST3 loaded by JUCE's VST3 hosting, driven the way a DAW drives a plug-in:
// rate and block-size sweeps with ragged delivered sizes, re-preparing, automation from the
// audio thread, state round trips through the host, bad input and start-up behaviour.
#include "HostFixture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <random>
#include <thread>

namespace
{
// The processor's own state bytes inside what the host stores: JUCE's host side wraps the
// component state in XML (base64), and JUCE's VST3 wrapper appends its bypass data and the
// marker "JUCEPrivateData" after the processor's bytes.
juce::MemoryBlock processorState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (xml == nullptr)
        return {};
    auto* component = xml->getChildByName ("IComponent");
    if (component == nullptr)
        return {};
    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding (component->getAllSubText());

    const char* marker = "JUCEPrivateData";
    const size_t markerSize = std::strlen (marker);
    const auto* data = static_cast<const char*> (bytes.getData());
    const size_t size = bytes.getSize();
    if (size < markerSize + 16 || std::memcmp (data + size - markerSize, marker, markerSize) != 0)
        return bytes;
    uint64_t privateSize = 0;
    std::memcpy (&privateSize, data + size - markerSize - 8, 8);
    const size_t own = size - markerSize - 8 - (size_t) privateSize - 8;
    return juce::MemoryBlock (data, own);
}

bool isSubnormal (float v) { return v != 0.0f && std::abs (v) < std::numeric_limits<float>::min(); }

void checkBlock (const juce::AudioBuffer<float>& b, int n, const char* where)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < n; ++i)
        {
            const float v = b.getSample (ch, i);
            ASSERT_TRUE (std::isfinite (v)) << where << " ch " << ch << " sample " << i;
            ASSERT_FALSE (isSubnormal (v)) << where << " ch " << ch << " sample " << i;
            ASSERT_LE (std::abs (v), 4.0f) << where;
        }
}

void fillGuitarish (juce::AudioBuffer<float>& b, int n, int64_t pos, double rate)
{
    for (int i = 0; i < n; ++i)
    {
        const double t = (double) (pos + i) / rate;
        const double env = std::exp (-3.0 * std::fmod (t, 0.5));
        const float v = (float) (0.5 * env * (std::sin (2 * juce::MathConstants<double>::pi * 110.0 * t)
                                             + 0.3 * std::sin (2 * juce::MathConstants<double>::pi * 330.0 * t)));
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            b.setSample (ch, i, v);
    }
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (100) == name)
            return param;
    return nullptr;
}
} // namespace

TEST (HostSuite, RateAndBlockSweepWithRaggedBlocksAndRePrepare)
{
    juce::String error;
    auto plugin = host::load (48000.0, 512, &error);
    ASSERT_NE (plugin, nullptr) << error;
    // A heavy setting: everything that can run runs.
    for (auto name : { "SNAPPER Power", "ELEGANTE Power", "MORSO Power", "ECO Delay Power", "WLV Reverb Power",
                       "DD Chorus Power", "Amp Selected" })
        parameterNamed (*plugin, name)->setValueNotifyingHost (1.0f);

    std::mt19937 rng (3);
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (int promised : { 1, 16, 64, 256, 1024, 8192 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, promised " + juce::String (promised));
            // Re-prepare without releasing in between, as some hosts do. (A hosted plug-in is
            // told its rate and block size by prepareToPlay itself: setting them first would
            // make JUCE's host skip the re-prepare.)
            plugin->prepareToPlay (rate, promised);
            juce::AudioBuffer<float> b (2, promised);
            juce::MidiBuffer midi;
            const int primes[] = { 1, 7, 13, 31, 61, 127, 251, 509, 1021, 4093 };
            int64_t pos = 0;
            const int64_t total = juce::jmin ((int64_t) (rate * 0.05), (int64_t) promised * 40 + 4096);
            for (int k = 0; pos < total; ++k)
            {
                int n = k % 3 == 0 ? primes[(size_t) k % std::size (primes)]
                                   : std::uniform_int_distribution<int> (1, promised) (rng);
                n = juce::jlimit (1, promised, n);
                juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, n);
                fillGuitarish (view, n, pos, rate);
                plugin->processBlock (view, midi);
                checkBlock (view, n, "sweep");
                pos += n;
            }
        }
    plugin->releaseResources();
}

TEST (HostSuite, AutomationFromTheAudioThreadWhileTheMessageThreadSetsAndRestores)
{
    auto plugin = host::load (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    const auto saved = [&] { juce::MemoryBlock m; plugin->getStateInformation (m); return m; }();

    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        std::mt19937 rng (5);
        juce::AudioBuffer<float> b (2, 256);
        juce::MidiBuffer midi;
        auto& params = plugin->getParameters();
        int64_t pos = 0;
        while (! stop.load())
        {
            auto* param = params[std::uniform_int_distribution<int> (0, params.size() - 2) (rng)];
            param->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (rng));
            fillGuitarish (b, 256, pos, 48000.0);
            plugin->processBlock (b, midi);
            checkBlock (b, 256, "automation");
            pos += 256;
        }
    });

    std::mt19937 rng (9);
    for (int round = 0; round < 200; ++round)
    {
        auto& params = plugin->getParameters();
        params[std::uniform_int_distribution<int> (0, params.size() - 2) (rng)]->setValueNotifyingHost (0.3f);
        if (round % 20 == 0)
            plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    stop = true;
    audio.join();
    plugin->releaseResources();
}

TEST (HostSuite, StateRoundTripsThroughTheHostByteForByte)
{
    auto a = host::load();
    auto b = host::load();
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    parameterNamed (*a, "CRUNCH Bass")->setValueNotifyingHost (0.8f);
    parameterNamed (*a, "Cab 2")->setValueNotifyingHost (0.4f);
    parameterNamed (*a, "WLV Reverb Power")->setValueNotifyingHost (1.0f);

    const auto ownA = processorState (*a);
    ASSERT_GT (ownA.getSize(), 100u);

    juce::MemoryBlock hostState;
    a->getStateInformation (hostState);
    b->setStateInformation (hostState.getData(), (int) hostState.getSize());
    const auto ownB = processorState (*b);
    EXPECT_EQ (ownA, ownB);

    // Saving again without changes gives the same bytes.
    EXPECT_EQ (processorState (*b), ownB);
    EXPECT_NEAR (parameterNamed (*b, "CRUNCH Bass")->getValue(), 0.8f, 1.0e-6f);
}

TEST (HostSuite, NaNBlockIsFollowedByCleanAudioWithinTheNextBlock)
{
    auto plugin = host::load (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> b (2, 256);
    juce::MidiBuffer midi;
    int64_t pos = 0;
    for (int k = 0; k < 20; ++k, pos += 256)
    {
        fillGuitarish (b, 256, pos, 48000.0);
        plugin->processBlock (b, midi);
    }
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            b.setSample (ch, i, i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity());
    plugin->processBlock (b, midi);
    checkBlock (b, 256, "NaN block");

    fillGuitarish (b, 256, pos, 48000.0);
    plugin->processBlock (b, midi);
    checkBlock (b, 256, "recovery");
    EXPECT_GT (b.getRMSLevel (0, 0, 256), 1.0e-4f) << "the next clean block must carry sound again";
    plugin->releaseResources();
}

TEST (HostSuite, NoStartUpPopAfterPrepare)
{
    auto plugin = host::load (48000.0, 128);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 128);
    juce::AudioBuffer<float> b (2, 128);
    juce::MidiBuffer midi;
    for (int k = 0; k < 400; ++k)
    {
        b.clear();
        plugin->processBlock (b, midi);
        ASSERT_LT (b.getMagnitude (0, 128), 1.0e-6f) << "block " << k;
    }
    plugin->releaseResources();
}

TEST (HostSuite, EveryParameterAtItsExtremes)
{
    auto plugin = host::load (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> b (2, 256);
    juce::MidiBuffer midi;
    int64_t pos = 0;
    auto& params = plugin->getParameters();
    for (float extreme : { 0.0f, 1.0f })
        for (int i = 0; i < params.size(); ++i)
        {
            params[i]->setValueNotifyingHost (extreme);
            for (int k = 0; k < 3; ++k, pos += 256)
            {
                fillGuitarish (b, 256, pos, 48000.0);
                plugin->processBlock (b, midi);
                checkBlock (b, 256, params[i]->getName (100).toRawUTF8());
            }
        }
    plugin->releaseResources();
}

TEST (HostSuite, EditorOpensAndClosesWhileProcessing)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        if (std::getenv ("ORV_REQUIRE_DISPLAY") != nullptr)
            FAIL() << "no display, though one was promised";
        GTEST_SKIP() << "needs a display: the ...UnderXvfb entry runs it on its own Xvfb";
    }
    auto plugin = host::load (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> b (2, 256);
        juce::MidiBuffer midi;
        for (int64_t pos = 0; ! stop.load(); pos += 256)
        {
            fillGuitarish (b, 256, pos, 48000.0);
            plugin->processBlock (b, midi);
            checkBlock (b, 256, "with the editor open");
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    for (int k = 0; k < 50; ++k)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << k;
        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
        EXPECT_EQ (editor->getWidth(), 992) << k;
        EXPECT_EQ (editor->getHeight(), 720) << k;
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 50);
    plugin->releaseResources();
}
