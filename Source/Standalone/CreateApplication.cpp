// JUCE's standalone wrapper supplies main and asks this factory for the application.
#include "Standalone/StandaloneApplication.h"

juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new juce::orvvix_standalone::OrvStandaloneApplication();
}
