#include "engine/CavityReverb.h"

#include "engine/EqualPowerMix.h"
#include "engine/HeldInRange.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

void zeroed (std::vector<float>& line, int length)
{
    line.assign ((size_t) length, 0.0f);
}

void clear (std::vector<float>& line) noexcept
{
    std::fill (line.begin(), line.end(), 0.0f);
}

int wrapped (int index, int length) noexcept
{
    return index < 0 ? index + length : index;
}
} // namespace

void CavityReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    const int length = lineLength();
    for (int i = 0; i < numLines; ++i)
    {
        zeroed (lines[i], length);
        lineWrite[i] = 0;
        lowpassState[i] = dcState[i] = 0.0f;
    }

    dcCoef = (float) (1.0 - std::exp (-twoPi * 70.0 / sampleRate));
    echoCoef = (float) (1.0 - std::exp (-twoPi * 1100.0 / sampleRate));

    zeroed (echoLine, echoLength());
    echoWrite = 0;
    echoState = 0.0f;
    zeroed (diffuser1, (int) (0.0053 * sampleRate) + 4);
    zeroed (diffuser2, (int) (0.0079 * sampleRate) + 4);
    diffuser1Write = diffuser2Write = 0;

    // Delays and the echo tap are held in samples: once set, they are aimed
    // again at the new rate, so that none reads past the resized lines.
    if (delaysSet)
        aimDelays (size, true);

    mix.reset ((int) std::floor (0.05 * sampleRate));
    for (int i = 0; i < numLines; ++i)
    {
        lineDelay[i].reset ((int) std::floor (0.25 * sampleRate));
        lineDamping[i].reset ((int) std::floor (0.35 * sampleRate));
        lineDamping[i].setCurrentAndTargetValue (0.3f);
    }
    feedback.reset ((int) std::floor (0.35 * sampleRate));

    reset();
}

float CavityReverb::lineDelayFor (int line, float size, double rate) noexcept
{
    const float base = 24.0f + 52.0f * heldInRange (size, 0.0f, 1.0f);   // ms
    const float d = base * lineFactors[juce::jlimit (0, numLines - 1, line)] * 0.001f * (float) rate;
    return d < 32.0f ? 32.0f : juce::jmin (d, (float) (lineLengthAt (rate) - 4));
}

int CavityReverb::echoTapFor (float size, double rate) noexcept
{
    // Decimal factors are not exact in binary: a tap meant to fall on a whole
    // sample (0.65 x 48000 = 31200) must not come out one short.
    const int tap = (int) ((0.35 + 0.3 * (double) heldInRange (size, 0.0f, 1.0f)) * rate + 1.0e-6);
    return tap < 256 ? 256 : juce::jmin (tap, echoLengthAt (rate) - 4);
}

float CavityReverb::lineCutoffFor (int line, float toneAmount, float shape1, float shape2, float shape3) noexcept
{
    const float toneFactor = std::exp2 ((heldInRange (toneAmount, 0.0f, 1.0f) - 0.5f) * 1.6f);
    const float baseCutoff = (6800.0f - 3900.0f * heldInRange (shape1, 0.0f, 1.0f) - 2000.0f * heldInRange (shape2, 0.0f, 1.0f)) * toneFactor;
    const float s3 = heldInRange (shape3, 0.0f, 1.0f);
    const float spread = line < 4 ? 1.0f + 0.4f * s3 : 1.0f - 0.4f * s3;
    return juce::jlimit (500.0f, 9000.0f, baseCutoff * spread);
}

float CavityReverb::feedbackFor (float sizeAmount, float shape1, float shape2, double rate) noexcept
{
    const float s = heldInRange (sizeAmount, 0.0f, 1.0f);
    const float t = (lineDelayFor (3, s, rate) + lineDelayFor (4, s, rate)) * 0.5f / (float) rate;
    const float rt = juce::jmax ((1.2f + 6.5f * s) * (1.0f - 0.4f * heldInRange (shape2, 0.0f, 1.0f))
                                     * (1.0f - 0.15f * heldInRange (shape1, 0.0f, 1.0f)), 0.3f);
    return juce::jlimit (0.2f, 0.93f, std::pow (10.0f, -3.0f * t / rt));
}

void CavityReverb::aimDelays (float s, bool jump) noexcept
{
    for (int i = 0; i < numLines; ++i)
    {
        const float d = lineDelayFor (i, s, sampleRate);
        targetDelay[i] = d;
        if (jump)
            lineDelay[i].setCurrentAndTargetValue (d);
        else
            lineDelay[i].setTargetValue (d);
    }
    echoTap = echoTapFor (s, sampleRate);
}

void CavityReverb::setParameters (float sizeAmount, float mixAmount, float toneAmount, float shape1, float shape2, float shape3) noexcept
{
    const float s = heldInRange (sizeAmount, 0.0f, 1.0f);

    tone = heldInRange (toneAmount, 0.0f, 1.0f);
    mix.setTargetValue (heldInRange (mixAmount, 0.0f, 1.0f));

    size = s;
    aimDelays (s, ! delaysSet || nextSettingsAtOnce);
    delaysSet = true;

    decaySeconds = 1.2f + 6.5f * s;

    for (int i = 0; i < numLines; ++i)
        lineDamping[i].setTargetValue ((float) (1.0 - std::exp (-twoPi * lineCutoffFor (i, tone, shape1, shape2, shape3) / sampleRate)));

    feedback.setTargetValue (feedbackFor (s, shape1, shape2, sampleRate));

    if (nextSettingsAtOnce)
    {
        nextSettingsAtOnce = false;
        feedback.setCurrentAndTargetValue (feedback.getTargetValue());
        mix.setCurrentAndTargetValue (mix.getTargetValue());
        for (auto& ramp : lineDamping)
            ramp.setCurrentAndTargetValue (ramp.getTargetValue());
    }
}

namespace
{
// The slowest fall (1/s) of energy spread over the lines, where line i
// passes its energy on once every delay[i] seconds, keeping kept[i] of it,
// and the mix hands each line (1 - 2/8)^2 of its own energy back and
// (2/8)^2 to each other line. The fall is the largest eigenvalue of that
// flow (dE/dt = F E), found by squaring F + shift (all entries at least 0)
// until its largest eigenvalue alone is left.
double slowestFall (const double (&delay)[CavityReverb::numLines], const double (&kept)[CavityReverb::numLines]) noexcept
{
    constexpr int n = CavityReverb::numLines;
    double shift = 0.0;
    for (const double d : delay)
        shift = juce::jmax (shift, 1.0 / d);

    double flow[n][n], power[n][n];
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            flow[j][i] = power[j][i] = (i == j ? 0.5625 : 0.0625) * kept[i] / delay[i] + (i == j ? shift - 1.0 / delay[j] : 0.0);

    for (int round = 0; round < 12; ++round)
    {
        double squared[n][n] {}, largest = 0.0;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
            {
                for (int k = 0; k < n; ++k)
                    squared[j][i] += power[j][k] * power[k][i];
                largest = juce::jmax (largest, squared[j][i]);
            }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                power[j][i] = squared[j][i] / largest;
    }

    double mode[n] {}, total = 0.0, flowed = 0.0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            mode[j] += power[j][i];
    for (int j = 0; j < n; ++j)
    {
        total += mode[j];
        for (int i = 0; i < n; ++i)
            flowed += flow[j][i] * mode[i];
    }
    return shift - flowed / total;
}
} // namespace

RingStage CavityReverb::ringStage (const FxSettings& settings, double rate) noexcept
{
    const double fs = rate > 0.0 ? rate : 44100.0;
    const float s = heldInRange (settings.reverbSize, 0.0f, 1.0f);
    const double g = feedbackFor (s, settings.skySunHeight, settings.skyActivity, fs);
    const double offsetCoef = 1.0 - std::exp (-twoPi * 70.0 / fs);

    double delays[numLines], seconds[numLines], lowPass[numLines];
    for (int i = 0; i < numLines; ++i)
    {
        delays[i] = lineDelayFor (i, s, fs);
        seconds[i] = delays[i] / fs;
        lowPass[i] = 1.0 - std::exp (-twoPi * lineCutoffFor (i, settings.reverbTone, settings.skySunHeight,
                                                             settings.skyActivity, settings.skyTwilight) / fs);
    }

    // A line's trip keeps the feedback's share of the energy, its low-pass's
    // and its offset filter's, and the linear read's between two samples;
    // where they keep the most is looked for from 100 Hz to 6 kHz.
    double lines = 0.0;
    for (int k = 0; k < 24; ++k)
    {
        const double hz = 100.0 * std::pow (60.0, k / 23.0);
        const std::complex<double> z = std::polar (1.0, -twoPi * hz / fs);
        double kept[numLines];
        for (int i = 0; i < numLines; ++i)
        {
            const double fraction = delays[i] - std::floor (delays[i]);
            const double amplitude = g * std::abs (lowPass[i] / (1.0 - (1.0 - lowPass[i]) * z))
                                   * std::abs (1.0 - offsetCoef / (1.0 - (1.0 - offsetCoef) * z))
                                   * std::abs ((1.0 - fraction) + fraction * z);
            kept[i] = amplitude * amplitude;
        }
        lines = juce::jmax (lines, std::log (1.0e6) / slowestFall (seconds, kept));
    }

    // The lines' energy once full: the feedback's share kept a trip sums to
    // 1 / (1 - g^2) of what comes in; tones where the lines keep the most
    // come out 8 dB below that (noise, mostly high, 14 dB lower still). The
    // echo line hears the lines' sum and plays a fifth of it back, 22 dB
    // below the lines, and loses three quarters a trip.
    const double halfTurn = juce::MathConstants<double>::halfPi * heldInRange (settings.reverbMix, 0.0f, 1.0f);
    const double wet = std::sin (halfTurn) * std::sin (halfTurn) * std::pow (10.0, -0.8) / (1.0 - g * g);
    const double tapSeconds = echoTapFor (s, fs) / fs;

    RingStage stage;
    stage.dry = std::cos (halfTurn) * std::cos (halfTurn);
    stage.addWet (wet, 0.0, lines);
    stage.addWet (wet * std::pow (10.0, -2.17), tapSeconds, lines, 3.0 * tapSeconds / -std::log10 (0.25));
    return stage;
}

void CavityReverb::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() == 0 || echoLine.empty())
        return;

    float* const left = buffer.getWritePointer (0);
    float* const right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
    const int length = (int) lines[0].size();
    const float longestDelay = (float) (length - 2);
    const int echoSize = (int) echoLine.size();
    const int diffuser1Size = (int) diffuser1.size();
    const int diffuser2Size = (int) diffuser2.size();
    EqualPowerMix gains (mix);

    for (int i = 0; i < n; ++i)
    {
        const float inL = left[i];
        const float inR = right != nullptr ? right[i] : inL;

        // Two diffusers, each as long as its buffer.
        const float a = diffuser1[(size_t) diffuser1Write];
        const float v = (inL + inR) * 0.5f - 0.68f * a;
        diffuser1[(size_t) diffuser1Write] = v;
        if (++diffuser1Write >= diffuser1Size)
            diffuser1Write = 0;
        const float b = diffuser2[(size_t) diffuser2Write];
        const float w = (0.68f * v + a) - 0.62f * b;
        diffuser2[(size_t) diffuser2Write] = w;
        if (++diffuser2Write >= diffuser2Size)
            diffuser2Write = 0;
        const float diffused = 0.62f * w + b;

        const float g = feedback.getNextValue();

        float y[numLines];
        float sum = 0.0f;
        for (int k = 0; k < numLines; ++k)
        {
            const float d = heldInRange (lineDelay[k].getNextValue(), 0.0f, longestDelay);
            const int whole = (int) d;
            const float f = d - (float) whole;
            const int r0 = wrapped (lineWrite[k] - whole, length);
            const int r1 = wrapped (r0 - 1, length);
            const float x = (1.0f - f) * lines[k][(size_t) r0] + f * lines[k][(size_t) r1];
            lowpassState[k] += (x - lowpassState[k]) * lineDamping[k].getNextValue();
            dcState[k] += (lowpassState[k] - dcState[k]) * dcCoef;
            y[k] = lowpassState[k] - dcState[k];
            sum += y[k];
        }

        // Householder mix, fed with alternating signs.
        const float inj = 0.35f * diffused;
        const float mean = 0.25f * sum;
        for (int k = 0; k < numLines; ++k)
        {
            lines[k][(size_t) lineWrite[k]] = (y[k] - mean) * g + ((k & 1) == 0 ? inj : -inj);
            if (++lineWrite[k] >= length)
                lineWrite[k] = 0;
        }

        const float e = echoLine[(size_t) wrapped (echoWrite - echoTap, echoSize)];
        echoState += echoCoef * ((0.25f * e + 0.12f * sum) - echoState);
        echoLine[(size_t) echoWrite] = echoState;
        if (++echoWrite >= echoSize)
            echoWrite = 0;

        gains.next();
        left[i] = gains.dry * inL + gains.wet * (0.58f * (y[0] + y[2] + y[4] + y[6]) + 0.21f * e);
        if (right != nullptr)
            right[i] = gains.dry * inR + gains.wet * (0.58f * (y[1] + y[3] + y[5] + y[7]) + 0.21f * e);
    }
}

void CavityReverb::reset() noexcept
{
    nextSettingsAtOnce = true;
    for (auto& line : lines)
        clear (line);
    clear (echoLine);
    clear (diffuser1);
    clear (diffuser2);
    echoState = 0.0f;
    std::fill (std::begin (lowpassState), std::end (lowpassState), 0.0f);
    std::fill (std::begin (dcState), std::end (dcState), 0.0f);
}
