// Small numeric helpers the DSP shares, written out plainly so that callers' arithmetic
// stays exactly what it reads.
#pragma once

#include <cmath>

namespace orv::math
{
// x when finite, else the fallback.
inline float finiteOr (float x, float fallback) noexcept { return std::isfinite (x) ? x : fallback; }
// x held to [lo, hi]; a NaN passes through.
inline float clampf (float x, float lo, float hi) noexcept { return x < lo ? lo : (hi < x ? hi : x); }
inline float lerp (float first, float last, float t) noexcept { return first + (last - first) * t; }
} // namespace orv::math
