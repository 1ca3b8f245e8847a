// Rendering a set through one orvvix-cli and keeping what was done beside the renders.
#include "SoundGuard.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace soundguard
{
void fail (int code, const juce::String& message)
{
    // Copies the message into a std::string, the type Failure carries.
    throw Failure { code, message.toStdString() };
}

juce::String formatNumber (double v)
{
    // Infinities get a fixed spelling, as they are ordinary results in the comparison tables.
    // Other values take up to nine significant digits without trailing zeros, so 16.0 becomes
    // "16".
    if (std::isinf (v))
        return v < 0 ? "-inf" : "inf";
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), "%.9g", v);
    return buffer;
}

juce::File RenderSet::phraseFile (int rate) const
{
    return folder.getChildFile ("input").getChildFile ("phrase-" + juce::String (rate) + ".wav");
}

juce::File RenderSet::renderFile (const RenderKey& key) const
{
    // The preset part of the key can hold folders: "Factory/Default" at 48000 becomes
    // 48000/Factory/Default.wav. The ending is appended, so a dot within a preset's name survives.
    return folder.getChildFile (juce::String (key.rate)).getChildFile (key.preset + ".wav");
}

bool isWanted (const juce::String& preset, const RenderOptions& options)
{
    // One match is enough and case is ignored.
    for (const auto& o : options.only)
        if (preset.containsIgnoreCase (o))
            return true;
    return options.only.isEmpty();
}

std::vector<juce::File> findPresets (const juce::File& presetFolder, const RenderOptions& options)
{
    auto files = presetFolder.findChildFiles (juce::File::findFiles, true, "*.orv");
    // The order in which a folder lists its files isn't fixed. Sorting gives the keys, and with
    // them the manifest and the tables, the same order on every run.
    files.sort();
    std::vector<juce::File> chosen;
    for (const auto& f : files)
    {
        // The path below the preset folder is matched, not just the file name, so "factory" picks
        // the whole Factory bank.
        if (isWanted (f.getRelativePathFrom (presetFolder), options))
            chosen.push_back (f);
    }
    // Stops here because a mistyped filter would otherwise yield an empty set with nothing to
    // compare.
    if (chosen.empty())
        fail (usage, "no preset files in \"" + presetFolder.getFullPathName() + "\" match");
    return chosen;
}

namespace
{
juce::String presetKey (const juce::File& preset, const juce::File& presetFolder)
{
    // Cuts at the last ".orv" in any case and keeps the bank folder, which tells apart presets of
    // the same name in two banks.
    return preset.getRelativePathFrom (presetFolder).upToLastOccurrenceOf (".orv", false, true);
}

juce::StringArray renderCommand (const juce::File& cli, const juce::File& in, const juce::File& out,
                                 const juce::File& preset, const RenderOptions& o)
{
    // Each element reaches the child process as one argument, so paths with spaces need no quotes.
    juce::StringArray c { cli.getFullPathName(), "render", "--in", in.getFullPathName(), "--out",
                          out.getFullPathName(), "--layout", o.layout, "--block", juce::String (o.block),
                          "--preset", preset.getFullPathName() };
    for (const auto& s : o.sets)
        c.addArray ({ "--set", s });
    return c;
}

void writeManifest (const RenderSet& set)
{
    const auto& o = set.options;
    juce::StringArray rates;
    for (int r : o.rates)
        rates.add (juce::String (r));
    juce::String text = "# orvvix-soundguard renders\n";
    // readRenderSet looks for these exact words at the start of a line. The filter in options.only
    // isn't stored; the render lines show what it chose.
    text << "layout\t" << o.layout << "\nblock\t" << o.block << "\nseconds\t" << formatNumber (o.seconds)
         << "\nrates\t" << rates.joinIntoString (",") << "\nsets\t" << o.sets.joinIntoString (" ") << "\n";
    for (const auto& k : set.keys)
        text << "render\t" << k.rate << "\t" << k.preset << "\n";
    if (! set.folder.getChildFile ("renders.txt").replaceWithText (text))
        fail (usage, "cannot write into \"" + set.folder.getFullPathName() + "\"");
}
} // namespace

void runCommands (const std::vector<juce::StringArray>& commands, int jobs)
{
    std::atomic<size_t> next { 0 };
    std::mutex errorLock;
    juce::String error;
    auto worker = [&]
    {
        // Taking the index and advancing the counter is one atomic step, so no command runs twice
        // however many workers share the list.
        for (size_t i = next++; i < commands.size(); i = next++)
        {
            juce::ChildProcess child;
            juce::String output;
            bool done = child.start (commands[i], juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
            if (done)
            {
                // The output is read to its end before waiting: a child that fills its pipe would
                // block, and waiting for it first would never finish.
                output = child.readAllProcessOutput();
                done = child.waitForProcessToFinish (-1) && child.getExitCode() == 0;
            }
            if (! done)
            {
                const std::lock_guard<std::mutex> lock (errorLock);
                // Only the first failure is kept; later ones are often its consequence or come
                // from commands that were already running.
                if (error.isEmpty())
                    error = "\"" + commands[i].joinIntoString (" ") + "\" failed: " + output.trim();
                // Moves the counter to the end so that no worker takes another command. Those
                // already started run to their end.
                next = commands.size();
            }
        }
    };
    std::vector<std::thread> threads;
    // At least one worker starts, even when jobs is 0 or negative.
    for (int j = 0; j < juce::jmax (1, jobs); ++j)
        threads.emplace_back (worker);
    // All threads are joined before fail can throw, since destroying a thread that is still
    // joinable ends the program. After this, error can be read without the lock.
    for (auto& t : threads)
        t.join();
    if (error.isNotEmpty())
        fail (usage, error);
}

RenderSet renderAll (const juce::File& cli, const juce::File& folder, const juce::File& presetFolder,
                     const RenderOptions& options, const RenderSet* phraseSource, int jobs)
{
    if (! cli.existsAsFile())
        fail (usage, "no orvvix-cli at \"" + cli.getFullPathName() + "\"");
    RenderSet set { folder, options, {} };
    if (! folder.createDirectory())
        fail (usage, "cannot create \"" + folder.getFullPathName() + "\"");

    std::vector<juce::StringArray> phrases, renders;
    const auto presets = findPresets (presetFolder, options);
    for (int rate : options.rates)
    {
        const auto phrase = set.phraseFile (rate);
        phrase.getParentDirectory().createDirectory();
        // A phrase from the source set is copied at once; a missing one is only queued here and
        // made when the phrase commands run.
        if (phraseSource != nullptr && phraseSource->phraseFile (rate).existsAsFile())
            phraseSource->phraseFile (rate).copyFileTo (phrase);
        else
            phrases.push_back ({ cli.getFullPathName(), "phrase", "--out", phrase.getFullPathName(), "--rate",
                                 juce::String (rate), "--seconds", formatNumber (options.seconds) });
        for (const auto& p : presets)
        {
            const RenderKey key { rate, presetKey (p, presetFolder) };
            set.keys.push_back (key);
            const auto out = set.renderFile (key);
            out.getParentDirectory().createDirectory();
            // Removes an earlier render before any command runs, so that it can't pass for the
            // result of this one.
            out.deleteFile();
            renders.push_back (renderCommand (cli, phrase, out, p, options));
        }
    }
    // Two separate runs, because every render reads a phrase file that must be complete by then.
    // Either call throws on failure, so the manifest is written only after all commands have
    // succeeded.
    runCommands (phrases, jobs);
    runCommands (renders, jobs);
    writeManifest (set);
    return set;
}

RenderSet readRenderSet (const juce::File& folder)
{
    juce::StringArray lines;
    folder.getChildFile ("renders.txt").readLines (lines);
    // A missing file leaves the lines empty, so it gets the same message as a file with a foreign
    // first line.
    if (lines.isEmpty() || ! lines[0].startsWith ("# orvvix-soundguard"))
        fail (usage, "\"" + folder.getFullPathName() + "\" holds no renders (no renders.txt)");
    RenderSet set { folder, {}, {} };
    auto& o = set.options;
    for (const auto& line : lines)
    {
        const auto f = juce::StringArray::fromTokens (line, "\t", "");
        // Also passes over the title line, which holds no tab.
        if (f.size() < 2)
            continue;
        if (f[0] == "layout") o.layout = f[1];
        else if (f[0] == "block") o.block = f[1].getIntValue();
        else if (f[0] == "seconds") o.seconds = f[1].getDoubleValue();
        else if (f[0] == "sets") o.sets = juce::StringArray::fromTokens (f[1], " ", "");
        else if (f[0] == "rates")
        {
            // The options start out with the three default rates; without clearing, the stored
            // ones would be added to them. Options the file doesn't mention keep their defaults.
            o.rates.clear();
            for (const auto& r : juce::StringArray::fromTokens (f[1], ",", ""))
                o.rates.push_back (r.getIntValue());
        }
        else if (f[0] == "render" && f.size() >= 3)
            set.keys.push_back ({ f[1].getIntValue(), f[2] });
    }
    return set;
}

juce::AudioBuffer<float> readWav (const juce::File& file, double* rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // A missing file and an unknown format both leave the reader null and end in the same failure,
    // so callers get audio or an exception.
    std::unique_ptr<juce::AudioFormatReader> reader (file.existsAsFile() ? formats.createReaderFor (file) : nullptr);
    if (reader == nullptr || reader->lengthInSamples > (juce::int64) 1 << 31)
        fail (usage, "cannot read \"" + file.getFullPathName() + "\" as audio");
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&audio, 0, audio.getNumSamples(), 0, true, true))
        fail (usage, "reading \"" + file.getFullPathName() + "\" failed");
    // The rate is optional, as compareRender needs only the samples.
    if (rate != nullptr)
        *rate = reader->sampleRate;
    return audio;
}
} // namespace soundguard
