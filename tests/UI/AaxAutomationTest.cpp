// AAX automation support, with the wrapper type forced to AAX before the processor is built.
#include "EditorTestSupport.h"

#include "UI/ParameterAttachments.h"

using namespace edtest;

namespace
{
using orv::platform::Key;

struct AaxFixture : ::testing::Test
{
    AaxFixture()
    {
        // The base constructor reads this setting, so it must be in place before the processor
        // exists. It goes back to undefined straight after, or a processor built by a later test
        // would also count as AAX.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
        processor = std::make_unique<OrvVixAmpAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        editor = std::make_unique<OrvVixAmpAudioProcessorEditor> (*processor);
        editor->setVisible (true); // as a host shows it: hit tests need a visible editor
    }
    // The override is global, so held keys would otherwise carry over into the next test.
    ~AaxFixture() override { orv::platform::setKeyStateOverride ({}); }

    void holdKeys (std::initializer_list<Key> keys)
    {
        // A copy is captured because the array behind an initializer_list ends with the call,
        // while the override is asked later. Each call replaces the whole set of held keys.
        std::vector<Key> held (keys);
        orv::platform::setKeyStateOverride ([held] (Key k) { return std::find (held.begin(), held.end(), k) != held.end(); });
    }

    int indexOf (const char* id) { return processor->getValueTreeState().getParameter (id)->getParameterIndex(); }

    // A press on the shield at a point of the editor.
    int chordClickAt (juce::Point<int> p)
    {
        // The press goes straight to the shield without asking hitTest, so a test can also see
        // what is recorded where hitTest would have let the click through.
        auto* shield = editor->getShield();
        shield->mouseDown (mouseEvent (*shield, p.toFloat(), leftButton()));
        return editor->getControlParameterIndex (*shield);
    }

    // Members are destroyed in reverse order: the editor goes before the processor it refers to,
    // and the data folder outlives both.
    testutil::ScopedAppDataFolder appData;
    std::unique_ptr<OrvVixAmpAudioProcessor> processor;
    std::unique_ptr<OrvVixAmpAudioProcessorEditor> editor;
};
} // namespace

TEST_F (AaxFixture, ControlsCarryTheirParameterIndex)
{
    ASSERT_EQ (processor->wrapperType, juce::AudioProcessor::wrapperType_AAX);
    const auto& props = editor->getGateKnob().getProperties();
    EXPECT_EQ ((int) props[orvAaxAutomationParameter], indexOf ("gateThreshold"));
    EXPECT_EQ ((int) editor->getTabButton (2).getProperties()[orvAaxAutomationParameter], indexOf ("tabBypassCab"));
    EXPECT_EQ ((int) editor->getMonoStereoButton().getProperties()[orvAaxAutomationParameter], indexOf ("monoStereoMode"));

    // Rebinding through the factory re-tags; a parameter that is not automatable gets no tag.
    juce::Slider slider;
    auto attachment = makeSliderAttachmentUnique (processor->getValueTreeState(), "inputGain", slider);
    EXPECT_EQ ((int) slider.getProperties()[orvAaxAutomationParameter], indexOf ("inputGain"));
    for (auto* p : processor->getParameters())
        if (! p->isAutomatable())
        {
            // The slider still carries the inputGain tag here, so the new attachment must remove
            // it, not merely leave it unset. One such parameter is enough.
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            attachment = makeSliderAttachmentUnique (processor->getValueTreeState(), ranged->getParameterID(), slider);
            EXPECT_FALSE (slider.getProperties().contains (orvAaxAutomationParameter)) << ranged->getParameterID();
            break;
        }
}

TEST_F (AaxFixture, ChordClickRecordsTheIndexUnderThePointer)
{
    const auto gate = editor->getGateKnob().getBounds().getCentre();
    holdKeys ({ Key::control, Key::leftSuper, Key::leftMouse });
    EXPECT_EQ (isAaxAutomationChord(), 1);
    EXPECT_TRUE (editor->getShield()->hitTest (gate.x, gate.y));
    EXPECT_EQ (chordClickAt (gate), indexOf ("gateThreshold"));

    // Adding Alt gives 2 instead of 1, the right Win key counts like the left, and the recorded
    // index stays the same.
    holdKeys ({ Key::control, Key::rightSuper, Key::alt, Key::leftMouse });
    EXPECT_EQ (isAaxAutomationChord(), 2);
    EXPECT_EQ (chordClickAt (gate), indexOf ("gateThreshold"));

    holdKeys ({ Key::control, Key::leftSuper, Key::shift, Key::leftMouse });
    EXPECT_FALSE (editor->getShield()->hitTest (gate.x, gate.y)) << "Shift lets the click through";
    // The press before this one recorded the gate's index, so -1 shows that a refused press
    // overwrites the old value.
    EXPECT_EQ (chordClickAt (gate), -1);

    holdKeys ({ Key::control, Key::leftMouse });
    EXPECT_FALSE (editor->getShield()->hitTest (gate.x, gate.y)) << "no chord without the Win key";
}

TEST_F (AaxFixture, NotOnTextFieldsDisabledControlsOrDisabledPanels)
{
    holdKeys ({ Key::control, Key::leftSuper, Key::leftMouse });
    auto* page = editor->getPage (editor->getCurrentTab());

    juce::TextEditor field;
    // The field gets a valid tag, so that a refusal can come only from its being a text editor.
    field.getProperties().set (orvAaxAutomationParameter, indexOf ("inputGain"));
    field.setBounds (10, 10, 100, 30);
    page->addAndMakeVisible (field);
    const auto inField = page->getPosition() + juce::Point<int> (20, 20);
    EXPECT_FALSE (editor->getShield()->hitTest (inField.x, inField.y));

    auto& gate = editor->getGateKnob();
    gate.setEnabled (false);
    EXPECT_EQ (chordClickAt (gate.getBounds().getCentre()), -1);
    gate.setEnabled (true);

    juce::Component panel;
    juce::Slider inner;
    panel.setBounds (200, 10, 100, 100);
    inner.setBounds (0, 0, 100, 100);
    inner.getProperties().set (orvAaxAutomationParameter, indexOf ("outputGain"));
    panel.addAndMakeVisible (inner);
    page->addAndMakeVisible (panel);
    // Page point (250, 50) lies at (50, 40) inside the panel, whose whole area the slider fills.
    const auto inPanel = page->getPosition() + juce::Point<int> (250, 50);
    EXPECT_EQ (chordClickAt (inPanel), indexOf ("outputGain"));
    // In JUCE a component counts as enabled only if its parents are too, so inner is refused
    // although its own flag is still set.
    panel.setEnabled (false);
    EXPECT_EQ (chordClickAt (inPanel), -1);

    // With the panel enabled again after this, the tag alone decides: hitTest still accepts the
    // point, and the bad index shows only in the result of the press.
    inner.getProperties().set (orvAaxAutomationParameter, 100000);
    panel.setEnabled (true);
    EXPECT_TRUE (editor->getShield()->hitTest (inPanel.x, inPanel.y)) << "caught, but";
    EXPECT_EQ (chordClickAt (inPanel), -1) << "an index beyond the list records -1";
    page->removeChildComponent (&panel);
    page->removeChildComponent (&field);
}

TEST_F (AaxFixture, ShieldStaysOnTop)
{
    // JUCE keeps children in back-to-front order, so the last one is in front; each overlay opened
    // below, and even a plain child added late, must end up beneath the shield.
    auto topmost = [this] { return editor->getChildren().getLast(); };
    EXPECT_EQ (topmost(), editor->getShield());
    editor->toggleTuner();
    EXPECT_EQ (topmost(), editor->getShield());
    editor->toggleInfoCard();
    EXPECT_EQ (topmost(), editor->getShield());
    editor->showMessage ("t", "m", {});
    EXPECT_EQ (topmost(), editor->getShield());
    juce::Component late;
    editor->addAndMakeVisible (late);
    EXPECT_EQ (topmost(), editor->getShield());
    editor->removeChildComponent (&late);
    EXPECT_EQ (editor->getShield()->getBounds(), editor->getLocalBounds());
}

TEST (AaxOutside, NoShieldNoPropertyAndMinusOne)
{
    testutil::ScopedAppDataFolder appData;
    // Built with the undefined wrapper type that AaxFixture restores, hence no shield and no tags.
    OrvVixAmpAudioProcessor processor;
    OrvVixAmpAudioProcessorEditor editor (processor);
    EXPECT_EQ (editor.getShield(), nullptr);
    EXPECT_FALSE (editor.getGateKnob().getProperties().contains (orvAaxAutomationParameter));
    EXPECT_FALSE (editor.getTabButton (0).getProperties().contains (orvAaxAutomationParameter));
    EXPECT_EQ (editor.getControlParameterIndex (editor.getGateKnob()), -1);
}
