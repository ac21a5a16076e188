#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/WritingView/MarkdownWritingView.h"
#include "VarneEditorKit/WritingView/WritingAccessibility.h"
#include "VarneEditorKit/WritingView/WritingTextView.h"

#include "Platform/FontPoints.h"

#include <QAccessible>

#include <gtest/gtest.h>

#include "WritingTestStyle.h"

TEST(WritingAccessibility, ObjectsAreReadAsLabelledGraphicsInTheSpokenText)
{
    // The general editor's factory is there too; the writing view's answers for its text view.
    EditorAccessibility::install();
    MarkdownWritingView view(testWritingStyle());
    view.resize(700, 500);
    view.show();
    view.setRichObjectAttachment([](const MarkdownRichProjection::Object &object) {
        QImage picture(60, 30, QImage::Format_ARGB32);
        picture.fill(Qt::gray);
        if (object.kind == MarkdownRichProjection::Kind::table)
            picture.setText(QStringLiteral("Description"), QStringLiteral("Table"));
        return std::optional(picture);
    });
    view.setText(QStringLiteral("Some **bold** words.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nAfter $$x^2$$ it."));
    view.setRichProjectionEnabled(true);

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view.textView());
    ASSERT_TRUE(accessible);
    auto *writing = dynamic_cast<WritingAccessibleText *>(accessible);
    ASSERT_TRUE(writing);
    const QString spoken = accessible->text(QAccessible::Value);
    const QString object(QChar(MarkdownRichProjection::objectCharacter));
    // Hidden markers are not read; the table and the unlabelled equation stand as object characters.
    EXPECT_EQ(spoken, QStringLiteral("Some bold words.\n\n") + object + QStringLiteral("\n\nAfter ") + object
                          + QStringLiteral(" it."));

    // Only the labelled object is an element, tied to its character.
    ASSERT_EQ(accessible->childCount(), 1);
    QAccessibleInterface *table = accessible->child(0);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->role(), QAccessible::Graphic);
    EXPECT_EQ(table->text(QAccessible::Name), QStringLiteral("Table"));
    EXPECT_EQ(table->text(QAccessible::Help), QStringLiteral("Double-click or press Return to edit"));
    EXPECT_EQ(table->parent(), accessible);
    EXPECT_EQ(accessible->indexOfChild(table), 0);
    EXPECT_EQ(accessible->child(0), table); // the same element while the object stays
    EXPECT_EQ(writing->childOffset(0), spoken.indexOf(object));
    EXPECT_EQ(table->rect().width(), 60); // as wide as its picture
    EXPECT_EQ(accessible->childAt(table->rect().center().x(), table->rect().center().y()), table);

    view.setText(QStringLiteral("No objects."));
    EXPECT_EQ(accessible->childCount(), 0);
    EXPECT_FALSE(table->isValid());
}

TEST(MarkdownWritingView, TypingIndentOfANewBookParagraphFollowsTheLineBefore)
{
    struct Case {
        const char *name;
        QString text;
        double indent;
    };
    const Case cases[] = {
        {"after a prose paragraph", QStringLiteral("It was a dark and stormy night.\n"), 27},
        {"after a backslash break", QStringLiteral("It was a dark and stormy night.\\\n"), 0},
        {"after two spaces", QStringLiteral("It was a dark and stormy night.  \n"), 0},
        {"after a heading", QStringLiteral("# Chapter\n"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MarkdownWritingStyle style = testWritingStyle(18);
        style.bookParagraphs = true;
        MarkdownWritingView view(style);
        view.setText(c.text);
        view.textView()->setSelectedRange({c.text.size(), 0}); // the caret moving there aligns it
        const TextAttributes &typing = view.textView()->typingAttributes;
        ASSERT_TRUE(typing.contains(AttributeKey::paragraphStyle));
        EXPECT_EQ(typing.value(AttributeKey::paragraphStyle).value<ParagraphStyle>().firstLineHeadIndent, c.indent);
        EXPECT_EQ(typing.value(AttributeKey::font).value<QFont>(), style.bodyFont);
        // The caret on the empty last line stands at that indent.
        const EditorLayoutManager *layout = view.textView()->layoutManager();
        EXPECT_NEAR(layout->caretRect(c.text.size()).left() - layout->caretRect(0).left(), c.indent, 0.5);
    }

    // Only at the very end of a text that ends with a line feed.
    MarkdownWritingStyle style = testWritingStyle(18);
    style.bookParagraphs = true;
    MarkdownWritingView view(style);
    view.setText(QStringLiteral("It was a dark and stormy night."));
    view.textView()->typingAttributes.clear();
    view.textView()->setSelectedRange({31, 0});
    view.alignTypingIndent(view.text());
    EXPECT_TRUE(view.textView()->typingAttributes.isEmpty());

    // Without book paragraphs the empty last line starts at the margin again.
    view.setText(QStringLiteral("It was a dark and stormy night.\n"));
    view.textView()->setSelectedRange({32, 0});
    ASSERT_TRUE(view.textView()->layoutManager()->trailingParagraphStyle());
    style.bookParagraphs = false;
    view.setStyle(style);
    EXPECT_FALSE(view.textView()->layoutManager()->trailingParagraphStyle());
}

TEST(WritingAccessibility, SpokenTextReadsDrawnGlyphsAndSceneBreaks)
{
    MarkdownWritingStyle style = testWritingStyle();
    style.rendersMarkdown = true;
    style.typesetsBlocks = true;
    MarkdownWritingView view(style);
    view.resize(700, 500);
    view.show();
    const QString source = QStringLiteral("- item\n\n> [!note] Callout\n\nWord[^1].\n\n* * *\n\nMore.\n\n[^1]: The note.");
    view.setText(source);
    WritingTextView *text = view.textView();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(text);
    ASSERT_TRUE(accessible);
    const QString spoken = accessible->text(QAccessible::Value);
    // What is drawn in place of hidden markers is read: the bullet, the callout's glyph, the
    // footnote's number, the scene break.
    EXPECT_EQ(spoken, text->displayProjection({0, source.size()}).text);
    EXPECT_TRUE(spoken.startsWith(QStringLiteral("\u2022 item\n\n")));
    EXPECT_TRUE(spoken.contains(QStringLiteral("Word1.\n\nScene break\n\nMore.")));
    // Offsets follow that text both ways.
    QAccessibleTextInterface *reading = accessible->textInterface();
    ASSERT_TRUE(reading);
    text->setSelectedRange({source.indexOf(u"Callout"), 0});
    EXPECT_EQ(reading->cursorPosition(), spoken.indexOf(u"Callout"));
    reading->setCursorPosition(int(spoken.indexOf(u"More")));
    EXPECT_EQ(text->selectedRange().location, source.indexOf(u"More"));
}
