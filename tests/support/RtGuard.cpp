/*
 * Replaces the program's allocation functions and, except under ThreadSanitizer, the pthread lock
 * functions, so that each call first passes a note function and then goes on to the real one. A
 * note adds to the calling thread's counters only while a ScopedCount is active there, and also
 * stores a stack trace. The counters are per thread and keep growing; a guard reports the
 * difference from its starting values. The stored traces are shared by all threads and last until
 * resetRecordedEvents().
 */
#include "RtGuard.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <execinfo.h>
#include <new>
#include <pthread.h>
#include <unistd.h>

namespace rt
{
namespace
{
thread_local int activeDepth = 0;
thread_local Counts threadCounts;
// Set while an event is being noted, so that an allocation or lock made by the noting itself is
// neither counted nor sent round in a loop.
thread_local bool inHook = false;

constexpr int maxRecorded = 8;
constexpr int maxFrames = 24;
struct Recorded
{
    const char* kind;
    int frames;
    void* stack[maxFrames];
};
Recorded recorded[maxRecorded];
std::atomic<int> recordedCount { 0 };

void record (const char* kind)
{
    // backtrace() itself never allocates once libgcc is loaded (done at start-up below).
    const int slot = recordedCount.fetch_add (1);
    if (slot >= maxRecorded)
        return;
    recorded[slot].kind = kind;
    recorded[slot].frames = backtrace (recorded[slot].stack, maxFrames);
}

bool counting() { return activeDepth > 0 && ! inHook; }

// Runs during static initialisation, before a test can hold a guard, so what the first backtrace()
// loads and allocates is not charged to the code under test.
struct Preload
{
    Preload()
    {
        void* dummy[2];
        backtrace (dummy, 2);
    }
} preload;
} // namespace

void noteAllocation()
{
    if (! counting()) return;
    inHook = true;
    ++threadCounts.allocations;
    record ("allocation");
    inHook = false;
}

void noteDeallocation()
{
    if (! counting()) return;
    inHook = true;
    ++threadCounts.deallocations;
    record ("deallocation");
    inHook = false;
}

void noteLock()
{
    if (! counting()) return;
    inHook = true;
    ++threadCounts.locks;
    record ("lock");
    inHook = false;
}

// Takes a snapshot instead of clearing the counters, so an inner guard does not disturb an outer
// one, whose count includes the inner events.
ScopedCount::ScopedCount()
{
    start = threadCounts;
    ++activeDepth;
}

ScopedCount::~ScopedCount() { --activeDepth; }

// Has to be called on the thread that built the guard, since threadCounts here is the caller's
// own.
Counts ScopedCount::counts() const
{
    Counts c;
    c.allocations = threadCounts.allocations - start.allocations;
    c.deallocations = threadCounts.deallocations - start.deallocations;
    c.locks = threadCounts.locks - start.locks;
    return c;
}

// Borrows the hooks' own flag: while it is set, counting() is false on this thread even under a
// ScopedCount. The note functions return before touching the flag, so they do not end the
// exemption.
ScopedExempt::ScopedExempt (const char*) : wasActive (activeDepth > 0)
{
    inHook = true;
}

ScopedExempt::~ScopedExempt() { inHook = false; }

void resetRecordedEvents() { recordedCount.store (0); }

void dumpRecordedEvents()
{
    // The counter runs past the array: after 20 events it is 20, and n is 8.
    const int n = recordedCount.load() < maxRecorded ? recordedCount.load() : maxRecorded;
    for (int i = 0; i < n; ++i)
    {
        std::fprintf (stderr, "--- counted %s ---\n", recorded[i].kind);
        backtrace_symbols_fd (recorded[i].stack, recorded[i].frames, STDERR_FILENO);
    }
}

bool lockCountingAvailable()
{
#if defined(ORV_TSAN_BUILD)
    return false;
#else
    return true;
#endif
}
} // namespace rt

// ---- Global allocation hooks ----------------------------------------------------------------
// JUCE's HeapBlock uses malloc directly, so plain builds hook malloc itself (through glibc's
// __libc_ entry points) and operator new lands there. Sanitizer builds own malloc; there only
// operator new/delete are counted.

#if defined(ORV_SANITIZED_BUILD)
#define ORV_NOTE_NEW() rt::noteAllocation()
#define ORV_NOTE_DELETE(p) do { if ((p) != nullptr) rt::noteDeallocation(); } while (false)
#else
// Empty because operator new and delete below call malloc and free, whose hooks count already.
// Noting here as well would count one new twice.
#define ORV_NOTE_NEW() ((void) 0)
#define ORV_NOTE_DELETE(p) ((void) 0)

// C linkage gives these the exact names that callers link to. The __libc_ functions reach the
// allocator without coming back through the hooks.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

void* malloc (size_t n)
{
    rt::noteAllocation();
    return __libc_malloc (n);
}

void* calloc (size_t n, size_t size)
{
    rt::noteAllocation();
    return __libc_calloc (n, size);
}

// Noted as one allocation and no deallocation, whether or not the block moves.
void* realloc (void* p, size_t n)
{
    rt::noteAllocation();
    return __libc_realloc (p, n);
}

void* aligned_alloc (size_t align, size_t n)
{
    rt::noteAllocation();
    return __libc_memalign (align, n);
}

// Failure is reported by the return value, and *out is written only on success.
int posix_memalign (void** out, size_t align, size_t n)
{
    rt::noteAllocation();
    void* p = __libc_memalign (align, n);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}

void free (void* p)
{
    if (p != nullptr)
        rt::noteDeallocation();
    __libc_free (p);
}
}
#endif

void* operator new (std::size_t n)
{
    ORV_NOTE_NEW();
    // malloc (0) may return null, which would be taken for a failure here, so at least one byte is
    // requested.
    if (void* p = std::malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t n) { return operator new (n); }
void* operator new (std::size_t n, const std::nothrow_t&) noexcept
{
    ORV_NOTE_NEW();
    return std::malloc (n == 0 ? 1 : n);
}
void* operator new[] (std::size_t n, const std::nothrow_t& t) noexcept { return operator new (n, t); }
void* operator new (std::size_t n, std::align_val_t a)
{
    ORV_NOTE_NEW();
    const auto align = (std::size_t) a;
    // aligned_alloc wants a size that is a multiple of the alignment: 40 bytes at 32 become ((40 +
    // 31) / 32) * 32 = 64.
    if (void* p = std::aligned_alloc (align, ((n + align - 1) / align) * align))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t n, std::align_val_t a) { return operator new (n, a); }

// The other forms of delete end up here, the aligned ones too, because free() also takes blocks
// from aligned_alloc.
void operator delete (void* p) noexcept
{
    ORV_NOTE_DELETE (p);
    std::free (p);
}
void operator delete[] (void* p) noexcept { operator delete (p); }
void operator delete (void* p, std::size_t) noexcept { operator delete (p); }
void operator delete[] (void* p, std::size_t) noexcept { operator delete (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { operator delete (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { operator delete (p); }
void operator delete (void* p, std::align_val_t) noexcept { operator delete (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { operator delete (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { operator delete (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { operator delete (p); }

// ---- Lock interposition ---------------------------------------------------------------------

#if ! defined(ORV_TSAN_BUILD)
namespace
{
// RTLD_NEXT finds the next definition after this program's own. A plain lookup of the name could
// return the hook itself, which would then call itself without end.
template <typename Fn>
Fn realFunction (const char* name)
{
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}
} // namespace

extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* m)
{
    static auto real = realFunction<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    rt::noteLock();
    return real (m);
}

// Noted before the outcome is known, so an attempt that fails to get the lock counts too.
int pthread_mutex_trylock (pthread_mutex_t* m)
{
    static auto real = realFunction<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
    rt::noteLock();
    return real (m);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    static auto real = realFunction<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
    rt::noteLock();
    return real (l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    static auto real = realFunction<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
    rt::noteLock();
    return real (l);
}
}
#endif
