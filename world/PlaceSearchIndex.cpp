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
#include <vector>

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

// One table written in two passes over the same keys in place order: the
// first counts each bucket's places, the second lays each place in its
// bucket, so that building a table holds nothing but the table itself.
// Between the passes each bucket's start is kept in the offset of the bucket
// after it, which counts up as the bucket is laid and so ends where that next
// bucket starts. The tables are larger than the processor's nearer caches:
// the keys are gathered some thousands at a time and then applied in a loop
// that does nothing else, which keeps many of its reads under way at once.
class TableFill
{
public:
    TableFill (std::vector<std::uint32_t>& tableOffsets, std::vector<std::uint32_t>& tablePostings, std::size_t numBuckets)
        : offsets (tableOffsets), postings (tablePostings)
    {
        offsets.assign (numBuckets + 1, 0);
        pending.reserve (batchSize);
    }

    // In both passes, with the same keys in the same order: the place goes
    // into the bucket.
    void add (std::uint32_t bucket, std::uint32_t place)
    {
        pending.push_back (((std::uint64_t) bucket << 32) | place);
        if (pending.size() == batchSize)
            apply();
    }

    // Between the passes.
    void startLaying()
    {
        apply();
        for (std::size_t b = 1; b < offsets.size(); ++b)
            offsets[b] += offsets[b - 1];
        postings.resize (offsets.back());
        for (std::size_t b = offsets.size() - 1; b > 0; --b)
            offsets[b] = offsets[b - 1];
        laying = true;
    }

    // After the second pass.
    void finish()
    {
        apply();
        std::vector<std::uint64_t>().swap (pending);
    }

private:
    static constexpr std::size_t batchSize = 4096;

    void apply() noexcept
    {
        if (laying)
            for (const auto p : pending)
                postings[offsets[(std::size_t) (p >> 32) + 1]++] = (std::uint32_t) p;
        else
            for (const auto p : pending)
                ++offsets[(std::size_t) (p >> 32) + 1];
        pending.clear();
    }

    std::vector<std::uint32_t>& offsets;
    std::vector<std::uint32_t>& postings;
    std::vector<std::uint64_t> pending;
    bool laying = false;
};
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

    const int bits[numTables] { hashBits, 18, 18, hashBits, 6, 12, 18 };
    plainTexts.assign (n, 0);

    // The normalised names and their starts of one, two and three letters.
    // The normalising is the dear part of the keys, but it is made twice
    // rather than kept between the passes, which would hold 8 bytes a name
    // beyond the tables; it runs on a thread of its own beside the rest.
    auto buildNormalisedTables = [&]
    {
        TableFill fills[] {
            { tables[normalisedWhole].offsets, tables[normalisedWhole].postings, (std::size_t) 1 << bits[normalisedWhole] },
            { tables[normalisedStart1].offsets, tables[normalisedStart1].postings, (std::size_t) 1 << bits[normalisedStart1] },
            { tables[normalisedStart2].offsets, tables[normalisedStart2].postings, (std::size_t) 1 << bits[normalisedStart2] },
            { tables[normalisedStart3].offsets, tables[normalisedStart3].postings, (std::size_t) 1 << bits[normalisedStart3] },
        };
        Text lowered, asciiKey;

        for (const bool laying : { false, true })
        {
            if (laying)
                for (auto& fill : fills)
                    fill.startLaying();

            for (std::size_t i = 0; i < n; ++i)
            {
                const char* texts[] { places[i].name, places[i].alternateName };
                std::uint32_t lastKey[std::size (fills)] { none, none, none, none };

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

                    // The whole key, then the start of each length the key has;
                    // both texts of a place with one key add it once.
                    const auto letters = std::min<std::size_t> (key.size(), 3);
                    for (std::size_t t = 0; t <= letters; ++t)
                    {
                        const auto tableKey = t == 0 ? hashKey (key) : runKey (key.data(), t);

                        if (tableKey != lastKey[t])
                        {
                            lastKey[t] = tableKey;
                            fills[t].add (tableKey, (std::uint32_t) i);
                        }
                    }
                }
            }
        }

        for (auto& fill : fills)
            fill.finish();
    };

    std::thread normaliser;
    try
    {
        normaliser = std::thread (buildNormalisedTables);
    }
    catch (const std::system_error&)
    {
        buildNormalisedTables();
    }

    // Whatever ends the build (memory running out) waits for the thread first.
    struct JoinedOnExit
    {
        std::thread& thread;
        ~JoinedOnExit()
        {
            if (thread.joinable())
                thread.join();
        }
    } joinedOnExit { normaliser };

    // The places of each region, and the normalised region names.
    const auto numRegions = regionNames.size();
    {
        TableFill fill (regionPlaces.offsets, regionPlaces.postings, numRegions);
        for (const bool laying : { false, true })
        {
            if (laying)
                fill.startLaying();
            for (std::size_t i = 0; i < n; ++i)
                if (places[i].regionIndex < numRegions)
                    fill.add (places[i].regionIndex, (std::uint32_t) i);
        }
        fill.finish();
    }

    regionKeys.reserve (numRegions);
    regionInitials.reserve (numRegions);
    for (const char* region : regionNames)
    {
        regionKeys.push_back (normalisedName (utf8 (region)));
        regionInitials.push_back (normalisedInitial (region));
    }

    // One class for each country and region that places share, numbered in
    // the order the places first show them. A place's country code is one of
    // the atlas's, which lie in the store in order. Nearly every region
    // belongs to one country, so each region keeps the class of the first
    // country it is met with; the few others are looked up.
    placeClasses.resize (n);
    {
        std::vector<std::uint32_t> firstCountryOfRegion (numRegions, none), firstClassOfRegion (numRegions, none);
        std::unordered_map<std::uint64_t, std::uint32_t> otherClasses;

        for (std::size_t i = 0; i < n; ++i)
        {
            const auto code = std::lower_bound (countryCodes.begin(), countryCodes.end(), places[i].countryCode,
                                                [] (const char* a, const char* b) { return std::less<const char*>() (a, b); });
            const auto country = (std::uint32_t) (code - countryCodes.begin());
            const auto region = (std::size_t) places[i].regionIndex;

            if (region < numRegions && (firstCountryOfRegion[region] == none || firstCountryOfRegion[region] == country))
            {
                if (firstCountryOfRegion[region] == none)
                {
                    firstCountryOfRegion[region] = country;
                    firstClassOfRegion[region] = (std::uint32_t) classCount++;
                }
                placeClasses[i] = firstClassOfRegion[region];
            }
            else
            {
                const auto key = ((std::uint64_t) country << 32) | (std::uint64_t) region;
                const auto c = otherClasses.emplace (key, (std::uint32_t) classCount).first->second;
                if (c == classCount)
                    ++classCount;
                placeClasses[i] = c;
            }
        }
    }

    // The upper-cased names, their starts and their runs of three letters
    // (each place's runs, both names together, each run once), made twice:
    // once to count the places of each bucket, once to lay them.
    TableFill upperFills[] {
        { tables[upperName].offsets, tables[upperName].postings, (std::size_t) 1 << bits[upperName] },
        { tables[upperStart].offsets, tables[upperStart].postings, (std::size_t) 1 << bits[upperStart] },
        { tables[upperRun].offsets, tables[upperRun].postings, (std::size_t) 1 << bits[upperRun] },
    };

    {
        std::vector<std::uint32_t> lastPlaceOfRun ((std::size_t) 1 << 18, none);
        Text upper;

        auto put = [&upperFills] (int table, std::uint32_t key, std::size_t place) { upperFills[table].add (key, (std::uint32_t) place); };

        for (const bool laying : { false, true })
        {
            if (laying)
            {
                for (auto& fill : upperFills)
                    fill.startLaying();
                std::fill (lastPlaceOfRun.begin(), lastPlaceOfRun.end(), none);
            }

            for (std::size_t i = 0; i < n; ++i)
            {
                const char* texts[] { places[i].name, places[i].alternateName };
                std::uint32_t nameKey = none, startKey = none;

                for (int k = 0; k < 2; ++k)
                {
                    if (texts[k] == nullptr)
                        continue;

                    foldUpper (texts[k], upper);

                    // An alternate name with the name's key adds the place once.
                    if (const auto key = hashKey (upper); key != nameKey)
                    {
                        put (upperName, key, i);
                        nameKey = key;
                    }

                    if (upper.size() >= 3)
                        if (const auto key = runKey (upper.data(), 3); key != startKey)
                        {
                            put (upperStart, key, i);
                            startKey = key;
                        }

                    std::uint32_t key = 0;
                    for (std::size_t at = 0; at < upper.size(); ++at)
                    {
                        key = ((key << 6) | letterClass (upper[at])) & ((1u << 18) - 1);
                        if (at >= 2 && lastPlaceOfRun[key] != (std::uint32_t) i)
                        {
                            lastPlaceOfRun[key] = (std::uint32_t) i;
                            put (upperRun, key, i);
                        }
                    }
                }

            }
        }

        for (auto& fill : upperFills)
            fill.finish();
    }

    if (normaliser.joinable())
        normaliser.join();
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
