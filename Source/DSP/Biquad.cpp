#include "DSP/Biquad.h"

// GCC 12's straight-line vectoriser changes the pipelined cascade's result (a sample in the
// last steps comes out one rounding off); BiquadTest's exactness test catches it.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC optimize ("no-tree-slp-vectorize")
#endif

#include <emmintrin.h>

#include <algorithm>
#include <type_traits>

namespace
{
// One channel's samples as doubles.
struct OneLane
{
    using V = double;
    float* x;
    V load (int i) const noexcept { return x[i]; }
    void store (int i, V v) const noexcept { x[i] = (float) v; }
    static V rounded (V v) noexcept { return (double) (float) v; }
    static V make (double a, double) noexcept { return a; }
};

// Two channels in the two lanes of an SSE2 register: each lane's arithmetic is the same
// IEEE operation as the scalar one, so each channel comes out bit for bit as on its own.
struct Pair
{
    __m128d v;
    friend Pair operator+ (Pair a, Pair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend Pair operator- (Pair a, Pair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend Pair operator* (Pair a, Pair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
};

struct TwoLanes
{
    using V = Pair;
    float* left;
    float* right;
    V load (int i) const noexcept { return { _mm_cvtps_pd (_mm_set_ps (0.0f, 0.0f, right[i], left[i])) }; }
    void store (int i, V p) const noexcept
    {
        alignas (16) float f[4];
        _mm_store_ps (f, _mm_cvtpd_ps (p.v));
        left[i] = f[0];
        right[i] = f[1];
    }
    static V rounded (V p) noexcept { return { _mm_cvtps_pd (_mm_cvtpd_ps (p.v)) }; }
    static V make (double a, double b) noexcept { return { _mm_set_pd (b, a) }; }
};

// In step i, section k works on sample i - k, so the N sections of one step do not wait on
// each other and their recurrences overlap even where N exceeds what the processor's
// out-of-order window would find by itself. Values between sections are float-rounded.
template <int N, typename Lanes, typename Section>
void pipeline (const Lanes& io, Section& section, int n) noexcept
{
    using V = typename Lanes::V;
    V pipe[N] {}; // pipe[k]: what section k - 1 gave in the step before
    // The first and last N - 1 steps, where only some sections have a sample.
    const auto partialStep = [&] (int i) noexcept {
        const int lo = std::max (0, i - n + 1), hi = std::min (N - 1, i);
        V out[N];
        for (int k = lo; k <= hi; ++k)
            out[k] = section (k, k == 0 ? io.load (i) : pipe[k]);
        for (int k = lo; k <= hi; ++k)
        {
            if (k == N - 1)
                io.store (i - (N - 1), out[k]);
            else
                pipe[k + 1] = Lanes::rounded (out[k]);
        }
    };

    const int steps = n + N - 1;
    int i = 0;
    for (; i < std::min (N - 1, steps); ++i)
        partialStep (i);
    for (; i < n; ++i)
    {
        V out[N];
        out[0] = section (0, io.load (i));
        for (int k = 1; k < N; ++k)
            out[k] = section (k, pipe[k]);
        for (int k = 0; k < N - 1; ++k)
            pipe[k + 1] = Lanes::rounded (out[k]);
        io.store (i - (N - 1), out[N - 1]);
    }
    for (; i < steps; ++i)
        partialStep (i);
}
} // namespace

// The arithmetic is exactly Biquad::process's, with each section's output rounded to float
// as it would be in the buffer between two calls. f[lane][k] is lane's k-th section.
template <int N, typename Lanes>
void Biquad::cascade (Biquad* const (*f)[maxPass], const Lanes& io, int n) noexcept
{
    using V = typename Lanes::V;
    constexpr int lanes = std::is_same_v<Lanes, OneLane> ? 1 : 2;
    const auto both = [&f] (auto member) {
        std::array<V, N> v;
        for (int k = 0; k < N; ++k)
            v[(size_t) k] = Lanes::make (member (*f[0][k]), member (*f[lanes - 1][k]));
        return v;
    };
    auto b0 = both ([] (const Biquad& q) { return (double) q.c[0]; });
    auto b1 = both ([] (const Biquad& q) { return (double) q.c[1]; });
    auto b2 = both ([] (const Biquad& q) { return (double) q.c[2]; });
    auto a1 = both ([] (const Biquad& q) { return (double) q.c[3]; });
    auto a2 = both ([] (const Biquad& q) { return (double) q.c[4]; });
    auto l1 = both ([] (const Biquad& q) { return q.s1; });
    auto l2 = both ([] (const Biquad& q) { return q.s2; });

    const auto section = [&] (int k, V in) noexcept {
        const V out = in * b0[(size_t) k] + l1[(size_t) k];
        l1[(size_t) k] = in * b1[(size_t) k] - out * a1[(size_t) k] + l2[(size_t) k];
        l2[(size_t) k] = in * b2[(size_t) k] - out * a2[(size_t) k];
        return out;
    };

    if constexpr (N <= 3)
    {
        // Few sections: out-of-order execution overlaps them by itself.
        for (int i = 0; i < n; ++i)
        {
            V v = io.load (i);
            for (int k = 0; k < N; ++k)
                v = k + 1 < N ? Lanes::rounded (section (k, v)) : section (k, v);
            io.store (i, v);
        }
    }
    else
    {
        pipeline<N> (io, section, n);
    }

    for (int lane = 0; lane < lanes; ++lane)
        for (int k = 0; k < N; ++k)
        {
            auto& q = *f[lane][k];
            if constexpr (lanes == 1)
            {
                q.s1 = l1[(size_t) k];
                q.s2 = l2[(size_t) k];
            }
            else
            {
                alignas (16) double s[2];
                _mm_store_pd (s, l1[(size_t) k].v);
                q.s1 = s[lane];
                _mm_store_pd (s, l2[(size_t) k].v);
                q.s2 = s[lane];
            }
            q.snapToZero();
        }
}

template <typename Lanes>
void Biquad::runCascade (Biquad* const* const* sections, int count, const Lanes& io, int n, float* const* buffers,
                         int numBuffers) noexcept
{
    constexpr int lanes = std::is_same_v<Lanes, OneLane> ? 1 : 2;
    Biquad* active[2][maxPass];
    bool skipped = false;
    for (int first = 0; first < count;)
    {
        // The next run of up to eight sections that do something (in any lane).
        int m = 0;
        for (; first < count && m < maxPass; ++first)
        {
            bool transparent = true;
            for (int lane = 0; lane < lanes; ++lane)
                transparent = transparent && sections[lane][first]->isTransparent();
            if (transparent)
                skipped = true;
            else
            {
                for (int lane = 0; lane < lanes; ++lane)
                    active[lane][m] = sections[lane][first];
                ++m;
            }
        }
        switch (m)
        {
            case 1: cascade<1> (active, io, n); break;
            case 2: cascade<2> (active, io, n); break;
            case 3: cascade<3> (active, io, n); break;
            case 4: cascade<4> (active, io, n); break;
            case 5: cascade<5> (active, io, n); break;
            case 6: cascade<6> (active, io, n); break;
            case 7: cascade<7> (active, io, n); break;
            case 8: cascade<8> (active, io, n); break;
            default: break;
        }
    }
    // A transparent section turns -0 into +0; adding +0 does exactly that.
    if (skipped)
        for (int b = 0; b < numBuffers; ++b)
            for (int i = 0; i < n; ++i)
                buffers[b][i] += 0.0f;
}

void Biquad::processCascade (Biquad* const* sections, int count, float* x, int n) noexcept
{
    Biquad* const* lanes[] = { sections };
    float* buffers[] = { x };
    runCascade (lanes, count, OneLane { x }, n, buffers, 1);
}

void Biquad::processCascadePair (Biquad* const* left, Biquad* const* right, int count, float* xl, float* xr,
                                 int n) noexcept
{
    Biquad* const* lanes[] = { left, right };
    float* buffers[] = { xl, xr };
    runCascade (lanes, count, TwoLanes { xl, xr }, n, buffers, 2);
}

void Biquad::processPair (Biquad& a, float* xa, Biquad& b, float* xb, int n) noexcept
{
    Biquad* left[] = { &a };
    Biquad* right[] = { &b };
    processCascadePair (left, right, 1, xa, xb, n);
}

void Biquad::processIndependent (Biquad* const* sections, float* const* buffers, int count, int n) noexcept
{
    if (count < 4)
    {
        if (count == 1)
            sections[0]->process (buffers[0], n);
        else if (count >= 2)
            processPair (*sections[0], buffers[0], *sections[1], buffers[1], n);
        if (count == 3)
            sections[2]->process (buffers[2], n);
        return;
    }

    // Two lane pairs, interleaved.
    const TwoLanes first { buffers[0], buffers[1] }, second { buffers[2], buffers[3] };
    const auto coefficient = [sections] (int a, int b, int i) {
        return TwoLanes::make (sections[a]->c[(size_t) i], sections[b]->c[(size_t) i]);
    };
    const Pair b0 = coefficient (0, 1, 0), b1 = coefficient (0, 1, 1), b2 = coefficient (0, 1, 2), a1 = coefficient (0, 1, 3),
               a2 = coefficient (0, 1, 4);
    const Pair d0 = coefficient (2, 3, 0), d1 = coefficient (2, 3, 1), d2 = coefficient (2, 3, 2), e1 = coefficient (2, 3, 3),
               e2 = coefficient (2, 3, 4);
    Pair p1 = TwoLanes::make (sections[0]->s1, sections[1]->s1), p2 = TwoLanes::make (sections[0]->s2, sections[1]->s2);
    Pair q1 = TwoLanes::make (sections[2]->s1, sections[3]->s1), q2 = TwoLanes::make (sections[2]->s2, sections[3]->s2);
    for (int i = 0; i < n; ++i)
    {
        const Pair u = first.load (i), v = second.load (i);
        const Pair outU = u * b0 + p1, outV = v * d0 + q1;
        p1 = u * b1 - outU * a1 + p2;
        q1 = v * d1 - outV * e1 + q2;
        p2 = u * b2 - outU * a2;
        q2 = v * d2 - outV * e2;
        first.store (i, outU);
        second.store (i, outV);
    }
    alignas (16) double s[2];
    const auto put = [&s] (Pair state, Biquad& a, Biquad& b, double Biquad::*member) {
        _mm_store_pd (s, state.v);
        a.*member = s[0];
        b.*member = s[1];
    };
    put (p1, *sections[0], *sections[1], &Biquad::s1);
    put (p2, *sections[0], *sections[1], &Biquad::s2);
    put (q1, *sections[2], *sections[3], &Biquad::s1);
    put (q2, *sections[2], *sections[3], &Biquad::s2);
    for (int k = 0; k < 4; ++k)
        sections[k]->snapToZero();
}
