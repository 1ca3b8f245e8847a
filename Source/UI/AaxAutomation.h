// AAX automation support: under the AAX wrapper only, a transparent shield over the editor
// catches the host's Ctrl+Win click chord, finds the automatable parameter under the point
// and reports its index through getControlParameterIndex. Message thread only.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The component property that holds a control's parameter index (AAX only).
extern const juce::Identifier orvAaxAutomationParameter;

// 0 when the chord is not held; 1 for Ctrl+Win; 2 for Ctrl+Win+Alt. Shift or the right or
// middle mouse button cancels it.
int isAaxAutomationChord();

// Under AAX: sets the control's property to the index of `parameterID` when that parameter
// exists and is automatable (and removes a stale one first). Elsewhere: nothing.
void tagControlForAaxAutomation (juce::Component& control, juce::AudioProcessorValueTreeState& state,
                                 const juce::String& parameterID);

namespace orvAaxAutomation
{
// Controls that work out the parameter under a point themselves.
class ParameterHitTest
{
public:
    virtual ~ParameterHitTest() = default;
    // Point in the implementing component's coordinates; -1 when no parameter is there.
    virtual int getParameterIndexAt (juce::Point<int> point) = 0;
};

class Editor : public juce::AudioProcessorEditor
{
public:
    explicit Editor (juce::AudioProcessor& processor);
    ~Editor() override;

    int getControlParameterIndex (juce::Component& component) override;

    class GestureShield;
    GestureShield* getShield() const noexcept { return shield.get(); }

private:
    std::unique_ptr<GestureShield> shield;
};

class Editor::GestureShield : public juce::Component, private juce::ComponentListener
{
public:
    explicit GestureShield (Editor& owner);
    ~GestureShield() override;

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& event) override;

    // The parameter under a point in the shield's coordinates: found, and its index (-1 when
    // found but not a valid automatable parameter).
    bool findAutomatableParameterAt (juce::Point<int> point, int& index);

    int recordedIndex = -1;

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override;
    void componentChildrenChanged (juce::Component&) override;

    Editor& owner;
    bool hitTesting = false;
    bool raising = false;
};
} // namespace orvAaxAutomation
