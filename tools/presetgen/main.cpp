// presetgen: writes the shipped presets from the processor's parameter layout and the
// table in ShippedPresetTable.cpp.
//   presetgen <presets-dir>          writes <presets-dir>/<bank>/<name>.orv
//   presetgen --check <presets-dir>  exit 0 when every file there equals what would be
//                                    written, 1 (naming the files) otherwise
#include "ShippedPresetTable.h"

#include "Presets/PresetFiles.h"

#include "Processor/PluginProcessor.h"

#include <clocale>
#include <cmath>
#include <iostream>

namespace
{
// Thrown by the helpers below and caught in main, which prints the message and exits with 1.
struct Failure
{
    juce::String message;
};

// The cast gives null for an unknown id as well as for a parameter of another kind, so either one
// ends the run with the id in the message.
juce::RangedAudioParameter& parameterFor (OrvVixAmpAudioProcessor& processor, const juce::String& id)
{
    auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getValueTreeState().getParameter (id));
    if (p == nullptr)
        throw Failure { "no parameter \"" + id + "\"" };
    return *p;
}

// A table value must be one the parameter can hold exactly: inside its range and on its
// grid, so that the file says what the preset means.
void checkLegal (const juce::RangedAudioParameter& p, double value, const juce::String& preset)
{
    const auto& range = p.getNormalisableRange();
    const auto v = (float) value;
    // The range needs its own test: snapping pulls a value that lies just past an end back onto
    // it, and the tolerance below would then let it through.
    const bool inside = v >= range.start && v <= range.end;
    // The tolerance is absolute up to a magnitude of 1 and grows with the value beyond that:
    // 0.0001 at 0.5, 0.9 at 9000. It takes up the float rounding of the snap.
    const bool onGrid = std::abs (range.snapToLegalValue (v) - v) <= 1.0e-4f * juce::jmax (1.0f, std::abs (v));
    if (! inside || ! onGrid)
        throw Failure { preset + ": " + juce::String (value) + " is not a legal value of \"" + p.getParameterID() + "\"" };
}

juce::String presetText (OrvVixAmpAudioProcessor& processor, const presetgen::ShippedPreset& preset)
{
    // Edits go into a copy. The processor keeps its own values, so each preset starts from the
    // same state whatever was built before it.
    auto state = processor.getValueTreeState().copyState();

    auto apply = [&] (const presetgen::ParameterValue& pv)
    {
        auto& p = parameterFor (processor, pv.id);
        checkLegal (p, pv.value, preset.name);
        auto child = state.getChildWithProperty ("id", juce::String (pv.id));
        if (! child.isValid())
            throw Failure { juce::String ("the state has no entry for \"") + pv.id + "\"" };
        // The child shares its data with the state tree, so this changes the state itself. The
        // table's double goes in rather than the float that checkLegal tested, since 0.1 as a
        // float would be 0.100000001.
        child.setProperty ("value", pv.value, nullptr);
    };
    // The order matters: both loops write to the same entries and the later write wins, so a
    // preset with its own reverb predelay replaces the 20 ms set here.
    for (auto& pv : presetgen::houseValues())
        apply (pv);
    for (auto& pv : preset.values)
        apply (pv);

    // The processor's own document builder; preset files on disk have LF line ends.
    auto text = orvLAB::presets::withLineFeedsOnly (processor.buildPresetDocument (state));

    if (juce::String (preset.name) == presetgen::defaultPresetName)
    {
        const juce::String from = "id=\"cabEqLPF\" value=\"9000\"";
        // Replacing a string that isn't found leaves the text as it was, so without this test a
        // changed value or attribute order would go unnoticed.
        if (! text.contains (from))
            throw Failure { "Default: the EQ low-pass is not at 9000" };
        text = text.replace (from, juce::String ("id=\"cabEqLPF\" value=\"") + presetgen::defaultLowPassText + "\"");
    }
    return text;
}

juce::File fileFor (const juce::File& root, const presetgen::ShippedPreset& preset)
{
    return root.getChildFile (preset.bank).getChildFile (juce::String (preset.name) + ".orv");
}

int run (const juce::StringArray& args)
{
    const bool check = args.size() == 2 && args[0] == "--check";
    if (! (args.size() == 1 || check))
    {
        std::cerr << "usage: presetgen [--check] <presets-dir>\n";
        return 2;
    }
    // A relative argument is resolved against the working directory; an absolute path is taken as
    // it is.
    const auto root = juce::File::getCurrentWorkingDirectory().getChildFile (args[args.size() - 1]);

    OrvVixAmpAudioProcessor processor;
    int differing = 0;
    for (auto& preset : presetgen::shippedPresets())
    {
        // The text is built in check mode too, so an illegal table value ends a check as well as a
        // write.
        const auto text = presetText (processor, preset);
        const auto file = fileFor (root, preset);
        if (check)
        {
            juce::MemoryBlock existing;
            // Bytes are compared, not parsed values: a different line end or attribute order
            // counts as a difference, and so does a file that can't be read. The loop goes on, so
            // one check names all of them.
            if (! file.loadFileAsData (existing) || ! existing.matches (text.toRawUTF8(), text.getNumBytesAsUTF8()))
            {
                std::cerr << "presetgen: " << file.getFullPathName() << " differs from its table entry\n";
                ++differing;
            }
            continue;
        }
        if (! file.getParentDirectory().createDirectory()
            || ! file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8()))
            throw Failure { "cannot write " + file.getFullPathName() };
    }
    if (differing > 0)
    {
        std::cerr << "presetgen: " << differing << " shipped preset(s) differ; run presetgen " << root.getFullPathName()
                  << " and commit the result\n";
        return 1;
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    std::setlocale (LC_ALL, "C");
    // Has to exist before run creates the processor and must outlive it.
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);
    try
    {
        return run (args);
    }
    catch (const Failure& f)
    {
        std::cerr << "presetgen: " << f.message << "\n";
        return 1;
    }
}
