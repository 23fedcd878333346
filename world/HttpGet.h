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
// feed ends the request with an empty block.
//
// timeoutMs bounds connecting and any stall while reading; the whole request,
// redirects included, is abandoned after twice that. Made on a framework
// thread, it also ends (empty) as soon as that thread is asked to exit, and a
// thread already asked makes no request at all. The HTTP status is not
// examined apart from redirects: an error page's body comes back like any
// other. Blocking: never call it from the audio or the message thread.
juce::MemoryBlock httpGet (const juce::String& url, int timeoutMs);
