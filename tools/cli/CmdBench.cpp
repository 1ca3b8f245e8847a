// `bench`: steady-clock wall time around every process call of one target, on one
// thread, over the built-in test phrase. --report runs a sweep of cases, each in a fresh
// child process so that its peak memory is its own.
#include "CmdBench.h"

#include "Platform/EmbeddedResources.h"
#include "TestPhrase.h"

#include "DSP/AmpChannelChain.h"
#include "DSP/BuiltInCabIrs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <iostream>
#include <map>
#include <sstream>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. runChild passes it to posix_spawn so that a report
// case runs in the same environment as its parent.
extern char** environ;

namespace cli::bench
{
namespace
{
struct TargetEntry
{
    const char* name;
    TargetFactory make; // null: not implemented yet
};

// The target table: one factory per target.
const TargetEntry targets[] = {
    { "processor", makeProcessorTarget },
    { "chain", makeChainTarget },
    { "cab", makeCabTarget },
    { "rack", makeRackTarget },
    { "delay", makeDelayTarget },
    { "reverb", makeReverbTarget },
    { "chorus", makeChorusTarget },
};

// The match is exact and case-sensitive. The result points into the static table, or is null for
// an unknown name, which parseOptions turns into a usage error.
const TargetEntry* findTarget (const std::string& name)
{
    for (auto& t : targets)
        if (name == t.name)
            return &t;
    return nullptr;
}

// Positions matter here: Options takes entry 2 as its default layout, and runReport picks entries
// 0 and 2 for its sweep. Reordering the table would change both.
const Layout layouts[] = { { 1, 1, "1x1" }, { 1, 2, "1x2" }, { 2, 2, "2x2" } };

struct Options
{
    std::string target = "processor";
    double seconds = 60.0;
    double rate = 48000.0;
    int block = 64;
    int maxBlock = 0; // 0: same as block
    Layout layout = layouts[2];
    std::string preset;
    std::vector<std::string> settings;
    bool report = false;
    // Which options were given, so that --report sweeps only the others.
    bool rateGiven = false, blockGiven = false, maxBlockGiven = false, layoutGiven = false;
    bool silent = false; // feed silence instead of the phrase
};

// Accepts the text only if strtod uses all of it, so "64k" is refused. Infinities and NaN are
// refused too, which lets the callers' range checks use plain comparisons.
double parseNumber (const std::string& text, const char* option)
{
    char* end = nullptr;
    const double v = std::strtod (text.c_str(), &end);
    if (text.empty() || end == nullptr || *end != '\0' || ! std::isfinite (v))
        fail (usage, juce::String (option) + " expects a number, got \"" + juce::String (text) + "\"");
    return v;
}

int parseCount (const std::string& text, const char* option)
{
    const double v = parseNumber (text, option);
    // 64.5 fails the floor comparison. The upper limit is checked before the cast below, so the
    // value fits an int.
    if (v < 1.0 || v > 1048576.0 || v != std::floor (v))
        fail (usage, juce::String (option) + " expects a whole number from 1 to 1048576, got \"" + juce::String (text) + "\"");
    return (int) v;
}

// Reads options until the cursor is at the end; a repeated option replaces the earlier value,
// except --set, which collects. Values are checked here, but presets and settings are kept as text
// until a processor exists to check them against.
Options parseOptions (Args& args)
{
    Options o;
    while (! args.empty())
    {
        const auto a = args.next ("option");
        if (a == "--target")
        {
            o.target = args.next ("--target value");
            if (findTarget (o.target) == nullptr)
                fail (usage, "unknown bench target \"" + juce::String (o.target)
                                 + "\" (processor, chain, cab, rack, delay, reverb, chorus)");
        }
        else if (a == "--seconds")
        {
            o.seconds = parseNumber (args.next ("--seconds value"), "--seconds");
            if (o.seconds <= 0.0 || o.seconds > 36000.0)
                fail (usage, "--seconds must be above 0 and at most 36000");
        }
        else if (a == "--rate")
        {
            o.rate = parseNumber (args.next ("--rate value"), "--rate");
            o.rateGiven = true;
            if (o.rate < 8000.0 || o.rate > 384000.0)
                fail (usage, "--rate must lie between 8000 and 384000");
        }
        else if (a == "--block")
        {
            o.block = parseCount (args.next ("--block value"), "--block");
            o.blockGiven = true;
        }
        else if (a == "--max-block")
        {
            o.maxBlock = parseCount (args.next ("--max-block value"), "--max-block");
            o.maxBlockGiven = true;
        }
        else if (a == "--layout")
        {
            const auto l = args.next ("--layout value");
            const Layout* found = nullptr;
            for (auto& candidate : layouts)
                if (l == candidate.name)
                    found = &candidate;
            if (found == nullptr)
                fail (usage, "unknown layout \"" + juce::String (l) + "\" (1x1, 1x2, 2x2)");
            o.layout = *found;
            o.layoutGiven = true;
        }
        else if (a == "--preset")
            o.preset = args.next ("--preset file");
        else if (a == "--set")
            o.settings.push_back (args.next ("--set id=value"));
        else if (a == "--report")
            o.report = true;
        else if (a == "--silent")
            o.silent = true;
        else
            fail (usage, "unknown bench option \"" + juce::String (a) + "\"");
    }
    // Resolved after the loop so that the order of --block and --max-block does not matter.
    // parseCount does not return 0, so 0 can only mean that the option was not given.
    if (o.maxBlock == 0)
        o.maxBlock = o.block;
    return o;
}

// Takes its own copy because nth_element reorders the values.
double median (std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    const auto mid = v.begin() + (std::ptrdiff_t) (v.size() / 2);
    std::nth_element (v.begin(), mid, v.end());
    if (v.size() % 2 == 1)
        return *mid;
    const double upper = *mid;
    // For an even count the lower middle value is the largest one before mid: with 4, 1, 3, 2 the
    // upper is 3, the lower is 2 and the median is 2.5.
    const double lower = *std::max_element (v.begin(), mid);
    return 0.5 * (lower + upper);
}

// Timings of one pass, or of several joined by add. The block times are kept one by one because
// the median and the worst block cannot be worked out from totals.
struct Measure
{
    std::vector<double> blockUs;
    double processSeconds = 0.0;
    double threadCpuSeconds = 0.0; // the same calls in this thread's CPU time
    double audioSeconds = 0.0;

    // Leaves firstSecondBlocks alone, since joined passes each have a first second of their own.
    // The late worst is therefore read from a single pass, not from the sum.
    void add (const Measure& other)
    {
        blockUs.insert (blockUs.end(), other.blockUs.begin(), other.blockUs.end());
        processSeconds += other.processSeconds;
        threadCpuSeconds += other.threadCpuSeconds;
        audioSeconds += other.audioSeconds;
    }
    // Both ratios guard against dividing by zero. As an example, 60 s of audio processed in 0.6 s
    // gives a factor of 100 and 10 ms per second.
    double realtimeFactor() const { return processSeconds > 0.0 ? audioSeconds / processSeconds : 0.0; }
    double cpuMsPerSecond() const { return audioSeconds > 0.0 ? 1000.0 * processSeconds / audioSeconds : 0.0; }
    double worstUs() const { return blockUs.empty() ? 0.0 : *std::max_element (blockUs.begin(), blockUs.end()); }
    // Worst block once the first second of audio has passed (start-up work excluded).
    double worstUsAfterFirstSecond() const
    {
        // A pass no longer than the skipped part has no later blocks and reports 0.
        const auto skip = std::min (blockUs.size(), firstSecondBlocks);
        return skip >= blockUs.size() ? 0.0 : *std::max_element (blockUs.begin() + (std::ptrdiff_t) skip, blockUs.end());
    }
    size_t firstSecondBlocks = 0;
};

// CPU time of the calling thread: unlike wall time, it leaves out the time others ran while
// this thread waited, so figures from a busy machine stay comparable.
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// Prepares the target, then feeds it the whole phrase in blocks of blockSize and times each
// process call. Only the call itself lies between the wall-clock readings; preparing and copying
// stay outside.
Measure runPass (Target& target, int pass, const std::vector<float>& phrase, const Setup& setup)
{
    using Clock = std::chrono::steady_clock;

    target.prepare (pass);

    const int channels = std::max (1, target.numChannels());
    juce::AudioBuffer<float> block (channels, setup.blockSize);
    Measure m;
    // Reserving room for every block keeps the vector from reallocating between timed calls. At
    // 48000 Hz, 60 s in blocks of 64 is 45000 calls.
    m.blockUs.reserve (phrase.size() / (size_t) setup.blockSize + 1);

    const auto total = (int64_t) phrase.size();
    for (int64_t pos = 0; pos < total; pos += setup.blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 64 end with one of 40.
        const int n = (int) std::min<int64_t> (setup.blockSize, total - pos);
        // Targets work in place, so the block still holds the previous output and has to be
        // refilled each time. Every channel gets the same mono phrase.
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, phrase.data() + pos, n);

        // The CPU clock is read outside the wall-clock pair, so the cost of reading it does not
        // count as processing time.
        const double cpuStart = threadCpuSeconds();
        const auto start = Clock::now();
        target.process (block, n);
        const auto end = Clock::now();
        m.threadCpuSeconds += threadCpuSeconds() - cpuStart;

        const double s = std::chrono::duration<double> (end - start).count();
        m.processSeconds += s;
        m.blockUs.push_back (s * 1.0e6);
    }
    m.audioSeconds = (double) total / setup.sampleRate;
    // Rounded up, so the block in which the first second ends is skipped as well: 48000 / 512 =
    // 93.75 gives 94 blocks.
    m.firstSecondBlocks = (size_t) std::ceil (setup.sampleRate / setup.blockSize);
    return m;
}

void printKey (const char* key, double value) { std::cout << key << ": " << formatFloat (value) << "\n"; }

// Writes "key: value" lines, which runChild reads back in a report. The key names here must match
// those runReport looks up.
void printMeasure (const char* prefix, const Measure& m)
{
    const std::string p = prefix;
    printKey ((p + "realtime_factor").c_str(), m.realtimeFactor());
    printKey ((p + "cpu_ms_per_s").c_str(), m.cpuMsPerSecond());
    printKey ((p + "block_us_median").c_str(), median (m.blockUs));
    printKey ((p + "block_us_worst").c_str(), m.worstUs());
}

void printLateWorst (const char* prefix, const Measure& m)
{
    printKey ((std::string (prefix) + "block_us_worst_after_1s").c_str(), m.worstUsAfterFirstSecond());
}

// Any channel count other than 1 is taken as stereo, which suits the three entries of the layout
// table.
juce::AudioProcessor::BusesLayout busesFor (const Layout& l)
{
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (l.inputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    buses.outputBuses.add (l.outputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    return buses;
}

// Runs one case in this process. The order matters: the bus layout is set first, then the preset
// and settings, and only then is the target made, because some targets copy the parameters in
// their constructor.
int runOnce (const Options& o)
{
    OrvVixAmpAudioProcessor processor;
    if (! processor.setBusesLayout (busesFor (o.layout)))
        fail (usage, juce::String ("the processor refuses the layout ") + o.layout.name);

    applySettingsOptions ({ juce::String (o.preset), o.settings }, processor);

    Setup setup;
    setup.sampleRate = o.rate;
    setup.blockSize = o.block;
    setup.maxBlockSize = o.maxBlock;
    setup.layout = o.layout;
    // Targets keep a copy of this Setup with the bare pointer in it. The processor is declared
    // before the target and so is destroyed after it.
    setup.processor = &processor;

    const auto* entry = findTarget (o.target);
    if (entry == nullptr || entry->make == nullptr)
    {
        std::cerr << "orvvix-cli: bench target \"" << o.target << "\" is not implemented yet\n";
        return usage;
    }

    auto target = entry->make (setup);
    auto phrase = testphrase::render (o.rate, (int64_t) std::llround (o.seconds * o.rate));
    // Silence keeps the phrase's length, so the number of blocks and the amount of audio stay
    // comparable with a normal run.
    if (o.silent)
        std::fill (phrase.begin(), phrase.end(), 0.0f);
    // parseOptions ensures only that the time is above 0. At 48000 Hz, 0.00001 s is 0.48 samples,
    // which rounds to a request for none.
    if (phrase.empty())
        fail (usage, "--seconds is shorter than one sample");

    Measure all;
    std::vector<Measure> passes;
    for (int pass = 0; pass < target->numPasses(); ++pass)
    {
        passes.push_back (runPass (*target, pass, phrase, setup));
        all.add (passes.back());
    }

    std::cout << "target: " << o.target << "\n";
    printMeasure ("", all);
    // With several passes the unprefixed keys cover all of them together, and each pass then gets
    // keys of its own, such as clean_block_us_median.
    if (target->numPasses() > 1)
        for (int pass = 0; pass < target->numPasses(); ++pass)
            printMeasure ((std::string (target->passName (pass)) + "_").c_str(), passes[(size_t) pass]);
    target->printExtraKeys (std::cout);
    // Covers the first pass only, so for the chain target this is the worst late block of the
    // clean pass.
    printLateWorst ("", passes.front());
    printKey ("thread_cpu_ms_per_s", all.audioSeconds > 0.0 ? 1000.0 * all.threadCpuSeconds / all.audioSeconds : 0.0);
    return ok;
}

// ---- --report ----------------------------------------------------------------------------

struct ChildResult
{
    int exitCode = -1;
    long peakRssKib = 0;
    std::map<std::string, std::string> keys;
    std::string errorText;
};

// Starts the program with the given arguments, collects both its output streams, waits for it and
// splits its output into keys. A failure to start throws, while a child that fails is reported
// through exitCode and errorText.
ChildResult runChild (const std::string& exe, const std::vector<std::string>& args)
{
    ChildResult r;
    int out[2], err[2];
    if (pipe (out) != 0 || pipe (err) != 0)
        fail (refused, "cannot create a pipe for a report case");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, out[1], 1);
    posix_spawn_file_actions_adddup2 (&actions, err[1], 2);
    // The child has no use for the read ends, so they are closed on its side.
    posix_spawn_file_actions_addclose (&actions, out[0]);
    posix_spawn_file_actions_addclose (&actions, err[0]);

    // The pointers refer to the strings in exe and args, which outlive the spawn call. The list
    // has to end with a null pointer.
    std::vector<char*> argv;
    argv.push_back (const_cast<char*> (exe.c_str()));
    for (auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn (&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    // The parent must give up its write ends, or the reads below would not see the end of the
    // stream after the child exits.
    close (out[1]);
    close (err[1]);
    if (spawned != 0)
    {
        // fail throws, so the read ends are closed by hand first.
        close (out[0]);
        close (err[0]);
        fail (refused, "cannot start a report case");
    }

    // Drain stdout and stderr (stderr is small: one line on failure).
    std::string stdoutText, stderrText;
    char buf[4096];
    for (;;)
    {
        const auto n = read (out[0], buf, sizeof (buf));
        if (n <= 0) break;
        stdoutText.append (buf, (size_t) n);
    }
    for (;;)
    {
        const auto n = read (err[0], buf, sizeof (buf));
        if (n <= 0) break;
        stderrText.append (buf, (size_t) n);
    }
    close (out[0]);
    close (err[0]);

    int status = 0;
    struct rusage usage {};
    // Waiting comes after the reading: a child that filled the pipe would block on its write and
    // not exit. wait4 returns the figures of this child alone, so one case's peak memory does not
    // colour another's.
    wait4 (pid, &status, 0, &usage);
    // A child ended by a signal gets 128 plus the signal number, as in a shell: signal 11 becomes
    // 139.
    r.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
    r.peakRssKib = usage.ru_maxrss; // KiB on Linux
    r.errorText = juce::String (stderrText).trim().toStdString();

    std::istringstream lines (stdoutText);
    std::string line;
    while (std::getline (lines, line))
    {
        // "block_us_median: 12.5" is stored as the key block_us_median with the value 12.5. Lines
        // without the separator are ignored.
        const auto colon = line.find (": ");
        if (colon != std::string::npos)
            r.keys[line.substr (0, colon)] = line.substr (colon + 2);
    }
    return r;
}

// Builds a list of sounds, layouts, rates and block sizes, runs one child for each combination and
// prints a table row from its keys. The full sweep is 2 * 2 * 2 * 4 = 32 cases. A failed case is
// reported on stderr and the sweep goes on.
int runReport (const Options& o, const char* executablePath)
{
    // The lookup cannot fail here, because parseOptions has refused unknown names and the default
    // is in the table.
    const auto* entry = findTarget (o.target);
    if (entry->make == nullptr)
    {
        std::cerr << "orvvix-cli: bench target \"" << o.target << "\" is not implemented yet\n";
        return usage;
    }

    // Probe the target once to learn whether the layout matters to it.
    bool layoutMatters = true;
    {
        // The inner scope destroys the probe's processor before the first case is started.
        OrvVixAmpAudioProcessor processor;
        Setup setup;
        setup.processor = &processor;
        layoutMatters = entry->make (setup)->usesLayout();
    }

    // The standard sweep: Default.orv and the heavy setting (every pedal, both cabs and the
    // whole rack on), mono and stereo, 48 and 96 kHz, four block sizes. Options given on the
    // command line narrow it.
    std::vector<double> rates = { 48000.0, 96000.0 };
    std::vector<int> blocks = { 32, 64, 128, 512 };
    std::vector<Layout> cases = { layouts[0], layouts[2] };
    if (o.rateGiven) rates = { o.rate };
    if (o.blockGiven) blocks = { o.block };
    if (o.layoutGiven) cases = { o.layout };
    else if (! layoutMatters) cases = { layouts[0] }; // a mono unit: one case, reported as 1x1

    struct Sound
    {
        std::string name, preset;
        std::vector<std::string> settings;
    };
    std::vector<Sound> sounds;
    // Declared out here because the file is removed when this object is destroyed, and the
    // children read it throughout the sweep.
    juce::TemporaryFile defaultPreset (".orv");
    if (! o.preset.empty() || ! o.settings.empty())
    {
        const auto name = o.preset.empty() ? std::string ("defaults")
                                           : juce::File (o.preset).getFileNameWithoutExtension().toStdString();
        // A preset Clean.orv with extra settings is listed as "Clean+set", and settings alone as
        // "defaults+set".
        sounds.push_back ({ o.settings.empty() ? name : name + "+set", o.preset, o.settings });
    }
    else
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource ("Default_orv", size);
        if (data == nullptr || ! defaultPreset.getFile().replaceWithData (data, (size_t) size))
            fail (refused, "cannot write the embedded Default.orv for the report");
        sounds.push_back ({ "Default.orv", defaultPreset.getFile().getFullPathName().toStdString(), {} });
        // No preset is named, so everything apart from these switches stays at the processor's
        // defaults.
        sounds.push_back ({ "heavy", {}, { "snapPedalOn=1", "elegantePedalOn=1", "morsoPedalOn=1", "cab1On=1", "cab2On=1",
                                           "delayRackOn=1", "reverbRackOn=1", "chorusRackOn=1" } });
    }

    std::cout << "preset\tlayout\trate\tblock\tcpu_ms_per_s\trealtime_factor\tblock_us_median\tblock_us_worst\tpeak_rss_kib\n";
    int worstExit = ok;
    for (auto& sound : sounds)
        for (auto& layout : cases)
            for (double rate : rates)
                for (int block : blocks)
                {
                    // Values pass through text. formatFloat's nine digits carry the rates of the
                    // sweep exactly, so 96000 arrives as 96000.
                    std::vector<std::string> args = { "bench", "--target", o.target, "--seconds", formatFloat (o.seconds),
                                                      "--rate", formatFloat (rate), "--block", std::to_string (block),
                                                      "--max-block", std::to_string (o.maxBlockGiven ? o.maxBlock : block),
                                                      "--layout", layout.name };
                    if (! sound.preset.empty())
                        args.insert (args.end(), { "--preset", sound.preset });
                    for (auto& setting : sound.settings)
                        args.insert (args.end(), { "--set", setting });

                    const auto r = runChild (executablePath, args);
                    if (r.exitCode != ok)
                    {
                        std::cerr << "orvvix-cli: report case " << sound.name << " " << layout.name << " " << formatFloat (rate)
                                  << " " << block << " failed: " << r.errorText << "\n";
                        // Keeps the most serious result: usage (2) outranks refused (1), and any
                        // other code, such as 139 after a signal, counts as refused.
                        worstExit = std::max (worstExit, r.exitCode == usage ? (int) usage : (int) refused);
                        continue;
                    }
                    // A key the child did not print shows as "nan", so the row keeps its number of
                    // columns.
                    auto key = [&r] (const char* k) {
                        auto it = r.keys.find (k);
                        return it == r.keys.end() ? std::string ("nan") : it->second;
                    };
                    std::cout << sound.name << '\t' << layout.name << '\t' << formatFloat (rate) << '\t' << block << '\t'
                              << key ("cpu_ms_per_s") << '\t' << key ("realtime_factor") << '\t' << key ("block_us_median")
                              << '\t' << key ("block_us_worst") << '\t' << r.peakRssKib << '\n';
                    // Each case may take long, so its row is pushed out as soon as it is finished.
                    std::cout.flush();
                }
    return worstExit;
}

// ---- processor target --------------------------------------------------------------------

// The whole processor, fed the way a host feeds it.
class ProcessorTarget : public Target
{
public:
    explicit ProcessorTarget (const Setup& s) : setup (s) {}

    // Processing is in place, so the buffer needs room for the wider side: layout 1x2 takes two
    // channels.
    int numChannels() const override { return std::max (setup.layout.inputs, setup.layout.outputs); }

    void prepare (int) override
    {
        // The rate and size are set on the processor before prepareToPlay, so both calls agree on
        // them.
        setup.processor->setRateAndBufferSizeDetails (setup.sampleRate, setup.maxBlockSize);
        setup.processor->prepareToPlay (setup.sampleRate, setup.maxBlockSize);
    }

    void process (juce::AudioBuffer<float>& block, int numSamples) override
    {
        // A view over the block's channels: no allocation for up to 32 channels.
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), block.getNumChannels(), numSamples);
        setup.processor->processBlock (view, midi);
    }

private:
    Setup setup;
    // Stays empty, as the bench sends no notes or controllers.
    juce::MidiBuffer midi;
};

// ---- chain target --------------------------------------------------------------------------

// One channel chain alone, driven as the processor drives it: prepared for the rate and
// largest block, cab engines loaded with the snapshot's indices, synchronised once, then
// fed blocks. Pass 0 runs CLEAN, pass 1 CRUNCH, each on a fresh chain.
class ChainTarget : public Target
{
public:
    explicit ChainTarget (const Setup& s) : setup (s)
    {
        auto& tree = setup.processor->getValueTreeState();
        auto* channel = tree.getParameter ("channelSwitch");
        // Both snapshots are taken up front by moving the channel switch on the processor, which
        // is left at its upper end. The passes then use only these copies.
        for (int pass = 0; pass < 2; ++pass)
        {
            channel->setValueNotifyingHost (pass == 0 ? 0.0f : 1.0f);
            setup.processor->readParameterSnapshot();
            snapshots[pass] = setup.processor->getSnapshot();
        }
    }

    int numPasses() const override { return 2; }
    const char* passName (int pass) const override { return pass == 0 ? "clean" : "crunch"; }
    int numChannels() const override { return 1; }
    bool usesLayout() const override { return false; }

    void prepare (int pass) override
    {
        // The pointer stays valid as long as the target, since the snapshots are its own members.
        current = &snapshots[pass];
        chain = std::make_unique<AmpChannelChain>();
        chain->setCabIrBank (&bank);
        chain->prepare ({ setup.sampleRate, (juce::uint32) setup.maxBlockSize, 1 });
        // Selection, preparation and synchronising follow prepare and happen before the first
        // block, so this work falls outside the timed calls.
        chain->selectFactoryIrs (current->cab1Index, current->cab2Index);
        chain->prepareCabIrs (current->cab1Index, current->cab2Index);
        chain->syncToSnapshot (*current, setup.sampleRate);
    }

    void process (juce::AudioBuffer<float>& block, int numSamples) override
    {
        // Blocks longer than the prepared size go in prepared pieces, as the processor does.
        float* x = block.getWritePointer (0);
        // With maxBlockSize 64 a block of 150 goes through as 64, 64 and 22.
        for (int start = 0; start < numSamples; start += setup.maxBlockSize)
        {
            float* channels[] = { x + start };
            juce::dsp::AudioBlock<float> piece (channels, 1, (size_t) juce::jmin (setup.maxBlockSize, numSamples - start));
            chain->process (juce::dsp::ProcessContextReplacing<float> (piece), *current);
        }
    }

    void printExtraKeys (std::ostream& out) override
    {
        // With no built-in impulse responses the cab slots convolve nothing.
        out << "builtin_cab_irs: " << builtInCabIrs().size() << "\n";
    }

private:
    Setup setup;
    ParameterSnapshot snapshots[2];
    const ParameterSnapshot* current = nullptr;
    // Declared before the chain and so destroyed after it, which keeps the address given to
    // setCabIrBank valid for the chain's whole life.
    AmpCore::UserIRBank bank;
    std::unique_ptr<AmpChannelChain> chain;
};
} // namespace

std::unique_ptr<Target> makeProcessorTarget (const Setup& setup) { return std::make_unique<ProcessorTarget> (setup); }
std::unique_ptr<Target> makeChainTarget (const Setup& setup) { return std::make_unique<ChainTarget> (setup); }

} // namespace cli::bench

namespace cli
{
// All options are parsed before either path starts, so a bad one ends the command before anything
// is measured. The path is needed only by the report, which starts this program again for each
// case.
int runBench (Args& args, const char* executablePath)
{
    const auto options = bench::parseOptions (args);
    if (options.report)
        return bench::runReport (options, executablePath);
    return bench::runOnce (options);
}
} // namespace cli
