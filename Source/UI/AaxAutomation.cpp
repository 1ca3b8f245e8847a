/*
 * Lets the host learn which parameter lies under a chord click without the control beneath
 * reacting. Tagging stores a parameter index in a control's properties; at click time the shield
 * looks up the component under the point and walks up its parents until one supplies an index.
 * JUCE asks hitTest first, which only decides whether the shield takes the click, then mouseDown
 * repeats the search and keeps the result in recordedIndex. getControlParameterIndex then hands
 * that value out, for the shield alone.
 */
#include "UI/AaxAutomation.h"

#include "Platform/Platform.h"

const juce::Identifier orvAaxAutomationParameter ("orvAaxAutomationParameter");

namespace
{
bool isAaxWrapper (const juce::AudioProcessor& processor)
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_AAX;
}

// Restores a bool to its value on entry, whichever way the scope is left.
struct ScopedFlag
{
    // The old value is saved in the initialiser, before the body sets the flag, so a nested guard
    // puts back true, not false.
    explicit ScopedFlag (bool& f) : flag (f), saved (f) { flag = true; }
    ~ScopedFlag() { flag = saved; }
    bool& flag;
    bool saved;
};
} // namespace

int isAaxAutomationChord()
{
    using orv::platform::Key;
    using orv::platform::isKeyDown;
    const bool super = isKeyDown (Key::leftSuper) || isKeyDown (Key::rightSuper);
    if (! isKeyDown (Key::control) || ! super || isKeyDown (Key::shift)
        || isKeyDown (Key::rightMouse) || isKeyDown (Key::middleMouse))
        return 0;
    return isKeyDown (Key::alt) ? 2 : 1;
}

void tagControlForAaxAutomation (juce::Component& control, juce::AudioProcessorValueTreeState& state,
                                 const juce::String& parameterID)
{
    if (! isAaxWrapper (state.processor))
        return;
    control.getProperties().remove (orvAaxAutomationParameter);
    if (auto* parameter = state.getParameter (parameterID); parameter != nullptr && parameter->isAutomatable())
        control.getProperties().set (orvAaxAutomationParameter, parameter->getParameterIndex());
}

namespace orvAaxAutomation
{
Editor::Editor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
{
    if (isAaxWrapper (p))
        shield = std::make_unique<GestureShield> (*this);
}

Editor::~Editor()
{
    shield.reset();
}

int Editor::getControlParameterIndex (juce::Component& component)
{
    return shield != nullptr && &component == shield.get() ? shield->recordedIndex : -1;
}

Editor::GestureShield::GestureShield (Editor& o) : owner (o)
{
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setAccessible (false);
    setAlwaysOnTop (true); // above the editor's tooltip window, which is always on top too
    // Added before the listener is registered, so adding the shield does not itself trigger
    // componentChildrenChanged.
    owner.addAndMakeVisible (this);
    setBounds (0, 0, owner.getWidth(), owner.getHeight());
    owner.addComponentListener (this);
}

Editor::GestureShield::~GestureShield()
{
    owner.removeComponentListener (this);
}

bool Editor::GestureShield::findAutomatableParameterAt (juce::Point<int> point, int& index)
{
    // While this is set the shield's own hitTest answers false, so getComponentAt finds the
    // control underneath instead of the shield.
    ScopedFlag guard (hitTesting);
    index = -1;
    const auto inOwner = owner.getLocalPoint (this, point);
    auto* hit = owner.getComponentAt (inOwner);
    if (hit == nullptr)
        return false;

    for (auto* c = hit; c != nullptr && c != &owner; c = c->getParentComponent())
        if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
            return false; // text fields keep their normal clicks

    bool found = false;
    for (auto* c = hit; c != nullptr; c = c->getParentComponent())
    {
        auto* parent = c->getParentComponent();
        // Reaching the editor means no ancestor supplied an index. A disabled control or parent
        // also ends the search, and the click goes through as usual.
        if (c == &owner || ! c->isEnabled() || (parent != nullptr && ! parent->isEnabled()))
            return false;
        // Tested before the property, so a component with both answers by point. Its -1 also ends
        // the walk and counts as found.
        if (auto* custom = dynamic_cast<ParameterHitTest*> (c))
        {
            index = custom->getParameterIndexAt (c->getLocalPoint (&owner, inOwner));
            found = true;
            break;
        }
        if (c->getProperties().contains (orvAaxAutomationParameter))
        {
            index = (int) c->getProperties()[orvAaxAutomationParameter];
            found = true;
            break;
        }
    }
    if (! found)
        return false;

    const auto& parameters = owner.processor.getParameters();
    // An unusable index becomes -1 but the result stays true, so the shield still swallows the
    // click. With 10 parameters, index 10 ends up here.
    if (index < 0 || index >= parameters.size() || ! parameters[index]->isAutomatable())
        index = -1;
    return true;
}

bool Editor::GestureShield::hitTest (int x, int y)
{
    // The left button must already be down, so hovering with the chord held still reaches the
    // controls.
    if (hitTesting || ! orv::platform::isKeyDown (orv::platform::Key::leftMouse) || isAaxAutomationChord() == 0
        || juce::Component::getCurrentlyModalComponent() != nullptr)
        return false;
    int index = -1;
    return findAutomatableParameterAt ({ x, y }, index);
}

void Editor::GestureShield::mouseDown (const juce::MouseEvent& event)
{
    // Cleared first, so a press that finds nothing cannot leave the previous click's index behind.
    recordedIndex = -1;
    if (isAaxAutomationChord() == 0)
        return;
    const auto& mods = event.mods;
    if (mods.isLeftButtonDown() && ! mods.isRightButtonDown() && ! mods.isMiddleButtonDown())
    {
        int index = -1;
        if (findAutomatableParameterAt (event.getPosition(), index))
            recordedIndex = index;
    }
}

void Editor::GestureShield::componentMovedOrResized (juce::Component&, bool, bool)
{
    setBounds (0, 0, owner.getWidth(), owner.getHeight());
}

void Editor::GestureShield::componentChildrenChanged (juce::Component&)
{
    // toFront reorders the editor's children, which calls this method again; the flag stops that
    // recursion.
    if (raising)
        return;
    ScopedFlag guard (raising);
    toFront (false);
}
} // namespace orvAaxAutomation
