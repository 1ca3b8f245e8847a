#include "TestHelpers.h"

#include "Platform/Platform.h"

#include <sys/stat.h>
#include <unistd.h>

namespace testutil
{
CliRun runCli (const juce::StringArray& args, int timeoutMs)
{
    juce::StringArray command { ORV_CLI_PATH };
    command.addArray (args);
    return runProgram (command, false, timeoutMs);
}

CliRun runProgram (const juce::StringArray& command, bool withStdErr, int timeoutMs)
{
    juce::ChildProcess child;
    CliRun r;
    // If the program cannot be started, the result keeps its exit code of -1 and empty output.
    if (! child.start (command, withStdErr ? juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr
                                           : juce::ChildProcess::wantStdOut))
        return r;
    // Read before waiting: a child that fills the pipe blocks until someone reads it and would
    // never finish.
    r.out = child.readAllProcessOutput();
    child.waitForProcessToFinish (timeoutMs);
    r.exitCode = (int) child.getExitCode();
    return r;
}

juce::File makeUniqueTempFolder (const juce::String& prefix)
{
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
    for (;;)
    {
        const auto name = prefix + "-" + juce::String ((int) getpid()) + "-"
                          + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        auto folder = base.getChildFile (name);
        // mkdir fails when the folder exists, so two processes never share one.
        if (! folder.exists() && mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0)
            return folder;
    }
}

ScopedAppDataFolder::ScopedAppDataFolder()
    : folder (makeUniqueTempFolder ("orvvix-appdata"))
{
    orv::platform::setAppDataFolderOverride (folder);
}

ScopedAppDataFolder::~ScopedAppDataFolder()
{
    // The override goes first, so the platform code is no longer pointed at the folder when it is
    // deleted.
    orv::platform::setAppDataFolderOverride ({});
    folder.deleteRecursively();
}
} // namespace testutil
