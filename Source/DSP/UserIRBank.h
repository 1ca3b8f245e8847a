// The user's loaded impulse responses: one immutable list, replaced whole. Readers on any
// thread but the audio thread take a snapshot and keep it as long as they read it.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <vector>

namespace AmpCore
{
struct UserIRBank
{
    struct IR
    {
        juce::AudioBuffer<float> buffer; // one channel, at the file's rate
        double sampleRate = 44100.0;
        juce::String name;               // file name without extension
        juce::String path;               // full path of the source file
    };

    // Rates a user IR may have: the range the built-in WAV check accepts. Resampling an IR
    // from a rate far outside it would allocate without bound.
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 384000.0;
    static bool isUsableSampleRate (double rate) noexcept { return rate >= minSampleRate && rate <= maxSampleRate; }

    using List = std::vector<IR>;
    using ListPtr = std::shared_ptr<const List>;

    UserIRBank() : list (std::make_shared<const List>()) {}

    // Message thread (or the thread restoring a host state): publishes a new list, then
    // bumps the version. The caller's vector is left empty.
    void store (List&& entries)
    {
        auto fresh = std::make_shared<const List> (std::move (entries));
        entries.clear();
        auto old = std::atomic_exchange (&list, ListPtr (std::move (fresh)));
        old.reset();
        version.fetch_add (1, std::memory_order_acq_rel);
    }

    // Never called on the audio thread: the shared pointer's atomic load may lock.
    ListPtr snapshot() const { return std::atomic_load (&list); }

    juce::StringArray getNames() const
    {
        juce::StringArray names;
        if (auto s = snapshot())
            for (auto& ir : *s)
                names.add (ir.name);
        return names;
    }

    juce::StringArray getPaths() const
    {
        juce::StringArray paths;
        if (auto s = snapshot())
            for (auto& ir : *s)
                paths.add (ir.path);
        return paths;
    }

    uint32_t getVersion() const noexcept { return version.load (std::memory_order_acquire); }

    ListPtr list;
    std::atomic<uint32_t> version { 0 };
};
} // namespace AmpCore
