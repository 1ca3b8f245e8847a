#include "TestHelpers.h"

#include "Platform/Platform.h"

namespace testutil
{
ScopedAppDataFolder::ScopedAppDataFolder()
    : folder (juce::File::createTempFile ("orvvix-appdata"))
{
    folder.createDirectory();
    orv::platform::setAppDataFolderOverride (folder);
}

ScopedAppDataFolder::~ScopedAppDataFolder()
{
    orv::platform::setAppDataFolderOverride ({});
    folder.deleteRecursively();
}
} // namespace testutil
