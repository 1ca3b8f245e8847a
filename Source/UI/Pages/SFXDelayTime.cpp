// The rack's delay time knob: one knob, two parameters. While "delayRackSync" is on it steps
// through the 14 divisions of "delayRackDivision", otherwise it covers "delayRackTime" with
// that parameter's skew. There is no attachment: the knob is bound by hand here.
#include "UI/Pages/SFXView.h"

#include "UI/AaxAutomation.h"
#include "UI/Pages/PageCommon.h"
#include "UI/Pages/PageLayout.h"

namespace lay = orvLAB::ui::layout;

namespace
{
// The normalised default (the typed parameters hide the base class's getter).
float defaultOf (const juce::AudioProcessorParameter& parameter)
{
    return parameter.getDefaultValue();
}
} // namespace

void SFXView::bindDelayTimeKnob()
{
    auto& state = processor.getValueTreeState();
    // Either cast gives null if the parameter is missing or of another type;
    // refreshDelayTimeKnob() then does not bind the knob to it.
    timeParameter = dynamic_cast<juce::AudioParameterFloat*> (state.getParameter ("delayRackTime"));
    divisionParameter = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter ("delayRackDivision"));

    // Wraps the handler already installed instead of replacing it. The parameter is written first,
    // so the earlier handler sees the new value. Calling this method twice would nest the wrappers
    // and begin two gestures per drag.
    delayTime.onValueChange = [this, previous = delayTime.onValueChange]
    {
        writeDelayTime();
        if (previous)
            previous();
    };
    delayTime.onDragStart = [this, previous = delayTime.onDragStart]
    {
        if (previous)
            previous();
        // The parameter is looked up when the drag starts and again when it ends. Both lookups
        // agree because refreshDelayTimeKnob() leaves the binding alone while the knob is held.
        if (auto* parameter = boundTimeParameter())
            parameter->beginChangeGesture();
    };
    delayTime.onDragEnd = [this, previous = delayTime.onDragEnd]
    {
        if (previous)
            previous();
        if (auto* parameter = boundTimeParameter())
            parameter->endChangeGesture();
    };
    delaySync->toggle.onClick = [this] { refreshDelayTimeKnob(); };
    // Sends the knob's mouse events to this view's mouseUp() as well; JUCE calls the knob's own
    // handler first.
    delayTime.addMouseListener (this, false);
}

juce::RangedAudioParameter* SFXView::boundTimeParameter() const noexcept
{
    // Goes by the stored binding, not the sync parameter, so a sync change during a drag does not
    // redirect the drag.
    switch (binding)
    {
        case TimeBinding::division: return divisionParameter;
        case TimeBinding::time: return timeParameter;
        case TimeBinding::none: break;
    }
    return nullptr;
}

// Needs a non-null divisionParameter; callers make sure of that first. With 14 choices, a
// normalised default of 3/13 converts back to index 3.
int SFXView::defaultDivisionIndex() const
{
    const int last = juce::jmax (0, divisionParameter->choices.size() - 1);
    const float plain = divisionParameter->convertFrom0to1 (defaultOf (*divisionParameter));
    return juce::jlimit (0, last, juce::roundToInt (plain));
}

void SFXView::refreshDelayTimeKnob()
{
    auto& state = processor.getValueTreeState();
    const bool sync = orvLAB::ui::pages::isOn (state, "delayRackSync");
    // Done before the held check, so the automation tag follows sync even when the knob's binding
    // has to wait.
    tagControlForAaxAutomation (delayTime, state, sync ? "delayRackDivision" : "delayRackTime");
    if (orvLAB::ui::pages::isHeld (delayTime))
        return; // a drag keeps the binding it started with

    if (sync && divisionParameter != nullptr)
    {
        const int last = juce::jmax (0, divisionParameter->choices.size() - 1);
        // The range is set before the value, since the slider clamps values to its current range.
        // Fourteen choices give 0 to 13 in steps of 1.
        delayTime.setRange (0.0, (double) last, 1.0);
        // setRange() keeps the slider's earlier skew, so the curve left from the time binding has
        // to be reset to linear.
        delayTime.setSkewFactor (1.0, false);
        // Without a notification, onValueChange does not write the value back to the parameter it
        // came from.
        delayTime.setValue ((double) juce::roundToInt ((float) divisionParameter->getIndex()), juce::dontSendNotification);
        delayTime.setDoubleClickReturnValue (true, (double) defaultDivisionIndex());
        binding = TimeBinding::division;
    }
    else if (! sync && timeParameter != nullptr)
    {
        const auto& range = timeParameter->getNormalisableRange();
        delayTime.setRange (range.start, range.end, range.interval);
        delayTime.setSkewFactor (range.skew, false);
        delayTime.setValue (timeParameter->get(), juce::dontSendNotification);
        // The slider wants a value in plain units here, so the normalised default is converted
        // through the range.
        delayTime.setDoubleClickReturnValue (true, range.convertFrom0to1 (defaultOf (*timeParameter)));
        binding = TimeBinding::time;
    }
    else
    {
        // With no binding the knob can still turn, but writeDelayTime() and the gesture handlers
        // do nothing.
        binding = TimeBinding::none;
    }
    delayTime.setRotaryParameters (lay::delayTimeStartAngle, lay::delayTimeEndAngle, true);
}

void SFXView::writeDelayTime()
{
    if (binding == TimeBinding::division && divisionParameter != nullptr)
    {
        const int last = juce::jmax (0, divisionParameter->choices.size() - 1);
        // The host is given a normalised value: with 14 choices, a knob at 5 becomes index 5 and
        // is sent as 5/13, about 0.385.
        const int index = juce::jlimit (0, last, juce::roundToInt (delayTime.getValue()));
        divisionParameter->setValueNotifyingHost (divisionParameter->convertTo0to1 ((float) index));
    }
    else if (binding == TimeBinding::time && timeParameter != nullptr)
    {
        const auto& range = timeParameter->getNormalisableRange();
        // Snapping comes first because it works in plain units, clamping to the range and its
        // interval; the result is then normalised with the skew.
        timeParameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue ((float) delayTime.getValue())));
    }
}

// An Alt-click without movement ends with the active parameter at its default, in one
// complete gesture, after the knob's own reactions to the click.
void SFXView::mouseUp (const juce::MouseEvent& event)
{
    // The view also receives mouse events of its own, so those not from the knob are dropped here.
    if (event.eventComponent != &delayTime || ! event.mods.isAltDown() || event.mouseWasDraggedSinceMouseDown())
        return;
    auto* parameter = boundTimeParameter();
    if (parameter == nullptr)
        return;
    float plainDefault = 0.0f;
    if (binding == TimeBinding::division)
        plainDefault = (float) defaultDivisionIndex();
    else
    {
        // A non-null parameter that is not the division means the time binding, so timeParameter
        // is valid here.
        const auto& range = timeParameter->getNormalisableRange();
        plainDefault = juce::jlimit (range.start, range.end, range.convertFrom0to1 (defaultOf (*timeParameter)));
    }
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainDefault));
    parameter->endChangeGesture();
    // There is no attachment to move the knob after the parameter changes, so it is set by hand,
    // silently to avoid a second write outside the gesture.
    delayTime.setValue (plainDefault, juce::dontSendNotification);
    delayTime.repaint();
}
