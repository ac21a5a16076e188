/*
 * Checks the catalogue of things the editor can insert and the templates behind them, and at the
 * end the values derived from the view modes. A template is text in which the first "|" marks the
 * caret: parse() takes that mark out and reports its offset, and placed() also puts line breaks
 * before a block so that it stands apart from the text above. Offsets count UTF-16 units from the
 * start of the inserted text, not of the document.
 */
#include "VarneEditorKit/TextView/EditorInsertItem.h"
#include "VarneEditorKit/TextView/EditorViewMode.h"

#include <gtest/gtest.h>

#include <QTimeZone>

TEST(EditorInsertItem, PlacementOfTemplates)
{
    struct Case
    {
        const char *name;
        QString templ;
        qsizetype location;
        QString text;
        bool isBlock;
        EditorInsertItem::Placement expected;
    };
    // Dereferenced without a check, so both items must keep a template; the catalogue test below
    // lists them among those that have one.
    const QString divider = *EditorInsertItem(EditorInsertItem::divider).insertionTemplate();
    const QString embed = *EditorInsertItem(EditorInsertItem::embedNote).insertionTemplate();
    // A block needs a blank line above it unless it starts the text. After "hello" two line breaks
    // are added and the caret moves from 4 to 6; after "hello\n" one is enough and it is 5; after
    // "hello\n\n" none is.
    const Case cases[] = {
        {"divider at the start", divider, 0, {}, true, {QStringLiteral("---\n"), 4}},
        {"divider at a line's end", divider, 5, QStringLiteral("hello"), true, {QStringLiteral("\n\n---\n"), 6}},
        {"divider after a line break", divider, 6, QStringLiteral("hello\n"), true, {QStringLiteral("\n---\n"), 5}},
        {"divider after a blank line", divider, 7, QStringLiteral("hello\n\n"), true, {QStringLiteral("---\n"), 4}},
        {"embed is inline", embed, 5, QStringLiteral("hello"), false, {QStringLiteral("![[]]"), 3}},
        {"no caret mark", QStringLiteral("abc"), 0, {}, false, {QStringLiteral("abc"), 3}},
        {"second mark stays", QStringLiteral("a|b|c"), 0, {}, false, {QStringLiteral("ab|c"), 1}},
        {"accent is one unit", QStringLiteral("\u00E9|"), 0, {}, false, {QStringLiteral("\u00E9"), 1}},
        {"emoji is two units", QStringLiteral("\U0001F600|x"), 0, {}, false, {QStringLiteral("\U0001F600x"), 2}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EditorInsertItem::placed(c.templ, c.location, c.text, c.isBlock), c.expected) << c.name;
}

TEST(EditorInsertItem, GeneratedTemplates)
{
    const EditorInsertItem::Placement tip = EditorInsertItem::parse(EditorInsertItem::calloutTemplate(QStringLiteral("tip")));
    EXPECT_EQ(tip.text, QStringLiteral("> [!tip] Tip\n> "));
    // The mark stood at the very end, so the caret is ready for typing inside the quote.
    EXPECT_EQ(tip.caretOffset, tip.text.size());
    EXPECT_EQ(EditorInsertItem::calloutTemplate({}), QStringLiteral("> [!] \n> |"));

    const EditorInsertItem::Placement tag = EditorInsertItem::parse(EditorInsertItem::tagTemplate(QStringLiteral("idea")));
    EXPECT_EQ(tag, (EditorInsertItem::Placement{QStringLiteral("#idea "), 6}));

    // The day in the system's zone, whatever zone the moment was given in.
    const QDateTime march = QDateTime(QDate(2025, 3, 1), QTime(12, 0)).toTimeZone(QTimeZone::utc());
    EXPECT_EQ(EditorInsertItem::todayTemplate(march), QStringLiteral("2025-03-01|"));
}

TEST(EditorInsertItem, CatalogueAndRawValues)
{
    for (EditorInsertItem item : EditorInsertItem::allCases())
        EXPECT_EQ(EditorInsertItem::fromRaw(item.rawValue()), item) << item.rawValue().toStdString();
    EXPECT_FALSE(EditorInsertItem::fromRaw(u"Link"));
    EXPECT_FALSE(EditorInsertItem::fromRaw(u""));

    QList<EditorInsertItem> flattened;
    for (const QList<EditorInsertItem> &group : EditorInsertItem::groups())
        flattened += group;
    // Compared in order, so the groups may not drop, repeat or rearrange an item.
    EXPECT_EQ(flattened, EditorInsertItem::allCases());

    // The three properties are independent: a table is a block without a template, while an
    // embedded note has a template but is inline. Names are collected in catalogue order, so
    // moving an item can change these lists.
    QStringList vaultOnly, blocks, templated;
    for (EditorInsertItem item : EditorInsertItem::allCases()) {
        if (item.vaultOnly())
            vaultOnly << item.rawValue();
        if (item.isBlock())
            blocks << item.rawValue();
        if (item.insertionTemplate())
            templated << item.rawValue();
    }
    EXPECT_EQ(vaultOnly, QStringList({"noteLink", "embedNote", "query", "tag"}));
    EXPECT_EQ(blocks, QStringList({"table", "callout", "divider", "equation", "diagram", "query", "definition"}));
    EXPECT_EQ(templated, QStringList({"divider", "equation", "diagram", "embedNote", "query", "definition"}));
    EXPECT_EQ(EditorInsertItem(EditorInsertItem::link).title(), QStringLiteral("Add Link\u2026"));
}

TEST(EditorViewMode, DerivedValues)
{
    QStringList labels, keys;
    for (EditorViewMode mode : EditorViewMode::allCases()) {
        labels << mode.label();
        keys << mode.menuKey();
        // Line numbers and a monospaced font go together in every mode.
        EXPECT_EQ(mode.showsLineNumbers(), mode.isMonospaced());
    }
    EXPECT_EQ(labels, QStringList({"Write", "Read", "Source"}));
    EXPECT_EQ(keys, QStringList({"1", "2", "3"}));
    EXPECT_TRUE(EditorViewMode(EditorViewMode::source).isMonospaced());
    EXPECT_FALSE(EditorViewMode(EditorViewMode::write).isMonospaced());
}
