/*
 * Checks when a poller runs its callback, both by calling its timer tick directly and by letting
 * its real timer run. A trigger, which may come from another thread, only leaves work pending; the
 * next tick consumes it and runs the callback once, however many triggers came before. Without a
 * started timer nothing runs, and destroying the poller drops the pending work.
 */
#include <gtest/gtest.h>

#include "Processor/MessageThreadPoller.h"
#include "TestHelpers.h"

#include <thread>

TEST (MessageThreadPoller, ManyTriggersBetweenTicksRunOnce)
{
    int runs = 0;
    orvLAB::rt::MessageThreadPoller poller ([&] { ++runs; });
    std::thread audio ([&] { for (int i = 0; i < 10; ++i) poller.trigger(); });
    audio.join();
    poller.timerCallback();
    poller.timerCallback();
    EXPECT_EQ (runs, 1);
}

TEST (MessageThreadPoller, TriggerFromInsideTheCallbackRunsOnTheNextTick)
{
    int runs = 0;
    // The callback needs the poller's address, so it captures this pointer by reference; it must
    // be set before the first tick.
    orvLAB::rt::MessageThreadPoller* self = nullptr;
    orvLAB::rt::MessageThreadPoller poller ([&]
    {
        if (++runs == 1)
            self->trigger();
    });
    self = &poller;
    poller.trigger();
    poller.timerCallback();
    EXPECT_EQ (runs, 1);
    poller.timerCallback();
    EXPECT_EQ (runs, 2);
    poller.timerCallback();
    EXPECT_EQ (runs, 2);
}

TEST (MessageThreadPoller, RunsFromItsTimerOnlyWhenStarted)
{
    int runs = 0;
    {
        orvLAB::rt::MessageThreadPoller idle ([&] { ++runs; });
        idle.trigger();
        testutil::pumpMessages (60);
        EXPECT_EQ (runs, 0);
    }

    orvLAB::rt::MessageThreadPoller running ([&] { ++runs; });
    running.startTimer (16);
    running.trigger();
    testutil::pumpMessages (80);
    EXPECT_EQ (runs, 1);
}

TEST (MessageThreadPoller, DestroyingWhilePendingRunsNothing)
{
    int runs = 0;
    {
        orvLAB::rt::MessageThreadPoller poller ([&] { ++runs; });
        poller.startTimer (16);
        poller.trigger();
    }
    testutil::pumpMessages (60);
    EXPECT_EQ (runs, 0);
}
