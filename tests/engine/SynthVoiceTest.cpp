/*
 * Plays single voices and checks them in two ways: by measuring the rendered sound (pitch, RMS,
 * amplitude at one frequency) and by reading the voice's own fields after a render. The usual path
 * is prepare, startNote, any per-key expression, then render with a settings object that the test
 * may change between calls. Settings reach those fields at the voice's control updates, 32 samples
 * apart, so a test that only reads fields renders a sample or a few dozen before looking. The
 * helpers in the unnamed namespace build a fresh voice, render into a cleared stereo buffer and
 * cut off the settling time before a measurement.
 */
#include "engine/MtsClient.h"
#include "engine/SynthVoice.h"

#include "VoiceTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ScopedFakeTuningMaster.h"
#include "tests/support/SignalProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using VoiceTestSupport::plainSettings;
using VoiceTestSupport::Stereo;

namespace
{
    // The argument order differs from prepare(), which takes the table before the index. The table
    // and the client go in as raw pointers and stay owned by the test, which keeps them alive
    // while the voice renders.
    std::unique_ptr<SynthVoice> preparedVoice (double sampleRate, int index = 0, const SkyWavetable* table = nullptr,
                                               const MtsClient* client = nullptr)
    {
        auto voice = std::make_unique<SynthVoice>();
        voice->prepare (sampleRate, table, index, client);
        return voice;
    }

    // Renders numSamples in calls of blockSize.
    Stereo render (SynthVoice& voice, const VoiceSettings& s, int numSamples, int blockSize = 256)
    {
        // The buffer has to start at zero because the voice adds to what it finds there.
        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();
        // The last call takes only what is left: 600 samples at 256 go out as 256, 256 and 88.
        for (int start = 0; start < numSamples; start += blockSize)
            voice.render (buffer, start, std::min (blockSize, numSamples - start), s);
        return Stereo (buffer);
    }

    // Drops the first skip samples so that attack and filter settling do not colour a measurement.
    // skip must not exceed the length of x.
    std::vector<float> tail (const std::vector<float>& x, size_t skip)
    {
        return std::vector<float> (x.begin() + (std::ptrdiff_t) skip, x.end());
    }

    // Positive when hz lies above the reference: 880 against 440 gives 12. Both must be above zero
    // for the logarithm.
    double semitonesBetween (double hz, double reference) { return 12.0 * std::log2 (hz / reference); }
}

TEST (SynthVoice, PlaysItsNoteAtThePitchOfTheSettings)
{
    struct Case { double rate; int note, wave, octave, semitones; float fine; double hz; };
    // The last two rows add up all three offsets. Row six is -12 + 7 + 0.5 = -4.5 semitones from
    // 440 Hz, about 339.3 Hz; row seven is 24 - 12 - 1 = 11 semitones above middle C, about 493.9
    // Hz.
    const Case cases[] {
        { 48000.0, 69, OscillatorSettings::sine, 0, 0, 0.0f, 440.0 },
        { 44100.0, 69, OscillatorSettings::saw, 0, 0, 0.0f, 440.0 },
        { 96000.0, 69, OscillatorSettings::pulse, 0, 0, 0.0f, 440.0 },
        { 48000.0, 33, OscillatorSettings::saw, 0, 0, 0.0f, 55.0 },
        { 44100.0, 93, OscillatorSettings::sine, 0, 0, 0.0f, 1760.0 },
        { 48000.0, 69, OscillatorSettings::sine, -1, 7, 50.0f, 440.0 * std::pow (2.0, (-12.0 + 7.5) / 12.0) },
        { 96000.0, 60, OscillatorSettings::saw, 2, -12, -100.0f, 261.6255653 * std::pow (2.0, 11.0 / 12.0) },
    };

    for (const auto& c : cases)
    {
        auto s = plainSettings (c.wave);
        s.oscillators[0].octave = c.octave;
        s.oscillators[0].semitones = c.semitones;
        s.oscillators[0].fine = c.fine;

        auto voice = preparedVoice (c.rate);
        voice->startNote (c.note, 1.0f, 1);
        // As many samples as the rate make one second of sound, whichever rate the case uses.
        const auto out = render (*voice, s, (int) c.rate);
        const double hz = SignalProbe::crossingFrequency (tail (out.left, 4800), c.rate);
        // The tolerance is 0.002 semitones, a fifth of a cent. The next check reads the frequency
        // the voice worked out, so a failure in only one of them separates a wrong pitch
        // calculation from a wrong oscillator.
        EXPECT_NEAR (semitonesBetween (hz, c.hz), 0.0, 0.002) << c.rate << " Hz, note " << c.note << ", wave " << c.wave;
        EXPECT_NEAR (voice->unisonA.frequency[0], c.hz, c.hz * 1.0e-4) << c.note;
    }
}

TEST (SynthVoice, UnisonSlotsSpreadOverTheDetuneAndTheStereoField)
{
    auto s = plainSettings (OscillatorSettings::saw);
    s.unisonVoices = 3;
    s.unisonDetune = 12.0f;
    s.unisonSpread = 1.0f;

    auto voice = preparedVoice (48000.0);
    voice->startNote (69, 1.0f, 1);
    // One sample is enough: the first render works out the slot frequencies and gains from the
    // settings.
    render (*voice, s, 1);

    // With three slots the detune runs from -12 to +12 cents with the middle slot at 0, so the
    // slots lie near 436.96, 440 and 443.06 Hz.
    EXPECT_NEAR (voice->unisonA.frequency[0], 440.0 * std::pow (2.0, -12.0 / 1200.0), 1.0e-3);
    EXPECT_NEAR (voice->unisonA.frequency[1], 440.0, 1.0e-3);
    EXPECT_NEAR (voice->unisonA.frequency[2], 440.0 * std::pow (2.0, 12.0 / 1200.0), 1.0e-3);
    // Dividing by the root of the slot count keeps the summed power of the slots level: 1.41 /
    // 1.732 = 0.814 for three.
    const float norm = 1.41f / std::sqrt (3.0f);
    EXPECT_NEAR (voice->unisonGainL[0], norm, 1.0e-6f);   // hard left
    EXPECT_NEAR (voice->unisonGainR[0], 0.0f, 1.0e-6f);
    EXPECT_NEAR (voice->unisonGainL[1], norm * std::cos (SignalProbe::pi / 4.0), 1.0e-6f);
    EXPECT_NEAR (voice->unisonGainR[2], norm, 1.0e-6f);   // hard right

    // One slot sits in the middle at 1.41 x cos 45 degrees on both sides.
    s.unisonVoices = 1;
    // Forty samples are more than one 32-sample control period, so an update with the new count
    // falls inside the call wherever the last one stood.
    render (*voice, s, 40);
    EXPECT_NEAR (voice->unisonGainL[0], std::cos (SignalProbe::pi / 4.0) * 1.41, 1.0e-6);
    EXPECT_NEAR (voice->unisonGainR[0], std::cos (SignalProbe::pi / 4.0) * 1.41, 1.0e-6);
    EXPECT_NEAR (voice->unisonA.frequency[0], 440.0, 1.0e-3);

    // Out-of-range counts are limited to 1..7.
    s.unisonVoices = 40;
    render (*voice, s, 40);
    // Forty voices become seven, so index 6 is the last slot and takes the full +12 cents, as
    // index 2 did with three slots.
    EXPECT_NEAR (voice->unisonA.frequency[6], 440.0 * std::pow (2.0, 12.0 / 1200.0), 1.0e-3);
}

TEST (SynthVoice, EnvelopeStagesTakeTheirSetTimes)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto s = plainSettings (OscillatorSettings::sine);
        s.ampAttack = 0.1f;
        s.ampDecay = 0.2f;
        s.ampSustain = 0.5f;
        s.ampRelease = 0.3f;

        auto voice = preparedVoice (rate);
        voice->startNote (69, 1.0f, 1);

        // Attack from silence: full level after the attack time, then Decay.
        int samples = 0;
        juce::AudioBuffer<float> one (2, 1);
        // Rendering single samples finds the exact sample on which the stage changes. The limit of
        // one second ends the loop if the attack never does.
        while (voice->ampEnv.stage == VoiceEnvelope::attack && samples < (int) rate)
        {
            voice->render (one, 0, 1, s);
            ++samples;
        }
        // The allowance is 2 ms either way: at 48 kHz the count must lie within 96 samples of
        // 4800.
        EXPECT_NEAR (samples, 0.1 * rate, 0.002 * rate) << rate;
        EXPECT_EQ (voice->ampEnv.level, 1.0f);

        // Decay: 95 % of the way to the sustain after the decay time.
        render (*voice, s, (int) (0.2 * rate));
        // The decay is exponential and its set time spans three time constants. exp (-3) = 0.0498
        // of the distance is left, so the level is 0.5 + 0.5 x 0.0498 = 0.525.
        EXPECT_NEAR (voice->ampEnv.level, 0.5f + 0.5f * 0.0498f, 0.002f) << rate;

        // Another second is five more decay times, which brings the level to the sustain of 0.5.
        // The release below is then measured from a known start.
        render (*voice, s, (int) rate);
        voice->stopNote (true);
        EXPECT_TRUE (voice->releasing);
        EXPECT_EQ (voice->ampEnv.stage, VoiceEnvelope::release);
        render (*voice, s, (int) (0.3 * rate));
        // The release follows the same rule towards zero: 0.5 x 0.0498 = 0.025 after its set time.
        EXPECT_NEAR (voice->ampEnv.level, 0.5f * 0.0498f, 0.002f) << rate;

        // Below 0.0001 the voice ends.
        render (*voice, s, (int) rate);
        // From 0.5 the level needs ln (5000) / 3 = 2.84 release times, about 0.85 s, to reach the
        // end threshold. By now 1.3 s of release have been rendered.
        EXPECT_FALSE (voice->active);
        EXPECT_FALSE (voice->releasing);
        EXPECT_EQ (voice->ampEnv.level, 0.0f);
    }
}

// No stopNote is called here: the voice has to free itself once the decay has run out, without
// passing through a release.
TEST (SynthVoice, ASustainOfZeroEndsAHeldNoteByItself)
{
    auto s = plainSettings (OscillatorSettings::saw);
    s.ampAttack = 0.001f;
    s.ampDecay = 0.1f;
    s.ampSustain = 0.0f;

    auto voice = preparedVoice (48000.0);
    voice->startNote (60, 1.0f, 1);
    const auto out = render (*voice, s, 48000);
    EXPECT_FALSE (voice->active);
    EXPECT_FALSE (voice->releasing);

    // 0.0001 is reached after ln (1e4) / 3 = 3.07 decay times; then silence.
    const auto last = std::find_if (out.left.rbegin(), out.left.rend(), [] (float v) { return v != 0.0f; });
    const auto lastSample = (double) (out.left.rend() - last);
    // With these settings that is 0.001 + 0.307 = 0.308 s, about sample 14785, with 10 ms allowed
    // either way.
    EXPECT_NEAR (lastSample / 48000.0, 0.001 + 0.1 * std::log (1.0e4) / 3.0, 0.01);
}

TEST (SynthVoice, FilterTypesChooseTheOutputAndTheStages)
{
    struct Case { int type; int mode, stages; };
    // Types 0 and 3 share the low-pass output and differ only in the number of stages.
    const Case cases[] {
        { 0, VoiceFilter::lowPass, 1 },
        { 1, VoiceFilter::bandPass, 1 },
        { 2, VoiceFilter::highPass, 1 },
        { 3, VoiceFilter::lowPass, 2 },
    };
    for (const auto& c : cases)
    {
        auto s = plainSettings (OscillatorSettings::saw);
        s.filterType = c.type;
        s.cutoff = 2000.0f;
        s.resonance = 4.0f;
        auto voice = preparedVoice (48000.0);
        voice->startNote (60, 1.0f, 1);
        render (*voice, s, 1);
        EXPECT_EQ (voice->filter.mode, c.mode) << c.type;
        EXPECT_EQ (voice->filter.stages, c.stages) << c.type;
        // k is the reciprocal of the resonance, 1 / 4 here, so a higher resonance means less
        // damping.
        EXPECT_FLOAT_EQ (voice->filter.k, 0.25f);
        // g is the tangent of pi x cutoff / rate, about 0.132 here. Later tests invert this
        // formula to read the cutoff back out of the filter.
        EXPECT_FLOAT_EQ (voice->filter.g, (float) std::tan (SignalProbe::pi * 2000.0 / 48000.0));
    }
}

TEST (SynthVoice, CutoffFollowsEnvelopeKeyVelocityAndExpression)
{
    // Each case moves the cutoff by a known number of octaves from 1000 Hz.
    struct Case { const char* what; int note; float velocity; float envAmount, keytrack, velocityAmount, pressure, timbre; double octaves; };
    // The key tracking is measured from note 60: note 84 is 24 semitones up, two octaves at full
    // amount, and note 48 at half amount is -1 x 0.5 octaves.
    const Case cases[] {
        { "nothing", 60, 0.75f, 0, 0, 0, 0, 0.5f, 0.0 },
        { "keytrack", 84, 0.75f, 0, 1, 0, 0, 0.5f, 2.0 },
        { "half keytrack below", 48, 0.75f, 0, 0.5f, 0, 0, 0.5f, -0.5 },
        { "velocity", 60, 1.0f, 0, 0, 0.5f, 0, 0.5f, 0.5 },
        { "pressure", 60, 0.75f, 0, 0, 0, 1, 0.5f, 0.5 },
        { "timbre", 60, 0.75f, 0, 0, 0, 0, 1.0f, 0.7 },
        { "envelope", 60, 0.75f, 0.2f, 0, 0, 0, 0.5f, 1.0 },   // sustain 1: the filter envelope sits at 1
    };
    for (const auto& c : cases)
    {
        auto s = plainSettings (OscillatorSettings::saw);
        s.cutoff = 1000.0f;
        s.envAmount = c.envAmount;
        s.keytrack = c.keytrack;
        s.velocityAmount = c.velocityAmount;
        s.filterSustain = 1.0f;
        s.filterAttack = 0.001f;
        auto voice = preparedVoice (48000.0);
        voice->startNote (c.note, c.velocity, 1);
        // Expression is set after startNote because starting a note puts these fields back to
        // their neutral values.
        voice->pressure = c.pressure;
        voice->timbre = c.timbre;
        // 0.1 s is a hundred times the filter attack, which leaves the filter envelope at its
        // sustain of 1 when the cutoff is read.
        render (*voice, s, 4800);
        // Undoes g = tan (pi x cutoff / rate) to get the cutoff in Hz.
        const double hz = std::atan ((double) voice->filter.g) * 48000.0 / SignalProbe::pi;
        EXPECT_NEAR (std::log2 (hz / 1000.0), c.octaves, 0.01) << c.what;
    }

    // The cutoff stays within 20 Hz .. 20 kHz (and 0.45 x the rate).
    for (float cutoff : { 1.0f, 1.0e9f })
    {
        auto s = plainSettings (OscillatorSettings::saw);
        s.cutoff = cutoff;
        auto voice = preparedVoice (44100.0);
        voice->startNote (60, 1.0f, 1);
        render (*voice, s, 64);
        const double hz = std::atan ((double) voice->filter.g) * 44100.0 / SignalProbe::pi;
        // At 44.1 kHz the limit tied to the rate is the lower one: 0.45 x 44100 = 19845 Hz, below
        // 20 kHz.
        EXPECT_NEAR (hz, cutoff < 20.0f ? 20.0 : 19845.0, 0.5) << cutoff;
    }
}

TEST (SynthVoice, TheDriveKeepsSmallSignalsAndSevenTenthsAtAnyDrive)
{
    for (float d : { 0.0f, 0.3f, 1.0f })
    {
        auto s = plainSettings (OscillatorSettings::saw);
        s.drive = d;
        auto voice = preparedVoice (48000.0);
        voice->startNote (60, 1.0f, 1);
        render (*voice, s, 1);
        // The gain rises in a straight line with the setting: 0.2 at 0, 7.64 at 0.3 and 25 at 1.
        EXPECT_FLOAT_EQ (voice->driveGain, 0.2f + 24.8f * d);

        float prevIn = 0.0f, y = 0.0f;
        // drive() keeps the last input in prevIn and its output depends on both. The first call
        // still spans the step up from zero; repeating the same input leaves the plain curve,
        // where the compensation brings 0.7 back to 0.7.
        for (int i = 0; i < 8; ++i)
            y = voice->drive (0.7f, prevIn);
        EXPECT_NEAR (y, 0.7f, 1.0e-5f) << d;
    }

    // Drive 0: gain 0.2 with compensation 0.7 / tanh (0.14), so a quiet sine
    // passes at unity.
    auto s = plainSettings (OscillatorSettings::saw);
    auto voice = preparedVoice (48000.0);
    voice->startNote (60, 1.0f, 1);
    render (*voice, s, 1);
    EXPECT_FLOAT_EQ (voice->driveComp, 0.7f / std::tanh (0.14f));
    float prevIn = 0.0f, worst = 0.0f;
    // Starts at 1 because prevIn already stands for sample 0, where the sine is zero.
    for (int i = 1; i < 2000; ++i)
    {
        const float x = 0.01f * std::sin (2.0f * 3.14159265f * 300.0f * (float) i / 48000.0f);
        const float xMid = 0.01f * std::sin (2.0f * 3.14159265f * 300.0f * ((float) i - 0.5f) / 48000.0f);
        // The anti-aliased drive delays by half a sample.
        worst = std::max (worst, std::abs (voice->drive (x, prevIn) - xMid));
    }
    // The allowance is 1 % of the amplitude. The compensation is about 5.033, so the small-signal
    // gain is 0.2 x 5.033 = 1.0065 and uses up some 0.65 % of it.
    EXPECT_LT (worst, 0.01f * 0.01f);
}

TEST (SynthVoice, TheDriveIsCleanForQuietAndLoudSignals)
{
    // Against the same anti-aliased tanh worked out in double: no rounding
    // noise, neither under a quiet sine at drive 0 nor at full drive.
    struct Case { float drive; double hz, amplitude; };
    // The rows reach both ends of the curve: amplitude 0.05 at drive 0 enters the tanh at 0.01,
    // where it is almost straight, and 0.5 at full drive enters at 12.5, where it is flat.
    const Case cases[] { { 0.0f, 440.0, 0.05 }, { 0.0f, 55.0, 0.5 }, { 0.0f, 2000.0, 1.5 }, { 0.2f, 110.0, 0.3 },
                         { 1.0f, 55.0, 0.5 }, { 1.0f, 440.0, 0.05 } };
    for (const auto& c : cases)
    {
        auto s = plainSettings (OscillatorSettings::saw);
        s.drive = c.drive;
        auto voice = preparedVoice (48000.0);
        voice->startNote (60, 1.0f, 1);
        render (*voice, s, 1);

        const double comp = voice->driveComp;
        float prevIn = 0.0f;
        // refF starts at zero because ln (cosh (0)) = 0, which matches a previous input of zero.
        double refIn = 0.0, refF = 0.0, error = 0.0, power = 0.0;
        for (int i = 0; i < 48000; ++i)
        {
            const float input = (float) (c.amplitude * std::sin (2.0 * SignalProbe::pi * c.hz * i / 48000.0));
            const float y = voice->drive (input, prevIn);

            // The product is formed in float and only then widened, so the reference starts from
            // the same rounded value and the error left over comes from the curve alone.
            const double x = (double) (voice->driveGain * input);   // the same driven input
            const double a = std::abs (x);
            // This is ln (cosh (x)), the integral of tanh, written so that a large input cannot
            // overflow an exponential.
            const double f = a - std::log (2.0) + std::log1p (std::exp (-2.0 * a));
            const double d = x - refIn;
            // The difference quotient of the integral is the mean of tanh between the two inputs.
            // When they nearly coincide it would divide one rounding error by another, so the tanh
            // of the midpoint stands in.
            const double expected = (std::abs (d) > 1.0e-4 ? (f - refF) / d : std::tanh ((x + refIn) / 2.0)) * comp;
            refF = f;
            refIn = x;

            if (i > 10)
            {
                error += (y - expected) * (y - expected);
                power += expected * expected;
            }
        }
        // -80 dB means the error's power is under 1e-8 of the signal's, about a ten-thousandth in
        // amplitude.
        EXPECT_LT (10.0 * std::log10 (error / power), -80.0) << "drive " << c.drive << ", " << c.hz << " Hz, amplitude " << c.amplitude;
    }
}

TEST (SynthVoice, PulseTargetsMoveCutoffPitchLevelOrAddATone)
{
    // Tone at 7.83 Hz adds a sine of 0.35 x depth before the drive: with the
    // oscillators silent it comes out at that level times the voice gain.
    {
        auto s = plainSettings (OscillatorSettings::sine);
        s.oscillators[0].level = 0.0f;
        s.pulseTarget = 3;
        s.pulseRate = 7.83f;
        s.pulseDepth = 0.8f;
        auto voice = preparedVoice (48000.0);
        voice->startNote (60, 1.0f, 1);
        // Three seconds less the first half leave about 19.6 cycles of 7.83 Hz, enough to measure
        // so slow a tone.
        const auto out = tail (render (*voice, s, 48000 * 3).left, 24000);
        // dynamics 0: the voice gain is 0.35.
        EXPECT_NEAR (SignalProbe::amplitudeAt (out, 7.83, 48000.0), 0.35 * 0.8 * 0.35, 0.002);
    }

    // The pulse is sin (2 pi r t) + 0.45 sin (2 pi 1.83 r t), taken at each
    // 32-sample control update: 1.3 x depth octaves of cutoff, 0.8 x depth
    // semitones of pitch, or a gain of 1 - 0.45 x depth x (1 - pulse).
    for (int target : { 0, 1, 2 })
    {
        auto s = plainSettings (OscillatorSettings::saw);
        s.cutoff = 1000.0f;
        s.pulseTarget = target;
        s.pulseRate = 3.0f;
        s.pulseDepth = 0.7f;
        auto voice = preparedVoice (48000.0);
        voice->startNote (69, 1.0f, 1);

        double worst = 0.0, widest = 0.0;
        // 1500 updates of 32 samples are one second, three full turns of the 3 Hz sine.
        for (int tick = 1; tick <= 1500; ++tick)
        {
            // Blocks of exactly one control period let every updated value be compared in turn.
            render (*voice, s, 32, 32);
            // The first block is already compared at t = 32 / 48000 and not at 0, so the voice
            // advances the pulse before it uses it.
            const double t = tick * 32.0 / 48000.0;
            const double pulse = std::sin (2.0 * SignalProbe::pi * 3.0 * t) + 0.45 * std::sin (2.0 * SignalProbe::pi * 1.83 * 3.0 * t);
            double value = 0.0, expected = 0.0;
            switch (target)
            {
                case 0:
                    value = std::log2 (std::atan ((double) voice->filter.g) * 48000.0 / SignalProbe::pi / 1000.0);
                    expected = 0.7 * 1.3 * pulse;
                    break;
                case 1:
                    value = semitonesBetween (voice->unisonA.frequency[0], 440.0);
                    expected = 0.7 * 0.8 * pulse;
                    break;
                default:
                    value = voice->pulseGain;
                    // Only a pulse of 1 leaves the level alone. With depth 0.7 the gain is 0.685
                    // at a pulse of 0 and 0.37 at -1, and a pulse above 1 lifts it slightly over
                    // 1.
                    expected = 1.0 - 0.7 * 0.45 * (1.0 - pulse);
                    break;
            }
            worst = std::max (worst, std::abs (value - expected));
            widest = std::max (widest, std::abs (pulse));
        }
        EXPECT_LT (worst, 2.0e-3) << "target " << target;
        // A single sine would stop at 1. Passing 1.3 shows that the second of the compared run
        // held moments where both sines peak nearly together.
        EXPECT_GT (widest, 1.3);
    }
}

TEST (SynthVoice, MonoLegatoGlidesAndANoteStartNeverDoes)
{
    auto s = plainSettings (OscillatorSettings::sine);
    s.mono = true;
    s.glideTime = 0.1f;

    auto voice = preparedVoice (48000.0);
    voice->startNote (60, 1.0f, 1);
    render (*voice, s, 4800);
    EXPECT_FLOAT_EQ (voice->currentPitch, 60.0f);

    // setNote changes the key of a sounding voice without starting a note, so the pitch has to
    // travel from 60 to 72.
    voice->setNote (72);
    EXPECT_EQ (voice->note, 72);
    EXPECT_EQ (voice->ampEnv.stage, VoiceEnvelope::decay) << "legato keeps the envelope";
    render (*voice, s, 4800);
    // One time constant: 63 % of the way.
    EXPECT_NEAR (voice->currentPitch, 60.0f + 12.0f * (1.0f - std::exp (-1.0f)), 0.1f);
    render (*voice, s, 48000);
    // Eleven time constants have passed in all, leaving 12 x exp (-11), about 0.0002 semitones.
    EXPECT_NEAR (voice->currentPitch, 72.0f, 1.0e-3f);
    EXPECT_NEAR (voice->unisonA.frequency[0], 440.0f * std::pow (2.0f, 3.0f / 12.0f), 0.05f);

    voice->startNote (48, 1.0f, 2);
    render (*voice, s, 1);
    // The glide is still switched on here, yet a single sample after startNote the pitch is
    // already at 48 and does not slide down from 72.
    EXPECT_FLOAT_EQ (voice->currentPitch, 48.0f);

    // Poly settings never glide, even for a legato change.
    s.mono = false;
    voice->setNote (60);
    render (*voice, s, 32);
    EXPECT_FLOAT_EQ (voice->currentPitch, 60.0f);
}

TEST (SynthVoice, DriftIsReproduciblePerVoiceAndStaysWithinItsDepth)
{
    auto s = plainSettings (OscillatorSettings::saw);
    s.driftRate = 4.0f;
    s.driftPitch = 50.0f;
    s.driftCutoff = 1.0f;
    s.cutoff = 3000.0f;
    s.noise = 0.2f;

    auto renderWithIndex = [&] (int index, std::vector<double>* pitches)
    {
        auto voice = preparedVoice (48000.0, index);
        voice->startNote (69, 1.0f, 1);
        std::vector<float> out;
        for (int block = 0; block < 3000; ++block)
        {
            // One call per control update gives one pitch reading for each update, 3000 readings
            // over two seconds.
            const auto part = render (*voice, s, 32, 32);
            out.insert (out.end(), part.left.begin(), part.left.end());
            if (pitches != nullptr)
                pitches->push_back (semitonesBetween (voice->unisonA.frequency[0], 440.0) * 100.0);
        }
        return out;
    };

    std::vector<double> cents;
    const auto a = renderWithIndex (3, &cents);
    const auto b = renderWithIndex (3, nullptr);
    const auto c = renderWithIndex (4, nullptr);
    // The comparison is exact, sample by sample: the random sequences must depend on the voice
    // index alone and not on a clock or on state shared between voices.
    EXPECT_TRUE (a == b) << "the same voice index plays the same drift and noise";
    EXPECT_FALSE (a == c);

    const auto [low, high] = std::minmax_element (cents.begin(), cents.end());
    // The drift depth of 50 cents holds to either side of the note, and the bound has no
    // tolerance.
    EXPECT_GE (*low, -50.0);
    EXPECT_LE (*high, 50.0);
    EXPECT_GT (*high - *low, 20.0) << "the pitch wanders";

    // A voice prepared again starts its drift over.
    auto voice = preparedVoice (48000.0, 3);
    voice->startNote (69, 1.0f, 1);
    render (*voice, s, 20000);
    // prepare() must put the drift back to its start for this index, because the readings below
    // have to equal those of the first fresh voice exactly, after 20000 samples of other playing.
    voice->prepare (48000.0, nullptr, 3, nullptr);
    voice->startNote (69, 1.0f, 1);
    std::vector<double> again;
    for (int block = 0; block < 3000; ++block)
    {
        render (*voice, s, 32, 32);
        again.push_back (semitonesBetween (voice->unisonA.frequency[0], 440.0) * 100.0);
    }
    EXPECT_TRUE (again == cents);
}

TEST (SynthVoice, ATuningMasterRetunesTheNote)
{
    ScopedFakeTuningMaster master;
    ASSERT_TRUE (master.loaded());
    // Declared after the master, so it is destroyed before it.
    MtsClient client;
    auto s = plainSettings (OscillatorSettings::sine);

    // The client asks the master once, as the processor does at a block's
    // start; the voice then reads the master's table as it plays.
    auto measured = [&] (const MtsClient* c, bool newBlock = true)
    {
        if (newBlock)
            client.beginBlock();
        auto voice = preparedVoice (48000.0, 0, nullptr, c);
        voice->startNote (69, 1.0f, 1);
        return SignalProbe::crossingFrequency (tail (render (*voice, s, 48000).left, 4800), 48000.0);
    };

    master.retuneEveryNote (FakeTuningMaster::quarterTone);
    EXPECT_NEAR (measured (&client), 440.0, 0.05) << "no master connected";
    EXPECT_FALSE (client.isOnline());

    master.connect (true);
    EXPECT_NEAR (measured (&client, false), 440.0, 0.05) << "taken up at the next block, not before";
    // This call runs beginBlock, which is what makes the client notice the connection made above.
    EXPECT_NEAR (measured (&client), FakeTuningMaster::sharpA4, 0.05);
    EXPECT_TRUE (client.isOnline());
    EXPECT_NEAR (measured (nullptr), 440.0, 0.05) << "no client";

    master.retuneEveryNote (0.0);
    EXPECT_NEAR (measured (&client, false), 440.0, 0.05) << "the table is read as it stands";

    // The table is left a quarter tone sharp while the master disconnects, so hearing 440 Hz shows
    // that the table is no longer used and not merely that it has been reset.
    master.retuneEveryNote (FakeTuningMaster::quarterTone);
    master.connect (false);
    EXPECT_NEAR (measured (&client), 440.0, 0.05) << "master gone";
    EXPECT_FALSE (client.isOnline());
}

TEST (SynthVoice, AMasterMayRetuneFromItsOwnThreadWhileVoicesPlay)
{
    ScopedFakeTuningMaster master;
    ASSERT_TRUE (master.loaded());
    MtsClient client;
    master.connect (true);

    std::atomic<bool> stop { false };
    std::thread retuner ([&]
    {
        for (int round = 0; ! stop.load(); ++round)
            master.retuneEveryNote ((round % 2) * 0.5);
    });

    auto s = plainSettings (OscillatorSettings::sine);
    auto voice = preparedVoice (48000.0, 0, nullptr, &client);
    voice->startNote (69, 1.0f, 1);
    for (int block = 0; block < 400; ++block)
    {
        client.beginBlock();
        render (*voice, s, 256, 256);
        const double cents = 1200.0 * std::log2 (voice->unisonA.frequency[0] / 440.0);
        // The pitch must be one of the two offsets, 0 or 50 cents. A value between them or far off
        // would mean that the voice had read a table entry while it was half written.
        ASSERT_TRUE (std::abs (cents) < 1.0e-3 || std::abs (cents - 50.0) < 1.0e-3) << cents;
    }

    // The flag has to be raised before the join, since the retuner's loop ends only when it reads
    // true.
    stop = true;
    retuner.join();
}

TEST (SynthVoice, KeyBendPressureAndTimbreActOnTheirNoteOnly)
{
    auto s = plainSettings (OscillatorSettings::sine);
    s.pressureToAmp = 0.5f;

    auto voice = preparedVoice (48000.0);
    voice->startNote (69, 1.0f, 1);
    const double plain = SignalProbe::rms (tail (render (*voice, s, 24000).left, 12000));

    // Expression is written straight to the sounding voice. The bend is in semitones, so 12
    // doubles 440 to 880 Hz.
    voice->noteBend = 12.0f;
    voice->pressure = 1.0f;
    const auto out = tail (render (*voice, s, 24000).left, 12000);
    EXPECT_NEAR (SignalProbe::crossingFrequency (out, 48000.0), 880.0, 0.1);
    // Full pressure with pressureToAmp at 0.5 multiplies the level by 1 + 0.5 = 1.5.
    EXPECT_NEAR (SignalProbe::rms (out) / plain, 1.5, 0.01);

    // A new note starts without the last key's expression.
    voice->startNote (69, 1.0f, 2);
    EXPECT_EQ (voice->noteBend, 0.0f);
    EXPECT_EQ (voice->pressure, 0.0f);
    EXPECT_EQ (voice->timbre, 0.5f);
}

TEST (SynthVoice, ARetriggerFadesOverInsteadOfClicking)
{
    auto s = plainSettings (OscillatorSettings::saw);
    s.cutoff = 800.0f;
    s.unisonVoices = 3;

    auto voice = preparedVoice (48000.0);
    voice->startNote (45, 1.0f, 1);
    const auto steady = render (*voice, s, 9000);
    double steadyJump = 0.0;
    // The largest step between neighbouring samples of the settled note is the yardstick: a click
    // would show as a step well beyond what the saw makes by itself.
    for (size_t i = 4801; i < steady.left.size(); ++i)
        steadyJump = std::max (steadyJump, (double) std::abs (steady.left[i] - steady.left[i - 1]));

    // The voice is still sounding, so this start has to hide the jump from the old note to the new
    // one.
    voice->startNote (52, 1.0f, 2);
    EXPECT_EQ (voice->declickRamp, 0.0f);
    const auto after = render (*voice, s, 96);
    // The first step is taken across the seam, from the last old sample to the first new one,
    // where a click would sit.
    double jump = std::abs (after.left[0] - steady.left.back());
    for (size_t i = 1; i < after.left.size(); ++i)
        jump = std::max (jump, (double) std::abs (after.left[i] - after.left[i - 1]));
    EXPECT_LT (jump, 1.5 * steadyJump);
    // 96 samples are 2 ms at 48 kHz, one time constant of the ramp: 1 - exp (-1) = 0.632.
    EXPECT_NEAR (voice->declickRamp, 1.0f - std::exp (-1.0f), 2.0e-3f) << "2 ms fade-in";
}

TEST (SynthVoice, OscillatorGroupsSubNoiseAndRing)
{
    // Takes the settings by value and plays them on a fresh voice. The first 0.2 s are dropped,
    // which leaves 0.8 s, a whole number of cycles at 220 Hz and its multiples.
    auto spectrumOf = [] (VoiceSettings s, int note)
    {
        auto voice = preparedVoice (48000.0);
        voice->startNote (note, 1.0f, 1);
        return tail (render (*voice, s, 48000).left, 9600);
    };

    // Sub only: a square an octave below osc 1 (odd harmonics of 220 Hz).
    {
        auto s = plainSettings (OscillatorSettings::sine);
        s.oscillators[0].level = 0.0f;
        s.sub = 1.0f;
        const auto x = spectrumOf (s, 69);
        const double first = SignalProbe::amplitudeAt (x, 220.0, 48000.0);
        EXPECT_GT (first, 0.1);
        // The nth odd harmonic of a square has 1 / n of the fundamental's level, so the third is a
        // third of it.
        EXPECT_NEAR (SignalProbe::amplitudeAt (x, 660.0, 48000.0) / first, 1.0 / 3.0, 0.02);
        EXPECT_LT (SignalProbe::amplitudeAt (x, 440.0, 48000.0) / first, 0.01);
    }

    // Ring 1 with two sines: sum and difference instead of the two tones.
    {
        auto s = plainSettings (OscillatorSettings::sine);
        s.oscillators[1] = s.oscillators[0];
        s.oscillators[1].semitones = 12;
        s.ring = 1.0f;
        const auto x = spectrumOf (s, 57);   // 220 and 440 Hz
        const double product = SignalProbe::amplitudeAt (x, 660.0, 48000.0);
        // The product of 220 and 440 Hz is a 220 Hz difference and a 660 Hz sum of equal level.
        // The difference falls on oscillator 1's own pitch, so an even ratio also shows that its
        // plain tone is not mixed in.
        EXPECT_NEAR (SignalProbe::amplitudeAt (x, 220.0, 48000.0) / product, 1.0, 0.05);
        EXPECT_LT (SignalProbe::amplitudeAt (x, 440.0, 48000.0) / product, 0.01);

        s.ring = 0.0f;
        const auto plain = spectrumOf (s, 57);
        EXPECT_LT (SignalProbe::amplitudeAt (plain, 660.0, 48000.0) / SignalProbe::amplitudeAt (plain, 220.0, 48000.0), 0.05);
        EXPECT_NEAR (SignalProbe::amplitudeAt (plain, 440.0, 48000.0) / SignalProbe::amplitudeAt (plain, 220.0, 48000.0), 1.0, 0.02);
    }

    // Noise: its level follows the square of the setting.
    {
        auto s = plainSettings (OscillatorSettings::sine);
        s.oscillators[0].level = 0.0f;
        // An open filter lets the noise through almost whole, so the two RMS values compare the
        // noise level itself.
        s.cutoff = 20000.0f;
        s.noise = 0.5f;
        const double half = SignalProbe::rms (spectrumOf (s, 60));
        s.noise = 1.0f;
        const double full = SignalProbe::rms (spectrumOf (s, 60));
        // Doubling the setting from 0.5 to 1 raises the level by 2 squared, which is 4.
        EXPECT_NEAR (full / half, 4.0, 0.2);
    }
}

TEST (SynthVoice, TheSkyWaveReadsTheWavetableAndIsSilentWithoutOne)
{
    auto table = std::make_unique<SkyWavetable>();
    // The harmonic levels are measured below, so the table's crossfade is moved on first. The
    // tests that only look at bounds or allocations use the table as built.
    table->advanceCrossfade (48000, 48000.0);

    auto s = plainSettings (OscillatorSettings::sky);
    // The casts give both entries the same pointer type, which the braced list needs.
    for (const SkyWavetable* t : { (const SkyWavetable*) table.get(), (const SkyWavetable*) nullptr })
    {
        auto voice = preparedVoice (48000.0, 0, t);
        voice->startNote (57, 1.0f, 1);
        const auto out = tail (render (*voice, s, 48000).left, 9600);
        if (t == nullptr)
        {
            // Exactly zero, not just quiet: without a table the sky wave must add nothing at all.
            EXPECT_EQ (SignalProbe::rms (out), 0.0);
        }
        else
        {
            // The default sky's fundamental and its 2nd harmonic at half its level.
            const double f0 = SignalProbe::amplitudeAt (out, 220.0, 48000.0);
            EXPECT_GT (f0, 0.05);
            EXPECT_NEAR (SignalProbe::amplitudeAt (out, 440.0, 48000.0) / f0, 0.5, 0.05);
            EXPECT_LT (SignalProbe::amplitudeAt (out, 660.0, 48000.0) / f0, 0.01) << "no 3rd harmonic in the default sky";
        }
    }
}

TEST (SynthVoice, HelioRingsAroundTheNoteAndAFlareStrikesSoundingVoicesOnce)
{
    auto s = plainSettings (OscillatorSettings::helio);
    s.flareCount = 3;   // flares long before this note
    s.flareIntensity = 1.0f;

    auto voice = preparedVoice (48000.0);
    voice->startNote (69, 1.0f, 1);
    // Starting a note gives the bank an energy of 2.5 by itself. The checks that follow compare
    // with this value to tell a note's own strike from a flare's.
    EXPECT_FLOAT_EQ (voice->helioBank.energy, 2.5f);
    render (*voice, s, 32);
    EXPECT_TRUE (voice->helioOnA);
    EXPECT_LT (voice->helioBank.energy, 2.5f) << "old flares do not strike a new note";
    const auto out = tail (render (*voice, s, 24000).left, 4800);
    EXPECT_GT (SignalProbe::rms (out), 1.0e-3);
    // 600 Hz is no multiple of the note, so the comparison shows that the ringing gathers around
    // the pitch and is not broadband.
    EXPECT_GT (SignalProbe::amplitudeAt (out, 440.0, 48000.0), 3.0 * SignalProbe::amplitudeAt (out, 600.0, 48000.0));

    // flareCount is a running total, and the voice reacts when it changes from the value it last
    // saw. Sending 4 again in the next render must therefore not strike a second time.
    s.flareCount = 4;
    render (*voice, s, 32);
    EXPECT_GT (voice->helioBank.energy, 3.5f) << "a new flare strikes";
    render (*voice, s, 24000);
    EXPECT_LT (voice->helioBank.energy, 0.1f) << "once";

    // A voice that is not playing Helio keeps count and is not struck later.
    auto saw = plainSettings (OscillatorSettings::saw);
    saw.flareCount = 5;
    // The voice sees the count go to 5 while it plays a saw and takes note of it, so the return to
    // Helio at the same count finds nothing new.
    render (*voice, saw, 32);
    s.flareCount = 5;
    render (*voice, s, 32);
    EXPECT_LT (voice->helioBank.energy, 0.1f);
}

TEST (SynthVoice, TheOrbitWavePlaysWithTheBanksPartialTable)
{
    auto s = plainSettings (OscillatorSettings::orbit);
    auto voice = preparedVoice (48000.0);
    voice->startNote (69, 1.0f, 1);
    EXPECT_EQ (SignalProbe::rms (render (*voice, s, 4800).left), 0.0) << "no table, no orbit";
    EXPECT_FALSE (voice->orbitOnA);

    // The year alone in a fixed frame, the tonic: a tone at the note.
    OrbitPartialTable partials;
    s.orbitTonic = 0;
    s.orbitFrame = 0.0f;
    // Starts at 1, so level 0 keeps its value and is the only one left to sound.
    for (int b = 1; b < 9; ++b)
        s.orbitLevels[b] = 0.0f;
    // The table is worked out from the settings at this moment, so the frame has to be set first.
    // The settings then hold only a pointer, and partials must outlive the renders.
    setupOrbitPartials (partials, s.orbitLaw, s.orbitSoften, s.orbitFrame);
    s.orbitTable = &partials;
    // Each oscillator takes the orbit wave in turn while the other is muted. The second plays an
    // octave higher, so 440 or 880 Hz tells which one is heard; its wave is the one plainSettings
    // gave it.
    for (int osc : { 0, 1 })
    {
        s.oscillators[0].wave = osc == 0 ? OscillatorSettings::orbit : OscillatorSettings::sine;
        s.oscillators[0].level = osc == 0 ? 1.0f : 0.0f;
        s.oscillators[1].level = osc == 1 ? 1.0f : 0.0f;
        s.oscillators[1].octave = 1;
        auto fresh = preparedVoice (48000.0);
        fresh->startNote (69, 1.0f, 1);
        const auto out = render (*fresh, s, 48000);
        EXPECT_TRUE (osc == 0 ? fresh->orbitOnA : fresh->orbitOnB);
        EXPECT_NEAR (SignalProbe::crossingFrequency (tail (out.left, 4800), 48000.0), osc == 0 ? 440.0 : 880.0, 0.05) << osc;
        EXPECT_GT (SignalProbe::rms (tail (out.left, 4800)), 0.05);
    }
}

TEST (SynthVoice, AOneChannelBufferGetsTheMeanOfBothSides)
{
    auto s = plainSettings (OscillatorSettings::saw);
    s.unisonVoices = 3;
    // Full spread puts different slots on each side, so taking one side alone would not pass for
    // the mean.
    s.unisonSpread = 1.0f;

    auto stereo = preparedVoice (48000.0);
    auto mono = preparedVoice (48000.0);
    stereo->startNote (60, 1.0f, 1);
    mono->startNote (60, 1.0f, 1);

    juce::AudioBuffer<float> two (2, 4096), one (1, 4096);
    two.clear();
    one.clear();
    stereo->render (two, 0, 4096, s);
    mono->render (one, 0, 4096, s);
    for (int i = 0; i < 4096; i += 7)
        ASSERT_FLOAT_EQ (one.getSample (0, i), 0.5f * (two.getSample (0, i) + two.getSample (1, i))) << i;

    // The voice adds to what the buffer holds.
    auto fresh = preparedVoice (48000.0);
    fresh->startNote (60, 1.0f, 1);
    juce::AudioBuffer<float> filled (2, 4096);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (filled.getWritePointer (c), 0.25f, 4096);
    fresh->render (filled, 0, 4096, s);
    for (int i = 0; i < 4096; i += 7)
        ASSERT_FLOAT_EQ (filled.getSample (1, i), 0.25f + two.getSample (1, i)) << i;
}

TEST (SynthVoice, APreparationStopsASoundingVoiceSoItsNextNoteAttacksFromSilence)
{
    auto s = plainSettings (OscillatorSettings::saw);
    s.ampAttack = 0.05f;
    auto voice = preparedVoice (48000.0);
    voice->startNote (60, 1.0f, 1);
    render (*voice, s, 9600);
    ASSERT_TRUE (voice->active);

    // The voice is prepared at another rate in the middle of a note, as when the audio device
    // changes. The envelope level must not carry over into the next note.
    voice->prepare (96000.0, nullptr, 0, nullptr);
    EXPECT_FALSE (voice->active);
    EXPECT_EQ (voice->ampEnv.level, 0.0f);
    voice->startNote (60, 1.0f, 2);
    render (*voice, s, 96);
    // 96 samples at 96 kHz are 1 ms of a 50 ms attack. A level kept from the old note would be far
    // above this bound.
    EXPECT_LT (voice->ampEnv.level, 0.05f);
}

TEST (SynthVoice, ExtremeSettingsStayFiniteAndBounded)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A fixed seed makes a failing round come back in the same form on the next run.
    std::mt19937 random (12345);

    OrbitPartialTable partials;
    setupOrbitPartials (partials, 4.0f, 0.0f, 0.53f);

    // Every field at an end of its range, then beyond, then random extremes.
    auto extreme = [&] (int round)
    {
        auto s = plainSettings (OscillatorSettings::saw);
        auto pick = [&] (float lo, float hi)
        {
            const float values[] { lo, hi, 0.0f, 1.0e6f, -1.0e6f, nan, inf, -inf };
            // Round 0 takes every low end and round 1 every high end. Rounds 2 to 9 draw from the
            // two ends at random, and from round 10 on zero, huge values, infinities and NaN join
            // in.
            if (round == 0)
                return lo;
            if (round == 1)
                return hi;
            return values[random() % (round < 10 ? 2 : 8)];
        };
        // Whole numbers stay within their range in every round: pickInt (-2, 2) adds 0 to 4 to -2.
        auto pickInt = [&] (int lo, int hi) { return round == 0 ? lo : (round == 1 ? hi : (int) (lo + (int) (random() % (unsigned) (hi - lo + 1)))); };

        for (auto& o : s.oscillators)
        {
            o.wave = pickInt (0, 5);
            o.octave = pickInt (-2, 2);
            o.semitones = pickInt (-12, 12);
            o.fine = pick (-100, 100);
            o.level = pick (0, 1);
            o.pulseWidth = pick (0.05f, 0.95f);
        }
        s.filterType = pickInt (0, 3);
        s.cutoff = pick (20, 20000);
        s.resonance = pick (0.5f, 20);
        s.envAmount = pick (-1, 1);
        s.keytrack = pick (0, 1);
        s.ring = pick (0, 1);
        s.noise = pick (0, 1);
        s.sub = pick (0, 1);
        s.pitchEnvAmount = pick (-24, 24);
        s.drive = pick (0, 1);
        s.velocityAmount = pick (0, 1);
        s.dynamics = pick (0, 1);
        s.filterAttack = pick (0.001f, 10);
        s.filterDecay = pick (0.001f, 10);
        s.filterSustain = pick (0, 1);
        s.filterRelease = pick (0.001f, 10);
        s.ampAttack = pick (0.001f, 0.01f);
        s.ampDecay = pick (0.001f, 10);
        s.ampSustain = pick (0.5f, 1);
        s.driftRate = pick (0.05f, 5);
        s.driftPitch = pick (0, 50);
        s.driftCutoff = pick (0, 2);
        s.mono = round % 2 == 1;
        s.glideTime = pick (0, 2);
        s.unisonVoices = pickInt (1, 7);
        s.unisonDetune = pick (0, 50);
        s.unisonSpread = pick (0, 1);
        s.bendSemitones = pick (-24, 24);
        s.modPitch = pick (-48, 48);
        s.pulseRate = pick (0.25f, 250);
        s.pulseDepth = pick (0, 1);
        s.pulseTarget = pickInt (0, 3);
        s.rumbleBoost = pick (0, 1);
        s.sunAmount = pick (0, 1);
        s.flareIntensity = pick (0.2f, 1);
        // The count changes with every round, so a voice playing Helio meets a new flare each
        // time.
        s.flareCount = round;
        s.orbitTonic = pickInt (0, 9);
        s.orbitFrame = pick (0, 1);
        s.orbitLaw = pick (0, 4);
        s.orbitSoften = pick (0, 1);
        s.orbitEccentricity = pick (0, 3);
        s.orbitFold = round % 3 == 1;
        s.orbitSky = pick (0, 1);
        s.orbitWidth = pick (0, 1);
        for (auto& level : s.orbitLevels)
            level = pick (0, 1);
        // partials is declared outside the lambda, so the pointer stays valid in the settings it
        // returns.
        s.orbitTable = &partials;
        return s;
    };

    auto table = std::make_unique<SkyWavetable>();
    for (double rate : { 44100.0, 96000.0 })
    {
        // One voice runs through all 200 rounds, so a NaN or a runaway value kept in a filter or
        // an envelope would show up in the rounds after it. The random sequence also runs on from
        // one rate to the next.
        auto voice = preparedVoice (rate, 5, table.get());
        for (int round = 0; round < 200; ++round)
        {
            const auto s = extreme (round);
            if (! voice->active || round % 7 == 0)
                voice->startNote (round % 2 == 0 ? 0 : 127, 1.0f, (uint32_t) round);
            // The bend pushes past the ends of the keyboard: round 21 starts note 127 and bends it
            // up by 48 semitones to 175, before the pitch settings add theirs.
            voice->noteBend = round % 3 == 0 ? 48.0f : -48.0f;
            voice->pressure = 1.0f;
            voice->timbre = round % 2 == 0 ? 0.0f : 1.0f;
            const auto out = render (*voice, s, 512, 512);
            // Settings at their ends, beyond them or not numbers at all: the
            // voice stays within a few times full scale.
            const float bound = 4.0f;
            for (size_t i = 0; i < out.left.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << "round " << round << " sample " << i;
                ASSERT_LT (std::abs (out.left[i]), bound) << "round " << round;
                ASSERT_LT (std::abs (out.right[i]), bound) << "round " << round;
            }
        }
    }
}

TEST (SynthVoice, ResonanceTwentyAndFullDriveStayBoundedInEveryFilterType)
{
    for (int type = 0; type < 4; ++type)
    {
        auto s = plainSettings (OscillatorSettings::saw);
        s.filterType = type;
        s.resonance = 20.0f;
        s.drive = 1.0f;
        s.unisonVoices = 7;
        s.oscillators[1] = s.oscillators[0];
        s.oscillators[1].wave = OscillatorSettings::pulse;
        s.sub = 1.0f;
        s.noise = 1.0f;
        // A full envelope amount with a 50 ms decay to zero sweeps the cutoff down through the
        // harmonics while the resonance is at its highest.
        s.envAmount = 1.0f;
        s.filterDecay = 0.05f;
        s.filterSustain = 0.0f;
        auto voice = preparedVoice (48000.0);
        voice->startNote (36, 1.0f, 1);
        const auto out = render (*voice, s, 48000);
        float peak = 0.0f;
        for (float v : out.left)
        {
            ASSERT_TRUE (std::isfinite (v));
            peak = std::max (peak, std::abs (v));
        }
        EXPECT_LT (peak, 4.0f) << type;
        // The lower bound keeps a silent voice from passing as a bounded one.
        EXPECT_GT (peak, 0.01f) << type;
    }
}

TEST (SynthVoice, RendersWithoutAllocating)
{
    auto table = std::make_unique<SkyWavetable>();
    ScopedFakeTuningMaster master;
    ASSERT_TRUE (master.loaded());
    master.connectQuarterToneSharp();
    MtsClient client;
    // The voice, the table, the client and the buffer are all built before counting starts, so
    // only playing is measured.
    auto voice = preparedVoice (48000.0, 2, table.get(), &client);
    juce::AudioBuffer<float> buffer (2, 512);

    for (int wave = 0; wave < 6; ++wave)
    {
        auto s = plainSettings (wave);
        // Pairs each wave with the next, and 5 with 0, so every wave runs in both oscillators.
        s.oscillators[1].wave = (wave + 1) % 6;
        s.oscillators[1].level = 0.5f;
        s.unisonVoices = 7;
        s.sub = 0.5f;
        s.noise = 0.5f;
        s.drive = 0.5f;
        s.filterType = 3;
        // Six waves are enough to go through all four pulse targets.
        s.pulseTarget = wave % 4;
        s.pulseDepth = 0.5f;

        // Counts from here to the end of this pass, taking in the note start, the client's block
        // start, the renders and both ways of stopping.
        ScopedAllocationCount heap;
        voice->startNote (60 + wave, 0.8f, (uint32_t) wave);
        for (int block = 0; block < 20; ++block)
        {
            client.beginBlock();
            voice->render (buffer, 0, 512, s);
        }
        voice->stopNote (true);
        voice->render (buffer, 0, 512, s);
        voice->stopNote (false);
        EXPECT_EQ (heap.allocations(), 0) << wave;
        EXPECT_EQ (heap.releases(), 0) << wave;
    }
    // Shows that the client really was connected, so the renders above were counted with a tuning
    // master present.
    EXPECT_TRUE (client.isOnline());
}
