// Whole documents typed into the application's window as a writer types them, in Write and
// Source mode, then saved with Ctrl+S: the file must hold exactly the document. Then the same
// documents edited as a writer edits them (WriterTyping::edit).
#include "Tolm/Window/TolmContentView.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/App/TolmDocumentWindow.h"
#include "Tolm/Editor/TolmEditor.h"
#include "Tolm/Editor/TolmTextView.h"

#include "Platform/UserDefaults.h"
#include "TestSupport.h"
#include "TolmTestWindows.h"
#include "WriterTyping.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString modeKey = QStringLiteral("tolm.mode");
const QString smartKey = QStringLiteral("tolm.smartPunctuation");

class TolmWriterTyping : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::standard().remove(modeKey);
        UserDefaults::standard().remove(smartKey);
        openDocumentWindowsUnprompted(controller);
    }
    void TearDown() override
    {
        controller.closeAll();
        discardTolmWindows();
        UserDefaults::standard().remove(modeKey);
        UserDefaults::standard().remove(smartKey);
    }

    // Types the document into a fresh window over an empty file, saves with Ctrl+S and answers
    // where the file differs from the document (empty when it is the same).
    QString typeAndSave(const WriterTyping::Document &document, const QString &mode)
    {
        UserDefaults::standard().setValue(modeKey, mode);
        const QString path = folder.filePath(QStringLiteral("typed-%1.md").arg(++count));
        TestSupport::writeFile(path, {});
        auto opened = controller.openDocument(path);
        if (!opened)
            return QStringLiteral("could not open %1").arg(path);
        auto *window = qobject_cast<TolmDocumentWindow *>(controller.windowFor(*opened));
        if (!window || !QTest::qWaitForWindowExposed(window))
            return QStringLiteral("no window");
        TolmTextView *view = window->contentView()->editor()->textView();
        window->activateWindow();
        view->setFocus();
        const QString strayed = WriterTyping::type(
            {view, [view] { return view->text(); }, [view] { return view->selectedRange().location; }}, document.text);
        QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
        const QString saved = QString::fromUtf8(TestSupport::readFile(path));
        controller.closeAll();
        discardTolmWindows();
        const QString difference = WriterTyping::firstDifference(document.text, saved);
        return difference.isEmpty() ? difference : difference + u'\n' + strayed;
    }

    // Opens the document in a fresh window and runs the editing sessions over it; answers what did
    // not hold.
    QStringList editSessions(const WriterTyping::Document &document, const QString &mode)
    {
        UserDefaults::standard().setValue(modeKey, mode);
        const QString path = folder.filePath(QStringLiteral("edited-%1.md").arg(++count));
        TestSupport::writeFile(path, document.text.toUtf8());
        auto opened = controller.openDocument(path);
        if (!opened)
            return {QStringLiteral("could not open %1").arg(path)};
        auto *window = qobject_cast<TolmDocumentWindow *>(controller.windowFor(*opened));
        if (!window || !QTest::qWaitForWindowExposed(window))
            return {QStringLiteral("no window")};
        TolmTextView *view = window->contentView()->editor()->textView();
        window->activateWindow();
        view->setFocus();
        const QStringList failures = WriterTyping::edit(
            {view, [view] { return view->text(); }, [view] { return view->selectedRange().location; },
             [view] {
                 const TextRange range = view->selectedRange();
                 return std::pair{range.location, range.end()};
             }},
            document.text);
        controller.closeAll();
        discardTolmWindows();
        return failures;
    }

    TolmDocumentController controller;
    QTemporaryDir folder;
    int count = 0;
};

} // namespace

TEST_F(TolmWriterTyping, OwnDocumentsInWriteAndSource)
{
    const auto documents = WriterTyping::ownDocuments();
    ASSERT_FALSE(documents.isEmpty());
    for (const QString mode : {QStringLiteral("write"), QStringLiteral("source")}) {
        for (const auto &document : documents) {
            const QString difference = typeAndSave(document, mode);
            EXPECT_TRUE(difference.isEmpty()) << qPrintable(mode) << " " << qPrintable(document.name) << ": "
                                              << qPrintable(difference);
        }
    }
}

TEST_F(TolmWriterTyping, RealFilesInWriteAndSource)
{
    // Straight quotes and double hyphens of these files are what their writers meant: smart
    // punctuation, which would curl them, is off here (the own documents type with it on).
    UserDefaults::standard().setValue(smartKey, false);
    const auto documents = WriterTyping::realDocuments();
    for (const auto &document : documents) {
        const QString difference = typeAndSave(document, QStringLiteral("source"));
        EXPECT_TRUE(difference.isEmpty()) << "source " << qPrintable(document.name) << ": " << qPrintable(difference);
    }
    // Write mode writes paragraphs: a file's wrapped lines are typed as the paragraphs they are.
    for (const auto &document : documents) {
        const std::optional<QString> paragraphs = WriterTyping::paragraphForm(document.text);
        if (!paragraphs)
            continue;
        const QString difference = typeAndSave({document.name, *paragraphs}, QStringLiteral("write"));
        EXPECT_TRUE(difference.isEmpty()) << "write " << qPrintable(document.name) << ": " << qPrintable(difference);
    }
}

TEST_F(TolmWriterTyping, EditingSessionsInWriteAndSource)
{
    const auto documents = WriterTyping::editingDocuments();
    ASSERT_FALSE(documents.isEmpty());
    for (const QString &mode : {QStringLiteral("write"), QStringLiteral("source")}) {
        for (const auto &document : documents) {
            const QStringList failures = editSessions(document, mode);
            EXPECT_TRUE(failures.isEmpty()) << qPrintable(mode) << " " << qPrintable(document.name) << ":\n"
                                            << qPrintable(failures.join(u'\n'));
        }
    }
}
