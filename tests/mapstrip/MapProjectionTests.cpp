/*
 * Checks the map strip's Mercator projection, its inverse, the drawn coast path and the parser of
 * the coastline tables. Expected positions are worked out here from the closed forms in double
 * precision and compared with MapStrip's results at the strip's size. For the coast, small tables
 * built by hand and the shipped one go through makeCoastPath, and the path is then walked to count
 * its pieces and find its widest horizontal step. Parser tests turn numbers into little-endian
 * bytes, first as a good pair of tables and then with one thing wrong at a time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/mapstrip/MapStripFixtures.h"
#include "views/Coastline.h"
#include "views/MapStrip.h"

using namespace mapfixtures;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double w = stripWidth, h = stripHeight;

// Mercator ordinate of a latitude in degrees: 0 at the equator, growing without bound towards the
// poles, so callers must stay short of 90.
double mercator (double latDeg) { return std::log (std::tan (pi / 4.0 + latDeg * pi / 360.0)); }

// The ordinate of the strip's top edge, 78 degrees north: 45 + 78 / 2 = 84. The bottom edge is 78
// south, 45 - 78 / 2 = 6, which makes bottom equal to -top, about 2.2528 either way.
const double top = std::log (std::tan (84.0 * pi / 180.0));
const double bottom = std::log (std::tan (6.0 * pi / 180.0));

// The sub-paths of a path and, for each, the widest step between two
// neighbouring points.
struct PathPieces
{
    int count = 0;
    float widestStep = 0.0f;
};

// Only steps along x are measured, as a stroke across the map shows there. Pieces running from x 0
// to 3 and from 500 to 502 give a count of 2 and a widest step of 3.
PathPieces piecesOf (const juce::Path& path)
{
    PathPieces pieces;
    juce::Path::Iterator it (path);
    float lastX = 0.0f;

    while (it.next())
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            ++pieces.count;
        else if (it.elementType == juce::Path::Iterator::lineTo)
            pieces.widestStep = std::max (pieces.widestStep, std::abs (it.x1 - lastX));

        // Updated for a new sub-path too, so its first line is measured from its own start and the
        // jump between two pieces is not taken for a step.
        lastX = it.x1;
    }

    return pieces;
}

// Builds a coast from lines of longitude and latitude pairs in degrees, longitude first. The
// points of all lines lie in one flat list, and counts tells how many belong to each line in turn.
Coastline coastOf (std::initializer_list<std::initializer_list<std::pair<double, double>>> lines)
{
    Coastline coast;

    for (const auto& line : lines)
    {
        coast.counts.push_back ((std::int32_t) line.size());

        // Stored in hundredths of a degree, so 179.5 becomes 17950 and 180 becomes 18000, which
        // still fits 16 bits. Rounding keeps a product that falls just short of a whole number
        // from being cut to the one before it.
        for (const auto& [lon, lat] : line)
            coast.points.push_back ({ (std::int16_t) std::lround (lon * 100.0), (std::int16_t) std::lround (lat * 100.0) });
    }

    return coast;
}

// Lays out each value lowest byte first, whatever the byte order of the machine. Going through an
// unsigned type keeps the two's complement bits of negative values: -300 in two bytes is 0xFED4
// and comes out as D4, FE. Bytes above bytesEach are dropped.
std::vector<unsigned char> littleEndian (std::initializer_list<std::int32_t> values, int bytesEach)
{
    std::vector<unsigned char> bytes;

    for (auto v : values)
        for (int i = 0; i < bytesEach; ++i)
            bytes.push_back ((unsigned char) (((std::uint32_t) v >> (8 * i)) & 0xff));

    return bytes;
}
} // namespace

// The projection against its closed forms at the strip's size.
TEST (MapProjection, MatchesItsClosedForms)
{
    struct Case { double lat; double y; };
    // Latitudes past 78 are not held to the strip's edge but land outside it, up to 85 degrees,
    // where the projection stops following them: 89 gives the same y as 85.
    const Case cases[] = {
        { 78.0, 0.0 },
        { -78.0, h },
        { 0.0, h * top / (top - bottom) },
        { 51.4779, (top - mercator (51.4779)) / (top - bottom) * h },
        { -33.9, (top - mercator (-33.9)) / (top - bottom) * h },
        { 80.0, (top - mercator (80.0)) / (top - bottom) * h },     // above the top edge
        { 85.0, (top - mercator (85.0)) / (top - bottom) * h },
        { 89.0, (top - mercator (85.0)) / (top - bottom) * h },     // held to 85
        { -85.6, (top - mercator (-85.0)) / (top - bottom) * h },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (MapStrip::latToY (c.lat, (float) h), c.y, 1e-3) << c.lat;

    EXPECT_LT (MapStrip::latToY (80.0, (float) h), 0.0f);
    EXPECT_GT (MapStrip::latToY (-85.6, (float) h), (float) h);
    EXPECT_NEAR (MapStrip::latToY (0.0, (float) h), h / 2.0, 1e-3);   // the frame is symmetric

    for (double lon : { -180.0, -72.7, 0.0, 139.69, 180.0 })
        EXPECT_NEAR (MapStrip::lonToX (lon, (float) w), w * (lon + 180.0) / 360.0, 1e-3) << lon;

    EXPECT_NEAR (MapStrip::mercToY (top, (float) h), 0.0, 1e-4);
    EXPECT_NEAR (MapStrip::mercToY (bottom, (float) h), h, 1e-3);
    // Ordinates are not held as latitudes are: pi lies past 85 degrees (about 3.131) and still
    // maps by the plain formula, about 0.197 of the height above the top edge, and -pi as far
    // below the bottom.
    EXPECT_NEAR (MapStrip::mercToY (pi, (float) h), (top - pi) / (top - bottom) * h, 1e-3);
    EXPECT_NEAR (MapStrip::mercToY (-pi, (float) h), (top + pi) / (top - bottom) * h, 1e-3);
}

// Goes from place to point and back. The point holds floats, so the round trip is allowed 2e-4
// degrees, while the edge and centre points further down are exact in float and are held to 1e-9.
TEST (MapProjection, InverseReturnsThePlace)
{
    for (double lat : { -77.9, -45.0, -0.3, 0.0, 12.5, 51.4779, 77.9 })
        for (double lon : { -179.5, -74.0, 0.0, 18.96, 179.5 })
        {
            const juce::Point<float> p (MapStrip::lonToX (lon, (float) w), MapStrip::latToY (lat, (float) h));
            const auto place = MapStrip::placeAt (p, (float) w, (float) h);
            EXPECT_NEAR (place.latitude, lat, 2e-4) << lat << ", " << lon;
            EXPECT_NEAR (place.longitude, lon, 2e-4) << lat << ", " << lon;
        }

    // Its own closed form at the edges and the centre.
    EXPECT_NEAR (MapStrip::placeAt ({ 0.0f, 0.0f }, (float) w, (float) h).latitude, 78.0, 1e-9);
    EXPECT_NEAR (MapStrip::placeAt ({ 0.0f, (float) h }, (float) w, (float) h).latitude, -78.0, 1e-9);
    EXPECT_NEAR (MapStrip::placeAt ({ (float) w, (float) h / 2.0f }, (float) w, (float) h).longitude, 180.0, 1e-9);
    // The inverse formula: y runs linearly from top to bottom in Mercator ordinates, and atan
    // (sinh (m)) turns an ordinate back into a latitude.
    EXPECT_NEAR (MapStrip::placeAt ({ (float) w / 2.0f, 100.0f }, (float) w, (float) h).latitude,
                 std::atan (std::sinh (top - 100.0 / h * (top - bottom))) * 180.0 / pi, 1e-9);
}

// A line across the date line is drawn as two pieces that reach the edges,
// never as a stroke across the map.
TEST (MapCoastPath, LineAcrossTheDateLineGivesTwoPieces)
{
    // The step from 180 to -180 is the crossing: 360 degrees in longitude but no distance on the
    // globe. The path must break there, leaving three points on the right edge's side and two on
    // the left's.
    const auto fiji = coastOf ({ { { 178.0, -17.0 }, { 179.5, -16.6 }, { 180.0, -16.4 }, { -180.0, -16.4 }, { -179.6, -16.2 } } });
    const auto path = MapStrip::makeCoastPath (fiji, (float) w, (float) h);
    const auto pieces = piecesOf (path);

    EXPECT_EQ (pieces.count, 2);
    // The widest step that should remain is the 1.5 degrees from 178 to 179.5, or 1 / 240 of the
    // width; a stroke across the map would be the whole width.
    EXPECT_LT (pieces.widestStep, 5.0f);
    EXPECT_NEAR (path.getBounds().getX(), 0.0f, 1e-3f);
    EXPECT_NEAR (path.getBounds().getRight(), (float) w, 1e-3f);

    // Two lines are two pieces; a step of exactly 180 degrees is still a line.
    const auto two = coastOf ({ { { 10.0, 10.0 }, { 20.0, 12.0 } }, { { -90.0, 0.0 }, { 90.0, 0.0 } } });
    const auto twoPieces = piecesOf (MapStrip::makeCoastPath (two, (float) w, (float) h));
    EXPECT_EQ (twoPieces.count, 2);
    // From -90 to 90 is half the width, so a break is expected only for steps wider than 180
    // degrees.
    EXPECT_NEAR (twoPieces.widestStep, w / 2.0, 1e-3);
}

// The shipped tables: whole, on the globe, of the data set's reach, and their
// crossings of the date line drawn as pieces that end at the edges.
TEST (MapCoastline, ShippedTablesAreTheWorldCoastline)
{
    const auto& coast = getCoastline();
    ASSERT_FALSE (coast.isEmpty());

    std::size_t total = 0;
    for (auto n : coast.counts)
    {
        // A line needs two points to draw anything.
        EXPECT_GE (n, 2);
        total += (std::size_t) n;
    }
    EXPECT_EQ (total, coast.points.size());

    // Each extreme starts at the opposite limit, in hundredths of a degree, so the first point
    // replaces it.
    int minLat = 9000, maxLat = -9000, minLon = 18000, maxLon = -18000;
    for (const auto& p : coast.points)
    {
        minLat = std::min (minLat, (int) p.latitude100);
        maxLat = std::max (maxLat, (int) p.latitude100);
        minLon = std::min (minLon, (int) p.longitude100);
        maxLon = std::max (maxLon, (int) p.longitude100);
    }

    EXPECT_NEAR (minLat, -8561, 5);      // the Antarctic coast
    EXPECT_NEAR (maxLat, 8365, 5);       // northern Greenland
    EXPECT_EQ (minLon, -18000);
    EXPECT_EQ (maxLon, 18000);

    // No piece of the drawn coast runs across the map.
    const auto pieces = piecesOf (MapStrip::makeCoastPath (coast, (float) w, (float) h));
    // More pieces than lines shows that at least one line was split at the date line.
    EXPECT_GT (pieces.count, (int) coast.counts.size());
    EXPECT_LT (pieces.widestStep, (float) w / 4.0f);
}

TEST (MapCoastline, DamagedTablesGiveNoCoast)
{
    // Two lines of 2 and 1 points, matching the three longitude and latitude pairs below. The last
    // pair sits exactly on the limits, 180 and -90 degrees, which must still be accepted.
    const auto counts = littleEndian ({ 2, 1 }, 4);
    const auto points = littleEndian ({ 100, 200, -300, 400, 18000, -9000 }, 2);

    const auto good = parseCoastline (counts.data(), counts.size(), points.data(), points.size());
    ASSERT_EQ (good.counts.size(), 2u);
    ASSERT_EQ (good.points.size(), 3u);
    EXPECT_EQ (good.points[1].longitude100, -300);
    EXPECT_EQ (good.points[1].latitude100, 400);
    EXPECT_EQ (good.points[2].longitude100, 18000);
    EXPECT_EQ (good.points[2].latitude100, -9000);

    struct Case { const char* what; std::vector<unsigned char> counts, points; };
    // Each case breaks one rule, and the whole table must then come back empty. The negative count
    // is paired with 4 so that the sum is still 3 and a check of the total alone would accept it;
    // 0x7fffffff plus 2 does not fit a signed 32-bit sum. The off-globe values are one hundredth
    // of a degree past the limit.
    const Case cases[] = {
        { "counts short of a whole record", { counts.begin(), counts.end() - 1 }, points },
        { "points short of a whole record", counts, { points.begin(), points.end() - 2 } },
        { "more points counted than given", littleEndian ({ 2, 2 }, 4), points },
        { "fewer points counted than given", littleEndian ({ 2 }, 4), points },
        { "a negative count", littleEndian ({ 4, -1 }, 4), points },
        { "a count past any size", littleEndian ({ 0x7fffffff, 2 }, 4), points },
        { "a longitude off the globe", counts, littleEndian ({ 100, 200, 18001, 0, 0, 0 }, 2) },
        { "a latitude off the globe", counts, littleEndian ({ 100, -9001, 0, 0, 0, 0 }, 2) },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (parseCoastline (c.counts.data(), c.counts.size(), c.points.data(), c.points.size()).isEmpty()) << c.what;

    // An empty coast draws nothing.
    EXPECT_TRUE (MapStrip::makeCoastPath (Coastline {}, (float) w, (float) h).isEmpty());
}
