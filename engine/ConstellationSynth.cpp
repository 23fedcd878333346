/*
 * Plays the current constellation from MIDI notes and crossfades it into a buffer. New lines pass
 * through a hash check before they replace the current set, which each note-on hands to the voice
 * it starts. A block first applies its events, then fades the incoming sound, then renders the
 * active voices one after another through shared scratch buffers. prepare has to run before
 * rendering at a new rate or with larger blocks, as render never resizes anything.
 */
#include "engine/ConstellationSynth.h"

#include "engine/FloatLanes.h"
#include "engine/SharedSineTable.h"
#include "world/AstroState.h"

#include <algorithm>

ConstellationSynth::ConstellationSynth()
    : sineTable (SharedSineTable::get())
{
    // Every note-on seeds its voice's generator, and the framework's seeding
    // first compares with its shared generator, which comes to life (and
    // registers its destruction, allocating) on its first use: here, not on
    // the audio thread at the first note of the process.
    juce::Random::getSystemRandom();

    for (auto* v : { &mixLeft, &mixRight, &voiceLeft, &voiceRight })
        v->assign ((size_t) scratchLength, 0.0f);
    for (auto& b : bodyBuffers)
        b.assign ((size_t) scratchLength, 0.0f);
    lineMix.assign ((size_t) scratchLength + FloatLanes::size, 0.0f);
}

void ConstellationSynth::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    scratchLength = std::max (32, maximumBlockSize);
    for (auto* v : { &mixLeft, &mixRight, &voiceLeft, &voiceRight })
        v->assign ((size_t) scratchLength, 0.0f);
    for (auto& b : bodyBuffers)
        b.assign ((size_t) scratchLength, 0.0f);
    lineMix.assign ((size_t) scratchLength + FloatLanes::size, 0.0f);

    for (auto& voice : voices)
        voice.reset (sampleRate);
    // LFO rates of 0.85 and 0.55 Hz as steps per sample, so they have to be worked out again
    // whenever the rate changes.
    lfoIncrement1 = (float) (0.85 / sampleRate);
    lfoIncrement2 = (float) (0.55 / sampleRate);
}

void ConstellationSynth::holdCurrentLines() noexcept
{
    held = current;
}

void ConstellationSynth::useHeldLines() noexcept
{
    // Goes through the same hash check as a fresh sky, so restoring lines that are already current
    // does nothing.
    useLines (held);
}

void ConstellationSynth::useLinesOf (const AstroState& sky) noexcept
{
    ConstellationLineSet built;
    buildConstellationLines (built, sky, lineThreshold);
    useLines (built);
}

void ConstellationSynth::useLines (const ConstellationLineSet& set) noexcept
{
    const auto hash = hashConstellationLines (set);
    // On an equal hash the current set stays whole, including its older strengths, which the hash
    // does not cover.
    if (hash == storedHash)
        return;
    storedHash = hash;
    current = set;
}

ConstellationVoice& ConstellationSynth::voiceForNewNote() noexcept
{
    // A free voice comes first, then the first released one in array order, and only then a voice
    // whose key is still held.
    for (auto& v : voices)
        if (! v.active)
            return v;
    for (auto& v : voices)
        if (v.released)
            return v;

    // The lowest age is taken as the oldest, which relies on handleEvent passing a rising counter
    // to each start.
    auto* oldest = &voices[0];
    for (auto& v : voices)
        if (v.age < oldest->age)
            oldest = &v;
    return *oldest;
}

void ConstellationSynth::resetActiveVoices() noexcept
{
    for (auto& v : voices)
        if (v.active)
            v.reset (sampleRate);
}

void ConstellationSynth::handleEvent (const juce::MidiMessageMetadata& event) noexcept
{
    // Guards the three bytes read below; shorter messages such as program changes have no effect
    // here.
    if (event.numBytes < 3)
        return;

    // Masks off the channel, so all sixteen channels play the same voices.
    const int status = event.data[0] & 0xF0;
    const int key = event.data[1];
    const int value = event.data[2];

    // A note-on with velocity 0 is a note-off by MIDI convention and falls through to the next
    // branch.
    if (status == 0x90 && value > 0)
    {
        if (current.bodyCount <= 0)
            return;
        auto& voice = voiceForNewNote();
        voice.start (key, (float) value / 127.0f, ++voiceCounter, current, hashConstellationLines (current), sampleRate);
    }
    else if (status == 0x80 || status == 0x90)
    {
        // Releases every held voice on this key, since a key struck twice without a note-off can
        // own two.
        for (auto& v : voices)
            if (v.active && ! v.released && v.note == key)
                v.release();
    }
    else if (status == 0xB0 && key == 123)
    {
        // Controller 123, all notes off, lets voices fade through their release; controller 120,
        // all sound off, resets them at once.
        for (auto& v : voices)
            if (v.active)
                v.release();
    }
    else if (status == 0xB0 && key == 120)
    {
        resetActiveVoices();
    }
}

void ConstellationSynth::render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, float blend, float newIntensity) noexcept
{
    intensity = newIntensity;
    // Positions within the block are not used: all events take effect before its first sample.
    for (const auto event : midi)
        handleEvent (event);

    const int n = buffer.getNumSamples();
    // Comes before the early return, so the incoming sound is turned down even when no voice
    // plays. A blend of 0.25 leaves 0.75 of it.
    if (blend > 0.0f)
        buffer.applyGain (1.0f - blend);

    // The negated comparison also stops a NaN blend. A block longer than the scratch buffers gets
    // no constellation sound rather than overrunning them.
    if (! (blend > 0.00001f) || current.bodyCount <= 0 || n > scratchLength || buffer.getNumChannels() == 0)
        return;

    // Cleared once a block, not once a voice, because all voices are handed the same pair.
    std::fill (mixLeft.begin(), mixLeft.begin() + n, 0.0f);
    std::fill (mixRight.begin(), mixRight.begin() + n, 0.0f);

    const ConstellationVoice::Scratch scratch {
        { bodyBuffers[0].data(), bodyBuffers[1].data(), bodyBuffers[2].data(), bodyBuffers[3].data() },
        voiceLeft.data(), voiceRight.data(), mixLeft.data(), mixRight.data(), lineMix.data()
    };

    bool anyActive = false;
    for (auto& v : voices)
    {
        if (! v.active)
            continue;
        anyActive = true;
        v.render (n, intensity, lfoIncrement1, lfoIncrement2, sineTable, scratch);
        // Checked after rendering, so the block in which the envelope reaches idle is still heard
        // before the voice is reset.
        if (v.released && v.envelope.stage == VoiceEnvelope::idle)
            v.reset (sampleRate);
    }

    if (! anyActive)
        return;

    // A mono buffer receives the left mix only.
    buffer.addFrom (0, 0, mixLeft.data(), n, blend);
    if (buffer.getNumChannels() > 1)
        buffer.addFrom (1, 0, mixRight.data(), n, blend);
}

void ConstellationSynth::silence() noexcept
{
    // The current and held lines stay, so the next note plays the same constellation.
    resetActiveVoices();
}
