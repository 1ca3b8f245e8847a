// The audio thread of the editor's real-time stress tests: blocks of random length (up to twice
// the promised size), each after a host change of a random parameter, with RtGuard counting
// everything but JUCE's own dispatch of that change, which is exempted by name. The processor's
// and the editor's listeners run counted.
#pragma once

#include "Processor/PluginProcessor.h"
#include "RtGuard.h"
#include "UI/PluginEditor.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <thread>

namespace edtest
{
#if defined(ORV_SANITIZED_BUILD)
inline constexpr int stressBlocks = 1000;
#else
inline constexpr int stressBlocks = 4000;
#endif

class CountedAudioThread
{
public:
    // Processes blocks while more (block index) holds, then sets done.
    CountedAudioThread (OrvVixAmpAudioProcessor& processor, OrvVixAmpAudioProcessorEditor& editor, int promised,
                        unsigned seed, std::function<bool (int)> more)
        : p (processor), ed (editor), promisedBlock (promised), rngSeed (seed), keepGoing (std::move (more))
    {
        for (auto* param : p.getParameters())
            ids.add (dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID());
        thread = std::thread ([this] { run(); });
    }
    ~CountedAudioThread() { join(); }

    void join()
    {
        if (thread.joinable())
            thread.join();
    }

    std::atomic<bool> done { false };
    rt::Counts counts; // read after join

private:
    void run()
    {
        std::mt19937 rng (rngSeed);
        auto& params = p.getParameters();
        juce::AudioBuffer<float> storage (2, promisedBlock * 2);
        juce::MidiBuffer midi;
        rt::ScopedCount guard;
        for (int k = 0; keepGoing (k); ++k)
        {
            const int n = std::uniform_int_distribution<int> (1, promisedBlock * 2) (rng);
            juce::AudioBuffer<float> b (storage.getArrayOfWritePointers(), 2, n);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    b.setSample (ch, i, 0.4f * std::sin ((float) (k * n + i) * 0.03f));
            const int index = std::uniform_int_distribution<int> (0, params.size() - 1) (rng);
            {
                // JUCE's own dispatch of a host change: the parameter's listener lock, the value
                // tree state's adapter lock and the attachments' hand-off to the message thread
                // (triggerAsyncUpdate posts to JUCE's message queue: a lock, maybe growth).
                rt::ScopedExempt exempt ("JUCE parameter dispatch: listener locks and the attachments' message-queue post");
                params[index]->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (rng));
            }
            p.parameterChanged (ids[index], 0.0f);
            ed.parameterChanged (ids[index], 0.0f);
            p.processBlock (b, midi);
        }
        counts = guard.counts();
        done = true;
    }

    OrvVixAmpAudioProcessor& p;
    OrvVixAmpAudioProcessorEditor& ed;
    const int promisedBlock;
    const unsigned rngSeed;
    std::function<bool (int)> keepGoing;
    juce::StringArray ids;
    std::thread thread;
};
} // namespace edtest
