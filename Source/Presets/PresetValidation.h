// Strict validation and merge of preset and host-state documents, and the guarded XML
// parsing both go through. Message thread or the host's state thread; touches no files.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace orvLAB::presets
{
// Deepest element nesting a state or preset document may have (they use three levels);
// deeper input is refused before the recursive parser sees it.
constexpr int maxXmlNestingDepth = 16;

// True when the text may be handed to the XML parser: no document type declaration, no
// entity declarations (nothing this system writes needs them, and they allow entity
// expansion attacks), no processing instruction after the root element has begun (JUCE's
// parser never returns from one followed by text) and no nesting beyond
// maxXmlNestingDepth.
bool isXmlTextAcceptable (const juce::String& text);

// juce::parseXML behind the checks above; null when refused or unparsable.
std::unique_ptr<juce::XmlElement> parseXmlTextSafely (const juce::String& text);

// JUCE's binary XML form ("VC2!", 32-bit length, UTF-8 text), decoded like
// juce::AudioProcessor::getXmlFromBinary but refusing a blob shorter than its declared
// length, invalid UTF-8 and unsafe text.
std::unique_ptr<juce::XmlElement> parseBinaryXmlSafely (const void* data, size_t sizeInBytes);

// Strict decimal notation: optional sign, digits with an optional point (at least one
// digit), optional exponent with at least one digit; surrounding blanks allowed; the
// result must be finite.
bool parseStrictNumber (const juce::String& text, double& result);

// The whole document is refused on any child it does not expect or any value it cannot
// read. `skippedTags` are passed over unchecked (exact tag comparison). A "PARAM" entry
// must be spelled exactly so: the merge recognises no other spelling, so accepting one
// would silently lose its value. `reason`, when given, receives a one-line explanation.
bool validatePresetXml (const juce::XmlElement& document,
                        juce::AudioProcessorValueTreeState& parameters,
                        const juce::StringArray& extraIds,
                        const juce::StringArray& alternativeRootTags,
                        const juce::StringArray& skippedTags,
                        juce::String* reason = nullptr);

// Rewrites the tree's "PARAM" children into one entry per known, non-excluded parameter:
// unknown, excluded and repeated entries dropped, values clamped and snapped, missing
// parameters added at their defaults. Returns false, leaving the tree unchanged, when the
// tree's type is not the parameter tree's type or a value is not strict decimal.
bool mergePresetParams (juce::ValueTree& tree,
                        juce::AudioProcessorValueTreeState& parameters,
                        const juce::StringArray& excludedIds);

// Sets the "value" of the first child whose "id" is `id`, appending a "PARAM" when none.
void setParamChild (juce::ValueTree& tree, const juce::String& id, double value);

// The parameter's default as a plain value: normalised default clamped to 0..1,
// converted and snapped.
float defaultPlainValue (const juce::RangedAudioParameter& parameter);
} // namespace orvLAB::presets
