// `params`: the parameter table as the processor builds it.
#include "CliCommon.h"

#include <iostream>

namespace cli
{
namespace
{
// Prints the parameters of a freshly constructed processor as a tab-separated table, with a header
// row first. runParams walks the flat parameter list and builds each row, asking kindOf for the
// value type and groupIdOf for the enclosing group. No preset or setting is applied beforehand, so
// the table describes the processor as constructed.
const char* kindOf (juce::RangedAudioParameter* p)
{
    if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr) return "bool";
    if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr) return "choice";
    if (dynamic_cast<juce::AudioParameterInt*> (p) != nullptr) return "int";
    return "float";
}

// Searches the top-level groups, each with its nested parameters included, so a parameter in a
// subgroup reports the outermost group. One that sits in no group gives an empty column.
juce::String groupIdOf (juce::AudioProcessor& processor, juce::AudioProcessorParameter* param)
{
    for (auto* group : processor.getParameterTree().getSubgroups (false))
        for (auto* p : group->getParameters (true))
            if (p == param)
                return group->getID();
    return {};
}
} // namespace

int runParams (Args& args)
{
    if (! args.empty())
        fail (usage, "params takes no arguments");

    OrvVixAmpAudioProcessor processor;
    std::cout << "index\tid\tname\tgroup\tkind\tmin\tmax\tdefault\tinterval\tskew\tautomatable\tversionHint\tdefaultText\n";

    int index = 0;
    for (auto* raw : processor.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (raw);
        if (p == nullptr)
            continue;
        // Counts from 1 and after the skip, so a parameter without a range leaves no gap in the
        // numbering.
        ++index;
        const auto& range = p->getNormalisableRange();
        const auto kind = juce::String (kindOf (p));
        // The default is stored as 0..1 and is brought to real units, then onto the grid: 0.52 in
        // an unskewed range 0..10 with interval 0.5 becomes 5.2, printed as 5.
        const double def = range.snapToLegalValue (range.convertFrom0to1 (p->getDefaultValue()));
        const bool discrete = kind != "float";

        std::cout << index << '\t' << p->getParameterID() << '\t' << p->getName (1024) << '\t'
                  << groupIdOf (processor, p) << '\t' << kind << '\t' << formatFloat (range.start) << '\t'
                  << formatFloat (range.end) << '\t' << formatFloat (def) << '\t'
                  << formatFloat (discrete ? 1.0 : range.interval) << '\t' << formatFloat (range.skew) << '\t'
                  << (p->isAutomatable() ? 1 : 0) << '\t' << p->getVersionHint() << '\t'
                  << p->getText (p->getDefaultValue(), 1024) << '\n';
    }
    return ok;
}
} // namespace cli
