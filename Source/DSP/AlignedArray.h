// A fixed-size array of trivially copyable values on 64-byte boundaries, zero-filled when
// allocated: what the FFT plans and the SIMD loops need of their buffers.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// Owns one raw block through a pointer and a count that change together: allocate sets both, and
// release puts them back to null and zero. A move hands the block over and leaves the source
// empty, so one object frees it; copying is deleted for the same reason. Element access does no
// bounds check, so callers keep their index below size().
template <typename T>
class AlignedArray
{
    static_assert (std::is_trivially_copyable_v<T>);

public:
    static constexpr std::size_t alignment = 64;

    AlignedArray() = default;
    explicit AlignedArray (std::size_t count) { allocate (count); }
    ~AlignedArray() { release(); }

    AlignedArray (AlignedArray&& other) noexcept
        : data (std::exchange (other.data, nullptr)), count (std::exchange (other.count, 0)) {}
    AlignedArray& operator= (AlignedArray&& other) noexcept
    {
        // Without this test a self-move would free the block and then take over its own null
        // pointer.
        if (this != &other)
        {
            release();
            data = std::exchange (other.data, nullptr);
            count = std::exchange (other.count, 0);
        }
        return *this;
    }
    AlignedArray (const AlignedArray&) = delete;
    AlignedArray& operator= (const AlignedArray&) = delete;

    // Allocates: never on the audio thread.
    void allocate (std::size_t newCount)
    {
        // The old block goes first, so its contents are not carried over, and the array is left
        // empty and consistent if operator new throws.
        release();
        if (newCount == 0)
            return;
        data = static_cast<T*> (::operator new (newCount * sizeof (T), std::align_val_t { alignment }));
        count = newCount;
        clear();
    }

    void clear() noexcept
    {
        if (data != nullptr)
            std::memset (static_cast<void*> (data), 0, count * sizeof (T));
    }

    T* get() noexcept { return data; }
    const T* get() const noexcept { return data; }
    T& operator[] (std::size_t i) noexcept { return data[i]; }
    const T& operator[] (std::size_t i) const noexcept { return data[i]; }
    std::size_t size() const noexcept { return count; }

private:
    void release() noexcept
    {
        if (data != nullptr)
            ::operator delete (static_cast<void*> (data), std::align_val_t { alignment });
        data = nullptr;
        count = 0;
    }

    T* data = nullptr;
    std::size_t count = 0;
};
