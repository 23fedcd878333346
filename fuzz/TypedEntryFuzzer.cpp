#include "fuzz/FuzzHarness.h"
#include "views/TypedSkyEntry.h"
#include "world/CivilDate.h"
#include "world/Utf8Text.h"

#include <cmath>

// A typed moment and a typed place on the sky page, given the bytes as text
// (what a text editor holds is valid UTF-8; other bytes read as no text): a
// moment is accepted only with its year in 1..4000 and every field
// held to its range, and one accepted as written names a day within its
// month; a place read as coordinates gives two finite numbers, and a text of
// the coordinates' form is a pair in range exactly when nothing is wrong
// with it.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = utf8Text (data, size);

    const auto m = TypedSkyEntry::readMoment (text);
    if (m.verdict == TypedSkyEntry::Moment::accepted)
    {
        fuzzCheck (m.year >= 1 && m.year <= 4000 && m.month >= 1 && m.month <= 12 && m.day >= 1 && m.day <= 31
                       && m.hour >= 0 && m.hour <= 23 && m.minute >= 0 && m.minute <= 59,
                   "an accepted moment's fields lie in their ranges");
        fuzzCheck (! m.asWritten || m.day <= daysInMonth (m.year, m.month), "a moment read as written is a day of its month");
    }
    else
    {
        fuzzCheck (! m.asWritten, "a refused moment is not read as written");
    }

    const auto trimmed = text.trim();
    double latitude = 0.0, longitude = 0.0;
    const bool pair = TypedSkyEntry::readCoordinates (trimmed, latitude, longitude);
    const auto fault = TypedSkyEntry::coordinatesFault (trimmed);
    if (pair)
        fuzzCheck (! std::isnan (latitude) && ! std::isnan (longitude), "coordinates are numbers");
    fuzzCheck (fault.isEmpty() == (! trimmed.containsOnly ("0123456789.,+- ") || ! trimmed.containsChar (',')
                                   || (pair && std::abs (latitude) <= 90.0 && std::abs (longitude) <= 180.0)),
               "a text of the coordinates' form is faultless exactly when it is a pair in range");
    return 0;
}
