#include "engine/OrbitBody.h"
#include "engine/OrbitGeometry.h"
#include "engine/OrbitPartialTable.h"
#include "engine/VoiceBank.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr int offset = OrbitPartialTable::harmonicOffset;

    OrbitPartialTable built (float law, float soften, float frame)
    {
        OrbitPartialTable t;
        setupOrbitPartials (t, law, soften, frame);
        return t;
    }

    // The distance law in double.
    double lawWeight (double x, double law)
    {
        const double p[5] { 1.0, x, x * x, x * x * x, x * x * x * x };
        const int k = std::min ((int) law, 3);
        return p[k] + (p[k + 1] - p[k]) * (law - k);
    }

    // A planet's harmonic n by plain summation over its path (in double, no
    // transform), as the table describes it.
    double directHarmonic (int body, int n, double law, double soften)
    {
        const double a = orbitBodies[body].semiMajorAxis, l = 1.0 / std::max (1.0, a);
        const double m = std::pow (std::abs (a - 1.0) * 3.0 * soften * soften * l, 2.0);
        std::complex<double> sum;
        for (int q = 0; q < 256; ++q)
        {
            const double theta = 2.0 * pi * q / 256.0;
            const double x = (a * std::cos (theta) - 1.0) * l, y = a * std::sin (theta) * l;
            const double w = lawWeight (1.0 / std::sqrt (x * x + y * y + m), law);
            sum += std::complex<double> (w * x, w * y) * std::polar (1.0, -2.0 * pi * n * q / 256.0);
        }
        return std::abs (sum) / 256.0;
    }
}

TEST (OrbitPartials, ThePlainDifferenceOfTwoCirclesHasTwoPartials)
{
    // Law 0, no softening: a planet seen from the Earth on circles is
    // a e^(i theta) - 1 (scaled to the outer orbit): harmonic +1 of size a l
    // and harmonic 0 of size l, nothing else.
    for (float frame : { 0.0f, 0.53f, 1.0f })
    {
        const auto t = built (0.0f, 0.0f, frame);
        for (int b = 2; b < 9; ++b)
        {
            const double a = orbitBodies[b].semiMajorAxis, l = 1.0 / std::max (1.0, a);
            EXPECT_NEAR (t.amplitude[b][offset + 1], a * l, 1.0e-6) << b;
            EXPECT_NEAR (t.amplitude[b][offset], l, 1.0e-6) << b;
            for (int k = 0; k < OrbitPartialTable::numPartials; ++k)
            {
                if (k != offset && k != offset + 1)
                {
                    EXPECT_LT (t.amplitude[b][k], 1.0e-6) << b << " " << k;
                }
                const int n = k - offset;
                EXPECT_FLOAT_EQ (t.ratio[b][k], (orbitBodies[b].orbitsPerYear - 1.0f) * (float) n + (1.0f - frame)) << b << " " << k;
            }
        }

        // The Sun and the Moon: one partial each.
        for (int b = 0; b < 2; ++b)
        {
            for (int k = 0; k < OrbitPartialTable::numPartials; ++k)
            {
                EXPECT_EQ (t.amplitude[b][k], k == offset + 1 ? 1.0f : 0.0f) << b << " " << k;
                EXPECT_EQ (t.ratio[b][k], k == offset + 1 ? (b == 0 ? 1.0f : 13.36875f) - frame : 0.0f) << b << " " << k;
            }
        }
    }
}

TEST (OrbitPartials, TheInverseSquareLawGivesAGeometricSeries)
{
    // Law 2: w P = 1 / conj (P). An outer planet gives harmonics n >= 1 of
    // size a^(1 - n); an inner one harmonics n <= 0 of size a^-n.
    const auto t = built (2.0f, 0.0f, 1.0f);
    for (int b = 2; b < 9; ++b)
    {
        const double a = orbitBodies[b].semiMajorAxis;
        for (int n = -offset; n <= offset + 1; ++n)
        {
            const double expected = a > 1.0 ? (n >= 1 ? std::pow (a, 1 - n) : 0.0) : (n <= 0 ? std::pow (a, -n) : 0.0);
            EXPECT_NEAR (t.amplitude[b][offset + n], expected, 1.0e-5) << b << " " << n;
        }
    }
}

TEST (OrbitPartials, EveryLawAndSofteningAgreesWithAPlainSum)
{
    for (float law : { 0.7f, 2.5f, 4.0f })
    {
        for (float soften : { 0.0f, 0.25f, 1.0f })
        {
            const auto t = built (law, soften, 0.3f);
            for (int b = 2; b < 9; ++b)
                for (int n = -offset; n <= offset + 1; ++n)
                {
                    const double expected = directHarmonic (b, n, law, soften);
                    EXPECT_NEAR (t.amplitude[b][offset + n], expected, 1.0e-5 * std::max (1.0, expected))
                        << "law " << law << ", soften " << soften << ", body " << b << ", harmonic " << n;
                }
        }
    }

    // Softening smooths the close passes: the inner planets' high harmonics
    // fall.
    const auto sharp = built (2.0f, 0.0f, 1.0f), soft = built (2.0f, 1.0f, 1.0f);
    EXPECT_LT (soft.amplitude[3][0], 0.1f * sharp.amplitude[3][0]);
}

TEST (OrbitPartials, BandMeasuresCountThePartialsStrictlyInsideTheBand)
{
    OrbitPartialTable t;
    // Body 2: partials at 100 Hz (size 1), 200 Hz (size 2), 400 Hz (harmonic
    // 0, size 3) and -300 Hz (size 1) at a clock of 100.
    t.ratio[2][offset + 1] = 1.0f;   t.amplitude[2][offset + 1] = 1.0f;
    t.ratio[2][offset + 2] = 2.0f;   t.amplitude[2][offset + 2] = 2.0f;
    t.ratio[2][offset] = 4.0f;       t.amplitude[2][offset] = 3.0f;
    t.ratio[2][offset - 1] = -3.0f;  t.amplitude[2][offset - 1] = 1.0f;

    struct Case { float low, high, gain, band; };
    const Case cases[] {
        { 50, 1000, 1.0f / std::sqrt (15.0f), 6.0f / 6.0f },
        { 150, 1000, 1.0f / std::sqrt (14.0f), 5.0f / 6.0f },
        { 100, 1000, 1.0f / std::sqrt (14.0f), 5.0f / 6.0f },     // open at the bottom
        { 50, 400, 1.0f / std::sqrt (6.0f), 6.0f / 6.0f },        // and at the top
        { 250, 350, 1.0f, 1.0f / 6.0f },                          // only the negative one
        { 500, 1000, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (partialsNormGain (t, 2, 100.0f, c.low, c.high), c.gain) << c.low << " " << c.high;
        EXPECT_FLOAT_EQ (partialBandEnergy (t, 2, 100.0f, c.low, c.high), c.band) << c.low << " " << c.high;
    }

    // Energy below 1e-4 of the whole counts as none.
    t.amplitude[2][offset + 3] = 1000.0f;
    t.ratio[2][offset + 3] = 100.0f;
    EXPECT_EQ (partialsNormGain (t, 2, 100.0f, 50.0f, 1000.0f), 0.0f);
    EXPECT_EQ (partialsNormGain (t, 5, 100.0f, 50.0f, 1000.0f), 0.0f) << "an empty body";
    EXPECT_EQ (partialBandEnergy (t, 5, 100.0f, 50.0f, 1000.0f), 0.0f);
}

TEST (OrbitPartials, TheBankRebuildsItsTableOnlyWhenLawSoftenOrFrameChange)
{
    auto bank = std::make_unique<VoiceBank>();
    VoiceSettings s;
    s.cutoff = 900.0f;
    updateOrbitPartialsIfChanged (*bank, s);
    EXPECT_EQ (bank->settings.cutoff, 900.0f) << "the settings are copied";
    ASSERT_EQ (bank->settings.orbitTable, &bank->orbitPartials);
    EXPECT_FLOAT_EQ (bank->orbitPartials.amplitude[0][offset + 1], 1.0f);

    // A mark in the table shows whether it was built again.
    const auto mark = [&] { bank->orbitPartials.amplitude[4][0] = 99.0f; };
    const auto rebuilt = [&] { return bank->orbitPartials.amplitude[4][0] != 99.0f; };

    mark();
    s.orbitLevels[3] = 0.5f;
    s.orbitEccentricity = 3.0f;
    s.orbitTonic = 4;
    updateOrbitPartialsIfChanged (*bank, s);
    EXPECT_FALSE (rebuilt()) << "other orbit settings need no new table";
    EXPECT_EQ (bank->settings.orbitTable, &bank->orbitPartials);
    EXPECT_EQ (bank->settings.orbitTonic, 4);

    // Each of the three gives the table the settings describe; the same
    // values again leave it alone.
    const auto same = [] (const OrbitPartialTable& a, const OrbitPartialTable& b) { return std::memcmp (&a, &b, sizeof (a)) == 0; };
    for (float VoiceSettings::*field : { &VoiceSettings::orbitLaw, &VoiceSettings::orbitFrame, &VoiceSettings::orbitSoften,
                                         &VoiceSettings::orbitFrame })
    {
        s.*field = s.*field == 0.5f ? 0.75f : 0.5f;
        updateOrbitPartialsIfChanged (*bank, s);
        EXPECT_TRUE (same (bank->orbitPartials, built (s.orbitLaw, s.orbitSoften, s.orbitFrame)));
        const float kept = bank->orbitPartials.amplitude[4][0];
        mark();
        updateOrbitPartialsIfChanged (*bank, s);
        EXPECT_FALSE (rebuilt());
        bank->orbitPartials.amplitude[4][0] = kept;
    }
    EXPECT_EQ (bank->orbitPartialsLaw, 0.5f);
    EXPECT_EQ (bank->orbitPartialsFrame, 0.75f);

    // A value that is not a number never equals the last one.
    s.orbitLaw = std::nanf ("");
    for (int i = 0; i < 2; ++i)
    {
        mark();
        updateOrbitPartialsIfChanged (*bank, s);
        EXPECT_TRUE (rebuilt());
    }

    // Rebuilding allocates nothing (it may run on the audio thread).
    s.orbitLaw = 3.0f;
    ScopedAllocationCount heap;
    updateOrbitPartialsIfChanged (*bank, s);
    EXPECT_EQ (heap.allocations(), 0);
    EXPECT_EQ (heap.releases(), 0);
}

// Banks that follow one another's settings take the table one of them built
// for the same law, soften and frame; each ends with the table it would have
// built alone, whatever came before, and nothing is built twice.
TEST (OrbitPartials, ABankTakesTheTableAnotherBuiltForTheSameSettings)
{
    auto first = std::make_unique<VoiceBank>();
    auto second = std::make_unique<VoiceBank>();
    auto alone = std::make_unique<VoiceBank>();
    const VoiceBank* others[] { first.get() };
    const auto same = [] (const OrbitPartialTable& a, const OrbitPartialTable& b) { return std::memcmp (&a, &b, sizeof (a)) == 0; };

    // Law, soften and frame in turn, and back, each alone and two at once.
    const float steps[][3] { { 0.0f, 0.0f, 0.0f }, { 2.0f, 0.0f, 0.0f }, { 2.0f, 0.4f, 0.0f }, { 2.0f, 0.4f, 0.7f },
                             { 2.0f, 0.4f, 0.2f }, { 4.0f, 0.9f, 0.2f }, { 4.0f, 0.9f, 1.0f }, { 2.0f, 0.4f, 0.7f } };
    for (const auto& step : steps)
    {
        VoiceSettings s;
        s.orbitLaw = step[0];
        s.orbitSoften = step[1];
        s.orbitFrame = step[2];
        updateOrbitPartialsIfChanged (*first, s);

        // A mark in the first bank's table: the second shows it when it
        // copied the table rather than built its own.
        const bool changed = ! orbitPartialsBuiltFor (*second, s);
        const float kept = first->orbitPartials.amplitude[4][0];
        first->orbitPartials.amplitude[4][0] = 99.0f;
        updateOrbitPartialsIfChanged (*second, s, others, 1);
        EXPECT_EQ (second->orbitPartials.amplitude[4][0] == 99.0f, changed);
        first->orbitPartials.amplitude[4][0] = kept;
        if (changed)
            second->orbitPartials.amplitude[4][0] = kept;

        updateOrbitPartialsIfChanged (*alone, s);
        EXPECT_TRUE (same (second->orbitPartials, alone->orbitPartials)) << step[0] << " " << step[1] << " " << step[2];
        EXPECT_TRUE (same (second->orbitPartials, built (step[0], step[1], step[2])));
        EXPECT_EQ (second->settings.orbitTable, &second->orbitPartials);
    }

    // A bank built for other settings, or for a value that is not a number,
    // gives nothing: the second builds its own.
    VoiceSettings s;
    s.orbitLaw = 1.0f;
    s.orbitSoften = std::nanf ("");
    updateOrbitPartialsIfChanged (*first, s);
    first->orbitPartials.amplitude[4][0] = 99.0f;
    updateOrbitPartialsIfChanged (*second, s, others, 1);
    EXPECT_NE (second->orbitPartials.amplitude[4][0], 99.0f);
    s.orbitSoften = 0.5f;
    updateOrbitPartialsIfChanged (*second, s, others, 1);
    EXPECT_NE (second->orbitPartials.amplitude[4][0], 99.0f);
    EXPECT_TRUE (same (second->orbitPartials, built (1.0f, 0.5f, s.orbitFrame)));

    ScopedAllocationCount heap;
    s.orbitSoften = 0.25f;
    updateOrbitPartialsIfChanged (*first, s);
    updateOrbitPartialsIfChanged (*second, s, others, 1);
    EXPECT_EQ (heap.allocations(), 0);
}
