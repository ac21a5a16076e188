/*
 * Checks that assistive technology is given the text as drawn rather than the raw Markdown, and
 * that caret and selection offsets are translated between the two in both directions. Showing the
 * markers switches the same interface back to the raw text.
 */
#include "EditorLayoutFixture.h"

#include "VarneEditorKit/TextView/EditorAccessibility.h"
#include "VarneEditorKit/TextView/EditorAccessibilityProjection.h"

#include <QAccessible>

#include <gtest/gtest.h>

TEST(EditorAccessibility, SpeaksTheVisibleProjection)
{
    EditorAccessibility::install();
    EditorLayoutFixture f;
    const QString text = QStringLiteral("## Title\n\nSome **bold** words.\n\n- one\n- two\n\n---\n");
    f.setMarkdown(text);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(f.edit.get());
    ASSERT_NE(accessible, nullptr);
    QAccessibleTextInterface *spoken = accessible->textInterface();
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);

    const QString expected = *EditorAccessibilityProjection::string({0, text.size()}, text, f.store());
    EXPECT_EQ(spoken->text(0, spoken->characterCount()), expected);
    EXPECT_EQ(accessible->text(QAccessible::Value), expected);
    // The literal pins the projection itself; the comparisons above only show that the interface
    // agrees with it.
    EXPECT_EQ(expected, QStringLiteral("Title\n\nSome bold words.\n\n• one\n• two\n\nDivider\n"));

    // The caret and the selection count in the spoken text.
    f.edit->setSelectedRange({text.indexOf(QStringLiteral("bold")), 0});
    // "bold" starts at 17 in the Markdown but at 12 in the spoken text, as "## " and "**" are not
    // spoken.
    EXPECT_EQ(spoken->cursorPosition(), expected.indexOf(QStringLiteral("bold")));
    f.edit->setSelectedRange({text.indexOf(QStringLiteral("one")), 3});
    int start = 0, end = 0;
    spoken->selection(0, &start, &end);
    EXPECT_EQ(expected.mid(start, end - start), QStringLiteral("one"));
    spoken->setCursorPosition(int(expected.indexOf(QStringLiteral("words"))));
    // The way back: spoken offset 17 must land on 24 in the Markdown, past both pairs of
    // asterisks.
    EXPECT_EQ(f.edit->selectedRange(), (TextRange{text.indexOf(QStringLiteral("words")), 0}));

    // With the markers shown the raw text is read.
    f.layout().setHidesMarkers(false);
    EXPECT_EQ(spoken->text(0, spoken->characterCount()), text);
    f.layout().setHidesMarkers(true);
}
