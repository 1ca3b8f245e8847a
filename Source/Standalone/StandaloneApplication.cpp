#include "Standalone/StandaloneApplication.h"

namespace juce::orvvix_standalone
{
OrvStandaloneApplication::OrvStandaloneApplication() = default;
OrvStandaloneApplication::~OrvStandaloneApplication() = default;

void OrvStandaloneApplication::initialise (const juce::String&)
{
    quit();
}

void OrvStandaloneApplication::shutdown() {}

void OrvStandaloneApplication::systemRequestedQuit()
{
    quit();
}
} // namespace juce::orvvix_standalone
