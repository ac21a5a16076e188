/*
 * Drives the controls of the formatting bar without an editor, supplying widths, presences,
 * callbacks and empty menus and reading back the result. Width decides how much of the row stays
 * visible and how much moves into its menus. A choice in a menu goes out through a callback, and a
 * new block format comes in only through the state's report(), which publishes on the next turn of
 * the event loop. The hint tests share one count in the user defaults, so it has to be cleared
 * around them.
 */
#include "VarneEditorKit/Formatting/AdaptiveFormattingRow.h"
#include "VarneEditorKit/Formatting/EditorFormattingState.h"
#include "VarneEditorKit/Formatting/EditorInsertMenuButton.h"
#include "VarneEditorKit/Formatting/FormattingBarButton.h"
#include "VarneEditorKit/Formatting/FormattingBarHint.h"
#include "VarneEditorKit/Formatting/FormattingButtonStyle.h"
#include "VarneEditorKit/Formatting/FormattingOverflowMenu.h"
#include "VarneEditorKit/Formatting/ParagraphStylePicker.h"

#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <QTest>

namespace {

// Writes a separator as "-", so one comparison of lists checks the grouping and order along with
// the titles.
QStringList titles(const QMenu &menu)
{
    QStringList result;
    for (const QAction *action : menu.actions())
        result << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return result;
}

// A fixed size makes the width independent of font and style, so the breakpoints in the tests can
// be exact pixel numbers.
QWidget *fixedWidth(int width)
{
    auto *widget = new QWidget;
    widget->setFixedSize(width, 20);
    return widget;
}

} // namespace

TEST(AdaptiveFormattingRow, ChoosesTheRichestArrangementThatFits)
{
    using A = AdaptiveFormattingRow::Arrangement;
    // Full 400 wide, styles with the menu 150 wide, the lone menu 90 wide.
    const struct {
        double offered;
        A expected;
    } cases[] = {{1000, A::full},          {400, A::full},         {399.5, A::stylesAndMenu},
                 {150, A::stylesAndMenu}, {149, A::menuOnly},     {90, A::menuOnly},
                 {10, A::menuOnly}};
    // A width equal to the offer still fits: 400 gives the full row and 399.5 the next smaller
    // one. At 10 even the lone menu's 90 does not fit, but it is chosen because nothing smaller is
    // left.
    for (const auto &c : cases)
        EXPECT_EQ(AdaptiveFormattingRow::choose(c.offered, 400, 150, 90), c.expected) << c.offered;
}

TEST(AdaptiveFormattingRow, MovesActionsThenStylesIntoTheMenuAsItNarrows)
{
    // Takes two makers of widgets, the full row and the styles alone, and then two fillers of
    // menus, one for the styles and one for the actions.
    AdaptiveFormattingRow row({[] { return fixedWidth(400); }, [] { return fixedWidth(86); },
                               [](QMenu &menu) { menu.addAction(QStringLiteral("Heading 2")); },
                               [](QMenu &menu) {
                                   menu.addAction(QStringLiteral("Bold"));
                                   menu.addAction(QStringLiteral("Italic"));
                               }});
    row.show();
    // The menu button's width depends on the style and font, so this breakpoint is worked out from
    // its size hint instead of being written as a number.
    const int stylesWidth = 86 + AdaptiveFormattingRow::spacing + row.actionsMenu()->sizeHint().width();
    const struct {
        int width;
        AdaptiveFormattingRow::Arrangement arrangement;
    } widths[] = {{600, AdaptiveFormattingRow::Arrangement::full},
                  {400, AdaptiveFormattingRow::Arrangement::full},
                  {399, AdaptiveFormattingRow::Arrangement::stylesAndMenu},
                  {stylesWidth, AdaptiveFormattingRow::Arrangement::stylesAndMenu},
                  {stylesWidth - 1, AdaptiveFormattingRow::Arrangement::menuOnly},
                  {20, AdaptiveFormattingRow::Arrangement::menuOnly},
                  {600, AdaptiveFormattingRow::Arrangement::full}};
    // One row goes through the widths in turn. The last step, from 20 back to 600, shows that a
    // narrowed row also opens up again.
    for (const auto &w : widths) {
        row.resize(w.width, 30);
        EXPECT_EQ(row.arrangement(), w.arrangement) << w.width;
        // The row takes the whole width; the shown arrangement sits at its left edge.
        EXPECT_EQ(row.shownWidget()->x(), 0) << w.width;
    }
    QMenu actions, everything;
    row.actionsMenu()->fill(actions);
    row.everythingMenu()->fill(everything);
    // Beside the visible styles the menu needs the actions only; the lone menu has to hold both,
    // styles first.
    EXPECT_EQ(titles(actions), (QStringList{"Bold", "Italic"}));
    EXPECT_EQ(titles(everything), (QStringList{"Heading 2", "Bold", "Italic"}));
    EXPECT_EQ(row.everythingMenu()->toolTip(), "Formatting commands");
    EXPECT_EQ(row.everythingMenu()->accessibleName(), "Formatting");
}

TEST(AdaptiveFormattingRow, CentredAlignmentPlacesTheArrangementInTheMiddle)
{
    AdaptiveFormattingRow row({[] { return fixedWidth(200); }, [] { return fixedWidth(50); }, {}, {}}, Qt::AlignHCenter);
    row.show();
    row.resize(600, 30);
    // (600 - 200) / 2 = 200 pixels are left on either side.
    EXPECT_EQ(row.shownWidget()->x(), 200);
}

TEST(FormattingButtonStyle, BackingFollowsPressHoverAndEnabled)
{
    // A false first flag removes the backing whatever the others say. The second flag outweighs
    // the third: it gives 0.24 with or without it, while the third alone gives 0.14.
    EXPECT_EQ(FormattingButtonStyle::backingOpacity(true, false, false), 0);
    EXPECT_EQ(FormattingButtonStyle::backingOpacity(true, false, true), 0.14);
    EXPECT_EQ(FormattingButtonStyle::backingOpacity(true, true, false), 0.24);
    EXPECT_EQ(FormattingButtonStyle::backingOpacity(true, true, true), 0.24);
    EXPECT_EQ(FormattingButtonStyle::backingOpacity(false, true, true), 0);
}

TEST(FormattingBarButton, PresenceColoursTheSymbolAndReachesAccessibility)
{
    // The tint and accent differ, so the symbol's colour tells which of the two was used.
    const QColor tint(100, 100, 100), accent(200, 0, 0);
    int clicks = 0;
    FormattingBarButton button(QStringLiteral("bold"), QStringLiteral("Bold"), QStringLiteral("Bold Ctrl+B"),
                               FormattingPresence::off, tint, accent, [&] { ++clicks; });
    EXPECT_EQ(button.size(), QSize(26, 24));
    EXPECT_EQ(button.toolTip(), "Bold Ctrl+B");
    EXPECT_EQ(button.accessibleName(), "Bold");
    const struct {
        FormattingPresence presence;
        QColor symbol;
        QString value;
        bool selected;
    } cases[] = {{FormattingPresence::off, tint, "Off", false},
                 {FormattingPresence::on, accent, "On", true},
                 {FormattingPresence::mixed, accent, "Mixed", false}};
    // The same button takes the three presences in turn. A checked flag has only two values, so
    // mixed reads as unchecked, and the description and the accent colour tell it from off.
    for (const auto &c : cases) {
        button.setPresence(c.presence);
        EXPECT_EQ(button.symbolColour(), c.symbol) << c.value.toStdString();
        EXPECT_EQ(button.accessibleDescription(), c.value);
        EXPECT_EQ(button.isChecked(), c.selected) << c.value.toStdString();
    }
    // A click anywhere in the frame runs the action and never changes the presence.
    button.show();
    // The point lies in the bottom left corner of the 26 by 24 frame, away from the centre.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 22));
    EXPECT_EQ(clicks, 1);
    // Mixed is what the loop above set last. The click has to leave it alone, although a checkable
    // Qt button would toggle itself.
    EXPECT_EQ(button.presence(), FormattingPresence::mixed);
    EXPECT_FALSE(button.isChecked());
}

TEST(FormattingBarButton, MixedDrawsOnlyTheBarAndOnTheChip)
{
    const QColor accent(200, 0, 0);
    const auto render = [&](FormattingPresence presence) {
        // A symbol no theme draws, so only the presence marks are painted.
        FormattingBarButton button(QStringLiteral("no.such.symbol"), {}, {}, presence, Qt::black, accent, {});
        QImage image(button.size(), QImage::Format_ARGB32);
        // On a white ground a pixel the button did not paint reads as white.
        image.fill(Qt::white);
        // Passing DrawChildren alone leaves out the window background that render() draws by
        // default, which would cover the white.
        button.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    const QImage mixed = render(FormattingPresence::mixed);
    // The bar's place is asked for with the button's own frame, so the test follows the drawing
    // code if the bar moves.
    const QRectF bar = FormattingPresenceMark::mixedBar(QRectF(0, 0, 26, 24));
    EXPECT_EQ(QColor(mixed.pixel(bar.center().toPoint())), accent);
    // (13, 12) is the middle of the button, which the chip covers and the bar does not reach.
    EXPECT_EQ(QColor(mixed.pixel(13, 12)), QColor(Qt::white)); // no chip
    const QImage on = render(FormattingPresence::on);
    EXPECT_NE(QColor(on.pixel(13, 12)), QColor(Qt::white));     // the faint chip
    // The chip tints both points alike, so equal red at the bar's place and in the middle means
    // that no bar lies on top.
    EXPECT_EQ(QColor(on.pixel(bar.center().toPoint())).red(), QColor(on.pixel(13, 12)).red()); // no bar
    const QImage off = render(FormattingPresence::off);
    EXPECT_EQ(QColor(off.pixel(13, 12)), QColor(Qt::white));
}

TEST(FormattingBarButton, BecomingDisabledForgetsTheHover)
{
    FormattingBarButton button(QStringLiteral("bold"), {}, {}, FormattingPresence::off, Qt::black, {}, {});
    button.show();
    // The event is made by hand and delivered at once, so the test does not depend on where the
    // real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isHovering());
    // No leave event is sent, so disabling has to clear the hover itself, and enabling the button
    // again must not bring it back.
    button.setEnabled(false);
    EXPECT_FALSE(button.isHovering());
    button.setEnabled(true);
    EXPECT_FALSE(button.isHovering());
    // Without an accent the platform's accent colour (the palette's highlight) is used.
    EXPECT_EQ(button.accent(), button.palette().color(QPalette::Highlight));
}

// The count is kept in the standard defaults and outlives a test. It is removed before and after,
// since a leftover 3 would keep the hints from showing at all.
class FormattingBarHintTest : public ::testing::Test
{
protected:
    void SetUp() override { UserDefaults::standard().remove(FormattingBarHint::countKey); }
    void TearDown() override { UserDefaults::standard().remove(FormattingBarHint::countKey); }
};

TEST_F(FormattingBarHintTest, ThreeShowingsInAll)
{
    UserDefaults &defaults = UserDefaults::standard();
    // The question comes before the count: with 0, 1 and 2 stored there is a showing left, and the
    // third call stores 3, which ends them.
    for (qint64 expected = 1; expected <= 3; ++expected) {
        EXPECT_TRUE(FormattingBarHint::hasShowingsLeft(defaults));
        FormattingBarHint::countShowing(defaults);
        EXPECT_EQ(defaults.integerValue(FormattingBarHint::countKey), expected);
    }
    EXPECT_FALSE(FormattingBarHint::hasShowingsLeft(defaults));

    // Values that counting from 0 to 3 does not produce: 7 is past the limit, while -2 and a text
    // that is no number still leave showings.
    const struct {
        QVariant stored;
        bool shows;
    } cases[] = {{QVariant(qint64(7)), false}, {QVariant(qint64(-2)), true}, {QVariant(QStringLiteral("two")), true}};
    for (const auto &c : cases) {
        defaults.setValue(FormattingBarHint::countKey, c.stored);
        EXPECT_EQ(FormattingBarHint::hasShowingsLeft(defaults), c.shows) << c.stored.toString().toStdString();
    }
}

TEST_F(FormattingBarHintTest, CountsOnlyShowingsTheWriterSawAndTakesNoClicks)
{
    // Two bars in one window, each with its own hint, so that both hints can run out and be
    // counted separately.
    QWidget window;
    auto *first = new QWidget(&window), *second = new QWidget(&window);
    first->setGeometry(0, 100, 300, 30);
    second->setGeometry(0, 200, 300, 30);
    auto *a = formattingBarHint(first, QStringLiteral("a hint"));
    auto *b = formattingBarHint(second, QStringLiteral("a hint"));
    window.show();
    ASSERT_TRUE(a->isVisible() && b->isVisible());
    EXPECT_TRUE(a->label()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Above the bar's top edge, centred over it.
    EXPECT_EQ(a->label()->y(), 100 - 24);
    EXPECT_EQ(a->label()->geometry().center().x(), first->geometry().center().x());

    // A bar hidden and shown again, as a mode switch does, shows the hint anew and uses nothing up.
    for (int i = 0; i < 4; ++i) {
        // Four rounds are one more than the limit of three. If being shown were enough to count,
        // the hint would be gone by the end.
        first->hide();
        first->show();
    }
    // Runs deletions that hiding may have put off with deleteLater, so that the checks below see
    // what is left after them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a->isVisible());
    EXPECT_EQ(UserDefaults::standard().integerValue(FormattingBarHint::countKey), 0);

    // Each hint left on screen for its whole time is one showing.
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return UserDefaults::standard().integerValue(FormattingBarHint::countKey) == 2; },
        int(FormattingBarHint::seconds * 1000) * 4));
    // The two hints have brought the count to 2. Storing 3 uses up the last showing, so showing
    // the bar again must not bring the hint back.
    UserDefaults::standard().setValue(FormattingBarHint::countKey, qint64(3));
    first->hide();
    first->show();
    EXPECT_FALSE(a->isVisible());
}

TEST(ParagraphStylePicker, FollowsTheStateAndAppliesThroughIt)
{
    // Declared before the picker, which holds a pointer to it: locals are destroyed in reverse
    // order, so the state outlives the picker.
    EditorFormattingState state;
    ParagraphStylePicker picker(&state);
    EXPECT_EQ(picker.text(), "Body");
    EXPECT_EQ(picker.toolTip(), "Paragraph and heading style");
    EXPECT_EQ(picker.accessibleName(), "Paragraph style");
    std::optional<BlockFormat> applied;
    state.applyParagraphStyle = [&](BlockFormat format) { applied = format; };
    // No block format reads as body. A bulleted list has its own label but no entry to check, and
    // the picker stays enabled; in a code block or a table it is disabled.
    const struct {
        std::optional<BlockFormat> block;
        QString label;
        QString checked; // empty: no entry checked
        bool enabled;
    } cases[] = {{std::nullopt, "Body", "Body", true},
                 {BlockFormat::heading2, "Heading 2", "Heading 2", true},
                 {BlockFormat::bulletList, "Bulleted List", "", true},
                 {BlockFormat::codeBlock, "Code Block", "", false},
                 {BlockFormat::table, "Table", "", false}};
    for (const auto &c : cases) {
        state.report(c.block);
        QCoreApplication::processEvents(); // the state publishes on the next turn
        EXPECT_EQ(picker.text(), c.label);
        EXPECT_EQ(picker.accessibleDescription(), c.label);
        EXPECT_EQ(picker.isEnabled(), c.enabled) << c.label.toStdString();
        // A new menu for each case, so the titles compared come from this one fill.
        QMenu menu;
        ParagraphStylePicker::fillMenu(menu, &state);
        ASSERT_EQ(titles(menu), (QStringList{"Body", "Heading 1", "Heading 2", "Heading 3", "Heading 4", "Heading 5",
                                             "Heading 6"}));
        // The checked entry is recognised by its icon, so an empty string afterwards means that no
        // entry had one.
        QString checked;
        for (QAction *action : menu.actions())
            if (!action->icon().isNull())
                checked = action->text();
        EXPECT_EQ(checked, c.checked) << c.label.toStdString();
    }
    // The loop ended on a table, which disables the picker. A list gives it a block that differs
    // from the heading chosen next.
    state.report(BlockFormat::bulletList);
    QCoreApplication::processEvents();
    QMenu menu;
    ParagraphStylePicker::fillMenu(menu, &state);
    // Entry 1 is Heading 1. Its choice goes to the state's callback, which here only records it.
    menu.actions()[1]->trigger();
    EXPECT_EQ(applied, BlockFormat(BlockFormat::heading1));
    // The picker does not change its own block; the editor reports it back.
    EXPECT_EQ(picker.block(), BlockFormat(BlockFormat::bulletList));
    // Without a callback a choice does nothing.
    state.applyParagraphStyle = {};
    // The menu was filled while a callback was set, and this entry is triggered after it was
    // cleared. The check is that the call returns.
    menu.actions()[2]->trigger();
}

TEST(EditorInsertMenuButton, ReadsTheCatalogueAndHandsChoicesBack)
{
    // Choices leave the menu in two ways: as an item for the owner to carry out, or as text to
    // insert with a flag telling whether it is a block. The callbacks write into these lists by
    // reference.
    QList<EditorInsertItem> commands;
    QList<std::pair<QString, bool>> templates;
    EditorInsertMenuButton::Parameters parameters{false, {}, EditorInsertMenuButton::defaultCalloutKinds(), Qt::black,
                                                  [&](EditorInsertItem item) { commands.append(item); },
                                                  [&](const QString &text, bool isBlock) { templates.append({text, isBlock}); }};
    EditorInsertMenuButton button(parameters);
    EXPECT_EQ(button.toolTip(), "Insert");
    EXPECT_EQ(button.accessibleName(), "Insert");
    QMenu menu;
    button.fill(menu);
    EXPECT_EQ(titles(menu), (QStringList{"Add Link\u2026", "Image or File\u2026", "Footnote", "-", "Table", "Callout",
                                         "Divider", "Equation", "Diagram", "-", "Today's Date", "Definition"}));
    // The positions used below count separators too: 4 is Table, 5 Callout and 6 Divider.
    const QList<QAction *> actions = menu.actions();
    EXPECT_EQ(titles(*actions[5]->menu()), (QStringList{"Note", "Info", "Tip", "Warning", "Danger", "Quote"}));
    actions[4]->trigger(); // Table is carried out by the owner
    actions[6]->trigger(); // Divider is a block template
    actions[5]->menu()->actions()[2]->trigger();
    // Table has to show up here alone. Divider and the Tip callout arrive as templates, in the
    // order they were triggered.
    EXPECT_EQ(commands, QList<EditorInsertItem>{EditorInsertItem::table});
    ASSERT_EQ(templates.size(), 2);
    EXPECT_EQ(templates[0], (std::pair{*EditorInsertItem(EditorInsertItem::divider).insertionTemplate(), true}));
    // The entry is titled "Tip", but the template is made from the kind in lower case.
    EXPECT_EQ(templates[1], (std::pair{EditorInsertItem::calloutTemplate("tip"), true}));

    // The vault items, with more tags than are offered and with none.
    QStringList tags;
    // 40 tags are more than the 25 the menu offers, so the cut can be seen.
    for (int i = 0; i < 40; ++i)
        tags << QStringLiteral("t%1").arg(i);
    for (const QStringList &offered : {tags, QStringList{}}) {
        parameters.vaultItems = true;
        parameters.tags = offered;
        parameters.calloutKinds = {QStringLiteral("odd kind")};
        QMenu vault;
        // The button is a temporary and is gone after this statement, while the menu is read and
        // must keep its entries.
        EditorInsertMenuButton(parameters).fill(vault);
        QMenu *tagMenu = nullptr, *calloutMenu = nullptr;
        // Looks for the submenus by title, so the test does not depend on where the vault items
        // put them.
        for (QAction *action : vault.actions()) {
            if (action->text() == "Tag")
                tagMenu = action->menu();
            if (action->text() == "Callout")
                calloutMenu = action->menu();
        }
        ASSERT_TRUE(tagMenu && calloutMenu);
        if (offered.isEmpty()) {
            // Without tags the submenu is still there, with one disabled entry that says so.
            ASSERT_EQ(tagMenu->actions().size(), 1);
            EXPECT_EQ(tagMenu->actions()[0]->text(), "No tags in this vault yet");
            EXPECT_FALSE(tagMenu->actions()[0]->isEnabled());
        } else {
            // The list is cut to 25 and starts with the first tag given, shown with a "#" in
            // front.
            EXPECT_EQ(tagMenu->actions().size(), 25);
            EXPECT_EQ(tagMenu->actions()[0]->text(), "#t0");
        }
        // A kind that is not among the default ones is listed too, with each word capitalised.
        EXPECT_EQ(titles(*calloutMenu), QStringList{"Odd Kind"});
    }
    // "WARNING" shows that the rest of a word is lowered, and "two words" that each word gets its
    // capital.
    for (const auto &[kind, title] : {std::pair{"note", "Note"}, {"WARNING", "Warning"}, {"two words", "Two Words"}})
        EXPECT_EQ(capitalisedWords(QString::fromLatin1(kind)), QString::fromLatin1(title));
}
