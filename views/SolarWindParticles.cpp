/*
 * Each call of move is one tick: it adds particles at the spawn point, ages and shifts those in
 * the list, then removes the spent and the strayed. Drawing only reads that list, so it can be
 * repeated between ticks without changing the motion. The drives set how many fly, how fast new
 * ones start and how much they shake; a particle keeps the velocity it was born with when the wind
 * changes.
 */
#include "views/SolarWindParticles.h"

#include <algorithm>
#include <cmath>

#include "toolkit/SoftwareBlit.h"

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float tickSeconds = 1.0f / 30.0f;
} // namespace

SolarWindParticles::SolarWindParticles()
{
    particles.reserve (room);
}

void SolarWindParticles::move (const WheelGeometry& geo, juce::Point<float> spawn, const SpaceWeatherDrives& dr)
{
    const float d = geo.diameter();
    const auto c = geo.centre();

    if (std::isfinite (spawn.x) && std::isfinite (spawn.y))
    {
        // At density 0.5 with 70 flying, 20 + 60 - 70 = 10 are wanted and 4 are added; a negative
        // count adds none, and the surplus dies of age.
        const int wanted = 20 + (int) (120.0f * dr.density) - (int) particles.size();
        const float speed = (0.4f + 1.8f * dr.wind) * d / 300.0f;

        for (int n = juce::jmin (4, wanted); n > 0; --n)
        {
            const float t = random.nextFloat() * twoPi;
            WindParticle particle;
            particle.x = spawn.x;
            particle.y = spawn.y;
            particle.vx = std::cos (t) * speed;
            particle.vy = std::sin (t) * speed;
            particle.life = 1.5f + 2.0f * random.nextFloat();
            particles.push_back (particle);
        }
    }

    const float jitter = 0.15f + 1.2f * dr.kp;

    for (auto& particle : particles)
    {
        particle.age += tickSeconds;
        particle.x += particle.vx + (random.nextFloat() - 0.5f) * jitter;
        particle.y += particle.vy + (random.nextFloat() - 0.5f) * jitter;

        // The wind turns slowly about the centre.
        const float x = particle.x, y = particle.y;
        // Both lines use the position from before the turn; with the new x in the second, the
        // rotation would be skewed.
        particle.x = x - (y - c.y) * 0.002f;
        particle.y = y + (x - c.x) * 0.002f;
    }

    const float right = (float) geo.width + 20.0f;
    const float bottom = (float) geo.height + 20.0f;

    // The range test is negated so that a position that is not a number is removed too. Dropping
    // ages past life also keeps the alpha in draw from going negative.
    particles.erase (std::remove_if (particles.begin(), particles.end(), [&] (const WindParticle& particle)
                                     {
                                         return particle.age > particle.life
                                             || ! (particle.x >= -20.0f && particle.x <= right
                                                   && particle.y >= -20.0f && particle.y <= bottom);
                                     }),
                     particles.end());
}

void SolarWindParticles::draw (juce::Graphics& g, juce::Colour colour) const
{
    const auto clip = g.getClipBounds();

    for (const auto& particle : particles)
    {
        // Held to the dot's own few pixels, the renderer's work for it stays
        // small however large the repainted area.
        const juce::Rectangle<float> dot (particle.x - 0.8f, particle.y - 0.8f, 1.6f, 1.6f);
        const auto pixels = dot.getSmallestIntegerContainer().expanded (1);

        if (! clip.intersects (pixels) || ! g.clipRegionIntersects (pixels))
            continue;

        fillEllipseWithin (g, dot, pixels, colour.withAlpha (0.28f * (1.0f - particle.age / particle.life)));
    }
}
