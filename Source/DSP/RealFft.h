// Real-signal FFTs with the spectrum in split form (separate real and imaginary arrays), as
// the convolver's multiply-accumulate loops want it. One plan pair per size for the whole
// process, made on first use under one lock; running a plan is thread-safe, allocates
// nothing and gives the same result on every run.
#pragma once

namespace orv
{
class RealFft
{
public:
    // Preparing or message thread only (the first call for a size plans it). size is a
    // power of two, at least 4.
    static const RealFft& get (int size);

    int size() const noexcept { return n; }
    int bins() const noexcept { return n / 2 + 1; }

    // n samples in, n/2 + 1 bins out. Every pointer on a 64-byte boundary.
    void forward (const float* in, float* re, float* im) const noexcept;
    // n/2 + 1 bins in, n samples out, scaled by n (no 1/n); re and im are overwritten.
    void inverse (float* re, float* im, float* out) const noexcept;

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

private:
    explicit RealFft (int size);

    int n = 0;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};
} // namespace orv
