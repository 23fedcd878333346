/*
 * Passes sizes both ways between the editor and this component. A resize from the window goes down
 * through resized(); a change by the editor comes up through componentMovedOrResized(), whose
 * setSize() can lead back into resized(), where preventResizingEditor limits it to placing the
 * editor.
 */
#include "targets/standalone/StandaloneContent.h"

StandaloneContent::StandaloneContent (juce::AudioProcessor& p)
    : processor (p),
      editor (p.hasEditor() ? p.createEditorIfNeeded() : new juce::GenericAudioProcessorEditor (p))
{
    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        // Called by hand, since the listener hears nothing of the size the editor already has.
        componentMovedOrResized (*editor, false, true);
        addAndMakeVisible (editor.get());
    }
}

StandaloneContent::~StandaloneContent()
{
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        // The processor keeps its own pointer to its active editor and must drop it before the
        // editor is deleted.
        processor.editorBeingDeleted (editor.get());
        editor = nullptr;
    }
}

void StandaloneContent::resized()
{
    if (editor == nullptr)
        return;

    // The editor may carry a transform (a scaled editor): its position is
    // given in its own coordinates.
    const auto r = getLocalBounds();
    const auto newPos = r.getTopLeft().toFloat().transformedBy (editor->getTransform().inverted());

    // For an editor scaled by 2, a content of 800 by 600 gives it bounds of 400 by 300.
    if (preventResizingEditor)
        editor->setTopLeftPosition (newPos.roundToInt());
    else
        editor->setBoundsConstrained (editor->getLocalArea (this, r.toFloat()).withPosition (newPos).toNearestInt());
}

juce::ComponentBoundsConstrainer* StandaloneContent::getEditorConstrainer() const
{
    return editor != nullptr ? editor->getConstrainer() : nullptr;
}

void StandaloneContent::componentMovedOrResized (juce::Component&, bool, bool)
{
    // The editor resized itself: the content takes its size, without handing
    // that size back to the editor.
    const juce::ScopedValueSetter<bool> scope (preventResizingEditor, true);

    if (editor != nullptr)
    {
        const auto rect = getSizeToContainEditor();
        setSize (rect.getWidth(), rect.getHeight());
    }
}

juce::Rectangle<int> StandaloneContent::getSizeToContainEditor() const
{
    return editor != nullptr ? getLocalArea (editor.get(), editor->getLocalBounds()) : juce::Rectangle<int>();
}
