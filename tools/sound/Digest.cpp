// Bit digests of renders, so that CI notices a change of even one bit in the sound without
// storing audio. Renders differ in their last bits between CPUs that take the AVX2/FMA forms
// and those that don't, so a digest file records which forms made it.
#include "SoundGuard.h"

#include "DSP/CpuFeatures.h"

#include <cstring>
#include <ostream>

namespace soundguard
{
juce::String cpuForms()
{
    // The strongest forms are asked for first, as the first match decides the name. The names are
    // stored in digest files, so renaming one makes checkDigests skip the files that hold the old
    // name.
    return orv::cpuHasAvx2Fma() ? "avx2-fma" : orv::cpuHasAvx2() ? "avx2" : "sse2";
}

juce::String digestAudio (const juce::AudioBuffer<float>& audio)
{
    std::uint64_t h = 14695981039346656037ull; // FNV-1a, 64 bits
    // Takes the word apart by shifts, lowest byte first, so the digest doesn't depend on the byte
    // order of the machine's memory.
    auto mix = [&h] (std::uint32_t word)
    {
        for (int i = 0; i < 4; ++i)
        {
            h ^= (word >> (8 * i)) & 0xffu;
            h *= 1099511628211ull;
        }
    };
    // The shape goes in before the samples. Otherwise one channel of 200 samples and two channels
    // of 100 could give the same digest when their samples follow in the same order.
    mix ((std::uint32_t) audio.getNumChannels());
    mix ((std::uint32_t) audio.getNumSamples());
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            std::uint32_t bits;
            // Copies the bit pattern without converting the value, so 0.0 and -0.0 count as
            // different although they compare equal.
            std::memcpy (&bits, audio.getReadPointer (c) + i, sizeof bits);
            mix (bits);
        }
    // The hex text has no leading zeros of its own; padding gives every digest 16 digits.
    return juce::String::toHexString ((juce::int64) h).paddedLeft ('0', 16);
}

juce::String formatDigests (const std::vector<Digest>& digests)
{
    // checkDigests reads this layout back: it tells the cpu line by its two fields and a digest
    // row by its four, and passes over the title and the column heads.
    juce::String text = "# orvvix-soundguard digest: FNV-1a of every sample's bits\n";
    text << "cpu\t" << cpuForms() << "\nconfig\trate\tpreset\tdigest\n";
    for (const auto& d : digests)
        text << d.config << "\t" << d.key.rate << "\t" << d.key.preset << "\t" << d.digest << "\n";
    return text;
}

int checkDigests (const juce::String& reference, const std::vector<Digest>& measured, std::ostream& out)
{
    std::vector<Digest> wanted;
    juce::String forms;
    for (const auto& line : juce::StringArray::fromLines (reference))
    {
        const auto f = juce::StringArray::fromTokens (line, "\t", "");
        if (f.size() == 2 && f[0] == "cpu")
            forms = f[1];
        else if (f.size() == 4 && f[0] != "config" && ! line.startsWith ("#"))
            wanted.push_back ({ f[0], { f[1].getIntValue(), f[2] }, f[3] });
    }
    // Compared only after the whole text is read, so the cpu line may stand anywhere. A reference
    // without one leaves the name empty, which matches no CPU and is skipped too.
    if (forms != cpuForms())
    {
        out << "skipped: the reference was made with the " << forms << " forms, this CPU takes " << cpuForms() << "\n";
        return skipped;
    }
    // An empty reference counts as one deviation; with nothing to compare, the check would
    // otherwise end in "ok".
    int deviations = wanted.empty() ? 1 : 0;
    if (wanted.empty())
        out << "the reference holds no digests\n";
    // The reference decides what is checked: a row that wasn't rendered is a deviation, while a
    // measured render without a row is passed over.
    for (const auto& w : wanted)
    {
        auto m = std::find_if (measured.begin(), measured.end(), [&w] (const Digest& d)
                               { return d.config == w.config && d.key.text() == w.key.text(); });
        if (m == measured.end() || m->digest != w.digest)
        {
            out << w.config << " " << w.key.text() << ": " << (m == measured.end() ? juce::String ("not rendered") : m->digest)
                << ", reference " << w.digest << "\n";
            ++deviations;
        }
    }
    out << (deviations == 0 ? juce::String ("ok") : "FAIL: " + juce::String (deviations) + " renders differ") << "\n";
    return deviations == 0 ? ok : differs;
}
} // namespace soundguard
