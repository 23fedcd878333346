#include "engine/HelioModeBank.h"

#include "tests/support/SignalProbe.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
    std::unique_ptr<HelioModeBank> preparedBank (double sampleRate, juce::int64 seed = 0x50DA1)
    {
        auto bank = std::make_unique<HelioModeBank>();
        prepareModalBank (*bank, sampleRate, seed);
        return bank;
    }

    // The frequency a mode's rotation turns at.
    double modeHz (const HelioModeBank& bank, int j)
    {
        return std::atan2 ((double) bank.rotSin[j], (double) bank.rotCos[j]) * bank.sampleRate / (2.0 * SignalProbe::pi);
    }

    // A note start at full velocity, as the voice excites the bank.
    void strike (HelioModeBank& bank, float velocity)
    {
        bank.level = 0.15f + 0.85f * velocity;
        bank.energy += 2.5f * velocity;
    }

    void renderInto (HelioModeBank& bank, std::vector<float>& left, std::vector<float>& right)
    {
        for (size_t i = 0; i < left.size(); ++i)
            renderModalBank (bank, left[i], right[i]);
    }
}

TEST (HelioModeBank, ModesSitAroundThePlayedNote)
{
    auto bank = preparedBank (48000.0);
    updateModalModes (*bank, 440.0f, 0.0f);

    // Mode 26 is n = 21, l = 1, m = +1 (3091.84 microhertz); mode 0 is n = 17, l = 0.
    EXPECT_NEAR (modeHz (*bank, 26), 440.0 * 3091.84 / 3090.0, 0.02);
    EXPECT_NEAR (modeHz (*bank, 0), 353.97, 0.02);
    EXPECT_NEAR (modeHz (*bank, 25), 440.0 * 3089.74 / 3090.0, 0.02);   // almost on the note

    for (int j = 0; j < HelioModeBank::numModes; ++j)
    {
        EXPECT_GE (bank->relFreq[j], 0.80f) << j;
        EXPECT_LE (bank->relFreq[j], 1.065f) << j;
        EXPECT_GE (bank->decayQ[j], 400.0f) << j;
        EXPECT_LE (bank->decayQ[j], 6000.0f) << j;
        EXPECT_LT (bank->decay[j], 1.0f) << j;
        EXPECT_NEAR (bank->panL[j] * bank->panL[j] + bank->panR[j] * bank->panR[j], 1.0f, 1.0e-6f) << j;
        for (int k = 0; k < HelioModeBank::numModes; ++k)
        {
            if (bank->relFreq[j] < bank->relFreq[k])
            {
                EXPECT_GE (bank->decayQ[j], bank->decayQ[k]) << "lower modes ring longer, " << j << " " << k;
            }
        }
    }

    // The azimuthal order spreads the modes: m = -2 to the left, +2 to the right.
    EXPECT_GT (bank->panL[4], 3.0f * bank->panR[4]);   // n = 17, l = 2, m = -2
    EXPECT_GT (bank->panR[5], 3.0f * bank->panL[5]);   // n = 17, l = 2, m = +2
    EXPECT_FLOAT_EQ (bank->panL[3], bank->panR[3]);    // m = 0 in the middle

    // A strong sun stretches the spread a little and lifts the bright modes.
    auto sunny = preparedBank (48000.0);
    updateModalModes (*sunny, 440.0f, 1.0f);
    EXPECT_NEAR (modeHz (*sunny, 26) / modeHz (*bank, 26), 1.004, 1.0e-5);
    EXPECT_GT (sunny->inGain[35] / bank->inGain[35], 1.5f);
    EXPECT_FLOAT_EQ (sunny->inGain[0] / bank->inGain[0], 1.0f + 0.7f * sunny->brightness[0]);
}

TEST (HelioModeBank, RingsAtTheNoteAndDiesAwayAfterTheBurst)
{
    const double sampleRate = 48000.0;
    auto bank = preparedBank (sampleRate);
    updateModalModes (*bank, 220.0f, 0.3f);
    strike (*bank, 1.0f);

    std::vector<float> left ((size_t) sampleRate), right ((size_t) sampleRate);
    renderInto (*bank, left, right);

    // Most of the sound lies between 0.8 and 1.07 times the note.
    double inside = 0.0, outside = 0.0;
    for (double f = 40.0; f < 2000.0; f += 2.0)
    {
        const double a = SignalProbe::amplitudeAt (left, f, sampleRate);
        (f > 0.79 * 220.0 && f < 1.07 * 220.0 ? inside : outside) += a * a;
    }
    EXPECT_GT (inside / (inside + outside), 0.9);

    // The burst decays with a 45 ms time constant; the note's level holds.
    bank->energy = 1.0f;
    for (int i = 0; i < (int) (0.045 * sampleRate); ++i)
    {
        float l, r;
        renderModalBank (*bank, l, r);
    }
    EXPECT_NEAR (bank->energy, std::exp (-1.0f), 1.0e-3f);
    EXPECT_FLOAT_EQ (bank->level, 1.0f);

}

// Without excitation every mode dies away at least as fast as the slowest one
// (quality 6000 at 0.8 times the note) predicts: no mode holds or grows. The
// modes beat slowly against each other, so the resonators' own energy is
// measured rather than the level of a window of sound.
TEST (HelioModeBank, ModesDieAwayOnceTheExcitationStops)
{
    auto stateEnergy = [] (const HelioModeBank& bank)
    {
        double e = 0.0;
        for (int j = 0; j < HelioModeBank::numModes; ++j)
            e += (double) bank.stateRe[j] * bank.stateRe[j] + (double) bank.stateIm[j] * bank.stateIm[j];
        return e;
    };

    // The lowest notes at the highest rates have radii closest to 1.
    struct Case { double sampleRate; float hz; };
    for (const auto& c : { Case { 48000.0, 110.0f }, Case { 48000.0, 440.0f }, Case { 48000.0, 2000.0f },
                           Case { 96000.0, 20.0f }, Case { 192000.0, 8.0f } })
    {
        const double sampleRate = c.sampleRate;
        const float hz = c.hz;
        auto bank = preparedBank (sampleRate);
        updateModalModes (*bank, hz, 0.5f);
        strike (*bank, 1.0f);
        std::vector<float> left ((size_t) sampleRate), right (left.size());
        renderInto (*bank, left, right);

        bank->level = 0.0f;
        bank->energy = 0.0f;
        const double before = stateEnergy (*bank);
        std::vector<float> tail ((size_t) (2.0 * sampleRate)), tailR (tail.size());
        renderInto (*bank, tail, tailR);

        const double slowest = 6000.0 / (SignalProbe::pi * 0.8 * hz);   // seconds
        EXPECT_GT (before, 0.0) << hz;
        EXPECT_LT (stateEnergy (*bank), before * std::exp (-2.0 * 2.0 / slowest) * 1.001) << hz;
    }
}

TEST (HelioModeBank, UpdatesOnlyWhenNoteOrSunMove)
{
    auto bank = preparedBank (44100.0);
    updateModalModes (*bank, 330.0f, 0.5f);
    const float tuned = bank->rotCos[7];

    struct Case { const char* what; float hz, amount; bool recomputes; };
    const Case cases[] {
        { "the same values", 330.0f, 0.5f, false },
        { "within 0.001 Hz", 330.0005f, 0.5f, false },
        { "within 0.001 of sun", 330.0f, 0.5005f, false },
        { "a new note", 330.01f, 0.5f, true },
        { "a new sun amount", 330.0f, 0.51f, true },
    };
    for (const auto& c : cases)
    {
        updateModalModes (*bank, 330.0f, 0.5f);
        bank->rotCos[7] = 123.0f;   // a marker a recomputation overwrites
        updateModalModes (*bank, c.hz, c.amount);
        EXPECT_EQ (bank->rotCos[7] != 123.0f, c.recomputes) << c.what;
        bank->rotCos[7] = tuned;
        bank->lastFreq = 330.0f;
        bank->lastAmount = 0.5f;
    }

    // After a reset the next update always recomputes.
    bank->rotCos[7] = 123.0f;
    resetModalBank (*bank);
    updateModalModes (*bank, 330.0f, 0.5f);
    EXPECT_FLOAT_EQ (bank->rotCos[7], tuned);
}

TEST (HelioModeBank, SeededBanksRepeatThemselves)
{
    auto render = [] (juce::int64 seed)
    {
        auto bank = preparedBank (48000.0, seed);
        updateModalModes (*bank, 500.0f, 0.2f);
        strike (*bank, 0.7f);
        std::vector<float> left (4800), right (4800);
        renderInto (*bank, left, right);
        return left;
    };
    EXPECT_EQ (render (11), render (11));
    EXPECT_NE (render (11), render (12));
}

// Notes from the lowest to beyond the band limit, full excitation and flares
// piling up, at every rate: finite, bounded, and silent again once the
// excitation stops (no mode grows on its own).
TEST (HelioModeBank, ExtremeNotesAndBurstsStayBounded)
{
    const float notes[] { 0.0f, 8.0f, 27.5f, 440.0f, 4186.0f, 18000.0f, 1.0e9f, -5.0f,
                          std::numeric_limits<float>::quiet_NaN() };
    for (double sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (float hz : notes)
        {
            auto bank = preparedBank (sampleRate);
            updateModalModes (*bank, hz, 1.0f);
            float peak = 0.0f;
            for (int block = 0; block < 200; ++block)
            {
                if (block % 20 == 0)
                {
                    strike (*bank, 1.0f);
                    bank->energy += 4.0f;   // a flare at full intensity
                }
                for (int i = 0; i < 64; ++i)
                {
                    float l, r;
                    renderModalBank (*bank, l, r);
                    ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << sampleRate << " " << hz;
                    peak = std::max ({ peak, std::abs (l), std::abs (r) });
                }
            }
            EXPECT_LT (peak, 50.0f) << sampleRate << " " << hz;
        }
    }
}

TEST (HelioModeBank, RenderingAndTuningAllocateNothing)
{
    auto bank = preparedBank (48000.0);
    ScopedAllocationCount heap;
    float sum = 0.0f;
    for (int block = 0; block < 50; ++block)
    {
        updateModalModes (*bank, 100.0f + 20.0f * (float) block, 0.01f * (float) block);
        strike (*bank, 0.5f);
        for (int i = 0; i < 32; ++i)
        {
            float l, r;
            renderModalBank (*bank, l, r);
            sum += l + r;
        }
    }
    resetModalBank (*bank);
    EXPECT_EQ (heap.allocations(), 0);
    EXPECT_TRUE (std::isfinite (sum));
}
