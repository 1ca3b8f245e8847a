// irgen: writes the 26 built-in cabinet impulse responses as mono integer PCM WAV files.
// Build-time tool in plain C++ (no JUCE): the shared code embeds its output, so it must
// not depend on it. Usage: irgen <output-dir>. Two runs write identical files.
//
// Each response is designed as a magnitude curve (the cabinet: box resonance, body, a
// gentle mid dip, cone break-up, a steep roll-off above 5-7 kHz; the microphone: brightness
// and presence by position), turned into a minimum-phase impulse (onset at sample 0), then
// given the early reflections of the microphone position (a comb) and a short diffuse
// tail. The family name picks the cabinet, the numeral the microphone position.
// The target, re the 500-1500 Hz mids: a resonance 2-7 dB up at 80-130 Hz, no dip deeper
// than about 4 dB, presence at 2-4 kHz a few dB up on the close position and less further
// out, 8 kHz 15-27 dB and 10-12 kHz 28-41 dB down (tools/sound/measure.py reports these).
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// ---- The files ----------------------------------------------------------------------------

struct IrFile
{
    const char* name; // file name without ".wav": "<FAMILY> <numeral>"
    int sampleRate;
    int bitsPerSample;
    int numSamples;
    int headerBytes; // 44 ("fmt " of 16) or 46 ("fmt " of 18 with cbSize 0)
};

// The catalogue's formats: these fix the file sizes that callers rely on.
const IrFile irFiles[] = {
    { "AMBER I", 44100, 24, 11461, 44 },   { "AMBER II", 48000, 24, 5046, 44 },
    { "AMBER III", 48000, 24, 5046, 44 },  { "BRONZE I", 48000, 24, 5046, 44 },
    { "BRONZE II", 48000, 24, 5046, 44 },  { "CHROME I", 44100, 16, 22066, 44 },
    { "CINDER I", 48000, 24, 5046, 44 },   { "CINDER II", 48000, 24, 5046, 44 },
    { "GOLD I", 44100, 16, 22066, 44 },    { "GOLD II", 48000, 24, 2200, 46 },
    { "IVORY I", 48000, 24, 10510, 46 },   { "IVORY II", 44100, 16, 22068, 44 },
    { "ONYX II", 44100, 16, 16475, 44 },   { "ONYX III", 44100, 24, 8832, 44 },
    { "PEARL I", 48000, 24, 5046, 44 },    { "PEARL II", 48000, 24, 5046, 44 },
    { "PEARL III", 48000, 24, 5046, 44 },  { "SABLE I", 48000, 24, 5046, 44 },
    { "SABLE II", 48000, 24, 5046, 44 },   { "SABLE III", 48000, 24, 5046, 44 },
    { "SILVER II", 44100, 16, 22068, 44 }, { "SMOKE I", 48000, 24, 5046, 44 },
    { "SMOKE II", 48000, 24, 5046, 44 },   { "VELVET I", 48000, 24, 5046, 44 },
    { "VELVET II", 48000, 24, 5046, 44 },  { "VELVET III", 48000, 24, 5046, 44 },
};

// ---- Voicings -----------------------------------------------------------------------------

// A bump in the magnitude curve: gain in dB at a centre frequency, with a width in octaves
// (standard deviation of a bell over log frequency).
struct Bump
{
    double hz, db, octaves;
};

// One cabinet (speaker, box and baffle).
struct Cabinet
{
    const char* family;
    double resonanceHz, resonanceDb; // the speaker-in-box resonance: a bell on the low end
    double lowEndQ;                 // 2nd-order high-pass at the resonance (the box's low-end fall)
    double lowCutHz;                // extra 1st-order low cut (open backs lose more bass)
    Bump body;                      // low-mid box tone
    Bump dip;                       // gentle mid dip (a few dB at most: no scoop)
    Bump presence;                  // cone break-up region, 2-4 kHz
    Bump upper;                     // second break-up peak or notch near the presence
    double rollOffHz;               // corner of the cone's 5th-order roll-off
    double tailMs, tailDb;          // diffuse tail: decay time constant and level re the direct part
    double backWallMs, backWallGain; // reflection from the cabinet's back and floor
};

// clang-format off
const Cabinet cabinets[] = {
    // family   resonance       cut  body                dip                  presence             upper                 LP Hz  tail      back wall
    //          Hz   dB   Q
    // AMBER: closed 4x12, modern British speakers: tight bump, low-mid dip, strong upper mids.
    { "AMBER",  100, 4.5, 0.95,  40, { 200, 0.5, 0.50 }, { 450, -2.5, 0.50 }, { 2700, 2.5, 0.45 }, { 1400, -1.0, 0.25 }, 5600, 6, -20, 1.3, 0.10 },
    // BRONZE: closed 4x12, vintage 25 W speakers: round lows, smooth and early top.
    { "BRONZE",  92, 5.0, 1.00,  30, { 190, 1.0, 0.50 }, { 650, -2.0, 0.50 }, { 2000, 2.0, 0.50 }, { 3500,  0.8, 0.30 }, 5200, 9, -19, 1.7, 0.12 },
    // CHROME: open-back 2x12 with alnico speakers: lighter lows, chiming high mids.
    { "CHROME", 112, 6.0, 0.75,  45, { 260, 0.0, 0.40 }, { 550, -2.5, 0.50 }, { 3300, 3.0, 0.40 }, { 4800, -2.0, 0.15 }, 5600, 8, -21, 1.9, 0.10 },
    // CINDER: small closed 1x12: higher resonance, boxy low mids.
    { "CINDER", 116, 5.0, 0.95,  45, { 340, 0.5, 0.40 }, { 800, -1.5, 0.45 }, { 2400, 2.0, 0.45 }, { 3900,  1.0, 0.20 }, 5400, 5, -18, 0.9, 0.14 },
    // GOLD: closed 2x12, warm British speakers: thick and smooth.
    { "GOLD",   105, 4.5, 0.95,  40, { 280, 1.0, 0.50 }, { 650, -2.0, 0.60 }, { 2200, 1.5, 0.60 }, { 3600, -1.5, 0.20 }, 5100, 7, -20, 1.4, 0.11 },
    // IVORY: small open-back 1x12 combo: light bass, forward 1.5-3 kHz.
    { "IVORY",  112, 6.0, 0.75,  55, { 420, 1.0, 0.40 }, { 900, -1.0, 0.40 }, { 1700, 2.0, 0.45 }, { 2900,  1.5, 0.25 }, 5100, 5, -17, 0.7, 0.16 },
    // ONYX: oversized closed 4x12: deep resonance, low-mid dip, cutting 3-4 kHz.
    { "ONYX",    85, 4.5, 1.00,  28, { 160, 0.5, 0.35 }, { 520, -2.5, 0.60 }, { 3600, 3.0, 0.40 }, { 2300,  1.0, 0.30 }, 5800, 10, -22, 2.0, 0.09 },
    // PEARL: open-back 2x12, American speakers: broad, clean, the brightest top.
    { "PEARL",   98, 5.5, 0.75,  45, { 240, 0.0, 0.50 }, { 420, -2.0, 0.60 }, { 3000, 2.0, 0.60 }, { 4600,  1.0, 0.25 }, 5600, 6, -21, 1.2, 0.08 },
    // SABLE: open-back 4x10: quick lows, full low mids, a soft top.
    { "SABLE",  115, 6.0, 0.75,  50, { 250, 0.5, 0.45 }, { 1100, -1.5, 0.50 }, { 2600, 1.5, 0.45 }, { 4100, -2.0, 0.15 }, 5200, 9, -19, 1.6, 0.12 },
    // SILVER: closed 2x12, classic British 30 W speakers: even, with a high second peak.
    { "SILVER", 108, 4.0, 0.95,  35, { 280, 0.5, 0.40 }, { 520, -2.0, 0.60 }, { 2300, 2.0, 0.40 }, { 4300,  1.5, 0.25 }, 5700, 6, -20, 1.1, 0.10 },
    // SMOKE: closed 1x15: big lows, a dark top.
    { "SMOKE",   80, 5.0, 1.00,  25, { 180, 1.0, 0.50 }, { 700, -2.5, 0.55 }, { 2000, 1.5, 0.50 }, { 3200, -1.5, 0.20 }, 4900, 12, -18, 1.8, 0.13 },
    // VELVET: closed 2x12, modern speakers: balanced, a focused presence.
    { "VELVET", 104, 4.5, 0.95,  35, { 300, 0.5, 0.45 }, { 750, -2.0, 0.50 }, { 2500, 2.5, 0.50 }, { 3700,  1.0, 0.20 }, 5400, 8, -20, 1.5, 0.11 },
};
// clang-format on

// A microphone position: I close on the dust cap's edge (brightest, the most presence),
// II further out on the cone, III off axis and further back (darker, less presence, and
// a dense comb from the longer reflection path).
struct MicPosition
{
    const char* numeral;
    double rollOffScale;   // moves the roll-off corner
    double presenceDb;     // added to the presence bump
    double presenceScale;  // moves the presence centre
    double bodyDb;         // added to the body bump
    double resonanceDb;    // proximity: more or less low end
    double breakUpScale;   // how much of the cone's break-up ripple reaches the mic
    double reflectionMs, reflectionGain; // baffle reflection: its comb (first notch at 1 / (2 * delay))
};

const MicPosition micPositions[] = {
    { "I", 1.00, 2.0, 1.05, 0.0, 0.5, 1.0, 0.10, 0.15 },
    { "II", 0.91, -0.5, 0.97, 0.3, 0.0, 0.75, 0.18, 0.20 },
    { "III", 0.80, -3.0, 0.88, 0.6, -0.5, 0.5, 1.40, 0.22 },
};

// ---- Helpers ------------------------------------------------------------------------------

// splitmix64: a small, fully specified generator, so the output does not depend on the
// standard library's distributions.
struct Random
{
    explicit Random (uint64_t seed) : state (seed) {}
    uint64_t next()
    {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    double uniform() { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); } // [0, 1)
    double between (double lo, double hi) { return lo + (hi - lo) * uniform(); }
    double gaussian() // sum of 12 uniforms: close enough to normal for noise
    {
        double s = 0;
        for (int i = 0; i < 12; ++i)
            s += uniform();
        return s - 6.0;
    }

private:
    uint64_t state;
};

uint64_t seedFromName (const std::string& name)
{
    uint64_t h = 1469598103934665603ull; // FNV-1a
    for (unsigned char c : name)
    {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

using Complex = std::complex<double>;

// In-place iterative radix-2 FFT; inverse without the 1/N scale.
void fft (std::vector<Complex>& a, bool inverse)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = 2.0 * pi / (double) len * (inverse ? 1.0 : -1.0);
        const Complex step (std::cos (angle), std::sin (angle));
        for (size_t i = 0; i < n; i += len)
        {
            Complex w (1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const Complex u = a[i + k];
                const Complex v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

double bumpDb (double hz, const Bump& b)
{
    if (b.db == 0.0 || b.hz <= 0.0)
        return 0.0;
    const double x = std::log2 (hz / b.hz) / b.octaves;
    return b.db * std::exp (-0.5 * x * x);
}

double highPass2Db (double hz, double cornerHz, double q)
{
    const double x = hz / cornerHz;
    const double re = 1.0 - x * x, im = x / q;
    return 20.0 * std::log10 (x * x / std::sqrt (re * re + im * im));
}

double highPass1Db (double hz, double cornerHz)
{
    const double x = hz / cornerHz;
    return 20.0 * std::log10 (x / std::sqrt (1.0 + x * x));
}

// Butterworth-shaped low-pass of the given order (magnitude only).
double lowPassDb (double hz, double cornerHz, int order)
{
    const double x = hz / cornerHz;
    return -10.0 * std::log10 (1.0 + std::pow (x, 2.0 * order));
}

const Cabinet* findCabinet (const std::string& family)
{
    for (auto& c : cabinets)
        if (family == c.family)
            return &c;
    return nullptr;
}

const MicPosition* findMic (const std::string& numeral)
{
    for (auto& m : micPositions)
        if (numeral == m.numeral)
            return &m;
    return nullptr;
}

// ---- Design -------------------------------------------------------------------------------

struct Design
{
    const Cabinet& cab;
    const MicPosition& mic;
    std::vector<Bump> breakUps; // the cone's narrow resonances (same for every mic on it)
    std::vector<Bump> ripple;   // small position-dependent irregularities
};

Design makeDesign (const std::string& family, const std::string& numeral, const Cabinet& cab,
                   const MicPosition& mic)
{
    Design d { cab, mic, {}, {} };

    Random cone (seedFromName (family));
    for (int i = 0; i < 5; ++i)
    {
        const double hz = 1100.0 * std::pow (2.0, cone.between (0.0, 2.4)); // 1.1 .. 5.8 kHz
        const double db = (i % 2 == 0 ? 1.0 : -1.0) * cone.between (1.0, 2.5);
        d.breakUps.push_back ({ hz, db, cone.between (0.08, 0.16) });
    }

    Random spot (seedFromName (family + " " + numeral));
    for (int i = 0; i < 10; ++i)
    {
        const double hz = 150.0 * std::pow (2.0, spot.between (0.0, 5.3)); // 150 Hz .. 6 kHz
        d.ripple.push_back ({ hz, spot.between (-0.8, 0.8), spot.between (0.10, 0.30) });
    }
    return d;
}

double targetDb (const Design& d, double hz)
{
    const auto& c = d.cab;
    const auto& m = d.mic;

    double db = highPass2Db (hz, c.resonanceHz, c.lowEndQ);
    db += highPass1Db (hz, c.lowCutHz);
    db += bumpDb (hz, { c.resonanceHz * 1.05, c.resonanceDb + m.resonanceDb, 0.35 });

    Bump body = c.body;
    body.db += m.bodyDb;
    db += bumpDb (hz, body);
    db += bumpDb (hz, c.dip);

    Bump presence = c.presence;
    presence.hz *= m.presenceScale;
    presence.db += m.presenceDb;
    db += bumpDb (hz, presence);
    db += bumpDb (hz, c.upper);

    const double rollOff = c.rollOffHz * m.rollOffScale;
    db += lowPassDb (hz, rollOff, 5);
    // Beyond the cone's range the response keeps falling (cone mass and mic off-axis loss).
    if (hz > rollOff * 2.5)
        db -= 12.0 * std::log2 (hz / (rollOff * 2.5));

    for (auto& b : d.breakUps)
        db += m.breakUpScale * bumpDb (hz, b);
    for (auto& b : d.ripple)
        db += bumpDb (hz, b);
    return db;
}

// Minimum-phase impulse of a magnitude curve by the real cepstrum (fold the cepstrum onto
// positive time, exponentiate): the onset is at sample 0 and the energy comes as early as
// the magnitude allows, as for a loudspeaker.
std::vector<double> minimumPhase (const std::vector<double>& magnitudeDb, size_t fftSize)
{
    std::vector<Complex> spectrum (fftSize);
    for (size_t k = 0; k <= fftSize / 2; ++k)
    {
        const double logMag = magnitudeDb[k] * std::log (10.0) / 20.0;
        spectrum[k] = logMag;
        if (k > 0 && k < fftSize / 2)
            spectrum[fftSize - k] = logMag;
    }
    fft (spectrum, true);
    for (auto& c : spectrum)
        c /= (double) fftSize;

    // Fold: keep c[0] and c[N/2], double positive quefrencies, drop negative ones.
    for (size_t n = 1; n < fftSize / 2; ++n)
        spectrum[n] *= 2.0;
    for (size_t n = fftSize / 2 + 1; n < fftSize; ++n)
        spectrum[n] = 0.0;

    fft (spectrum, false);
    for (auto& c : spectrum)
        c = std::exp (c);
    fft (spectrum, true);

    std::vector<double> h (fftSize);
    for (size_t n = 0; n < fftSize; ++n)
        h[n] = spectrum[n].real() / (double) fftSize;
    return h;
}

// Circular convolution through the FFT (both inputs fftSize long, zero padded by the caller).
std::vector<double> convolve (const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t n = a.size();
    std::vector<Complex> fa (a.begin(), a.end()), fb (b.begin(), b.end());
    fft (fa, false);
    fft (fb, false);
    for (size_t k = 0; k < n; ++k)
        fa[k] *= fb[k];
    fft (fa, true);
    std::vector<double> out (n);
    for (size_t k = 0; k < n; ++k)
        out[k] = fa[k].real() / (double) n;
    return out;
}

struct Generated
{
    std::vector<double> samples;
    std::string error;
};

Generated generate (const IrFile& file)
{
    Generated result;
    const std::string name = file.name;
    const auto space = name.find (' ');
    const auto family = name.substr (0, space), numeral = name.substr (space + 1);
    const Cabinet* cab = findCabinet (family);
    const MicPosition* mic = findMic (numeral);
    if (cab == nullptr || mic == nullptr)
    {
        result.error = "no voicing for \"" + name + "\"";
        return result;
    }
    const Design design = makeDesign (family, numeral, *cab, *mic);

    const double rate = file.sampleRate;
    size_t fftSize = 65536;
    while (fftSize < (size_t) file.numSamples * 4)
        fftSize *= 2;

    // Magnitude on the FFT grid; DC and the far top are held at a floor so that the log
    // stays finite and the onset sample keeps a usable level.
    std::vector<double> magnitudeDb (fftSize / 2 + 1);
    double peakDb = -1.0e9;
    for (size_t k = 1; k <= fftSize / 2; ++k)
    {
        magnitudeDb[k] = targetDb (design, (double) k * rate / (double) fftSize);
        peakDb = std::max (peakDb, magnitudeDb[k]);
    }
    constexpr double floorBelowPeakDb = 80.0;
    magnitudeDb[0] = peakDb - floorBelowPeakDb;
    for (auto& m : magnitudeDb)
        m = std::max (m, peakDb - floorBelowPeakDb);

    const auto direct = minimumPhase (magnitudeDb, fftSize);

    // Early reflections: the baffle bounce of the mic position and the box's back wall,
    // each an attenuated copy of the direct sound.
    std::vector<double> reflections (fftSize, 0.0);
    reflections[0] = 1.0;
    const auto tap = [&] (double ms, double gain)
    {
        const auto at = (size_t) std::lround (ms * 0.001 * rate);
        if (at > 0 && at < fftSize)
            reflections[at] += gain;
    };
    tap (mic->reflectionMs, mic->reflectionGain);
    tap (cab->backWallMs, -cab->backWallGain);
    tap (cab->backWallMs + mic->reflectionMs, -cab->backWallGain * mic->reflectionGain);

    // Diffuse tail: decaying noise coloured by the cabinet, fading in over the first
    // milliseconds so that the onset stays the direct sound.
    Random noise (seedFromName (name + " tail"));
    std::vector<double> tail (fftSize, 0.0);
    const double tau = cab->tailMs * 0.001 * rate, rise = 0.0008 * rate;
    double tailEnergy = 0.0, reflectionEnergy = 0.0;
    for (int n = 0; n < file.numSamples; ++n)
    {
        const double envelope = (1.0 - std::exp (-(double) n / rise)) * std::exp (-(double) n / tau);
        tail[(size_t) n] = noise.gaussian() * envelope;
        tailEnergy += tail[(size_t) n] * tail[(size_t) n];
    }
    for (auto r : reflections)
        reflectionEnergy += r * r;
    const double tailGain = std::sqrt (reflectionEnergy / tailEnergy) * std::pow (10.0, cab->tailDb / 20.0);
    std::vector<double> excitation (fftSize);
    for (size_t n = 0; n < fftSize; ++n)
        excitation[n] = reflections[n] + tail[n] * tailGain;

    auto ir = convolve (direct, excitation);
    ir.resize ((size_t) file.numSamples);

    // Raised-cosine fade over the last fifth, so that the cut makes no click.
    const int fadeStart = file.numSamples - file.numSamples / 5;
    for (int n = fadeStart; n < file.numSamples; ++n)
        ir[(size_t) n] *= 0.5 * (1.0 + std::cos (pi * (n - fadeStart) / (double) (file.numSamples - fadeStart)));

    // Remove what little DC the cut left, with a smooth (Hann) correction.
    double sum = 0.0, windowSum = 0.0;
    std::vector<double> window ((size_t) file.numSamples);
    for (int n = 0; n < file.numSamples; ++n)
    {
        window[(size_t) n] = 0.5 - 0.5 * std::cos (2.0 * pi * (n + 0.5) / file.numSamples);
        sum += ir[(size_t) n];
        windowSum += window[(size_t) n];
    }
    for (int n = 0; n < file.numSamples; ++n)
        ir[(size_t) n] -= sum * window[(size_t) n] / windowSum;

    double peak = 0.0;
    for (auto s : ir)
        peak = std::max (peak, std::abs (s));
    const double peakTarget = std::pow (10.0, -1.0 / 20.0); // -1 dBFS
    for (auto& s : ir)
        s *= peakTarget / peak;

    // JUCE trims samples below -80 dBFS at both ends before convolving: the first sample
    // must stay well above that or the onset would move.
    if (std::abs (ir[0]) < 1.0e-3)
    {
        result.error = "onset of \"" + name + "\" is too quiet";
        return result;
    }
    result.samples = std::move (ir);
    return result;
}

// ---- WAV writing --------------------------------------------------------------------------

void put16 (std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back ((uint8_t) (v & 0xff));
    out.push_back ((uint8_t) ((v >> 8) & 0xff));
}

void put32 (std::vector<uint8_t>& out, uint32_t v)
{
    put16 (out, v & 0xffff);
    put16 (out, v >> 16);
}

void putTag (std::vector<uint8_t>& out, const char* tag) { out.insert (out.end(), tag, tag + 4); }

// A plain PCM file: "RIFF", "WAVE", "fmt " (format tag 1, no extensible header), "data".
// The RIFF length counts everything after its own field, the pad byte of an odd data
// chunk included; the data chunk's length does not count the pad.
std::vector<uint8_t> encodeWav (const IrFile& file, const std::vector<double>& samples)
{
    const uint32_t bytesPerSample = (uint32_t) file.bitsPerSample / 8;
    const uint32_t dataBytes = bytesPerSample * (uint32_t) samples.size();
    const uint32_t fmtBytes = file.headerBytes == 46 ? 18 : 16;
    const uint32_t pad = dataBytes & 1u;

    std::vector<uint8_t> out;
    putTag (out, "RIFF");
    put32 (out, 4 + (8 + fmtBytes) + (8 + dataBytes + pad));
    putTag (out, "WAVE");
    putTag (out, "fmt ");
    put32 (out, fmtBytes);
    put16 (out, 1); // integer PCM
    put16 (out, 1); // mono
    put32 (out, (uint32_t) file.sampleRate);
    put32 (out, (uint32_t) file.sampleRate * bytesPerSample);
    put16 (out, bytesPerSample);
    put16 (out, (uint32_t) file.bitsPerSample);
    if (fmtBytes == 18)
        put16 (out, 0); // cbSize
    putTag (out, "data");
    put32 (out, dataBytes);

    // Quantise with TPDF dither (two uniforms, +-1 LSB), seeded by the file name.
    Random dither (seedFromName (std::string (file.name) + " dither"));
    const double fullScale = std::ldexp (1.0, file.bitsPerSample - 1);
    std::vector<int64_t> quantised;
    int64_t sum = 0;
    for (double s : samples)
    {
        const double d = dither.uniform() - dither.uniform();
        auto q = (int64_t) std::llround (s * fullScale + d);
        q = std::clamp (q, (int64_t) -fullScale, (int64_t) fullScale - 1);
        quantised.push_back (q);
        sum += q;
    }
    // The dither leaves a DC of some LSBs: take it out one LSB per sample in the faded
    // last fifth, where a step of one LSB is part of the noise floor anyway.
    for (size_t n = quantised.size() - quantised.size() / 5; n < quantised.size() && sum != 0; ++n)
    {
        const int64_t step = sum > 0 ? -1 : 1;
        quantised[n] += step;
        sum += step;
    }
    for (auto q : quantised)
    {
        const auto u = (uint32_t) q;
        for (uint32_t b = 0; b < bytesPerSample; ++b)
            out.push_back ((uint8_t) ((u >> (8 * b)) & 0xff));
    }
    if (pad != 0)
        out.push_back (0);
    return out;
}

bool writeFile (const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f (path, std::ios::binary | std::ios::trunc);
    f.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    return (bool) f;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: irgen <output-dir>\n";
        return 2;
    }
    const std::string dir = argv[1];

    for (const auto& file : irFiles)
    {
        const auto generated = generate (file);
        if (! generated.error.empty())
        {
            std::cerr << "irgen: " << generated.error << "\n";
            return 1;
        }
        const auto bytes = encodeWav (file, generated.samples);
        const auto expectedBytes = (size_t) file.headerBytes + (size_t) file.numSamples * (size_t) (file.bitsPerSample / 8);
        if (bytes.size() != expectedBytes + (expectedBytes & 1u))
        {
            std::cerr << "irgen: \"" << file.name << "\" came out " << bytes.size() << " bytes long\n";
            return 1;
        }
        const auto path = dir + "/" + file.name + ".wav";
        if (! writeFile (path, bytes))
        {
            std::cerr << "irgen: cannot write " << path << "\n";
            return 1;
        }
    }
    return 0;
}
