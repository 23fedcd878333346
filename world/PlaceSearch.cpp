/*
 * Answers typed place queries with a position and a display name, and turns a position back into
 * words. A query becomes a head and qualifiers, then goes through stages from the strictest to the
 * loosest match; the first stage that finds something ends the search. The atlas lists important
 * places first, so wherever places are tried in turn the earliest match wins. The same stages run
 * with the atlas's search index or, without one, by walking the places. Position naming needs no
 * index: it measures the distance to the settlements and picks its wording by how far the nearest
 * one is.
 */
#include "world/PlaceSearch.h"

#include "world/DegreeMath.h"
#include "world/PlaceNameText.h"
#include "world/PlaceSearchIndex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace
{
using namespace PlaceNameText;

// One row of a lookup table: a query text equal to `from`, ignoring case, is taken to mean `to`.
struct TextPair
{
    const char* from;
    const char* to;
};

// Old and informal names that the atlas does not carry, replaced by a query
// that finds the place. Rows are applied in order, each to the text the rows
// before it left.
const TextPair cityAliases[] {
    { "Bombay", "Mumbai, IN" },
    { "Calcutta", "Kolkata, IN" },
    { "Madras", "Chennai, IN" },
    { "Bangalore", "Bengaluru, IN" },
    { "Peking", "Beijing, CN" },
    { "Canton", "Guangzhou, CN" },
    { "Saigon", "Ho Chi Minh City, VN" },
    { "Kiev", "Kyiv, UA" },
    { "Rangoon", "Yangon, MM" },
    { "Constantinople", "Istanbul, TR" },
    { "NYC", "New York City, NY" },
    { "New York City", "New York City, NY" },
    { "LA", "Los Angeles, CA" },
    { "SF", "San Francisco, CA" },
    { "Washington DC", "Washington, DC" },
    { "Washington D.C", "Washington, DC" },
    { "DC", "Washington, DC" },
    { "Vegas", "Las Vegas, NV" },
    { "Philly", "Philadelphia, PA" },
    { "Mexico City", "Mexico City, MX" },
};

// Qualifier texts that name a country without its code. When a text appears
// twice the last row wins.
const TextPair countryAliases[] {
    { "USA", "US" },
    { "America", "US" },
    { "United States of America", "US" },
    { "UK", "GB" },
    { "Britain", "GB" },
    { "Great Britain", "GB" },
    { "UAE", "AE" },
    { "Holland", "NL" },
    { "Netherlands", "NL" },
    { "Korea", "KR" },
    { "Czech Republic", "CZ" },
    { "Cote d'Ivoire", "CI" },
    { "Burma", "MM" },
    { "Macedonia", "MK" },
    { "DRC", "CD" },
    { "Cape Verde", "CV" },
    { "Swaziland", "SZ" },
    { "East Timor", "TL" },
    { "Turkiye", "TR" },
    { "Palestine", "PS" },
};

// Postal abbreviations of US states, Canadian provinces and Australian states,
// expanded to the region names as the atlas spells them. NT and WA stand for
// two regions each; both apply.
const TextPair regionAbbreviations[] {
    { "AL", "Alabama" }, { "AK", "Alaska" }, { "AZ", "Arizona" }, { "AR", "Arkansas" },
    { "CA", "California" }, { "CO", "Colorado" }, { "CT", "Connecticut" }, { "DE", "Delaware" },
    { "DC", "District of Columbia" }, { "FL", "Florida" }, { "GA", "Georgia" }, { "HI", "Hawaii" },
    { "ID", "Idaho" }, { "IL", "Illinois" }, { "IN", "Indiana" }, { "IA", "Iowa" },
    { "KS", "Kansas" }, { "KY", "Kentucky" }, { "LA", "Louisiana" }, { "ME", "Maine" },
    { "MD", "Maryland" }, { "MA", "Massachusetts" }, { "MI", "Michigan" }, { "MN", "Minnesota" },
    { "MS", "Mississippi" }, { "MO", "Missouri" }, { "MT", "Montana" }, { "NE", "Nebraska" },
    { "NV", "Nevada" }, { "NH", "New Hampshire" }, { "NJ", "New Jersey" }, { "NM", "New Mexico" },
    { "NY", "New York" }, { "NC", "North Carolina" }, { "ND", "North Dakota" }, { "OH", "Ohio" },
    { "OK", "Oklahoma" }, { "OR", "Oregon" }, { "PA", "Pennsylvania" }, { "RI", "Rhode Island" },
    { "SC", "South Carolina" }, { "SD", "South Dakota" }, { "TN", "Tennessee" }, { "TX", "Texas" },
    { "UT", "Utah" }, { "VT", "Vermont" }, { "VA", "Virginia" }, { "WA", "Washington" },
    { "WV", "West Virginia" }, { "WI", "Wisconsin" }, { "WY", "Wyoming" },
    { "AB", "Alberta" }, { "BC", "British Columbia" }, { "MB", "Manitoba" }, { "NB", "New Brunswick" },
    { "NL", "Newfoundland and Labrador" }, { "NS", "Nova Scotia" }, { "NT", "Northwest Territories" },
    { "NU", "Nunavut" }, { "ON", "Ontario" }, { "PE", "Prince Edward Island" },
    { "PEI", "Prince Edward Island" }, { "QC", "Quebec" }, { "SK", "Saskatchewan" }, { "YT", "Yukon" },
    { "ACT", "Australian Capital Territory" }, { "NSW", "New South Wales" }, { "NT", "Northern Territory" },
    { "QLD", "Queensland" }, { "SA", "South Australia" }, { "TAS", "Tasmania" }, { "VIC", "Victoria" },
    { "WA", "Western Australia" },
};

// Row order matters for the prefix search, which takes the first row that fits: "United" gives the
// United States, not the United Kingdom. Whole names are tried here before the state table, so a
// bare "Georgia" is the country.
const PlaceCentroid countryCentroids[] {
    { "United States", 3900, -9800 }, { "USA", 3900, -9800 }, { "America", 3900, -9800 },
    { "United Kingdom", 5400, -200 }, { "UK", 5400, -200 }, { "England", 5250, -150 },
    { "Scotland", 5650, -400 }, { "Wales", 5230, -380 }, { "Ireland", 5320, -780 },
    { "France", 4660, 230 }, { "Germany", 5110, 1040 }, { "Spain", 4030, -370 },
    { "Portugal", 3960, -820 }, { "Italy", 4290, 1250 }, { "Switzerland", 4680, 830 },
    { "Austria", 4750, 1430 }, { "Netherlands", 5230, 550 }, { "Belgium", 5060, 470 },
    { "Denmark", 5600, 1000 }, { "Norway", 6100, 860 }, { "Sweden", 6210, 1560 },
    { "Finland", 6290, 2600 }, { "Iceland", 6490, -1900 }, { "Greenland", 7170, -4200 },
    { "Poland", 5190, 1930 }, { "Czechia", 4980, 1550 }, { "Slovakia", 4870, 1950 },
    { "Hungary", 4720, 1940 }, { "Romania", 4590, 2500 }, { "Bulgaria", 4270, 2530 },
    { "Greece", 3910, 2180 }, { "Turkey", 3890, 3520 }, { "Ukraine", 4900, 3150 },
    { "Russia", 6000, 9000 }, { "Belarus", 5350, 2800 }, { "Serbia", 4400, 2090 },
    { "Croatia", 4510, 1560 }, { "Bosnia", 4390, 1770 }, { "Albania", 4120, 2010 },
    { "Slovenia", 4610, 1480 }, { "Estonia", 5880, 2580 }, { "Latvia", 5680, 2470 },
    { "Lithuania", 5520, 2390 }, { "Georgia", 4200, 4350 }, { "Armenia", 4020, 4490 },
    { "Azerbaijan", 4040, 4770 }, { "Kazakhstan", 4800, 6800 }, { "Uzbekistan", 4140, 6420 },
    { "Mongolia", 4680, 10380 }, { "China", 3500, 10500 }, { "Japan", 3620, 13820 },
    { "South Korea", 3590, 12780 }, { "North Korea", 4000, 12700 }, { "Taiwan", 2370, 12100 },
    { "India", 2200, 7900 }, { "Pakistan", 3000, 7000 }, { "Bangladesh", 2370, 9040 },
    { "Sri Lanka", 770, 8080 }, { "Nepal", 2820, 8420 }, { "Bhutan", 2740, 9050 },
    { "Myanmar", 2160, 9550 }, { "Thailand", 1520, 10100 }, { "Vietnam", 1600, 10800 },
    { "Laos", 1800, 10360 }, { "Cambodia", 1250, 10490 }, { "Malaysia", 380, 10970 },
    { "Singapore", 130, 10380 }, { "Indonesia", -250, 11800 }, { "Philippines", 1300, 12200 },
    { "Australia", -2500, 13400 }, { "New Zealand", -4180, 17250 }, { "Fiji", -1780, 17800 },
    { "Papua New Guinea", -650, 14400 }, { "Canada", 5600, -10600 }, { "Mexico", 2300, -10200 },
    { "Guatemala", 1560, -9040 }, { "Cuba", 2200, -7900 }, { "Jamaica", 1810, -7730 },
    { "Haiti", 1900, -7270 }, { "Panama", 850, -8040 }, { "Costa Rica", 990, -8410 },
    { "Colombia", 430, -7430 }, { "Venezuela", 800, -6600 }, { "Ecuador", -130, -7850 },
    { "Peru", -950, -7500 }, { "Brazil", -1000, -5200 }, { "Bolivia", -1650, -6450 },
    { "Paraguay", -2330, -5800 }, { "Chile", -3170, -7100 }, { "Argentina", -3440, -6400 },
    { "Uruguay", -3290, -5600 }, { "Morocco", 3200, -600 }, { "Algeria", 2800, 270 },
    { "Tunisia", 3400, 960 }, { "Libya", 2700, 1700 }, { "Egypt", 2670, 3020 },
    { "Sudan", 1550, 3020 }, { "Ethiopia", 930, 4050 }, { "Kenya", -10, 3800 },
    { "Tanzania", -630, 3490 }, { "Uganda", 130, 3230 }, { "Nigeria", 930, 800 },
    { "Ghana", 790, -100 }, { "Senegal", 1440, -1440 }, { "Mali", 1730, -400 },
    { "Niger", 1660, 900 }, { "Chad", 1540, 1870 }, { "Cameroon", 560, 1250 },
    { "Congo", -70, 1590 }, { "DR Congo", -300, 2300 }, { "Angola", -1150, 1750 },
    { "Zambia", -1330, 2780 }, { "Zimbabwe", -1900, 2980 }, { "Botswana", -2220, 2400 },
    { "Namibia", -2220, 1710 }, { "South Africa", -2900, 2500 }, { "Mozambique", -1830, 3540 },
    { "Madagascar", -1900, 4650 }, { "Saudi Arabia", 2400, 4500 }, { "Yemen", 1550, 4800 },
    { "Oman", 2100, 5700 }, { "UAE", 2400, 5400 }, { "Qatar", 2530, 5120 },
    { "Kuwait", 2930, 4770 }, { "Iraq", 3300, 4400 }, { "Iran", 3200, 5300 },
    { "Syria", 3500, 3800 }, { "Jordan", 3130, 3630 }, { "Lebanon", 3390, 3590 },
    { "Israel", 3140, 3490 }, { "Afghanistan", 3390, 6720 }, { "Antarctica", -8250, 0 },
};

// New York and Washington carry the word "State" here, so the bare names fail the whole-name test
// and go on to the cities in the atlas. Georgia is reached by its whole name only with a US
// qualifier, because the country table is asked first.
const PlaceCentroid stateCentroids[] {
    { "Alabama", 3280, -8680 }, { "Alaska", 6420, -15250 }, { "Arizona", 3410, -11170 },
    { "Arkansas", 3490, -9240 }, { "California", 3680, -11940 }, { "Colorado", 3906, -10550 },
    { "Connecticut", 4160, -7270 }, { "Delaware", 3900, -7550 }, { "Florida", 2790, -8150 },
    { "Georgia", 3290, -8360 }, { "Hawaii", 2080, -15650 }, { "Idaho", 4440, -11470 },
    { "Illinois", 4000, -8920 }, { "Indiana", 4000, -8630 }, { "Iowa", 4200, -9350 },
    { "Kansas", 3850, -9840 }, { "Kentucky", 3750, -8490 }, { "Louisiana", 3100, -9200 },
    { "Maine", 4520, -6930 }, { "Maryland", 3900, -7660 }, { "Massachusetts", 4240, -7150 },
    { "Michigan", 4430, -8540 }, { "Minnesota", 4630, -9440 }, { "Mississippi", 3260, -8970 },
    { "Missouri", 3840, -9250 }, { "Montana", 4690, -11000 }, { "Nebraska", 4150, -9990 },
    { "Nevada", 3930, -11660 }, { "New Hampshire", 4370, -7160 }, { "New Jersey", 4020, -7460 },
    { "New Mexico", 3450, -10610 }, { "New York State", 4290, -7520 }, { "North Carolina", 3560, -7940 },
    { "North Dakota", 4750, -10050 }, { "Ohio", 4030, -8280 }, { "Oklahoma", 3550, -9750 },
    { "Oregon", 4390, -12060 }, { "Pennsylvania", 4090, -7770 }, { "Rhode Island", 4160, -7150 },
    { "South Carolina", 3390, -8090 }, { "South Dakota", 4440, -10020 }, { "Tennessee", 3580, -8600 },
    { "Texas", 3130, -9930 }, { "Utah", 3930, -11150 }, { "Vermont", 4407, -7270 },
    { "Virginia", 3750, -7880 }, { "Washington State", 4740, -12050 }, { "West Virginia", 3860, -8060 },
    { "Wisconsin", 4460, -8960 }, { "Wyoming", 4300, -10750 },
};

constexpr int numCountryCentroids = (int) (sizeof (countryCentroids) / sizeof (countryCentroids[0]));
constexpr int numStateCentroids = (int) (sizeof (stateCentroids) / sizeof (stateCentroids[0]));

// The alternate name may be null, which normalisesTo answers with false. `initial` has to be the
// first letter of `key`: it is compared first, so most names are turned down without being
// normalised.
bool placeNormalisesTo (const PlaceRecord& place, const Text& key, juce::juce_wchar initial)
{
    return normalisesTo (place.name, key, initial) || normalisesTo (place.alternateName, key, initial);
}

// Applied to both sides of a comparison, this makes "D.C." and "DC" the same text.
juce::String withoutDots (const juce::String& text)
{
    return text.removeCharacters (".");
}

// The code must not be null, since strcmp reads it at once. The comparison is exact because the
// atlas holds its codes in upper case.
bool isUS (const char* code) noexcept
{
    return std::strcmp (code, "US") == 0;
}

// Decides whether a qualified query may use the state table. One piece that does not mean the
// United States is enough to refuse, so "Texas, Mexico" fails.
bool isAllUS (const std::vector<PlaceQualifier>& qualifiers)
{
    static const juce::String unitedStates { "United States" };

    // all_of is true for an empty list, which would make an unqualified query look like a US one.
    // The caller tests for that case separately.
    if (qualifiers.empty())
        return false;

    return std::all_of (qualifiers.begin(), qualifiers.end(), [] (const PlaceQualifier& q)
    {
        // The last test runs from the country name to the typed text, so a shortened "United St"
        // counts too. "USA" passes through the country code that makePlaceQualifier took from the
        // alias table.
        return q.text.equalsIgnoreCase ("US") || q.countryCode == "US" || unitedStates.startsWithIgnoreCase (q.text);
    });
}

// Takes the first row that fits and leaves `out` untouched when none does, so the caller can try
// another table with the same result. `upperHead` must already be upper-cased.
bool matchCentroidTable (const PlaceCentroid* rows, int numRows, bool prefix, const Text& upperHead, PlaceSearchResult& out)
{
    for (int i = 0; i < numRows; ++i)
    {
        const auto& row = rows[i];

        if (prefix ? startsWithIgnoreCase (row.name, upperHead) : equalsIgnoreCase (row.name, upperHead))
        {
            out.found = true;
            // Hundredths to degrees: a stored 4660 becomes 46.6.
            out.latitude = row.latitude100 / 100.0;
            out.longitude = row.longitude100 / 100.0;
            out.displayName = row.name;
            return true;
        }
    }

    return false;
}

// The distance measure of the position naming, in km: flat-Earth degrees of
// 111.2 km with the longitude difference shortened by the latitude's cosine.
// The scans compare the square of the degree measure first and take the root
// only where it decides something.
struct DistanceFrom
{
    // cosLatitude must be the cosine of `latitude`. It is handed in once so that a scan over the
    // places does not work it out for each.
    double latitude, longitude, cosLatitude;

    // At latitude 60 the cosine is 0.5, so a place 2 degrees to the east on the same parallel has
    // x = 1 and a squared measure of 1, which kilometres() turns into 111.2.
    double squaredDegrees (const PlaceRecord& place) const noexcept
    {
        const double dLat = latitude - place.latitude100 / 100.0;
        double dLon = std::abs (longitude - place.longitude100 / 100.0);

        // Takes the short way round across the 180th meridian: 179.5 and -179.5 differ by 359,
        // which becomes 1.
        if (dLon > 180.0)
            dLon = 360.0 - dLon;

        const double x = cosLatitude * dLon;
        return dLat * dLat + x * x;
    }

    // Expects the squared measure, not degrees: 0.01 is a tenth of a degree and gives 11.12 km.
    static double kilometres (double squared) noexcept
    {
        return 111.2 * std::sqrt (squared);
    }
};
} // namespace

juce::String normalisePlaceName (const juce::String& text)
{
    // The reference points into a buffer of this thread that the next normalisedName call
    // overwrites, so the text is copied into a String before anything else can normalise a name.
    const auto& key = normalisedName (text.getCharPointer());
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (key.c_str())));
}

// Prepares everything about a piece that does not depend on a place, so that matchesQualifiers
// only has to compare. Without dots, "U.S.A." finds the "USA" row and gets the country code US.
PlaceQualifier makePlaceQualifier (const juce::String& piece)
{
    PlaceQualifier q;
    q.text = withoutDots (piece);

    // No break after a hit, because an abbreviation may have several rows: "WA" collects both
    // Washington and Western Australia.
    for (const auto& row : regionAbbreviations)
        if (q.text.equalsIgnoreCase (row.from))
            q.expansions.add (row.to);

    // The loop also runs to its end here, but each hit overwrites the one before.
    for (const auto& row : countryAliases)
        if (q.text.equalsIgnoreCase (row.from))
            q.countryCode = row.to;

    return q;
}

// Each qualifier has to be met, in any one of four ways: the country code itself, the code of a
// country alias, an expanded region abbreviation, or the start of a region or country name. With
// no qualifiers the answer is true. "CA" therefore accepts places in the region California as well
// as places whose country code is CA.
bool matchesQualifiers (const PlaceAtlas& atlas, const std::vector<PlaceQualifier>& qualifiers, const PlaceRecord& place)
{
    for (const auto& q : qualifiers)
    {
        if (q.text.equalsIgnoreCase (place.countryCode))
            continue;

        if (q.countryCode.isNotEmpty() && q.countryCode == place.countryCode)
            continue;

        const char* region = atlas.regionNameOf (place);

        // Compared with case, unlike the typed text, because the expansions are spelled as the
        // atlas spells its regions.
        if (std::any_of (q.expansions.begin(), q.expansions.end(),
                         [region] (const juce::String& e) { return e == utf8 (region); }))
            continue;

        // Only texts of four letters or more may be the start of a name, so "Cali" accepts
        // California while a short piece has to be a code or an abbreviation.
        if (q.text.length() >= 4)
        {
            const auto upper = upperCaseTextOf (q.text);

            // An empty region name cannot start with the text, so places without a region are
            // judged by their country name here.
            if (startsWithIgnoreCase (region, upper) || startsWithIgnoreCase (countryNameForCode (atlas, place.countryCode), upper))
                continue;
        }

        return false;
    }

    return true;
}

// `key` must be a normalised name, as normalisePlaceName returns it, and `initial` its first
// letter. A key in any other form would not equal the normalised names it is compared with.
bool placeNameMatches (const juce::String& key, juce::juce_wchar initial, const PlaceRecord& place)
{
    return placeNormalisesTo (place, textOf (key), initial);
}

// Upper-cases the head once and hands over to the overload that compares against the rows.
bool matchCentroidTable (const PlaceCentroid* rows, int numRows, bool prefix, const juce::String& head, PlaceSearchResult& out)
{
    return matchCentroidTable (rows, numRows, prefix, upperCaseTextOf (head), out);
}

void makeSearchResult (const PlaceAtlas& atlas, const PlaceRecord& place, PlaceSearchResult& out)
{
    out.found = true;
    out.latitude = place.latitude100 / 100.0;
    out.longitude = place.longitude100 / 100.0;
    // Atlas texts are UTF-8, so they go through fromUTF8; the plain String constructor is meant
    // for ASCII.
    out.displayName = juce::String::fromUTF8 (place.name);

    const char* region = atlas.regionNameOf (place);

    // Region 0 has an empty name, and such places are shown as name and country without a blank
    // piece between two commas.
    if (*region != 0)
        out.displayName << ", " << juce::String::fromUTF8 (region);

    out.displayName << ", " << juce::String::fromUTF8 (countryNameForCode (atlas, place.countryCode));
}

namespace
{
// Whether a place matches the qualifiers. That depends on nothing but the
// place's country and region, so with an index each class of places is
// judged once per search.
class QualifierMatch
{
public:
    // Keeps references to the atlas and the qualifiers, so both must outlive this object. The
    // verdict table is made only when there is an index to give classes and something to judge.
    QualifierMatch (const PlaceAtlas& a, const std::vector<PlaceQualifier>& q, const PlaceSearchIndex* i)
        : atlas (a), qualifiers (q), index (i)
    {
        if (index != nullptr && ! qualifiers.empty())
            verdicts.assign (index->numClasses(), unknown);
    }

    bool operator() (const PlaceRecord& place)
    {
        if (qualifiers.empty())
            return true;

        if (index == nullptr)
            return matchesQualifiers (atlas, qualifiers, place);

        // The place's position comes from its address, so `place` must be an element of
        // atlas.places itself; a copy would give a meaningless index.
        auto& verdict = verdicts[index->classOf ((std::size_t) (&place - atlas.places.data()))];

        // The first place of a class pays for the string comparisons, and the later ones read the
        // stored answer.
        if (verdict == unknown)
            verdict = matchesQualifiers (atlas, qualifiers, place) ? yes : no;

        return verdict == yes;
    }

private:
    enum : std::int8_t { unknown = -1, no = 0, yes = 1 };

    const PlaceAtlas& atlas;
    const std::vector<PlaceQualifier>& qualifiers;
    const PlaceSearchIndex* index;
    std::vector<std::int8_t> verdicts;
};

using Postings = PlaceSearchIndex::Postings;

// The first place of `candidates` (ascending) before `end` that passes.
template <typename Test>
const PlaceRecord* firstOf (const PlaceAtlas& atlas, Postings candidates, std::size_t end, Test&& passes)
{
    for (const auto i : candidates)
    {
        // The list ascends, so no later entry can lie before `end` either.
        if (i >= end)
            break;

        if (passes (atlas.places[i]))
            return &atlas.places[i];
    }

    return nullptr;
}

// The first place of two ascending lists before `end` that passes.
template <typename Test>
const PlaceRecord* firstOfEither (const PlaceAtlas& atlas, Postings a, Postings b, std::size_t end, Test&& passes)
{
    const auto* x = a.begin();
    const auto* y = b.begin();

    // Merges the lists so that places come up in atlas order, whichever list holds them. {2, 7}
    // and {2, 5} are visited as 2, 5, 7. Walking one list after the other could return a less
    // important place first.
    while (x != a.end() || y != b.end())
    {
        std::uint32_t i;

        if (y == b.end() || (x != a.end() && *x < *y))
            i = *x++;
        else if (x == a.end() || *y < *x)
            i = *y++;
        else
        {
            // The place is in both lists: both move on, so it is tested once.
            i = *x++;
            ++y;
        }

        if (i >= end)
            break;

        if (passes (atlas.places[i]))
            return &atlas.places[i];
    }

    return nullptr;
}

// The first place in both ascending lists that passes: the shorter is
// walked.
template <typename Test>
const PlaceRecord* firstInBoth (const PlaceAtlas& atlas, Postings a, Postings b, Test&& passes)
{
    // Being in both lists is symmetric, so swapping them changes the work but not the answer.
    if (b.size() < a.size())
        std::swap (a, b);

    const auto* other = b.begin();

    for (const auto i : a)
    {
        // `other` never moves back, because both lists ascend. With {4, 9} and {1, 9, 30} it stops
        // at 9 for the 4, which does not match, and is already in place for the 9.
        while (other != b.end() && *other < i)
            ++other;

        // The longer list is used up, so no later entry of the shorter one can be in both.
        if (other == b.end())
            break;

        if (*other == i && passes (atlas.places[i]))
            return &atlas.places[i];
    }

    return nullptr;
}

// Whether a text normalises to one that starts with key, for a text that
// `plain` says normalises to its own lower case compared letter by letter.
bool lowerCaseStartsWith (const char* text, bool plain, const PlaceNameText::Text& key, juce::juce_wchar initial)
{
    // The name holds something normalising would change, such as a dot or a word that gets
    // shortened, so it takes the slower way.
    if (! plain)
        return normalisedStartsWith (text, key, initial);

    if (text == nullptr || firstLetterLowerCase (text) != initial)
        return false;

    auto p = utf8 (text);
    // The end of the text is tested before each letter is read, so a name shorter than the key
    // fails instead of being read past its end.
    for (const auto k : key)
        if (p.isEmpty() || lowerCase (p.getAndAdvance()) != k)
            return false;

    return true;
}

// The first place that passes among those holding every run of three
// letters of `upper` (at least three letters): those in the lists of both
// the rarest and the second rarest run.
template <typename Test>
const PlaceRecord* firstHoldingRuns (const PlaceAtlas& atlas, const PlaceSearchIndex& index, const PlaceNameText::Text& upper, Test&& passes)
{
    // Marks that no second run has been chosen yet; 0 would not do, since it is a valid start of a
    // run.
    constexpr auto noRun = std::numeric_limits<std::size_t>::max();
    std::size_t rarestAt = 0, secondAt = noRun;

    // With lists of 40, 5 and 12 places for the runs at 0, 1 and 2, run 1 becomes the rarest and
    // pushes run 0 into second place; run 2 then replaces run 0 because 12 is less than 40. The
    // lists of 5 and 12 are intersected.
    for (std::size_t at = 1; at + 3 <= upper.size(); ++at)
    {
        const auto size = index.withUpperCaseRun (upper, at).size();

        if (size < index.withUpperCaseRun (upper, rarestAt).size())
        {
            secondAt = rarestAt;
            rarestAt = at;
        }
        else if (secondAt == noRun || size < index.withUpperCaseRun (upper, secondAt).size())
        {
            secondAt = at;
        }
    }

    const auto rarest = index.withUpperCaseRun (upper, rarestAt);
    // A text of exactly three letters has a single run, whose list is then paired with itself.
    // Holding two runs does not prove that a name holds the whole text, so `passes` must still
    // check it.
    return firstInBoth (atlas, rarest, secondAt != noRun ? index.withUpperCaseRun (upper, secondAt) : rarest, passes);
}

// The stages in order: whole country and state names, a place or region of that name, the start of
// a place name, the start of a country or state name, and last any part of a place name. `index`
// may be null. Where it is used it only narrows down candidates, and the tests on the names still
// decide.
PlaceSearchResult search (const PlaceAtlas& atlas, const juce::String& query, const PlaceSearchIndex* index)
{
    PlaceSearchResult result;
    auto q = query.trim();

    // The whole query has to equal the old name, so "Bombay, India" is not replaced. "Washington
    // D.C." loses its dots, meets the "Washington DC" row and becomes "Washington, DC", which no
    // later row matches.
    for (const auto& row : cityAliases)
        if (withoutDots (q).equalsIgnoreCase (withoutDots (row.from)))
            q = row.to;

    auto pieces = juce::StringArray::fromTokens (q, ",", {});
    pieces.trim();
    // Stray commas do no harm: ", Paris,, FR" leaves the pieces "Paris" and "FR".
    pieces.removeEmptyStrings();

    // A head of one letter would fit far too much. The result is returned as it was made, without
    // a hit.
    if (pieces.isEmpty() || pieces[0].length() < 2)
        return result;

    const auto head = pieces[0];
    const auto headLength = head.length();
    // The head is kept in two forms. "Saint Louis" is compared as typed through "SAINT LOUIS", and
    // through the key "st louis", which "St. Louis" normalises to as well.
    const auto upperHead = upperCaseTextOf (head);
    const auto key = textOf (normalisePlaceName (head));
    // A head of dots alone, such as "..", gives an empty key. Its initial is then 0, which no
    // non-empty name starts with.
    const juce::juce_wchar initial = key.empty() ? 0 : key[0];

    std::vector<PlaceQualifier> qualifiers;
    for (int i = 1; i < pieces.size(); ++i)
        qualifiers.push_back (makePlaceQualifier (pieces[i]));

    const bool unqualified = qualifiers.empty();
    // One object serves all the stages below, so a verdict reached in one is reused in the next.
    QualifierMatch matches (atlas, qualifiers, index);

    // Whole names of countries and US states ("Germany"; "Texas, USA", but
    // not "Texas, Mexico").
    if (unqualified && matchCentroidTable (countryCentroids, numCountryCentroids, false, upperHead, result))
        return result;

    // "Georgia, US" arrives here, since the country table takes unqualified heads only, and is
    // answered with 32.9, -83.6.
    if ((unqualified || isAllUS (qualifiers)) && matchCentroidTable (stateCentroids, numStateCentroids, false, upperHead, result))
        return result;

    // A region named like the query ("Bavaria") stands for its most
    // important settlement, unless a place of that name comes first. US
    // states are left to the state table.
    const auto& places = atlas.places;
    const auto numPlaces = places.size();
    const PlaceRecord* regionCandidate = nullptr;

    // Counties, districts and provinces are left out because the region is to be placed at a
    // settlement. The qualifiers come last, after the two cheap tests.
    auto settlesRegion = [&] (const PlaceRecord& place)
    {
        return ! place.isAdminDivision && ! isUS (place.countryCode) && matches (place);
    };

    if (index != nullptr)
    {
        // Several regions may share a normalised name, perhaps in different countries. `best` is
        // the end of each following search, so a later region counts only if its settlement comes
        // earlier in the atlas.
        std::size_t best = numPlaces;

        for (std::size_t r = 0; r < atlas.regionNames.size(); ++r)
            if (index->regionInitial (r) == initial && index->normalisedRegion (r) == key)
                if (const auto* first = firstOf (atlas, index->placesOfRegion (r), best, settlesRegion))
                    best = (std::size_t) (first - places.data());

        if (best < numPlaces)
            regionCandidate = &places[best];
    }
    else
    {
        // Without an index the matching regions are marked first, so a single walk over the places
        // is enough however many regions share the name.
        std::vector<char> regionHit (atlas.regionNames.size(), 0);
        bool anyRegionHit = false;

        for (std::size_t r = 0; r < atlas.regionNames.size(); ++r)
        {
            const char* region = atlas.regionNames[r];

            if (normalisedInitial (region) == initial && normalisedName (utf8 (region)) == key)
            {
                regionHit[r] = 1;
                anyRegionHit = true;
            }
        }

        if (anyRegionHit)
        {
            for (const auto& place : places)
            {
                // parsePlaceAtlas limits each region index to the last region, which keeps this
                // subscript in range.
                if (regionHit[place.regionIndex] && settlesRegion (place))
                {
                    regionCandidate = &place;
                    break;
                }
            }
        }
    }

    // The name itself, among the places up to the region's settlement.
    auto namedAsHead = [&] (const PlaceRecord& place)
    {
        // The name tests turn most places away, so the qualifiers are looked at only for places
        // that bear the name.
        return (equalsIgnoreCase (place.name, upperHead) || equalsIgnoreCase (place.alternateName, upperHead)
                || placeNormalisesTo (place, key, initial))
            && matches (place);
    };

    // The end is one past the settlement, so the settlement itself can still win by its own name.
    // With the candidate at position 40, places 0 to 40 are tried, and a namesake at 41 or later
    // loses to the region.
    const auto scanEnd = regionCandidate != nullptr ? (std::size_t) (regionCandidate - places.data()) + 1 : numPlaces;
    const PlaceRecord* named = nullptr;

    if (index != nullptr)
    {
        // A place can fit by its name as typed or by its normalised name, so the candidates are
        // the union of both lists.
        named = firstOfEither (atlas, index->withUpperCaseName (upperHead), index->withNormalisedName (key), scanEnd, namedAsHead);
    }
    else
    {
        for (std::size_t i = 0; i < scanEnd && named == nullptr; ++i)
            if (namedAsHead (places[i]))
                named = &places[i];
    }

    if (named != nullptr)
    {
        makeSearchResult (atlas, *named, result);
        return result;
    }

    // No place up to the settlement has the name, so the answer lies at the settlement but is
    // labelled with the region and country, not with the settlement's name.
    if (regionCandidate != nullptr)
    {
        result.found = true;
        result.latitude = regionCandidate->latitude100 / 100.0;
        result.longitude = regionCandidate->longitude100 / 100.0;
        result.displayName = juce::String::fromUTF8 (atlas.regionNameOf (*regionCandidate)) + ", "
                           + juce::String::fromUTF8 (countryNameForCode (atlas, regionCandidate->countryCode));
        return result;
    }

    // The walk that replaces the index: it returns the most important place that passes, or null.
    auto firstInAtlas = [&] (auto&& passes) -> const PlaceRecord*
    {
        for (const auto& place : places)
            if (passes (place))
                return &place;
        return nullptr;
    };

    // The start of a name, as typed and then normalised.
    if (headLength >= 3)
    {
        auto startsAsHead = [&] (const PlaceRecord& place)
        {
            return (startsWithIgnoreCase (place.name, upperHead) || startsWithIgnoreCase (place.alternateName, upperHead))
                && matches (place);
        };

        // A name that starts with the head also holds each run of letters in it, so the second
        // list only thins out the first. startsAsHead still has the last word.
        const auto* found = index != nullptr ? firstInBoth (atlas, index->withUpperCaseStart (upperHead), index->rarestRun (upperHead), startsAsHead)
                                             : firstInAtlas (startsAsHead);

        // Normalised starts count only when no name in the whole atlas starts as typed. "Saint Lo"
        // has the key "st lo", which reaches "St. Louis" here although the typed letters do not.
        if (found == nullptr)
        {
            auto startsAsKey = [&] (const PlaceRecord& place)
            {
                return (normalisedStartsWith (place.name, key, initial) || normalisedStartsWith (place.alternateName, key, initial))
                    && matches (place);
            };

            // The index knows which names normalise to their own lower case
            // and compares those without normalising them.
            auto startsAsKeyIndexed = [&] (const PlaceRecord& place)
            {
                // With an index this is mostly a look into the verdict table, cheaper than
                // comparing letters, so it goes first.
                if (! matches (place))
                    return false;

                // As in QualifierMatch, `place` must be an element of the atlas's own list for
                // this position to be right.
                const auto i = (std::size_t) (&place - places.data());
                return lowerCaseStartsWith (place.name, index->normalisesToLowerCase (i, 0), key, initial)
                    || lowerCaseStartsWith (place.alternateName, index->normalisesToLowerCase (i, 1), key, initial);
            };

            // A key of nothing but dots and spaces is rare enough to walk for.
            found = index != nullptr && ! key.empty() ? firstOf (atlas, index->withNormalisedStart (key), numPlaces, startsAsKeyIndexed)
                                                      : firstInAtlas (startsAsKey);
        }

        if (found != nullptr)
        {
            makeSearchResult (atlas, *found, result);
            return result;
        }
    }

    // Comes after the place names, so a town that starts with the typed letters beats a country
    // that does. Only unqualified heads get here, because a centroid is not checked against the
    // qualifiers. Two-letter heads do too: "Fr" can still give France.
    if (unqualified
        && (matchCentroidTable (countryCentroids, numCountryCentroids, true, upperHead, result)
            || matchCentroidTable (stateCentroids, numStateCentroids, true, upperHead, result)))
        return result;

    // A part of a name.
    if (headLength > 3)
    {
        // The walk tests the cheaper text first; the index judges a whole
        // class of places at once, so it asks the qualifiers first.
        auto holdsHead = [&] (const PlaceRecord& place)
        {
            if (index != nullptr && ! matches (place))
                return false;

            // Only the typed form is searched for inside names, not the key. For the walk this is
            // where the qualifiers are judged; with an index the last test merely reads the stored
            // verdict again.
            return (containsIgnoreCase (place.name, upperHead) || containsIgnoreCase (place.alternateName, upperHead))
                && matches (place);
        };

        // The head has at least four letters here, which satisfies the three that firstHoldingRuns
        // needs.
        const auto* found = index != nullptr ? firstHoldingRuns (atlas, *index, upperHead, holdsHead) : firstInAtlas (holdsHead);

        if (found != nullptr)
            makeSearchResult (atlas, *found, result);
    }

    return result;
}
} // namespace

// The first call for an atlas builds the index and waits for it. An atlas without places has none,
// and the search then walks an empty list.
PlaceSearchResult searchPlaceAtlas (const PlaceAtlas& atlas, const juce::String& query)
{
    return search (atlas, query, atlas.searchIndex());
}

// Neither builds nor reads the index, so it costs a walk over the places for each atlas stage it
// reaches.
PlaceSearchResult searchPlaceAtlasByScan (const PlaceAtlas& atlas, const juce::String& query)
{
    return search (atlas, query, nullptr);
}

// May load the process-wide atlas and build its index on the calling thread, so it can block on
// first use.
PlaceSearchResult searchPlaceAtlas (const juce::String& query)
{
    return searchPlaceAtlas (getPlaceAtlas(), query);
}

// An empty optional means that the search cannot run yet, which is different from a result that
// found nothing.
std::optional<PlaceSearchResult> searchLoadedPlaceAtlas (const juce::String& query)
{
    const auto* atlas = loadedPlaceAtlas();

    // Both have to be there: with the atlas loaded but no index, the search below would start
    // building it and make the caller wait. Neither goes away once published, so the check still
    // holds when the search runs. An atlas without places never gets an index and always ends
    // here.
    if (atlas == nullptr || atlas->builtSearchIndex() == nullptr)
        return std::nullopt;

    return searchPlaceAtlas (*atlas, query);
}

// Walks the places twice: first for the distance to the nearest settlement, then for the most
// important settlement within a tolerance derived from that distance. The wording follows from the
// first distance, even when the place named is a farther one.
juce::String describePosition (const PlaceAtlas& atlas, double latitude, double longitude)
{
    const auto& places = atlas.places;

    if (places.empty())
        return formatCoordinates (latitude, longitude);

    const DistanceFrom distanceTo { latitude, longitude, cosDeg (latitude) };

    // The root and the scale are monotonic, so the smallest squared measure
    // gives the smallest distance exactly.
    double nearestSquared = std::numeric_limits<double>::infinity();

    for (const auto& place : places)
        if (! place.isAdminDivision)
            nearestSquared = std::min (nearestSquared, distanceTo.squaredDegrees (place));

    // With nothing but administrative divisions in the atlas the minimum stays infinite and is cut
    // to 1e9, which the next test rejects. A NaN position ends the same way, since no comparison
    // with NaN replaces the infinity.
    const double nearest = std::min (1.0e9, DistanceFrom::kilometres (nearestSquared));

    if (! (nearest <= 1.0e8))
        return formatCoordinates (latitude, longitude);

    // A well-known place a little farther out beats a small one close by.
    const double tolerance = nearest < 15.0 ? std::max (2.0 * nearest, 3.0) : 1.5 * nearest + 15.0;

    // Places clearly beyond the tolerance are passed over on the squared
    // measure; the rest are measured exactly.
    const double beyond = std::pow (tolerance / 111.2, 2.0) * (1.0 + 1.0e-9);
    const PlaceRecord* named = nullptr;

    // Atlas order makes the first settlement within the tolerance the most important one. With the
    // nearest village 2 km away the tolerance is 4 km, so a city at 3.5 km that is listed earlier
    // gives the name. At 100 km the tolerance is 165 km.
    for (const auto& place : places)
    {
        if (place.isAdminDivision)
            continue;

        const double squared = distanceTo.squaredDegrees (place);

        // The first test spares most places the square root. It is a hair too generous, so
        // rounding cannot drop a place on the edge, and the second test decides.
        if (squared <= beyond && DistanceFrom::kilometres (squared) <= tolerance)
        {
            named = &place;
            break;
        }
    }

    // The nearest place always lies within its own tolerance.
    if (named == nullptr)
        return formatCoordinates (latitude, longitude);

    const auto name = juce::String::fromUTF8 (named->name);
    const auto country = juce::String::fromUTF8 (countryNameForCode (atlas, named->countryCode));

    // Under 15 km the position counts as being at the place. From there to 120 km it is "near" it,
    // up to 600 km only the country is given beside the coordinates, and beyond that no place is
    // mentioned.
    if (nearest < 15.0)
    {
        auto text = name;
        const char* region = atlas.regionNameOf (*named);

        // A region spelled exactly like the place is left out, so a city that is its own region is
        // not named twice.
        if (*region != 0 && std::strcmp (region, named->name) != 0)
            text << ", " << juce::String::fromUTF8 (region);

        return text + ", " + country;
    }

    if (nearest < 120.0)
        return "near " + name + ", " + country;

    if (nearest < 600.0)
        return formatCoordinates (latitude, longitude) + "  (" + country + ")";

    return "open water  " + formatCoordinates (latitude, longitude);
}

// Loads the process-wide atlas when that has not happened yet, so the first call may wait.
juce::String describePosition (double latitude, double longitude)
{
    return describePosition (getPlaceAtlas(), latitude, longitude);
}

// For callers that must not wait: until the atlas is loaded they get the plain coordinates. The
// index is not needed, since naming a position does not use it.
juce::String describePositionIfLoaded (double latitude, double longitude)
{
    const auto* atlas = loadedPlaceAtlas();
    return atlas != nullptr ? describePosition (*atlas, latitude, longitude) : formatCoordinates (latitude, longitude);
}

juce::String formatCoordinates (double latitude, double longitude)
{
    return juce::String (std::abs (latitude), 1) + (latitude >= 0.0 ? "N " : "S ")
         + juce::String (std::abs (longitude), 1) + (longitude >= 0.0 ? "E" : "W");
}
