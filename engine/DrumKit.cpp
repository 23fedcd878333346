/*
 * Synthesises drum hits as a gliding sine body plus high-passed noise and adds them to an audio
 * buffer. Each hit fills one voice slot, and the slot frees itself once both parts fade below a
 * shared threshold. The summed voices then pass through shared stages, in order: saturation,
 * optional sample-hold and quantising, level, and a low-pass. Those stages keep state across
 * blocks. The tone coefficient is computed from the sample rate, so parameters must be set again
 * after a reset to a new rate.
 */
#include "engine/DrumKit.h"

#include "engine/HeldInRange.h"
#include "engine/LogCosh.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float twoPi = 6.283185307179586f;
constexpr float silent = 1.0e-4f;

// The per-sample factor that decays (or glides) by 1/e in t seconds.
float decayFactor (float seconds, double fs) noexcept
{
    // The result is a time constant, not a full fade: falling from 1 to the silent threshold takes
    // about 9.2 times the given seconds.
    return (float) std::exp (-1.0 / ((double) seconds * fs));
}

float lowPassCoef (float cornerHz, double fs) noexcept
{
    // For a positive corner this stays between 0 and 1, so the one-pole filters remain stable even
    // at high corners: 24000 Hz at a 48000 Hz rate gives about 0.957.
    return (float) (1.0 - std::exp (-2.0 * 3.14159265358979323846 * (double) cornerHz / fs));
}

bool isHat (int note) noexcept { return note == 42 || note == 44 || note == 46; }

// Where each drum sits between the sides, before the width spreads it.
float panOf (int note) noexcept
{
    switch (note)
    {
        case 37: return -0.35f;
        case 38: case 40: return -0.12f;
        case 41: case 43: return -0.5f;
        case 42: case 44: return 0.45f;
        case 45: case 47: return 0.3f;
        case 46: return 0.55f;
        default: return 0.0f;
    }
}

// One side of the bus drive: tanh of the driven sum, anti-aliased as the
// slope of its antiderivative between the previous input and this one.
float drive (float input, double& prevIn, double& prevF) noexcept
{
    const double x = input;
    const double f = logCosh (x);
    const double dx = x - prevIn;
    // The slope becomes 0/0 when the input barely moves, so tanh of the midpoint stands in. A jump
    // from 0 to 1 gives logCosh(1) = 0.434, where plain tanh would give 0.762.
    const double y = std::abs (dx) > 1.0e-4 ? (f - prevF) / dx : std::tanh ((x + prevIn) * 0.5);
    prevIn = x;
    prevF = f;
    return (float) y;
}

// One sample of a voice, added to the two sides; the voice goes quiet once
// both its parts have died away.
void renderVoice (DrumVoice& v, juce::Random& random, float inverseRate, float& left, float& right) noexcept
{
    float s = 0.0f;
    if (v.bodyAmp > silent)
    {
        v.freq = (v.freq - v.endFreq) * v.glideCoef + v.endFreq;
        v.phase += v.freq * inverseRate;
        // One subtraction is enough because the pitch limits keep each step well below a whole
        // cycle.
        if (v.phase >= 1.0f)
            v.phase -= 1.0f;
        v.bodyAmp *= v.bodyDecay;
        s = std::sin (twoPi * v.phase) * v.bodyAmp;
    }

    if (v.noiseAmp > silent)
    {
        const float r = random.nextFloat() * 2.0f - 1.0f;
        v.noiseLp += (r - v.noiseLp) * v.noiseCoef;
        v.noiseAmp *= v.noiseDecay;
        // Subtracting the low-passed noise leaves the highs, so noiseCoef sets a high-pass corner.
        s += (r - v.noiseLp) * v.noiseAmp;
    }

    if (v.bodyAmp < silent && v.noiseAmp < silent)
        v.active = false;

    left += s * v.gainL;
    right += s * v.gainR;
}
} // namespace

void DrumKit::reset (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    for (auto& voice : voices)
        voice.active = false;
    // Zeros are a matching pair for the drive, since logCosh(0) is 0.
    prevInL = prevFL = prevInR = prevFR = 0.0;
    toneL = toneR = 0.0f;
    holdL = holdR = 0.0f;
    crushCounter = 0;
}

void DrumKit::setParameters (const DrumParams& newParams) noexcept
{
    // Every field held to where it may go (the pitches and corners a little
    // beyond their parameters' ranges, where the sky pushes them), so that
    // the crusher's hold length and every decay and corner are finite.
    params = newParams;
    params.level = heldInRange (params.level, 0.0f, 2.0f);
    params.tune = heldInRange (params.tune, -12.0f, 12.0f);
    params.decay = heldInRange (params.decay, 0.25f, 4.0f);
    params.tone = heldInRange (params.tone, 500.0f, 16000.0f);
    params.kickPitch = heldInRange (params.kickPitch, 10.0f, 200.0f);
    params.snareBody = heldInRange (params.snareBody, 50.0f, 800.0f);
    params.hatTone = heldInRange (params.hatTone, 500.0f, 24000.0f);
    for (auto* amount : { &params.punch, &params.click, &params.snap, &params.drive, &params.crush, &params.wobble, &params.width })
        *amount = heldInRange (*amount, 0.0f, 1.0f);

    pitchRatio = std::exp2 (params.tune / 12.0f);
    toneCoef = lowPassCoef (params.tone, sampleRate);
}

void DrumKit::trigger (DrumVoice& v, int note, float velocity) noexcept
{
    v = DrumVoice {};
    v.note = note;

    // Equal-power panning: centre is an eighth of a turn, about 0.707 on each side. Pan -0.5 at
    // full width gives about 0.924 left and 0.383 right.
    const float angle = (heldInRange (params.width, 0.0f, 1.0f) * panOf (note) + 1.0f) * twoPi / 8.0f;
    v.gainL = std::cos (angle) * 1.4142f * 0.7071f;
    v.gainR = std::sin (angle) * 1.4142f * 0.7071f;

    float u = heldInRange (velocity, 0.05f, 1.0f);
    float w = pitchRatio;
    // Each hit draws its own variation: up to 0.09 octave (about a semitone) either way in pitch,
    // and a level cut of up to 35 percent.
    if (params.wobble > 0.001f)
    {
        const float r1 = random.nextFloat();
        const float r2 = random.nextFloat();
        w *= std::exp2 ((r1 * 2.0f - 1.0f) * params.wobble * 0.09f);
        u *= 1.0f - r2 * params.wobble * 0.35f;
    }

    const double fs = sampleRate;
    const float d = params.decay;
    const auto body = [&] (float start, float end, float glide, float amp, float decay) {
        v.freq = start;
        v.endFreq = end;
        v.glideCoef = decayFactor (glide, fs);
        v.bodyAmp = amp;
        v.bodyDecay = decayFactor (decay, fs);
    };
    const auto noise = [&] (float amp, float decay, float cornerHz) {
        v.noiseAmp = amp;
        v.noiseDecay = decayFactor (decay, fs);
        v.noiseCoef = lowPassCoef (cornerHz, fs);
    };

    switch (note)
    {
        case 35: case 36:   // kick: punch raises the start and shortens the sweep
        {
            // With w 1, kickPitch 50 and punch 0.5, the sweep starts at 3.3 x 50 = 165 Hz and
            // closes on 50 Hz with a 0.0375 s time constant.
            const float end = w * params.kickPitch;
            body ((params.punch * 3.4f + 1.6f) * end, end, 0.055f - 0.035f * params.punch, 0.95f * u, d * 0.09f);
            noise (params.click * 0.55f * u, d * 0.004f, 1200.0f);
            break;
        }
        case 38: case 40:   // snare: snap moves the balance from body to noise
        {
            const float start = w * params.snareBody;
            body (start, 0.81f * start, 0.02f, (0.75f - 0.45f * params.snap) * u, d * 0.05f);
            noise ((0.85f * params.snap + 0.15f) * u, d * 0.055f, 900.0f);
            break;
        }
        case 41: case 43:   // low tom
            body (w * 130.0f, w * 72.0f, 0.05f, 0.7f * u, d * 0.1f);
            break;
        case 42: case 44:   // closed hat
            noise (0.5f * u, d * 0.014f, w * params.hatTone);
            break;
        case 45: case 47:   // high tom
            body (w * 185.0f, w * 105.0f, 0.05f, 0.65f * u, d * 0.085f);
            break;
        case 46:            // open hat
            noise (0.45f * u, d * 0.09f, 0.92f * w * params.hatTone);
            break;
        default:            // rim, and every note outside the kit
            body (w * 820.0f, w * 780.0f, 0.01f, 0.4f * u, d * 0.012f);
            noise (0.2f * u, d * 0.003f, 3000.0f);
            break;
    }

    v.active = true;
}

void DrumKit::render (juce::AudioBuffer<float>& buffer, const DrumHit* hits, int count) noexcept
{
    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (n <= 0 || numChannels <= 0)
        return;

    const bool anyActive = std::any_of (std::begin (voices), std::end (voices), [] (const DrumVoice& v) { return v.active; });
    // The low-pass rings on after the last voice ends, so its state must also have died away
    // before a block is skipped.
    if (count <= 0 && ! anyActive && std::abs (toneL) < 1.0e-6f && std::abs (toneR) < 1.0e-6f)
        return;

    // Dividing by the root of the gain offsets part of the loudness: at full drive g is 6, yet
    // quiet signals rise only about 2.45 times.
    const float g = params.drive * 5.0f + 1.0f;
    const float norm = 0.78f / std::sqrt (g);
    const bool crushing = params.crush > 0.01f;
    // Crush 0.5 holds each value for 7 samples with about 181 steps per unit; crush 1 holds for 14
    // with 8 steps.
    const int holdLength = 1 + (int) (13.0f * params.crush);
    const float steps = std::exp2 (12.0f - 9.0f * params.crush);
    const float level = params.level;
    const float inverseRate = (float) (1.0 / sampleRate);
    const float chokeDecay = decayFactor (0.004f, sampleRate);

    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    int next = 0;

    for (int i = 0; i < n; ++i)
    {
        // Hits must be in ascending position, because the first one still ahead stops the loop and
        // would hold back any earlier hit behind it.
        for (; next < count && hits[next].position <= i; ++next)
        {
            const auto& hit = hits[next];
            // Sounding hats are choked before the new hit is triggered, so the new one keeps its
            // own decay. They fade over a few milliseconds rather than stopping with a click.
            if (isHat (hit.note))
                for (auto& v : voices)
                    if (v.active && isHat (v.note))
                        v.bodyDecay = v.noiseDecay = chokeDecay;

            // With no slot free, the new hit replaces whatever slot 0 is playing.
            auto* slot = std::find_if (std::begin (voices), std::end (voices), [] (const DrumVoice& v) { return ! v.active; });
            trigger (slot != std::end (voices) ? *slot : voices[0], hit.note, hit.velocity);
        }

        float sumL = 0.0f, sumR = 0.0f;
        for (auto& v : voices)
            if (v.active)
                renderVoice (v, random, inverseRate, sumL, sumR);

        bool holdUpdate = false;
        if (crushing && ++crushCounter >= holdLength)
        {
            crushCounter = 0;
            holdUpdate = true;
        }

        // The drive runs on silent samples too, keeping its previous input current for the next
        // hit.
        float yL = drive (sumL * g, prevInL, prevFL) * norm;
        float yR = drive (sumR * g, prevInR, prevFR) * norm;
        if (crushing)
        {
            if (holdUpdate)
            {
                // With 8 steps, 0.3 becomes 2.4, rounds to 2 and is held as 0.25.
                holdL = std::round (yL * steps) / steps;
                holdR = std::round (yR * steps) / steps;
            }
            yL = holdL;
            yR = holdR;
        }

        // Level is applied ahead of the low-pass, which therefore smooths jumps in level.
        toneL += (yL * level - toneL) * toneCoef;
        toneR += (yR * level - toneR) * toneCoef;
        if (right != nullptr)
        {
            left[i] += toneL;
            right[i] += toneR;
        }
        else
        {
            // Mono output adds the sides without halving, so a centred drum comes out at twice one
            // side's value.
            left[i] += toneL + toneR;
        }
    }
}
