// snapshot: the real editor painted into a PNG, without a display.
#include "EditorSession.h"

#include "UI/PluginEditor.h"
#include "Presets/PresetController.h"

#include <iostream>

namespace cli
{
namespace
{
struct SnapshotOptions
{
    std::string out;
    int page = -1; // the page the state says
    std::string overlay = "none";
    SettingsOptions settings;
    int scale = 1;
    int settleMs = 800;
};

int parseInt (const std::string& text, const char* what)
{
    const juce::String s (text);
    if (s.isEmpty() || ! s.containsOnly ("0123456789"))
        fail (usage, juce::String (what) + " takes a whole number, not \"" + s + "\"");
    return s.getIntValue();
}

SnapshotOptions parse (Args& args)
{
    SnapshotOptions o;
    while (! args.empty())
    {
        if (takeSettingsOption (args, o.settings))
            continue;
        const auto flag = args.next ("an option");
        if (flag == "--out")
            o.out = args.next ("--out");
        else if (flag == "--page")
            o.page = nextPageArgument (args);
        else if (flag == "--overlay")
        {
            o.overlay = args.next ("--overlay");
            if (o.overlay != "none" && o.overlay != "tuner" && o.overlay != "presets" && o.overlay != "save-prompt")
                fail (usage, "--overlay takes none, tuner, presets or save-prompt, not \"" + juce::String (o.overlay) + "\"");
        }
        else if (flag == "--scale")
        {
            o.scale = parseInt (args.next ("--scale"), "--scale");
            if (o.scale != 1 && o.scale != 2)
                fail (usage, "--scale takes 1 or 2");
        }
        else if (flag == "--settle-ms")
            o.settleMs = parseInt (args.next ("--settle-ms"), "--settle-ms");
        else
            fail (usage, "unknown option \"" + juce::String (flag) + "\"");
    }
    if (o.out.empty())
        fail (usage, "snapshot needs --out FILE.png");
    return o;
}
// The preset overlays open last: without a window JUCE closes a call-out box about 200 ms
// after it opened, so the popup's fade is ended at once and the editor painted right away.
bool openPresetOverlay (OrvVixAmpAudioProcessorEditor& editor, const std::string& overlay)
{
    auto* controller = editor.getPresetController();
    if (overlay == "presets")
    {
        controller->buildPresetMenu();
        auto* box = controller->getPopupCallout();
        if (box == nullptr)
            return false;
        juce::Desktop::getInstance().getAnimator().cancelAnimation (box, true);
        return true;
    }
    if (overlay == "save-prompt")
    {
        controller->showSavePrompt();
        // The prompt selects its text on the next turn of the message loop.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }
    return true;
}
} // namespace

int runSnapshot (Args& args)
{
    const auto o = parse (args);

    EditorSession session (o.settings);
    session.steadyTone = o.overlay == "tuner";
    session.feed (1.0);

    auto editor = std::make_unique<OrvVixAmpAudioProcessorEditor> (session.processor());
    if (o.page >= 0)
        editor->selectTab (o.page);
    if (o.overlay == "tuner" && editor->getTunerOverlay() == nullptr)
        editor->toggleTuner();

    session.startRealTimeFeed();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (o.settleMs);
    session.stopRealTimeFeed();
    editor->timerCallback(); // the last levels, as the next tick would show them
    if (! openPresetOverlay (*editor, o.overlay))
        fail (refused, "the " + juce::String (o.overlay) + " overlay did not open");

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, (float) o.scale);
    editor.reset();

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (o.out)));
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! image.isValid() || ! png.writeImageToStream (image, stream))
        fail (refused, "cannot write \"" + juce::String (o.out) + "\"");
    return ok;
}
} // namespace cli
