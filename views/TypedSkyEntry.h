#pragma once

#include <juce_core/juce_core.h>

// How the sky page reads what is typed in its date and place editors: a
// moment ("YYYY-MM-DD HH:MM") and a pair of coordinates ("lat, lon"), with
// the few words the status line gives for coordinates that are no pair in
// range. Pure functions of the text: they touch no engine, component or
// file, so that any thread (and the fuzz harness) may call them.
class TypedSkyEntry
{
public:
    TypedSkyEntry() = delete;

    // The years a date may be typed or picked in.
    static constexpr int firstYear = 1, lastYear = 4000;

    // What a typed moment says (the date editor's text, trimmed; "/" read as
    // "-" and "T" as a space): "YYYY-MM-DD HH:MM", with the time or its
    // minutes optional (12:00 and :00), numbers read as atoi reads them.
    struct Moment
    {
        enum Verdict { accepted, tooFewDateParts, yearOutOfRange };

        Verdict verdict = tooFewDateParts;
        // Clamped: month 1..12, day 1..31, hour 0..23, minute 0..59.
        int year = 0, month = 1, day = 1, hour = 12, minute = 0;
        // An accepted text says just this moment: every number written as
        // digits alone, within its range (the day within its month), and
        // nothing left over; otherwise the page says what it was read as.
        bool asWritten = false;
    };

    static Moment readMoment (const juce::String& text);

    // Whether a typed place is a pair of coordinates: only digits, ".", ",",
    // "+", "-" and spaces, a comma, and on both sides of the first one a
    // number to begin with (read as the framework reads one, so that what
    // follows the number is left out); gives both numbers (in range or not).
    static bool readCoordinates (const juce::String& text, double& latitude, double& longitude);

    // What is wrong with a typed place that has the characters and the
    // comma of coordinates but is no pair in range, in a few words for the
    // status line ("latitude 91 is outside -90 to 90"); empty for a pair in
    // range and for text of any other kind. Such text still goes to the
    // place search, and when that finds nothing the status line says this
    // after "location not found".
    static juce::String coordinatesFault (const juce::String& text);
};
