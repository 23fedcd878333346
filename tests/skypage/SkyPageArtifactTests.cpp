/*
 * Paints the sky page in both themes, saves the pictures as PNGs and checks pixels and pixel
 * counts against the current palette. The fixture writes two preset files, puts a fixed storm sky
 * into the processor and refreshes the page, so the controls have content to draw. The tests then
 * switch theme and paint the normal page, the page with both editors open, and the column layout,
 * where the page has no ground of its own.
 */
#include <gtest/gtest.h>

#include "tests/skypage/SkyPageFixtures.h"
#include "tests/toolkit/PaintProbe.h"
#include "toolkit/CorvaneLookAndFeel.h"
#include "toolkit/Theme.h"
#include "views/SkyPresetStore.h"
#include "world/SkyDerivations.h"

using namespace paintprobe;
using namespace skypagefixtures;

namespace
{

// A stormy evening in Tromsø with Mars bent a little: every read-out has
// something to say.
AstroState stormSky()
{
    AstroState s;
    s.skyTimeUtcMs = utcMs (2003, 10, 29, 18, 40);
    s.latitude = 69.65;
    s.longitude = 18.96;
    // The escapes are the UTF-8 bytes of ø; the comma after the second ends it, where a hex digit
    // would be read into it.
    s.locationName = juce::String::fromUTF8 ("Troms\xc3\xb8, Troms og Finnmark, NO");
    s.bodyOffsetDeg[4] = 12.0;
    // Time, place and the offset are set before this call, which works from them; the weather
    // figures follow it, so they stand as written.
    computeSky (s);
    s.solarWindSpeed = 1180.0f;
    s.solarWindDensity = 22.0f;
    s.bz = -18.0f;
    s.kp = 8.7f;
    s.sunspotNumber = 167.0f;
    s.f107 = 279.0f;
    s.xrayFluxLong = 3.2e-4f;
    s.cloudCover = 35.0f;
    s.cape = 40.0f;
    s.seismicity = 0.12f;
    s.isLiveWeather = true;
    return s;
}

class PagePictures : public PageTest
{
protected:
    CorvaneLookAndFeel lookAndFeel;

    void SetUp() override
    {
        PageTest::SetUp();

        const auto folder = skyPresetFolder();
        folder.getChildFile ("Halloween storm - 2003-10-29 1940.mersky").replaceWithText (stormSky().toJson());
        folder.getChildFile ("Apollo 11 - 1969-07-20 2017.mersky").replaceWithText (stormSky().toJson());
        page.refreshSkyPresetList();

        processor.astro.restoreSky (stormSky());
        // Sets bits 0, 2 and 7, so lock 0 is lit and lock 1 is not, as BothThemes expects.
        processor.skyLockMask = 1 | 4 | 128;
        processor.skyFeedMask = 31 & ~8;
        processor.parameters.getParameter ("astro_influence")->setValueNotifyingHost (0.6f);

        page.setLookAndFeel (&lookAndFeel);
        page.timerCallback();
    }

    // The look and feel is a member of this class and dies before the base fixture's page, so the
    // page must let go of it first.
    void TearDown() override { page.setLookAndFeel (nullptr); }

    // The theme switch as the editor makes it.
    void useTheme (bool night)
    {
        // The theme has to switch first, so that applyPalette works with the new palette; the page
        // is told last, once the new colours are in place.
        setNightTheme (night);
        lookAndFeel.applyPalette();
        page.sendLookAndFeelChange();
    }

    // The orrery layout leaves transparent pixels, so the picture is laid on a palette colour
    // before it is saved.
    juce::Image onGround (const juce::Image& image)
    {
        juce::Image ground (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
        juce::Graphics g (ground);
        g.fillAll (getPalette()[2]);
        g.drawImageAt (image, 0, 0);
        return ground;
    }
};

const char* themeName (bool night) { return night ? "night" : "day"; }

} // namespace

TEST_F (PagePictures, BothThemes)
{
    ScopedTheme keep (isNightTheme());

    for (bool night : { false, true })
    {
        useTheme (night);
        const auto& p = getPalette();
        const auto picture = paint (page);
        saveArtifact (picture, juce::String ("skypage-") + themeName (night) + ".png");
        saveArtifact (paintScaled (page, 2.0f), juce::String ("skypage-") + themeName (night) + "-x2.png");

        // Every child left its marks on the page's own ground.
        const auto ground = paintScaled (page, 1.0f, false);
        EXPECT_TRUE (everyChildDraws (picture, ground, page, 1.0f)) << themeName (night);

        // The ground, the frame with the caption cut into its top edge, and
        // the rule over the read-outs.
        EXPECT_TRUE (pixelIs (picture, 6, 300, p[0])) << themeName (night);
        EXPECT_TRUE (pixelIs (picture, 2, 300, p[3], 90)) << themeName (night);
        EXPECT_TRUE (pixelIs (picture, 20, 8, p[0])) << "the caption's ground over the frame";
        EXPECT_GT (countNear (picture, { 14, 0, 60, 17 }, p[3], 60), 10) << "the caption";
        // The strip is 536 px wide and 3 high; a one-pixel line along it marks about 536 pixels,
        // over the 400 asked.
        EXPECT_GT (countPixels (picture, { 12, 423, 536, 3 }, [&] (juce::Colour c) { return ! near (c, p[0], 40); }), 400) << "the rule";

        // The status line in the accent colour, the read-outs in ink.
        EXPECT_GT (countNear (picture, page.statusLabel.getBounds(), p[6], 60), 20);
        EXPECT_GT (countNear (picture, page.skyReadout.getBounds(), p[3], 60), 200);

        // A lit lock reads as a filled switch; an unlit one has the ground.
        EXPECT_TRUE (pixelIs (picture, page.lockButtons[0]->getX() + 4, page.lockButtons[0]->getY() + 4, p[3], 10));
        EXPECT_TRUE (pixelIs (picture, page.lockButtons[1]->getX() + 4, page.lockButtons[1]->getY() + 4, p[0], 10));
    }
}

TEST_F (PagePictures, EditorsOpen)
{
    ScopedTheme keep (isNightTheme());
    page.setDateEditing (true);
    page.setPlaceEditing (true);

    for (bool night : { false, true })
    {
        useTheme (night);
        const auto picture = paintScaled (page, 2.0f);
        saveArtifact (picture, juce::String ("skypage-editing-") + themeName (night) + ".png");
        // The picture is painted at twice the size, so the bounds are doubled too; taking 4 px off
        // each side keeps the editor's edge out of the count.
        EXPECT_GT (countPixels (picture, (page.dateEditor.getBounds() * 2).reduced (4),
                                [] (juce::Colour c) { return ! near (c, getPalette()[0], 60); }), 30)
            << "the moment in the date editor";
    }
}

TEST_F (PagePictures, OrreryColumn)
{
    ScopedTheme keep (isNightTheme());
    page.setBounds (0, 40, 1300, 846);
    page.setOrreryLayout (true, { 480, 256, 340, 340 }, { 1046, 30, 240, 806 });

    for (bool night : { false, true })
    {
        useTheme (night);
        const auto& p = getPalette();
        // The checks use this raw picture, as the ground laid under the saved one would hide the
        // transparent places.
        const auto picture = paint (page);
        saveArtifact (onGround (picture), juce::String ("skypage-orrery-") + themeName (night) + ".png");

        // No ground of its own: what lies behind shows between the controls.
        EXPECT_EQ (picture.getPixelAt (200, 100).getAlpha(), 0);
        EXPECT_EQ (picture.getPixelAt (1040, 700).getAlpha(), 0);
        EXPECT_GT (countPixels (picture, { 1046, page.skyReadout.getY() - 7, 240, 2 }, [] (juce::Colour c) { return c.getAlpha() > 40; }), 200)
            << "the rule";
        EXPECT_GT (countNear (picture, page.wheel.getBounds(), p[3], 60), 500);
    }
}
