#include "tests/editor/EditorHarness.h"
#include "tests/support/ClosedLoopbackPort.h"
#include "tests/support/LoopbackHttpServer.h"
#include "world/HttpGet.h"

using editorharness::EditorTest;

namespace
{
const int requestingRows[] { FeedTable::spaceWeather, FeedTable::weather, FeedTable::earthquakes,
                             FeedTable::sunPhoto, FeedTable::globalRain, FeedTable::updates };
} // namespace

class NetPanelTest : public EditorTest
{
protected:
    void TearDown() override
    {
        pointFeedsNowhere();
        EditorTest::TearDown();
    }

    NetPanel& panel() { return editor->getNetPanel(); }

    // As the user flips a switch: the state changes, then the click.
    void flip (int row, bool on) { panel().getFeedToggle (row).setToggleState (on, juce::sendNotificationSync); }

    // Whether a request to a feed row's server leaves the process: the row
    // alone points at the server.
    bool requestReaches (int row, LoopbackHttpServer& server)
    {
        pointFeedsNowhere();
        FeedTable::setEndpoint (row, server.baseAddress());
        const int before = server.connectionCount();
        const bool answered = httpGet (server.baseAddress() + "/doc", 5000).getSize() > 0;
        return answered || server.connectionCount() > before;
    }

    int storedMask() { return (int) processor.parameters.state.getProperty ("netAllowMask", -1); }
};

TEST_F (NetPanelTest, NetShowsTheCardOverTheCanvasWithTheSwitchesFromTheMask)
{
    EXPECT_FALSE (panel().isVisible()) << "hidden until NET";
    EXPECT_EQ (panel().getParentComponent(), &canvas());
    EXPECT_EQ (panel().getBounds(), juce::Rectangle<int> (370, 300, 560, 360));

    // The mask changed while the card was hidden; NET reads it afresh.
    netAllowMask.store (0b10110101);
    widgetharness::click (*topBarButton ("NET"));
    ASSERT_TRUE (panel().isVisible());
    // In front of everything but the tour's overlay, which stays in front of
    // all (and shows only while the tour runs).
    const auto& children = canvas().getChildren();
    EXPECT_EQ (children[children.size() - 2], &panel()) << "in front";
    EXPECT_EQ (children.getLast(), &editor->getTour());

    for (int i = 0; i < NetPanel::numRows; ++i)
        EXPECT_EQ (panel().getFeedToggle (i).getToggleState(), ((0b10110101 >> i) & 1) != 0) << i;
    EXPECT_EQ (netAllowMask.load(), 0b10110101) << "showing the card changes no bit";

    widgetharness::click (*topBarButton ("NET"));
    EXPECT_FALSE (panel().isVisible());

    editor->toggleNetPanel();
    ASSERT_TRUE (panel().isVisible());
    widgetharness::click (panel().getCloseButton());
    EXPECT_FALSE (panel().isVisible()) << "x hides it";

    // In the orrery the sky page lies over the canvas: the card stays above
    // it, and above everything else that shows where it lies.
    editor->toggleNetPanel();
    editor->setOrreryView (true);
    EXPECT_EQ (panel().getBounds(), juce::Rectangle<int> (370, 300, 560, 360));

    ASSERT_GE (children.indexOf (&panel()), 0);
    for (int i = children.indexOf (&panel()) + 1; i < children.size(); ++i)
        EXPECT_FALSE (children[i]->isVisible() && children[i]->getBounds().intersects (panel().getBounds()))
            << children[i]->getName() << " " << children[i]->getBounds().toString();
    EXPECT_GT (children.indexOf (&panel()), children.indexOf (findOnCanvas<AstroPanel>()));
}

TEST_F (NetPanelTest, EachRowNamesItsFeedAndItsHostAndSaysWhatItIsFor)
{
    // The feed table's own texts (its tests hold them to the published ones).
    for (int i = 0; i < NetPanel::numRows; ++i)
    {
        const auto feed = FeedTable::row (i);
        auto& toggle = panel().getFeedToggle (i);
        const juce::String host (feed.host);
        EXPECT_EQ (toggle.getButtonText(), juce::String (feed.name) + "   " + (host.startsWithChar ('(') ? host : "(" + host + ")"));
        EXPECT_EQ (toggle.getTooltip(), feed.description);
        EXPECT_EQ (panel().getFeedLabel (i).getText(), feed.description);
        EXPECT_TRUE (toggle.isVisible() && panel().getFeedLabel (i).isVisible()) << i;
    }

    // The retired rows show what became of them, in one pair of brackets;
    // the others their hosts (here the nowhere the tests point them at).
    EXPECT_EQ (panel().getFeedToggle (5).getButtonText(), "Local radar   (retired)");
    EXPECT_EQ (panel().getFeedToggle (6).getButtonText(), "Place names   (offline)");
    EXPECT_EQ (panel().getFeedToggle (1).getButtonText(), "Weather   (127.0.0.1:" + juce::String (ClosedLoopbackPort::port()) + ")");
    EXPECT_EQ (panel().getFeedLabel (7).getText(), "Reads the release version once a day");
}

TEST_F (NetPanelTest, AllSwitchesOffStoreMaskZeroAndNoRequestLeaves)
{
    LoopbackHttpServer server;
    server.serve ("/doc", "[1]");

    netAllowMask.store (255);
    editor->toggleNetPanel();

    for (int i = 0; i < NetPanel::numRows; ++i)
        flip (i, false);

    EXPECT_EQ (netAllowMask.load(), 0);
    EXPECT_EQ (storedMask(), 0);
    EXPECT_FALSE (processor.undoManager.canUndo()) << "the mask is no undo step";

    for (int row : requestingRows)
        EXPECT_FALSE (requestReaches (row, server)) << row;
    EXPECT_EQ (server.connectionCount(), 0);

    // One switch back on lets its own feed through, and only it.
    flip (FeedTable::earthquakes, true);
    EXPECT_EQ (netAllowMask.load(), 4);
    EXPECT_EQ (storedMask(), 4);
    EXPECT_TRUE (requestReaches (FeedTable::earthquakes, server));
    EXPECT_FALSE (requestReaches (FeedTable::weather, server));
}

TEST_F (NetPanelTest, TheRetiredRowsFlipOnlyTheirOwnBitsAndNoRequestDependsOnThem)
{
    LoopbackHttpServer server;
    server.serve ("/doc", "[1]");

    netAllowMask.store (255);
    editor->toggleNetPanel();

    const struct { int row; bool on; int mask; } steps[] {
        { FeedTable::localRadar, false, 255 & ~32 },
        { FeedTable::placeNames, false, 255 & ~32 & ~64 },
        { FeedTable::localRadar, true, 255 & ~64 },
        { FeedTable::placeNames, true, 255 },
    };

    for (const auto& s : steps)
    {
        flip (s.row, s.on);
        EXPECT_EQ (netAllowMask.load(), s.mask) << s.row << " " << s.on;

        for (int row : requestingRows)
            EXPECT_TRUE (requestReaches (row, server)) << "row " << row << " with mask " << s.mask;
    }

    // With only the retired rows on, nothing goes out.
    for (int i = 0; i < NetPanel::numRows; ++i)
        flip (i, i == FeedTable::localRadar || i == FeedTable::placeNames);
    EXPECT_EQ (netAllowMask.load(), 32 | 64);

    const int before = server.connectionCount();
    for (int row : requestingRows)
        EXPECT_FALSE (requestReaches (row, server)) << row;
    EXPECT_EQ (server.connectionCount(), before);
}

TEST_F (NetPanelTest, TheCreditsViewHidesTheRowsAndThePrivacyNote)
{
    netAllowMask.store (0b01011010);
    editor->toggleNetPanel();
    auto& card = panel();

    // The privacy note: secondary ink over the card's bottom.
    const juce::Rectangle<int> note (14, 360 - 58, 560 - 28, 48);
    const auto noteInk = [&] { return paintprobe::countNear (paintprobe::paint (card), note, getPalette()[4], 30); };
    EXPECT_GT (noteInk(), 200);
    EXPECT_FALSE (card.getCreditsView().isVisible());

    widgetharness::click (card.getViewButton());
    EXPECT_TRUE (card.isCreditsView());
    EXPECT_EQ (card.getViewButton().getButtonText(), "network");
    EXPECT_EQ (card.getCreditsView().getText(), getCreditsText());
    EXPECT_TRUE (card.getCreditsView().isReadOnly());
    EXPECT_EQ (card.getCreditsView().getCaretPosition(), 0);
    for (int i = 0; i < NetPanel::numRows; ++i)
    {
        EXPECT_FALSE (card.getFeedToggle (i).isVisible()) << i;
        EXPECT_FALSE (card.getFeedLabel (i).isVisible()) << i;
    }
    EXPECT_LT (noteInk(), 20) << "no privacy note over the credits";
    paintprobe::saveArtifact (paintprobe::paint (card), "net-panel-credits-night.png");

    // Hidden and shown again, the card keeps its view.
    editor->toggleNetPanel();
    editor->toggleNetPanel();
    EXPECT_TRUE (card.isCreditsView());

    widgetharness::click (card.getViewButton());
    EXPECT_FALSE (card.isCreditsView());
    EXPECT_EQ (card.getViewButton().getButtonText(), "credits");
    for (int i = 0; i < NetPanel::numRows; ++i)
    {
        EXPECT_TRUE (card.getFeedToggle (i).isVisible()) << i;
        EXPECT_TRUE (card.getFeedLabel (i).isVisible()) << i;
        EXPECT_EQ (card.getFeedToggle (i).getToggleState(), ((0b01011010 >> i) & 1) != 0) << i;
    }
    EXPECT_GT (noteInk(), 200);
    EXPECT_EQ (netAllowMask.load(), 0b01011010);
}

TEST_F (NetPanelTest, RowsShareWhatTheTitleAndTheNoteLeave)
{
    using R = juce::Rectangle<int>;
    auto& card = panel();

    // 560 x 360 in the editor: 252 units for eight rows of 31.
    EXPECT_EQ (card.getCloseButton().getBounds(), R (534, 5, 20, 18));
    EXPECT_EQ (card.getViewButton().getBounds(), R (464, 5, 66, 18));
    EXPECT_EQ (card.getCreditsView().getBounds(), R (12, 38, 536, 310));
    for (int i = 0; i < NetPanel::numRows; ++i)
    {
        EXPECT_EQ (card.getFeedToggle (i).getBounds(), R (12, 38 + 31 * i, 536, 18)) << i;
        EXPECT_EQ (card.getFeedLabel (i).getBounds(), R (38, 56 + 31 * i, 536, 13)) << i;
    }

    // Too short for any row: the credits still fill the card below the title.
    card.setSize (560, 100);
    EXPECT_EQ (card.getCreditsView().getBounds(), R (12, 38, 536, 50));
    for (int i = 0; i < NetPanel::numRows; ++i)
        EXPECT_EQ (card.getFeedToggle (i).getHeight() + card.getFeedLabel (i).getHeight(), 0) << i;

    // Tall: rows stop growing at 34.
    card.setSize (560, 600);
    EXPECT_EQ (card.getFeedToggle (1).getBounds(), R (12, 72, 536, 21));
    EXPECT_EQ (card.getFeedLabel (1).getBounds(), R (38, 93, 536, 13));
}

TEST_F (NetPanelTest, PicturesOfTheCardInBothThemes)
{
    netAllowMask.store (0b11011111);
    editor->toggleNetPanel();

    for (bool night : { true, false })
    {
        editor->applyTheme (night);
        const auto image = paintprobe::paint (panel());
        const auto& p = getPalette();

        // The card's ground inside its frame, its ink frame, and the shadow
        // below it on the transparent margin.
        EXPECT_TRUE (paintprobe::pixelIs (image, 545, 294, p[0], 4));
        EXPECT_GT (paintprobe::countNear (image, { 5, 100, 2, 100 }, p[3], 80), 80);
        EXPECT_GT (image.getPixelAt (280, 357).getAlpha(), 0) << "the shadow under the card";
        EXPECT_EQ (panel().getCreditsView().findColour (juce::TextEditor::textColourId), p[3]);

        paintprobe::saveArtifact (image, juce::String ("net-panel-") + (night ? "night" : "day") + ".png");
    }
}
