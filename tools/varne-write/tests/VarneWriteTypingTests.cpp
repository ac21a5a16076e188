// Whole documents typed into the rich writing view as varne-write hosts it (objects and pictures
// shown), every key a real key event into the shown window; what the tool's Ctrl+S writes must be
// exactly the document. The host's list keys are on, as the tool runs; the prose paragraph rule,
// which writes paragraphs rather than lines, is switched off as the tool's bar does.
#include "WritingHost.h"
#include "WriterTyping.h"

#include "VarneEditorKit/Attributes/TextAttributeKeys.h"
#include "VarneEditorKit/WritingView/WritingTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Opens a fresh window, lets `write` type into it and answers the text the tool would save, or
// none without a window.
std::optional<QString> writeAndSave(const std::function<void(MarkdownWritingView *)> &write)
{
    QTemporaryDir folder;
    QMainWindow window;
    auto *view = new MarkdownWritingView(VarneWrite::style(), &window);
    window.setCentralWidget(view);
    VarneWrite::host(view, QDir(folder.path()));
    // The prose paragraph rule writes paragraphs (Return starts a new one): the tool's bar
    // switches it off for Markdown written line by line.
    view->setParagraphRule(std::nullopt);
    window.resize(900, 700);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return std::nullopt;
    view->focus();
    write(view);
    // The tool saves the view's source as UTF-8.
    return QString::fromUtf8(view->text().toUtf8());
}

// Types the document into a fresh window and answers where the saved text differs from it
// (empty when it is the same).
std::string typeAndSave(const WriterTyping::Document &document)
{
    const std::optional<QString> saved = writeAndSave([&](MarkdownWritingView *view) {
        WriterTyping::type({view->textView(), [view] { return view->text(); },
                            [view] { return view->sourceSelectedRange().location; }},
                           document.text);
    });
    if (!saved)
        return "no window";
    return WriterTyping::firstDifference(document.text, *saved).toStdString();
}

// Presses the keys of `keys` as they stand, a line feed being Return, nothing taken back.
std::optional<QString> pressAndSave(const QString &keys)
{
    return writeAndSave([&](MarkdownWritingView *view) {
        for (const QChar key : keys)
            WriterTyping::typeCharacter(view->textView(), QString(key));
    });
}

// Opens the document in a fresh window and runs the editing sessions over it; answers what did
// not hold.
QStringList editSessions(const WriterTyping::Document &document)
{
    QStringList failures{QStringLiteral("no window")};
    writeAndSave([&](MarkdownWritingView *view) {
        view->setText(document.text);
        failures = WriterTyping::edit({view->textView(), [view] { return view->text(); },
                                       [view] { return view->sourceSelectedRange().location; },
                                       [view] {
                                           const TextRange range = view->sourceSelectedRange();
                                           return std::pair{range.location, range.end()};
                                       },
                                       // The plain text is the readable form; the view's paste
                                       // takes the Markdown behind it from its own type.
                                       [] {
                                           return WritingPasteboard::renderedSource(QApplication::clipboard()->mimeData())
                                               .value_or(QString());
                                       }},
                                      document.text);
    });
    return failures;
}

} // namespace

TEST(VarneWriteTyping, OwnDocuments)
{
    const auto documents = WriterTyping::ownDocuments();
    ASSERT_FALSE(documents.isEmpty());
    for (const auto &document : documents)
        EXPECT_EQ(typeAndSave(document), std::string()) << qPrintable(document.name);
}

TEST(VarneWriteTyping, RealFiles)
{
    for (const auto &document : WriterTyping::realDocuments())
        EXPECT_EQ(typeAndSave(document), std::string()) << qPrintable(document.name);
}

TEST(VarneWriteTyping, EditingSessions)
{
    const auto documents = WriterTyping::editingDocuments();
    ASSERT_FALSE(documents.isEmpty());
    for (const auto &document : documents) {
        const QStringList failures = editSessions(document);
        EXPECT_TRUE(failures.isEmpty()) << qPrintable(document.name) << ":\n" << qPrintable(failures.join(u'\n'));
    }
}

// The host's list keys end an empty item inside a quote as at the top level, and leave a YAML
// list in front matter to the writer.
TEST(VarneWriteTyping, ListKeysInQuotesAndFrontMatter)
{
    const auto saved = [](const QString &keys) { return pressAndSave(keys).value_or(QStringLiteral("no window")).toStdString(); };
    EXPECT_EQ(saved(QStringLiteral("> - a\n\n\nb")), "> - a\n\nb");
    EXPECT_EQ(saved(QStringLiteral("---\ntags:\n  - a\n  - b\ntitle: x\n---")), "---\ntags:\n  - a\n  - b\ntitle: x\n---");
}

TEST(VarneWritePictures, APictureIsDrawnFromTheFileOrAsItsDescription)
{
    QTemporaryDir folder;
    QImage blue(160, 80, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(folder.filePath(QStringLiteral("pic.png"))));
    MarkdownWritingView view(VarneWrite::style());
    VarneWrite::host(&view, QDir(folder.path()));
    view.resize(900, 700);
    const QString text = QStringLiteral("First.\n\n![A blue box](pic.png)\n\n![A red circle](missing.png)\n");
    view.setText(text);
    const QList<MarkdownRichProjection::Object> objects = view.richProjection()->objects();
    ASSERT_EQ(objects.size(), 2);
    WritingTextView *shown = view.textView();
    const auto picture = [&](qsizetype i) {
        return shown->attributes().value<QImage>(TextAttributeKey::varneBlockImage, objects[i].displayRange.location);
    };
    ASSERT_TRUE(picture(0));
    EXPECT_EQ(picture(0)->deviceIndependentSize(), QSizeF(160, 80));
    EXPECT_EQ(picture(0)->pixelColor(picture(0)->width() / 2, picture(0)->height() / 2), QColor(Qt::blue));
    ASSERT_TRUE(picture(1));
    EXPECT_GT(picture(1)->deviceIndependentSize().width(), 0);
    EXPECT_EQ(shown->richObjectAccessibilityLabels.value(objects[1].displayRange.location),
              QStringLiteral("Picture: A red circle"));

    // Backspace after a picture takes it whole, as one step the writer sees and can undo.
    view.setSourceSelectedRange({objects[1].sourceRange.end(), 0});
    QTest::keyClick(shown, Qt::Key_Backspace);
    EXPECT_EQ(view.text(), QStringLiteral("First.\n\n![A blue box](pic.png)\n\n\n"));
    QTest::keyClick(shown, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(view.text(), text);
}
