#include "TestHelpers.h"

#include "Platform/Platform.h"

#include <sys/stat.h>
#include <unistd.h>

namespace testutil
{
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
    orv::platform::setAppDataFolderOverride ({});
    folder.deleteRecursively();
}
} // namespace testutil
