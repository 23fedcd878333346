#include "views/SkyPresetStore.h"

#include <limits>

#include "sequencer/StagedFile.h"
#include "toolkit/Theme.h"
#include "world/AstroState.h"
#include "world/CivilDate.h"

namespace
{

const char* const presetExtension = ".mersky";
const char* const presetPatterns = "*.mersky;*.halsky";
const char* const presetExtensions = "mersky;halsky";

// A preset is one line of a few kilobytes; anything this large is not one,
// and is not read into memory.
constexpr juce::int64 largestPresetBytes = 1 << 20;

constexpr std::int64_t msPerMinute = 60000;
constexpr std::int64_t msPerHour = 3600000;
constexpr std::int64_t msPerDay = 86400000;

// Every clock on Earth is within 14 hours of UTC; a conversion further off
// than a day has not expressed the moment.
constexpr std::int64_t largestLocalOffsetMs = 26 * msPerHour;

// Whether the path climbs out of where it seems to lie ("..") or names a
// folder by itself ("."), which a comparison of paths cannot see through.
bool hasRelativeSteps (const juce::File& file)
{
    for (auto f = file; ! f.isRoot() && f.getFullPathName().isNotEmpty(); f = f.getParentDirectory())
        if (f.getFileName() == ".." || f.getFileName() == ".")
            return true;

    return false;
}

juce::String readPresetText (const juce::File& file)
{
    if (file.getSize() > largestPresetBytes)
        return {};

    return file.loadFileAsString();
}

} // namespace

juce::File skyPresetFolder()
{
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    if (base.getFullPathName().isEmpty())
        return {};

    auto folder = base.getChildFile ("Meridane").getChildFile ("SkyPresets");

    if (! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

bool localTimeOffset (std::int64_t utcMs, std::int64_t& offsetMs)
{
    // The framework's getters give the local calendar fields of the moment's
    // whole second; a moment they cannot express comes back with every field
    // zeroed, which no date has (day 0).
    const auto second = utcMs / 1000 * 1000;
    const juce::Time t (second);
    const int day = t.getDayOfMonth();

    if (day < 1)
        return false;

    // Days and minutes apart rather than two moments subtracted: near the
    // ends of the range the local moment itself may not fit in 64 bits.
    const auto rest = second % msPerDay;
    const auto utcDay = second / msPerDay - (rest < 0 ? 1 : 0);
    const auto utcMinuteOfDay = (rest < 0 ? rest + msPerDay : rest) / msPerMinute;
    const auto days = daysFromCivil (t.getYear(), t.getMonth() + 1, day) - utcDay;

    if (std::abs (days) > 1)
        return false;

    const auto minutes = days * 1440 + t.getHours() * 60 + t.getMinutes() - utcMinuteOfDay;
    offsetMs = minutes * msPerMinute;
    return std::abs (offsetMs) <= largestLocalOffsetMs;
}

juce::String skyPresetMomentText (std::int64_t utcMs, bool localOffsetKnown, std::int64_t offsetMs)
{
    auto moment = utcMs / 1000 * 1000;

    // A moment at the end of the range that the offset would carry past it
    // is named in UTC.
    const bool fits = localOffsetKnown
                   && (offsetMs >= 0 ? moment <= std::numeric_limits<std::int64_t>::max() - offsetMs
                                     : moment >= std::numeric_limits<std::int64_t>::min() - offsetMs);

    if (fits)
        moment += offsetMs;

    int year, month, day, hour, minute;
    civilFromUtcMillis (moment, year, month, day, hour, minute);

    return juce::String (year) + "-" + twoDigits (month) + "-" + twoDigits (day) + " " + twoDigits (hour)
         + twoDigits (minute) + (fits ? "" : " UTC");
}

juce::String defaultSkyPresetName (const AstroState& sky)
{
    auto place = sky.locationName.upToFirstOccurrenceOf (",", false, false).trim();

    if (place.isEmpty())
        place = "Somewhere";

    std::int64_t offset = 0;
    const bool known = localTimeOffset (sky.skyTimeUtcMs, offset);
    return place + " - " + skyPresetMomentText (sky.skyTimeUtcMs, known, offset);
}

juce::File skyPresetFileFor (const juce::String& name)
{
    const auto legal = juce::File::createLegalFileName (name);
    const auto folder = skyPresetFolder();

    if (legal.isEmpty() || folder == juce::File())
        return {};

    return folder.getChildFile (legal + presetExtension);
}

WriteOutcome saveSkyPreset (const AstroState& state, const juce::String& name)
{
    const auto target = skyPresetFileFor (name.isEmpty() ? defaultSkyPresetName (state) : name);

    if (target == juce::File())
        return WriteOutcome::failure (WriteOutcome::noFolderText);

    // The text as it is written, "\n" turned into "\r\n" (the one-line
    // JSON has none), through the checked staged write: a disk that filled
    // up leaves the preset that was there.
    const auto text = state.toJson().replace ("\r\n", "\n").replace ("\n", "\r\n");
    return StagedFile::writeBytes (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::Array<juce::File> listSkyPresets()
{
    const auto folder = skyPresetFolder();

    if (folder == juce::File())
        return {};

    auto files = folder.findChildFiles (juce::File::findFiles, false, presetPatterns);
    files.sort();
    return files;
}

juce::String skyPresetName (const juce::File& file)
{
    // The framework keeps a name that starts with its only dot whole (a
    // hidden file has no extension to it); a preset named ".mersky" has an
    // extension and no name.
    const auto name = file.getFileName();
    const auto dot = name.lastIndexOfChar ('.');
    return dot >= 0 ? name.substring (0, dot) : name;
}

bool loadSkyPreset (const juce::File& file, AstroState& state)
{
    if (file.getFullPathName().isEmpty() || file.isDirectory())
        return false;

    state = AstroState::fromJson (readPresetText (file));
    return state.skyTimeUtcMs != 0;
}

bool deleteSkyPreset (const juce::File& file, bool* movedToTrash)
{
    if (movedToTrash != nullptr)
        *movedToTrash = false;

    const auto folder = skyPresetFolder();

    if (folder == juce::File() || ! file.hasFileExtension (presetExtensions) || ! file.isAChildOf (folder)
        || hasRelativeSteps (file) || ! file.existsAsFile())
        return false;

    // The framework moves a file into the trash only where it finds one (on
    // Linux a trash folder in the home); a home without one keeps none.
    if (file.moveToTrash() && ! file.exists())
    {
        if (movedToTrash != nullptr)
            *movedToTrash = true;
        return true;
    }

    return file.deleteFile();
}
