/*
 * Builds a card of twelve note buttons that are reused for whichever octave is shown. The
 * constructor wires the buttons and ends in refresh(), which the octave buttons call again after
 * each step; it limits the octave, then sets texts, enabled states and the lit note from it. Note
 * and rest buttons both go through pick(), which closes the card and hands the value on. The
 * current note is an absolute note number, while the value passed on counts from the lowest note.
 */
#include "toolkit/PhoneNotePicker.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include "toolkit/NoteName.h"
#include "toolkit/Theme.h"

void PhoneNotePicker::show (juce::Component& anchor, int lowestNote, int noteRange, int currentNote,
                            std::function<void (int)> onPick)
{
    auto* picker = new PhoneNotePicker (lowestNote, noteRange, currentNote, std::move (onPick));
    picker->present (anchor);
}

PhoneNotePicker::PhoneNotePicker (int lowest, int range, int current, std::function<void (int)> picked)
    : lowestNote (lowest), noteRange (range), currentNote (current),
      shownOctave (current / 12), onPick (std::move (picked))
{
    setComponentID (componentId);

    title.setText ("Note", juce::dontSendNotification);
    title.setFont (makeRomanFont (20.0f));
    title.setJustificationType (juce::Justification::centred);
    octaveLabel.setFont (makeTextFont (15.0f));
    octaveLabel.setJustificationType (juce::Justification::centred);

    for (auto* c : std::initializer_list<juce::Component*> { &title, &octaveLabel, &octaveDown, &octaveUp, &rest, &done })
        addAndMakeVisible (c);

    octaveDown.onClick = [this] { --shownOctave; refresh(); };
    octaveUp.onClick = [this] { ++shownOctave; refresh(); };
    rest.onClick = [this] { pick (-1); };
    done.onClick = [this] { close(); };

    for (int i = 0; i < 12; ++i)
    {
        auto& button = notes[(size_t) i];
        addAndMakeVisible (button);
        // With lowest note 36 and octave 4 shown, the third button (i = 2) gives 48 + 2 - 36 = 14.
        button.onClick = [this, i] { pick (shownOctave * 12 + i - lowestNote); };
    }

    refresh();
}

void PhoneNotePicker::refresh()
{
    const int lowestOctave = lowestNote / 12;
    const int highestOctave = (lowestNote + noteRange) / 12;
    // The octave buttons and the constructor set the octave unchecked and rely on this limit. A
    // current note of -1 divides to octave 0, is raised to the lowest octave if need be, and
    // lights no button.
    shownOctave = juce::jlimit (lowestOctave, juce::jmax (lowestOctave, highestOctave), shownOctave);

    // Note 60 lies in octave 60 / 12 = 5, so 5 is labelled middleCOctave and the others count from
    // there.
    octaveLabel.setText ("Octave " + juce::String (shownOctave - 60 / 12 + middleCOctave), juce::dontSendNotification);
    octaveDown.setEnabled (lowestOctave < shownOctave);
    octaveUp.setEnabled (shownOctave < highestOctave);

    for (int i = 0; i < 12; ++i)
    {
        const int note = shownOctave * 12 + i;
        auto& button = notes[(size_t) i];
        button.setButtonText (noteName (note));
        // An end octave may be only partly allowed: for notes 36 to 60, octave 5 enables its first
        // button alone.
        button.setEnabled (lowestNote <= note && note <= lowestNote + noteRange);
        button.setToggleState (note == currentNote, juce::dontSendNotification);
    }
}

void PhoneNotePicker::pick (int value)
{
    closeThenCall (onPick, value);
}

void PhoneNotePicker::resized()
{
    // The full height of 252 is 16 of margin, two 44 rows each with a gap of 4, and note rows of
    // 48, 48 and 44.
    placeCard (juce::jmin (roomWidth(), 400), juce::jmin (roomHeight(), 252));

    const int iw = juce::jmax (card.getWidth() - 16, 0);
    const int ih = juce::jmax (card.getHeight() - 16, 0);
    const int left = card.getX() + 8;
    const int top = card.getY() + 8;

    const int r1 = juce::jmin (ih, 44);
    const int doneWidth = juce::jmin (iw, 64);
    // Done takes its width first, so on a narrow card Rest shrinks before it.
    const int restWidth = juce::jmin (iw - doneWidth, 64);
    done.setBounds (left + iw - doneWidth, top, doneWidth, r1);
    rest.setBounds (left, top, restWidth, r1);
    title.setBounds (left + restWidth, top, iw - restWidth - doneWidth, r1);
    const int g1 = juce::jmin (ih - r1, 4);

    const int y2 = top + r1 + g1;
    const int r2 = juce::jmin (ih - r1 - g1, 44);
    const int downWidth = juce::jmin (iw, 48);
    const int upWidth = juce::jmin (iw - downWidth, 48);
    octaveDown.setBounds (left, y2, downWidth, r2);
    octaveUp.setBounds (left + iw - upWidth, y2, upWidth, r2);
    octaveLabel.setBounds (left + downWidth, y2, iw - downWidth - upWidth, r2);
    const int g2 = juce::jmin (ih - r1 - g1 - r2, 4);

    const int y0 = y2 + r2 + g2;
    const int column = iw / 4;

    for (int i = 0; i < 12; ++i)
        notes[(size_t) i].setBounds (left + (i % 4) * column, y0 + (i / 4) * 48, juce::jmax (column - 3, 0), 44);
}
