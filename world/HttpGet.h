#pragma once

#include <juce_core/juce_core.h>

// The one way the instrument talks to the network: a GET of `url` whose body
// comes back as one block, or an empty block when the request belongs to no
// feed, its feed is switched off in the network allow mask, it cannot be
// completed, or its answer is too large. It never throws and logs nothing.
//
// The gate looks at the host of the address (see feedIndexForUrl) before any
// connection is made, and again at every redirect, which this helper follows
// itself (at most 5): a redirect to a host of no feed or of a switched-off
// feed, or from https to anything but https, ends the request with an empty
// block.
//
// timeoutMs bounds connecting and any stall while reading; the whole request,
// redirects included, is abandoned after twice that. Made on a framework
// thread, it also ends (empty) as soon as that thread is asked to exit, and a
// thread already asked makes no request at all. The HTTP status is not
// examined apart from redirects: an error page's body comes back like any
// other. Blocking: never call it from the audio or the message thread.
juce::MemoryBlock httpGet (const juce::String& url, int timeoutMs);

// The address a redirect leads to: the Location header's reference resolved
// against the address that answered with it. A reference is absolute when it
// starts with a scheme and a colon, whatever its query holds; anything else is
// resolved relative to the answering address. Empty when the redirect may not
// be followed: from https to another scheme, or an empty location.
juce::String resolveRedirect (const juce::String& from, const juce::String& location);
