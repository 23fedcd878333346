/*
 * Turns an errno value and the state of the target file into short phrases for a status line.
 */
#include "sequencer/WriteOutcome.h"

#include <cerrno>
#include <cstring>

juce::String WriteOutcome::describeError (int errorNumber)
{
    switch (errorNumber)
    {
        // Zero means no call reported an error, so only the shortfall can be told.
        case 0:         return incompleteText;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:     return diskFullText;
        case EROFS:     return readOnlyText;
        case EACCES:
        case EPERM:     return noPermissionText;
        case ENOENT:
        case ENOTDIR:   return noFolderText;
        case EIO:       return diskErrorText;
        default:        break;
    }

    char text[256] {};
    // This is the GNU strerror_r, which returns the message and may leave text unused.
    const auto* message = strerror_r (errorNumber, text, sizeof (text));
    return "it could not be written (" + juce::String (message).toLowerCase() + ")";
}

juce::String WriteOutcome::keptText (const juce::File& target)
{
    // A folder of that name counts as no file.
    return target.existsAsFile() ? target.getFileName() + " is unchanged" : juce::String ("nothing was written");
}
