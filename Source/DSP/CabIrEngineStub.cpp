// TEMPORARY: a silent stand-in for the cab impulse-response engine so that this branch links
// until the real engine is merged. It stores selections and outputs silence. Delete this
// file when Source/DSP/CabIrEngine.cpp arrives.
#include "DSP/CabIrEngine.h"

#include "DSP/BuiltInCabIrs.h"

CabIrEngine::CabIrEngine()
{
    for (int i = 0; i < ringSize; ++i)
        ring[(size_t) i].sequence.store ((uint64_t) i);
}

CabIrEngine::~CabIrEngine() = default;

void CabIrEngine::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    prepared = spec.sampleRate > 0.0 && spec.maximumBlockSize > 0 && spec.numChannels == 1;
}

void CabIrEngine::reset() { builtInIndex.store (1); }

void CabIrEngine::loadInitial (int) {}

void CabIrEngine::selectFactoryIr (int index)
{
    const int count = juce::jmax (1, (int) builtInCabIrs().size());
    builtInIndex.store (juce::jlimit (1, count, index));
}

void CabIrEngine::clearUserIr()
{
    userIndex.store (0);
    generation.fetch_add (1);
}

void CabIrEngine::selectUserIr (int index)
{
    if (index < 1)
    {
        clearUserIr();
        return;
    }
    userIndex.store (index);
    generation.fetch_add (1);
}

void CabIrEngine::serviceCommands() {}

void CabIrEngine::processBlock (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    context.getOutputBlock().clear();
}

bool CabIrEngine::hasPendingWork() const noexcept { return false; }

bool CabIrEngine::isPrepared() const noexcept { return prepared; }
