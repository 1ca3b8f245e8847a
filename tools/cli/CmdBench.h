// `bench`: times one processing target on the built-in test phrase. Each target plugs in
// as one factory in the target table of CmdBench.cpp; the runner feeds it blocks and does
// all timing, so a target only prepares itself and processes one block.
#pragma once

#include "CliCommon.h"

#include <memory>
#include <ostream>

namespace cli::bench
{
struct Layout
{
    int inputs = 2, outputs = 2;
    const char* name = "2x2";
};

// What every target is built with. The processor already has the layout's defaults, the
// preset and every --set applied; targets that drive a DSP unit alone read its snapshot.
struct Setup
{
    double sampleRate = 48000.0;
    int blockSize = 64;
    int maxBlockSize = 64;
    Layout layout;
    OrvVixAmpAudioProcessor* processor = nullptr;
};

class Target
{
public:
    virtual ~Target() = default;

    // A target may measure several passes over the whole phrase (the chain runs CLEAN,
    // then CRUNCH). Each pass is reported under its name after the fixed keys.
    virtual int numPasses() const { return 1; }
    virtual const char* passName (int) const { return ""; }

    // Channels of the buffer handed to process (the phrase is copied into each).
    virtual int numChannels() const = 0;

    // Untimed: prepares for the given pass.
    virtual void prepare (int pass) = 0;

    // Timed: processes the first numSamples samples of `block` in place. `block` holds
    // numChannels() channels of at least the setup's block size; numSamples is never
    // above the block size.
    virtual void process (juce::AudioBuffer<float>& block, int numSamples) = 0;

    // Keys printed after the fixed ones and after the per-pass keys.
    virtual void printExtraKeys (std::ostream&) {}

    // Whether the layout changes what is measured (the --report sweep skips it otherwise).
    virtual bool usesLayout() const { return true; }
};

using TargetFactory = std::unique_ptr<Target> (*) (const Setup&);

// Factories of the implemented targets (one file each may add its own).
std::unique_ptr<Target> makeProcessorTarget (const Setup&);
std::unique_ptr<Target> makeChainTarget (const Setup&);
std::unique_ptr<Target> makeCabTarget (const Setup&); // BenchCab.cpp
std::unique_ptr<Target> makeRackTarget (const Setup&);
std::unique_ptr<Target> makeDelayTarget (const Setup&);
std::unique_ptr<Target> makeReverbTarget (const Setup&);
std::unique_ptr<Target> makeChorusTarget (const Setup&);
} // namespace cli::bench

namespace cli
{
int runBench (Args& args, const char* executablePath);
}
