// orvvix-soundguard: see README.md beside this file.
#include "SoundGuard.h"

#include <juce_events/juce_events.h>

#include <clocale>
#include <iostream>
#include <limits>

namespace soundguard
{
namespace
{
// The presets and length of the CI excerpt (features), chosen to run every stage: CLEAN and
// CRUNCH, all three pedals, sag, the room, unmud and the whole rack.
const char* const featurePresets[] = { "Factory/Default.orv", "Factory/Tight Metal.orv", "Factory/Bout To Explode.orv",
                                       "Factory/80s Banger.orv", "Factory/Clean Thick Chorus.orv",
                                       "Factory/Roomy Brit.orv" };
// Takes the place of --seconds in runFeatures, so a stored reference and a new measurement cover
// the same length.
constexpr double featureSeconds = 3.0;

// The digest's configurations: the dual-mono pair at the small block every rate, then a
// mono chain at an odd block (the SIMD tails) and the pair at a large one.
struct DigestConfig
{
    const char* layout;
    int block;
    std::vector<int> rates;
};
// Two entries share the layout 2x2 and the rate 48000, so only the block tells those renders
// apart; runDigest therefore puts it in both the name and the folder.
const DigestConfig digestConfigs[] = { { "2x2", 64, { 44100, 48000, 96000 } }, { "1x1", 37, { 48000 } }, { "2x2", 512, { 48000 } } };
constexpr double digestSeconds = 2.0;

// The parsed command line. A default stands until its option is seen, and an empty File in work,
// out or check means the option was not given.
struct Command
{
    juce::StringArray positional;
    RenderOptions render;
    juce::File presets { juce::String (ORV_SOURCE_DIR) + "/Resources/Presets" };
    int jobs = 4;
    juce::File work, out, check;
    // NaN means no limit was set: every other value, -inf included, is a limit a user may ask for.
    double failAbove = std::numeric_limits<double>::quiet_NaN();
    double tolerance = 0.1;
};

// Relative paths resolve against the directory the tool was started in; an absolute path is kept
// as it is.
juce::File fileArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

double numberArgument (const juce::String& text, const char* what)
{
    // Handled before the character test, which would refuse its letters. With --fail-above -inf,
    // any finite difference fails the comparison.
    if (text == "-inf")
        return -std::numeric_limits<double>::infinity();
    // getDoubleValue turns text without a number into 0, so a typing error has to be caught here.
    // Exponents such as 1e3 are refused too.
    if (! text.containsOnly ("-0123456789.") || text.isEmpty())
        fail (usage, juce::String (what) + " expects a number, got \"" + text + "\"");
    return text.getDoubleValue();
}

std::vector<int> ratesArgument (const juce::String& text)
{
    std::vector<int> rates;
    // "44100,48000" gives two rates in that order; an empty entry, as in "44100,,48000", fails in
    // numberArgument.
    for (const auto& r : juce::StringArray::fromTokens (text, ",", ""))
    {
        const int rate = (int) numberArgument (r, "--rates");
        if (rate < 8000 || rate > 384000)
            fail (usage, "--rates takes rates of 8000..384000 Hz, got \"" + r + "\"");
        rates.push_back (rate);
    }
    return rates;
}

Command parse (const std::vector<juce::String>& args)
{
    Command c;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Captures i by reference and moves it onto the value, so the loop's own ++i then steps
        // past it: with "--block 64 x", i goes from 0 to 1 here and the loop resumes at "x". The
        // next argument is taken whatever it looks like, even when it starts with "--".
        auto value = [&]
        {
            if (i + 1 >= args.size())
                fail (usage, "missing value after " + a);
            return args[++i];
        };
        // A repeated --set or --only adds to its list; for the other options the last one given
        // wins.
        if (a == "--rates") c.render.rates = ratesArgument (value());
        else if (a == "--layout") c.render.layout = value();
        else if (a == "--block") c.render.block = (int) numberArgument (value(), "--block");
        else if (a == "--seconds") c.render.seconds = numberArgument (value(), "--seconds");
        else if (a == "--set") c.render.sets.add (value());
        else if (a == "--only") c.render.only.add (value());
        else if (a == "--presets") c.presets = fileArgument (value());
        else if (a == "--jobs") c.jobs = (int) numberArgument (value(), "--jobs");
        else if (a == "--work") c.work = fileArgument (value());
        else if (a == "--out") c.out = fileArgument (value());
        else if (a == "--check") c.check = fileArgument (value());
        else if (a == "--fail-above") c.failAbove = numberArgument (value(), "--fail-above");
        else if (a == "--tolerance") c.tolerance = numberArgument (value(), "--tolerance");
        else if (a.startsWith ("--")) fail (usage, "unknown option \"" + a + "\"");
        else c.positional.add (a);
    }
    // Checked after the loop, so the limits hold whatever the order of the options. Exactly 600
    // seconds is still accepted, 0 is not.
    if (c.render.block < 1 || c.render.seconds <= 0.0 || c.render.seconds > 600.0 || c.jobs < 1)
        fail (usage, "--block and --jobs take positive numbers, --seconds 0..600");
    return c;
}

// A scratch folder for renders that are not kept: removed when the command ends.
struct WorkFolder
{
    // Only a folder made up here counts as temporary; one named with --work belongs to the user
    // and stays, renders included.
    explicit WorkFolder (const juce::File& given)
        : folder (given != juce::File() ? given : juce::File::createTempFile ("soundguard")), temporary (given == juce::File())
    {
    }
    // Also runs when a Failure unwinds to main, so a command that breaks off midway still clears
    // its scratch folder.
    ~WorkFolder()
    {
        if (temporary)
            folder.deleteRecursively();
    }
    juce::File folder;
    bool temporary;
};

int runRender (const Command& c)
{
    // The output folder is the user's to keep, so no WorkFolder is involved; compare can later
    // take it as a side.
    if (c.positional.size() != 2)
        fail (usage, "render takes CLI and an output folder");
    const auto set = renderAll (fileArgument (c.positional[0]), fileArgument (c.positional[1]), c.presets, c.render,
                                nullptr, c.jobs);
    std::cout << set.keys.size() << " renders in " << set.folder.getFullPathName() << "\n";
    return ok;
}

// A side of a comparison: a folder of renders as it is, or a cli rendered now. A cli side
// renders the way a folder side was rendered, from that folder's phrase.
RenderSet side (const juce::File& f, const juce::File& work, const char* name, const Command& c, const RenderSet* other)
{
    if (f.isDirectory())
        return readRenderSet (f);
    // Rate, layout, block and the like come from the other side when there is one, and the command
    // line's values for them are then passed over. Only --only is restored from the command line,
    // on the next line.
    auto options = other != nullptr ? other->options : c.render;
    options.only = c.render.only;
    return renderAll (f, work.getChildFile (name), c.presets, options, other, c.jobs);
}

int runCompare (const Command& c)
{
    if (c.positional.size() != 2)
        fail (usage, "compare takes two sides, each a CLI or a folder of renders");
    const WorkFolder work (c.work);
    const auto a = fileArgument (c.positional[0]), b = fileArgument (c.positional[1]);
    RenderSet first, second;
    // A folder has to be read before the cli that must match it. Folder A with cli B goes this
    // way, cli A with folder B goes the other. With two clis, A renders from the command line and
    // B follows A; with two folders the order is of no consequence.
    if (a.isDirectory() || ! b.isDirectory())
    {
        first = side (a, work.folder, "a", c, nullptr);
        second = side (b, work.folder, "b", c, &first);
    }
    else
    {
        second = side (b, work.folder, "b", c, nullptr);
        first = side (a, work.folder, "a", c, &second);
    }
    auto& keys = first.keys;
    // A folder side is read whole, without regard to --only, so its unwanted presets are dropped
    // here before the comparison.
    keys.erase (std::remove_if (keys.begin(), keys.end(), [&c] (const RenderKey& k)
                                { return ! isWanted (k.preset, c.render); }),
                keys.end());
    const double worst = printDifferences (compareSets (first, second), std::cout);
    // The limit itself passes: with --fail-above -90, a worst null of -90 is ok and one of -80
    // returns differs.
    if (! std::isnan (c.failAbove) && worst > c.failAbove)
    {
        std::cout << "FAIL: a null above " << formatNumber (c.failAbove) << " dB\n";
        return differs;
    }
    return ok;
}

// Writes a measurement to --out, or prints it when there is neither --out nor --check;
// true when a check against --check follows.
bool writeOrPrint (const Command& c, const juce::String& text)
{
    // Written before any check, so the new measurement is on disk even when the check that follows
    // fails.
    if (c.out != juce::File() && ! c.out.replaceWithText (text))
        fail (usage, "cannot write \"" + c.out.getFullPathName() + "\"");
    if (c.check == juce::File() && c.out == juce::File())
        std::cout << text;
    return c.check != juce::File();
}

int runFeatures (const Command& c)
{
    if (c.positional.size() != 1)
        fail (usage, "features takes CLI");
    auto options = c.render;
    options.seconds = featureSeconds;
    // Presets named with --only replace the CI list rather than adding to it.
    if (options.only.isEmpty())
        for (const char* p : featurePresets)
            options.only.add (p);
    const WorkFolder work (c.work);
    const auto set = renderAll (fileArgument (c.positional[0]), work.folder, c.presets, options, nullptr, c.jobs);
    std::vector<Features> measured;
    for (const auto& key : set.keys)
    {
        double rate = 0.0;
        // readWav hands back the file's own rate through the pointer, and the measurement uses
        // that. One render may yield several Features.
        const auto audio = readWav (set.renderFile (key), &rate);
        for (auto& f : measureFeatures (audio, rate, key))
            measured.push_back (f);
    }
    // Without --check there is nothing to deviate from, so measuring alone succeeds.
    if (! writeOrPrint (c, formatFeatures (measured)))
        return ok;
    const auto deviations = checkFeatures (parseFeatures (c.check.loadFileAsString()), measured, c.tolerance, std::cout);
    std::cout << (deviations == 0 ? "ok" : "FAIL: " + std::to_string (deviations) + " deviations") << "\n";
    return deviations == 0 ? ok : differs;
}

int runDigest (const Command& c)
{
    if (c.positional.size() != 1)
        fail (usage, "digest takes CLI");
    const WorkFolder work (c.work);
    std::vector<Digest> digests;
    for (const auto& config : digestConfigs)
    {
        // A fresh copy for each configuration. Layout, block, rates and length are fixed by the
        // table and override the command line, while --set and --only still apply.
        auto options = c.render;
        options.layout = config.layout;
        options.block = config.block;
        options.rates = config.rates;
        options.seconds = digestSeconds;
        if (options.only.isEmpty())
            for (const char* p : featurePresets)
                options.only.add (p);
        // "2x2/64" labels the digests, but its slash would nest folders, so the renders go to
        // "2x2-64". Separate folders keep the 64 and 512 block renders of one preset and rate from
        // colliding.
        const juce::String name = options.layout + "/" + juce::String (options.block);
        const auto set = renderAll (fileArgument (c.positional[0]), work.folder.getChildFile (name.replace ("/", "-")),
                                    c.presets, options, nullptr, c.jobs);
        for (const auto& key : set.keys)
            digests.push_back ({ name, key, digestAudio (readWav (set.renderFile (key))) });
    }
    if (! writeOrPrint (c, formatDigests (digests)))
        return ok;
    // The result serves directly as the exit code. No tolerance is passed, unlike in runFeatures.
    return checkDigests (c.check.loadFileAsString(), digests, std::cout);
}

void printUsage()
{
    // Goes to stderr, which leaves stdout to measurements and reports.
    std::cerr << "usage: orvvix-soundguard <command> [options]\n"
                 "  render CLI DIR             render the phrase through every shipped preset into DIR\n"
                 "  compare A B                A, B: a CLI or a folder of renders; B measured against A\n"
                 "  features CLI [--out F] [--check F] [--tolerance DB]\n"
                 "                             level features of the short CI excerpt\n"
                 "  digest CLI [--out F] [--check F]\n"
                 "                             bit digests of short excerpts in three layouts and blocks\n"
                 "options: --rates 44100,48000,96000 --layout 1x1|1x2|2x2 --block N --seconds S\n"
                 "         --set id=value --only NAME --presets DIR --jobs N --work DIR --fail-above DB\n";
}
} // namespace
} // namespace soundguard

int main (int argc, char** argv)
{
    // Keeps the decimal point a dot in the C library's number conversions, whatever the user's
    // locale.
    std::setlocale (LC_ALL, "C");
    // Must outlive all JUCE work below, so it is held until main returns.
    juce::ScopedJuceInitialiser_GUI juceInit;
    using namespace soundguard;
    if (argc < 2)
    {
        printUsage();
        return usage;
    }
    const juce::String command (argv[1]);
    std::vector<juce::String> args (argv + 2, argv + argc);
    try
    {
        // Options are parsed before the command is looked at, so a bad option is reported even
        // after an unknown command.
        const auto c = parse (args);
        if (command == "render") return runRender (c);
        if (command == "compare") return runCompare (c);
        if (command == "features") return runFeatures (c);
        if (command == "digest") return runDigest (c);
        printUsage();
        // Asking for help succeeds; an unknown command prints the same text but returns usage.
        return command == "help" || command == "--help" ? ok : usage;
    }
    catch (const Failure& f)
    {
        std::cerr << "orvvix-soundguard: " << f.message << "\n";
        return f.code;
    }
}
