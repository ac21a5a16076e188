/*
 * Checks how a highlight pick becomes a text edit, and the controls that offer picks: the context
 * menu, the dots and the arrow that opens them. The editing cases compare the resulting text. The
 * control cases pass a callback that records each HighlightPick, then trigger entries and compare
 * the record, so no text is edited there. Titles depend on the colour stored in UserDefaults,
 * which the fixture clears after each of its tests.
 */
#include "VarneEditorKit/TextView/EditorTextEdit.h"
#include "VarneEditorKit/Formatting/HighlightColourArrow.h"
#include "VarneEditorKit/Formatting/HighlightColourDots.h"
#include "VarneEditorKit/Formatting/HighlightColourEditing.h"

#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QPushButton>

namespace {

QString emoji(HighlightColour colour)
{
    // The optional is dereferenced unchecked, so pass only a colour that has an emoji.
    return *colour.emoji();
}

// The text after applying a result, with "^" at an empty selection.
QString applied(QString text, const std::optional<InlineWrapCommand::Result> &result)
{
    if (!result)
        return QStringLiteral("(no edit)");
    text.replace(result->editedRange.location, result->editedRange.length, result->replacement);
    // The selection counts in the text after the replacement, so the marks go in last. The closing
    // bracket goes in before the opening one, which would shift its position: {2, 4} in "a word b"
    // gives "a [word] b".
    if (result->selection.length == 0)
        text.insert(result->selection.location, u'^');
    else
        text.insert(result->selection.end(), u']').insert(result->selection.location, u'[');
    return text;
}

// A stored default colour outlives the test that set it, while titles such as "Default (Yellow)"
// expect none stored. TearDown also runs after a failed assertion, so the next test starts without
// it.
class HighlightDefault : public ::testing::Test
{
protected:
    void TearDown() override { UserDefaults::standard().remove(HighlightColour::defaultsKey); }
};

} // namespace

TEST(HighlightColourEditing, APickBecomesTheEditOfTheText)
{
    const QString green = emoji(HighlightColour::green), red = emoji(HighlightColour::red);
    // A caret strictly inside a word highlights the whole word and stays between the same letters:
    // 4 in "a word here" lies between "wo" and "rd", before and after the edit. At 2 and 6, the
    // word's edges, there is no edit. Inside a highlight a new colour changes the emoji alone, and
    // the colour already there gives no edit.
    const struct {
        const char *name;
        QString text;
        TextRange selection;
        HighlightPick pick;
        QString expected;
    } cases[] = {
        {"caret inside a word", "a word here", {4, 0}, HighlightPick::colour(HighlightColour::green),
         "a ==" + green + "wo^rd== here"},
        {"caret at a word's start", "a word here", {2, 0}, HighlightPick::colour(HighlightColour::green), "(no edit)"},
        {"caret at a word's end", "a word here", {6, 0}, HighlightPick::colour(HighlightColour::green), "(no edit)"},
        {"plain highlight gains a colour", "a ==word== b", {6, 0}, HighlightPick::colour(HighlightColour::red),
         "a ==" + red + "word== b"},
        {"default colour takes the emoji off", "a ==" + green + "word== b", {8, 0}, HighlightPick::colour(std::nullopt),
         "a ==word== b"},
        {"the same colour again", "a ==" + green + "word== b", {8, 0}, HighlightPick::colour(HighlightColour::green),
         "(no edit)"},
        {"remove leaves the inner text selected", "a ==" + green + "word== b", {8, 0}, HighlightPick::remove(),
         "a [word] b"},
        {"remove outside any highlight", "a word", {3, 0}, HighlightPick::remove(), "(no edit)"},
    };
    for (const auto &c : cases) {
        const QString result = applied(c.text, HighlightColourEditing::result(c.pick, c.text, c.selection));
        // A selection mark is only shown for the cases that name one.
        QString shown = result;
        // Only the caret sign is dropped; brackets stay, so an unexpected non-empty selection
        // still fails the case.
        if (!c.expected.contains(u'^') && !c.expected.contains(u'['))
            shown.remove(u'^');
        EXPECT_EQ(shown, c.expected) << c.name;
    }
}

TEST_F(HighlightDefault, TheDefaultEntryFollowsTheStoredColour)
{
    EXPECT_EQ(HighlightColourEditing::defaultTitle(), "Default (Yellow)");
    UserDefaults::standard().setValue(HighlightColour::defaultsKey, QStringLiteral("theme"));
    EXPECT_EQ(HighlightColourEditing::defaultTitle(), "Default (Theme)");
    // The theme colour has no fixed swatch and takes the colour passed in. It can be the stored
    // default without being among the named colours.
    EXPECT_EQ(HighlightColourEditing::swatchColour(HighlightColour::theme, Qt::magenta), QColor(Qt::magenta));
    EXPECT_FALSE(HighlightColourEditing::named().contains(HighlightColour::theme));
    // The dot is round: the middle pixel has the full colour while the corner at (0, 0) stays
    // transparent.
    const QImage dot = HighlightColourEditing::menuDot(HighlightColour::red, Qt::magenta, 1).toImage();
    EXPECT_EQ(dot.size(), QSize(12, 12));
    EXPECT_EQ(QColor(dot.pixel(6, 6)), HighlightColourEditing::swatchColour(HighlightColour::red, Qt::magenta));
    EXPECT_EQ(qAlpha(dot.pixel(0, 0)), 0);
}

TEST_F(HighlightDefault, ContextMenuOffersTheColoursOfTheClickedHighlight)
{
    const QString green = emoji(HighlightColour::green);
    const QString text = "==one== and ==" + green + "two==";
    EditorTextEdit view;
    view.setPlainText(text);
    QMenu menu;
    QList<HighlightPick> picks;
    QList<TextRange> selections;
    // The selection is read at the moment of the call, which shows whether the caret was moved
    // before the pick was applied.
    const auto apply = [&](const HighlightPick &pick) {
        picks.append(pick);
        selections.append(view.selectedRange());
    };
    EXPECT_TRUE(EditorContextMenu::highlightItems(text, 9, &view, apply, &menu).isEmpty()); // " and "
    const qsizetype two = text.indexOf("two");
    const QList<QAction *> items = EditorContextMenu::highlightItems(text, two + 1, &view, apply, &menu);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "Highlight Colour");
    EXPECT_EQ(items[1]->text(), "Remove Highlight");
    QStringList entries, checked;
    for (QAction *action : items[0]->menu()->actions()) {
        entries << (action->isSeparator() ? "-" : action->text());
        if (action->isChecked())
            checked << action->text();
    }
    EXPECT_EQ(entries, (QStringList{"Default (Yellow)", "-", "Red", "Orange", "Yellow", "Green", "Blue", "Purple"}));
    EXPECT_EQ(checked, QStringList{"Green"});

    // The selection lies in the other highlight: the caret moves to the click first.
    view.setSelectedRange({3, 0});
    const QList<QAction *> moved = EditorContextMenu::highlightItems(text, two + 1, &view, apply, &menu);
    moved[1]->trigger();
    // The selection lies in the clicked highlight: it stays.
    view.setSelectedRange({two, 3});
    const QList<QAction *> kept = EditorContextMenu::highlightItems(text, two + 1, &view, apply, &menu);
    kept[0]->menu()->actions()[2]->trigger(); // Red
    EXPECT_EQ(picks, (QList<HighlightPick>{HighlightPick::remove(), HighlightPick::colour(HighlightColour::red)}));
    // The first pick saw the caret moved from 3 to the click; the second saw "two" still selected
    // as a whole.
    EXPECT_EQ(selections, (QList<TextRange>{{two + 1, 0}, {two, 3}}));
    // A click past the end is clamped to the text.
    EXPECT_EQ(EditorContextMenu::highlightItems(text, text.size() + 10, &view, apply, &menu).size(), 2);
}

TEST_F(HighlightDefault, DotsMarkThePickInForceAndReportChoices)
{
    QList<HighlightPick> picks;
    // Passing false leaves the last button, Remove Highlight, disabled; the blue pick decides
    // which dot is checked.
    HighlightColourDots dots(HighlightPick::colour(HighlightColour::blue), false,
                             [&](const HighlightPick &pick) { picks.append(pick); });
    const QList<QAbstractButton *> buttons = dots.buttons();
    ASSERT_EQ(buttons.size(), 8);
    QStringList titles, selected;
    for (QAbstractButton *button : buttons) {
        titles << (button->toolTip().isEmpty() ? button->text() : button->toolTip());
        if (button->isChecked())
            selected << button->toolTip();
    }
    EXPECT_EQ(titles, (QStringList{"Default (Yellow)", "Red", "Orange", "Yellow", "Green", "Blue", "Purple",
                                   "Remove Highlight"}));
    EXPECT_EQ(selected, QStringList{"Blue"});
    EXPECT_FALSE(buttons.last()->isEnabled());
    // Index 0 is the default, reported as a pick with no colour; index 4 is Green, after Red,
    // Orange and Yellow.
    buttons[0]->click();
    buttons[4]->click();
    EXPECT_EQ(picks, (QList<HighlightPick>{HighlightPick::colour(std::nullopt), HighlightPick::colour(HighlightColour::green)}));
}

TEST_F(HighlightDefault, TheArrowOpensTheDotsAndAPickClosesThem)
{
    QWidget window;
    QList<HighlightPick> picks;
    auto *arrow = new HighlightColourArrow(Qt::black, [&](const HighlightPick &pick) { picks.append(pick); }, &window);
    window.show();
    EXPECT_EQ(arrow->toolTip(), "Highlight Colour");
    arrow->click();
    ASSERT_TRUE(arrow->isOpen());
    auto *dots = arrow->findChild<HighlightColourDots *>();
    ASSERT_TRUE(dots);
    // Outside any highlight nothing is marked and nothing can be removed.
    EXPECT_FALSE(dots->buttons().last()->isEnabled());
    dots->buttons()[1]->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(picks, QList<HighlightPick>{HighlightPick::colour(HighlightColour::red)});
    // Here, outside a running event loop, processEvents leaves deferred deletions waiting, so they
    // are sent by hand before asking whether the arrow is still open. The dots pointer may dangle
    // from here on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(arrow->isOpen());
}
