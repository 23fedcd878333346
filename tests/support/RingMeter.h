#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// How long a rendered sound rings once its last note has ended: the time
// from the note's end until the sound falls for good 60 dB below the
// loudest it was from then on, in short windows of the power of both
// channels. Blocks are fed in as they are rendered; the meter also says
// when the sound has died away, so that a render can stop there.
class RingMeter
{
public:
    static constexpr double windowSeconds = 0.02;

    RingMeter (double sampleRate, double lastNoteEndsSeconds);

    void add (const juce::AudioBuffer<float>& block);

    // Plays the notes on a prepared processor, struck at the first sample and
    // let go when the last note ends (a meter for a note that ends at once
    // sends no note-off: drums), in blocks of blockSize, until the sound has
    // died away or longestSeconds are rendered.
    void play (juce::AudioProcessor& processor, const std::vector<int>& notes, int blockSize, double longestSeconds);

    // Once the last note has ended: every window of the last second lies
    // 70 dB or more below the loudest since the end.
    bool diedAway() const;

    // From the last note's end to the end of the last window within 60 dB of
    // the loudest window since then.
    double ringSeconds() const;

    double renderedSeconds() const { return (double) samples / rate; }
    bool allFinite() const { return finite; }

private:
    double loudestSinceEnd() const;

    double rate;
    double endsAt;
    int windowLength;
    int inWindow = 0;
    double windowEnergy = 0.0;
    long long samples = 0;
    bool finite = true;
    std::vector<double> levels;     // dB, one per whole window
    double loudest = -300.0;        // dB, the loudest window since the end
};
