// Whole documents typed into the rich writing view as varne-write hosts it (objects shown, the
// list keys on), every key a real key event into the shown window;
// what the tool's Ctrl+S writes must be exactly the document.
#include "WritingHost.h"
#include "WriterTyping.h"

#include "VarneEditorKit/WritingTextView.h"

#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Types the document into a fresh window and answers where the saved text differs from it
// (empty when it is the same).
QString typeAndSave(const WriterTyping::Document &document)
{
    QTemporaryDir folder;
    QMainWindow window;
    auto *view = new MarkdownWritingView(VarneWrite::style(), &window);
    window.setCentralWidget(view);
    VarneWrite::host(view, QDir(folder.path()));
    // The prose paragraph rule is a writing mode (Return makes a new paragraph, so a line of its
    // own cannot be typed); the writer types Markdown with it switched off in the tool's bar.
    view->setParagraphRule(std::nullopt);
    window.resize(900, 700);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return QStringLiteral("no window");
    view->focus();
    WriterTyping::type({view->textView(), [view] { return view->text(); },
                        [view] { return view->sourceSelectedRange().location; }},
                       document.text);
    // The tool saves the view's source as UTF-8.
    const QString saved = QString::fromUtf8(view->text().toUtf8());
    return WriterTyping::firstDifference(document.text, saved);
}

} // namespace

TEST(VarneWriteTyping, OwnDocuments)
{
    const auto documents = WriterTyping::ownDocuments();
    ASSERT_FALSE(documents.isEmpty());
    for (const auto &document : documents)
        EXPECT_EQ(typeAndSave(document), QString()) << qPrintable(document.name);
}

TEST(VarneWriteTyping, RealFiles)
{
    for (const auto &document : WriterTyping::realDocuments())
        EXPECT_EQ(typeAndSave(document), QString()) << qPrintable(document.name);
}
