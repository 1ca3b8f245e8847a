// `state save|load|xml` and `preset build|check`: the processor's host state and preset
// documents, byte for byte as a host or the preset library sees them.
#include "CliCommon.h"

#include "Presets/PresetFiles.h"
#include "Presets/PresetValidation.h"
#include "Processor/StateDocument.h"

#include <iostream>

namespace cli
{
namespace
{
// Moves state and preset documents between files, standard output and a processor created for the
// single command. runState and runPreset pick the subcommand, and the helpers here resolve paths,
// read and write whole files and reject leftover arguments. Positional files are taken first,
// options after them. File trouble and bad arguments end as usage, while content that is turned
// down ends as refused, so a script can tell the two apart.
juce::File fileArgument (Args& args, const char* what)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (args.next (what)));
}

// The size is compared with the limit before loading, so an oversized file is never brought into
// memory.
juce::MemoryBlock readWholeFile (const juce::File& file, juce::int64 limit)
{
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || file.getSize() > limit || ! file.loadFileAsData (bytes))
        fail (usage, "cannot read \"" + file.getFullPathName() + "\"");
    return bytes;
}

// JUCE writes a temporary file and then swaps it in, so a failed write leaves the previous
// contents intact.
void writeWholeFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
        fail (usage, "cannot write \"" + file.getFullPathName() + "\"");
}

// Peeks without consuming, so the message can name the argument. The option loops call it for
// anything they do not recognise and depend on fail to leave them.
void expectNoMoreArguments (Args& args)
{
    if (! args.empty())
        fail (usage, "unexpected argument \"" + juce::String (args.peek()) + "\"");
}

int stateSave (Args& args)
{
    const auto out = fileArgument (args, "output file");
    SettingsOptions options;
    while (! args.empty())
        if (! takeSettingsOption (args, options))
            expectNoMoreArguments (args);

    OrvVixAmpAudioProcessor processor;
    applySettingsOptions (options, processor);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    writeWholeFile (out, state);
    return ok;
}

// Restores a state into a new processor and, with --save, writes what that processor then saves,
// so the two files can be compared. Without --save the exit code is the result.
int stateLoad (Args& args)
{
    const auto in = fileArgument (args, "state file");
    juce::File saveTo;
    while (! args.empty())
    {
        if (args.peek() == "--save")
        {
            args.skip();
            saveTo = fileArgument (args, "file after --save");
            continue;
        }
        expectNoMoreArguments (args);
    }

    // Larger files are read anyway (up to a bound) so that the processor's own limit is
    // what refuses them.
    const auto bytes = readWholeFile (in, (juce::int64) orv::state::maxStateBytes * 4);
    OrvVixAmpAudioProcessor processor;
    if (! processor.restoreState (bytes.getData(), (int) bytes.getSize()))
        fail (refused, "state \"" + in.getFileName() + "\" rejected");
    // A default-constructed File means --save was not given.
    if (saveTo != juce::File())
    {
        juce::MemoryBlock again;
        processor.getStateInformation (again);
        writeWholeFile (saveTo, again);
    }
    return ok;
}

int stateXml (Args& args)
{
    const auto in = fileArgument (args, "state file");
    expectNoMoreArguments (args);
    const auto bytes = readWholeFile (in, (juce::int64) orv::state::maxStateBytes * 4);
    // No processor is involved here, so the size limit is applied by hand. A file between one and
    // four times the limit is read but not parsed, and is refused like one that fails to decode.
    auto xml = bytes.getSize() <= (size_t) orv::state::maxStateBytes
                   ? orvLAB::presets::parseBinaryXmlSafely (bytes.getData(), bytes.getSize())
                   : nullptr;
    if (xml == nullptr)
        fail (refused, "\"" + in.getFileName() + "\" does not decode to an XML document");
    juce::XmlElement::TextFormat format;
    // JUCE's default line ending is CR LF; plain LF keeps the output easy to compare with text
    // tools.
    format.newLineChars = "\n";
    std::cout << xml->toString (format);
    return ok;
}
} // namespace

// The last line has no return after it, because fail does not come back.
int runState (Args& args)
{
    const auto sub = args.next ("state subcommand (save, load or xml)");
    if (sub == "save") return stateSave (args);
    if (sub == "load") return stateLoad (args);
    if (sub == "xml") return stateXml (args);
    fail (usage, "unknown state subcommand \"" + juce::String (sub) + "\"");
}

int runPreset (Args& args)
{
    const auto sub = args.next ("preset subcommand (build or check)");
    if (sub == "build")
    {
        SettingsOptions options;
        while (! args.empty())
            if (! takeSettingsOption (args, options))
                expectNoMoreArguments (args);
        OrvVixAmpAudioProcessor processor;
        applySettingsOptions (options, processor);
        // The tree takes the parameters and the user IR slots from the same processor, after the
        // options were applied. An empty text signals failure.
        const auto text = processor.buildPresetDocument (
            orvLAB::presets::makePresetSaveTree (processor, orvLAB::presets::userIrSlotsFromProcessor (processor)));
        if (text.isEmpty())
            fail (refused, "the preset document could not be built");
        // No newline is added, so redirected output holds the document text alone.
        std::cout << text;
        return ok;
    }
    if (sub == "check")
    {
        const auto in = fileArgument (args, "preset file");
        expectNoMoreArguments (args);
        juce::MemoryBlock bytes;
        if (! orvLAB::presets::readPresetFile (in, bytes))
            fail (usage, "cannot read preset file \"" + in.getFullPathName() + "\"");
        OrvVixAmpAudioProcessor processor;
        juce::ValueTree tree;
        juce::String reason;
        // The parsed tree is dropped; what counts is the verdict and the reason.
        if (! processor.parsePresetDocument (bytes.getData(), (int) bytes.getSize(), tree, &reason))
        {
            // Printed and returned rather than passed to fail, so both verdicts appear on standard
            // output and the exit code still tells them apart.
            std::cout << "rejected: " << reason << "\n";
            return refused;
        }
        std::cout << "ok\n";
        return ok;
    }
    fail (usage, "unknown preset subcommand \"" + juce::String (sub) + "\"");
}
} // namespace cli
