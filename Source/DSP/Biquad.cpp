#include "DSP/Biquad.h"

#include <algorithm>

namespace
{
// In step i, section k works on sample i - k, so the N sections of one step do not wait on
// each other and their recurrences overlap even where N exceeds what the processor's
// out-of-order window would find by itself.
template <int N, typename Section>
void pipeline (Section& section, float* x, int n) noexcept
{
    float pipe[N] = {}; // pipe[k]: what section k - 1 gave in the step before
    // The first and last N - 1 steps, where only some sections have a sample.
    const auto partialStep = [&] (int i) noexcept {
        const int lo = std::max (0, i - n + 1), hi = std::min (N - 1, i);
        float out[N];
        for (int k = lo; k <= hi; ++k)
            out[k] = section (k, k == 0 ? x[i] : pipe[k]);
        for (int k = lo; k <= hi; ++k)
        {
            if (k == N - 1)
                x[i - (N - 1)] = out[k];
            else
                pipe[k + 1] = out[k];
        }
    };

    const int steps = n + N - 1;
    int i = 0;
    for (; i < std::min (N - 1, steps); ++i)
        partialStep (i);
    for (; i < n; ++i)
    {
        float out[N];
        out[0] = section (0, x[i]);
        for (int k = 1; k < N; ++k)
            out[k] = section (k, pipe[k]);
        for (int k = 0; k < N - 1; ++k)
            pipe[k + 1] = out[k];
        x[i - (N - 1)] = out[N - 1];
    }
    for (; i < steps; ++i)
        partialStep (i);
}
} // namespace

// The arithmetic is exactly Biquad::process's, with each section's output rounded to float
// as it would be in the buffer between two calls.
template <int N>
void Biquad::cascade (Biquad* const* f, float* x, int n) noexcept
{
    double b0[N], b1[N], b2[N], a1[N], a2[N], l1[N], l2[N];
    for (int k = 0; k < N; ++k)
    {
        b0[k] = f[k]->c[0];
        b1[k] = f[k]->c[1];
        b2[k] = f[k]->c[2];
        a1[k] = f[k]->c[3];
        a2[k] = f[k]->c[4];
        l1[k] = f[k]->s1;
        l2[k] = f[k]->s2;
    }

    const auto section = [&] (int k, float v) noexcept {
        const double in = v;
        const double out = in * b0[k] + l1[k];
        l1[k] = in * b1[k] - out * a1[k] + l2[k];
        l2[k] = in * b2[k] - out * a2[k];
        return (float) out;
    };

    if constexpr (N <= 3)
    {
        // Few sections: out-of-order execution overlaps them by itself.
        for (int i = 0; i < n; ++i)
        {
            float v = x[i];
            for (int k = 0; k < N; ++k)
                v = section (k, v);
            x[i] = v;
        }
    }
    else
    {
        pipeline<N> (section, x, n);
    }

    for (int k = 0; k < N; ++k)
    {
        f[k]->s1 = l1[k];
        f[k]->s2 = l2[k];
        f[k]->snapToZero();
    }
}

void Biquad::processCascade (Biquad* const* sections, int count, float* x, int n) noexcept
{
    constexpr int maxPass = 8;
    Biquad* active[maxPass];
    bool skipped = false;
    for (int first = 0; first < count;)
    {
        // The next run of up to eight sections that do something.
        int m = 0;
        for (; first < count && m < maxPass; ++first)
        {
            if (sections[first]->isTransparent())
                skipped = true;
            else
                active[m++] = sections[first];
        }
        switch (m)
        {
            case 1: cascade<1> (active, x, n); break;
            case 2: cascade<2> (active, x, n); break;
            case 3: cascade<3> (active, x, n); break;
            case 4: cascade<4> (active, x, n); break;
            case 5: cascade<5> (active, x, n); break;
            case 6: cascade<6> (active, x, n); break;
            case 7: cascade<7> (active, x, n); break;
            case 8: cascade<8> (active, x, n); break;
            default: break;
        }
    }
    // A transparent section turns -0 into +0; adding +0 does exactly that.
    if (skipped)
        for (int i = 0; i < n; ++i)
            x[i] += 0.0f;
}

void Biquad::processPair (Biquad& a, float* xa, Biquad& b, float* xb, int n) noexcept
{
    const double ab0 = a.c[0], ab1 = a.c[1], ab2 = a.c[2], aa1 = a.c[3], aa2 = a.c[4];
    const double bb0 = b.c[0], bb1 = b.c[1], bb2 = b.c[2], ba1 = b.c[3], ba2 = b.c[4];
    double p1 = a.s1, p2 = a.s2, q1 = b.s1, q2 = b.s2;
    for (int i = 0; i < n; ++i)
    {
        const double inA = xa[i], inB = xb[i];
        const double outA = inA * ab0 + p1, outB = inB * bb0 + q1;
        xa[i] = (float) outA;
        xb[i] = (float) outB;
        p1 = inA * ab1 - outA * aa1 + p2;
        q1 = inB * bb1 - outB * ba1 + q2;
        p2 = inA * ab2 - outA * aa2;
        q2 = inB * bb2 - outB * ba2;
    }
    a.s1 = p1;
    a.s2 = p2;
    b.s1 = q1;
    b.s2 = q2;
    a.snapToZero();
    b.snapToZero();
}
