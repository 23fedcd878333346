/*
 * Shows a modal list of choices as tiles, with pages when they do not fit and a search field when
 * the list is long. filter turns the search text into indices of matching choices, and resized
 * lays out the card and builds the tiles of the current page from them. Anything that changes the
 * page or the search therefore ends in resized. A tile's click goes through choose to the base
 * class, which closes the sheet and then calls back.
 */
#include "toolkit/PhoneChoiceSheet.h"

#include "toolkit/Theme.h"

namespace
{

bool isPlainEscape (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return key.getKeyCode() == juce::KeyPress::escapeKey
        && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
}

} // namespace

void PhoneChoiceSheet::show (juce::Component& anchor, const juce::String& title, std::vector<Choice> choices,
                             int selectedId, std::function<void (int)> onChoose, std::function<void()> onDismiss)
{
    auto* sheet = new PhoneChoiceSheet (title, std::move (choices), selectedId, std::move (onChoose));
    sheet->onDismiss = std::move (onDismiss);
    // From here the modal state owns the sheet and deletes it, so the raw pointer is not kept;
    // onDismiss has to be in place before.
    sheet->present (anchor);
}

PhoneChoiceSheet::PhoneChoiceSheet (const juce::String& titleText, std::vector<Choice> list, int selected,
                                    std::function<void (int)> chosen)
    : choices (std::move (list)), selectedId (selected), onChoose (std::move (chosen))
{
    setComponentID (componentId);
    setWantsKeyboardFocus (true);

    title.setText (titleText, juce::dontSendNotification);
    title.setFont (makeRomanFont (20.0f));
    pageLabel.setJustificationType (juce::Justification::centred);
    pageLabel.setFont (makeTextFont (14.0f));
    search.setFont (makeTextFont (16.0f));
    search.setJustification (juce::Justification::centredLeft);
    search.setIndents (8, 0);
    search.setTextToShowWhenEmpty ("Search choices", getPalette()[4]);

    // Back to the first page, since the old page number means nothing in the new matches; filter
    // alone leaves the old tiles standing.
    search.onTextChange = [this]
    {
        page = 0;
        filter();
        resized();
    };

    // Escape closes the sheet even while the search field has the focus.
    search.onEscapeKey = [this]
    {
        // The callback carries no key press, so the modifiers are read from the keyboard's current
        // state.
        const auto mods = juce::ModifierKeys::currentModifiers;

        if (! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
            close();
    };

    done.onClick = [this] { close(); };
    // The page may be stepped without a check here because resized limits it to the pages there
    // are.
    back.onClick = [this] { --page; resized(); };
    next.onClick = [this] { ++page; resized(); };

    for (auto* c : std::initializer_list<juce::Component*> { &title, &search, &done, &back, &next, &pageLabel })
        addAndMakeVisible (c);

    // Fills the indices before the first layout, which needs them.
    filter();
}

// Runs onDismiss however the sheet was closed; after a choice it follows onChoose, as deletion
// waits for the handler to return.
PhoneChoiceSheet::~PhoneChoiceSheet()
{
    tiles.clear();

    if (onDismiss)
        onDismiss();
}

// Keeps the choices' own order and stores positions in choices, not ids. An empty search matches
// everything.
void PhoneChoiceSheet::filter()
{
    const auto text = search.getText();
    visible.clear();

    for (int i = 0; i < (int) choices.size(); ++i)
        if (text.isEmpty() || choices[(size_t) i].label.containsIgnoreCase (text))
            visible.push_back (i);
}

void PhoneChoiceSheet::choose (int id)
{
    closeThenCall (onChoose, id);
}

bool PhoneChoiceSheet::keyPressed (const juce::KeyPress& key)
{
    if (! isPlainEscape (key))
        return false;

    close();
    return true;
}

// Colours already handed to the search field stay as they were given, so both are given again from
// the current palette.
void PhoneChoiceSheet::lookAndFeelChanged()
{
    const auto& p = getPalette();
    search.setTextToShowWhenEmpty ("Search choices", p[4]);
    search.applyColourToAllText (p[3]);
    repaint();
}

void PhoneChoiceSheet::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int n = (int) choices.size();
    // Judged by the whole list, not the matches, so the search field and card height stay put
    // while typing narrows the list.
    const bool longList = n > 9;
    const int rowHeight = longList ? 48 : 44;
    const int columns = w > h ? 2 : 1;

    // The 66 is 16 of inset, 44 of header and a gap of 6. Seven choices in two columns make (7 +
    // 1) / 2 = 4 rows, so 4 * 44 + 66 = 242.
    const int cardHeight = longList ? roomHeight()
                                    : juce::jmin (((n + (columns - 1)) / columns) * rowHeight + 66, roomHeight());
    placeCard (juce::jmin (roomWidth(), 560), cardHeight);

    const int iw = juce::jmax (card.getWidth() - 16, 0);
    int ih = juce::jmax (card.getHeight() - 16, 0);
    const int left = card.getX() + 8;
    int y = card.getY() + 8;

    const int headerHeight = juce::jmin (ih, 44);
    const int doneWidth = juce::jmin (iw, 60);
    done.setBounds (left + iw - doneWidth, y, doneWidth, headerHeight);
    title.setBounds (left, y, iw - doneWidth, headerHeight);
    y += headerHeight;
    ih -= headerHeight;

    // Takes up to `amount` of the height left and moves down past it.
    auto take = [&] (int amount)
    {
        const int taken = juce::jmin (ih, amount);
        ih -= taken;
        y += taken;
        return taken;
    };

    search.setVisible (longList);

    if (longList)
    {
        take (4);
        // Copied first, because take moves y while the arguments of setBounds are being worked
        // out.
        const int top = y;
        search.setBounds (left, top, iw, take (44));
    }

    take (6);
    const int gridTop = y;
    const int visibleCount = (int) visible.size();
    // Tested against the full height, before the page buttons take their share: 480 at 48 a row
    // holds 10 in one column, so 11 matches need pages.
    const bool paging = visibleCount > juce::jmax (ih / rowHeight, 1) * columns;

    back.setVisible (paging);
    next.setVisible (paging);
    pageLabel.setVisible (paging);

    if (paging)
    {
        const int navHeight = juce::jmin (ih, 44);
        ih -= navHeight;
        const int navY = gridTop + ih;
        const int backWidth = juce::jmin (iw, 72);
        const int nextWidth = juce::jmin (iw - backWidth, 72);
        back.setBounds (left, navY, backWidth, navHeight);
        next.setBounds (left + iw - nextWidth, navY, nextWidth, navHeight);
        pageLabel.setBounds (left + backWidth, navY, iw - backWidth - nextWidth, navHeight);
        ih -= juce::jmin (ih, 4);
    }

    // Counted again from what the buttons left: 480 - 44 - 4 = 432 gives 9 rows. At least one row
    // is assumed, which keeps the division below from dividing by zero.
    perPage = juce::jmax (ih / rowHeight, 1) * columns;
    // Rounds up, so 11 matches at 9 a page make 2 pages; no matches still count as one page.
    const int pages = juce::jmax ((visibleCount + perPage - 1) / perPage, 1);
    // A narrower search or a larger card can leave fewer pages than before.
    page = juce::jlimit (0, pages - 1, page);
    back.setEnabled (page > 0);
    next.setEnabled (page + 1 < pages);
    pageLabel.setText (juce::String (page + 1) + " / " + juce::String (pages), juce::dontSendNotification);

    tiles.clear();
    const int columnWidth = iw / columns;
    const int end = juce::jmin ((page + 1) * perPage, visibleCount);

    for (int position = page * perPage; position < end; ++position)
    {
        // The place within the page, filled row by row: with two columns, k = 3 lands in the
        // second column of the second row.
        const int k = position - page * perPage;
        const auto& choice = choices[(size_t) visible[(size_t) position]];
        auto tile = std::make_unique<juce::TextButton> (choice.label);
        tile->setBounds (left + (k % columns) * columnWidth, gridTop + (k / columns) * rowHeight,
                         juce::jmax (columnWidth - 4, 0), longList ? 46 : 42);
        tile->setEnabled (choice.enabled);
        tile->setToggleState (choice.id == selectedId, juce::dontSendNotification);
        // The safe pointer turns null if the sheet is deleted, and the id is held by value, so the
        // click depends on neither the sheet's life nor the list.
        tile->onClick = [sheet = juce::Component::SafePointer<PhoneChoiceSheet> (this), id = choice.id]
        {
            if (sheet != nullptr)
                sheet->choose (id);
        };
        addAndMakeVisible (*tile);
        tiles.push_back (std::move (tile));
    }
}
