#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "core/CorvaneProcessor.h"
#include "tests/feeds/OfflineFeeds.h"
#include "tests/sky/SkyFixtures.h"
#include "tests/support/ScopedHome.h"
#include "tests/support/ScopedNetworkMask.h"
#include "toolkit/CorvaneLookAndFeel.h"
#include "views/AstroPanel.h"
#include "world/FeedTable.h"

// The sky page with its children and actions reachable, and the date
// picker's pop-up menu caught instead of shown (a menu window needs a
// display): the test sees the menu and its options and answers it.
class AstroPanelProbe : public AstroPanel
{
public:
    using AstroPanel::AstroPanel;

    using AstroPanel::dateFlip;
    using AstroPanel::locationPlate;
    using AstroPanel::dateEditing;
    using AstroPanel::placeEditing;
    using AstroPanel::wheel;
    using AstroPanel::sampleNowButton;
    using AstroPanel::liveToggle;
    using AstroPanel::influenceSlider;
    using AstroPanel::influenceLabel;
    using AstroPanel::dateEditor;
    using AstroPanel::goButton;
    using AstroPanel::placeEditor;
    using AstroPanel::setButton;
    using AstroPanel::skyPresetBox;
    using AstroPanel::saveSkyButton;
    using AstroPanel::deletePresetButton;
    using AstroPanel::skyPresetFiles;
    using AstroPanel::locksLabel;
    using AstroPanel::lockButtons;
    using AstroPanel::allLocksButton;
    using AstroPanel::feedsLabel;
    using AstroPanel::feedButtons;
    using AstroPanel::skyReadout;
    using AstroPanel::chartReadout;
    using AstroPanel::statusLabel;

    using AstroPanel::setDateEditing;
    using AstroPanel::setPlaceEditing;
    using AstroPanel::showDatePicker;
    using AstroPanel::parseMomentText;
    using AstroPanel::applyPlaceText;
    using AstroPanel::refreshSkyPresetList;
    using AstroPanel::deletePresetItem;
    using AstroPanel::keepPresetItem;

    struct ShownMenu
    {
        juce::PopupMenu menu;
        juce::PopupMenu::Options options;
        std::function<void (int)> answer;
    };

    std::vector<ShownMenu> menus;

protected:
    void showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void (int)> onResult) override
    {
        menus.push_back ({ std::move (menu), options, std::move (onResult) });
    }
};

namespace skypagefixtures
{

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// The page's size on the editor's canvas.
constexpr int pageWidth = 560, pageHeight = 547;

// Runs the message loop until the condition holds or the time is up.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

// The page on a real processor, in a home of its own with every feed off.
// The engine's thread is stopped (a test that needs it starts it again) and
// so is the page's timer: a test calls timerCallback() for a tick.
class PageTest : public ::testing::Test
{
protected:
    ScopedHome home;
    ScopedNetworkMask network { 0 };
    CorvaneProcessor processor;
    AstroPanelProbe page { processor };

    void SetUp() override
    {
        processor.astro.stopThread (4000);
        page.stopTimer();
        page.setSize (skypagefixtures::pageWidth, skypagefixtures::pageHeight);
    }

    float liveValue() const { return processor.parameters.getRawParameterValue ("astro_live")->load(); }

    void setLive (bool on)
    {
        processor.parameters.getParameter ("astro_live")->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    juce::String status() const { return page.statusLabel.getText(); }
};

} // namespace skypagefixtures
