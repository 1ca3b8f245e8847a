// Counters of heap allocations and lock acquisitions made by one thread while a guard is
// active on it. The test binary replaces the global operator new/delete and interposes the
// pthread lock functions; counting is off on every thread that has no active guard.
#pragma once

#include <cstdint>

namespace rt
{
struct Counts
{
    uint64_t allocations = 0;
    uint64_t deallocations = 0;
    uint64_t locks = 0;

    uint64_t total() const { return allocations + deallocations + locks; }
};

// True when lock interposition works in this build (off under ThreadSanitizer, which
// intercepts the same functions).
bool lockCountingAvailable();

// Counts events on the constructing thread until destroyed. Guards nest.
class ScopedCount
{
public:
    ScopedCount();
    ~ScopedCount();
    Counts counts() const;

private:
    Counts start;
};

// Stops counting on this thread for a call into a framework that is known to lock or
// allocate by itself. `reason` names exactly what is exempted; it is kept for reports.
class ScopedExempt
{
public:
    explicit ScopedExempt (const char* reason);
    ~ScopedExempt();

private:
    bool wasActive;
};

// Prints the stacks of the first few counted events since the last reset (debugging aid).
void dumpRecordedEvents();
void resetRecordedEvents();
} // namespace rt
