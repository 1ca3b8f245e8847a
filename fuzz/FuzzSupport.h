// One processor per fuzzing process, built after JUCE is initialised. Its timers never run
// (the fuzzer drives no message loop), so nothing is installed or loaded from disk.
#pragma once

#include "Processor/PluginProcessor.h"

namespace fuzz
{
OrvVixAmpAudioProcessor& processor();
}
