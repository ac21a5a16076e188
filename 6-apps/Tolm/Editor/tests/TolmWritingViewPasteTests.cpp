#include "TolmEditorFixture.h"

#include "Tolm/Editor/TolmTextView.h"

#include "VarneEditorKit/WritingView/MarkdownWritingView.h"
#include "VarneEditorKit/WritingView/WritingTextView.h"

#include "Platform/FontPoints.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

// What the rich writing view copies pastes into the editor as the Markdown it stands for, not as
// the readable text (bullets, numbers) that plain-text targets get.
TEST(TolmTextViewPaste, MarkdownCopiedFromTheWritingViewComesBackAsMarkdown)
{
    MarkdownWritingStyle style;
    style.bodyFont = FontPoints::make(QStringLiteral("DejaVu Sans"), 15);
    style.measure = 600;
    style.typesetsBlocks = true;
    MarkdownWritingView writing(style);
    const QString markdown = QStringLiteral("- One\n- **Two**\n\n***\n\nA note[^1].\n\n[^1]: Said.");
    writing.setText(markdown);
    writing.textView()->setSelectedRange({0, markdown.size()});
    writing.textView()->copySelection();
    ASSERT_NE(QApplication::clipboard()->text(), markdown);

    for (const EditorViewMode mode : {EditorViewMode::write, EditorViewMode::source}) {
        TolmEditorFixture f(QString(), mode);
        QTest::keyClick(&f.view(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(f.view().text(), markdown);
    }
}
