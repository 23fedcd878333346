#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// Once a day the program asks its web site for the latest released version
// and remembers whether it is newer than its own. The check belongs to the
// process: the first processor schedules it, it runs on a short-lived thread
// of its own and re-arms itself every 24 hours. Its requests go through
// httpGet under the feed "Updates", so clearing that feed's bit ends every
// check at once with no request made.
//
// The site lives at FeedTable::baseAddress (FeedTable::updates):
//   /meridane/latest.json   {"version": "1.2.0", "notes": "...", "url": "https://..."}
//   /meridane/version.txt   the version alone, when the document has none
//   /meridane/              the product page

// The result of the last check that found a usable version.
struct UpdateInfo
{
    juce::String version, notes, url;
};

enum UpdateStateValue
{
    updateNotChecked = 0,
    updateNotNewer   = 1, // also every failure
    updateAvailable  = 2
};

// Asks for a check after delayMs; any thread. The check is launched from the
// message thread and re-arms 24 hours after it ends. The pending timer and a
// running check are stopped (the check's thread joined) when the framework
// shuts down, as a plug-in's does when the host unloads it.
void scheduleUpdateCheck (int delayMs);

constexpr int firstUpdateCheckDelayMs = 9000;
constexpr int updateCheckIntervalMs = 86400000;

// The delay the pending check was scheduled with, in ms: what
// scheduleUpdateCheck asked for, or updateCheckIntervalMs once a check has
// ended; 0 while none is pending (none scheduled yet, or one running). Any
// thread.
int scheduledUpdateCheckDelayMs();

// One whole check, on the calling thread (blocking: never the audio or the
// message thread). Stores the result and the state.
void runUpdateCheck();

// Copies taken under the record's lock; any thread.
juce::String getUpdateVersion();
juce::String getUpdateNotes();
juce::String getUpdateUrl();
bool isUpdateAvailable();

// The page UPDATE opens in the browser: the release's address when it is an
// absolute https address, without spaces or control characters, on the
// update site (the gate's host of FeedTable::updates); the product page
// there for anything else, so that no other scheme or host is ever handed to
// the system. Copied under the record's lock; any thread.
juce::String getDownloadPageAddress();

// The process-wide state (an UpdateStateValue), for atomic loads.
std::atomic<int>& getUpdateState();

// The record itself and its lock, for callers that copy several members at
// once: hold the lock for the copies only.
UpdateInfo& getUpdateInfo();
juce::SpinLock& getUpdateInfoLock();

// The reading step of a check, given the text of latest.json: its version,
// notes and page address, each trimmed; the page is `productPage` unless the
// document names an https address without spaces or control characters.
// Every member is empty when the text is no JSON object.
UpdateInfo readReleaseDocument (const juce::String& text, const juce::String& productPage);

// Whether `candidate` is a strictly greater version triple than `current`:
// each of the first three dot-separated parts read as a decimal integer
// (leading white space and a sign allowed, 0 when missing or without digits).
bool isNewerVersion (const juce::String& candidate, const juce::String& current);
