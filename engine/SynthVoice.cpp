#include "engine/SynthVoice.h"

#include "engine/MtsClient.h"
#include "engine/OscillatorLanes.h"
#include "engine/RandomDraws.h"
#include "engine/UnisonMixWide.h"
#include "engine/VoiceDrive.h"
#include "engine/VoiceDriveWide.h"
#include "engine/VoiceLanes.h"

#include <algorithm>
#include <utility>
#include <cmath>

namespace
{
    constexpr float pi = 3.14159265358979323846f;
    constexpr float twoPi = 2.0f * pi;

    // x limited to lo..hi; a value that is not a number gives lo.
    float limited (float x, float lo, float hi) noexcept
    {
        return x >= lo ? (x <= hi ? x : hi) : lo;
    }

    int limited (int x, int lo, int hi) noexcept
    {
        return std::clamp (x, lo, hi);
    }

    float finiteOrZero (float x) noexcept
    {
        return std::isfinite (x) ? x : 0.0f;
    }

    float bipolar (juce::Random& random) noexcept
    {
        return 2.0f * random.nextFloat() - 1.0f;
    }

    // A level's control-rate smoothing towards its setting (limited to 0..1).
    // A level fading out ends at exactly 0 below -120 dB, so that a silent
    // oscillator can be left out instead of fading through the denormals.
    void smoothLevel (float& level, float setting) noexcept
    {
        const float target = limited (setting, 0.0f, 1.0f);
        level += (target - level) * 0.3f;
        if (target == 0.0f && std::abs (level) < 1.0e-6f)
            level = 0.0f;
    }

    // The frequency of a pitch in semitones (note numbers, 69 = 440 Hz).
    float frequencyOf (float semitones) noexcept
    {
        return 440.0f * std::exp2 ((semitones - 69.0f) / 12.0f);
    }
}

SynthVoice::SynthVoice() noexcept
{
    subOsc.setFrequency (440.0f);
}

void SynthVoice::prepare (double newSampleRate, const SkyWavetable* wavetable, int voiceIndex, const MtsClient* client) noexcept
{
    sampleRate = newSampleRate;
    mtsClient = client;

    for (auto* group : { &unisonA, &unisonB })
        group->prepare ((float) newSampleRate, wavetable);
    subOsc.prepare ((float) newSampleRate, wavetable);

    controlRate = (float) (newSampleRate * 0.03125);
    const uint32_t spread = (uint32_t) voiceIndex * 0x9E3779B9u;
    driftSeedA.setSeed ((juce::int64) (spread ^ 0xA5D105u));
    driftSeedB.setSeed ((juce::int64) (spread ^ 0x854E1B6Eu));
    driftValueA = driftValueB = driftTargetA = driftTargetB = 0.0f;
    driftCountdownA = driftCountdownB = 0;

    prepareModalBank (helioBank, newSampleRate, (juce::int64) (((uint32_t) voiceIndex * 0x1807u) ^ 0x50DA1u));
    orbitOsc.prepare (newSampleRate);

    noiseSeed.setSeed ((juce::int64) (((uint32_t) voiceIndex * 0x1EEFu) ^ 0xC0FFEEu));

    filter.sampleRate = (float) newSampleRate;
    filter.clearState();
    filter.k = 1.0f / 0.7f;
    setSvfCutoff (filter, 1000.0f);
    prevInL = prevInR = 0.0f;
    prevPowers[0] = prevPowers[1] = -1.0f;

    ampEnv.sampleRate = filterEnv.sampleRate = newSampleRate;

    declickCoef = (float) (1.0 - std::exp (-1.0 / (0.002 * newSampleRate)));
    tailDecay = (float) std::exp (-1.0 / (0.004 * newSampleRate));
    lastOutL = lastOutR = tailL = tailR = 0.0f;

    // A voice cut off by a new preparation must not carry its envelope levels
    // into the next note, which would then jump in instead of attacking.
    if (active)
        stopNote (false);
    active = releasing = false;
}

void SynthVoice::startNote (int newNote, float newVelocity, uint32_t newAge) noexcept
{
    note = newNote;
    age = newAge;
    targetPitch = (float) newNote;
    velocity = newVelocity;

    const bool wasIdle = ! active;

    if (wasIdle)
    {
        filter.clearState();
        lastOutL = lastOutR = tailL = tailR = 0.0f;
    }
    else
    {
        declickRamp = 0.0f;
        tailL = lastOutL;
        tailR = lastOutR;
    }

    currentPitch = (float) newNote;
    noteBend = 0.0f;
    pressure = 0.0f;
    timbre = 0.5f;

    for (int k = 0; k < maxUnison; ++k)
    {
        for (auto* group : { &unisonA, &unisonB })
            group->restart (k, k == 0 ? 0.0f : noiseSeed.nextFloat());
    }
    subOsc.phase = 0.0f;
    subOsc.resetHistory();

    if (wasIdle)
    {
        resetModalBank (helioBank);
        orbitOsc.reset();
        flareCountTaken = false;
        levelsStartAtSettings = true;
    }
    orbitOsc.initialised = false;

    helioBank.level = 0.15f + 0.85f * newVelocity;
    helioBank.energy += 2.5f * newVelocity;

    ampEnv.stage = VoiceEnvelope::attack;
    filterEnv.stage = VoiceEnvelope::attack;
    active = true;
    releasing = false;
    controlCountdown = 0;
}

void SynthVoice::setNote (int newNote) noexcept
{
    note = newNote;
    targetPitch = (float) newNote;
    releasing = false;
}

void SynthVoice::stopNote (bool allowTailOff) noexcept
{
    if (allowTailOff)
    {
        for (auto* env : { &ampEnv, &filterEnv })
            if (env->stage != VoiceEnvelope::idle)
                env->stage = VoiceEnvelope::release;
        releasing = true;
        return;
    }

    for (auto* env : { &ampEnv, &filterEnv })
    {
        env->stage = VoiceEnvelope::idle;
        env->level = 0.0f;
    }
    ampLevel = 0.0f;
    active = releasing = false;
}

void SynthVoice::controlUpdate (const VoiceSettings& s) noexcept
{
    // Drift.
    driftTicks = std::max (1, (int) (controlRate / limited (s.driftRate, 0.01f, 1.0e6f)));
    if (driftTicks != driftCoefTicks)
    {
        driftCoef = 1.0f - std::exp (-1.0f / (float) driftTicks);
        driftCoefTicks = driftTicks;
    }

    if (--driftCountdownA <= 0)
    {
        driftTargetA = bipolar (driftSeedA);
        driftCountdownA = driftTicks;
    }
    driftValueA += (driftTargetA - driftValueA) * driftCoef;

    if (--driftCountdownB <= 0)
    {
        driftTargetB = bipolar (driftSeedB);
        driftCountdownB = driftTicks;
    }
    driftValueB += (driftTargetB - driftValueB) * driftCoef;

    // Glide (mono only; a note start has already set the pitch).
    glideCoef = s.mono && s.glideTime > 0.001f
                    ? 1.0f - std::exp (-1.0f / ((float) (sampleRate * 0.03125) * s.glideTime))
                    : 1.0f;
    currentPitch += (targetPitch - currentPitch) * glideCoef;

    // Pulse: a sine and a faster one at 1.83 times its rate.
    const float dt = (float) (32.0 / sampleRate);
    const float rate = finiteOrZero (s.pulseRate);
    pulsePhase1 = std::fmod (dt * rate + pulsePhase1, 1.0f);
    pulsePhase2 = std::fmod (rate * 1.83f * dt + pulsePhase2, 1.0f);
    const float p = std::sin (twoPi * pulsePhase1) + 0.45f * std::sin (twoPi * pulsePhase2);
    const float depth = limited (s.pulseDepth, 0.0f, 1.0f);

    float cutoffPulse = 0.0f, pitchPulse = 0.0f;
    pulseGain = 1.0f;

    switch (s.pulseTarget)
    {
        case 0: cutoffPulse = depth * 1.3f * p; break;
        case 1: pitchPulse = depth * 0.8f * p; break;
        case 2: pulseGain = 1.0f - depth * 0.45f * (1.0f - p); break;
        default: break;   // Tone is rendered per sample
    }

    // Microtuning from the tuning master, if one is connected (asked without
    // a MIDI channel).
    const float retune = mtsClient != nullptr ? (float) mtsClient->retuningInSemitones (limited (note, 0, 127)) : 0.0f;

    const float pitch = currentPitch + s.bendSemitones + s.modPitch + filterEnvOut * s.pitchEnvAmount + noteBend
                        + driftValueA * s.driftPitch * 0.01f + pitchPulse + retune - s.rumbleBoost * 0.6f;

    const auto& osc1 = s.oscillators[0];
    const auto& osc2 = s.oscillators[1];
    const float f1 = frequencyOf ((float) osc1.octave * 12.0f + pitch + (float) osc1.semitones + osc1.fine * 0.01f);
    const float f2 = frequencyOf ((float) osc2.octave * 12.0f + pitch + (float) osc2.semitones + osc2.fine * 0.01f);

    // Unison: the slots spread evenly over the detune and the stereo width
    // (worked out again only when the count, detune or width changed).
    const int n = limited (s.unisonVoices, 1, maxUnison);
    if (n != unisonCountUsed || ! (s.unisonDetune == unisonDetuneUsed) || ! (s.unisonSpread == unisonSpreadUsed))
    {
        unisonCountUsed = n;
        unisonDetuneUsed = s.unisonDetune;
        unisonSpreadUsed = s.unisonSpread;
        const float norm = 1.0f / std::sqrt ((float) n);

        for (int k = 0; k < n; ++k)
        {
            const float spreadPosition = n == 1 ? 0.0f : 2.0f * (float) k / (float) (n - 1) - 1.0f;
            unisonRatio[k] = std::exp2 (spreadPosition * s.unisonDetune / 1200.0f);

            const float pan = limited (spreadPosition * s.unisonSpread, -1.0f, 1.0f);
            const float theta = (pan + 1.0f) * pi / 4.0f;
            unisonGainL[k] = std::cos (theta) * norm * 1.41f;
            unisonGainR[k] = std::sin (theta) * norm * 1.41f;
        }
    }

    const float width1 = limited (osc1.pulseWidth, 0.05f, 0.95f);
    const float width2 = limited (osc2.pulseWidth, 0.05f, 0.95f);
    float hzA[maxUnison], hzB[maxUnison];

    for (int k = 0; k < n; ++k)
    {
        unisonA.setWave (k, osc1.wave);
        unisonB.setWave (k, osc2.wave);
        unisonA.setPulseWidth (k, width1);
        unisonB.setPulseWidth (k, width2);
        hzA[k] = f1 * unisonRatio[k];
        hzB[k] = f2 * unisonRatio[k];
    }
    OscillatorLanes::setFrequencies (unisonA, n, hzA);
    OscillatorLanes::setFrequencies (unisonB, n, hzB);

    // Sub: a square an octave below osc 1, without detune.
    subOsc.setWave (VoiceOscillator::pulse);
    subOsc.pulseWidth = 0.5f;
    subOsc.setFrequency (f1 * 0.5f);

    // Helio. A flare strikes each sounding Helio voice once; a note takes the
    // count it starts with without being struck by it.
    helioOnA = osc1.wave == OscillatorSettings::helio;
    helioOnB = osc2.wave == OscillatorSettings::helio;

    if (! flareCountTaken)
    {
        helioBank.lastFlareCount = s.flareCount;
        flareCountTaken = true;
    }

    if (helioOnA || helioOnB)
    {
        updateModalModes (helioBank, helioOnA ? f1 : f2, limited (s.sunAmount, 0.0f, 1.0f));

        if (s.flareCount != helioBank.lastFlareCount)
        {
            helioBank.lastFlareCount = s.flareCount;
            helioBank.energy += 4.0f * limited (s.flareIntensity, 0.0f, 1.0f);
        }
    }
    else
    {
        helioBank.lastFlareCount = s.flareCount;
    }

    // Orbit, only while the bank has a partial table.
    orbitOnA = s.orbitTable != nullptr && osc1.wave == OscillatorSettings::orbit;
    orbitOnB = s.orbitTable != nullptr && osc2.wave == OscillatorSettings::orbit;

    if (orbitOnA || orbitOnB)
        orbitOsc.controlUpdate (orbitOnA ? f1 : f2, orbitSettingsOf (s), s.sky, *s.orbitTable);

    if (levelsStartAtSettings)
    {
        levelA = limited (osc1.level, 0.0f, 1.0f);
        levelB = limited (osc2.level, 0.0f, 1.0f);
        levelSub = limited (s.sub, 0.0f, 1.0f);
        levelsStartAtSettings = false;
    }
    else
    {
        smoothLevel (levelA, osc1.level);
        smoothLevel (levelB, osc2.level);
        smoothLevel (levelSub, s.sub);
    }

    // Cutoff, in octaves around the set cutoff.
    const float octaves = 5.0f * s.envAmount * filterEnvOut + driftValueB * s.driftCutoff + cutoffPulse
                          + (currentPitch - 60.0f) * s.keytrack / 12.0f
                          + (velocity - 0.75f) * 4.0f * s.velocityAmount
                          + s.pressureToCutoff * pressure + (timbre - 0.5f) * 2.0f * s.timbreToCutoff - s.rumbleBoost;
    const float cutoff = limited (s.cutoff * std::exp2 (octaves), 20.0f, std::min (0.45f * (float) sampleRate, 20000.0f));

    filter.mode = s.filterType == 1 ? VoiceFilter::bandPass : (s.filterType == 2 ? VoiceFilter::highPass : VoiceFilter::lowPass);
    filter.stages = s.filterType == 3 ? 2 : 1;
    setSvfCutoff (filter, cutoff);
    filter.k = 1.0f / limited (s.resonance, 0.5f, 20.0f);
    filter.h = 1.0f / (1.0f + filter.g * filter.k + filter.g * filter.g);

    const float d = limited (s.drive, 0.0f, 1.0f);
    if (! (d == driveUsed))
    {
        driveUsed = d;
        driveGain = 0.2f + 24.8f * d;
        driveComp = 0.7f / std::tanh (0.7f * driveGain);
    }
}

// The drive's saturation, tanh, with first-order antiderivative
// anti-aliasing (see VoiceDrive).
float SynthVoice::drive (float input, float& prevIn) const noexcept
{
    const float x = driveGain * input;
    const float y = VoiceDrive::meanTanh (x, prevIn);
    prevIn = x;
    return y * driveComp;
}

namespace
{
    // Adds the unison slots of both oscillator groups, each pair mixed with
    // the ring crossfade, to a run of samples: each group renders the run in
    // float lanes, then the pairs are mixed four slots at a time. The groups'
    // levels come per sample; a group that is silent over the whole run is
    // not run at all (its phases wait; it adds exactly nothing anyway).
    void addUnison (UnisonGroup& groupA, UnisonGroup& groupB, int slots, const float* gainL, const float* gainR,
                    const float* levelA, bool runA, const float* levelB, bool runB, float ring, float* left, float* right, int length) noexcept
    {
        if (! runA && ! runB)
            return;

        constexpr int width = OscillatorLanes::maxLanes;
        constexpr int lanes = FloatLanes::size;
        const int halves = (slots + lanes - 1) / lanes;

        alignas (16) float bufferAL[OscillatorLanes::maxRun * width], bufferAR[OscillatorLanes::maxRun * width];
        alignas (16) float bufferBL[OscillatorLanes::maxRun * width], bufferBR[OscillatorLanes::maxRun * width];
        const float *aL = bufferAL, *aRight = bufferAL, *bL = bufferBL, *bRight = bufferBL;

        // Groups of four or fewer share one pass of eight lanes where they
        // can: a in the first four of each row, b in the last four.
        const int paired = runA && runB ? OscillatorLanes::renderPair (groupA, groupB, slots, length, bufferAL, bufferAR) : 0;
        if (paired != 0)
        {
            bL = bufferAL + lanes;
            aRight = paired == 2 ? bufferAR : bufferAL;
            bRight = aRight + lanes;
        }
        else
        {
            const auto renderGroup = [&] (bool run, UnisonGroup& group, float* l, float* r)
            {
                if (run)
                    return OscillatorLanes::render (group, slots, length, l, r);
                std::fill (l, l + length * width, 0.0f);
                return false;
            };
            aRight = renderGroup (runA, groupA, bufferAL, bufferAR) ? bufferAR : bufferAL;
            bRight = renderGroup (runB, groupB, bufferBL, bufferBR) ? bufferBR : bufferBL;
        }

        // Slots beyond the count have no gain: their lanes add nothing.
        alignas (16) float gL[width], gR[width];
        for (int k = 0; k < width; ++k)
        {
            gL[k] = k < slots ? gainL[k] : 0.0f;
            gR[k] = k < slots ? gainR[k] : 0.0f;
        }

        // Groups that shared a pass are mixed two samples at a time in the
        // eight lanes.
        if (paired != 0)
        {
            UnisonMixWide::addPaired (bufferAL, aRight, gL, gR, levelA, levelB, ring, left, right, length);
            return;
        }

        // More than four slots go into eight lanes at once where the
        // processor has them.
        if (halves > 1 && OscillatorLanes::usesWideLanes())
        {
            UnisonMixWide::add (aL, aRight, bL, bRight, gL, gR, levelA, levelB, ring, left, right, length);
            return;
        }

        // Each slot pair's term for a sample, summed over the slots (with
        // the same values on both sides, the pair is mixed once).
        const bool bothSides = aRight != aL || bRight != bL;
        const auto termsAt = [&] (int i, FloatLanes& sumL, FloatLanes& sumR)
        {
            sumL = sumR = FloatLanes (0.0f);
            for (int h = 0; h < halves; ++h)
            {
                const int at = i * width + h * lanes;
                const FloatLanes xL = FloatLanes::load (aL + at) * levelA[i], yL = FloatLanes::load (bL + at) * levelB[i];
                const FloatLanes mixL = xL + yL;
                const FloatLanes termL = mixL + ring * ((4.0f * xL) * yL - mixL);
                FloatLanes termR = termL;
                if (bothSides)
                {
                    const FloatLanes xR = FloatLanes::load (aRight + at) * levelA[i], yR = FloatLanes::load (bRight + at) * levelB[i];
                    const FloatLanes mixR = xR + yR;
                    termR = mixR + ring * ((4.0f * xR) * yR - mixR);
                }
                sumL += termL * FloatLanes::load (gL + h * lanes);
                sumR += termR * FloatLanes::load (gR + h * lanes);
            }
        };

        // Four samples at a time: their lane sums turned so that one more
        // addition gives all four.
        int i = 0;
        for (; i + lanes <= length; i += lanes)
        {
            FloatLanes sumsL[lanes], sumsR[lanes], turnedL[lanes], turnedR[lanes];
            for (int j = 0; j < lanes; ++j)
                termsAt (i + j, sumsL[j], sumsR[j]);
            transpose (sumsL, turnedL);
            transpose (sumsR, turnedR);
            ((turnedL[0] + turnedL[1]) + (turnedL[2] + turnedL[3]) + FloatLanes::load (left + i)).store (left + i);
            ((turnedR[0] + turnedR[1]) + (turnedR[2] + turnedR[3]) + FloatLanes::load (right + i)).store (right + i);
        }
        for (; i < length; ++i)
        {
            FloatLanes sumL, sumR;
            termsAt (i, sumL, sumR);
            left[i] += sumL.sum();
            right[i] += sumR.sum();
        }
    }
}

void SynthVoice::render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, const VoiceSettings& s) noexcept
{
    SynthVoice* self = this;
    renderTogether (&self, 1, buffer, startSample, numSamples, s);
}

void SynthVoice::renderTogether (SynthVoice* const* voices, int count, juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                 const VoiceSettings& s) noexcept
{
    const int numChannels = buffer.getNumChannels();
    if (numChannels <= 0)
        return;

    // In stretches of the lanes' length; the voices sounding are taken
    // eight at a time (two groups of four), in index order, and finished
    // together.
    constexpr int width = VoiceLanes::width;
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (VoiceLanes::maxRun, numSamples - done);
        float* left = buffer.getWritePointer (0, startSample + done);
        float* right = numChannels > 1 ? buffer.getWritePointer (1, startSample + done) : nullptr;

        VoiceLanes::Group groups[2];
        SynthVoice* inLanes[2 * width];
        int lanes = 0;
        for (int v = 0; v < count; ++v)
        {
            if (! voices[v]->active)
                continue;
            voices[v]->renderSource (n, s, groups[lanes / width], lanes % width);
            inLanes[lanes++] = voices[v];
            if (lanes == 2 * width)
            {
                VoiceLanes::finishTwo (groups, inLanes, lanes, n, left, right);
                lanes = 0;
            }
        }
        if (lanes > 0)
            VoiceLanes::finishTwo (groups, inLanes, lanes, n, left, right);

        done += n;
    }
}

void SynthVoice::renderSource (int numSamples, const VoiceSettings& s, VoiceLanes::Group& group, int lane) noexcept
{
    setEnvelopeTimes (ampEnv, s.ampAttack, s.ampDecay, s.ampSustain, s.ampRelease);
    setEnvelopeTimes (filterEnv, s.filterAttack, s.filterDecay, s.filterSustain, s.filterRelease);

    // Every gain is held to its parameter's range, so that no setting can
    // push the voice far beyond full scale.
    const float dynamics = limited (s.dynamics, 0.0f, 1.0f);
    const float velGain = (dynamics * velocity + (1.0f - dynamics)) * 0.35f;
    const int slots = limited (s.unisonVoices, 1, maxUnison);
    const float ring = limited (s.ring, 0.0f, 1.0f);
    const float noise = limited (s.noise, 0.0f, 1.0f);
    const bool withNoise = noise > 0.0001f;
    const float noiseGain = noise * noise * 0.7f;
    const float toneDepth = limited (s.pulseDepth, 0.0f, 1.0f);
    const bool withTone = s.pulseTarget == 3 && toneDepth > 0.0001f;
    const float toneStep = (float) (finiteOrZero (s.pulseRate) / sampleRate);
    const float toneGain = toneDepth * 0.35f;
    group.pressureGain[lane] = 1.0f + limited (s.pressureToAmp, 0.0f, 1.0f) * pressure;

    // The block is taken in runs between control updates (at most 32
    // samples). In each run the envelopes go first, so that a note ending in
    // it renders only up to its last sample; then the oscillators run over
    // the whole run, and the rest follows sample by sample, each sample's
    // sum taken in the same order as one sample at a time would.
    static_assert (controlPeriod % FloatLanes::size == 0);
    static_assert (VoiceLanes::Group::rowLength >= VoiceLanes::maxRun + FloatLanes::size - 1);
    static_assert (VoiceLanes::maxRun <= controlPeriod, "a stretch meets at most one control update, so the filter's kind changes at most once");
    alignas (16) float mixL[controlPeriod], mixR[controlPeriod];
    alignas (16) float amps[controlPeriod];
    VoiceLanes::Group::Rows& rows = group.lanes[lane];
    int done = 0;

    while (done < numSamples)
    {
        if (controlCountdown <= 0)
        {
            // Over the coming period the amplitude and filter values ramp
            // from the point before to this one; a note on a silent voice
            // starts on its own values.
            const bool fresh = levelsStartAtSettings;
            controlUpdate (s);
            controlCountdown = controlPeriod;
            rampFrom = fresh ? controlPoint() : rampTo;
            rampTo = controlPoint();
        }

        const int run = std::min ((int) controlCountdown, numSamples - done);

        // Where the run lies in its period: sample i of it is the
        // (position + i + 1)th 32nd of the way from the last point to this
        // one.
        const float position = (float) (controlPeriod - controlCountdown);
        const ControlPoint& to = rampTo;
        alignas (16) float levelsA[controlPeriod], levelsB[controlPeriod], levelsSub[controlPeriod], pulseGains[controlPeriod];
        float* const gs = rows.g + done;
        float* const ks = rows.k + done;
        float* const hs = rows.h + done;
        const bool filterMoves = ! (rampFrom.g == to.g && rampFrom.k == to.k);
        // Four samples at a time (the period and the voice's rows hold whole
        // lanes; the samples past the run are never read, or written again
        // by the next run), each lane's arithmetic the one sample's:
        // v = from + (to - from) t, h = 1 / (1 + g k + g g). The filter's
        // values go straight into the voice's rows.
        {
            const auto ramp = [] (float start, float end) { return std::pair<FloatLanes, FloatLanes> { FloatLanes (start), FloatLanes (end - start) }; };
            const auto [fromA, byA] = ramp (rampFrom.levelA, to.levelA);
            const auto [fromB, byB] = ramp (rampFrom.levelB, to.levelB);
            const auto [fromSub, bySub] = ramp (rampFrom.levelSub, to.levelSub);
            const auto [fromPulse, byPulse] = ramp (rampFrom.pulseGain, to.pulseGain);
            const auto [fromG, byG] = ramp (rampFrom.g, to.g);
            const auto [fromK, byK] = ramp (rampFrom.k, to.k);
            const FloatLanes counting = FloatLanes::of (1.0f, 2.0f, 3.0f, 4.0f);
            for (int i = 0; i < run; i += FloatLanes::size)
            {
                const FloatLanes t = (position + (counting + (float) i)) * (1.0f / (float) controlPeriod);
                (fromA + byA * t).store (levelsA + i);
                (fromB + byB * t).store (levelsB + i);
                (fromSub + bySub * t).store (levelsSub + i);
                (fromPulse + byPulse * t).store (pulseGains + i);
                if (filterMoves)
                {
                    const FloatLanes g = fromG + byG * t, k = fromK + byK * t;
                    g.store (gs + i);
                    k.store (ks + i);
                    (FloatLanes (1.0f) / ((1.0f + g * k) + g * g)).store (hs + i);
                }
                else
                {
                    FloatLanes (to.g).store (gs + i);
                    FloatLanes (to.k).store (ks + i);
                    FloatLanes (to.h).store (hs + i);
                }
            }
        }
        const bool soundsA = rampFrom.levelA != 0.0f || to.levelA != 0.0f;
        const bool soundsB = rampFrom.levelB != 0.0f || to.levelB != 0.0f;
        const bool soundsSub = rampFrom.levelSub != 0.0f || to.levelSub != 0.0f;
        int length = run;
        bool ends = false;

        // An envelope whose next step leaves it exactly as it is (a decay
        // that has come to its sustain to the last bit) stays so for every
        // step after: a held note's steps are left out.
        const auto holds = [] (const VoiceEnvelope& env)
        {
            VoiceEnvelope next = env;
            next.step();
            return next.stage == env.stage && next.level == env.level;
        };
        if (run >= FloatLanes::size && ampEnv.stage != VoiceEnvelope::idle && holds (ampEnv) && holds (filterEnv))
        {
            filterEnvOut = filterEnv.level;
            std::fill (amps, amps + run, ampEnv.level);
        }
        else
        {
            for (int i = 0; i < run; ++i)
            {
                filterEnvOut = filterEnv.step();
                amps[i] = ampEnv.step();

                if (ampEnv.stage == VoiceEnvelope::idle)
                {
                    length = i;
                    ends = true;
                    break;
                }
            }
        }

        controlCountdown -= ends ? length + 1 : run;

        // Cleared a lane at a time (the period holds whole lanes): a run is
        // often a few samples, for which a string store's start costs more
        // than the stores themselves.
        for (int i = 0; i < length; i += FloatLanes::size)
        {
            const FloatLanes zero (0.0f);
            zero.store (mixL + i);
            zero.store (mixR + i);
        }

        addUnison (unisonA, unisonB, slots, unisonGainL, unisonGainR, levelsA, soundsA, levelsB, soundsB, ring, mixL, mixR, length);

        if (soundsSub)
        {
            alignas (16) float sub[controlPeriod];
            OscillatorLanes::renderAlone (subOsc, length, sub);
            for (int i = 0; i < length; ++i)
            {
                const float part = sub[i] * levelsSub[i];
                mixL[i] += part;
                mixR[i] += part;
            }
        }

        // Each of these adds to every sample in the same order as one sample
        // at a time would: noise, Helio, Orbit, tone.
        if (withNoise)
        {
            RandomDraws draws (noiseSeed);
            draws.addBipolarPairs (mixL, mixR, length, noiseGain);
        }

        if (helioOnA || helioOnB)
        {
            float hL[controlPeriod], hR[controlPeriod];
            renderModalBank (helioBank, length, hL, hR);
            for (int i = 0; i < length; ++i)
            {
                const float gain = (helioOnA ? levelsA[i] : 0.0f) + (helioOnB ? levelsB[i] : 0.0f);
                mixL[i] += gain * hL[i];
                mixR[i] += gain * hR[i];
            }
        }

        if (orbitOnA || orbitOnB)
        {
            for (int i = 0; i < length; ++i)
            {
                const float gain = (orbitOnA ? levelsA[i] : 0.0f) + (orbitOnB ? levelsB[i] : 0.0f);
                float oL, oR;
                orbitOsc.render (oL, oR);
                mixL[i] += gain * oL;
                mixR[i] += gain * oR;
            }
        }

        if (withTone)
        {
            for (int i = 0; i < length; ++i)
            {
                tonePhase += toneStep;
                if (tonePhase >= 1.0f)
                    tonePhase -= 1.0f;
                else if (tonePhase < 0.0f)
                    tonePhase += 1.0f;
                const float t = std::sin (twoPi * tonePhase) * toneGain;
                mixL[i] += t;
                mixR[i] += t;
            }
        }

        // Drive, into the voice's rows (the eight lanes write them
        // straight); the filter, gain and tail follow in the lanes.
        if (OscillatorLanes::usesWideLanes())
        {
            VoiceDriveWide::runPair (mixL, mixR, rows.left + done, rows.right + done, length, driveGain, driveComp, prevInL, prevInR, prevPowers);
        }
        else
        {
            VoiceDrive::run (mixL, length, driveGain, driveComp, prevInL);
            VoiceDrive::run (mixR, length, driveGain, driveComp, prevInR);
            prevPowers[0] = prevPowers[1] = -1.0f;
            for (int i = 0; i < length; i += FloatLanes::size)
            {
                FloatLanes::load (mixL + i).store (rows.left + done + i);
                FloatLanes::load (mixR + i).store (rows.right + done + i);
            }
        }

        // The gains into the rows, four samples at a time; the filter's
        // kind once for the run.
        for (int i = 0; i < length; i += FloatLanes::size)
            ((FloatLanes::load (amps + i) * velGain) * FloatLanes::load (pulseGains + i)).store (rows.gain + done + i);
        const VoiceLanes::Group::FilterKind kind { filter.mode == VoiceFilter::bandPass ? 1.0f : 0.0f,
                                                   filter.mode == VoiceFilter::highPass ? 1.0f : 0.0f, filter.stages >= 2 ? 1.0f : 0.0f };
        if (done == 0)
        {
            group.kindFirst[lane] = group.kindThen[lane] = kind;
            group.kindChangesAt[lane] = 0;
        }
        else if (! (kind == group.kindThen[lane]))
        {
            group.kindThen[lane] = kind;
            group.kindChangesAt[lane] = done;
        }

        if (length > 0)
            ampLevel = amps[length - 1];

        done += length;

        if (ends)
        {
            ampLevel = 0.0f;
            active = releasing = false;
            break;
        }
    }

    group.length[lane] = done;
}
