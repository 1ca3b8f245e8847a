/*
 * Starts the standalone program, reports the audio device on standard error and saves the plug-in
 * state on quit. Start-up builds one plug-in holder: with a display it is moved into the main
 * window, without one the application keeps it, so code that needs the holder must look in both
 * places. Console signals and other quit requests meet in one handler, which saves first, closes
 * modal components and only then quits. Shutdown releases the holder and window before writing the
 * settings.
 */
#include "Standalone/StandaloneApplication.h"

#include "Platform/Platform.h"
#include "Platform/QuitSignals.h"
#include "Standalone/DeviceSetupNormaliser.h"

#include <iostream>

namespace juce::orvvix_standalone
{
namespace
{
constexpr int preferredBufferSize = 128;
constexpr int settingsSaveDelayMs = 3000;
constexpr int quitRetryDelayMs = 100;

bool hasOpenDevice (OrvStandalonePluginHolder& holder)
{
    auto* device = holder.deviceManager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen();
}

// Needs an open device, as the pointer is used unchecked; callers test hasOpenDevice first. The
// rate is cut to whole hertz.
juce::String describeDevice (OrvStandalonePluginHolder& holder)
{
    auto* device = holder.deviceManager.getCurrentAudioDevice();
    return holder.deviceManager.getCurrentAudioDeviceType() + " \"" + device->getName() + "\", "
           + juce::String ((int) device->getCurrentSampleRate()) + " Hz, "
           + juce::String (device->getCurrentBufferSizeSamples()) + " samples";
}
} // namespace

// A rate of 0 leaves the choice to the device manager. Input uses the explicit mask with only bit
// 0 set, the first channel, which counts because the default input flag is off; outputs follow the
// defaults.
juce::AudioDeviceManager::AudioDeviceSetup makePreferredSetup()
{
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.sampleRate = 0;
    setup.bufferSize = preferredBufferSize;
    setup.inputChannels.clear();
    setup.inputChannels.setBit (0);
    setup.useDefaultInputChannels = false;
    setup.useDefaultOutputChannels = true;
    return setup;
}

// On Linux and BSD the folder is a full path, which JUCE uses as it stands instead of placing it
// under the home folder. Changes are saved after a 3 second delay, so shutdown has to write
// whatever is still waiting.
juce::PropertiesFile::Options makeSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "orvVIX";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
   #if JUCE_LINUX || JUCE_BSD
    // JUCE would write ~/.orvVIX; follow the XDG folders as the preset root does.
    options.folderName = orv::platform::appDataFolder().getChildFile ("orvVIX").getFullPathName();
   #else
    options.folderName = "";
   #endif
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = settingsSaveDelayMs;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

OrvStandaloneApplication::OrvStandaloneApplication()
    : preferredSetup (makePreferredSetup())
{
    // Must come before the first getUserSettings call, which needs these options to find the file.
    appProperties.setStorageParameters (makeSettingsOptions());
}

OrvStandaloneApplication::~OrvStandaloneApplication()
{
    // The holder and the window's holder were given a pointer to settings owned by appProperties,
    // so both go before that member is destroyed. After shutdown these lines have nothing left to
    // release.
    pluginHolder = nullptr;
    mainWindow = nullptr;
}

std::unique_ptr<OrvStandalonePluginHolder> OrvStandaloneApplication::createPluginHolder()
{
    auto* settings = appProperties.getUserSettings();
    auto holder = std::make_unique<OrvStandalonePluginHolder> (
        settings, false, juce::String(), &preferredSetup,
        juce::Array<OrvStandalonePluginHolder::PluginInOuts> { OrvStandalonePluginHolder::PluginInOuts { 1, 2 } },
        false);
    // Runs on the finished holder, and the mute check follows because it depends on which devices
    // ended up open. The counts 1 and 2 must match the channel layout passed to the holder above.
    restoreAudioDeviceSetup (holder->deviceManager, holder->settings.get(), 1, 2);
    holder->muteUnlessStoredDevicesOpened();
    return holder;
}

void OrvStandaloneApplication::initialise (const juce::String&)
{
    // Replaces JUCE's SIGINT handler, which quits without saving the plug-in state.
    orv::platform::installQuitSignalHandlers ([]
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });

    // Without an X server JUCE lists no display; placing a window then would crash.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        startWithoutDisplay();
        return;
    }

    // The window takes over the holder, so the application's own pluginHolder stays null on this
    // path.
    mainWindow = std::make_unique<OrvStandaloneWindow> (
        getApplicationName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        createPluginHolder());
    mainWindow->setVisible (true);

    if (! hasOpenDevice (*mainWindow->pluginHolder))
        std::cerr << "orvVIX: no audio device is open. Start a JACK server before orvVIX, "
                     "or check the sound card (ALSA)." << std::endl;
    else
        std::cerr << "orvVIX: audio on " << describeDevice (*mainWindow->pluginHolder) << std::endl;

    auto* settings = appProperties.getUserSettings();
    // Asks only when no valid folder is set and the stored flag is not true; the flag is read
    // here, not written.
    if (! mainWindow->hasValidRecordingsFolder() && ! settings->getBoolValue ("recordingsFolderPrompted", false))
        mainWindow->promptForRecordingsFolder ({});
}

void OrvStandaloneApplication::startWithoutDisplay()
{
    pluginHolder = createPluginHolder();
    if (! hasOpenDevice (*pluginHolder))
    {
        std::cerr << "orvVIX: no display and no audio device. Start a JACK server (or connect a sound card) "
                     "and an X display, then start orvVIX again." << std::endl;
        // Gives scripts a failing exit code. The return below matters, since quit only asks the
        // message loop to end and describeDevice needs a device.
        setApplicationReturnValue (1);
        quit();
        return;
    }
    std::cerr << "orvVIX: no display found; running without a window on " << describeDevice (*pluginHolder)
              << ". Quit with Ctrl+C or SIGTERM." << std::endl;
}

void OrvStandaloneApplication::shutdown()
{
    // Saving comes last, so settings changed while the holder or window closes are still written.
    pluginHolder = nullptr;
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}

void OrvStandaloneApplication::systemRequestedQuit()
{
    // State is saved before any dialog is cancelled, from whichever place owns the holder.
    if (pluginHolder != nullptr)
        pluginHolder->savePluginState();
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    // Cancelled dialogs finish later through the message loop, so quitting waits and tries again.
    // With one dialog open, the first pass saves and cancels; 100 ms later the second saves again,
    // finds nothing to cancel and quits.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (quitRetryDelayMs, []
        {
            // Looks the application up again instead of capturing it, since it may be gone when
            // the delay ends.
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }
    quit();
}
} // namespace juce::orvvix_standalone
