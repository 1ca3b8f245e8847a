/*
 * Follows a stream of pitch estimates, one per analysis step, and decides which note is shown and
 * how far off it is. For each hop the caller passes the level to updateSilence first, then takes
 * silentStep if that returned true and step otherwise. An estimate that passes the confidence and
 * level gate is snapped to a note, has to earn or keep the lock, and only then feeds the median
 * and smoothing behind the published cents. Timers live in one shared state and count samples, so
 * prepare has to set the rate and hop first.
 */
#include "Tuner/NoteTracker.h"

#include <algorithm>
#include <cmath>

namespace
{
// Confidence thresholds and levels: a lock is harder to get than to keep.
constexpr float unlockedConfidence = 0.58f, lockedConfidence = 0.52f;
// Levels are on the 0..1 scale of levelFromDb, so 0.09 is about -62.8 dB and 0.05 about -65.6 dB.
constexpr float unlockedLevel = 0.09f, lockedLevel = 0.05f;
// Added to the threshold in force: a step counts as confident above 0.63 while acquiring a lock
// and above 0.595 towards a switch.
constexpr float initialBonus = 0.05f, switchBonus = 0.075f;
constexpr float hysteresisCents = 56.0f, bigJumpCents = 75.0f, outlierCents = 150.0f;
constexpr float edgeCents = 49.5f, stepCents = 54.0f, publishedCentsLimit = 80.0f;
constexpr double silenceReportSeconds = 0.25, silenceForgetSeconds = 0.4, noPitchForgetSeconds = 0.2;

int roundHalfAway (double v) noexcept { return (int) std::round (v); }

float limit (float v, float lo, float hi) noexcept { return std::min (hi, std::max (lo, v)); }

// At least three of the last four steps were confident.
bool mostlyConfident (int32_t history) noexcept
{
    // The newest step is bit 0, so 7 (0111) already passes after three steps, and 14 (1110) passes
    // although the newest step was weak.
    return history == 7 || history == 11 || history == 13 || history == 14 || history == 15;
}

int nearestNote (float f, float reference) noexcept
{
    const float x = 12.0f * std::log2 (f / reference) + 69.0f + 0.5f;
    return (int) limit (std::floor (x), 0.0f, 127.0f);
}

TunerReadingRecord makeRecord (bool valid, float f, int note, float cents, float confidence, float level, double now) noexcept
{
    TunerReadingRecord r;
    r.valid = valid;
    r.frequency = f;
    r.note = note;
    r.cents = cents;
    r.confidence = confidence;
    r.level = level;
    r.timeSeconds = now;
    return r;
}

// Fast mode shortens some timings in the 180..235 Hz band (and lengthens one above it).
bool inLowBand (float f) noexcept { return f >= 180.0f && f < 235.0f; }

// Element k/2 of the first k (1..3) values sorted ascending: with two values the larger.
float sortedMiddle (float* v, int k) noexcept
{
    for (int i = 1; i < k; ++i)
        for (int j = i; j > 0 && v[j - 1] > v[j]; --j)
            std::swap (v[j - 1], v[j]);
    return v[k / 2];
}
} // namespace

float NoteTracker::levelDbFromRms (double rms) noexcept
{
    return (float) (20.0 * std::log10 (std::max (rms, 1.0e-7)));
}

float NoteTracker::levelFromDb (float levelDb) noexcept
{
    return (limit (levelDb, silenceDb, 0.0f) - silenceDb) / -silenceDb;
}

float NoteTracker::centsFromNote (float frequency, int note, float reference) noexcept
{
    // Equal temperament around note 69: with a reference of 440, 445 Hz against note 69 gives
    // about +19.6 cents.
    const float notePitch = reference * std::exp2 ((float) (note - 69) / 12.0f);
    return 1200.0f * std::log2 (frequency / notePitch);
}

void NoteTracker::prepare (double analysisRate, int stepLength) noexcept
{
    rate = analysisRate > 0.0 ? analysisRate : 44100.0;
    hop = std::max (1, stepLength);
    state.holdReleaseLength = roundHalfAway (0.03 * rate);

    if (mode == Mode::normal)
    {
        // One-pole smoothing factors exp(-T / tau) for steps of T seconds: with hop 128 at 24 kHz
        // they are about 0.959 and 0.982, and the larger one reacts more slowly.
        state.fastCoefficient = (float) std::exp (-((double) hop / rate) / 0.127);
        state.slowCoefficient = (float) std::exp (-((double) hop / rate) / 0.288);
    }
    else
    {
        const float stepSeconds = (float) hop / (float) rate;
        state.fastCoefficient = std::exp (-stepSeconds / 0.127f);
        state.slowCoefficient = std::exp (-stepSeconds / 0.288f);
    }
}

void NoteTracker::reset() noexcept
{
    // Values derived in prepare are carried over; with zero coefficients step would not smooth at
    // all.
    NoteTrackerState fresh;
    fresh.holdReleaseLength = state.holdReleaseLength;
    fresh.fastCoefficient = state.fastCoefficient;
    fresh.slowCoefficient = state.slowCoefficient;
    state = fresh;
}

bool NoteTracker::updateSilence (float levelDb) noexcept
{
    if (levelDb < silenceDb)
        state.silenceTime += hop;
    else
        state.silenceTime = 0;
    return seconds (state.silenceTime, silenceReportSeconds);
}

TunerReadingRecord NoteTracker::silentStep (double now) noexcept
{
    auto& s = state;
    // Progress towards a switch or a glide is dropped at once, while the lock itself survives
    // until 0.4 s, so a short gap can resume on the same note.
    s.switchCandidate = -1;
    s.switchHistory = s.switchTime = 0;
    s.edgeTime = 0;
    s.postStepHold = 0;
    s.timeOnNote = 0;

    if (seconds (s.silenceTime, silenceForgetSeconds))
    {
        s.lockedNote = -1;
        s.initialCandidate = -1;
        s.initialHistory = s.initialTime = 0;
        s.centsCount = 0;
        s.noPitchTime = 0;
        s.postLockHold = 0;
    }

    return makeRecord (false, 0.0f, 0, 0.0f, 0.0f, 0.0f, now);
}

void NoteTracker::lockTo (int note, float frequency, float reference) noexcept
{
    // Everything measured against the previous note is discarded, so smoothing starts again from
    // the new deviation; the 60 ms hold then blocks another switch or a glide.
    auto& s = state;
    s.lockedNote = note;
    s.initialCandidate = -1;
    s.initialHistory = s.initialTime = 0;
    s.switchCandidate = -1;
    s.switchHistory = s.switchTime = 0;
    s.postLockHold = roundHalfAway (0.06 * rate);
    s.edgeTime = s.postStepHold = s.timeOnNote = 0;
    s.smoothingValid = false;
    s.smoothedCents = 0.0f;
    s.centsCount = s.centsWrite = 0;
    s.medianCount = s.medianWrite = 0;
    s.lastCents = centsFromNote (frequency, note, reference);
}

TunerReadingRecord NoteTracker::step (float f, float c, float level, double now, float reference) noexcept
{
    auto& s = state;
    const bool fast = mode == Mode::fast;

    const bool hadLock = s.lockedNote >= 0;
    const float thr = hadLock ? lockedConfidence : unlockedConfidence;
    const float minLevel = hadLock ? lockedLevel : unlockedLevel;
    const bool accepted = f > 0.0f && c > thr && level >= minLevel;

    if (! accepted)
    {
        TunerReadingRecord r;
        if (hadLock && s.holdReleaseCount > 0)
        {
            // Short dropouts repeat the last reading with fading confidence. With a release of 720
            // samples and hop 128, the first rejected step publishes 592/720, about 82 %, of it;
            // lastRecord stays untouched, so the fade does not compound.
            s.holdReleaseCount = std::max (0, s.holdReleaseCount - hop);
            const float frac = s.holdReleaseLength > 0 ? (float) s.holdReleaseCount / (float) s.holdReleaseLength : 0.0f;
            r = s.lastRecord;
            r.confidence = limit (frac * r.confidence, 0.0f, 1.0f);
            r.level = level;
            r.timeSeconds = now;
            r.valid = true;
        }
        else
        {
            r = makeRecord (false, 0.0f, 0, 0.0f, c, level, now);
        }

        // Switch and edge progress need unbroken acceptance, but initialCandidate and its history
        // are left alone here, so acquiring a note survives a dropout shorter than 0.2 s.
        s.noPitchTime += hop;
        s.edgeTime = 0;
        s.postStepHold = 0;
        s.timeOnNote = 0;
        s.switchCandidate = -1;
        s.switchHistory = s.switchTime = 0;
        if (fast)
            s.medianCount = s.medianWrite = 0;

        if (seconds (s.noPitchTime, noPitchForgetSeconds))
        {
            s.lockedNote = -1;
            s.initialCandidate = -1;
            s.centsCount = 0;
            s.holdReleaseCount = 0;
            s.lastRecord = {};
            s.initialHistory = s.initialTime = 0;
            s.postLockHold = 0;
            r = makeRecord (false, 0.0f, 0, 0.0f, 0.0f, level, now);
        }
        return r;
    }

    s.noPitchTime = 0;

    // Nearest note, with deviations of exactly +-50 cents resolved upwards.
    const int q = nearestNote (f, reference);
    int n = q;
    float deviation = centsFromNote (f, q, reference);
    // Exactly -50 goes down a note, turns into +50 and comes back up below, while -50.5 becomes
    // 49.5 and stays on the lower note.
    if (deviation <= -50.0f)
    {
        n = q - 1;
        deviation += 100.0f;
    }
    if (deviation >= 50.0f)
        n += 1;
    n = std::clamp (n, 0, 127);

    // A neighbour must be more than 56 cents away before it competes with the lock.
    if (hadLock && std::abs (n - s.lockedNote) == 1)
    {
        // With the lock on 69, a pitch 55 cents sharp is nearest to 70 but stays on 69; at 57
        // cents it competes. Larger leaps skip this test.
        const float dl = centsFromNote (f, s.lockedNote, reference);
        if ((n > s.lockedNote && dl < hysteresisCents) || (n < s.lockedNote && dl > -hysteresisCents))
            n = s.lockedNote;
    }

    bool freshLock = false;

    if (! hadLock)
    {
        if (s.initialCandidate != n)
        {
            s.initialCandidate = n;
            s.initialHistory = s.initialTime = 0;
        }
        s.initialHistory = ((s.initialHistory << 1) | (c > thr + initialBonus ? 1 : 0)) & 0xF;
        s.initialTime += hop;

        // Both conditions must hold: at 24 kHz with hop 128, 0.04 s is 960 samples, so a lock
        // takes at least eight accepted steps.
        const double lockSeconds = fast && inLowBand (f) ? 0.0328 : 0.04;
        if (! (mostlyConfident (s.initialHistory) && seconds (s.initialTime, lockSeconds)))
            return makeRecord (false, 0.0f, 0, 0.0f, c, level, now);

        lockTo (n, f, reference);
        freshLock = true;
    }

    s.postLockHold = std::max (0, s.postLockHold - hop);
    s.postStepHold = std::max (0, s.postStepHold - hop);

    if (n == s.lockedNote)
    {
        s.timeOnNote += hop;
        s.switchCandidate = -1;
        s.switchHistory = s.switchTime = 0;
    }
    else
    {
        s.timeOnNote = 0;
        if (s.switchCandidate != n)
        {
            s.switchCandidate = n;
            s.switchHistory = s.switchTime = 0;
        }
        s.switchHistory = ((s.switchHistory << 1) | (c > thr + switchBonus ? 1 : 0)) & 0xF;
        s.switchTime += hop;

        const double switchSeconds = fast && inLowBand (f) ? 0.0714 : 0.085;
        if (mostlyConfident (s.switchHistory) && seconds (s.switchTime, switchSeconds) && s.postLockHold == 0)
        {
            lockTo (s.switchCandidate, f, reference);
            freshLock = true;
        }
    }

    float d = centsFromNote (f, s.lockedNote, reference);

    // Normal mode freezes the last reading for an outlier. The switch timer above has already
    // advanced, so a real new note can still take the lock. A fresh lock skips this test, so
    // lastRecord is already set whenever it is used here.
    if (! fast && ! freshLock && std::abs (d) > outlierCents)
    {
        s.edgeTime = 0;
        auto r = s.lastRecord;
        r.confidence = c;
        r.level = level;
        r.timeSeconds = now;
        return r;
    }

    // Octave-ish jumps are re-expressed within 200 cents of where the deviation was.
    const bool hasHistory = s.centsCount > 0 || s.smoothingValid;
    const bool bigJump = hasHistory && std::abs (d - s.lastCents) > bigJumpCents;
    if (freshLock || bigJump)
    {
        // After a fresh lock the history is empty, so the target is d itself and nothing shifts.
        // On a jump the closest of five values wins: lastCents 10 and d 120 give 20.
        const float target = hasHistory ? s.lastCents : d;
        float best = d;
        float bestDistance = std::abs (d - target);
        for (float candidate : { d - 200.0f, d - 100.0f, d + 100.0f, d + 200.0f })
        {
            const float distance = std::abs (candidate - target);
            if (distance < bestDistance)
            {
                best = candidate;
                bestDistance = distance;
            }
        }
        d = best;
    }
    if (freshLock)
    {
        s.centsRing[0] = d;
        s.centsWrite = 1;
        s.centsCount = 1;
        s.smoothingValid = false;
        s.smoothedCents = 0.0f;
        s.lastCents = d;
    }

    s.centsRing[(size_t) s.centsWrite] = d;
    s.centsWrite = (s.centsWrite + 1) % (int) s.centsRing.size();
    s.centsCount = std::min (s.centsCount + 1, (int) s.centsRing.size());

    // Median of the newest three (or fewer) deviations.
    float m = 0.0f;
    {
        const int k = std::min (3, (int) s.centsCount);
        float recent[3] {};
        for (int i = 0; i < k; ++i)
            recent[i] = s.centsRing[(size_t) ((s.centsWrite - 1 - i + 5) % 5)];
        m = sortedMiddle (recent, k);
    }

    if (fast)
    {
        // In this band a second median over the last three medians is used once three exist;
        // leaving the band empties it, so old values cannot mix in.
        if (f >= 235.0f && f <= 370.0f)
        {
            s.medianRing[(size_t) s.medianWrite] = m;
            s.medianWrite = (s.medianWrite + 1) % 3;
            s.medianCount = std::min (s.medianCount + 1, 3);
            if (s.medianCount == 3)
            {
                float three[3] { s.medianRing[0], s.medianRing[1], s.medianRing[2] };
                m = sortedMiddle (three, 3);
            }
        }
        else
        {
            s.medianCount = s.medianWrite = 0;
        }
    }

    // Weight towards the fast coefficient: large movement (a saturates at 12 cents) and confidence
    // well above the threshold both speed up the smoothing. A 6 cent move with c 0.76 and thr 0.52
    // gives a = b = 0.5 and w = 0.5, scaled to 0.45 below.
    const float a = limit (std::abs (m - s.lastCents) / 12.0f, 0.0f, 1.0f);
    const float b = limit ((c - thr) / (1.0f - thr), 0.0f, 1.0f);
    float target = m;
    float w = limit (0.65f * a + 0.35f * b, 0.0f, 1.0f);
    // The low strings wobble on attack in fast mode: slew-limit their deviation.
    if (fast && s.lockedNote >= 59 && s.lockedNote <= 64 && s.smoothingValid)
    {
        target = s.lastCents + limit (m - s.lastCents, -3.5f, 3.5f);
        w = limit (0.85f * a + 0.15f * b, 0.0f, 1.0f);
    }
    w *= 0.9f;
    const float alpha = w * s.fastCoefficient + (1.0f - w) * s.slowCoefficient;

    if (! s.smoothingValid)
    {
        s.smoothedCents = target;
        s.smoothingValid = true;
    }
    s.smoothedCents = (1.0f - alpha) * target + alpha * s.smoothedCents;
    s.lastCents = s.smoothedCents;

    if (std::abs (s.smoothedCents) >= edgeCents && c > thr + initialBonus)
        s.edgeTime += hop;
    else
        s.edgeTime = 0;

    // Glide: the lock walks one semitone when the deviation stays beyond the edge.
    {
        // A pitch holding 55 cents sharp does not become a switch candidate because of the
        // hysteresis, but its smoothed value passes 54 and moves the lock here. Running holds and
        // pending candidates block the glide, so the two paths cannot compete.
        const double onNoteSeconds = fast ? (inLowBand (f) ? 0.063 : (f >= 235.0f ? 0.09 : 0.07)) : 0.07;
        const double edgeSeconds = fast && inLowBand (f) ? 0.1408 : 0.16;
        if (s.lockedNote >= 0 && s.postLockHold == 0 && s.postStepHold == 0 && s.initialCandidate == -1
            && s.switchCandidate == -1 && seconds (s.timeOnNote, onNoteSeconds) && seconds (s.edgeTime, edgeSeconds)
            && std::abs (s.smoothedCents) >= stepCents)
        {
            const int next = std::clamp (s.lockedNote + (s.smoothedCents > 0.0f ? 1 : -1), 0, 127);
            if (next != s.lockedNote)
            {
                s.lockedNote = next;
                s.switchCandidate = -1;
                s.switchHistory = s.switchTime = 0;
                s.postLockHold = roundHalfAway (0.075 * rate);
                s.postStepHold = roundHalfAway (0.14 * rate);
                s.timeOnNote = 0;
                // The history is rebased on the new note, so +55 cents becomes -45 without the
                // smoother sliding across a semitone.
                const float cents = centsFromNote (f, next, reference);
                s.centsRing[0] = cents;
                s.centsWrite = 1;
                s.centsCount = 1;
                s.medianCount = s.medianWrite = 0;
                s.smoothedCents = s.lastCents = cents;
                s.smoothingValid = true;
            }
            s.edgeTime = 0;
        }
    }

    // The limit applies to the published value; the smoothed state keeps its full range.
    const auto r = makeRecord (true, f, s.lockedNote, limit (s.smoothedCents, -publishedCentsLimit, publishedCentsLimit), c,
                               level, now);
    s.lastRecord = r;
    s.holdReleaseCount = s.holdReleaseLength;
    return r;
}
