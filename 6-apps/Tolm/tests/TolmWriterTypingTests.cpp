// Whole documents typed into the application's window as a writer types them, in Write and
// Source mode, then saved with Ctrl+S: the file must hold exactly the document. Then the same
// documents edited as a writer edits them (WriterTyping::edit). Both again under each writing
// option that changes painting, scrolling or keys.
#include "Tolm/Window/TolmContentView.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/App/TolmDocumentWindow.h"
#include "Tolm/Editor/TolmEditor.h"
#include "Tolm/Editor/TolmTextView.h"

#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorInsertItem.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"
#include "VarneEditorKit/TextView/HiddenMarkCaret.h"

#include "Platform/UserDefaults.h"
#include "TestSupport.h"
#include "TolmTestWindows.h"
#include "TolmWritingOptions.h"
#include "WriterTyping.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPaintEvent>
#include <QRegion>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <variant>

namespace {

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

    // Opens a fresh window in `mode` over a file holding `text` (empty unless given), with
    // `option` on when given, lets `write` type into its text view, saves with Ctrl+S and answers
    // the file, or why there is none.
    std::variant<QString, std::string> writeAndSave(const QString &mode, const std::function<void(TolmTextView *)> &write,
                                                    const TolmWritingOption *option = nullptr, const QString &text = {})
    {
        UserDefaults::standard().setValue(modeKey, mode);
        if (option)
            option->store();
        const QString path = folder.filePath(QStringLiteral("typed-%1.md").arg(++count));
        currentPath = path;
        TestSupport::writeFile(path, text.toUtf8());
        auto opened = controller.openDocument(path);
        if (!opened)
            return "could not open " + path.toStdString();
        auto *window = qobject_cast<TolmDocumentWindow *>(controller.windowFor(*opened));
        if (!window || !QTest::qWaitForWindowExposed(window))
            return std::string("no window");
        TolmTextView *view = window->contentView()->editor()->textView();
        window->activateWindow();
        view->setFocus();
        if (option)
            option->enter(*window, *view);
        write(view);
        QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
        const QString saved = QString::fromUtf8(TestSupport::readFile(path));
        controller.closeAll();
        discardTolmWindows();
        if (option)
            option->clear();
        return saved;
    }

    // Types the document into a fresh window over an empty file, saves with Ctrl+S and answers
    // the file, or why there is none; `strayed` tells where the typing first went astray.
    std::variant<QString, std::string> typed(const WriterTyping::Document &document, const QString &mode,
                                             const TolmWritingOption *option = nullptr, QString *strayed = nullptr)
    {
        return writeAndSave(mode, [&](TolmTextView *view) {
            const QString astray = WriterTyping::type(
                {view, [view] { return view->text(); }, [view] { return view->selectedRange().location; }}, document.text);
            if (strayed)
                *strayed = astray;
        }, option);
    }

    // Types the document into a fresh window over an empty file, saves with Ctrl+S and answers
    // where the file differs from the document (empty when it is the same).
    QString typeAndSave(const WriterTyping::Document &document, const QString &mode)
    {
        QString strayed;
        const auto saved = typed(document, mode, nullptr, &strayed);
        if (const auto *failure = std::get_if<std::string>(&saved))
            return QString::fromStdString(*failure);
        const QString difference = WriterTyping::firstDifference(document.text, std::get<QString>(saved));
        return difference.isEmpty() ? difference : difference + u'\n' + strayed;
    }

    // Presses the keys of `keys` as they stand, a line feed being Return, with nothing taken
    // back, and answers where the saved file differs from `expected`.
    QString pressAndSave(const QString &keys, const QString &expected, const QString &mode)
    {
        const auto saved = writeAndSave(mode, [&](TolmTextView *view) {
            for (const QChar key : keys)
                WriterTyping::typeCharacter(view, QString(key));
        });
        if (const auto *failure = std::get_if<std::string>(&saved))
            return QString::fromStdString(*failure);
        return WriterTyping::firstDifference(expected, std::get<QString>(saved));
    }

    // Opens the document in a fresh window (with `option` on when given), runs the editing
    // sessions over it and saves with Ctrl+S; answers what did not hold, and the file in `saved`.
    QStringList editSessions(const WriterTyping::Document &document, const QString &mode,
                             const TolmWritingOption *option = nullptr, QString *saved = nullptr)
    {
        QStringList failures;
        const auto file = writeAndSave(mode, [&](TolmTextView *view) {
            failures = WriterTyping::edit(
                {view, [view] { return view->text(); }, [view] { return view->selectedRange().location; },
                 [view] {
                     const TextRange range = view->selectedRange();
                     return std::pair{range.location, range.end()};
                 }},
                document.text);
        }, option, document.text);
        if (const auto *failure = std::get_if<std::string>(&file))
            return {QString::fromStdString(*failure)};
        if (saved)
            *saved = std::get<QString>(file);
        return failures;
    }

    // Each printable character and a letter typed at every kind of place in one window (with
    // `option` on when given); answers what did not hold.
    QStringList typeIntoPlaces(const QString &mode, const WriterTyping::TypingRule &rule,
                               const TolmWritingOption *option = nullptr)
    {
        QStringList failures;
        const auto saved = writeAndSave(mode, [&](TolmTextView *view) {
            failures = WriterTyping::typeIntoPlaces(
                {view, [view] { return view->text(); }, [view] { return view->selectedRange().location; }},
                [view](const QString &text, qsizetype caret) { view->applyText(text, {caret, 0}); },
                [this, view] {
                    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
                    return QString::fromUtf8(TestSupport::readFile(currentPath));
                },
                rule,
                [view] {
                    if (view->slashMenu().isOpen())
                        view->closeSlashMenu();
                });
        }, option);
        if (const auto *failure = std::get_if<std::string>(&saved))
            failures.append(QString::fromStdString(*failure));
        return failures;
    }

    TolmDocumentController controller;
    QTemporaryDir folder;
    QString currentPath; // the file of the window writeAndSave opened last
    int count = 0;
};

} // namespace

TEST_F(TolmWriterTyping, OwnDocumentsInWriteAndSource)
{
    const auto documents = WriterTyping::ownDocuments();
    ASSERT_FALSE(documents.isEmpty());
    for (const QString &mode : {QStringLiteral("write"), QStringLiteral("source")}) {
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

// Shapes real documents have that the typing rules met wrongly, typed whole in both modes: spaced
// rules, code and HTML with quotes and double hyphens, an address with two hyphens, a list
// inside a quote, a list in front matter; and in Source, where the writer types lines, a table
// without outer pipes and an HTML block over several lines (Write makes paragraphs of them).
TEST_F(TolmWriterTyping, DocumentsOfEveryShapeTypeAsWritten)
{
    const QStringList bothModes{QStringLiteral("write"), QStringLiteral("source")};
    const struct {
        QString text;
        QStringList modes;
    } documents[] = {
        {QStringLiteral("Results:\n\na | b\n--|--\n1 | 2\n3 | 4\n\nAfter the table."), bothModes},
        {QStringLiteral("One part.\n\n* * *\n\nAnother part.\n\n_ _ _\n\nThe end."), bothModes},
        {QStringLiteral("Back up with:\n\n    tar -czf \"a b.tgz\" -- 'src'\n    cp \"/tmp/x\" --force\n\nDone."),
         bothModes},
        {QStringLiteral("<p align=\"center\">Say \"hi\" -- and 'bye'</p>\n\nVisit https://example.com/a--b today."),
         bothModes},
        {QStringLiteral("<div class=\"note\">\nSay \"hi\" -- and 'bye'\n</div>\n\nAfter it."), {QStringLiteral("source")}},
        {QStringLiteral("> - a\n> - b\n\nAfter the quote."), bothModes},
        {QStringLiteral("---\ntitle: It's mine\ntags:\n  - a\n  - b\nauthor: me\n---\n\nThe text."), bothModes},
    };
    for (const auto &document : documents) {
        for (const QString &mode : document.modes) {
            const QString difference = typeAndSave({QStringLiteral("shape"), document.text}, mode);
            EXPECT_TRUE(difference.isEmpty()) << qPrintable(mode) << ": " << qPrintable(difference);
        }
    }
}

// Keys pressed as they stand, nothing taken back: the file holds what they typed.
TEST_F(TolmWriterTyping, KeysGiveTheFileTheyType)
{
    const QStringList bothModes{QStringLiteral("write"), QStringLiteral("source")};
    const struct {
        QString keys;
        QString file;
        QStringList modes;
    } cases[] = {
        // Return after a row without a closing pipe is a new line; no typed cell goes.
        {QStringLiteral("a | b\n--|--\n1 | 2\n3 | 4"), QStringLiteral("a | b\n--|--\n1 | 2\n3 | 4"), bothModes},
        {QStringLiteral("* * *"), QStringLiteral("* * *"), bothModes},
        // The front matter's list is YAML: Return continues nothing there.
        {QStringLiteral("---\ntags:\n  - a\n  - b\ntitle: x\n---"), QStringLiteral("---\ntags:\n  - a\n  - b\ntitle: x\n---"),
         bothModes},
        // A quote after a slash closes.
        {QStringLiteral("Set path=\"/tmp/\" now."), QStringLiteral("Set path=\u201D/tmp/\u201D now."), bothModes},
        // An empty item inside a quote goes as one at the top level does.
        {QStringLiteral("> - a\n\n\nb"), QStringLiteral("> - a\n\nb"), {QStringLiteral("source")}},
        // Inside a quote Tab nests an item, and an empty nested item moves out a level before the
        // list ends, as at the top level.
        {QStringLiteral("> - a\n\tb\n\n\n\nc"), QStringLiteral("> - a\n>   - b\n\nc"), bothModes},
        // Text after the list's end in the quote is a paragraph, not more of the last item.
        {QStringLiteral("> - a\n\nc"), QStringLiteral("> - a\n>\n> c"), bothModes},
        // Code is literal: a slash there opens no menu, so Return is a new line.
        {QStringLiteral("```\nrm -rf /\nls\n```"), QStringLiteral("```\nrm -rf /\nls\n```"), bothModes},
        {QStringLiteral("~~~\ncd /\tx\n~~~"), QStringLiteral("~~~\ncd /\tx\n~~~"), bothModes},
        {QStringLiteral("$$\na /\nb\n$$"), QStringLiteral("$$\na /\nb\n$$"), {QStringLiteral("source")}},
        {QStringLiteral("---\npath: /\n---"), QStringLiteral("---\npath: /\n---"), bothModes},
        // A quote after an opening emphasis, highlight or strikethrough mark opens.
        {QStringLiteral("I said **\"just\"** so."), QStringLiteral("I said **\u201Cjust\u201D** so."), bothModes},
        {QStringLiteral("A _'b'_ ~~\"c\"~~"), QStringLiteral("A _\u2018b\u2019_ ~~\u201Cc\u201D~~"), {QStringLiteral("write")}},
    };
    for (const auto &c : cases) {
        for (const QString &mode : c.modes) {
            const QString difference = pressAndSave(c.keys, c.file, mode);
            EXPECT_TRUE(difference.isEmpty()) << qPrintable(mode) << ": " << qPrintable(difference);
        }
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

// Keys beside what Write hides or draws, in the shown window: a character typed after a closing
// fence is shown and Backspace takes it back; Backspace after a hidden fence line breaks no block;
// typing beside a drawn block and Backspace give the file back; two Backspaces after a drawn block
// remove it with its blank lines.
TEST_F(TolmWriterTyping, KeysBesideFencesDrawnBlocksAndHiddenMarkers)
{
    const auto end = [](TolmTextView *view) { QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier); };
    const auto backspace = [](TolmTextView *view, int times) {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(view, Qt::Key_Backspace);
    };
    const struct {
        const char *what;
        QString file;
        std::function<void(TolmTextView *)> keys;
        QString saved;
    } cases[] = {
        {"Q after a closing fence, then Backspace", QStringLiteral("```\nx\n```"),
         [&](TolmTextView *view) {
             end(view);
             WriterTyping::typeCharacter(view, QStringLiteral("Q"));
             const qsizetype q = view->text().indexOf(u'Q');
             EXPECT_FALSE(HiddenMarkCaret::isHidden(q, view->text(), view->attributes())) << "the Q is shown";
             backspace(view, 1);
         },
         QStringLiteral("```\nx\n```")},
        {"Backspace after an opening fence", QStringLiteral("Intro\n\n~~~\nx\n~~~\n\nEnd"),
         [&](TolmTextView *view) {
             view->setSelectedRange({view->text().indexOf(QStringLiteral("x\n")), 0});
             backspace(view, 1);
             WriterTyping::typeCharacter(view, QStringLiteral("y"));
         },
         QStringLiteral("Intro\ny\n~~~\nx\n~~~\n\nEnd")},
        {"Backspace on the blank line after a closing fence", QStringLiteral("Intro\n\n~~~\nx\n~~~\n\nEnd"),
         [&](TolmTextView *view) {
             view->setSelectedRange({view->text().indexOf(QStringLiteral("\nEnd")), 0});
             backspace(view, 1);
             WriterTyping::typeCharacter(view, QStringLiteral("y"));
         },
         QStringLiteral("Intro\n\n~~~\nxy\n~~~\n\nEnd")},
        {"Q after a display formula, then Backspace", QStringLiteral("A\n\n$$\nx\n$$"),
         [&](TolmTextView *view) {
             end(view);
             WriterTyping::typeCharacter(view, QStringLiteral("Q"));
             backspace(view, 1);
         },
         QStringLiteral("A\n\n$$\nx\n$$")},
        {"Q before a display formula, then Backspace", QStringLiteral("$$\nx\n$$\n\nB"),
         [&](TolmTextView *view) {
             QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
             WriterTyping::typeCharacter(view, QStringLiteral("Q"));
             backspace(view, 1);
         },
         QStringLiteral("$$\nx\n$$\n\nB")},
        {"two Backspaces after a display formula", QStringLiteral("A\n\n$$\nx\n$$"),
         [&](TolmTextView *view) {
             end(view);
             backspace(view, 2);
         },
         QStringLiteral("A")},
        {"two Backspaces after a formula between paragraphs", QStringLiteral("A\n\n$$\nx\n$$\n\nB"),
         [&](TolmTextView *view) {
             view->setSelectedRange({view->text().indexOf(u'B'), 0});
             backspace(view, 2);
         },
         QStringLiteral("A\n\nB")},
    };
    for (const auto &c : cases) {
        const auto saved = writeAndSave(QStringLiteral("write"), c.keys, nullptr, c.file);
        ASSERT_TRUE(std::holds_alternative<QString>(saved)) << c.what;
        EXPECT_EQ(std::get<QString>(saved), c.saved) << c.what;
    }
}


namespace {

void typeKeys(TolmTextView *view, const QString &keys)
{
    for (const QChar key : keys)
        WriterTyping::typeCharacter(view, QString(key));
}

void pressKey(TolmTextView *view, Qt::Key key, int times = 1, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    for (int i = 0; i < times; ++i)
        QTest::keyClick(view, key, modifiers);
}

// Whether the caret's place is the hidden source of a drawn picture.
bool isDrawn(TolmTextView *view, qsizetype at)
{
    const QString &text = view->text();
    if (!HiddenMarkCaret::isHidden(at, text, view->attributes()))
        return false;
    for (qsizetype i = at; i < text.size(); ++i) {
        if (view->attributes().has(TextAttributeKey::varneBlockImage, i))
            return true;
    }
    return false;
}

void insertBlock(EditorInsertItem::Value item)
{
    TolmTextView::sendAction(TolmTextAction::insertTemplate,
                             TolmTemplateInsertion{*EditorInsertItem(item).insertionTemplate(), true});
}

} // namespace

// Typing into text already there keeps every character where the writer typed it: a backslash
// at the end of a paragraph's last line is text, one at an inner line's end stays typed text
// while the writer goes on typing, and a formula typed into an inserted equation keeps its
// backslashes; Return on the last line of a block being typed adds a line inside it; Up and Down
// keep the column the writer started from across hidden markers, as in Source.
TEST_F(TolmWriterTyping, TypingIntoTextKeepsEveryCharacter)
{
    const auto home = [](TolmTextView *view) { pressKey(view, Qt::Key_Home, 1, Qt::ControlModifier); };
    const auto end = [](TolmTextView *view) { pressKey(view, Qt::Key_End, 1, Qt::ControlModifier); };
    const QStringList bothModes{QStringLiteral("write"), QStringLiteral("source")};
    const struct {
        const char *what;
        QString file;
        std::function<void(TolmTextView *)> keys;
        QString saved;
        QStringList modes;
    } cases[] = {
        {"a path at a paragraph's last line's end", QStringLiteral("para one\n\npara two\n"),
         [&](TolmTextView *view) {
             home(view);
             pressKey(view, Qt::Key_End);
             typeKeys(view, QStringLiteral(" C:\\Users\\me and $\\alpha$."));
         },
         QStringLiteral("para one C:\\Users\\me and $\\alpha$.\n\npara two\n"), bothModes},
        {"a path at an inner line's end", QStringLiteral("line one\nline two\n"),
         [&](TolmTextView *view) {
             home(view);
             pressKey(view, Qt::Key_End);
             typeKeys(view, QStringLiteral(" C:\\Windows"));
         },
         QStringLiteral("line one C:\\Windows\nline two\n"), bothModes},
        {"a backslash at an inner line's end, then Down and a letter", QStringLiteral("line one\nline two"),
         [&](TolmTextView *view) {
             home(view);
             pressKey(view, Qt::Key_End);
             typeKeys(view, QStringLiteral("\\"));
             pressKey(view, Qt::Key_Down);
             pressKey(view, Qt::Key_End);
             typeKeys(view, QStringLiteral("s"));
         },
         QStringLiteral("line one\\\nline twos"), bothModes},
        {"a backslash typed before a hidden break", QStringLiteral("line one\\\nline two"),
         [&](TolmTextView *view) {
             home(view);
             pressKey(view, Qt::Key_End);
             typeKeys(view, QStringLiteral("\\x"));
         },
         QStringLiteral("line one\\x\\\nline two"), {QStringLiteral("write")}},
        {"a formula typed into an inserted equation", QStringLiteral("Start"),
         [&](TolmTextView *view) {
             end(view);
             pressKey(view, Qt::Key_Return);
             insertBlock(EditorInsertItem::equation);
             typeKeys(view, QStringLiteral("a \\frac{1}{2}"));
         },
         QStringLiteral("Start\n\n$$\na \\frac{1}{2}\n$$"), {QStringLiteral("write")}},
        {"Return on a diagram's last line", QStringLiteral("Start"),
         [&](TolmTextView *view) {
             end(view);
             pressKey(view, Qt::Key_Return);
             insertBlock(EditorInsertItem::diagram);
             typeKeys(view, QStringLiteral("graph TD\nA --> B"));
             // The diagram draws (off the main thread) before the writer goes on.
             EXPECT_TRUE(QTest::qWaitFor([view] { return isDrawn(view, view->selectedRange().location); }))
                 << "the diagram was not drawn";
             typeKeys(view, QStringLiteral("\nx"));
         },
         QStringLiteral("Start\n\n```mermaid\ngraph TD\nA --> B\nx\n```"), {QStringLiteral("write")}},
        {"Return on a formula's last line", QStringLiteral("Start"),
         [&](TolmTextView *view) {
             end(view);
             pressKey(view, Qt::Key_Return);
             insertBlock(EditorInsertItem::equation);
             typeKeys(view, QStringLiteral("x^2\ny"));
         },
         QStringLiteral("Start\n\n$$\nx^2\ny\n$$"), {QStringLiteral("write")}},
        {"Return on a code block's last line", QStringLiteral("```\nls\n```"),
         [&](TolmTextView *view) {
             home(view);
             pressKey(view, Qt::Key_Down);
             pressKey(view, Qt::Key_End);
             typeKeys(view, QStringLiteral("\npwd"));
         },
         QStringLiteral("```\nls\npwd\n```"), bothModes},
        {"Down past a quote", QStringLiteral("Para one\n\n> quoted line\n\nPara two here"),
         [&](TolmTextView *view) {
             home(view);
             pressKey(view, Qt::Key_Down, 4);
             typeKeys(view, QStringLiteral("X"));
         },
         QStringLiteral("Para one\n\n> quoted line\n\nXPara two here"), {QStringLiteral("write")}},
        {"Down past a nested item", QStringLiteral("- one\n   - two\n- three\n- four"),
         [&](TolmTextView *view) {
             home(view);
             pressKey(view, Qt::Key_Down, 3);
             typeKeys(view, QStringLiteral("X"));
         },
         QStringLiteral("- one\n   - two\n- three\n- Xfour"), {QStringLiteral("write")}},
    };
    for (const auto &c : cases) {
        for (const QString &mode : c.modes) {
            const auto saved = writeAndSave(mode, c.keys, nullptr, c.file);
            ASSERT_TRUE(std::holds_alternative<QString>(saved)) << c.what;
            EXPECT_EQ(std::get<QString>(saved), c.saved) << mode.toStdString() << ": " << c.what;
        }
    }
}

namespace {

const TolmWritingOption &writingOption(const char *name)
{
    for (const TolmWritingOption &option : tolmWritingOptions()) {
        if (std::string_view(option.name) == name)
            return option;
    }
    return tolmWritingOptions().front();
}

// Waits until Write has drawn a diagram or formula of the text (Source hides and draws nothing).
void drawn(TolmTextView *view)
{
    const auto any = [view](const QString &key) {
        for (qsizetype i = 0; i < view->text().size(); ++i) {
            if (view->attributes().has(key, i))
                return true;
        }
        return false;
    };
    if ((!view->text().contains(QStringLiteral("```mermaid")) && !view->text().contains(QStringLiteral("$$")))
        || !any(TextAttributeKey::varneHiddenMarker))
        return;
    EXPECT_TRUE(QTest::qWaitFor([&] { return any(TextAttributeKey::varneBlockImage); })) << "nothing was drawn";
}

} // namespace

// Keys at the lines Write hides whole (a fence line, a setext underline), on the blank line
// between a heading and a drawn block or a paragraph and a table, and before a line's leading
// blank: the file holds what the writer sees typed, with the writing options that take keys or
// move the caret as with none, and as in Source where the keys reach the same place there.
TEST_F(TolmWriterTyping, KeysBesideHiddenLinesDrawnBlocksAndTables)
{
    const auto home = [](TolmTextView *view) {
        drawn(view);
        pressKey(view, Qt::Key_Home, 1, Qt::ControlModifier);
    };
    const auto end = [](TolmTextView *view) {
        drawn(view);
        pressKey(view, Qt::Key_End, 1, Qt::ControlModifier);
    };
    const QString fence = QStringLiteral("Run it:\n\n```sh\necho hi\n```\n\nDone.");
    const QString diagram = QStringLiteral("## The pipeline\n\n```mermaid\ngraph TD\nA --> B\n```");
    const QString formula = QStringLiteral("## The sum\n\n$$\nx^2\n$$");
    const QString table = QStringLiteral("Tomorrow we go to Shanghai.\n\n| a | b |\n|---|---|\n| 1 | 2 |");
    const QString setext = QStringLiteral("Title\n=====\n\nText here.");
    const QString setextTight = QStringLiteral("Title\n=====\nText here.");
    const auto typedBack = [](TolmTextView *view) {
        pressKey(view, Qt::Key_Down);
        typeKeys(view, QStringLiteral("Y\nW"));
        pressKey(view, Qt::Key_Backspace, 3);
        typeKeys(view, QStringLiteral("V"));
    };
    const QStringList write{QStringLiteral("write")};
    const QStringList bothModes{QStringLiteral("write"), QStringLiteral("source")};
    const struct {
        const char *what;
        QString file;
        std::function<void(TolmTextView *)> keys;
        QString saved;
        QStringList modes;
    } cases[] = {
        {"Down twice to a hidden opening fence line, End, typing", fence,
         [&](TolmTextView *view) {
             home(view);
             pressKey(view, Qt::Key_Down, 2);
             pressKey(view, Qt::Key_End);
             typeKeys(view, QStringLiteral("QX"));
         },
         QStringLiteral("Run it:\n\n```sh\necho hiQX\n```\n\nDone."), write},
        {"the same, then three Backspaces", fence,
         [&](TolmTextView *view) {
             home(view);
             pressKey(view, Qt::Key_Down, 2);
             pressKey(view, Qt::Key_End);
             typeKeys(view, QStringLiteral("QX"));
             pressKey(view, Qt::Key_Backspace, 3);
         },
         QStringLiteral("Run it:\n\n```sh\necho h\n```\n\nDone."), write},
        {"Up from a code block's first line", fence,
         [&](TolmTextView *view) {
             home(view);
             pressKey(view, Qt::Key_Down, 2);
             pressKey(view, Qt::Key_Up);
             typeKeys(view, QStringLiteral("Y"));
         },
         QStringLiteral("Run it:\nY\n```sh\necho hi\n```\n\nDone."), bothModes},
        {"typing taken back on the blank line above a diagram", diagram,
         [&](TolmTextView *view) {
             home(view);
             typedBack(view);
         },
         QStringLiteral("## The pipeline\nV\n```mermaid\ngraph TD\nA --> B\n```"), bothModes},
        {"typing taken back on the blank line above a formula", formula,
         [&](TolmTextView *view) {
             home(view);
             typedBack(view);
         },
         QStringLiteral("## The sum\nV\n$$\nx^2\n$$"), bothModes},
        {"Backspace on the blank line above a table", table,
         [&](TolmTextView *view) {
             home(view);
             pressKey(view, Qt::Key_Down);
             typeKeys(view, QStringLiteral("QeZX"));
             pressKey(view, Qt::Key_Backspace);
         },
         QStringLiteral("Tomorrow we go to Shanghai.\nQeZ\n| a | b |\n|---|---|\n| 1 | 2 |"), bothModes},
        {"a list item typed before a line's leading blank", QStringLiteral(" for leaks, and 28 days."),
         [&](TolmTextView *view) {
             home(view);
             pressKey(view, Qt::Key_Home);
             typeKeys(view, QStringLiteral("- item"));
         },
         QStringLiteral("- item for leaks, and 28 days."), bothModes},
        {"Down from a setext title", setext,
         [&](TolmTextView *view) {
             home(view);
             pressKey(view, Qt::Key_Down);
             typeKeys(view, QStringLiteral("X"));
         },
         QStringLiteral("Title\n=====\nX\nText here."), write},
        {"Down from a setext title to the text under it", setextTight,
         [&](TolmTextView *view) {
             home(view);
             pressKey(view, Qt::Key_Down);
             typeKeys(view, QStringLiteral("X"));
         },
         QStringLiteral("Title\n=====\nXText here."), write},
        {"Up to a setext title", setextTight,
         [&](TolmTextView *view) {
             end(view);
             pressKey(view, Qt::Key_Home);
             pressKey(view, Qt::Key_Up);
             typeKeys(view, QStringLiteral("X"));
         },
         QStringLiteral("XTitle\n=====\nText here."), write},
    };
    for (const char *optionName : {"defaults", "focus", "vimInsert", "typewriterInFocus"}) {
        const TolmWritingOption &option = writingOption(optionName);
        for (const auto &c : cases) {
            for (const QString &mode : c.modes) {
                if (mode == u"source" && option.name != std::string_view("defaults"))
                    continue;
                const auto saved = writeAndSave(mode, c.keys, &option, c.file);
                ASSERT_TRUE(std::holds_alternative<QString>(saved)) << c.what;
                const QString difference = WriterTyping::firstDifference(c.saved, std::get<QString>(saved));
                EXPECT_TRUE(difference.isEmpty())
                    << optionName << " " << mode.toStdString() << ": " << c.what << "\n" << qPrintable(difference);
            }
        }
    }
}

// vim's motions and its insert points beside hidden markers rest where the arrow keys would: Esc
// then "i" at the end of a line that ends in a hidden closing marker types before the last
// character seen, and "w" passes over a hidden opening marker, so "x", "dw", "de" and "cw" act
// on the letters seen and keep or take the markers with them.
TEST_F(TolmWriterTyping, VimBesideHiddenMarkers)
{
    const auto vimKeys = [](const QString &keys) {
        return [keys](TolmTextView *view) {
            pressKey(view, Qt::Key_Home, 1, Qt::ControlModifier);
            for (const QChar key : keys) {
                if (key == u'⎋')
                    pressKey(view, Qt::Key_Escape);
                else
                    WriterTyping::typeCharacter(view, QString(key));
            }
        };
    };
    const struct {
        QString file;
        QString keys;
        QString saved;
    } cases[] = {
        {QStringLiteral("See [the site](http://x.org)"), QStringLiteral("A⎋iQ⎋"),
         QStringLiteral("See [the sitQe](http://x.org)")},
        {QStringLiteral("A **bold**"), QStringLiteral("A⎋iR⎋"), QStringLiteral("A **bolRd**")},
        {QStringLiteral("Run `make`"), QStringLiteral("A⎋iS⎋"), QStringLiteral("Run `makSe`")},
        {QStringLiteral("A **bold**"), QStringLiteral("A⎋aR⎋"), QStringLiteral("A **boldR**")},
        {QStringLiteral("A **bold** word"), QStringLiteral("wx"), QStringLiteral("A **old** word")},
        {QStringLiteral("A **bold** word"), QStringLiteral("wdw"), QStringLiteral("A word")},
        {QStringLiteral("A **bold** word"), QStringLiteral("wde"), QStringLiteral("A  word")},
        {QStringLiteral("A **bold** word"), QStringLiteral("wcwZ⎋"), QStringLiteral("A Z word")},
        {QStringLiteral("A **bold** word"), QStringLiteral("wlldw"), QStringLiteral("A **bo**word")},
        {QStringLiteral("A **bold** word"), QStringLiteral("wwbx"), QStringLiteral("A **old** word")},
        {QStringLiteral("A **bold** word"), QStringLiteral("eax⎋"), QStringLiteral("A **boldx** word")},
    };
    for (const char *optionName : {"vim", "vimInFocus"}) {
        const TolmWritingOption option{optionName, {{QStringLiteral("tolm.vimKeys"), true}},
                                       std::string_view(optionName) == "vimInFocus"};
        for (const auto &c : cases) {
            const auto saved = writeAndSave(QStringLiteral("write"), vimKeys(c.keys), &option, c.file);
            ASSERT_TRUE(std::holds_alternative<QString>(saved)) << qPrintable(c.keys);
            const QString difference = WriterTyping::firstDifference(c.saved, std::get<QString>(saved));
            EXPECT_TRUE(difference.isEmpty()) << optionName << " " << qPrintable(c.file) << " keys "
                                              << qPrintable(c.keys) << "\n" << qPrintable(difference);
        }
    }
}

namespace {

WriterTyping::Editor writerEditor(TolmTextView *view)
{
    return {view,
            [view] { return view->text(); },
            [view] { return view->selectedRange().location; },
            {},
            {},
            [view](qsizetype i) { return HiddenMarkCaret::isHidden(i, view->text(), view->attributes()); }};
}

} // namespace

// A letter typed at the start and the end of every line a writer reaches in a document of every
// block kind, then taken back with Backspace: it goes where the caret shows, and Backspace gives
// the document back, in Write with the options that take keys or move the caret and in Source.
TEST_F(TolmWriterTyping, EveryLineStartAndEndOfEveryBlockKind)
{
    const std::pair<const char *, QString> runs[] = {{"defaults", QStringLiteral("write")},
                                                     {"focus", QStringLiteral("write")},
                                                     {"vimInsert", QStringLiteral("write")},
                                                     {"typewriterInFocus", QStringLiteral("write")},
                                                     {"defaults", QStringLiteral("source")}};
    for (const auto &[optionName, mode] : runs) {
        QStringList failures;
        const auto saved = writeAndSave(mode, [&](TolmTextView *view) {
            failures = WriterTyping::typeAtLineEnds(writerEditor(view), [view](const QString &document) {
                view->applyText(document, {0, 0});
                drawn(view);
            }, WriterTyping::everyBlockKind());
        }, &writingOption(optionName));
        ASSERT_TRUE(std::holds_alternative<QString>(saved)) << std::get<std::string>(saved);
        EXPECT_TRUE(failures.isEmpty()) << optionName << " " << mode.toStdString() << ", " << failures.size()
                                        << " failures:\n" << qPrintable(failures.join(u'\n'));
    }
}

// vim's motions, then "i" or "a", a letter and Esc, at every place beside a hidden marker: the
// cursor rests on what shows and the letter goes where the arrow keys would put it.
TEST_F(TolmWriterTyping, VimMotionsBesideEveryHiddenMarker)
{
    for (const bool focus : {false, true}) {
        const TolmWritingOption option{"vim", {{QStringLiteral("tolm.vimKeys"), true}}, focus};
        QStringList failures;
        const auto saved = writeAndSave(QStringLiteral("write"), [&](TolmTextView *view) {
            failures = WriterTyping::vimBesideMarkers(writerEditor(view), [view](const QString &text, qsizetype caret) {
                view->applyText(text, {caret, 0});
            });
        }, &option);
        ASSERT_TRUE(std::holds_alternative<QString>(saved)) << std::get<std::string>(saved);
        EXPECT_TRUE(failures.isEmpty()) << (focus ? "in focus, " : "") << failures.size() << " failures:\n"
                                        << qPrintable(failures.join(u'\n'));
    }
}

// Typing beside, over and across constructs keeps what the writer typed and what they see: a
// construct typed right before one of its kind stays whole, and so does the one after it; a
// selection across nested constructs, a reference link or an underline keeps each construct's own
// hidden markers once; a cut across a hidden closing marker keeps it and pasted back gives the
// file as it was; a word deleted whole from between hidden marks takes them with it.
TEST_F(TolmWriterTyping, TypingBesideAndOverConstructsKeepsWhatIsTyped)
{
    const QStringList allModes{QStringLiteral("write"), QStringLiteral("source"), QStringLiteral("focus"),
                               QStringLiteral("vim")};
    const QStringList written{QStringLiteral("write"), QStringLiteral("focus"), QStringLiteral("vim")};
    // The caret before the first `at` of the text.
    const auto caretAt = [](const QString &at) {
        return [at](TolmTextView *view) {
            const qsizetype location = view->text().indexOf(at);
            view->setSelectedRange({location, 0});
            EXPECT_EQ(view->selectedRange().location, location) << "the caret rests elsewhere";
        };
    };
    const auto typeAt = [&](const QString &at, const QString &keys) {
        return [=](TolmTextView *view) {
            caretAt(at)(view);
            typeKeys(view, keys);
        };
    };
    const auto selectAt = [&](const QString &at, int rights, std::function<void(TolmTextView *)> then) {
        return [=](TolmTextView *view) {
            caretAt(at)(view);
            pressKey(view, Qt::Key_Right, rights, Qt::ShiftModifier);
            then(view);
        };
    };
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return [=](TolmTextView *view) { pressKey(view, key, 1, modifiers); };
    };
    const auto keys = [](const QString &typed) { return [=](TolmTextView *view) { typeKeys(view, typed); }; };
    const auto then = [](std::function<void(TolmTextView *)> a, std::function<void(TolmTextView *)> b) {
        return [=](TolmTextView *view) {
            a(view);
            b(view);
        };
    };
    const QString guide = QStringLiteral("\n\n[guide]: https://example.com/guide");
    const struct {
        const char *what;
        QString file;
        std::function<void(TolmTextView *)> keys;
        QString saved;
        QStringList modes;
    } cases[] = {
        {"a closing mark typed before bold", QStringLiteral("Make it **bold** now."), typeAt(u"**bold"_qs, u"*new* "_qs),
         QStringLiteral("Make it *new* **bold** now."), allModes},
        {"a closing mark typed before code", QStringLiteral("Run `make` now."), typeAt(u"`make"_qs, u"`x` "_qs),
         QStringLiteral("Run `x` `make` now."), allModes},
        {"a closing mark typed before a highlight", QStringLiteral("See ==this=="), typeAt(u"==this"_qs, u"==a== "_qs),
         QStringLiteral("See ==a== ==this=="), allModes},
        {"a closing mark typed before a strike", QStringLiteral("It is ~~old~~"), typeAt(u"~~old"_qs, u"~~a~~ "_qs),
         QStringLiteral("It is ~~a~~ ~~old~~"), allModes},
        {"a closing mark typed before italic", QStringLiteral("An _it_"), typeAt(u"_it"_qs, u"_a_ "_qs),
         QStringLiteral("An _a_ _it_"), allModes},
        {"bold in italic selected across its end, Backspace", QStringLiteral("I use ***really*** often."),
         selectAt(u"ally"_qs, 7, press(Qt::Key_Backspace)), QStringLiteral("I use ***re***ten."), written},
        {"nested italic selected across its end, X", QStringLiteral("See **bold *nested*** end."),
         selectAt(u"ted"_qs, 7, keys(u"X"_qs)), QStringLiteral("See **bold *nesX***."), written},
        {"code in a strike selected across its end, Delete", QStringLiteral("It was ~~`svn log`~~ is gone."),
         selectAt(u"vn log"_qs, 10, press(Qt::Key_Delete)), QStringLiteral("It was ~~`s`~~gone."), written},
        {"a reference link selected across its end, R",
         QStringLiteral("It follows [the changelog guide][guide], and more.") + guide,
         selectAt(u"gelog"_qs, 16, keys(u"R"_qs)), QStringLiteral("It follows [the chanR][guide] more.") + guide, written},
        {"an underline selected across its end, X", QStringLiteral("or <u>under line</u> here."),
         selectAt(u"er line"_qs, 12, keys(u"X"_qs)), QStringLiteral("or <u>undX</u>."), written},
        {"a cut across a bold word's end", QStringLiteral("A **bold word** here."),
         selectAt(u"ld word"_qs, 8, press(Qt::Key_X, Qt::ControlModifier)), QStringLiteral("A **bo**here."), written},
        {"a cut across a bold word's end pasted back", QStringLiteral("A **bold word** here."),
         selectAt(u"ld word"_qs, 8, then(press(Qt::Key_X, Qt::ControlModifier), press(Qt::Key_V, Qt::ControlModifier))),
         QStringLiteral("A **bold word** here."), written},
        {"a cut across a bold word's end pasted at the end", QStringLiteral("A **bold word** here."),
         selectAt(u"ld word"_qs, 8,
                  then(then(press(Qt::Key_X, Qt::ControlModifier), press(Qt::Key_End, Qt::ControlModifier)),
                       press(Qt::Key_V, Qt::ControlModifier))),
         QStringLiteral("A **bo**here.ld word "), written},
        {"Ctrl+Backspace after a bold word", QStringLiteral("A **bold**"),
         then(press(Qt::Key_End, Qt::ControlModifier), press(Qt::Key_Backspace, Qt::ControlModifier)),
         QStringLiteral("A "), written},
        {"Ctrl+Backspace after a bold word in a line", QStringLiteral("A **bold** word."),
         then(caretAt(u"** word"_qs), press(Qt::Key_Backspace, Qt::ControlModifier)), QStringLiteral("A  word."), written},
    };
    const TolmWritingOption focus{"focus", {}, true};
    const TolmWritingOption vimInFocus{"vimInsertInFocus", {{QStringLiteral("tolm.vimKeys"), true}}, true, true};
    for (const auto &c : cases) {
        for (const QString &mode : c.modes) {
            const TolmWritingOption *option = mode == u"focus" ? &focus : mode == u"vim" ? &vimInFocus : nullptr;
            const QString opened = option ? QStringLiteral("write") : mode;
            const auto saved = writeAndSave(opened, c.keys, option, c.file);
            ASSERT_TRUE(std::holds_alternative<QString>(saved)) << c.what;
            EXPECT_EQ(std::get<QString>(saved), c.saved) << mode.toStdString() << ": " << c.what;
        }
    }
}

// A whole construct of each mark kind typed right before and right after a construct of every
// kind, nested ones too: the file holds exactly what was typed.
TEST_F(TolmWriterTyping, ConstructsTypedBesideEveryConstruct)
{
    const TolmWritingOption vimInFocus{"vimInsertInFocus", {{QStringLiteral("tolm.vimKeys"), true}}, true, true};
    for (const QString &mode : {QStringLiteral("write"), QStringLiteral("source"), QStringLiteral("vim")}) {
        QStringList failures;
        const auto saved = writeAndSave(mode == u"vim" ? QStringLiteral("write") : mode, [&](TolmTextView *view) {
            failures = WriterTyping::typeConstructsBesideConstructs(
                {view, [view] { return view->text(); }, [view] { return view->selectedRange().location; }},
                [view](const QString &text, qsizetype caret) { view->applyText(text, {caret, 0}); },
                [this, view] {
                    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
                    return QString::fromUtf8(TestSupport::readFile(currentPath));
                });
        }, mode == u"vim" ? &vimInFocus : nullptr);
        if (const auto *failure = std::get_if<std::string>(&saved))
            failures.append(QString::fromStdString(*failure));
        EXPECT_TRUE(failures.isEmpty()) << qPrintable(mode) << ": " << failures.size() << " failures:\n"
                                        << qPrintable(failures.join(u'\n'));
    }
}

// With vim keys on in focus mode, Esc in insert and visual mode is vim's; Esc in normal mode
// still leaves focus.
TEST_F(TolmWriterTyping, VimTakesEscInFocusMode)
{
    const TolmWritingOption vimInFocus{"vimInFocus", {{QStringLiteral("tolm.vimKeys"), true}}, true, true};
    bool focusedAfterInsert = false;
    bool focusedAfterVisual = false;
    bool focusedAfterNormal = true;
    const auto saved = writeAndSave(QStringLiteral("write"), [&](TolmTextView *view) {
        auto *content = qobject_cast<TolmDocumentWindow *>(view->window())->contentView();
        typeKeys(view, QStringLiteral("abc"));
        pressKey(view, Qt::Key_Escape);
        focusedAfterInsert = content->isFocusing();
        typeKeys(view, QStringLiteral("x"));
        typeKeys(view, QStringLiteral("v"));
        pressKey(view, Qt::Key_Escape);
        focusedAfterVisual = content->isFocusing();
        pressKey(view, Qt::Key_Escape);
        focusedAfterNormal = content->isFocusing();
    }, &vimInFocus);
    ASSERT_TRUE(std::holds_alternative<QString>(saved)) << std::get<std::string>(saved);
    EXPECT_EQ(std::get<QString>(saved), QStringLiteral("ab"));
    EXPECT_TRUE(focusedAfterInsert) << "Esc in insert mode left focus";
    EXPECT_TRUE(focusedAfterVisual) << "Esc in visual mode left focus";
    EXPECT_FALSE(focusedAfterNormal) << "Esc in normal mode kept focus";
}

namespace {

// Where a typing rule changes what the file holds from exactly what was typed at a place: the
// rule, the modes it acts in, the keys typed (a character and the letter "a"), what the text
// holds at the caret instead, how many characters after the caret it stepped over, and the kinds
// of place where it acts (everywhere else the keys stand as typed).
struct TypingException {
    const char *rule;
    QStringList modes;
    QString typed;
    QString written;
    qsizetype over;
    QStringList kinds;
};

const QList<TypingException> &typingExceptions()
{
    const QStringList bothModes{QStringLiteral("write"), QStringLiteral("source")};
    static const QList<TypingException> all = {
        {"smart punctuation: a straight double quote curls (closing)", bothModes, u"\"a"_qs, u"”a"_qs, 0,
         {u"the end of a paragraph's last line"_qs, u"the end of an inner line"_qs, u"the end of the text"_qs,
          u"the middle of a line"_qs, u"before a closing bold mark"_qs, u"after a closing bold mark"_qs,
          u"before a closing italic mark"_qs, u"before a closing strikethrough mark"_qs,
          u"before a closing highlight mark"_qs, u"before a link's address"_qs, u"before a hard line break"_qs,
          u"inside a table cell"_qs, u"inside a quote"_qs, u"inside a list item"_qs, u"inside a heading"_qs}},
        {"smart punctuation: an apostrophe curls (closing)", bothModes, u"'a"_qs, u"’a"_qs, 0,
         {u"the end of a paragraph's last line"_qs, u"the end of an inner line"_qs, u"the end of the text"_qs,
          u"the middle of a line"_qs, u"before a closing bold mark"_qs, u"after a closing bold mark"_qs,
          u"before a closing italic mark"_qs, u"before a closing strikethrough mark"_qs,
          u"before a closing highlight mark"_qs, u"before a link's address"_qs, u"before a hard line break"_qs,
          u"inside a table cell"_qs, u"inside a quote"_qs, u"inside a list item"_qs, u"inside a heading"_qs}},
        {"pairing: a bracket gets its partner", bothModes, u"(a"_qs, u"(a)"_qs, 0,
         {u"the end of a paragraph's last line"_qs, u"the end of an inner line"_qs, u"the end of the text"_qs,
          u"before a closing bold mark"_qs, u"after a closing bold mark"_qs, u"before an opening bold mark"_qs,
          u"before a closing italic mark"_qs, u"before a closing strikethrough mark"_qs,
          u"before a closing highlight mark"_qs, u"before a link's address"_qs, u"after a link"_qs,
          u"before a hard line break"_qs, u"inside a formula"_qs, u"at the end of a formula's last line"_qs,
          u"inside a table cell"_qs}},
        {"pairing: a bracket gets its partner", bothModes, u"[a"_qs, u"[a]"_qs, 0,
         {u"the end of a paragraph's last line"_qs, u"the end of an inner line"_qs, u"the end of the text"_qs,
          u"before a closing bold mark"_qs, u"after a closing bold mark"_qs, u"before an opening bold mark"_qs,
          u"before a closing italic mark"_qs, u"before a closing strikethrough mark"_qs,
          u"before a closing highlight mark"_qs, u"before a link's address"_qs, u"after a link"_qs,
          u"before a hard line break"_qs, u"inside a formula"_qs, u"at the end of a formula's last line"_qs,
          u"inside a table cell"_qs}},
        {"pairing: a bracket gets its partner", bothModes, u"{a"_qs, u"{a}"_qs, 0,
         {u"the end of a paragraph's last line"_qs, u"the end of an inner line"_qs, u"the end of the text"_qs,
          u"before a closing bold mark"_qs, u"after a closing bold mark"_qs, u"before an opening bold mark"_qs,
          u"before a closing italic mark"_qs, u"before a closing strikethrough mark"_qs,
          u"before a closing highlight mark"_qs, u"before a link's address"_qs, u"after a link"_qs,
          u"before a hard line break"_qs, u"inside a formula"_qs, u"at the end of a formula's last line"_qs,
          u"inside a table cell"_qs}},
        {"smart punctuation: a straight double quote curls (opening)", bothModes, u"\"a"_qs, u"“a"_qs, 0,
         {u"the start of a paragraph"_qs, u"the start of an inner line"_qs, u"after a heading marker"_qs,
          u"after a quote marker"_qs, u"after a bullet"_qs, u"after a number"_qs, u"after a task box"_qs,
          u"after an opening bold mark"_qs, u"after an opening italic mark"_qs, u"after a link's opening bracket"_qs,
          u"after a hard line break"_qs}},
        {"smart punctuation: an apostrophe curls (opening)", bothModes, u"'a"_qs, u"‘a"_qs, 0,
         {u"the start of a paragraph"_qs, u"the start of an inner line"_qs, u"after a heading marker"_qs,
          u"after a quote marker"_qs, u"after a bullet"_qs, u"after a number"_qs, u"after a task box"_qs,
          u"after an opening bold mark"_qs, u"before an opening bold mark"_qs, u"after an opening italic mark"_qs,
          u"after a link's opening bracket"_qs, u"after a hard line break"_qs}},
        {"pairing: a mark typed before the same mark steps over it", bothModes, u"*a"_qs, u"*a"_qs, 1,
         {u"before a closing bold mark"_qs, u"before a closing italic mark"_qs}},
        {"pairing: a mark typed before a blank or a mark gets its partner", bothModes, u"=a"_qs, u"=a="_qs, 0,
         {u"after a closing bold mark"_qs, u"before an opening bold mark"_qs, u"after a link"_qs}},
        {"pairing: a mark typed before a blank or a mark gets its partner", bothModes, u"_a"_qs, u"_a_"_qs, 0,
         {u"after a closing bold mark"_qs, u"before an opening bold mark"_qs, u"after a link"_qs}},
        {"pairing: a mark typed before a blank or a mark gets its partner", bothModes, u"`a"_qs, u"`a`"_qs, 0,
         {u"after a closing bold mark"_qs, u"before an opening bold mark"_qs, u"after a link"_qs}},
        {"pairing: a mark typed before a blank or a mark gets its partner", bothModes, u"~a"_qs, u"~a~"_qs, 0,
         {u"after a closing bold mark"_qs, u"before an opening bold mark"_qs, u"after a link"_qs}},
        {"pairing: a quote before a mark gets its partner", bothModes, u"\"a"_qs, u"\"a\""_qs, 0,
         {u"before an opening bold mark"_qs}},
        {"pairing: a mark typed before the same mark steps over it", bothModes, u"`a"_qs, u"`a"_qs, 1,
         {u"before a closing code mark"_qs}},
        {"pairing: a mark typed before the same mark steps over it", bothModes, u"~a"_qs, u"~a"_qs, 1,
         {u"before a closing strikethrough mark"_qs}},
        {"pairing: a mark typed before the same mark steps over it", bothModes, u"=a"_qs, u"=a"_qs, 1,
         {u"before a closing highlight mark"_qs}},
        {"pairing: a mark typed before the same mark steps over it", bothModes, u"]a"_qs, u"]a"_qs, 1,
         {u"before a link's address"_qs}},
        {"pairing: a mark typed before a blank or a mark gets its partner", bothModes, u"*a"_qs, u"*a*"_qs, 0,
         {u"after a link"_qs}},
        {"table pipes: a pipe typed in a cell is escaped", {QStringLiteral("write")}, u"|a"_qs, u"\\|a"_qs, 0,
         {u"inside a table cell"_qs}},
    };
    return all;
}

WriterTyping::TypingRule typingRule(const QString &mode)
{
    return [mode](const WriterTyping::Place &place, const QString &typed) -> std::optional<WriterTyping::Written> {
        for (const TypingException &exception : typingExceptions()) {
            if (exception.modes.contains(mode) && exception.typed == typed
                && exception.kinds.contains(QString::fromLatin1(place.kind)))
                return WriterTyping::Written{exception.written, exception.over};
        }
        return std::nullopt;
    };
}

} // namespace

// Each printable character and a letter typed at every kind of place, with text after the caret:
// the file holds exactly what was typed but where a typing rule of the table changes it.
TEST_F(TolmWriterTyping, EveryCharacterTypedIntoEveryPlaceInWrite)
{
    const QStringList failures = typeIntoPlaces(QStringLiteral("write"), typingRule(QStringLiteral("write")));
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failures:\n" << qPrintable(failures.join(u'\n'));
}

TEST_F(TolmWriterTyping, EveryCharacterTypedIntoEveryPlaceInSource)
{
    const QStringList failures = typeIntoPlaces(QStringLiteral("source"), typingRule(QStringLiteral("source")));
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failures:\n" << qPrintable(failures.join(u'\n'));
}

// The same with vim's insert mode and Focus on: the keys type as without them.
TEST_F(TolmWriterTyping, EveryCharacterTypedIntoEveryPlaceWithVimInsertInFocus)
{
    const TolmWritingOption vimInFocus{"vimInsertInFocus", {{QStringLiteral("tolm.vimKeys"), true}}, true, true};
    const QStringList failures =
        typeIntoPlaces(QStringLiteral("write"), typingRule(QStringLiteral("write")), &vimInFocus);
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failures:\n" << qPrintable(failures.join(u'\n'));
}

// What a widget paints from its making on.
struct PaintedRegion : QObject {
    explicit PaintedRegion(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
    QRegion region;
};

// Shift+Left at the start of a new item's text takes its hidden marker: the window redraws the
// marker's place in the selection's colour at once, so the writer sees what the X replaces.
TEST_F(TolmWriterTyping, ASelectedHiddenMarkerShowsInTheWindow)
{
    const auto saved = writeAndSave(QStringLiteral("write"), [](TolmTextView *view) {
        for (const QChar key : QStringLiteral("1. ab\n"))
            WriterTyping::typeCharacter(view, QString(key));
        QTest::keyClick(view, Qt::Key_Tab);
        const qsizetype textStart = view->selectedRange().location;
        // Whatever the typing left to draw is drawn before the selection is.
        QTest::qWait(300);
        const PaintedRegion repainted(view->viewport());
        QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
        ASSERT_LT(view->selectedRange().location, textStart);
        QApplication::processEvents();
        const QRegion redrawn = repainted.region;
        const QImage painted = view->viewport()->grab().toImage();
        const QColor selection = view->palette().color(QPalette::Highlight);
        const QRectF caret =
            view->layoutManager()->caretRect(textStart).translated(-EditorViewGeometry::scrollOffset(*view));
        const int y = int(caret.center().y());
        int x = int(caret.left()) - 2;
        while (x > 0 && painted.pixelColor(x - 1, y).rgb() == selection.rgb())
            --x;
        const QRect place(x, int(caret.top()) + 2, int(caret.left()) - 2 - x, int(caret.height()) - 4);
        EXPECT_GT(place.width(), 10) << "the marker's place is not in the selection's colour";
        // The text control redraws the line from where its glyphs start: the place before them is
        // redrawn too (not only when something else draws the whole view).
        EXPECT_TRUE((QRegion(place) - redrawn).isEmpty()) << "the marker's place is not redrawn";
        WriterTyping::typeCharacter(view, QStringLiteral("X"));
    });
    ASSERT_TRUE(std::holds_alternative<QString>(saved)) << std::get<std::string>(saved);
    EXPECT_EQ(std::get<QString>(saved), QStringLiteral("1. ab\nX"));
}

// Under every writing option that changes painting, scrolling or keys, the writer's documents type
// and edit as with none: nothing crashes, and each saved file is byte for byte the default run's.
class TolmWritingOptionTyping : public TolmWriterTyping, public ::testing::WithParamInterface<std::size_t>
{
protected:
    // The default run's file, once per document and mode.
    QString defaultRun(const WriterTyping::Document &document, const QString &mode, bool editing)
    {
        static std::map<std::tuple<QString, QString, bool>, QString> files;
        const auto key = std::tuple{document.name, mode, editing};
        if (const auto found = files.find(key); found != files.end())
            return found->second;
        QString file;
        if (editing) {
            editSessions(document, mode, nullptr, &file);
        } else {
            const auto saved = typed(document, mode);
            file = std::get_if<QString>(&saved) ? std::get<QString>(saved) : QString();
        }
        return files[key] = file;
    }
};

// The writer's first Return after typing at the end of a file: the option paints or scrolls
// around a line the edit has just made.
TEST_P(TolmWritingOptionTyping, ReturnAfterTypingAtTheEnd)
{
    const TolmWritingOption &option = tolmWritingOptions()[GetParam()];
    const auto keys = [](TolmTextView *view) {
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        for (const QChar character : QStringLiteral("One\nTwo\n\n"))
            WriterTyping::typeCharacter(view, QString(character));
    };
    const auto withNone = writeAndSave(option.mode, keys, nullptr, QStringLiteral("Hello"));
    const auto withOption = writeAndSave(option.mode, keys, &option, QStringLiteral("Hello"));
    ASSERT_TRUE(std::holds_alternative<QString>(withOption)) << std::get<std::string>(withOption);
    EXPECT_EQ(withOption, withNone);
}

TEST_P(TolmWritingOptionTyping, DocumentsTypeAndEditAsWithNone)
{
    const TolmWritingOption &option = tolmWritingOptions()[GetParam()];
    for (const auto &document : WriterTyping::ownDocuments()) {
        const auto saved = typed(document, option.mode, &option);
        ASSERT_TRUE(std::holds_alternative<QString>(saved)) << std::get<std::string>(saved);
        const QString difference = WriterTyping::firstDifference(defaultRun(document, option.mode, false),
                                                                 std::get<QString>(saved));
        EXPECT_TRUE(difference.isEmpty()) << "typed " << qPrintable(document.name) << ": " << qPrintable(difference);
    }
    for (const auto &document : WriterTyping::editingDocuments()) {
        QString saved;
        const QStringList failures = editSessions(document, option.mode, &option, &saved);
        EXPECT_TRUE(failures.isEmpty()) << "edited " << qPrintable(document.name) << ":\n"
                                        << qPrintable(failures.join(u'\n'));
        const QString difference = WriterTyping::firstDifference(defaultRun(document, option.mode, true), saved);
        EXPECT_TRUE(difference.isEmpty()) << "edited " << qPrintable(document.name) << ": " << qPrintable(difference);
    }
}

// The options other than the defaults, by name.
INSTANTIATE_TEST_SUITE_P(Options, TolmWritingOptionTyping, ::testing::Range<std::size_t>(1, tolmWritingOptions().size()),
                         [](const ::testing::TestParamInfo<std::size_t> &info) {
                             return std::string(tolmWritingOptions()[info.param].name);
                         });
