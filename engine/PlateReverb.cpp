/*
 * Mixes the input to mono, delays and low-passes it, smears it through four all-passes and
 * circulates it in a loop of two halves, whose lines are tapped for the two output channels.
 * prepare turns the reference-rate tables into line sizes and taps and ends in reset; it has to
 * come before setParameters, which needs the sample rate for the predelay. setParameters sets ramp
 * targets, and process moves the ramps on sample by sample. The static estimates use the same
 * size-to-decay curve as the sound, so a change to it reaches them too.
 */
#include "engine/PlateReverb.h"

#include "engine/EqualPowerMix.h"
#include "engine/HeldInRange.h"

#include <cmath>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// Lengths at the reference rate.
constexpr int inputAllPassLengths[4] = { 142, 107, 379, 277 };
constexpr float inputAllPassCoefficients[4] = { 0.75f, 0.75f, 0.625f, 0.625f };
constexpr int allPassALength = 672, allPassA2Length = 1800;
constexpr int allPassBLength = 908, allPassB2Length = 2656;
constexpr int tankDelayLengths[4] = { 4453, 3720, 4217, 3163 };

// The tank's decay factor: 0.45 at size 0 to 0.97 at size 1.
float decayOfSize (float size) noexcept
{
    // The result stays between 0.45 and 0.97. Being below 1, it lets the loop die away and keeps
    // the loss in decaySeconds and the divisor in wetEnergyGain above zero.
    return 0.45f + 0.52f * heldInRange (size, 0.0f, 1.0f);
}

// The output taps: samples back at the reference rate, sign, and the line
// they read.
enum TankLine { lineD1, lineD2, lineD3, lineD4, lineA2, lineB2 };

struct OutputTap
{
    int length;
    float sign;
    TankLine line;
};

// The order matters: process sends entries 0 to 6 left and 7 to 13 right. A tap has to be shorter
// than the line it reads; the deepest, 3627, reads D1 with its 4453.
constexpr OutputTap outputTapTable[14] = {
    // left
    { 266, 1.0f, lineD3 }, { 2974, 1.0f, lineD3 }, { 1913, -1.0f, lineB2 }, { 1996, 1.0f, lineD4 },
    { 1990, -1.0f, lineD1 }, { 187, -1.0f, lineA2 }, { 1066, -1.0f, lineD2 },
    // right
    { 353, 1.0f, lineD1 }, { 3627, 1.0f, lineD1 }, { 1228, -1.0f, lineA2 }, { 2673, 1.0f, lineD2 },
    { 2111, -1.0f, lineD3 }, { 335, -1.0f, lineB2 }, { 121, -1.0f, lineD4 },
};
// One half of the tank for one sample: the modulated all-pass read at its
// swinging tap, the first delay, the damping low-pass, the second all-pass and
// the second delay. Returns the half's output scaled by the decay, which feeds
// the other half.
float runTankHalf (float input, float modulatedTap, CircularLine& modulated, CircularLine& first, int firstTap,
                   float& dampState, CircularLine& second, CircularLine& last, int lastTap, float decay, float damping) noexcept
{
    // Read before the push below, so this all-pass feeds back earlier samples alone.
    const float d = readDelayInterpolated (modulated, modulatedTap);
    const float v = input - 0.7f * d;
    modulated.push (v);
    first.push (0.7f * v + d);
    // A damping of 0.4 moves the state 60 % of the way to the delayed sample; more damping moves
    // it less and dulls the tail.
    dampState += (first.back (firstTap) - dampState) * (1.0f - damping);
    const float d2 = second.ago (second.delay);
    // The decay is applied here and again on return, so a trip through both halves scales the
    // sound by its fourth power, which both static estimates count on.
    const float w = decay * dampState - 0.5f * d2;
    second.push (w);
    last.push (0.5f * w + d2);
    return decay * last.back (lastTap);
}
} // namespace

int PlateReverb::scaled (int referenceLength) const noexcept
{
    // At 44100 Hz a length of 142 becomes 210.4 and rounds to 210. The floor of 2 keeps the tank
    // taps, one less than their length, at 1 or more.
    return juce::jmax (2, (int) std::lroundf (rateRatio * (float) referenceLength));
}

void PlateReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    channels = juce::jmax (1, (int) spec.numChannels);
    rateRatio = (float) (sampleRate / referenceRate);

    for (int k = 0; k < 4; ++k)
    {
        auto& line = inputAllPasses[k];
        line.delay = scaled (inputAllPassLengths[k]);
        line.resize (line.delay + 8);
    }

    const int excursion = (int) (12.0f * rateRatio);
    for (auto* line : { &allPassA, &allPassB })
    {
        const int n = scaled (line == &allPassA ? allPassALength : allPassBLength);
        line->resize (n + excursion + 12);
        // process centres the swing e below delay - 1, so delay - 1 is the farthest read. At 44100
        // Hz allPassA has n = 996 and an excursion of 17, giving a delay of 1017 and a tap
        // swinging between about 980 and 1016.
        line->delay = n + excursion + 4;
    }

    allPassA2.delay = scaled (allPassA2Length);
    allPassA2.resize (allPassA2.delay + 8);
    allPassB2.delay = scaled (allPassB2Length);
    allPassB2.resize (allPassB2.delay + 8);

    for (int k = 0; k < 4; ++k)
    {
        const int length = scaled (tankDelayLengths[k]);
        tankDelays[k].resize (length + 8);
        tankTaps[k] = length - 1;
    }

    // Holds more than the 0.2 s that setParameters allows.
    predelayLine.resize ((int) (0.22 * sampleRate) + 8);

    for (int k = 0; k < 14; ++k)
        outputTaps[k] = scaled (outputTapTable[k].length);

    decay.reset ((int) std::floor (0.1 * sampleRate));
    // These starting values are heard only if process runs before setParameters; reset below makes
    // the first settings replace them without a glide.
    decay.setCurrentAndTargetValue (0.75f);
    damping.reset ((int) std::floor (0.1 * sampleRate));
    damping.setCurrentAndTargetValue (0.4f);
    mix.reset ((int) std::floor (0.05 * sampleRate));
    mix.setCurrentAndTargetValue (0.2f);
    predelaySamples.reset ((int) std::floor (0.2 * sampleRate));
    predelaySamples.setCurrentAndTargetValue ((float) (0.02 * sampleRate));

    reset();
}

void PlateReverb::setParameters (float size, float mixAmount, float predelay, float tone) noexcept
{
    decay.setTargetValue (decayOfSize (size));
    damping.setTargetValue (0.75f - 0.7f * heldInRange (tone, 0.0f, 1.0f));
    mix.setTargetValue (heldInRange (mixAmount, 0.0f, 1.0f));
    predelaySamples.setTargetValue (heldInRange (predelay, 0.001f, 0.2f) * (float) sampleRate);

    if (nextSettingsAtOnce)
    {
        nextSettingsAtOnce = false;
        // The targets are set by now, so each ramp jumps to its new target instead of gliding from
        // its old value.
        for (auto* ramp : { &decay, &damping, &mix, &predelaySamples })
            ramp->setCurrentAndTargetValue (ramp->getTargetValue());
    }
}

void PlateReverb::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() == 0 || predelayLine.buffer.empty())
        return;

    float* const left = buffer.getWritePointer (0);
    float* const right = channels > 1 && buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    const float inc1 = (float) (0.55 / sampleRate);
    const float inc2 = (float) (0.4565 / sampleRate);
    const float e = 12.0f * rateRatio;
    const float restA = (float) (allPassA.delay - 1) - e;
    const float restB = (float) (allPassB.delay - 1) - e;
    // The interpolation also reads one sample beyond the whole delay, so the predelay stops two
    // short of the line's length.
    const float longestPredelay = (float) (predelayLine.length() - 2);

    auto& d1 = tankDelays[0];
    auto& d2 = tankDelays[1];
    auto& d3 = tankDelays[2];
    auto& d4 = tankDelays[3];
    const CircularLine* const tapLines[6] = { &d1, &d2, &d3, &d4, &allPassA2, &allPassB2 };
    EqualPowerMix gains (mix);

    for (int i = 0; i < n; ++i)
    {
        const float dc = decay.getNextValue();
        const float dp = damping.getNextValue();
        gains.next();

        const float inL = left[i];
        const float inR = right != nullptr ? right[i] : inL;

        predelayLine.push ((inL + inR) * 0.5f);
        const float pre = heldInRange (predelaySamples.getNextValue(), 0.0f, longestPredelay);
        const int whole = (int) pre;
        const float f = pre - (float) whole;
        // A predelay of 882.25 samples takes three quarters of the sample 882 back and one quarter
        // of the one 883 back.
        const float p = (1.0f - f) * predelayLine.back (whole) + f * predelayLine.back (whole + 1);

        bandwidthState += (p - bandwidthState) * 0.75f;
        float x = bandwidthState;

        for (int k = 0; k < 4; ++k)
        {
            auto& line = inputAllPasses[k];
            const float c = inputAllPassCoefficients[k];
            const float d = line.ago (line.delay);
            const float v = x - c * d;
            line.push (v);
            x = c * v + d;
        }

        lfoPhaseA += inc1;
        if (lfoPhaseA >= 1.0f)
            lfoPhaseA -= 1.0f;
        lfoPhaseB += inc2;
        if (lfoPhaseB >= 1.0f)
            lfoPhaseB -= 1.0f;
        const float tapA = std::sin (twoPi * lfoPhaseA) * e + restA;
        // The cosine starts this tap near the far end of its swing while tapA starts near the
        // middle, and the unequal rates keep the two halves from swaying together.
        const float tapB = std::cos (twoPi * lfoPhaseB) * e + restB;

        // The left half, then the right one fed by the left's new output.
        feedA = runTankHalf (x + feedB, tapA, allPassA, d1, tankTaps[0], dampA, allPassA2, d2, tankTaps[1], dc, dp);
        // The left half used feedB from the previous sample; that lag of one sample is what closes
        // the loop. Swapping the two calls would change the sound.
        feedB = runTankHalf (x + feedA, tapB, allPassB, d3, tankTaps[2], dampB, allPassB2, d4, tankTaps[3], dc, dp);

        float y[2] = { 0.0f, 0.0f };
        for (int k = 0; k < 14; ++k)
            y[k / 7] += outputTapTable[k].sign * tapLines[outputTapTable[k].line]->back (outputTaps[k]);

        left[i] = gains.dry * inL + gains.wet * 0.6f * y[0];
        if (right != nullptr)
            right[i] = gains.dry * inR + gains.wet * 0.6f * y[1];
    }
}

double PlateReverb::decaySeconds (float size) noexcept
{
    // Reference-rate samples: the four delays, and the all-passes at their
    // lengths (the modulated ones at the middle of their swing).
    double trip = 0.0;
    for (const int length : tankDelayLengths)
        trip += length;
    trip += allPassALength + allPassA2Length + allPassBLength + allPassB2Length + 2.0 * 16.0;

    // Rendered tones from 33 Hz to 2.6 kHz ring up to 1.25 times the
    // average trip's time, where the all-passes' phases hold them longest.
    constexpr double heldLongest = 1.25;
    // Four decay factors at 20 dB per decade make the 80. Size 0 loses about 27.7 dB per trip and
    // size 1 about 1.06 dB, so small changes near size 1 lengthen the tail greatly.
    const double lossPerTrip = -80.0 * std::log10 ((double) decayOfSize (size));
    return heldLongest * trip / referenceRate * 60.0 / lossPerTrip;
}

double PlateReverb::wetEnergyGain (float size) noexcept
{
    // Noise through the plate at size 0 comes out 4.9 dB down; low tones,
    // which the damping leaves, up to 4 dB more.
    const double d = decayOfSize (size);
    // The exponent stands for -0.9 dB, the 4.9 dB loss less the 4 dB for low tones. The result is
    // about 0.85 at size 0 and 7.1 at size 1.
    return std::pow (10.0, -0.09) / (1.0 - d * d * d * d);
}

RingStage PlateReverb::ringStage (const FxSettings& s) noexcept
{
    RingStage stage;
    const double halfTurn = juce::MathConstants<double>::halfPi * heldInRange (s.reverbMix, 0.0f, 1.0f);
    // The gains are squared because the stage counts energy; a mix of 0.5 gives a dry share of one
    // half.
    stage.dry = std::cos (halfTurn) * std::cos (halfTurn);
    stage.addWet (std::sin (halfTurn) * std::sin (halfTurn) * wetEnergyGain (s.reverbSize),
                  heldInRange (s.reverbPredelay, 0.001f, 0.2f), decaySeconds (s.reverbSize));
    return stage;
}

void PlateReverb::reset() noexcept
{
    nextSettingsAtOnce = true;
    for (auto& line : inputAllPasses)
        line.clear();
    for (auto* line : { &allPassA, &allPassA2, &allPassB, &allPassB2 })
        line->clear();
    for (auto& line : tankDelays)
        line.clear();
    predelayLine.clear();
    // The feeds have to be cleared along with the lines, or the halves' last outputs would enter
    // the emptied tank again.
    bandwidthState = dampA = dampB = feedA = feedB = 0.0f;
    lfoPhaseA = lfoPhaseB = 0.0f;
}
