// Small numeric helpers the DSP shares, written out plainly so that callers' arithmetic
// stays exactly what it reads.
#pragma once

#include <cmath>

namespace orv::math
{
// x when finite, else the fallback. x - x is 0 exactly for every finite x and NaN for an
// infinity or a NaN: the same test as std::isfinite, but one a loop of them can vectorise.
inline float finiteOr (float x, float fallback) noexcept { return x - x == 0.0f ? x : fallback; }
// x held to [lo, hi]; a NaN passes through.
inline float clampf (float x, float lo, float hi) noexcept { return x < lo ? lo : (hi < x ? hi : x); }
inline float lerp (float first, float last, float t) noexcept { return first + (last - first) * t; }
} // namespace orv::math
