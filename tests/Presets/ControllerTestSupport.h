// A preset controller over a temporary preset folder with the shipped presets installed, a
// provider that records every call (and can be told to fail or lie), and helpers to find the
// dialog on top and to read the folder back.
#pragma once

#include "FolderState.h"
#include "Presets/PresetController.h"
#include "Presets/PresetDialogs.h"
#include "Presets/PresetFiles.h"
#include "Presets/PresetIds.h"
#include "Presets/PresetPopup.h"
#include "Presets/ShippedPresets.h"
#include "TestHelpers.h"
#include "../UI/UiTestSupport.h"

#include <gtest/gtest.h>

namespace presettest
{
using namespace orvLAB::presets;

class RecordingProvider : public Provider
{
public:
    explicit RecordingProvider (juce::File presetRoot) : root (std::move (presetRoot)) {}

    juce::File getPresetRoot() const override
    {
        calls.add ("root");
        return root;
    }
    juce::File getFileForPreset (const juce::String& id) const override
    {
        calls.add ("file " + id);
        return presetFileForId (root, id);
    }
    bool loadPreset (const juce::String& id) override
    {
        calls.add ("load " + id);
        const auto file = presetFileForId (root, id);
        return ! failLoads && loadPresetFile (processor, file, id);
    }
    bool savePreset (const juce::String& id, bool overwrite) override
    {
        calls.add ("save " + id + (overwrite ? " overwrite" : ""));
        const bool ok = ! failSaves
                        && orvLAB::presets::savePreset (processor, root, id, overwrite, userIrSlotsFromProcessor (processor));
        if (ok && emptyAfterSave)
            presetFileForId (root, id).replaceWithText ({});
        return ok || lieAboutSaves;
    }
    bool deletePreset (const juce::String& id) override
    {
        calls.add ("delete " + id);
        return ! failDeletes && orvLAB::presets::deletePreset (root, id);
    }
    bool isFactoryPreset (const juce::String& id) const override
    {
        calls.add ("factory? " + id);
        return orvLAB::presets::isFactoryPreset (id);
    }

    // The calls since the last take; a rescan (the root, then one factory question per
    // listed id) reads as one "scan".
    juce::StringArray take()
    {
        juce::StringArray out;
        for (const auto& c : calls)
        {
            const bool inScan = ! out.isEmpty() && out[out.size() - 1] == "scan";
            if (c == "root")
                out.add ("scan");
            else if (! (inScan && c.startsWith ("factory? ")))
                out.add (c);
        }
        calls.clear();
        return out;
    }

    juce::File root;
    OrvVixAmpAudioProcessor processor;
    mutable juce::StringArray calls;
    bool failLoads = false, failSaves = false, failDeletes = false, emptyAfterSave = false, lieAboutSaves = false;

};

struct ControllerFixture : ::testing::Test
{
    testutil::ScopedAppDataFolder appData;
    uitest::ManualClock clock;
    juce::File root = appData.folder.getChildFile ("Presets");
    RecordingProvider provider { root };
    juce::Component host;
    std::unique_ptr<Controller> controller;

    ControllerFixture()
    {
        installShippedPresets (root, "OrvVixAmpParameters", buildShippedPresetList ("OrvVixAmpParameters"));
        host.setSize (992, 720);
        makeController();
    }

    ~ControllerFixture() override
    {
        setFileFaultHook (nullptr);
        controller.reset();
        closeDialogs();
        uitest::pumpMessages (20);
    }

    void makeController()
    {
        controller = std::make_unique<Controller> (provider, host, Controller::Style {}, Controller::Settings {});
        controller->getBar()->setBounds (272, 88, 448, 40);
        provider.calls.clear();
    }

    // The card of the topmost dialog, or null.
    template <typename Card>
    Card* topDialog() const
    {
        for (int i = host.getNumChildComponents(); --i >= 0;)
            if (auto* overlay = dynamic_cast<ModalOverlay*> (host.getChildComponent (i)))
                return dynamic_cast<Card*> (overlay->getContent());
        return nullptr;
    }

    int dialogCount() const
    {
        int n = 0;
        for (auto* c : host.getChildren())
            n += dynamic_cast<ModalOverlay*> (c) != nullptr ? 1 : 0;
        return n;
    }

    // Runs the message loop until `count` dialogs are left (a card that had its outcome goes
    // on a later turn); false after a few seconds.
    bool settle (int count)
    {
        return uitest::pumpUntil ([this, count] { return dialogCount() == count; });
    }

    void closeDialogs()
    {
        for (int i = host.getNumChildComponents(); --i >= 0;)
            if (auto* overlay = dynamic_cast<ModalOverlay*> (host.getChildComponent (i)))
                overlay->close();
    }

    juce::String noticeTitle()
    {
        auto* notice = topDialog<OrvOK>();
        return notice != nullptr ? notice->getDialogTitle() : juce::String();
    }

    juce::File user (const juce::String& name) const { return root.getChildFile ("User").getChildFile (name); }

    void writeUserPreset (const juce::String& name)
    {
        ASSERT_TRUE (orvLAB::presets::savePreset (provider.processor, root, "User/" + name, true,
                                                  userIrSlotsFromProcessor (provider.processor)));
    }

    // Every entry below the root with its bytes, hidden ones included (FolderState.h).
    juce::StringArray folderState() const { return presettest::folderState (root); }
    // One entry as folderState lists it.
    juce::String entryOf (const juce::String& path) const { return path + " " + describeEntry (root.getChildFile (path)); }

    juce::String barText() const { return controller->getBar()->getDisplayedText(); }
};
} // namespace presettest
