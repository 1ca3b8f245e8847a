/*
 * Makes JUCE's parameter attachments and tags the same control for AAX, through one shared
 * template. The factories differ in control type and ownership: the plain ones hand out a raw
 * pointer that the caller has to own, the Unique ones return the unique_ptr.
 */
#include "UI/ParameterAttachments.h"

#include "UI/AaxAutomation.h"

namespace
{
// Attachment is named by the caller and Control is deduced from the argument. The attachment keeps
// a reference to the control, so it has to be destroyed first.
template <typename Attachment, typename Control>
std::unique_ptr<Attachment> makeTagged (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                                        Control& control)
{
    // Held by the unique_ptr while tagging, so a throwing tag never leaks the attachment.
    auto attachment = std::make_unique<Attachment> (state, parameterID, control);
    tagControlForAaxAutomation (control, state, parameterID);
    return attachment;
}
} // namespace

SliderAttachment* makeSliderAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                                        juce::Slider& slider)
{
    return makeTagged<SliderAttachment> (state, parameterID, slider).release();
}

std::unique_ptr<SliderAttachment> makeSliderAttachmentUnique (juce::AudioProcessorValueTreeState& state,
                                                              const juce::String& parameterID, juce::Slider& slider)
{
    return makeTagged<SliderAttachment> (state, parameterID, slider);
}

ButtonAttachment* makeButtonAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                                        juce::Button& button)
{
    // Ownership leaves the unique_ptr here; HiddenToggleSwitch puts the result straight into its
    // attachment member.
    return makeTagged<ButtonAttachment> (state, parameterID, button).release();
}

std::unique_ptr<ButtonAttachment> makeButtonAttachmentUnique (juce::AudioProcessorValueTreeState& state,
                                                              const juce::String& parameterID, juce::Button& button)
{
    return makeTagged<ButtonAttachment> (state, parameterID, button);
}
