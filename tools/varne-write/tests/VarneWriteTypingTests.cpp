// Whole documents typed into the rich writing view as varne-write hosts it (objects shown, the
// list keys and the prose paragraph rule on; the rule switched off for Markdown typed line by
// line), every key a real key event into the shown window; what the tool's Ctrl+S writes must be
// exactly the document.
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
std::string typeAndSave(const WriterTyping::Document &document, bool paragraphRule)
{
    QTemporaryDir folder;
    QMainWindow window;
    auto *view = new MarkdownWritingView(VarneWrite::style(), &window);
    window.setCentralWidget(view);
    VarneWrite::host(view, QDir(folder.path()));
    // The prose paragraph rule writes paragraphs (Return starts a new one): the tool's bar
    // switches it off for Markdown written line by line.
    if (!paragraphRule)
        view->setParagraphRule(std::nullopt);
    window.resize(900, 700);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return "no window";
    view->focus();
    WriterTyping::type({view->textView(), [view] { return view->text(); },
                        [view] { return view->sourceSelectedRange().location; }},
                       document.text);
    // The tool saves the view's source as UTF-8.
    const QString saved = QString::fromUtf8(view->text().toUtf8());
    return WriterTyping::firstDifference(document.text, saved).toStdString();
}

} // namespace

TEST(VarneWriteTyping, OwnDocuments)
{
    const auto documents = WriterTyping::ownDocuments();
    ASSERT_FALSE(documents.isEmpty());
    for (const bool rule : {true, false}) {
        for (const auto &document : documents)
            EXPECT_EQ(typeAndSave(document, rule), std::string()) << (rule ? "paragraphs " : "lines ") << qPrintable(document.name);
    }
}

TEST(VarneWriteTyping, RealFiles)
{
    const auto documents = WriterTyping::realDocuments();
    for (const auto &document : documents)
        EXPECT_EQ(typeAndSave(document, false), std::string()) << "lines " << qPrintable(document.name);
    // With the paragraph rule a file's wrapped lines are typed as the paragraphs they are.
    for (const auto &document : documents) {
        if (const std::optional<QString> paragraphs = WriterTyping::paragraphForm(document.text)) {
            EXPECT_EQ(typeAndSave({document.name, *paragraphs}, true), std::string()) << "paragraphs " << qPrintable(document.name);
        }
    }
}
