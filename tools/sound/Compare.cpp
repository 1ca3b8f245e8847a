// Null levels and largest differences between two render sets.
#include "SoundGuard.h"

#include <cmath>
#include <limits>
#include <ostream>

namespace soundguard
{
namespace
{
Difference compareRender (const RenderSet& reference, const RenderSet& measured, const RenderKey& key)
{
    // Sets only the key; the remaining members keep their defaults, so the render counts as
    // comparable until a test below says otherwise.
    Difference d { key };
    const auto b = measured.renderFile (key);
    // A render missing from the measured set is a result to report. One missing from the reference
    // makes readWav throw instead, which ends the comparison.
    if (! b.existsAsFile())
    {
        d.comparable = false;
        return d;
    }
    const auto x = readWav (reference.renderFile (key));
    const auto y = readWav (b);
    if (x.getNumChannels() != y.getNumChannels() || x.getNumSamples() != y.getNumSamples())
    {
        d.comparable = false;
        return d;
    }
    double signal = 0.0, error = 0.0;
    for (int c = 0; c < x.getNumChannels(); ++c)
        for (int i = 0; i < x.getNumSamples(); ++i)
        {
            // The sums run over all channels together in double, where even the square of the
            // smallest float difference stays above zero. An error of exactly 0 therefore means
            // that the samples are equal.
            const double a = x.getSample (c, i);
            const double e = (double) y.getSample (c, i) - a;
            signal += a * a;
            error += e * e;
            d.maxDifference = std::max (d.maxDifference, std::abs (e));
            d.referencePeak = std::max (d.referencePeak, std::abs (a));
        }
    // Both ends of the scale are set by hand to avoid log10 of 0 and a division by 0: no error
    // gives -inf, an error against a silent reference +inf. Otherwise an error energy of one
    // millionth of the signal's gives -60 dB.
    if (error == 0.0)
        d.nullDb = -std::numeric_limits<double>::infinity();
    else
        d.nullDb = signal > 0.0 ? 10.0 * std::log10 (error / signal) : std::numeric_limits<double>::infinity();
    return d;
}
} // namespace

std::vector<Difference> compareSets (const RenderSet& reference, const RenderSet& measured)
{
    std::vector<Difference> result;
    for (const auto& key : reference.keys)
        result.push_back (compareRender (reference, measured, key));
    return result;
}

double printDifferences (const std::vector<Difference>& differences, std::ostream& out)
{
    out << "rate\tpreset\tnull_db\tmax_diff\tmax_diff_db_re_peak\n";
    double worst = -std::numeric_limits<double>::infinity();
    const Difference* worstRender = nullptr;
    int identical = 0, missing = 0;
    for (const auto& d : differences)
    {
        out << d.key.rate << "\t" << d.key.preset << "\t";
        if (! d.comparable)
        {
            out << "missing or different length or channels\n";
            ++missing;
            continue;
        }
        // Relates the largest sample error to the reference peak: 0.001 against a peak of 0.5 is
        // about -54 dB. A silent reference gives -inf here, while its null_db shows +inf.
        const double reDb = d.maxDifference > 0.0 && d.referencePeak > 0.0
                                ? 20.0 * std::log10 (d.maxDifference / d.referencePeak)
                                : -std::numeric_limits<double>::infinity();
        out << formatNumber (d.nullDb) << "\t" << formatNumber (d.maxDifference) << "\t" << formatNumber (reDb) << "\n";
        identical += d.maxDifference == 0.0 ? 1 : 0;
        // The null test lets the first comparable render in even at -inf, which is not greater
        // than the starting value. A set of identical renders thus still names a worst one.
        if (worstRender == nullptr || d.nullDb > worst)
        {
            worst = d.nullDb;
            worstRender = &d;
        }
    }
    out << "identical: " << identical << " of " << differences.size() << "\n";
    if (missing > 0)
        out << "not comparable: " << missing << "\n";
    if (worstRender != nullptr)
        out << "worst: " << worstRender->key.text() << " null " << formatNumber (worst) << " dB\n";
    // A render that couldn't be compared outranks any measured null, so a caller testing the
    // result against a limit sees it exceeded.
    return missing > 0 ? std::numeric_limits<double>::infinity() : worst;
}
} // namespace soundguard
