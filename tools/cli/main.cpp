// orvvix-cli: drives a real OrvVixAmpAudioProcessor the way a host does, for tests and
// benchmarks. Output formats are relied on by outside checks: keep them stable.
#include "CliCommon.h"
#include "CmdBench.h"
#include "EditorSession.h"

#include <clocale>
#include <iostream>

namespace
{
// Goes to stderr even when help was asked for, so stdout carries none of it.
void printUsage()
{
    std::cerr << "usage: orvvix-cli <command> [options]\n"
                 "commands:\n"
                 "  params      print the parameter table\n"
                 "  phrase      write the built-in guitar test phrase: --out DI.wav [--seconds S] [--rate R]\n"
                 "  render      run a WAV file through the processor: --in IN.wav --out OUT.wav\n"
                 "  bench       time a processing target on the built-in test phrase\n"
                 "  assets      --list: the embedded resources; --contact-sheet FILE.png: all images on one sheet\n"
                 "  state save FILE [--preset F] [--set id=v]... | load FILE [--save OUT] | xml FILE\n"
                 "  preset build [--preset F] [--set id=v]... | check FILE.orv\n"
                 "  snapshot    --out FILE.png [--page amp|pedals|cab|rack] [--overlay none|tuner|presets|save-prompt]\n"
                 "              [--preset F] [--set id=v]... [--scale 1|2] [--settle-ms N]: the editor as a PNG\n"
                 "  editor-bench [--seconds S] [--page P] [--audio none|phrase]: the editor's cost in a window\n";
}
} // namespace

// Hands the arguments after the command name to one run function, whose return value becomes the
// exit code. A cli::Failure thrown on the way becomes a message and its own code.
int main (int argc, char** argv)
{
    // Pins C number formatting to a decimal point whatever the user's locale: 0.5, not 0,5.
    std::setlocale (LC_ALL, "C");
    // Declared outside the try, so JUCE stays up until a command's objects are gone, also when a
    // Failure unwinds them.
    juce::ScopedJuceInitialiser_GUI juceInit;

    // Must come before argv[1] is read: with no command it is null, which std::string cannot take.
    if (argc < 2)
    {
        printUsage();
        return cli::usage;
    }

    const std::string command = argv[1];
    // For "snapshot --page amp" this holds "--page" and "amp"; with a command alone the range is
    // empty.
    cli::Args args (std::vector<std::string> (argv + 2, argv + argc));

    try
    {
        if (command == "params")
            return cli::runParams (args);
        // The path's temporary string lives until runBench returns, so the pointer is valid for
        // the whole call but not after it.
        if (command == "bench")
            return cli::runBench (args, juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                            .getFullPathName().toRawUTF8());
        if (command == "phrase")
            return cli::runPhrase (args);
        if (command == "render")
            return cli::runRender (args);
        if (command == "assets")
            return cli::runAssets (args);
        if (command == "state")
            return cli::runState (args);
        if (command == "preset")
            return cli::runPreset (args);
        if (command == "snapshot")
            return cli::runSnapshot (args);
        if (command == "editor-bench")
            return cli::runEditorBench (args);
        // Same text as a call without a command, but here it was asked for, so the exit code is
        // ok.
        if (command == "--help" || command == "help")
        {
            printUsage();
            return cli::ok;
        }
        // Each branch above returns, so getting here means no name matched. It sits inside the try
        // so that the handler below reports it.
        cli::fail (cli::usage, "unknown command \"" + juce::String (command) + "\"");
    }
    catch (const cli::Failure& f)
    {
        std::cerr << "orvvix-cli: " << f.message << "\n";
        return f.code;
    }
}
