// The processor's clean-snapshot side of preset-modified tracking, the first-tick default
// preset load and the user impulse-response selection operations. Message thread, or the
// host's thread during a state restore; none of this runs on the audio thread.
#include "Processor/PluginProcessor.h"

#include "DSP/UserIrLists.h"

#include "Platform/Platform.h"
#include "Presets/PresetValidation.h"
#include "Processor/PresetDocument.h"
#include "Processor/StateDocument.h"
#include "Processor/UserIrState.h"

#include <cmath>

// ---- User impulse responses ---------------------------------------------------------------

juce::StringArray OrvVixAmpAudioProcessor::getUserIRBank() const
{
    return userIrBank.getPaths();
}

juce::StringArray OrvVixAmpAudioProcessor::getUserIRBankEntries() const
{
    return userIrBank.getNames();
}

void OrvVixAmpAudioProcessor::setUserIRBank (std::vector<AmpCore::UserIRBank::IR>&& irs)
{
    const auto oldPaths = getUserIRBank();
    userIrBank.store (std::move (irs));
    const auto newPaths = getUserIRBank();

    // A slot keeps the file it played, not the number: a load from one cab slot must not
    // leave the other slot pointing at whatever file now stands at its old index.
    for (int slot : { 1, 2 })
    {
        const int before = getUserCabIrIndex (slot);
        if (before <= 0)
            continue;
        const int after = userIrIndexAfterBankChange (oldPaths, newPaths, before);
        if (after <= 0)
        {
            leftChain.getCabEngine (slot).clearUserIr();
            rightChain.getCabEngine (slot).clearUserIr();
        }
        else if (after != before)
        {
            leftChain.getCabEngine (slot).selectUserIr (after);
            rightChain.getCabEngine (slot).selectUserIr (after);
        }
    }

    poller.trigger();
    updatePresetModified();
}

int OrvVixAmpAudioProcessor::getUserCabIrIndex (int slot) const noexcept
{
    // Both chains always hold the same selection; the left one is the reference.
    return leftChain.getCabUserIndex (slot == 2 ? 2 : 1);
}

void OrvVixAmpAudioProcessor::selectUserCabIr (int slot, int userIndex)
{
    // The index is not checked against the bank: an entry the bank lacks plays the slot's
    // built-in impulse response until a bank holds it. The engines' rings are lock-free,
    // so this is safe on a host's state thread too.
    const int s = slot == 2 ? 2 : 1;
    leftChain.getCabEngine (s).selectUserIr (userIndex);
    rightChain.getCabEngine (s).selectUserIr (userIndex);
    poller.trigger();
    updatePresetModified();
}

void OrvVixAmpAudioProcessor::clearUserCabIr (int slot)
{
    const int s = slot == 2 ? 2 : 1;
    leftChain.getCabEngine (s).clearUserIr();
    rightChain.getCabEngine (s).clearUserIr();
    poller.trigger();
    updatePresetModified();
}

// ---- Clean snapshot -----------------------------------------------------------------------

juce::String OrvVixAmpAudioProcessor::currentUserIrSelectionText() const
{
    return makeUserIrSelectionText (getUserCabIrIndex (1), getUserCabIrIndex (2), getUserIRBank());
}

juce::String OrvVixAmpAudioProcessor::captureStateSnapshot()
{
    auto state = parameterTree.copyState();
    orv::state::stripVolatileStateKeys (state);

    auto xml = state.createXml();
    if (xml == nullptr)
        return {};

    const int cab1 = getUserCabIrIndex (1), cab2 = getUserCabIrIndex (2);
    writeUserIRState (*xml, orv::state::userIrStateTag, getUserIRBank(), cab1 > 0, cab1, cab2 > 0, cab2);
    return xml->toString();
}

bool OrvVixAmpAudioProcessor::loadCleanBaseline (const juce::String& snapshotText)
{
    auto xml = orvLAB::presets::parseXmlTextSafely (snapshotText.trim());
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (juce::String (orv::state::parameterTreeType)))
        return false;

    for (int i = 0; i < trackedParameterCount; ++i)
        cleanValues[(size_t) i].store (getTrackedParameterValue (i));

    for (auto* child : xml->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase ("PARAM"))
            continue;
        const int i = findTrackedParameter (child->getStringAttribute ("id"));
        if (i < 0 || trackedParameters[(size_t) i] == nullptr)
            continue;
        const auto text = child->getStringAttribute ("value").trim();
        if (text.isEmpty())
            continue;
        const auto& range = trackedParameters[(size_t) i]->getNormalisableRange();
        const float snapped = range.snapToLegalValue ((float) text.getDoubleValue());
        const float normalised = range.convertTo0to1 (snapped);
        if (std::isfinite (normalised))
            cleanValues[(size_t) i].store (juce::jlimit (0.0f, 1.0f, normalised));
    }

    const auto selection = userIrSelectionTextFromXml (*xml);
    {
        const juce::ScopedLock sl (stateLock);
        cleanUserIrText = selection;
    }

    for (auto& w : differenceMask)
        w.store (0);
    userIrDiffers.store (false);
    presetModified.store (false);
    return true;
}

void OrvVixAmpAudioProcessor::recomputeDifferenceMask()
{
    if (suppressModifiedTracking.load())
        return;

    juce::uint64 words[2] {};
    for (int i = 0; i < trackedParameterCount; ++i)
        if (std::abs (getTrackedParameterValue (i) - cleanValues[(size_t) i].load()) > 1.0e-6f)
            words[i / 64] |= (juce::uint64) 1 << (i % 64);

    differenceMask[0].store (words[0]);
    differenceMask[1].store (words[1]);
    updatePresetModified();
}

// ---- Default preset -----------------------------------------------------------------------

bool OrvVixAmpAudioProcessor::loadDefaultPresetOnce()
{
    const auto root = getPresetRootFolder();
    if (root == juce::File())
        return false;

    const auto file = root.getChildFile ("Factory").getChildFile ("Default.orv");
    if (! orv::platform::isRegularFile (file))
        return false;
    const auto size = orv::platform::fileSize (file);
    if (size < 1 || size > maxPresetFileBytes)
        return false;

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() == 0 || bytes.getSize() > (size_t) maxPresetFileBytes)
        return false;

    juce::ValueTree tree;
    if (! parsePresetDocument (bytes.getData(), (int) bytes.getSize(), tree))
        return false;
    orv::state::normaliseStateTree (parameterTree, *this, tree);

    const juce::ScopedLock apply (stateApplyLock);
    if (hostStateRestored.load())
        return false; // a host state arrived meanwhile: it wins

    const bool wasSuppressed = suppressModifiedTracking.exchange (true);
    parameterTree.replaceState (tree);
    suppressModifiedTracking.store (wasSuppressed);

    raiseAllRebuildFlags();
    armRebuildCountdown();
    commitCurrentPreset ("Factory/Default");
    poller.trigger();
    return true;
}
