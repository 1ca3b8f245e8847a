// The one file that knows FFTW.
#include "DSP/RealFft.h"
#include "DSP/AlignedArray.h"

#include <fftw3.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace orv
{
namespace
{
// FFTW's planner is not thread-safe; executing a finished plan is.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

fftwf_plan planForward (int n, float* in, float* re, float* im)
{
    fftwf_iodim dim { n, 1, 1 };
    // Estimated plans: the same plan, and so the same output, on every run.
    return fftwf_plan_guru_split_dft_r2c (1, &dim, 0, nullptr, in, re, im, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
}

fftwf_plan planInverse (int n, float* re, float* im, float* out)
{
    fftwf_iodim dim { n, 1, 1 };
    return fftwf_plan_guru_split_dft_c2r (1, &dim, 0, nullptr, re, im, out, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
}
} // namespace

RealFft::RealFft (int size) : n (size)
{
    // Planned on 64-byte-aligned arrays: every later call passes arrays aligned the same way.
    AlignedArray<float> time ((size_t) n), re ((size_t) n / 2 + 1), im ((size_t) n / 2 + 1);
    forwardPlan = planForward (n, time.get(), re.get(), im.get());
    inversePlan = planInverse (n, re.get(), im.get(), time.get());
    if (forwardPlan == nullptr || inversePlan == nullptr)
        throw std::runtime_error ("FFT plan failed");
}

const RealFft& RealFft::get (int size)
{
    const std::lock_guard<std::mutex> lock (plannerLock());
    // Plans live as long as the process: engines may outlive any owner we could give them.
    static auto* plans = new std::map<int, std::unique_ptr<RealFft>>();
    auto& slot = (*plans)[size];
    if (slot == nullptr)
        slot.reset (new RealFft (size));
    return *slot;
}

void RealFft::forward (const float* in, float* re, float* im) const noexcept
{
    fftwf_execute_split_dft_r2c (static_cast<fftwf_plan> (forwardPlan), const_cast<float*> (in), re, im);
}

void RealFft::inverse (float* re, float* im, float* out) const noexcept
{
    fftwf_execute_split_dft_c2r (static_cast<fftwf_plan> (inversePlan), re, im, out);
}
} // namespace orv
