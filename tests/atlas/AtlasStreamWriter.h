/*
 * Turns region, country and place lists filled in by a test into one flat byte sequence, and can
 * deflate that with zlib as a separate step. Three counts come first, then the texts and place
 * fields column by column: all names, then all alternates, and so on, so the write order is the
 * format.
 */
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

// Writes small "ATL1" streams for the atlas tests. Indexes are written as
// given, so a test can store ones that point past the end.
struct AtlasStreamWriter
{
    struct Place
    {
        std::string name;
        std::string alternate;
        int country;
        double latitude, longitude;
        int region;
        bool isAdminDivision = false;
    };

    // Entry 0 is the empty string, so region 0 is a valid index even when a test adds no regions.
    std::vector<std::string> regions { "" };
    std::vector<std::pair<std::string, std::string>> countries;
    std::vector<Place> places;

    std::vector<unsigned char> bytes() const
    {
        std::vector<unsigned char> out { 'A', 'T', 'L', '1' };
        // Lowest byte first on any machine: 258 becomes 2, 1, 0, 0.
        auto u32 = [&out] (std::uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back ((unsigned char) (v >> (8 * i))); };
        auto u16 = [&out] (int v) { out.push_back ((unsigned char) (v & 0xff)); out.push_back ((unsigned char) ((v >> 8) & 0xff)); };
        auto text = [&out] (const std::string& s) { out.insert (out.end(), s.begin(), s.end()); out.push_back (0); };
        // The cast cuts toward zero, so half a unit is added away from zero first: -0.13 gives
        // -13.5, then -13.
        auto hundredths = [] (double degrees) { return (int) (degrees * 100.0 + (degrees < 0 ? -0.5 : 0.5)); };

        u32 ((std::uint32_t) regions.size());
        u32 ((std::uint32_t) countries.size());
        u32 ((std::uint32_t) places.size());

        for (const auto& r : regions)
            text (r);
        for (const auto& c : countries)
        {
            text (c.first);
            text (c.second);
        }
        for (const auto& p : places)
            text (p.name);
        for (const auto& p : places)
            text (p.alternate);
        // One byte per index, so 300 would be stored as 44.
        for (const auto& p : places)
            out.push_back ((unsigned char) p.country);
        for (const auto& p : places)
            u16 (hundredths (p.latitude));
        for (const auto& p : places)
            u16 (hundredths (p.longitude));
        for (const auto& p : places)
            u16 (p.region);
        for (const auto& p : places)
            out.push_back (p.isAdminDivision ? 1 : 0);

        return out;
    }

    static std::vector<unsigned char> compress (const std::vector<unsigned char>& raw)
    {
        // Worst-case size; compress2 overwrites it with the real length, which the resize then
        // trims to.
        auto size = compressBound ((uLong) raw.size());
        std::vector<unsigned char> out (size);
        ::compress2 (out.data(), &size, raw.data(), (uLong) raw.size(), 9);
        out.resize (size);
        return out;
    }
};
