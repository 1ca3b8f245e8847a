// Shared pieces of orvvix-cli: exit codes, argument scanning and --set handling.
#pragma once

#include "Processor/PluginProcessor.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace cli
{
enum ExitCode
{
    ok = 0,
    refused = 1, // the thing checked was rejected or failed
    usage = 2    // usage error or unreadable input
};

// Thrown by argument parsing; main prints the message and exits with `code`.
struct Failure
{
    int code;
    std::string message;
};

[[noreturn]] void fail (int code, const juce::String& message);

// Simple argument cursor over argv after the command name.
class Args
{
public:
    explicit Args (std::vector<std::string> a) : args (std::move (a)) {}
    bool empty() const { return pos >= args.size(); }
    std::string next (const char* forWhat);
    std::string peek() const { return empty() ? std::string() : args[pos]; }
    void skip() { ++pos; }

private:
    std::vector<std::string> args;
    size_t pos = 0;
};

// One "--set id=value" setting, checked against the parameter's plain range.
struct Setting
{
    juce::String id;
    float plainValue = 0.0f;
};

Setting parseSetting (const std::string& text, OrvVixAmpAudioProcessor& processor);
void applySetting (const Setting& s, OrvVixAmpAudioProcessor& processor);

// The settings options shared by every command that builds a processor state:
// "--preset FILE.orv" (loaded the way the preset library loads a file) and any number of
// "--set id=value", applied after the preset.
struct SettingsOptions
{
    juce::String presetFile;
    std::vector<std::string> sets;
};

// Consumes the option at the cursor when it is one of the two; true when it did.
bool takeSettingsOption (Args& args, SettingsOptions& options);

// Applies the options: an unreadable preset file or a bad --set is a usage error, a preset
// the strict parse refuses fails the command (exit 1).
void applySettingsOptions (const SettingsOptions& options, OrvVixAmpAudioProcessor& processor);

// printf with %.9g for floats, in the C locale.
std::string formatFloat (double v);

int runParams (Args& args);
int runState (Args& args);
int runPreset (Args& args);
int runRender (Args& args);
int runPhrase (Args& args);
int runAssets (Args& args);
} // namespace cli
