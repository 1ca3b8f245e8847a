/*
 * Turns one block of settings into ramped and fixed coefficients, and runs a reverb on mono or
 * stereo audio in place. computeBasis derives the values that several groups share, and
 * updateCoefficients hands them on as ramp targets or as plain members that apply at once. The
 * audio is cut into sub-blocks that pass through modulation, input, early, loop, tail and output
 * in that order, and these stages hand their results on in the arrays of SubBlock. The lines must
 * be sized and the sample rate set by prepare before settings are applied, which the constructor
 * sees to; if prepare fails, processing applies just the dry gain.
 */
#include "DSP/FdnReverbCore.h"

#include "DSP/FastMath.h"
#include "DSP/FdnLineBlocks.h"
#include "DSP/MathUtilities.h"
#include "DSP/SmoothingCompat.h"

#include <cmath>
#include <limits>
#include <new>
#include <type_traits>

// ---- Parameter block ----------------------------------------------------------------------

bool FdnReverbParams::equals (const FdnReverbParams& o) const noexcept
{
// Expands the parameter list into a chain of "&& field == o.field" after the leading true. A field
// holding NaN is unequal even to itself, so setParametersIfChanged would then apply the block
// again on every call.
#define ORV_FDN_EQUAL(name, value) && name == o.name
    return true ORV_FDN_PARAMS (ORV_FDN_EQUAL);
#undef ORV_FDN_EQUAL
}

namespace
{
#define ORV_FDN_COUNT(name, value) +1
constexpr int fieldCount = 0 ORV_FDN_PARAMS (ORV_FDN_COUNT);
#undef ORV_FDN_COUNT
// Stops the build when the list and numFields drift apart; the count is the list expanded to 0 +1
// +1 and so on.
static_assert (fieldCount == FdnReverbParams::numFields);

constexpr float twoPi = 6.2831855f;
constexpr float rootHalf = 0.70710677f;
// -ln(1e-3): a feedback stage whose gain falls by 60 dB over the decay time.
constexpr float ln1000 = 6.907755f;
// Lines above this size are treated as an allocation failure rather than attempted.
constexpr double maxLineSamples = 1 << 29;

using orv::math::clampf;
using orv::math::finiteOr;

using orv::fdn::clamp8f;

// Scrambles the bits so that neighbouring inputs give unrelated outputs. Every step can be undone
// (xor with a shifted copy, odd multipliers), so two different inputs never give the same result.
inline uint32_t lowbias32 (uint32_t h) noexcept
{
    h = (h ^ (h >> 16)) * 0x7FEB352Du;
    h = (h ^ (h >> 15)) * 0x846CA68Bu;
    return h ^ (h >> 16);
}

// Keeps the low 24 bits, which a float holds exactly, so the result is at least 0 and at most
// 16777215/16777216, never 1.
inline float unitFraction (uint32_t h) noexcept { return (float) (h & 0xFFFFFFu) * (1.0f / 16777216.0f); }

// Halves go away from zero here, so 2.5 gives 3, unlike the nearbyint in seedIndexFor.
inline int nearestAway (double x) noexcept { return (int) std::round (x); }

// One step of the one-pole low-pass from a finite state s.
inline float onePoleStep (float& s, float x, float a) noexcept
{
    // Moves s towards x by the share a: s = 0, x = 1 and a = 0.25 give 0.25, then 0.4375. Both
    // clamps matter: the inner one keeps a wild input out of the recursion, the outer one bounds
    // what is stored.
    const float y = clamp8f ((clamp8f (x) - s) * a + s);
    // Adding and removing 0.1 in float drops values far below the signal (no denormals).
    s = (y + 0.1f) - 0.1f;
    return s;
}

inline float processOnePole (float& state, float x, float a) noexcept
{
    // A NaN or infinite state would feed itself for good, so it is dropped to 0 before the step.
    if (! std::isfinite (state))
        state = 0.0f;
    return onePoleStep (state, x, a);
}

// processOnePole over n samples, x may be y. The state is finite after the first step, so
// it is checked once.
template <typename Coefficient>
inline void onePoleRun (float& state, const float* x, Coefficient a, float* y, int n) noexcept
{
    if (n <= 0)
        return;
    float s = std::isfinite (state) ? state : 0.0f;
    for (int i = 0; i < n; ++i)
    {
        // The type of a decides whether there is one coefficient per sample or one for the whole
        // run. x[i] is read before y[i] is stored, which is what lets x and y be the same array.
        if constexpr (std::is_pointer_v<Coefficient>)
            y[i] = onePoleStep (s, x[i], a[i]);
        else
            y[i] = onePoleStep (s, x[i], a);
    }
    state = s;
}

// One step of the DC blocker from finite states.
inline float dcBlockerStep (float& x1, float& y1, float x) noexcept
{
    const float xc = clamp8f (x);
    // A constant input dies away: after a step to 1 the outputs are 1, 0.9997, 0.9994 and so on.
    // The pole is fixed, so the corner moves with the sample rate; at 44.1 kHz it lies near 2 Hz.
    const float y = xc - x1 + 0.9997f * y1;
    x1 = xc;
    const float r = clamp8f (y);
    y1 = (clamp8f (r) + 0.1f) - 0.1f;
    return r;
}

inline float processDcBlocker (float& x1, float& y1, float x) noexcept
{
    if (! std::isfinite (x1))
        x1 = 0.0f;
    if (! std::isfinite (y1))
        y1 = 0.0f;
    return dcBlockerStep (x1, y1, x);
}

// processDcBlocker over n samples in place; the states are checked once, as above.
inline void dcBlockerRun (float& x1, float& y1, float* x, int n) noexcept
{
    if (n <= 0)
        return;
    // Works on local copies and stores them back after the loop, so a non-finite state left from
    // earlier is replaced by 0 before its first use.
    float px = std::isfinite (x1) ? x1 : 0.0f, py = std::isfinite (y1) ? y1 : 0.0f;
    for (int i = 0; i < n; ++i)
        x[i] = dcBlockerStep (px, py, x[i]);
    x1 = px;
    y1 = py;
}

using orv::fdn::allpassWith;
using orv::fdn::readFractional;
using orv::fdn::writeLine;
namespace fdn = orv::fdn;

inline float processAllpass (FdnDelayLine& line, float x, float scale) noexcept
{
    return allpassWith (line, x, clampf (line.coefficient * scale, -0.999f, 0.999f), line.delay);
}

// One sample of a swept allpass, for runTailBySample. The delay moves by m times depth samples
// around the line's own and is held to at least 1; g is used as given, so the caller has to clamp
// it below 1 in size.
inline float processModulatedAllpass (FdnDelayLine& line, float x, float m, float depth, float g) noexcept
{
    return allpassWith (line, x, g, fdn::atLeastOne (line.delay + m * depth));
}

// processAllpass over a sub-block in place: coefficient x scale[i], the line's own delay.
void scaledAllpassBlock (FdnDelayLine& line, float* x, const float* scale, int n) noexcept
{
    // The work array has fdn::maxBlock entries, so n must not exceed that; the same holds for the
    // block helpers below.
    float g[fdn::maxBlock];
    fdn::scaledCoefficients (line.coefficient, scale, g, n);
    fdn::allpassHeldBlock (line, x, g, line.delay, n);
}

void scaledAllpassBlock (FdnDelayLine& line, float* x, float scale, int n) noexcept
{
    float scales[fdn::maxBlock];
    std::fill (scales, scales + n, scale);
    scaledAllpassBlock (line, x, scales, n);
}

// processModulatedAllpass over a sub-block in place: modulation m[i], coefficients g[i].
void modulatedAllpassBlock (FdnDelayLine& line, float* x, const float* m, float depth, const float* g, int n) noexcept
{
    float delays[fdn::maxBlock];
    fdn::modulatedDelays (line.delay, m, depth, delays, n);
    fdn::allpassBlock (line, x, g, delays, n);
}

void modulatedAllpassBlock (FdnDelayLine& line, float* x, const float* m, float depth, float g, int n) noexcept
{
    float gains[fdn::maxBlock];
    std::fill (gains, gains + n, g);
    modulatedAllpassBlock (line, x, m, depth, gains, n);
}

inline float softKneeLimit (float x) noexcept
{
    // Non-finite input becomes 0 before the clamp, so an infinity gives silence rather than the
    // limit value.
    if (! std::isfinite (x))
        return 0.0f;
    const float c = clampf (x, -6.0f, 6.0f);
    const float a = std::fabs (c);
    if (a > 1.5f)
    {
        // Above 1.5 the excess e is compressed: x = 3 gives e = 1.5 and 1.5 + 1.5 / 1.525, about
        // 2.48. The curve leaves the knee with slope 1, so there is no corner, and an input of 6
        // or more gives about 3.25, the largest output.
        const float e = a - 1.5f;
        const float v = 1.5f + e / (1.0f + 0.35f * e);
        return c < 0.0f ? -v : v;
    }
    return c;
}

namespace lanes = orv::fdn::lanes;
inline __m128 ld (const float* p) noexcept { return _mm_loadu_ps (p); }
inline __m128 k4 (float v) noexcept { return _mm_set1_ps (v); }

// softKneeLimit in four lanes.
inline __m128 softKneeLanes (__m128 x) noexcept
{
    // x - x is 0 for finite x and NaN otherwise, so this mask is set just in the finite lanes; the
    // and at the end turns the others into 0.
    const __m128 finite = _mm_cmpeq_ps (_mm_sub_ps (x, x), _mm_setzero_ps());
    const __m128 signBit = k4 (-0.0f);
    const __m128 c = lanes::clamp (x, k4 (-6.0f), k4 (6.0f));
    const __m128 a = _mm_andnot_ps (signBit, c);
    const __m128 e = _mm_sub_ps (a, k4 (1.5f));
    // The curve is computed in lanes below the knee too and discarded there. With e no lower than
    // -1.5 the divisor stays at 0.475 or more, so those lanes never divide by zero.
    const __m128 v = _mm_add_ps (k4 (1.5f), _mm_div_ps (e, _mm_add_ps (k4 (1.0f), _mm_mul_ps (k4 (0.35f), e))));
    const __m128 signedV = lanes::select (_mm_cmplt_ps (c, _mm_setzero_ps()), _mm_xor_ps (v, signBit), v);
    return _mm_and_ps (finite, lanes::select (_mm_cmpgt_ps (a, k4 (1.5f)), signedV, c));
}

// onePoleStep in each lane.
inline __m128 onePoleLanes (__m128& s, __m128 x, __m128 a) noexcept
{
    // The state lanes must be finite on entry: nothing here checks them, and shapeOutput runs its
    // states through finiteOr first. The arithmetic follows onePoleStep operation by operation.
    const __m128 y = lanes::clamp8 (_mm_add_ps (_mm_mul_ps (_mm_sub_ps (lanes::clamp8 (x), s), a), s));
    s = _mm_sub_ps (_mm_add_ps (y, k4 (0.1f)), k4 (0.1f));
    return s;
}

// x[i] = softKneeLimit (x[i]).
inline void softKneeBlock (float* x, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (x + i, softKneeLanes (ld (x + i)));
    for (; i < n; ++i)
        x[i] = softKneeLimit (x[i]);
}

// Appends n samples already held by clamp8f: writeLine for each, in one go where the line
// is long enough.
inline void writeHeld (FdnDelayLine& line, const float* x, int n) noexcept
{
    // A block write of more samples than the line holds would lap itself, so a line that short is
    // written sample by sample.
    if (line.length >= n)
        fdn::writeHeldBlock (line, x, n);
    else
        for (int i = 0; i < n; ++i)
            writeLine (line, x[i]);
}

inline float stageFilterStore (float v) noexcept
{
    return std::isfinite (v) ? clampf (v, -8.0f, 8.0f) : 0.0f;
}
} // namespace

float mapLogTaper (float position, float minimum, float middle, float maximum) noexcept
{
    const float lo = std::fmax (minimum, 0.025f);
    const float hi = std::fmax (maximum, lo + 0.05f);
    const float r = hi / lo;
    // log (r) is a divisor below, so a ratio this close to 1 has to leave early. As hi is at least
    // lo + 0.05, it takes a lo of about 500 or more to get here.
    if (r <= 1.0001f)
        return lo;
    // Keeps the middle 0.01 inside both ends, so t lies strictly between 0 and 1 and its logarithm
    // is neither zero nor infinite. The span of at least 0.05 always leaves room for both margins.
    const float m = middle < lo + 0.01f ? lo + 0.01f : std::fmin (middle, hi - 0.01f);
    const float t = std::log (m / lo) / std::log (r);
    const float e = std::log (clampf (t, 0.01f, 0.99f)) / std::log (0.5f);
    const float q = clampf (position, 0.0f, 1.0f);
    // A middle very close to the maximum gives an exponent under 0.05, which would squeeze nearly
    // the whole range into the first bit of travel; the plain log taper is used instead.
    // logTaperMap makes the same choice by taking 1 as its exponent.
    if (std::isfinite (e) && e >= 0.05f)
        return lo * std::pow (r, std::pow (q, e));
    return lo * std::pow (r, q);
}

// The inverse of mapLogTaper: from a value back to its position. With 1, 2 and 16, the value 2
// gives u = 0.25 and e = 2, and 0.25^(1/2) = 0.5. The steps up to e must stay identical to those
// in mapLogTaper, or a round trip no longer returns the same position.
float logTaperMap (float value, float minimum, float middle, float maximum) noexcept
{
    const float lo = std::fmax (minimum, 0.025f);
    const float hi = std::fmax (maximum, lo + 0.05f);
    const float r = hi / lo;
    if (r <= 1.0001f)
        return 0.0f;
    const float m = middle < lo + 0.01f ? lo + 0.01f : std::fmin (middle, hi - 0.01f);
    const float t = std::log (m / lo) / std::log (r);
    const float e = std::log (clampf (t, 0.01f, 0.99f)) / std::log (0.5f);
    const float u = std::log (clampf (value, lo, hi) / lo) / std::log (r);
    const float ePrime = (std::isfinite (e) && e >= 0.05f) ? e : 1.0f;
    return clampf (std::pow (clampf (u, 0.0f, 1.0f), 1.0f / ePrime), 0.0f, 1.0f);
}

// Turns a cutoff into the share a that onePoleStep uses: 1000 Hz at 48 kHz gives 1 - exp
// (-0.1309), about 0.123. The result stays strictly between 0 and 1, so the filter neither freezes
// nor overshoots.
float onePoleCoefficient (float frequency, float sampleRate) noexcept
{
    return clampf (1.0f - std::exp (-twoPi * clampf (frequency, 20.0f, 20000.0f) / std::fmax (sampleRate, 1.0f)), 0.001f,
                   0.999f);
}

// ---- Lines and diffusers ------------------------------------------------------------------

void FdnDelayLine::allocate (int n)
{
    // Gives the old storage back before asking for the new, so both never exist at once; assign
    // alone would keep the old capacity, and allocate (0) would free nothing.
    std::vector<float>().swap (buffer);
    // This may throw, and length then still has its old value beside an empty buffer. The handler
    // in prepare calls allocate (0) on the lines, which brings the two back in step.
    buffer.assign ((size_t) std::max (n, 0), 0.0f);
    length = (int) buffer.size();
    writeIndex = 0;
}

void FdnDelayLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

void FdnDelayLine::clearForReadsUpTo (int maxDelay) noexcept
{
    // With writeIndex at 0, the past lies at the end of the buffer: for length 1000 and maxDelay
    // 100, slots 900 to 999 are zeroed. Older audio stays in front of them and is overwritten
    // before a read gets there, provided no read goes further back than maxDelay.
    const int keep = std::max (0, length - std::max (maxDelay, 0));
    std::fill (buffer.begin() + keep, buffer.end(), 0.0f);
    writeIndex = 0;
}

namespace
{
// The first index is the variant. The two rows differ in delays and have opposite signs, so a pair
// of diffusers fed the same signal gives two different outputs.
const float diffuser4Ms[2][4] = { { 13.1f, 23.7f, 37.3f, 53.9f }, { 15.7f, 27.1f, 41.9f, 61.3f } };
const float diffuser4Signs[2][4] = { { 1.0f, -1.0f, 1.0f, -1.0f }, { -1.0f, 1.0f, -1.0f, 1.0f } };
const float diffuser4Weights[4] = { 0.55f, 0.48f, 0.42f, 0.36f };
const float diffuser3Ms[2][3] = { { 0.71f, 1.31f, 2.39f }, { 0.83f, 1.13f, 2.71f } };
const float diffuser3Coefs[2][3] = { { 0.5f, -0.5f, 0.5f }, { -0.5f, 0.5f, -0.5f } };

// Whole samples, since diffuserStage does not interpolate, and at least 1, since its loop advances
// by the delay and would never end with 0. For example 0.71 ms at 48 kHz is 34.08, giving 34.
int stageDelay (float ms, double fs) { return std::max (1, nearestAway (ms * 0.001 * fs)); }
} // namespace

void FdnDiffuser4::prepare (double fs, bool variant)
{
    const int v = variant ? 1 : 0;
    for (int s = 0; s < 4; ++s)
    {
        const int d = stageDelay (diffuser4Ms[v][s], fs);
        delays[(size_t) s] = (float) d;
        std::vector<float>().swap (buffers[(size_t) s]);
        // One slot more than the delay: the sample written d writes ago is then the one just after
        // the write position.
        buffers[(size_t) s].assign ((size_t) d + 1, 0.0f);
        signs[(size_t) s] = diffuser4Signs[v][s];
        writeIndices[(size_t) s] = 0;
    }
    // updateDecay works from this rate, so prepare has to run before it.
    sampleRate = fs;
}

void FdnDiffuser4::updateDecay (float decaySeconds) noexcept
{
    const float fs = (float) sampleRate;
    // The stages ring for half the decay time, while their output weights follow the full one. The
    // floor of 20 ms keeps both divisors above zero.
    const float t2 = std::fmax (0.5f * decaySeconds, 0.02f) * fs;
    const float t1 = std::fmax (decaySeconds, 0.02f) * fs;
    float cumulative = 0.0f;
    for (int s = 0; s < 4; ++s)
    {
        const float d = delays[(size_t) s];
        cumulative += d;
        // The gain that brings a stage's echoes down 60 dB in t2, at most 0.55. For a decay of 2 s
        // the 13.1 ms stage would get about 0.91 and is capped; the cap lets go of that stage at
        // decays under roughly 0.3 s.
        coefficients[(size_t) s] = signs[(size_t) s] * std::fmin (std::exp (-ln1000 * d / t2), 0.55f);
        // Each stage's output is turned down by what the decay has lost over the delays up to that
        // stage. All four stages of the first variant add up to 128 ms, so with a 2 s decay the
        // last weight is 10^-0.192 x 0.36, about 0.23.
        weights[(size_t) s] = std::pow (10.0f, -3.0f * cumulative / t1) * diffuser4Weights[s];
    }
}

void FdnDiffuser4::reset() noexcept
{
    for (auto& b : buffers)
        std::fill (b.begin(), b.end(), 0.0f);
    writeIndices.fill (0);
}

float FdnDiffuser4::process (float x) noexcept
{
    float y = 0.0f;
    processBlock (&x, &y, 1);
    return y;
}

namespace
{
// One allpass stage of a diffuser over n samples in place: y = (the sample written
// length - 1 writes ago) - g x, and clamp8f (g y + x) written. A run no longer than the
// stage's delay reads only samples written before it, so it reads first and then writes,
// four samples to a register.
void diffuserStage (std::vector<float>& buf, int& writeIndex, float g, float* x, int n) noexcept
{
    const int len = (int) buf.size();
    const int delay = len - 1;
    float* data = buf.data();
    const __m128 gv = _mm_set1_ps (g);
    // Cuts the block into runs no longer than the delay: a delay of 4 and n = 10 give runs of 4, 4
    // and 2. Within such a run no output depends on a sample written in it.
    for (int start = 0; start < n; start += delay)
    {
        const int c = std::min (delay, n - start);
        float* run = x + start;
        alignas (16) float gathered[fdn::maxBlock], held[fdn::maxBlock];
        // The oldest sample sits one slot past the write position. With len = 5 and writeIndex = 4
        // that is slot 0.
        const int from = writeIndex + 1 < len ? writeIndex + 1 : 0;
        const int firstPart = std::min (c, len - from);
        // The run's reads and writes each lie in one piece of the buffer unless they wrap.
        const float* read = data + from;
        // The reads wrap past the end of the buffer, so both pieces are joined in gathered, giving
        // the vector loops one contiguous source.
        if (firstPart < c)
        {
            fdn::copyRun (data + from, gathered, firstPart);
            fdn::copyRun (data, gathered + firstPart, c - firstPart);
            read = gathered;
        }
        // When the writes fit before the end they go straight into the buffer, although they
        // overlap the reads. The reads run one slot ahead, so every register is loaded before its
        // slots are overwritten; storing ahead of loading would break this.
        const bool straight = writeIndex + c <= len;
        float* written = straight ? data + writeIndex : held;
        // The AVX2 form does as many groups of eight as fit and returns how many samples it did.
        // The groups of four and then the single samples carry on from that index.
        int i = fdn::avx2::enabled ? fdn::avx2::diffuserEights (read, g, run, written, c) : 0;
        for (; i + 4 <= c; i += 4)
        {
            const __m128 in = _mm_loadu_ps (run + i);
            const __m128 y = _mm_sub_ps (_mm_loadu_ps (read + i), _mm_mul_ps (gv, in));
            _mm_storeu_ps (written + i, fdn::lanes::clamp8 (_mm_add_ps (_mm_mul_ps (gv, y), in)));
            _mm_storeu_ps (run + i, y);
        }
        for (; i < c; ++i)
        {
            const float y = read[i] - g * run[i];
            // Uses the stage's input, so run[i] may be replaced by y only after this line.
            written[i] = stageFilterStore (g * y + run[i]);
            run[i] = y;
        }
        if (! straight)
        {
            // The writes wrapped: held goes out in two pieces, the first up to the end of the
            // buffer and the rest from slot 0.
            const int toEnd = len - writeIndex;
            fdn::copyRun (held, data + writeIndex, toEnd);
            fdn::copyRun (held + toEnd, data, c - toEnd);
        }
        writeIndex = writeIndex + c < len ? writeIndex + c : writeIndex + c - len;
    }
}
} // namespace

void FdnDiffuser4::processBlock (const float* x, float* out, int n) noexcept
{
    // The work arrays here and in diffuserStage have fdn::maxBlock entries, so a longer block
    // would run past them.
    jassert (n <= fdn::maxBlock);
    float in[fdn::maxBlock], sum[fdn::maxBlock] {};
    // The stages work in place, so they get a copy. runOutput relies on that: it feeds the same
    // b.z to both diffusers.
    std::copy (x, x + n, in);
    for (size_t s = 0; s < 4; ++s)
    {
        if (buffers[s].empty())
            continue;
        diffuserStage (buffers[s], writeIndices[s], coefficients[s], in, n);
        // The stages run in series, each feeding the next unweighted, and the output is the
        // weighted sum of what comes out after each of them.
        for (int i = 0; i < n; ++i)
            sum[i] += weights[s] * in[i];
    }
    for (int i = 0; i < n; ++i)
        out[i] = clamp8f (sum[i]);
}

void FdnDiffuser3::prepare (double fs, bool variant)
{
    const int v = variant ? 1 : 0;
    for (int s = 0; s < 3; ++s)
    {
        const int d = stageDelay (diffuser3Ms[v][s], fs);
        std::vector<float>().swap (buffers[(size_t) s]);
        buffers[(size_t) s].assign ((size_t) d + 1, 0.0f);
        coefficients[(size_t) s] = diffuser3Coefs[v][s];
        writeIndices[(size_t) s] = 0;
    }
    // A 9 kHz low-pass; at 48 kHz the coefficient is 1 - exp (-1.178), about 0.69.
    lowpassCoefficient = 1.0f - std::exp (-twoPi * 9000.0f / (float) fs);
    lowpassState = 0.0f;
}

void FdnDiffuser3::reset() noexcept
{
    for (auto& b : buffers)
        std::fill (b.begin(), b.end(), 0.0f);
    writeIndices.fill (0);
    lowpassState = 0.0f;
}

float FdnDiffuser3::process (float x) noexcept
{
    processBlock (&x, 1);
    return x;
}

// The allpass stages without the closing low-pass, kept apart so that processPair can run the
// low-passes of two diffusers in one loop.
void FdnDiffuser3::runStages (float* x, int n) noexcept
{
    for (size_t s = 0; s < 3; ++s)
        if (! buffers[s].empty())
            diffuserStage (buffers[s], writeIndices[s], coefficients[s], x, n);
}

namespace
{
// The diffuser's closing low-pass, one step (the state is not held to +-8, its output is).
inline float diffuserLowpass (float& state, float a, float x) noexcept
{
    state = ((x - state) * a + state + 0.1f) - 0.1f;
    return clamp8f (state);
}
} // namespace

void FdnDiffuser3::processBlock (float* x, int n) noexcept
{
    runStages (x, n);
    for (int i = 0; i < n; ++i)
        x[i] = diffuserLowpass (lowpassState, lowpassCoefficient, x[i]);
}

void FdnDiffuser3::processPair (FdnDiffuser3& left, FdnDiffuser3& right, float* l, float* r, int n) noexcept
{
    left.runStages (l, n);
    right.runStages (r, n);
    // The two low-passes in one loop, their states in locals: the feedback chains overlap.
    float sl = left.lowpassState, sr = right.lowpassState;
    const float al = left.lowpassCoefficient, ar = right.lowpassCoefficient;
    for (int i = 0; i < n; ++i)
    {
        l[i] = diffuserLowpass (sl, al, l[i]);
        r[i] = diffuserLowpass (sr, ar, r[i]);
    }
    left.lowpassState = sl;
    right.lowpassState = sr;
}

// ---- Core setup ---------------------------------------------------------------------------

FdnReverbCore::FdnReverbCore()
{
    // prepare goes first: it sets the sample rate that setParameters converts milliseconds with,
    // and it computes the jitter, which setParameters refreshes only when the seed index changes.
    prepare (44100.0);
    setParameters (FdnReverbParams {});
}

// Quantises the seed to 1024 steps, so a small move of the control may change nothing. A seed of
// 0.5 gives 511.5 and so index 512.
int FdnReverbCore::seedIndexFor (float seed) noexcept
{
    const float scaled = clampf (seed, 0.0f, 1.0f) * 1023.0f;
    const int index = (int) std::nearbyint (scaled); // halves to even
    return index < 0 ? 0 : (index > 1023 ? 1023 : index);
}

// A repeatable factor between 1 - amount and 1 + amount; with an amount of 0.05 that is 0.95 up to
// just below 1.05. The salt gives each use its own value from the same seed.
float FdnReverbCore::jitterFactor (int seedIndex, int salt, float amount) noexcept
{
    const uint32_t h = lowbias32 ((uint32_t) (seedIndex + salt));
    return (2.0f * unitFraction (h) - 1.0f) * amount + 1.0f;
}

void FdnReverbCore::computeJitter() noexcept
{
    const int s = seedIndexFor (params.seed);
    jitter.outputTaps = { jitterFactor (s, 4609, 0.05f), jitterFactor (s, 4610, 0.05f), jitterFactor (s, 4611, 0.06f),
                          jitterFactor (s, 4612, 0.06f) };
    for (int i = 0; i < 5; ++i)
        jitter.earlyTaps[(size_t) i] = jitterFactor (s, 4613 + i, 0.09f);
    jitter.echoTaps = { jitterFactor (s, 4618, 0.08f), jitterFactor (s, 4619, 0.08f), jitterFactor (s, 4620, 0.045f),
                        jitterFactor (s, 4621, 0.045f) };
    // With an amount of 1 the factor runs from 0 to just below 2, so comparing it with 1 gives
    // plus or minus by halves of the hash range.
    for (int i = 0; i < 4; ++i)
        jitter.signs[(size_t) i] = jitterFactor (s, 4625 + i, 1.0f) >= 1.0f ? 1.0f : -1.0f;
}

void FdnReverbCore::refreshJitter (float previousSeed) noexcept
{
    // Compares indices rather than raw seeds: 0.5 and 0.5001 both give 512, and the taps stay
    // where they are.
    if (seedIndexFor (previousSeed) != seedIndexFor (params.seed))
        computeJitter();
}

void FdnReverbCore::allocateBuffers()
{
    const double fs = sampleRate;
    auto len = [fs] (double seconds, int extra, int minimum)
    {
        const double n = std::ceil (seconds * fs) + extra;
        // The negated test also catches NaN, and it has to come before the conversion to int,
        // which is undefined for values that do not fit.
        if (! (n <= maxLineSamples))
            throw std::bad_alloc();
        return std::max ((int) n, minimum);
    };

    // The lengths leave room for the longest delay that targetTapDelays and setAllpasses allow,
    // plus a few samples for interpolation and modulation. An input allpass is clamped to 30 ms
    // and gets 0.03 s plus 24 samples. Raising a clamp there means raising the length here.
    earlyLine.allocate (len (0.1, 16, 0));
    inputAllpass1.allocate (len (0.03, 24, 16));
    inputAllpass2.allocate (len (0.03, 24, 16));
    inputAllpass3.allocate (len (0.03, 24, 16));
    earlyAllpass.allocate (len (0.018, 24, 16));
    loopLine.allocate (len (10.5, 16, 0));
    tailLine.allocate (len (12.5, 16, 0));
    loopAllpass1.allocate (len (0.188, 24, 16));
    loopAllpass2.allocate (len (0.228, 24, 16));
    loopAllpass3.allocate (len (0.268, 24, 16));
    sideAllpass1.allocate (len (0.024, 24, 16));
    sideAllpass2.allocate (len (0.012, 24, 16));
    sideAllpass3.allocate (len (0.024, 24, 16));
    tailAllpass1.allocate (len (0.14, 24, 16));
    tailAllpass2.allocate (len (0.18, 24, 16));

    diffuserLeft.prepare (fs, false);
    diffuserRight.prepare (fs, true);
    diffuserA.prepare (fs, false);
    diffuserB.prepare (fs, true);
}

bool FdnReverbCore::prepare (double newSampleRate)
{
    // Zero, negative and NaN rates all become 1, since fmax ignores a NaN; the division below is
    // then always defined.
    sampleRate = std::fmax (newSampleRate, 1.0);
    inverseSampleRate = (float) (1.0 / sampleRate);

    const int rampSteps = (int) std::floor (0.02 * sampleRate);
    const int slowSteps = (int) std::floor (0.05 * sampleRate);
    // Ramps take 20 ms, but the level and the loop input take 50 ms: 960 and 2400 steps at 48 kHz.
    for (int r = 0; r < numRamps; ++r)
        ramps[(size_t) r].reset (r == rLevel || r == rLoopInput ? slowSteps : rampSteps);

    try
    {
        allocateBuffers();
        ready = true;
    }
    catch (const std::exception&)
    {
        // Not enough memory for this rate: free what was taken and stay silent.
        for (auto* line : { &earlyLine, &inputAllpass1, &inputAllpass2, &inputAllpass3, &earlyAllpass, &loopLine,
                            &tailLine, &loopAllpass1, &loopAllpass2, &loopAllpass3, &sideAllpass1, &sideAllpass2,
                            &sideAllpass3, &tailAllpass1, &tailAllpass2 })
            line->allocate (0);
        ready = false;
    }

    // The jitter has to be there before updateCoefficients, which multiplies the tap delays by it.
    // updateCoefficients must also follow the allocation, because the diffusers' decay depends on
    // the rate and delays stored in their prepare.
    computeJitter();
    reset();
    updateCoefficients();
    return ready;
}

void FdnReverbCore::setParameters (const FdnReverbParams& block) noexcept
{
    // The old seed has to be saved before the block is overwritten, and the jitter refreshed
    // before the tap delays are computed from it.
    const float previousSeed = params.seed;
    params = block;
    refreshJitter (previousSeed);
    updateCoefficients();
}

void FdnReverbCore::setParametersIfChanged (const FdnReverbParams& block) noexcept
{
    // Spares the logs and powers of updateCoefficients when a caller passes the same settings for
    // every block.
    if (! params.equals (block))
        setParameters (block);
}

void FdnReverbCore::reset() noexcept
{
    diffuserLeft.reset();
    diffuserRight.reset();
    diffuserA.reset();
    diffuserB.reset();

    // The level, the loop input and, at the end of this function, the delays jump to their
    // targets. Ramps outside those groups are left as they are and go on gliding.
    for (int r : { rLevel, rLoopInput })
        ramps[(size_t) r].setCurrentAndTargetValue (ramps[(size_t) r].getTargetValue());

    inputDcX1 = inputDcY1 = loopDcX1 = loopDcY1 = tailDcX1 = tailDcY1 = 0.0f;
    inputLowpassState = loopDampingState = loopCrossoverState = tailLowpassState = sideLowpassState = 0.0f;
    outputLowpassState.fill (0.0f);
    presenceLowpassState.fill (0.0f);
    for (auto* line : { &earlyLine, &inputAllpass1, &inputAllpass2, &inputAllpass3, &earlyAllpass, &loopAllpass1,
                        &loopAllpass2, &loopAllpass3, &sideAllpass1, &sideAllpass2, &sideAllpass3, &tailAllpass1,
                        &tailAllpass2 })
        line->clear();
    // The loop line is read at most 500 ms back (loop delay; output and echo taps are
    // shorter) and the tail line at most 480 ms: only that much of each needs zeroing.
    const int margin = 8;
    loopLine.clearForReadsUpTo ((int) std::ceil (0.5 * sampleRate) + margin);
    tailLine.clearForReadsUpTo ((int) std::ceil (0.48 * sampleRate) + margin);

    // Both phases restart at fixed points, the second 0.23 of a cycle in. The random modulation is
    // hashed from the seed and phase1, so the same input and settings give the same modulation
    // after a reset.
    phase1 = 0.0f;
    phase2 = 0.23f;
    randomValue = randomTarget = 0.0f;
    randomCounter = 0;
    // A new random target about every 0.11 s, which is 5280 samples at 48 kHz.
    randomPeriod = std::max (64, nearestAway (0.11 * sampleRate));

    // Relies on the order of the ramp indices: whatever lies from rLoopDelay to rTail084 is
    // snapped, so a ramp placed between them is too. Without the snap, delays would still sweep
    // over the emptied lines.
    for (int r = rLoopDelay; r <= rTail084; ++r)
        ramps[(size_t) r].setCurrentAndTargetValue (ramps[(size_t) r].getTargetValue());
}

float FdnReverbCore::msToSamples (float ms) const noexcept { return ms * 0.001f * (float) sampleRate; }

void FdnReverbCore::setRampTarget (int ramp, float value) noexcept { orv::setSmoothedTarget (ramps[(size_t) ramp], value); }

// The settings' values that several groups of coefficients share.
FdnReverbCore::Basis FdnReverbCore::computeBasis() const noexcept
{
    const auto& p = params;
    const auto unit = [] (float x) { return clampf (x, 0.0f, 1.0f); };
    Basis k;
    k.d = unit (p.decay);
    k.T = mapLogTaper (k.d, p.decayMinSeconds, p.decayMidSeconds, p.decayMaxSeconds);

    // Shaped decay: where the decay control sits between loop gains 0.7 and 0.98, in
    // decay-time terms, with a knee at 0.84.
    auto D = [] (float g) { return -3.0f / std::log10 (g); };
    // D is the number of passes that a loop gain takes to fall 60 dB: about 19 at 0.7, 40 at 0.84
    // and 342 at 0.98. A decay control of 0.5 gives x = 0.84, so n equals the knee of about 0.063
    // and s = 0.5; controls of 0 and 1 give s = 0 and 1. The two powers bend the halves on either
    // side of the knee.
    const float x = clampf (0.7f + 0.28f * k.d, 0.0001f, 0.9999f);
    const float n = clampf ((D (x) - D (0.7f)) / (D (0.98f) - D (0.7f)), 0.0f, 1.0f);
    const float knee = clampf ((D (0.84f) - D (0.7f)) / (D (0.98f) - D (0.7f)), 0.0001f, 0.9999f);
    k.s = n <= knee ? 0.5f * std::pow (n / knee, 0.82f) : 0.5f + 0.5f * std::pow ((n - knee) / (1.0f - knee), 1.2f);

    k.v = unit (p.density);
    k.md = 0.65f * unit (p.modDepth);
    k.df = unit (p.diffusion);
    k.td = unit (p.tailDiffusion);
    // The limits here repeat those given to setAllpass for the loop allpasses and must match them,
    // so that the decay gains are worked out from the delays really in use.
    k.a = clampf (p.loopAllpass1Ms, 0.5f, 180.0f);
    k.b = clampf (p.loopAllpass2Ms, 0.5f, 220.0f);
    k.c = clampf (p.loopAllpass3Ms, 0.5f, 260.0f);
    k.loopDelay = msToSamples (clampf (p.loopDelayMs, 20.0f, 500.0f));
    k.sideBlend = unit (0.08f * k.v + 0.02f + p.sideLowpassOffset);
    k.outputBlend = unit (0.08f * k.v + p.outputLowpassOffset);
    return k;
}

void FdnReverbCore::updateCoefficients() noexcept
{
    const Basis k = computeBasis();
    targetLevelsAndLoopGains (k);
    targetVoicing (k);
    targetTapDelays (k);
    setAllpasses (k);
    setTapGains();
    setOutputFilters (k);
}

void FdnReverbCore::targetLevelsAndLoopGains (const Basis& k) noexcept
{
    const auto& p = params;
    const float fs = (float) sampleRate;
    const auto unit = [] (float x) { return clampf (x, 0.0f, 1.0f); };
    const float Tp = std::fmax (k.T, 0.02f);
    // The time of one trip round the loop in seconds: the three allpass delays and the loop delay.
    const float transit = std::fmax ((msToSamples (k.a) + k.loopDelay + msToSamples (k.b) + msToSamples (k.c)) / fs, 0.001f);
    const float lo = clampf (p.loopGainMin, 0.0f, 0.95f);
    // The upper limit stays at or under 0.992, so the high band loses level on each pass however
    // long the decay is.
    const float hi = clampf (p.loopGainMax, lo + 0.01f, 0.992f);

    setRampTarget (rDry, unit (p.dryGain));
    setRampTarget (rWet, unit (p.wetGain));
    setRampTarget (rLevel, std::pow (10.0f, clampf (p.levelDb, -24.0f, 24.0f) / 20.0f));
    const float minTap = std::fmin (std::fmin (p.outputTap1Ms, p.outputTap2Ms), std::fmin (p.outputTap3Ms, p.outputTap4Ms));
    // Turns the loop's input down by the decay already due when sound first reaches an output tap.
    // The factor -0.003 is -3 per second, with the times in ms: 200 ms and a decay of 2 s give
    // 10^-0.3, about 0.5.
    setRampTarget (rLoopInput, std::pow (10.0f, -0.003f * (k.a + k.b + k.c + minTap) / Tp));
    // The gain per trip for 60 dB over the decay time. With a transit of 0.25 s and a decay of 2.5
    // s it is 10^-0.3, about 0.5, and ten trips make 60 dB.
    setRampTarget (rHighGain, clampf (std::pow (10.0f, -3.0f * transit / Tp), lo, hi));

    // The bass multiplier fades towards 1 as the decay control falls, and at 0 it has no effect.
    const float B = clampf (1.0f + (clampf (p.bassMultiplier, 0.25f, 4.0f) - 1.0f) * std::pow (k.d, 0.65f), 0.25f, 4.0f);
    const float Tlow = std::fmax (B * k.T * (1.02f + 0.12f * k.s), 0.05f);
    const float gLow = std::pow (10.0f, -3.0f * transit / Tlow);
    // The low band may go slightly above the high band's limit, by at most 0.006, but never above
    // 0.996, so it still decays.
    setRampTarget (rLowGain, gLow < lo ? lo : std::fmin (gLow, clampf (hi + 0.006f * k.s, hi, 0.996f)));
}

void FdnReverbCore::targetVoicing (const Basis& k) noexcept
{
    const auto& p = params;
    const float fs = (float) sampleRate;
    const auto unit = [] (float x) { return clampf (x, 0.0f, 1.0f); };
    // This is a one-pole coefficient, so smaller means darker: a damping of 0 gives 0.97 and 1
    // gives 0.25.
    setRampTarget (rDamping, 0.97f - 0.72f * unit (p.damping));
    setRampTarget (rWidth, clampf (p.width, 0.0f, 2.0f));
    setRampTarget (rEarlyTrim, unit (p.earlyTrim));
    setRampTarget (rDiffusion, k.df);
    setRampTarget (rLoopDiffusion, unit (p.loopDiffusion));
    setRampTarget (rModRate, unit (p.modRate));
    setRampTarget (rCrossover, unit (p.crossover));
    setRampTarget (rInputBrightness, unit (p.inputBrightness));
    setRampTarget (rHighDamping, unit (p.highDamping));
    setRampTarget (rDensity, k.v);
    setRampTarget (rPresence, unit (p.presence));
    setRampTarget (rModDepth, k.md);
    setRampTarget (rDiffusedLevel, unit (0.1f * k.v - 0.02f + p.diffuseLevelOffset));
    setRampTarget (rEchoLevel, unit (0.16f * k.v - 0.04f + p.echoLevelOffset));
    setRampTarget (rEchoWidth, clampf (p.echoWidth, -1.0f, 1.0f));
    setRampTarget (rSideBlend, k.sideBlend);
    setRampTarget (rOutputBlend, k.outputBlend);
    setRampTarget (rInputGain, clampf (p.inputGain, 0.5f, 2.0f));
    setRampTarget (rDecayShape, std::pow (k.s, 1.1f));
    setRampTarget (rTailSend, unit ((0.7f + 0.3f * k.d) * unit (p.tailSend) * (0.9f + 0.1f * k.s)));
    setRampTarget (rTailReturn, unit ((0.7f + 0.3f * k.d) * unit (p.tailReturn) * (0.92f + 0.08f * k.s)));

    const float tailDelay = msToSamples (clampf (p.tailDelayMs, 60.0f, 480.0f));
    const float Tt = std::fmax (std::fmin (0.6f * k.T, clampf (p.tailDecayMaxSeconds, 0.4f, 20.0f)), 0.02f);
    // 95 + 63 td is the sum of the two tail allpass delays set in setAllpasses (38 + 57 and 28 +
    // 35). Changing them there means changing this too, or the tail's decay time drifts from its
    // setting.
    const float transitTail = std::fmax ((msToSamples (95.0f + 63.0f * k.td) + tailDelay) / fs, 0.001f);
    setRampTarget (rTailLoopGain, std::fmin (std::pow (10.0f, -3.0f * transitTail / Tt), 0.95f));
}

// The loop, tap and tail delays in samples, and their ramps.
void FdnReverbCore::targetTapDelays (const Basis& k) noexcept
{
    const auto& p = params;
    setRampTarget (rLoopDelay, k.loopDelay);
    loopDelaySamples = k.loopDelay;
    const float outMs[4] = { p.outputTap1Ms, p.outputTap2Ms, p.outputTap3Ms, p.outputTap4Ms };
    for (int i = 0; i < 4; ++i)
    {
        // Clamped after the jitter, so that no seed can push a tap past 350 ms. reset clears the
        // loop line on the strength of these limits, and allocateBuffers sizes the lines for them.
        outputTapSamples[(size_t) i] = msToSamples (clampf (outMs[i] * jitter.outputTaps[(size_t) i], 1.0f, 350.0f));
        setRampTarget (rOutTap1 + i, outputTapSamples[(size_t) i]);
    }
    const float earlyMs[5] = { p.earlyTap1Ms, p.earlyTap2Ms, p.earlyTap3Ms, p.earlyTap4Ms, p.earlyTap5Ms };
    for (int i = 0; i < 5; ++i)
    {
        earlyTapSamples[(size_t) i] = msToSamples (clampf (jitter.earlyTaps[(size_t) i] * earlyMs[i], 0.1f, 40.0f));
        setRampTarget (rEarly1 + i, earlyTapSamples[(size_t) i]);
    }
    // The third and fourth echoes are derived from the first two: an echoTap1Ms of 100 puts the
    // third at 68.5 ms before jitter.
    const float echoMs[4] = { p.echoTap1Ms, p.echoTap2Ms, 0.63f * p.echoTap1Ms + 5.5f, 0.57f * p.echoTap2Ms + 7.1f };
    for (int i = 0; i < 4; ++i)
    {
        echoTapSamples[(size_t) i] = msToSamples (clampf (echoMs[i] * jitter.echoTaps[(size_t) i], 0.5f, 220.0f));
        setRampTarget (rEcho1 + i, echoTapSamples[(size_t) i]);
    }
    tailDelaySamples = msToSamples (clampf (p.tailDelayMs, 60.0f, 480.0f));
    // Two taps inside the tail delay: 300 ms gives 186 and 252 ms. runTail reads them after the
    // sub-block has been written.
    tail062Samples = 0.62f * tailDelaySamples;
    tail084Samples = 0.84f * tailDelaySamples;
    setRampTarget (rTailDelay, tailDelaySamples);
    setRampTarget (rTail062, tail062Samples);
    setRampTarget (rTail084, tail084Samples);
}

// Delays, coefficients and modulation depths of the allpasses without ramps.
void FdnReverbCore::setAllpasses (const Basis& k) noexcept
{
    const auto& p = params;
    const auto ms = [this] (float x) { return msToSamples (x); };
    inputLowpassScale = clampf (p.inputBandwidth, 0.22f, 0.995f);
    auto setAllpass = [&] (FdnDelayLine& line, float delayMs, float lowMs, float highMs, float coef, float coefLimit)
    {
        // At least one sample, because the allpass reads the line before it writes the current
        // sample.
        line.delay = std::fmax (ms (clampf (delayMs, lowMs, highMs)), 1.0f);
        // Holding the coefficient under 1 in size is what keeps the allpass's feedback from
        // growing.
        line.coefficient = clampf (clampf (coef, -coefLimit, coefLimit), -0.999f, 0.999f);
    };
    setAllpass (inputAllpass1, p.inputAllpass1Ms, 0.05f, 30.0f, p.inputAllpass1Coef, 0.95f);
    setAllpass (inputAllpass2, p.inputAllpass2Ms, 0.05f, 30.0f, p.inputAllpass2Coef, 0.95f);
    setAllpass (inputAllpass3, p.inputAllpass3Ms, 0.05f, 30.0f, p.inputAllpass3Coef, 0.95f);

    earlyAllpass.delay = std::fmax (ms (1.3f + 3.9f * k.df), 1.0f);
    earlyAllpass.coefficient = clampf (0.2f + 0.42f * k.df, -0.999f, 0.999f);
    earlyAllpassDepth = ms (0.1f + 0.48f * k.md);

    setAllpass (loopAllpass1, k.a, 0.5f, 180.0f, p.loopAllpass1Coef, 0.95f);
    setAllpass (loopAllpass2, k.b, 0.5f, 220.0f, p.loopAllpass2Coef, 0.95f);
    setAllpass (loopAllpass3, k.c, 0.5f, 260.0f, p.loopAllpass3Coef, 0.95f);
    setLoopAllpassDecay (k);

    setAllpass (sideAllpass1, p.sideAllpass1Ms, 0.1f, 24.0f, p.sideAllpass1Coef, 0.95f);
    setAllpass (sideAllpass2, p.sideAllpass2Ms, 0.1f, 12.0f, p.sideAllpass2Coef, 0.9f);
    setAllpass (sideAllpass3, p.sideAllpass3Ms, 0.1f, 20.0f, p.sideAllpass3Coef, 0.9f);
    sideScale1 = 0.95f + 0.13f * k.v;
    sideScale2 = 0.92f + 0.18f * k.v;
    sideAllpass3Depth = ms (0.05f + 0.2f * k.md);

    tailAllpass1.delay = std::fmax (ms (38.0f + 28.0f * k.td), 1.0f);
    tailAllpass1.coefficient = clampf (0.48f + 0.3f * k.td, -0.999f, 0.999f);
    tailAllpass1Scale = 0.9f + 0.18f * k.td;
    tailAllpass2.delay = std::fmax (ms (57.0f + 35.0f * k.td), 1.0f);
    tailAllpass2.coefficient = clampf (0.42f + 0.31f * k.td, -0.999f, 0.999f);
    tailAllpass2Scale = 0.88f + 0.18f * k.td;
    tailModDepth = ms (0.02f + 0.08f * k.md);
    // A larger tailDamping raises this coefficient, so the tail's low-pass lets more of the highs
    // through.
    tailLowpassCoef = clampf ((0.08f + 0.2f * clampf (p.tailDamping, 0.0f, 1.0f)) * (1.0f + 0.18f * k.s), 0.03f, 0.45f);
}

// The loop allpasses' coefficient scaling for the decay, and their modulation depths.
void FdnReverbCore::setLoopAllpassDecay (const Basis& k) noexcept
{
    const auto& p = params;
    const float halfDecay = std::fmax (0.5f * k.T, 0.02f);
    const float rawMs[3] = { p.loopAllpass1Ms, p.loopAllpass2Ms, p.loopAllpass3Ms };
    const float rawCoef[3] = { p.loopAllpass1Coef, p.loopAllpass2Coef, p.loopAllpass3Coef };
    // Finds the factor that brings an allpass's own ringing down to 60 dB in half the decay time,
    // never raising it. With a coefficient of 0.6, 100 ms and a decay of 2 s the allowed gain is
    // exp (-0.69), about 0.5, so the factor is 0.835. The 0.0001 avoids a division by zero, and
    // runLoop applies the factor.
    for (int i = 0; i < 3; ++i)
        loopAllpassDecay[(size_t) i] = std::fmin (std::exp (-ln1000 * 0.001f * rawMs[i] / halfDecay)
                                                      / std::fmax (std::fabs (rawCoef[i]), 0.0001f),
                                                  1.0f);
    loopAllpass1Depth = msToSamples ((0.2f + 1.1f * k.md) * p.loopAllpass1ModScale);
    loopAllpass3Depth = msToSamples ((0.28f + 1.27f * k.md) * p.loopAllpass3ModScale);
}

void FdnReverbCore::setTapGains() noexcept
{
    const auto& p = params;
    const float gains[5] = { p.earlyTap1Gain, p.earlyTap2Gain, p.earlyTap3Gain, p.earlyTap4Gain, p.earlyTap5Gain };
    for (int i = 0; i < 5; ++i)
        earlyGains[(size_t) i] = clampf (gains[i], 0.0f, 1.0f);
    earlyTap4Right = clampf (p.earlyTap4RightGain, -1.0f, 1.0f);

    float e1 = clampf (p.echoTap1Gain, 0.0f, 0.9f);
    float e2 = clampf (p.echoTap2Gain, 0.0f, 0.9f);
    // The two echo gains together stay at or under 0.95 with their ratio kept: 0.9 and 0.9 become
    // 0.475 each.
    if (e1 + e2 > 0.95f)
    {
        const float scale = 0.95f / (e1 + e2);
        e1 *= scale;
        e2 *= scale;
    }
    echoGain1 = e1;
    echoGain2 = e2;
    echo2Factor = clampf (p.echoTap2Polarity, -1.0f, 1.0f);
}

// The side, output and presence low-passes, and the output diffusers' decay.
void FdnReverbCore::setOutputFilters (const Basis& k) noexcept
{
    const auto& p = params;
    const float fs = (float) sampleRate;
    // h shrinks as highDamping grows, so a larger setting raises both cutoffs below. With a side
    // blend of 0.1 and s = 0, the side cutoff is about 5407 Hz at 0 and 9322 Hz at 1.
    const float h = 0.45f * (1.0f - clampf (p.highDamping, 0.0f, 1.0f));
    const float s12 = std::pow (k.s, 1.2f);
    auto held = [] (float f) { return clampf (f, 20.0f, 20000.0f); };
    sideLowpassCoef = onePoleCoefficient (held (9800.0f - 8700.0f * (0.55f * k.sideBlend + h) + 1200.0f * s12), fs);
    outputLowpassCoef = onePoleCoefficient (held (14500.0f - 12800.0f * (0.55f * k.outputBlend + h) + 2200.0f * s12), fs);
    presenceLowpassCoef = onePoleCoefficient (held (2500.0f + 3000.0f * clampf (p.presence, 0.0f, 1.0f)), fs);

    diffuserA.updateDecay (k.T);
    diffuserB.updateDecay (k.T);
    diffuserWeight = 0.5f;
}

// ---- Processing ---------------------------------------------------------------------------

void FdnReverbCore::processStereo (float* left, float* right, int numSamples) noexcept
{
    if (numSamples <= 0 || left == nullptr || right == nullptr)
        return;
    processBlock<true> (left, right, numSamples);
}

void FdnReverbCore::processMono (float* samples, int numSamples) noexcept
{
    if (numSamples <= 0 || samples == nullptr)
        return;
    // There is no right channel here, so code under Stereo = false must never touch b.right.
    processBlock<false> (samples, nullptr, numSamples);
}

void FdnReverbCore::stepRamps (float* values, bool mono) noexcept
{
    if (! mono)
    {
        for (int r = 0; r < numRamps; ++r)
            values[r] = ramps[(size_t) r].getNextValue();
        return;
    }
    // The mono loop leaves the ramps of values it never reads where they are.
    for (int r = 0; r < numRamps; ++r)
    {
        switch (r)
        {
            // Reading one of these values in a mono path means taking it off this list first,
            // otherwise the ramp stays frozen where it was.
            case rWidth: case rDensity: case rEchoLevel: case rEchoWidth: case rSideBlend:
            case rOutTap2: case rOutTap4: case rEarly3:
                values[r] = ramps[(size_t) r].getCurrentValue();
                break;
            default:
                values[r] = ramps[(size_t) r].getNextValue();
                break;
        }
    }
}

float FdnReverbCore::nextRandomModulation() noexcept
{
    if (++randomCounter >= randomPeriod)
    {
        randomCounter = 0;
        float f = 0.0f;
        if (std::isfinite (phase1))
        {
            // Brings the phase into 0 to 1, so that r fits in 16 bits and does not run into the
            // seed index, which is shifted up by 16 below.
            f = std::fmod (phase1, 1.0f);
            if (f < 0.0f)
                f += 1.0f;
        }
        const auto r = (uint32_t) std::nearbyint (f * 65535.0f);
        const auto h = lowbias32 (((uint32_t) seedIndexFor (params.seed) << 16) ^ r ^ 0x91F3u);
        randomTarget = 2.0f * unitFraction (h) - 1.0f;
    }
    // Glides to the target instead of jumping, with a time constant of 4000 samples; in the 5280
    // samples between targets at 48 kHz it covers about 73 percent of the way.
    randomValue += (randomTarget - randomValue) * 0.00025f;
    return randomValue;
}

// The loop runs stage by stage over sub-blocks of up to 32 samples. Each stage keeps the
// per-sample arithmetic and, for its own lines and filters, the per-sample order; stages
// meet only through per-sample arrays. The one place where a later stage writes what an
// earlier one reads is the loop line (written by the loop, read by the taps before it), so
// a sub-block is never longer than the shortest tap distance allows.
template <bool Stereo>
void FdnReverbCore::processBlock (float* left, float* right, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    // The lines may be empty here, so no stage may run. The dry gain is taken at its target,
    // without a ramp.
    if (! ready)
    {
        // No lines for this rate: the wet part is silent.
        const float dry = ramps[rDry].getTargetValue();
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] *= dry;
            if (Stereo)
                right[i] *= dry;
        }
        return;
    }

    SubBlock b;
    b.moving = false;
    for (auto& r : ramps)
        b.moving = b.moving || r.isSmoothing();
    // With no ramp moving, the value arrays are filled once and serve every sub-block of this
    // call; otherwise runModulation refills them as it goes.
    if (! b.moving)
        for (int r = 0; r < numRamps; ++r)
            std::fill (b.v[r], b.v[r] + maxSubBlock, ramps[(size_t) r].getTargetValue());
    std::fill (b.still, b.still + numRamps, ! b.moving);

    // Computed once per call. It looks at both the current and the target delays, so it also holds
    // while a ramp travels between them.
    const int length = subBlockLength();
    for (int start = 0; start < numSamples; start += length)
    {
        b.n = std::min (length, numSamples - start);
        b.left = left + start;
        b.right = Stereo ? right + start : nullptr;
        runModulation<Stereo> (b);
        runInput<Stereo> (b);
        runEarly<Stereo> (b);
        runLoop<Stereo> (b);
        runTail (b);
        runOutput<Stereo> (b);
    }
}

// The loop line is read before this sample's write, at least this far back: a sub-block
// shorter than that never reads a sample it writes itself.
int FdnReverbCore::subBlockLength() const noexcept
{
    // Starts just high enough that long delays give the full maxSubBlock. An echo of 24 samples
    // gives a distance of 23, so sub-blocks are at most 23 long.
    float nearest = (float) maxSubBlock + 2.0f;
    for (int r : { rLoopDelay, rOutTap1, rOutTap2, rOutTap3, rOutTap4, rEcho1, rEcho2, rEcho3, rEcho4 })
        nearest = std::fmin (nearest, std::fmin (ramps[(size_t) r].getCurrentValue(), ramps[(size_t) r].getTargetValue()));
    // A read at delay d touches samples from d - 1 back; the delays are held to at least 1.
    const int distance = (int) std::floor (std::fmax (nearest, 1.0f)) - 1;
    return juce::jlimit (1, maxSubBlock, distance);
}

void FdnReverbCore::readAtRamp (const FdnDelayLine& line, int firstWrite, const SubBlock& b, int r, float* out) noexcept
{
    // A resting ramp has the same value throughout the sub-block, so its first entry stands for
    // them all and the cheaper fixed-delay read can be used.
    if (b.still[r])
        fdn::readHeldBlock<true> (line, firstWrite, b.v[r][0], out, b.n);
    else
        fdn::readFractionalBlock<true> (line, firstWrite, b.v[r], out, b.n);
}

template <bool Stereo>
void FdnReverbCore::runModulation (SubBlock& b) noexcept
{
    // A ramp at rest now gives its target at every step of this sub-block.
    if (b.moving)
        for (int r = 0; r < numRamps; ++r)
            b.still[r] = ! ramps[(size_t) r].isSmoothing();
    for (int i = 0; i < b.n; ++i)
    {
        if (b.moving)
        {
            float values[numRamps];
            stepRamps (values, ! Stereo);
            for (int r = 0; r < numRamps; ++r)
                b.v[r][i] = values[r];
        }

        // Taken before phase1 advances, since a new random target is hashed from the current
        // phase.
        b.rho[i] = nextRandomModulation();
        const float modRate = b.v[rModRate][i];
        // The first oscillator runs at 0.07 to 0.85 Hz and the second at 0.11 to 1.21 Hz. At audio
        // rates a step is far below 1, so subtracting 1 once is enough to wrap.
        phase1 += (0.07f + 0.78f * modRate) * inverseSampleRate;
        if (phase1 >= 1.0f)
            phase1 -= 1.0f;
        phase2 += (0.11f + 1.1f * modRate) * inverseSampleRate;
        if (phase2 >= 1.0f)
            phase2 -= 1.0f;
        b.phase1Radians[i] = twoPi * phase1;
        b.sin2[i] = 0.65f * b.rho[i] + twoPi * phase2;
    }
    // The order matters: phase1Radians must stay in radians for sin3, and sin3 needs sin2 already
    // turned into a sine. The second and third calls work in place.
    orv::sinBlock (b.phase1Radians, b.sin1, b.n);
    orv::sinBlock (b.sin2, b.sin2, b.n);
    for (int i = 0; i < b.n; ++i)
        b.sin3[i] = b.phase1Radians[i] + 0.37f * b.sin2[i] + 0.31f;
    orv::sinBlock (b.sin3, b.sin3, b.n);
}

template <bool Stereo>
void FdnReverbCore::runInput (SubBlock& b) noexcept
{
    // The input and the low-pass coefficients four at a time, the two recursions together.
    alignas (16) float x[maxSubBlock], coef[maxSubBlock];
    const float* brightness = b.v[rInputBrightness];
    int i = 0;
    for (; i + 4 <= b.n; i += 4)
    {
        const __m128 in = Stereo ? _mm_mul_ps (k4 (0.5f), _mm_add_ps (ld (b.left + i), ld (b.right + i))) : ld (b.left + i);
        _mm_store_ps (x + i, lanes::clamp8 (in));
        const __m128 c = _mm_mul_ps (_mm_add_ps (k4 (0.7f), _mm_mul_ps (k4 (0.46f), ld (brightness + i))), k4 (inputLowpassScale));
        _mm_store_ps (coef + i, lanes::clamp (c, k4 (0.2f), k4 (0.995f)));
    }
    for (; i < b.n; ++i)
    {
        x[i] = clamp8f (Stereo ? 0.5f * (b.left[i] + b.right[i]) : b.left[i]);
        coef[i] = clampf ((0.7f + 0.46f * brightness[i]) * inputLowpassScale, 0.2f, 0.995f);
    }
    if (b.n > 0)
    {
        float dcX = finiteOr (inputDcX1, 0.0f), dcY = finiteOr (inputDcY1, 0.0f), lp = finiteOr (inputLowpassState, 0.0f);
        for (int j = 0; j < b.n; ++j)
        {
            // Two signals leave this loop: p, DC-blocked and scaled, for the early line, and z,
            // low-passed as well, which after the allpasses feeds the loop and the output
            // diffusers.
            b.p[j] = b.v[rInputGain][j] * dcBlockerStep (dcX, dcY, x[j]);
            b.z[j] = onePoleStep (lp, b.p[j], coef[j]);
        }
        inputDcX1 = dcX;
        inputDcY1 = dcY;
        inputLowpassState = lp;
    }
    float scale[maxSubBlock];
    const auto diffused = [&b, &scale] (FdnDelayLine& line, float base, float slope)
    {
        for (int i = 0; i < b.n; ++i)
            scale[i] = base + slope * b.v[rDiffusion][i];
        scaledAllpassBlock (line, b.z, scale, b.n);
    };
    // The diffusion setting scales the coefficients; the first allpass goes from 0.82 to 1.05
    // times its own.
    diffused (inputAllpass1, 0.82f, 0.23f);
    diffused (inputAllpass2, 0.86f, 0.22f);
    diffused (inputAllpass3, 0.78f, 0.34f);
}

// The early line is written, then read at the five taps, at every sample.
template <bool Stereo>
void FdnReverbCore::readEarlyTaps (SubBlock& b, float (*taps)[maxSubBlock]) noexcept
{
    // rEarly3 comes last so that mono can leave it out by counting to 4. runEarly unpacks taps in
    // this same order.
    const int used[] = { rEarly1, rEarly2, rEarly4, rEarly5, rEarly3 };
    const int count = Stereo ? 5 : 4;
    bool batch = true;
    for (int t = 0; t < count; ++t)
        batch = batch && fdn::writesPrecedeReads (earlyLine, b.v[used[t]], b.n);
    // The block form writes all samples first and then reads. It may be used only if no write
    // lands on a slot that an earlier sample still has to read, and no tap reads a sample before
    // its turn; otherwise the loop below goes one by one.
    if (batch)
    {
        // The write position after the first sample, as the sample-by-sample form sees it when it
        // reads. It has to be fetched before writeBlock moves the position.
        const int first = fdn::writeIndexAhead (earlyLine, 1);
        fdn::writeBlock (earlyLine, b.p, b.n);
        for (int t = 0; t < count; ++t)
            readAtRamp (earlyLine, first, b, used[t], taps[t]);
        return;
    }
    for (int i = 0; i < b.n; ++i)
    {
        writeLine (earlyLine, b.p[i]);
        for (int t = 0; t < count; ++t)
            taps[t][i] = clamp8f (readFractional (earlyLine, b.v[used[t]][i]));
    }
}

template <bool Stereo>
void FdnReverbCore::runEarly (SubBlock& b) noexcept
{
    const float s1 = jitter.signs[0];
    const float g1 = earlyGains[0], g2 = earlyGains[1], g3 = earlyGains[2], g4 = earlyGains[3], g5 = earlyGains[4];
    const float earlyCoef = clampf (earlyAllpass.coefficient, -0.999f, 0.999f);

    float taps[5][maxSubBlock], x[maxSubBlock];
    readEarlyTaps<Stereo> (b, taps);
    const float *e1 = taps[0], *e2 = taps[1], *e4 = taps[2], *e5 = taps[3], *e3 = taps[4];
    for (int i = 0; i < b.n; ++i)
    {
        const float w = 1.18f - 0.4f * b.v[rEarlyTrim][i];
        if (Stereo)
        {
            const float kappa = 0.11f + 0.25f * b.v[rDensity][i];
            const float A = w * ((g2 + 0.1f * kappa) * e2[i] + 0.55f * g1 * e1[i] + 0.6f * g3 * e3[i] + g4 * e4[i] + g5 * e5[i]);
            const float B = w * ((g1 - 0.1f * kappa) * e2[i] + g3 * e3[i] - earlyTap4Right * s1 * g4 * e4[i] + 0.42f * g2 * e1[i]
                                 + 0.85f * g5 * e5[i]);
            b.dL[i] = A;
            b.dR[i] = B;
            // Half the difference of the two sides goes through the modulated allpass and comes
            // back with opposite signs. With A = 1 and B = 0.5, x is 0.25; if it came out
            // unchanged, the sides would be 1.1 and 0.4, and their sum would still be 1.5.
            x[i] = clamp8f (0.5f * (A - B));
        }
        else
            x[i] = clamp8f (w * (0.3025f * e1[i] + 0.35f * e2[i] + g4 * e4[i] + 0.12f * e5[i]));
    }
    modulatedAllpassBlock (earlyAllpass, x, b.sin3, earlyAllpassDepth, earlyCoef, b.n);
    for (int i = 0; i < b.n; ++i)
    {
        b.dL[i] = Stereo ? b.dL[i] + 0.4f * x[i] : x[i];
        b.dR[i] = Stereo ? b.dR[i] - 0.4f * x[i] : 0.0f;
    }
    if (Stereo)
        FdnDiffuser3::processPair (diffuserLeft, diffuserRight, b.dL, b.dR, b.n);
    else
        diffuserLeft.processBlock (b.dL, b.n);
    for (int i = 0; i < b.n; ++i)
    {
        b.dL[i] = 0.8f * b.dL[i];
        if (Stereo)
            b.dR[i] = 0.8f * b.dR[i];
    }
}

template <bool Stereo>
void FdnReverbCore::runLoop (SubBlock& b) noexcept
{
    const float s2 = jitter.signs[1], s3 = jitter.signs[2];
    const float lap1Coef = clampf (loopAllpass1.coefficient * loopAllpassDecay[0], -0.999f, 0.999f);

    // Taps, read before any of this sub-block's loop writes (see subBlockLength).
    const int first = loopLine.writeIndex;
    const auto tap = [this, &b, first] (int r, float* out) { readAtRamp (loopLine, first, b, r, out); };
    tap (rOutTap1, b.T1);
    tap (rOutTap3, b.T3);
    if (Stereo)
    {
        tap (rOutTap2, b.T2);
        tap (rOutTap4, b.T4);
    }
    else
    {
        std::fill (b.T2, b.T2 + b.n, 0.0f);
        std::fill (b.T4, b.T4 + b.n, 0.0f);
    }
    tap (rLoopDelay, b.TL);
    tap (rEcho1, b.E1);
    tap (rEcho2, b.E2p);
    tap (rEcho3, b.E3);
    tap (rEcho4, b.E4p);
    const float echo2Sign = echo2Factor * s2;
    for (int i = 0; i < b.n; ++i)
    {
        b.E2p[i] = echo2Sign * b.E2p[i];
        b.E4p[i] = s3 * b.E4p[i];
    }

    bandSplit (b);

    // Three allpasses, then the DC blocker and the write.
    float m[maxSubBlock], g[maxSubBlock];
    for (int i = 0; i < b.n; ++i)
        m[i] = (0.18f * b.rho[i] + b.sin1[i]) * b.v[rModDepth][i];
    modulatedAllpassBlock (loopAllpass1, b.L0, m, loopAllpass1Depth, lap1Coef, b.n);
    // A factor only, since scaledAllpassBlock multiplies in the line's own coefficient. The third
    // allpass goes through modulatedAllpassBlock, which takes finished coefficients, so its g
    // includes the line's coefficient and is clamped.
    for (int i = 0; i < b.n; ++i)
        g[i] = (0.86f + 0.24f * b.v[rLoopDiffusion][i]) * loopAllpassDecay[1];
    scaledAllpassBlock (loopAllpass2, b.L0, g, b.n);
    for (int i = 0; i < b.n; ++i)
    {
        g[i] = clampf ((0.84f + 0.28f * b.v[rLoopDiffusion][i]) * loopAllpassDecay[2] * loopAllpass3.coefficient, -0.999f, 0.999f);
        m[i] = (0.63f * b.sin2[i] - 0.11f * b.rho[i]) * b.v[rModDepth][i];
    }
    modulatedAllpassBlock (loopAllpass3, b.L0, m, loopAllpass3Depth, g, b.n);
    softKneeBlock (b.L0, b.n);
    // Has to be the last step before the write: it leaves values already held by clamp8f, which
    // writeHeld expects.
    dcBlockerRun (loopDcX1, loopDcY1, b.L0, b.n);
    writeHeld (loopLine, b.L0, b.n);
}

// The loop's input, split into a high and a low band with their own decay gains: the
// one-poles run in one scalar loop, what they feed and are fed four samples at a time.
void FdnReverbCore::bandSplit (SubBlock& b) noexcept
{
    alignas (16) float vin[maxSubBlock], dampingCoef[maxSubBlock], crossoverCoef[maxSubBlock];
    alignas (16) float la[maxSubBlock], lb[maxSubBlock];
    const auto lane = [&b] (int r, int i) { return ld (b.v[r] + i); };
    const __m128 one = k4 (1.0f);
    int i = 0;
    for (; i + 4 <= b.n; i += 4)
    {
        const __m128 shape = lane (rDecayShape, i);
        // The share of echoes mixed into the feedback: 8 percent when the decay shape is 0, fading
        // to none at 1. The loop's own signal gets the remainder.
        const __m128 mu = _mm_mul_ps (k4 (0.08f), _mm_sub_ps (one, shape));
        const __m128 echoes = _mm_add_ps (_mm_mul_ps (k4 (0.7f * rootHalf), _mm_add_ps (ld (b.E1 + i), ld (b.E2p + i))),
                                          _mm_mul_ps (k4 (0.3f * rootHalf), _mm_add_ps (ld (b.E3 + i), ld (b.E4p + i))));
        _mm_store_ps (vin + i, lanes::clamp8 (_mm_add_ps (_mm_mul_ps (_mm_mul_ps (mu, k4 (rootHalf)), echoes),
                                                          _mm_mul_ps (_mm_sub_ps (one, mu), ld (b.TL + i)))));
        const __m128 damping = _mm_mul_ps (_mm_mul_ps (_mm_sub_ps (k4 (1.12f), _mm_mul_ps (k4 (0.26f), lane (rHighDamping, i))),
                                                       lane (rDamping, i)),
                                           _mm_add_ps (one, _mm_mul_ps (k4 (0.16f), shape)));
        _mm_store_ps (dampingCoef + i, lanes::clamp (damping, k4 (0.08f), k4 (0.995f)));
        const __m128 crossover = _mm_add_ps (k4 (0.01f), _mm_mul_ps (k4 (0.21f), lane (rCrossover, i)));
        _mm_store_ps (crossoverCoef + i, lanes::clamp (crossover, k4 (0.001f), k4 (0.995f)));
    }
    // The leftover samples repeat the arithmetic above in the same order. A change in one of the
    // two loops has to be made in the other, or the result would depend on where sub-blocks are
    // cut.
    for (; i < b.n; ++i)
    {
        const auto& v = [&b, i] (int r) { return b.v[r][i]; };
        const float shape = v (rDecayShape);
        const float mu = 0.08f * (1.0f - shape);
        vin[i] = clamp8f (mu * rootHalf * (0.7f * rootHalf * (b.E1[i] + b.E2p[i]) + 0.3f * rootHalf * (b.E3[i] + b.E4p[i]))
                          + (1.0f - mu) * b.TL[i]);
        dampingCoef[i] = clampf ((1.12f - 0.26f * v (rHighDamping)) * v (rDamping) * (1.0f + 0.16f * shape), 0.08f, 0.995f);
        crossoverCoef[i] = clampf (0.01f + 0.21f * v (rCrossover), 0.001f, 0.995f);
    }
    if (b.n > 0)
    {
        float sd = std::isfinite (loopDampingState) ? loopDampingState : 0.0f;
        float sc = std::isfinite (loopCrossoverState) ? loopCrossoverState : 0.0f;
        for (int j = 0; j < b.n; ++j)
        {
            // la is the damped signal and lb its low part, so la - lb is the high band. With equal
            // gains the two bands add up to la again.
            la[j] = onePoleStep (sd, vin[j], dampingCoef[j]);
            lb[j] = onePoleStep (sc, la[j], crossoverCoef[j]);
        }
        loopDampingState = sd;
        loopCrossoverState = sc;
    }
    for (i = 0; i + 4 <= b.n; i += 4)
    {
        // The feedback is limited by itself first and then again with the new input added, so
        // neither the recirculating sound nor a loud input can push the loop past the knee's
        // ceiling.
        const __m128 f = softKneeLanes (_mm_add_ps (_mm_mul_ps (_mm_sub_ps (ld (la + i), ld (lb + i)), lane (rHighGain, i)),
                                                    _mm_mul_ps (ld (lb + i), lane (rLowGain, i))));
        _mm_storeu_ps (b.L0 + i, softKneeLanes (_mm_add_ps (_mm_mul_ps (lane (rLoopInput, i), ld (b.z + i)), f)));
    }
    for (; i < b.n; ++i)
    {
        const float f = softKneeLimit ((la[i] - lb[i]) * b.v[rHighGain][i] + lb[i] * b.v[rLowGain][i]);
        b.L0[i] = softKneeLimit (b.v[rLoopInput][i] * b.z[i] + f);
    }
}

void FdnReverbCore::runTail (SubBlock& b) noexcept
{
    const float ta1Coef = clampf (tailAllpass1.coefficient * tailAllpass1Scale, -0.999f, 0.999f);
    const float ta2Coef = clampf (tailAllpass2.coefficient * tailAllpass2Scale, -0.999f, 0.999f);
    const float* tailDelay = b.v[rTailDelay];
    // The block form reads the tail's end before writing and the two inner taps after writing, so
    // all three delays have to fit that order for this sub-block's length.
    if (! (fdn::readsPrecedeWrites (tailLine, tailDelay, b.n) && fdn::writesPrecedeReads (tailLine, b.v[rTail062], b.n)
           && fdn::writesPrecedeReads (tailLine, b.v[rTail084], b.n)))
    {
        runTailBySample (b, ta1Coef, ta2Coef);
        return;
    }
    float k[maxSubBlock], m[maxSubBlock];
    readAtRamp (tailLine, tailLine.writeIndex, b, rTailDelay, k);
    onePoleRun (tailLowpassState, k, tailLowpassCoef, k, b.n);
    // b.L0 holds what the loop has just written to its line, so runTail has to come after runLoop.
    for (int i = 0; i < b.n; ++i)
        k[i] = b.v[rTailLoopGain][i] * k[i] + b.v[rTailSend][i] * b.L0[i];
    softKneeBlock (k, b.n);
    for (int i = 0; i < b.n; ++i)
        m[i] = 0.17f * b.sin1[i];
    modulatedAllpassBlock (tailAllpass1, k, m, tailModDepth, ta1Coef, b.n);
    for (int i = 0; i < b.n; ++i)
        m[i] = 0.11f * b.sin2[i];
    modulatedAllpassBlock (tailAllpass2, k, m, 0.75f * tailModDepth, ta2Coef, b.n);
    // The position after the first new sample, noted before writeHeld moves it, so that the two
    // taps below read as if they followed each write.
    const int first = fdn::writeIndexAhead (tailLine, 1);
    softKneeBlock (k, b.n);
    dcBlockerRun (tailDcX1, tailDcY1, k, b.n);
    writeHeld (tailLine, k, b.n);
    readAtRamp (tailLine, first, b, rTail062, b.U2);
    readAtRamp (tailLine, first, b, rTail084, b.U3);
}

// The same, one sample at a time: for tail delays shorter than a sub-block.
void FdnReverbCore::runTailBySample (SubBlock& b, float ta1Coef, float ta2Coef) noexcept
{
    for (int i = 0; i < b.n; ++i)
    {
        const auto& v = [&b, i] (int r) { return b.v[r][i]; };
        // Follows the steps of runTail one for one, with the states checked at every sample. A
        // change in one of the two has to be made in the other.
        const float tl = processOnePole (tailLowpassState, clamp8f (readFractional (tailLine, v (rTailDelay))), tailLowpassCoef);
        float k = softKneeLimit (v (rTailLoopGain) * tl + v (rTailSend) * b.L0[i]);
        k = processModulatedAllpass (tailAllpass1, k, 0.17f * b.sin1[i], tailModDepth, ta1Coef);
        k = processModulatedAllpass (tailAllpass2, k, 0.11f * b.sin2[i], 0.75f * tailModDepth, ta2Coef);
        writeLine (tailLine, processDcBlocker (tailDcX1, tailDcY1, softKneeLimit (k)));
        b.U2[i] = clamp8f (readFractional (tailLine, v (rTail062)));
        b.U3[i] = clamp8f (readFractional (tailLine, v (rTail084)));
    }
}

template <bool Stereo>
void FdnReverbCore::runOutput (SubBlock& b) noexcept
{
    diffuserA.processBlock (b.z, b.DA, b.n);
    if (Stereo)
        diffuserB.processBlock (b.z, b.DB, b.n);

    const float c1g = echoGain1, c2g = echoGain2;
    if (Stereo)
        runStereoSide (b);

    // The signal into the output filters: the mid and side, or the mono sum.
    for (int i = 0; i < b.n; ++i)
    {
        if (Stereo)
        {
            // A width of 0 leaves just the mid in both channels, 1 adds the side as it is and 2
            // doubles it.
            const float W = clampf (b.v[rWidth][i], 0.0f, 2.0f);
            b.outL[i] = b.M[i] + W * b.S[i];
            b.outR[i] = b.M[i] - W * b.S[i];
        }
        else
        {
            const float EA = rootHalf * (c1g * b.E1[i] + c2g * b.E2p[i]);
            const float EC = rootHalf * (b.E3[i] + b.E4p[i]);
            b.outL[i] = 0.56f * b.T1[i] + 0.21f * b.T3[i] + 0.15f * EA + 0.1f * EC + b.v[rDiffusedLevel][i] * b.dL[i]
                        + b.v[rTailReturn][i] * (0.62f * b.U2[i] + 0.38f * b.U3[i]) + 0.5f * b.DA[i];
        }
    }
    // The filters come before tanh, so the wet signal stays within -1 to 1 until the wet and level
    // gains are applied.
    shapeOutput<Stereo> (b);
    // tanh of what is finite (tanh (0) = 0 for the rest).
    orv::tanhBlock (b.outL, b.outL, b.n);
    if (Stereo)
        orv::tanhBlock (b.outR, b.outR, b.n);

    for (int i = 0; i < b.n; ++i)
    {
        // The input buffers have been left alone until here, which is why the dry signal can still
        // be taken from them. The level scales the wet part but not the dry.
        const float level = b.v[rLevel][i], wet = b.v[rWet][i], dry = b.v[rDry][i];
        const float xL = b.left[i];
        b.left[i] = b.outL[i] * wet * level + dry * xL;
        if (Stereo)
            b.right[i] = b.outR[i] * wet * level + dry * b.right[i];
    }
}

// The output filters in place on outL (and outR), each result finite and held to +-8. The
// two channels' one-poles run side by side in two lanes.
template <bool Stereo>
void FdnReverbCore::shapeOutput (SubBlock& b) noexcept
{
    alignas (16) float o1[2 * maxSubBlock], presence[2 * maxSubBlock];
    alignas (16) float outState[4] {}, presState[4] {};
    const int channels = Stereo ? 2 : 1;
    for (int c = 0; c < channels; ++c)
    {
        outState[c] = finiteOr (outputLowpassState[(size_t) c], 0.0f);
        presState[c] = finiteOr (presenceLowpassState[(size_t) c], 0.0f);
    }
    __m128 out = _mm_load_ps (outState), pres = _mm_load_ps (presState);
    const __m128 outCoef = k4 (outputLowpassCoef), presCoef = k4 (presenceLowpassCoef);
    for (int i = 0; i < b.n; ++i)
    {
        // The left channel is in lane 0 and the right in lane 1. The other two lanes stay 0, as do
        // their states.
        const __m128 cc = _mm_setr_ps (b.outL[i], Stereo ? b.outR[i] : 0.0f, 0.0f, 0.0f);
        const __m128 ob = k4 (b.v[rOutputBlend][i]);
        const __m128 first = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (k4 (1.0f), ob), cc), _mm_mul_ps (ob, onePoleLanes (out, cc, outCoef)));
        // Stores the low two lanes, so o1 and presence hold left and right alternately: sample i
        // is at 2i and 2i + 1.
        _mm_storel_pi (reinterpret_cast<__m64*> (o1 + 2 * i), first);
        _mm_storel_pi (reinterpret_cast<__m64*> (presence + 2 * i), onePoleLanes (pres, first, presCoef));
    }
    _mm_store_ps (outState, out);
    _mm_store_ps (presState, pres);
    for (int c = 0; c < channels; ++c)
    {
        outputLowpassState[(size_t) c] = outState[c];
        presenceLowpassState[(size_t) c] = presState[c];
    }
    // The presence blend two samples of both channels at a time (the presence value twice).
    const float* presenceAmount = b.v[rPresence];
    int i = 0;
    for (; i + 4 <= b.n; i += 4)
    {
        __m128 y[2];
        for (int h = 0; h < 2; ++h)
        {
            const int at = 2 * (i + 2 * h);
            // Loads two neighbouring presence values as one 64-bit piece; the unpack below doubles
            // them to p0 p0 p1 p1, matching the left-right order of o1.
            const __m128 two = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (presenceAmount + i + 2 * h)));
            const __m128 amount = _mm_unpacklo_ps (two, two);
            const __m128 first = _mm_load_ps (o1 + at);
            y[h] = lanes::clamp8 (_mm_add_ps (first, _mm_mul_ps (_mm_mul_ps (k4 (0.18f), amount), _mm_sub_ps (first, _mm_load_ps (presence + at)))));
        }
        // Lanes 0 and 2 of each register are left samples and lanes 1 and 3 right ones, so the two
        // shuffles undo the interleaving.
        _mm_storeu_ps (b.outL + i, _mm_shuffle_ps (y[0], y[1], _MM_SHUFFLE (2, 0, 2, 0)));
        if (Stereo)
            _mm_storeu_ps (b.outR + i, _mm_shuffle_ps (y[0], y[1], _MM_SHUFFLE (3, 1, 3, 1)));
    }
    for (; i < b.n; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const float first = o1[2 * i + c];
            // first minus its low-passed copy is the high part; up to 18 percent of it is added on
            // top.
            const float o2 = first + 0.18f * presenceAmount[i] * (first - presence[2 * i + c]);
            (c == 0 ? b.outL : b.outR)[i] = clamp8f (o2);
        }
}

// The mid signal and the side signal with its allpasses.
void FdnReverbCore::runStereoSide (SubBlock& b) noexcept
{
    const float s1 = jitter.signs[0], s4 = jitter.signs[3];
    const float side3Coef = clampf (sideAllpass3.coefficient, -0.999f, 0.999f);
    const float c1g = echoGain1, c2g = echoGain2;
    for (int i = 0; i < b.n; ++i)
    {
        const auto& v = [&b, i] (int r) { return b.v[r][i]; };
        const float DA = b.DA[i], DB = b.DB[i], T1 = b.T1[i], T2 = b.T2[i], T3 = b.T3[i], T4 = b.T4[i];
        const float U2 = b.U2[i], U3 = b.U3[i], dL = b.dL[i], dR = b.dR[i];
        const float EA = rootHalf * (c1g * b.E1[i] + c2g * b.E2p[i]);
        const float EB = rootHalf * (c1g * b.E1[i] - c2g * b.E2p[i]);
        const float ED = rootHalf * (b.E3[i] - b.E4p[i]);
        const float tailRet = v (rTailReturn);
        const float trim = v (rEarlyTrim);
        const float ke = (0.35f + 0.325f * v (rWidth)) * v (rEchoWidth);
        const float dens = v (rDensity);
        const float diffused = v (rDiffusedLevel);

        const float EC = rootHalf * (b.E3[i] + b.E4p[i]);
        // Sums of the paired signals go to the mid and differences to the side. Taps of 0.4 and
        // 0.2 for T1 and T2 add 0.48 x 0.6 to the mid and 0.52 x 0.2 to the side, both times
        // rootHalf.
        b.M[i] = 0.5f * (DA + DB) * diffuserWeight + rootHalf * (0.48f * (T1 + T2) + 0.23f * (T3 + T4)) + 0.17f * EA
                 + 0.12f * EC + 0.5f * (0.72f - 0.28f * trim) * diffused * (dL + dR) + 0.018f * ke * EA
                 + tailRet * (0.62f * U2 + 0.38f * U3);
        b.S[i] = 0.5f * (0.9f - 0.28f * trim) * diffused * (dL - dR) + 0.5f * (DA - DB) * 0.8f * diffuserWeight
                 + rootHalf * (0.52f * (T1 - T2) + 0.22f * (T3 - T4)) + v (rEchoLevel) * (0.34f * ED + 0.5f * EB)
                 + (0.14f * dens + 0.1f) * s1 * ED + 0.15f * tailRet * (U2 - s4 * U3);
        // Kept for the last loop, which adds a little of it after the side's allpasses and
        // low-pass.
        b.EB[i] = EB;
    }
    std::copy (b.S, b.S + b.n, b.sa);
    scaledAllpassBlock (sideAllpass1, b.sa, sideScale1, b.n);
    float m[maxSubBlock], sc[maxSubBlock];
    for (int i = 0; i < b.n; ++i)
    {
        m[i] = 0.22f * b.v[rModDepth][i] * b.sin3[i];
        b.sb[i] = b.sa[i];
    }
    modulatedAllpassBlock (sideAllpass3, b.sb, m, sideAllpass3Depth, side3Coef, b.n);
    // The side passes allpass 1 into sa, and a copy goes through allpass 3 into sb. This mix then
    // goes through allpass 2, so sb must be finished here.
    for (int i = 0; i < b.n; ++i)
        sc[i] = 0.26f * b.sb[i] + 0.74f * b.sa[i];
    scaledAllpassBlock (sideAllpass2, sc, sideScale2, b.n);
    float S1[maxSubBlock], lowpassed[maxSubBlock];
    // Density fades in the extra diffusion: at 0 the side stays sa, and at 1 it moves 32 percent
    // of the way to sc.
    for (int i = 0; i < b.n; ++i)
        S1[i] = b.sa[i] + 0.32f * b.v[rDensity][i] * (sc[i] - b.sa[i]);
    onePoleRun (sideLowpassState, S1, sideLowpassCoef, lowpassed, b.n);
    for (int i = 0; i < b.n; ++i)
    {
        const float blend = b.v[rSideBlend][i];
        const float ke = (0.35f + 0.325f * b.v[rWidth][i]) * b.v[rEchoWidth][i];
        b.S[i] = (1.0f - blend) * S1[i] + blend * lowpassed[i] + 0.05f * ke * b.EB[i];
    }
}

// Both forms are instantiated here because the template's body is in this file; other files that
// see just the declaration can then link to them.
template void FdnReverbCore::processBlock<true> (float*, float*, int) noexcept;
template void FdnReverbCore::processBlock<false> (float*, float*, int) noexcept;
