#include "world/PlaceSearchIndex.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace
{
using namespace PlaceNameText;

constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
constexpr int hashBits = 18;
constexpr std::uint32_t hashMask = (1u << hashBits) - 1;

// Letters folded into 6 bits: the plain letters (either case), digits, space,
// hyphen and apostrophe have a class each; every other character shares one
// of the remaining classes with others.
std::uint32_t classOfLetter (juce::juce_wchar c) noexcept
{
    if (c >= 'A' && c <= 'Z')
        return 1 + (std::uint32_t) (c - 'A');
    if (c >= 'a' && c <= 'z')
        return 1 + (std::uint32_t) (c - 'a');
    if (c >= '0' && c <= '9')
        return 27 + (std::uint32_t) (c - '0');
    if (c == ' ')
        return 37;
    if (c == '-')
        return 38;
    if (c == '\'')
        return 39;
    return 40 + (((std::uint32_t) c * 2654435761u) >> 16) % 24;
}

struct AsciiLetterClasses
{
    std::uint8_t of[128];

    AsciiLetterClasses() noexcept
    {
        for (juce::juce_wchar c = 0; c < 128; ++c)
            of[c] = (std::uint8_t) classOfLetter (c);
    }
};

const AsciiLetterClasses asciiLetterClasses;

std::uint32_t letterClass (juce::juce_wchar c) noexcept
{
    return c >= 0 && c < 128 ? asciiLetterClasses.of[c] : classOfLetter (c);
}

std::uint32_t runKey (const juce::juce_wchar* c, std::size_t length) noexcept
{
    std::uint32_t key = 0;
    for (std::size_t i = 0; i < length; ++i)
        key = (key << 6) | letterClass (c[i]);
    return key;
}

std::uint32_t hashKey (const PlaceSearchIndex::Text& text) noexcept
{
    std::uint32_t h = 2166136261u;
    for (const auto c : text)
        h = (h ^ (std::uint32_t) c) * 16777619u;
    return (h ^ (h >> hashBits)) & hashMask;
}

// The text upper-cased letter by letter, plain ASCII without decoding.
void foldUpper (const char* text, PlaceSearchIndex::Text& out)
{
    out.clear();

    for (const auto* p = reinterpret_cast<const unsigned char*> (text); *p != 0; ++p)
    {
        if (*p >= 0x80)
        {
            out.clear();
            for (auto q = utf8 (text); ! q.isEmpty();)
                out.push_back (upperCase (q.getAndAdvance()));
            return;
        }

        out.push_back (*p >= 'a' && *p <= 'z' ? *p - ('a' - 'A') : *p);
    }
}

// The normalised form of a text in which no word is shortened, made in one
// pass: lower case, no dots, trimmed. False for a text with a word that the
// normaliser shortens ("saint", "sainte", "mount", "fort", "port" between
// spaces or the ends), which the general normaliser handles. `plain` tells
// whether the form is the text's own lower case (nothing dropped or trimmed).
bool normaliseWithoutWords (const char* text, PlaceSearchIndex::Text& out, bool& plain)
{
    out.clear();
    bool dropped = false;
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);

    for (auto p = utf8 (text); ! p.isEmpty();)
    {
        juce::juce_wchar c;

        if (*bytes < 0x80)
        {
            c = *bytes;
            ++p;
        }
        else
        {
            c = p.getAndAdvance();
        }

        bytes = reinterpret_cast<const unsigned char*> (p.getAddress());

        if (c == '.')
            dropped = true;
        else
            out.push_back (lowerCase (c));
    }

    std::size_t begin = 0, end = out.size();
    while (begin < end && isSpace (out[begin]))
        ++begin;
    while (end > begin && isSpace (out[end - 1]))
        --end;

    if (begin > 0 || end < out.size())
    {
        dropped = true;
        out.erase (end);
        out.erase (0, begin);
    }

    // Each word between spaces (or the ends) that could be shortened.
    for (std::size_t w = 0; w < out.size();)
    {
        auto e = out.find (' ', w);
        if (e == PlaceSearchIndex::Text::npos)
            e = out.size();

        const auto length = e - w;

        if (length >= 4 && length <= 6)
        {
            char word[7] {};
            bool ascii = true;
            for (std::size_t i = 0; i < length; ++i)
            {
                ascii = ascii && out[w + i] < 128;
                word[i] = (char) out[w + i];
            }

            if (ascii)
                for (const auto* shortened : { "saint", "sainte", "mount", "fort", "port" })
                    if (std::strcmp (word, shortened) == 0)
                        return false;
        }

        w = e + 1;
    }

    plain = ! dropped;
    return true;
}

// Writes one table from (bucket, place) pairs given in place order, each
// pair once: counted bucket by bucket, then placed, so the places of each
// bucket keep their order.
void fillTable (const std::vector<std::uint64_t>& pairs, int bits, std::vector<std::uint32_t>& offsets, std::vector<std::uint32_t>& postings)
{
    offsets.assign (((std::size_t) 1 << bits) + 1, 0);

    for (const auto p : pairs)
        ++offsets[(p >> 32) + 1];
    for (std::size_t b = 1; b < offsets.size(); ++b)
        offsets[b] += offsets[b - 1];

    postings.resize (pairs.size());
    std::vector<std::uint32_t> cursor (offsets.begin(), offsets.end() - 1);

    for (const auto p : pairs)
        postings[cursor[p >> 32]++] = (std::uint32_t) p;
}

std::uint64_t pairOf (std::uint32_t bucket, std::size_t place) noexcept
{
    return ((std::uint64_t) bucket << 32) | (std::uint64_t) place;
}
} // namespace

PlaceSearchIndex::Postings PlaceSearchIndex::Buckets::of (std::uint32_t bucket) const noexcept
{
    if ((std::size_t) bucket + 1 >= offsets.size())
        return {};

    return { postings.data() + offsets[bucket], postings.data() + offsets[bucket + 1] };
}

PlaceSearchIndex::PlaceSearchIndex (const std::vector<PlaceRecord>& places, const std::vector<const char*>& regionNames,
                                    const std::vector<const char*>& countryCodes)
{
    const auto n = places.size();

    // The normalised keys of every name and alternate name, made once: the
    // normalisation is the dear part of the keys.
    struct NormalisedKeys
    {
        std::uint32_t name = none, start1 = none, start2 = none, start3 = none;
    };
    std::vector<NormalisedKeys> normalised (2 * n);
    plainTexts.assign (n, 0);

    auto normaliseAll = [&]
    {
        Text lowered, asciiKey;

        for (std::size_t i = 0; i < n; ++i)
        {
            const char* texts[] { places[i].name, places[i].alternateName };

            for (int k = 0; k < 2; ++k)
            {
                const char* text = texts[k];

                if (text == nullptr || *text == 0)
                    continue;

                bool plain = false;

                if (! normaliseWithoutWords (text, asciiKey, plain))
                {
                    asciiKey = normalisedName (utf8 (text));
                    lowered.clear();
                    for (auto p = utf8 (text); ! p.isEmpty();)
                        lowered.push_back (lowerCase (p.getAndAdvance()));
                    plain = lowered == asciiKey;
                }

                const auto& key = asciiKey;

                // The search compares a normalised name only when the name's own
                // first letter is the key's.
                if (key.empty() || firstLetterLowerCase (text) != key[0])
                    continue;

                // Most names normalise to their own lower case, which the search
                // can compare letter by letter without normalising.
                if (plain)
                    plainTexts[i] |= (std::uint8_t) (1 << k);

                auto& keys = normalised[2 * i + (std::size_t) k];
                keys.name = hashKey (key);
                keys.start1 = runKey (key.data(), 1);
                if (key.size() >= 2)
                    keys.start2 = runKey (key.data(), 2);
                if (key.size() >= 3)
                    keys.start3 = runKey (key.data(), 3);
            }
        }
    };

    // The normalising, the dearest part, runs beside the rest of the build;
    // its tables are made when both are done.
    std::thread normaliser;
    try
    {
        normaliser = std::thread (normaliseAll);
    }
    catch (const std::system_error&)
    {
        normaliseAll();
    }

    const int bits[numTables] { hashBits, 18, 18, hashBits, 6, 12, 18 };
    std::vector<std::uint64_t> pairs[numTables];
    Text upper;

    std::size_t textBytes = 0;
    for (const auto& place : places)
        textBytes += std::strlen (place.name) + (place.alternateName != nullptr ? std::strlen (place.alternateName) : 0);
    for (int t = 0; t < numTables; ++t)
        if (t != upperRun)
            pairs[t].reserve (2 * n);

    // The upper-cased names, their starts and their runs of three letters
    // (each place's runs, both names together, each run once).
    std::vector<std::uint32_t> runs, placeEnds (n);
    std::vector<std::uint32_t> lastPlaceOfRun ((std::size_t) 1 << 18, none);
    runs.reserve (textBytes);

    auto add = [&pairs] (Table table, std::uint32_t key, std::size_t place)
    {
        const auto pair = pairOf (key, place);
        if (pairs[table].empty() || pairs[table].back() != pair)
            pairs[table].push_back (pair);
    };

    for (std::size_t i = 0; i < n; ++i)
    {
        const char* texts[] { places[i].name, places[i].alternateName };

        for (int k = 0; k < 2; ++k)
        {
            if (texts[k] == nullptr)
                continue;

            foldUpper (texts[k], upper);
            add (upperName, hashKey (upper), i);

            if (upper.size() >= 3)
                add (upperStart, runKey (upper.data(), 3), i);

            std::uint32_t key = 0;
            for (std::size_t at = 0; at < upper.size(); ++at)
            {
                key = ((key << 6) | letterClass (upper[at])) & ((1u << 18) - 1);
                if (at >= 2 && lastPlaceOfRun[key] != (std::uint32_t) i)
                {
                    lastPlaceOfRun[key] = (std::uint32_t) i;
                    runs.push_back (key);
                }
            }

        }

        placeEnds[i] = (std::uint32_t) runs.size();
    }

    auto fillSmallTable = [&] (Table t)
    {
        fillTable (pairs[t], bits[t], tables[t].offsets, tables[t].postings);
        std::vector<std::uint64_t>().swap (pairs[t]);
    };

    fillSmallTable (upperName);
    fillSmallTable (upperStart);

    {
        auto& offsets = tables[upperRun].offsets;
        auto& postings = tables[upperRun].postings;
        offsets.assign (((std::size_t) 1 << 18) + 1, 0);
        for (const auto key : runs)
            ++offsets[key + 1];
        for (std::size_t b = 1; b < offsets.size(); ++b)
            offsets[b] += offsets[b - 1];

        postings.resize (runs.size());
        std::vector<std::uint32_t> cursor (offsets.begin(), offsets.end() - 1);
        std::size_t r = 0;
        for (std::size_t i = 0; i < n; ++i)
            for (; r < placeEnds[i]; ++r)
                postings[cursor[runs[r]]++] = (std::uint32_t) i;
    }

    if (normaliser.joinable())
        normaliser.join();

    for (std::size_t i = 0; i < 2 * n; ++i)
    {
        const auto& keys = normalised[i];
        const std::pair<Table, std::uint32_t> normalisedKeys[] {
            { normalisedWhole, keys.name }, { normalisedStart1, keys.start1 },
            { normalisedStart2, keys.start2 }, { normalisedStart3, keys.start3 },
        };
        for (const auto& [table, key] : normalisedKeys)
            if (key != none)
                add (table, key, i / 2);
    }

    std::vector<NormalisedKeys>().swap (normalised);

    for (const auto t : { normalisedWhole, normalisedStart1, normalisedStart2, normalisedStart3 })
        fillSmallTable (t);

    // The places of each region, and the normalised region names.
    const auto numRegions = regionNames.size();
    {
        auto& offsets = regionPlaces.offsets;
        offsets.assign (numRegions + 1, 0);
        for (const auto& place : places)
            if (place.regionIndex < numRegions)
                ++offsets[place.regionIndex + 1u];
        for (std::size_t r = 1; r <= numRegions; ++r)
            offsets[r] += offsets[r - 1];

        regionPlaces.postings.resize (offsets.back());
        std::vector<std::uint32_t> cursor (offsets.begin(), offsets.end() - 1);
        for (std::size_t i = 0; i < n; ++i)
            if (places[i].regionIndex < numRegions)
                regionPlaces.postings[cursor[places[i].regionIndex]++] = (std::uint32_t) i;
    }

    regionKeys.reserve (numRegions);
    regionInitials.reserve (numRegions);
    for (const char* region : regionNames)
    {
        regionKeys.push_back (normalisedName (utf8 (region)));
        regionInitials.push_back (normalisedInitial (region));
    }

    // One class for each country and region that places share. A place's
    // country code is one of the atlas's, which lie in the store in order.
    placeClasses.resize (n);
    const auto numCountries = countryCodes.size();
    const auto pairsOfCodes = (std::uint64_t) numCountries * (std::uint64_t) std::max<std::size_t> (numRegions, 1);
    std::vector<std::uint32_t> denseClasses;
    std::unordered_map<std::uint64_t, std::uint32_t> sparseClasses;

    if (pairsOfCodes <= 4u * 1024u * 1024u)
        denseClasses.assign ((std::size_t) pairsOfCodes, none);

    for (std::size_t i = 0; i < n; ++i)
    {
        const auto code = std::lower_bound (countryCodes.begin(), countryCodes.end(), places[i].countryCode,
                                            [] (const char* a, const char* b) { return std::less<const char*>() (a, b); });
        const auto country = (std::uint64_t) (code - countryCodes.begin());
        const auto key = country * std::max<std::size_t> (numRegions, 1) + places[i].regionIndex;

        if (! denseClasses.empty() && key < denseClasses.size())
        {
            auto& c = denseClasses[(std::size_t) key];
            if (c == none)
                c = (std::uint32_t) classCount++;
            placeClasses[i] = c;
        }
        else
        {
            const auto c = sparseClasses.emplace (key, (std::uint32_t) classCount).first->second;
            if (c == classCount)
                ++classCount;
            placeClasses[i] = c;
        }
    }
}

PlaceSearchIndex::Postings PlaceSearchIndex::withUpperCaseName (const Text& upper) const noexcept
{
    return tables[upperName].of (hashKey (upper));
}

PlaceSearchIndex::Postings PlaceSearchIndex::withUpperCaseStart (const Text& upper) const noexcept
{
    return upper.size() >= 3 ? tables[upperStart].of (runKey (upper.data(), 3)) : Postings {};
}

PlaceSearchIndex::Postings PlaceSearchIndex::withUpperCaseRun (const Text& upper, std::size_t at) const noexcept
{
    return at + 3 <= upper.size() ? tables[upperRun].of (runKey (upper.data() + at, 3)) : Postings {};
}

PlaceSearchIndex::Postings PlaceSearchIndex::withNormalisedName (const Text& key) const noexcept
{
    return key.empty() ? Postings {} : tables[normalisedWhole].of (hashKey (key));
}

PlaceSearchIndex::Postings PlaceSearchIndex::withNormalisedStart (const Text& key) const noexcept
{
    switch (key.size())
    {
        case 0: return {};
        case 1: return tables[normalisedStart1].of (runKey (key.data(), 1));
        case 2: return tables[normalisedStart2].of (runKey (key.data(), 2));
        default: return tables[normalisedStart3].of (runKey (key.data(), 3));
    }
}

PlaceSearchIndex::Postings PlaceSearchIndex::placesOfRegion (std::size_t region) const noexcept
{
    return regionPlaces.of ((std::uint32_t) region);
}

PlaceSearchIndex::Postings PlaceSearchIndex::rarestRun (const Text& upper) const noexcept
{
    Postings rarest = withUpperCaseRun (upper, 0);

    for (std::size_t at = 1; at + 3 <= upper.size(); ++at)
        if (const auto list = withUpperCaseRun (upper, at); list.size() < rarest.size())
            rarest = list;

    return rarest;
}

std::size_t PlaceSearchIndex::bytesHeld() const noexcept
{
    std::size_t bytes = placeClasses.capacity() * sizeof (std::uint32_t) + regionInitials.capacity() * sizeof (juce::juce_wchar)
                      + plainTexts.capacity();

    for (const auto& t : tables)
        bytes += (t.offsets.capacity() + t.postings.capacity()) * sizeof (std::uint32_t);

    bytes += (regionPlaces.offsets.capacity() + regionPlaces.postings.capacity()) * sizeof (std::uint32_t);

    for (const auto& k : regionKeys)
        bytes += k.capacity() * sizeof (juce::juce_wchar) + sizeof (Text);

    return bytes;
}
