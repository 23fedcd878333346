#include "core/UpdateCheck.h"
#include "fuzz/FuzzHarness.h"
#include "world/Utf8Text.h"

// The update check's answers: the release document, and the plain version
// text that stands in for it.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = utf8Text (data, size);
    const juce::String productPage ("https://127.0.0.1/meridane/");
    const auto info = readReleaseDocument (text, productPage);

    fuzzCheck (info.url.isEmpty() || info.url == productPage
                   || (info.url.startsWithIgnoreCase ("https://") && ! info.url.containsAnyOf (" \t\r\n")),
               "the page to open is the product page or an https address");

    isNewerVersion (info.version, "1.0.0");
    isNewerVersion (text.trim(), "1.0.0");
    return 0;
}
