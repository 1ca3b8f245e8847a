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

void fillGuitarish (juce::AudioBuffer<float>& b, int n, int64_t pos, double rate, double gain = 1.0)
{
    for (int i = 0; i < n; ++i)
    {
        const double t = (double) (pos + i) / rate;
        const double env = std::exp (-3.0 * std::fmod (t, 0.5));
        const float v = (float) (0.5 * gain * env * (std::sin (2 * juce::MathConstants<double>::pi * 110.0 * t)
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
    auto plugin = host::loadSettled (48000.0, 512, &error);
    ASSERT_NE (plugin, nullptr) << error;
    // A heavy setting: everything that can run runs; the limiter off, so that levels and the
    // scrub's clamp show.
    for (auto name : { "SNAPPER Power", "ELEGANTE Power", "MORSO Power", "ECO Delay Power", "WLV Reverb Power",
                       "DD Chorus Power", "Amp Selected" })
        parameterNamed (*plugin, name)->setValueNotifyingHost (1.0f);
    parameterNamed (*plugin, "Limiter")->setValueNotifyingHost (0.0f);

    // Each case plays 0.25 s from a fresh prepare; its level from 0.1 s on (past the cab
    // fade-in) must be that of the same rate played in blocks of 512.
    constexpr double seconds = 0.25, from = 0.1;
    std::mt19937 rng (3);
    auto play = [&] (double rate, int promised, bool ragged)
    {
        // Re-prepare without releasing in between, as some hosts do. (A hosted plug-in is
        // told its rate and block size by prepareToPlay itself: setting them first would
        // make JUCE's host skip the re-prepare.)
        plugin->prepareToPlay (rate, promised);
        juce::AudioBuffer<float> b (2, promised);
        juce::MidiBuffer midi;
        const int primes[] = { 1, 7, 13, 31, 61, 127, 251, 509, 1021, 4093 };
        const auto total = (int64_t) (rate * seconds);
        double sum = 0.0;
        int64_t counted = 0, pos = 0;
        for (int k = 0; pos < total; ++k)
        {
            int n = promised;
            if (ragged)
                n = k % 3 == 0 ? primes[(size_t) k % std::size (primes)] : std::uniform_int_distribution<int> (1, promised) (rng);
            n = (int) juce::jmin ((int64_t) juce::jlimit (1, promised, n), total - pos);
            juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, n);
            fillGuitarish (view, n, pos, rate);
            plugin->processBlock (view, midi);
            checkBlock (view, n, "sweep");
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    if (pos + i >= (int64_t) (rate * from))
                    {
                        EXPECT_LT (std::abs (view.getSample (ch, i)), 4.0f) << "at the scrub's clamp";
                        sum += (double) view.getSample (ch, i) * view.getSample (ch, i);
                        counted += ch == 0 ? 1 : 0;
                    }
            pos += n;
        }
        return 10.0 * std::log10 (sum / (2.0 * (double) counted) + 1.0e-30);
    };

    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        const double reference = play (rate, 512, false);
        EXPECT_GT (reference, -40.0) << rate << " Hz: the heavy setting sounds";
        for (int promised : { 1, 16, 64, 256, 1024, 8192 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, promised " + juce::String (promised));
            EXPECT_NEAR (play (rate, promised, true), reference, 1.0);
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
        // A host automates what the plug-in marks automatable (not the cab indices).
        std::vector<juce::AudioProcessorParameter*> params;
        for (auto* p : plugin->getParameters())
            if (p->isAutomatable() && p != plugin->getParameters().getLast())
                params.push_back (p);
        int64_t pos = 0;
        while (! stop.load())
        {
            auto* param = params[(size_t) std::uniform_int_distribution<int> (0, (int) params.size() - 1) (rng)];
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

    // Restored to the saved state, the stormed plug-in sounds like a fresh one in that state.
    auto fresh = host::load (48000.0, 256);
    ASSERT_NE (fresh, nullptr);
    fresh->prepareToPlay (48000.0, 256);
    for (auto* p : { plugin.get(), fresh.get() })
        p->setStateInformation (saved.getData(), (int) saved.getSize());
    auto levelAfterSettling = [] (juce::AudioPluginInstance& p)
    {
        juce::AudioBuffer<float> b (2, 256);
        juce::MidiBuffer midi;
        for (int k = 0; k < 200; ++k) // 1 s of silence: tails end, cab engines are rebuilt
        {
            b.clear();
            p.processBlock (b, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        double sum = 0.0;
        for (int k = 0; k < 100; ++k)
        {
            fillGuitarish (b, 256, k * 256, 48000.0);
            p.processBlock (b, midi);
            checkBlock (b, 256, "after the storm");
            for (int i = 0; i < 256; ++i)
                sum += (double) b.getSample (0, i) * b.getSample (0, i);
        }
        return 10.0 * std::log10 (sum / (100.0 * 256.0) + 1.0e-30);
    };
    const double stormed = levelAfterSettling (*plugin), reference = levelAfterSettling (*fresh);
    EXPECT_GT (reference, -40.0);
    EXPECT_NEAR (stormed, reference, 0.5);
    fresh->releaseResources();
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
    // Silence in: silence out from the first block on.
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

    // A steady tone from the first block on (faded in over 5 ms, as a played note starts):
    // no step in the first 50 ms is larger than the largest step of the same tone once it
    // plays steadily. The note's own onset through the amp's high-passes adds about 1 %.
    plugin->prepareToPlay (48000.0, 128);
    std::vector<float> out;
    for (int k = 0; k < 375; ++k) // 1 s
    {
        for (int i = 0; i < 128; ++i)
        {
            const double t = (k * 128 + i) / 48000.0;
            const double fade = t < 0.005 ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * t / 0.005) : 1.0;
            const float v = (float) (fade * (0.3 * std::sin (2 * juce::MathConstants<double>::pi * 440.0 * t)
                                             + 0.1 * std::sin (2 * juce::MathConstants<double>::pi * 1320.0 * t)));
            b.setSample (0, i, v);
            b.setSample (1, i, v);
        }
        plugin->processBlock (b, midi);
        out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + 128);
    }
    auto largestStep = [&out] (int from, int to)
    {
        float m = 0.0f;
        for (int i = juce::jmax (1, from); i < to; ++i)
            m = juce::jmax (m, std::abs (out[(size_t) i] - out[(size_t) i - 1]));
        return m;
    };
    const float steady = largestStep (24000, 48000);
    EXPECT_GT (steady, 1.0e-3f) << "the tone sounds";
    EXPECT_LE (largestStep (0, 2400), 1.05f * steady);
    plugin->releaseResources();
}

TEST (HostSuite, EveryParameterAtItsExtremes)
{
    // Each parameter alone at each end of its range, the others at their defaults, on a
    // guitar-like input at a DI's level: the sound stays finite, audible and below the
    // scrub's clamp. Only the output gains of the sound played (CLEAN by default) at +30 dB
    // may reach the clamp, by being loud.
    auto plugin = host::load (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    const auto defaults = [&] { juce::MemoryBlock m; plugin->getStateInformation (m); return m; }();
    juce::AudioBuffer<float> b (2, 256);
    juce::MidiBuffer midi;
    struct Level
    {
        double db;
        float peak;
    };
    auto play = [&] (const char* what)
    {
        double sum = 0.0;
        float peak = 0.0f;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // cab selections get built
        for (int k = 0; k < 60; ++k) // 0.32 s; the level from 0.16 s on
        {
            if (k % 10 == 0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            fillGuitarish (b, 256, k * 256, 48000.0, 0.1);
            plugin->processBlock (b, midi);
            checkBlock (b, 256, what);
            for (int ch = 0; k >= 30 && ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    sum += (double) b.getSample (ch, i) * b.getSample (ch, i), peak = std::max (peak, std::abs (b.getSample (ch, i)));
        }
        return Level { 10.0 * std::log10 (sum / (2.0 * 30 * 256) + 1.0e-30), peak };
    };
    const auto reference = play ("defaults");
    ASSERT_GT (reference.db, -30.0);

    const juce::StringArray outputGains { "Output", "CLEAN Output" };
    auto& params = plugin->getParameters();
    for (int p = 0; p < params.size(); ++p)
        for (float extreme : { 0.0f, 1.0f })
        {
            const auto name = params[p]->getName (100);
            SCOPED_TRACE (name + (extreme > 0.5f ? " at its top" : " at its bottom"));
            plugin->setStateInformation (defaults.getData(), (int) defaults.getSize());
            params[p]->setValueNotifyingHost (extreme);
            const auto level = play (name.toRawUTF8());
            EXPECT_GT (level.db, -80.0) << "silent"; // cab 1 alone at -60 dB is the quietest (-74 dB)
            if (outputGains.contains (name) && extreme > 0.5f)
                EXPECT_GT (level.db, reference.db) << "a louder sound, not a broken one";
            else
            {
                EXPECT_LT (level.peak, 4.0f) << "at the scrub's clamp";
                EXPECT_LT (level.db, 0.0) << "runaway";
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
