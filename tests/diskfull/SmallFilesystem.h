#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

// A real filesystem of its own, about a megabyte, for the length of a test:
// a tmpfs mounted on a fresh folder (which takes root), removed afterwards.
// A filler file leaves exactly as much free space as a case asks for.
class SmallFilesystem
{
public:
    explicit SmallFilesystem (int kilobytes = 1024)
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("meridane-small-fs-" + juce::Uuid().toDashedString()))
    {
        if (::geteuid() != 0)
        {
            whyNot = "a filesystem of its own needs root to mount";
            return;
        }

        root.createDirectory();
        const auto options = "size=" + juce::String (kilobytes) + "k,mode=0755";
        if (::mount ("tmpfs", root.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV, options.toRawUTF8()) != 0)
        {
            whyNot = "mounting a tmpfs failed: " + juce::String (std::strerror (errno));
            root.deleteRecursively();
            return;
        }
        mounted = true;
    }

    ~SmallFilesystem()
    {
        if (mounted)
            ::umount2 (root.getFullPathName().toRawUTF8(), MNT_DETACH);
        root.deleteRecursively();
    }

    SmallFilesystem (const SmallFilesystem&) = delete;
    SmallFilesystem& operator= (const SmallFilesystem&) = delete;

    bool isMounted() const noexcept { return mounted; }
    const juce::String& whyNotMounted() const noexcept { return whyNot; }

    juce::int64 freeBytes() const
    {
        struct statvfs info {};
        if (::statvfs (root.getFullPathName().toRawUTF8(), &info) != 0)
            return -1;
        return (juce::int64) info.f_bavail * (juce::int64) info.f_frsize;
    }

    // Takes space until exactly `left` bytes are free; false when less than
    // that is free already.
    bool leaveFree (juce::int64 left)
    {
        const auto take = freeBytes() - left;
        if (take < 0)
            return false;
        if (take == 0)
            return true;

        const auto filler = root.getNonexistentChildFile (".filler", "", false);
        const int descriptor = ::open (filler.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (descriptor < 0)
            return false;
        const bool ok = ::posix_fallocate (descriptor, 0, (off_t) take) == 0;
        ::close (descriptor);
        return ok && freeBytes() == left;
    }

    // Everything on it goes, the filler too.
    void empty() const
    {
        for (const auto& child : root.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            child.deleteRecursively (false);
    }

    const juce::File root;

private:
    bool mounted = false;
    juce::String whyNot;
};
