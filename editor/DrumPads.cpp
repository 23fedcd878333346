/*
 * Turns mouse and touch positions over a strip of equal pads into note-ons and note-offs in a
 * shared keyboard state, and paints the strip. The mouse handlers reduce each event to a source
 * index and a position, then go through press, slide and release. These share one array, held,
 * with a slot per source: release reads it to know which note to end, and paint reads it to light
 * the pads. Hiding or destroying the strip empties the slots through the same release path.
 */
#include "editor/DrumPads.h"

#include <algorithm>

#include "toolkit/Theme.h"

// A pad's index here is also its place from the left, the value stored in held and the case
// paintIcon draws, so reordering rows means reordering PadIndex too.
const std::array<DrumPads::Pad, DrumPads::numPads> DrumPads::pads { {
    { "kick", 36 },
    { "rim", 37 },
    { "snare", 38 },
    { "l tom", 41 },
    { "c hat", 42 },
    { "h tom", 45 },
    { "o hat", 46 },
} };

namespace
{
enum PadIndex { kick, rim, snare, lowTom, closedHat, highTom, openHat };

constexpr float outline = 1.2f;
constexpr float detail = 0.6f;

void strokeCircle (juce::Graphics& g, juce::Point<float> centre, float radius, float thickness)
{
    g.drawEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre), thickness);
}
} // namespace

DrumPads::DrumPads (juce::MidiKeyboardState& state) : keyboardState (state)
{
    // Zero is a real pad (the kick), so an empty slot has to be -1.
    held.fill (-1);
}

// A pad held while the editor closes would leave its note on.
DrumPads::~DrumPads()
{
    releaseAll();
}

//==============================================================================
int DrumPads::sourceIndexOf (const juce::MouseEvent& e)
{
    // Sources numbered above 15 all share the last slot, where a new press ends the note before
    // it.
    return juce::jlimit (0, numSources - 1, e.source.getIndex());
}

int DrumPads::padAt (juce::Point<float> position) const
{
    const float pw = (float) getWidth() / (float) numPads;

    // Zero width must be caught before the division below, and a negative x before the cast, which
    // rounds toward zero and would turn -0.5 into pad 0.
    if (pw <= 0.0f || position.y < 0.0f || position.y >= (float) getHeight() || position.x < 0.0f)
        return -1;

    // On a strip 700 wide each pad is 100: x = 250 gives pad 2, while x = 700 gives 7, which is
    // past the end and becomes -1.
    const int pad = (int) (position.x / pw);
    return pad < numPads ? pad : -1;
}

void DrumPads::press (const juce::MouseEvent& e)
{
    press (sourceIndexOf (e), e.position);
}

void DrumPads::press (int source, juce::Point<float> position)
{
    const int pad = padAt (position);

    // Leaving before the release below is what keeps a note sounding when its source slides off
    // the pads.
    if (pad < 0)
        return;

    const int s = juce::jlimit (0, numSources - 1, source);
    // The old note must end before the slot is overwritten, or nothing would remember which note
    // to stop. Striking the same pad again thus sends its note-off first.
    release (s);

    // In a strip 80 high, a hit at y = 20 gives 0.75 * 0.65 + 0.35, about 0.84.
    const float velocity = juce::jlimit (0.0f, 1.0f, 1.0f - position.y / (float) juce::jmax (getHeight(), 1)) * 0.65f + 0.35f;
    keyboardState.noteOn (midiChannel, pads[(size_t) pad].note, velocity);
    held[(size_t) s] = pad;
    repaint();
}

void DrumPads::slide (int source, juce::Point<float> position)
{
    // A source holding nothing compares as -1, so dragging onto a pad from outside strikes it.
    // Movement within the held pad does not retrigger.
    if (padAt (position) != heldPad (source))
        press (source, position);
}

void DrumPads::release (int source)
{
    const int s = juce::jlimit (0, numSources - 1, source);
    const int pad = held[(size_t) s];

    if (pad < 0)
        return;

    // Emptied before the note-off, which calls the keyboard state's listeners at once: they
    // already see the slot free.
    held[(size_t) s] = -1;
    keyboardState.noteOff (midiChannel, pads[(size_t) pad].note, 0.0f);
    repaint();
}

int DrumPads::heldPad (int source) const
{
    return held[(size_t) juce::jlimit (0, numSources - 1, source)];
}

void DrumPads::releaseAll()
{
    // Empty slots are skipped by release, so running this twice, on hiding and again on
    // destruction, sends no second note-off.
    for (int s = 0; s < numSources; ++s)
        release (s);
}

void DrumPads::mouseDown (const juce::MouseEvent& e)
{
    press (e);
}

void DrumPads::mouseDrag (const juce::MouseEvent& e)
{
    slide (sourceIndexOf (e), e.position);
}

void DrumPads::mouseUp (const juce::MouseEvent& e)
{
    release (sourceIndexOf (e));
}

void DrumPads::visibilityChanged()
{
    if (! isVisible())
        releaseAll();
}

//==============================================================================
void DrumPads::paint (juce::Graphics& g)
{
    const auto& p = getPalette();
    const float h = (float) getHeight();
    const float pw = (float) getWidth() / (float) numPads;
    const auto nameFont = makeCapsFont (juce::jlimit (9.0f, 12.0f, 0.16f * h)).withExtraKerningFactor (0.08f);

    g.fillAll (p[0]);

    for (int i = 0; i < numPads; ++i)
    {
        const float x = (float) i * pw;
        // A pad stays lit while at least one source holds it.
        const bool isHeld = std::find (held.begin(), held.end(), i) != held.end();

        g.setColour (isHeld ? p[1] : p[0]);
        g.fillRect (juce::Rectangle<float> (x, 0.0f, pw, h));

        drawInsetPanel (g, { x + 1.5f, 1.5f, juce::jmax (pw - 3.0f, 0.0f), juce::jmax (h - 3.0f, 0.0f) }, 3.0f);

        if (isHeld)
        {
            g.setColour (p[6].withAlpha ((juce::uint8) 41));
            g.fillRect (juce::Rectangle<float> (x + 3.0f, 3.0f, juce::jmax (pw - 6.0f, 0.0f), juce::jmax (h - 6.0f, 0.0f)));
        }

        // The extra 15 px leave room for the name below. On a small strip this box can go
        // negative, which paintIcon turns away by its radius.
        paintIcon (g, i, { x + 6.0f, 6.0f, pw - 12.0f, h - 12.0f - 15.0f });

        g.setColour (isHeld ? p[3] : p[4]);
        g.setFont (nameFont);
        g.drawText (pads[(size_t) i].name, juce::Rectangle<float> (x, h - 16.0f, pw, 16.0f).toNearestInt(),
                    juce::Justification::centred, false);
    }
}

void DrumPads::paintIcon (juce::Graphics& g, int pad, juce::Rectangle<float> box) const
{
    const float r = juce::jmin (box.getWidth(), box.getHeight()) * 0.5f;

    if (r < 4.0f)
        return;

    const auto& p = getPalette();
    const auto c = box.getCentre();
    // Icon points are given in units of r from the centre, with negative dy upwards, so the
    // drawings scale with the pad.
    auto at = [c, r] (float dx, float dy) { return juce::Point<float> (c.x + dx * r, c.y + dy * r); };

    g.setColour (p[3]);

    switch (pad)
    {
        case kick:
            strokeCircle (g, c, 0.92f * r, outline);
            strokeCircle (g, c, 0.62f * r, detail);
            // This size is a diameter, unlike the radii strokeCircle takes.
            g.fillEllipse (juce::Rectangle<float> (0.32f * r, 0.32f * r).withCentre (c));
            break;

        case rim:
            strokeCircle (g, c, 0.86f * r, outline);
            g.drawLine ({ at (0.3f, -0.62f), at (0.95f, -0.95f) }, outline);
            break;

        case snare:
            strokeCircle (g, c, 0.88f * r, outline);
            for (float dy : { -0.26f, 0.0f, 0.26f })
                g.drawLine ({ at (-0.62f, dy), at (0.62f, dy) }, detail);
            break;

        case lowTom:
            strokeCircle (g, c, 0.92f * r, outline);
            strokeCircle (g, c, 0.3f * r, detail);
            break;

        case highTom:
            strokeCircle (g, c, 0.68f * r, outline);
            strokeCircle (g, c, 0.22f * r, detail);
            break;

        case closedHat:
        case openHat:
        {
            // Two cymbals, apart for the open hat, on their stand.
            const float o = pad == closedHat ? 0.1f : 0.42f;
            juce::Path cymbals;

            // The two passes mirror one curve above and below the centre. For the closed hat the
            // ends sit at 0.1 and the control point at 0.38, so the curve peaks at 0.24.
            for (float k : { -1.0f, 1.0f })
            {
                cymbals.startNewSubPath (at (-0.9f, k * o));
                cymbals.quadraticTo (at (0.0f, k * (o + 0.28f)), at (0.9f, k * o));
            }

            g.strokePath (cymbals, juce::PathStrokeType (outline));
            g.setColour (p[5]);
            g.drawLine ({ at (0.0f, -0.95f), at (0.0f, 0.95f) }, 0.5f);
            break;
        }

        default:
            break;
    }
}
