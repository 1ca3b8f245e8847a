// Carries work from any thread (the audio thread above all) to the message thread without
// locking or allocating on the sending side: trigger() raises a flag, the next timer tick on
// the message thread clears it and runs the callback once.
#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace orvLAB::rt
{
class MessageThreadPoller : private juce::Timer
{
public:
    explicit MessageThreadPoller (std::function<void()> callbackToRun)
        : callback (std::move (callbackToRun))
    {
    }

    ~MessageThreadPoller() override
    {
        stopTimer();
        pending.store (false, std::memory_order_release);
    }

    // Any thread: one release store, wait-free.
    void trigger() noexcept { pending.store (true, std::memory_order_release); }

    bool isPending() const noexcept { return pending.load (std::memory_order_acquire); }

    void clearPending() noexcept { pending.store (false, std::memory_order_release); }

    using juce::Timer::isTimerRunning;
    using juce::Timer::startTimer;
    using juce::Timer::stopTimer;

    // Message thread. Public so that tests can pump it deterministically.
    void timerCallback() override
    {
        if (pending.exchange (false, std::memory_order_acq_rel))
            callback();
    }

private:
    std::function<void()> callback;
    std::atomic<bool> pending { false };

    JUCE_DECLARE_NON_COPYABLE (MessageThreadPoller)
};
} // namespace orvLAB::rt
