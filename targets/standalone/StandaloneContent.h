#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The standalone window's content: the instrument's editor (or the
// framework's generic editor for a processor without one), sized to the
// editor. When the editor changes its own size the content follows it; when
// the window is resized the editor is given the window's inner size, through
// its own constrainer.
//
// The instrument has no audio input, so there is no feedback loop to warn of
// and no notice above the editor.
//
// Message thread only.
class StandaloneContent : public juce::Component,
                          private juce::ComponentListener
{
public:
    explicit StandaloneContent (juce::AudioProcessor& processor);
    ~StandaloneContent() override;

    void resized() override;

    // The editor's constrainer, which the window's size is checked against.
    juce::ComponentBoundsConstrainer* getEditorConstrainer() const;
    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    juce::Rectangle<int> getSizeToContainEditor() const;

    juce::AudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool preventResizingEditor = false;

    JUCE_DECLARE_NON_COPYABLE (StandaloneContent)
};
