/*
 * Holds the plug-in's editor in a native window, remembers the window's position and lets the
 * editor's own size limits rule the resizing. The constrainer works on window bounds but asks the
 * editor's constrainer, after taking off the frame and the banner. The window owns the plug-in
 * holder and routes its recording callbacks to the content component. The position and the
 * recordings folder live in the holder's settings, which may be null.
 */
#include "Standalone/StandaloneWindow.h"

#include "Platform/Platform.h"
#include "Standalone/StandaloneMessageDialog.h"

namespace juce::orvvix_standalone
{
// Strips the border, lets the wrapped constrainer decide the size and puts the border back. The
// edge opposite a dragged one must stand still. Take 16 pixels of side borders and an editor at
// least 640 wide: dragging the left edge of a 656 wide window from 100 to 140 asks for 616, gets
// 656 back, and withRightX (756) moves it to 100 again.
void DecoratorConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                        const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                                        bool stretchingBottom, bool stretchingRight)
{
    auto* wrapped = getWrappedConstrainer();
    if (wrapped == nullptr)
    {
        juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft,
                                                       stretchingBottom, stretchingRight);
        return;
    }
    const auto border = getAdditionalBorder();
    const auto requested = bounds;
    border.subtractFrom (bounds);
    wrapped->checkBounds (bounds, border.subtractedFrom (previous), limits, stretchingTop, stretchingLeft,
                          stretchingBottom, stretchingRight);
    border.addTo (bounds);
    // The size is the wrapped constrainer's, but the position stays as requested unless an edge is
    // pinned below.
    bounds = bounds.withPosition (requested.getPosition());
    if (stretchingTop && ! stretchingBottom)
        bounds = bounds.withBottomY (previous.getBottom());
    if (! stretchingTop && stretchingBottom)
        bounds = bounds.withY (previous.getY());
    if (stretchingLeft && ! stretchingRight)
        bounds = bounds.withRightX (previous.getRight());
    if (! stretchingLeft && stretchingRight)
        bounds = bounds.withX (previous.getX());
}

juce::ComponentBoundsConstrainer* DecoratorConstrainer::getWrappedConstrainer() const
{
    if (content == nullptr || content->getEditor() == nullptr)
        return nullptr;
    return content->getEditor()->getConstrainer();
}

juce::BorderSize<int> DecoratorConstrainer::getAdditionalBorder() const
{
    if (content == nullptr || window == nullptr)
        return {};
    juce::BorderSize<int> frame;
    // The peer may not know its frame size yet; the frame then counts as zero.
    if (auto* peer = window->getPeer())
        if (const auto size = peer->getFrameSizeIfPresent())
            frame = *size;
    return frame.addedTo (window->getContentComponentBorder())
                .addedTo (juce::BorderSize<int> (StandaloneContent::bannerHeight, 0, 0, 0));
}

//==============================================================================
OrvStandaloneWindow::OrvStandaloneWindow (const juce::String& title, juce::Colour background,
                                          std::unique_ptr<OrvStandalonePluginHolder> holder)
    : juce::DocumentWindow (title, background, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      pluginHolder (std::move (holder))
{
    decoratorConstrainer.window = this;
    setConstrainer (&decoratorConstrainer);
    setUsingNativeTitleBar (true);

    auto* content = new StandaloneContent (*this);
    // Set before the content goes in, so the constrainer can reach it from the first resize on.
    decoratorConstrainer.content = content;
    setContentOwned (content, true);

    // Comes after the content has given the window its size, which initialBounds reads.
    setBoundsConstrained (initialBounds());

    if (auto* editor = pluginHolder->processor->getActiveEditor())
        setResizable (editor->isResizable(), false);

    // A callback may come when the window is gone, or when it has already dropped its content
    // during destruction, hence both checks.
    juce::Component::SafePointer<OrvStandaloneWindow> safeThis (this);
    pluginHolder->onRecordingError = [safeThis] (const juce::String& message)
    {
        if (safeThis != nullptr)
            if (auto* c = safeThis->getContent())
                c->showMessageDialog ("Recording error", message);
    };
    pluginHolder->onRecordingFinished = [safeThis] (int takeNumber)
    {
        if (safeThis != nullptr)
            if (auto* c = safeThis->getContent())
                c->banner.showTakeSaved (takeNumber);
    };
}

// The order matters. The position is written while the settings exist, and the overlay closes
// early because its panel refers to the holder. Audio stops before the editor goes, the
// constrainer forgets the content before that is deleted, and the content with its editor is
// deleted before the holder with the processor.
OrvStandaloneWindow::~OrvStandaloneWindow()
{
    if (auto* settings = pluginHolder->settings.get())
    {
        settings->setValue ("windowX", getX());
        settings->setValue ("windowY", getY());
    }
    if (auto* content = getContent())
        content->closeSettingsOverlay();
    pluginHolder->stopPlaying();
    decoratorConstrainer.content = nullptr;
    clearContentComponent();
    pluginHolder = nullptr;
    recordingsFolderChooser = nullptr;
}

// A saved position counts only if both parts are stored, and is then pulled into the user area of
// the display that suits it. In an area from 0 to 1920, a window 1000 wide saved at 1500 moves to
// 920; one 2200 wide gets 0, which keeps its left edge in view. Otherwise the window is centred on
// the primary display.
juce::Rectangle<int> OrvStandaloneWindow::initialBounds() const
{
    const int w = getWidth(), h = getHeight();
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (displays.displays.isEmpty())
        return { 0, 0, w, h };

    if (auto* settings = pluginHolder->settings.get())
    {
        const int x = settings->getIntValue ("windowX", unsetPosition);
        const int y = settings->getIntValue ("windowY", unsetPosition);
        if (x != unsetPosition && y != unsetPosition)
        {
            const auto area = displays.getDisplayForRect ({ x, y, w, h })->userArea;
            return { juce::jmin (juce::jmax (x, area.getX()), juce::jmax (area.getX(), area.getRight() - w)),
                     juce::jmin (juce::jmax (y, area.getY()), juce::jmax (area.getY(), area.getBottom() - h)), w, h };
        }
    }
    const auto primary = displays.getPrimaryDisplay()->userArea;
    return { primary.getX() + primary.getWidth() / 2 - w / 2, primary.getY() + primary.getHeight() / 2 - h / 2, w, h };
}

// The holder's destructor stores the device state but not the plug-in state, so that is stored
// here, before quitting.
void OrvStandaloneWindow::closeButtonPressed()
{
    pluginHolder->savePluginState();
    juce::JUCEApplicationBase::quit();
}

StandaloneContent* OrvStandaloneWindow::getContent() const
{
    return dynamic_cast<StandaloneContent*> (getContentComponent());
}

juce::File OrvStandaloneWindow::getRecordingsFolder() const
{
    auto* settings = pluginHolder->settings.get();
    if (settings == nullptr)
        return {};
    const auto path = settings->getValue ("recordingsFolderPath");
    // Only an absolute path names a folder; anything else counts as none.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

// A stored folder that was deleted or sits on an unplugged drive fails here, though its path stays
// in the settings.
bool OrvStandaloneWindow::hasValidRecordingsFolder() const
{
    const auto folder = getRecordingsFolder();
    return folder != juce::File() && folder.isDirectory();
}

void OrvStandaloneWindow::promptForRecordingsFolder (std::function<void (bool)> completion)
{
    auto start = getRecordingsFolder();
    if (start == juce::File())
        start = orv::platform::documentsFolder().getChildFile ("orvVIX").getChildFile ("Recordings");
    // Created beforehand so that the chooser can open in it; it remains if the user cancels.
    if (! start.exists())
        start.createDirectory();

    // Kept as a member because launchAsync returns at once and the chooser must live until its
    // callback.
    recordingsFolderChooser = std::make_unique<juce::FileChooser> ("Choose orvVIX recordings folder", start,
                                                                   juce::String(), true);
    juce::Component::SafePointer<OrvStandaloneWindow> safeThis (this);
    recordingsFolderChooser->launchAsync (juce::FileBrowserComponent::openMode
                                              | juce::FileBrowserComponent::canSelectDirectories,
                                          [safeThis, completion] (const juce::FileChooser& chooser)
                                          {
                                              if (safeThis != nullptr)
                                                  safeThis->recordingsFolderChosen (chooser.getResult(), completion);
                                          });
}

// Calls completion once, if there is one. The prompted flag is set even on a cancel, which arrives
// as an empty path; a choice that does not end in a directory leaves the stored path as it was.
void OrvStandaloneWindow::recordingsFolderChosen (const juce::File& result, const std::function<void (bool)>& completion)
{
    auto* settings = pluginHolder->settings.get();
    if (settings != nullptr)
        settings->setValue ("recordingsFolderPrompted", true);

    if (result.getFullPathName().isNotEmpty())
    {
        if (! result.exists())
            result.createDirectory();
        if (result.isDirectory())
        {
            if (settings != nullptr)
                settings->setValue ("recordingsFolderPath", result.getFullPathName());
            if (completion)
                completion (true);
            return;
        }
    }
    if (completion)
        completion (false);
}
} // namespace juce::orvvix_standalone
