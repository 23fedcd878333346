#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <limits>

// One snapshot of sky and Earth for one place and one moment. A plain value
// that is copied freely between the engine, the processor, the views and the
// sound engine; nothing in it refers to the engine.
//
// Every array of nine follows the body order 0 Sun, 1 Moon, 2 Mercury,
// 3 Venus, 4 Mars, 5 Jupiter, 6 Saturn, 7 Uranus, 8 Neptune.
//
// A missing feed value (solarWindSpeed .. windSpeed10m) is NaN; readers test
// finiteness rather than a flag.
//
// The one-line JSON text of toJson/fromJson is a stored format (the state
// property "astroSnapshotJson" and the sky-preset files): keep it readable.
struct AstroState
{
    static constexpr int numBodies = 9;

    // An aspect between two bodies a < b, type 0 conjunction, 1 sextile,
    // 2 square, 3 trine, 4 opposition, strength 0..1.
    struct Aspect
    {
        int32_t a = 0;
        int32_t b = 0;
        int32_t t = 0;
        float s = 0.0f;
    };

    int64_t skyTimeUtcMs = 0;                   // moment of the sky, ms since 1970 UTC
    double latitude = 51.4779;                  // degrees north
    double longitude = 0.0;                     // degrees east
    juce::String locationName { "Greenwich" };
    int64_t fetchTimeUtcMs = 0;                 // wall-clock moment the snapshot was made
    bool isLiveWeather = false;                 // feed values from a live answer

    float solarWindSpeed   = std::numeric_limits<float>::quiet_NaN();   // km/s
    float solarWindDensity = std::numeric_limits<float>::quiet_NaN();   // per cm^3
    float bz               = std::numeric_limits<float>::quiet_NaN();   // nT, negative is southward
    float bt               = std::numeric_limits<float>::quiet_NaN();   // nT
    float kp               = std::numeric_limits<float>::quiet_NaN();   // 0..9
    float sunspotNumber    = std::numeric_limits<float>::quiet_NaN();
    float f107             = std::numeric_limits<float>::quiet_NaN();   // solar flux units
    float xrayFluxLong     = std::numeric_limits<float>::quiet_NaN();   // W/m^2, 0.1-0.8 nm
    float cloudCover       = std::numeric_limits<float>::quiet_NaN();   // percent
    float temperature      = std::numeric_limits<float>::quiet_NaN();   // degrees C
    float pressure         = std::numeric_limits<float>::quiet_NaN();   // hPa, sea level
    float precipitation    = std::numeric_limits<float>::quiet_NaN();   // mm in the next hour
    float cape             = std::numeric_limits<float>::quiet_NaN();   // storm index, 0 calm
    float windSpeed10m     = std::numeric_limits<float>::quiet_NaN();   // m/s
    int32_t weatherCode = -1;                   // -1 means none

    double eclLongDeg[numBodies] {};            // shown longitude: natural + offset, 0..360
    double naturalLongDeg[numBodies] {};        // computed ecliptic longitude, 0..360
    double bodyOffsetDeg[numBodies] {};         // user offset, (-180, 180]
    double eclLatDeg[numBodies] {};             // ecliptic latitude
    double altitudeDeg[numBodies] {};           // above the observer's horizon
    bool retrograde[numBodies] {};              // bodies 2..8 only
    double ascendantDeg = 0.0;
    int32_t house[numBodies] {};                // equal houses 1..12 from the ascendant

    float moonPhase = 0.0f;                     // 0 new, 0.5 full
    float seismicity = 0.0f;                    // 0..1
    float rainHere = 0.0f;                      // 0..1
    float quakeRumble = 0.0f;                   // 0..1
    float quakeRumbleBright = 0.3f;             // 0..1
    float tide = 0.5f;                          // 0..1
    float fieldIntensity = 48.0f;               // microtesla
    float fieldDeclination = 0.0f;              // degrees

    juce::Array<Aspect> aspects;                // strongest first, at most 36

    float harmonyIndex = 0.0f;                  // 0..1
    float tensionIndex = 0.0f;                  // 0..1

    // One line of JSON; non-finite feed and imagery values are left out.
    // Every double is written with the digits that read back to it, and
    // fromJson reads them so: a record written, read and written again gives
    // the same text.
    juce::String toJson() const;

    // Never fails: text that is not a JSON object gives the defaults.
    static AstroState fromJson (const juce::String& text);

private:
    static void putFinite (juce::DynamicObject& object, const juce::Identifier& key, float value);
    static void putDoubleArray (juce::DynamicObject& object, const juce::Identifier& key, const double (&values)[numBodies]);
    static float readFloat (const juce::var& object, const juce::Identifier& key, float fallback);
    static void readDoubleArray (const juce::var& object, const juce::Identifier& key, double (&values)[numBodies]);
};
