// Seeded runs of random keys and clicks in the shown window, under each writing option, over
// real-shaped documents: no key may crash the window or make Qt's text cursor complain of a
// place out of range, and what Ctrl+S writes is what the editor holds. A run that fails prints
// its seed and the action it got to; TOLM_RANDOM_KEYS_SEED=SEED replays it alone (with the
// test's --gtest_filter). The seeds of record, runs over the roads that once stalled or went
// wrong, are replayed from a table. TOLM_RANDOM_KEYS_RUNS (default 1) runs more seeds per option and
// TOLM_RANDOM_KEYS_COUNT sets the actions per run (1000 by default, to
// keep the suite short; the runs of record take 2000 and more seeds).
#include "Tolm/App/TolmDocumentWindow.h"
#include "Tolm/Editor/TolmEditor.h"
#include "Tolm/Editor/TolmTextView.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Window/TolmContentView.h"

#include "MarkdownReading/ReadingText.h"
#include "VarneEditorKit/Spelling/EditorSpellChecker.h"

#include "Platform/UserDefaults.h"
#include "TestSupport.h"
#include "TolmTestWindows.h"
#include "TolmWritingOptions.h"
#include "WriterTyping.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <algorithm>
#include <optional>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

// Named, as the tests are compiled together: their helpers do not meet.
namespace tolmRandomKeys {

// MARK: - Documents

// Words for generated prose, in a fixed order.
const char *const words[] = {"the", "writer", "keeps", "a", "line", "of", "text", "where", "it", "stands", "and",
                             "moves", "on", "through", "every", "paragraph", "with", "care", "while", "focus",
                             "holds", "one", "sentence", "bright", "others", "dim"};

QString sentence(TestSupport::SeededRandom &random, int count)
{
    QString out;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += u' ';
        out += QString::fromLatin1(words[random.below(std::size(words))]);
    }
    out[0] = out[0].toUpper();
    return out + u'.';
}

// Real Markdown files from /usr/share/doc, one after another.
QString realProse()
{
    QStringList parts;
    for (const auto &document : WriterTyping::realDocuments(24 * 1024))
        parts.append(document.text);
    return parts.join(QStringLiteral("\n\n"));
}

QString diagramsAndFormulas()
{
    TestSupport::SeededRandom random{7};
    QString out;
    for (int i = 0; i < 40; ++i) {
        out += QStringLiteral("## Part %1\n\n%2\n\n").arg(i).arg(sentence(random, 18));
        out += QStringLiteral("```mermaid\ngraph TD\n  A%1[Start] --> B%1{Choice}\n  B%1 --> C%1[One]\n  B%1 --> D%1[Two]\n```\n\n")
                   .arg(i);
        out += QStringLiteral("$$\n\\frac{a_%1 + b}{\\sqrt{x^2 + %1}} = \\sum_{k=0}^{n} k\n$$\n\n").arg(i);
        out += QStringLiteral("Inline $e^{i\\pi} + %1 = 0$ in %2\n\n").arg(i).arg(sentence(random, 10));
    }
    return out.trimmed();
}

QString tables()
{
    TestSupport::SeededRandom random{11};
    QString out;
    for (int t = 0; t < 60; ++t) {
        out += sentence(random, 12) + QStringLiteral("\n\n| Name | Count | Note | Done |\n|:--|--:|:-:|---|\n");
        for (int row = 0; row < 6; ++row)
            out += QStringLiteral("| %1 | %2 | %3 | %4 |\n")
                       .arg(QString::fromLatin1(words[random.below(std::size(words))]))
                       .arg(random.below(1000))
                       .arg(sentence(random, 3))
                       .arg(row % 2 ? QStringLiteral("yes") : QStringLiteral("no"));
        out += u'\n';
    }
    return out.trimmed();
}

// One paragraph of 200 KB: laid out in pieces.
QString longParagraph()
{
    TestSupport::SeededRandom random{13};
    QString out;
    while (out.size() < 200 * 1024)
        out += sentence(random, 14) + u' ';
    return out.trimmed();
}

QString manyHeadings()
{
    TestSupport::SeededRandom random{17};
    QString out;
    for (int i = 0; i < 3000; ++i)
        out += QStringLiteral("%1 Heading %2\n\n%3\n\n").arg(QString(1 + int(i % 3), u'#')).arg(i).arg(sentence(random, 8));
    return out.trimmed();
}

// An ordered-list item of one long line with a lazy line after it, a quote of one long line
// and a long fence with prose after it: the roads where a key once parsed the whole block.
QString longBlocks()
{
    TestSupport::SeededRandom random{19};
    QString item;
    while (item.size() < 48 * 1024)
        item += sentence(random, 12) + QStringLiteral(" *so* ");
    QString quote;
    while (quote.size() < 24 * 1024)
        quote += sentence(random, 10) + QStringLiteral(" `code` ");
    QString code;
    for (int i = 0; code.size() < 64 * 1024; ++i)
        code += QStringLiteral("let value%1 = compute(item%1); // a line of code\n").arg(i);
    return QStringLiteral("# Long blocks\n\n1. ") + item + QStringLiteral("\nshort line\n2. two\n\n> ") + quote
           + QStringLiteral("\n\n```\n") + code + QStringLiteral("```\n\n") + sentence(random, 20);
}

// MARK: - What a run may do

struct KeyDocument {
    const char *name;
    QString (*make)();
};

// The real Markdown files over and over, to a megabyte.
QString realProseMegabyte()
{
    const QString prose = realProse();
    QString out;
    while (out.size() < 1024 * 1024)
        out += prose + QStringLiteral("\n\n");
    return out.trimmed();
}

// Documents the seeds of record name, besides those the runs go through by seed.
const std::vector<KeyDocument> &recordDocuments()
{
    static const std::vector<KeyDocument> documents = {
        {"longBlocks", longBlocks},
        {"realProseMegabyte", realProseMegabyte},
    };
    return documents;
}

// Options the seeds of record name, besides those every run goes through.
const std::vector<TolmWritingOption> &recordOptions()
{
    static const std::vector<TolmWritingOption> options = {
        // Focus, typewriter scrolling, dimmed sentences and vim's insert mode at once.
        {"allWritingOptions",
         {{QStringLiteral("tolm.typewriterMode"), true}, {QStringLiteral("tolm.focusMode"), true},
          {QStringLiteral("tolm.vimKeys"), true}},
         true,
         true},
    };
    return options;
}

// A line of 267,378 characters of words, as a writer pastes one.
QString longPastedLine()
{
    TestSupport::SeededRandom random{267378};
    QString line;
    while (line.size() < 267378)
        line += sentence(random, 12) + u' ';
    line.truncate(267378);
    return line;
}

const std::vector<KeyDocument> &keyDocuments()
{
    static const std::vector<KeyDocument> documents = {
        {"realProse", realProse},
        {"diagramsAndFormulas", diagramsAndFormulas},
        {"tables", tables},
        {"longParagraph", longParagraph},
        {"manyHeadings", manyHeadings},
    };
    return documents;
}

enum class Act {
    letter, space, ret, backspace, tab, backtab, arrow, shiftArrow, page, homeEnd, documentEnds, undo, redo, cut, paste,
    click, tripleClick, clickObject, linkSheet, readFind, outline,
};
struct ActKind {
    Act act;
    int weight;
};
// Mostly typing and moving, as a writer does.
constexpr ActKind acts[] = {
    {Act::letter, 300}, {Act::space, 60},      {Act::ret, 60},         {Act::backspace, 80}, {Act::tab, 12},
    {Act::backtab, 8},  {Act::arrow, 120},     {Act::shiftArrow, 40},  {Act::page, 20},      {Act::homeEnd, 30},
    {Act::documentEnds, 6}, {Act::undo, 30},   {Act::redo, 15},        {Act::cut, 12},       {Act::paste, 15},
    {Act::click, 25},   {Act::tripleClick, 8}, {Act::clickObject, 8},  {Act::linkSheet, 2},  {Act::readFind, 2},
    {Act::outline, 2},
};

Act pick(TestSupport::SeededRandom &random)
{
    int total = 0;
    for (const ActKind &kind : acts)
        total += kind.weight;
    int at = int(random.below(std::uint32_t(total)));
    for (const ActKind &kind : acts) {
        if (at < kind.weight)
            return kind.act;
        at -= kind.weight;
    }
    return Act::letter;
}

// MARK: - Replay line on a crash

char replayLine[512];
volatile std::sig_atomic_t actionIndex = -1;

// The first complaint of Qt's text cursor during a run (a place out of range: a place kept from
// before an edit), with the action it came in.
struct CursorComplaint {
    int action = -1;
    QString message;
};
std::optional<CursorComplaint> cursorComplaint;
QtMessageHandler previousHandler = nullptr;

void noteCursorComplaint(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(u"QTextCursor::") && !cursorComplaint)
        cursorComplaint = CursorComplaint{int(actionIndex), message};
    if (previousHandler)
        previousHandler(type, context, message);
}

// Listens for the text cursor's complaints while it lives.
struct CursorComplaints {
    CursorComplaints()
    {
        cursorComplaint.reset();
        previousHandler = qInstallMessageHandler(noteCursorComplaint);
    }
    ~CursorComplaints() { qInstallMessageHandler(previousHandler); }
};
struct sigaction previous[32];

void writeNumber(long value)
{
    char digits[24];
    int n = 0;
    if (value < 0) {
        (void)!write(2, "-", 1);
        value = -value;
    }
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < int(sizeof digits));
    while (n > 0)
        (void)!write(2, &digits[--n], 1);
}

void onCrash(int signal)
{
    (void)!write(2, replayLine, std::strlen(replayLine));
    (void)!write(2, " at action ", 11);
    writeNumber(actionIndex);
    (void)!write(2, "\n", 1);
    // The handler before ours (the default, or a sanitizer's) takes the signal again.
    sigaction(signal, &previous[signal], nullptr);
    if (signal == SIGABRT)
        raise(signal);
}

struct CrashReport {
    CrashReport()
    {
        for (int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) {
            struct sigaction action = {};
            action.sa_handler = onCrash;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESETHAND;
            sigaction(signal, &action, &previous[signal]);
        }
    }
    ~CrashReport()
    {
        for (int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
            sigaction(signal, &previous[signal], nullptr);
        replayLine[0] = 0;
    }
};

int environmentNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// MARK: - The run

class TolmRandomKeys : public ::testing::TestWithParam<std::size_t>
{
protected:
    void SetUp() override
    {
        UserDefaults::standard().remove(modeKey);
        openDocumentWindowsUnprompted(controller);
    }
    void TearDown() override
    {
        controller.closeAll();
        discardTolmWindows();
        UserDefaults::standard().remove(modeKey);
    }

    // Runs `count` actions from `seed` under `option` in a fresh window over `document` (by
    // default the one the seed picks); answers what did not hold, naming the seed and the action.
    // `prelude`: what the writer does in the shown window before the random actions.
    using Prelude = std::function<void(TolmDocumentWindow &, TolmTextView &)>;
    QString run(const TolmWritingOption &option, std::uint32_t seed, int count, const KeyDocument *document = nullptr,
                const Prelude &prelude = {});

    TolmDocumentController controller;
    QTemporaryDir folder;
    int opened = 0;
};

// The sheet open on the window (the equation and diagram sheets, the link sheet), if any.
QDialog *openSheet(QWidget *window)
{
    for (QDialog *dialog : window->findChildren<QDialog *>()) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

QString TolmRandomKeys::run(const TolmWritingOption &option, std::uint32_t seed, int count, const KeyDocument *chosen,
                            const Prelude &prelude)
{
    const KeyDocument &document = chosen ? *chosen : keyDocuments()[seed % keyDocuments().size()];
    const CursorComplaints complaints;
    std::snprintf(replayLine, sizeof replayLine,
                  "random keys: option %s, document %s, seed %u (replay: TOLM_RANDOM_KEYS_SEED=%u)", option.name,
                  document.name, seed, seed);
    std::fprintf(stderr, "%s\n", replayLine);
    std::fflush(stderr);
    actionIndex = -1;

    UserDefaults::standard().setValue(modeKey, option.mode);
    option.store();
    const QString path = folder.filePath(QStringLiteral("keys-%1.md").arg(++opened));
    TestSupport::writeFile(path, document.make().toUtf8());
    const auto finish = [&](const QString &result) {
        controller.closeAll();
        discardTolmWindows();
        option.clear();
        if (cursorComplaint && result.isEmpty())
            return QStringLiteral("seed %1, action %2: %3").arg(seed).arg(cursorComplaint->action).arg(cursorComplaint->message);
        return result;
    };
    auto file = controller.openDocument(path);
    if (!file)
        return finish(QStringLiteral("could not open ") + path);
    auto *window = qobject_cast<TolmDocumentWindow *>(controller.windowFor(*file));
    if (!window || !QTest::qWaitForWindowExposed(window))
        return finish(QStringLiteral("no window"));
    TolmTextView *view = window->contentView()->editor()->textView();
    window->activateWindow();
    view->setFocus();
    option.enter(*window, *view);
    QApplication::clipboard()->clear();
    if (prelude) {
        prelude(*window, *view);
        QApplication::processEvents();
        if (!window->isVisible())
            return finish(QStringLiteral("the window closed in the prelude"));
    }

    TestSupport::SeededRandom random{seed};
    const Qt::Key modeKeyPress = option.mode == u"source" ? Qt::Key_3 : Qt::Key_1;
    const auto point = [&] {
        const QSize size = view->viewport()->size();
        return QPoint(int(random.below(std::uint32_t(std::max(size.width(), 1)))),
                      int(random.below(std::uint32_t(std::max(size.height(), 1)))));
    };
    for (int i = 0; i < count; ++i) {
        actionIndex = i;
        // A sheet takes the keys until it closes, as it does a writer's.
        if (QDialog *sheet = openSheet(window)) {
            QWidget *field = QApplication::focusWidget() && sheet->isAncestorOf(QApplication::focusWidget())
                                 ? QApplication::focusWidget()
                                 : sheet;
            switch (random.below(8)) {
            case 0:
                QTest::keyClick(field, Qt::Key_Escape);
                break;
            case 1:
                QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
                break;
            case 2:
                QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
                break;
            case 3:
                QTest::keyClick(field, Qt::Key_Backspace);
                break;
            case 4:
                QTest::keyClick(field, random.below(2) ? Qt::Key_Left : Qt::Key_Down);
                break;
            default:
                QTest::keyClick(field, Qt::Key(Qt::Key_A + int(random.below(26))));
            }
            QApplication::processEvents();
            // Left open by the last action, the sheet is cancelled so the run ends as a writer would.
            if (i + 1 == count && openSheet(window))
                openSheet(window)->reject();
            continue;
        }
        // A closed sheet gives the window back its keys, as the window manager does.
        if (QApplication::activeWindow() != window) {
            window->activateWindow();
            view->setFocus();
        }
        const Act act = pick(random);
        switch (act) {
        case Act::letter:
            WriterTyping::typeCharacter(view, QString(QChar(u'a' + int(random.below(26)))));
            break;
        case Act::space:
            WriterTyping::typeCharacter(view, QStringLiteral(" "));
            break;
        case Act::ret:
            QTest::keyClick(view, Qt::Key_Return);
            break;
        case Act::backspace:
            QTest::keyClick(view, Qt::Key_Backspace);
            break;
        case Act::tab:
            QTest::keyClick(view, Qt::Key_Tab);
            break;
        case Act::backtab:
            QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
            break;
        case Act::arrow:
        case Act::shiftArrow: {
            static const Qt::Key arrows[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
            const Qt::Key arrow = arrows[random.below(4)];
            QTest::keyClick(view, arrow, act == Act::shiftArrow ? Qt::ShiftModifier : Qt::NoModifier);
            break;
        }
        case Act::page:
            QTest::keyClick(view, random.below(2) ? Qt::Key_PageUp : Qt::Key_PageDown);
            break;
        case Act::homeEnd:
            QTest::keyClick(view, random.below(2) ? Qt::Key_Home : Qt::Key_End);
            break;
        case Act::documentEnds:
            QTest::keyClick(view, random.below(2) ? Qt::Key_Home : Qt::Key_End, Qt::ControlModifier);
            break;
        case Act::undo:
            QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
            break;
        case Act::redo:
            QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
            break;
        case Act::cut:
            QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
            break;
        case Act::paste:
            QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
            break;
        case Act::click:
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point());
            break;
        case Act::tripleClick: {
            const QPoint at = point();
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            break;
        }
        case Act::clickObject: {
            // A drawn formula, diagram or table, where the document has one: a click there opens
            // its sheet or its chrome.
            static const QStringList starts{QStringLiteral("```mermaid"), QStringLiteral("$$"), QStringLiteral("| ")};
            const QString text = view->text();
            const QString &start = starts[random.below(std::uint32_t(starts.size()))];
            const qsizetype from = text.indexOf(start, qsizetype(random.below(std::uint32_t(text.size() + 1))));
            if (from < 0)
                break;
            const QRectF caret = view->layoutManager()->caretRect(from);
            view->verticalScrollBar()->setValue(int(caret.top()) - view->viewport()->height() / 3);
            QApplication::processEvents();
            const QPoint at(int(caret.left()) + 30 - view->horizontalScrollBar()->value(),
                            int(caret.top()) + 12 - view->verticalScrollBar()->value());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            break;
        }
        case Act::linkSheet:
            QTest::keyClick(view, Qt::Key_K, Qt::ControlModifier);
            break;
        case Act::readFind:
            QTest::keyClick(view, Qt::Key_2, Qt::ControlModifier);
            QApplication::processEvents();
            if (QWidget *focus = QApplication::focusWidget()) {
                QTest::keyClick(focus, Qt::Key_F, Qt::ControlModifier);
                QApplication::processEvents();
            }
            if (QWidget *field = QApplication::focusWidget()) {
                QTest::keyClick(field, Qt::Key(Qt::Key_A + int(random.below(26))));
                QTest::keyClick(field, Qt::Key_Return);
                QTest::keyClick(field, Qt::Key_Escape);
            }
            QTest::keyClick(window, modeKeyPress, Qt::ControlModifier);
            view->setFocus();
            break;
        case Act::outline:
            QTest::keyClick(view, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
            QApplication::processEvents();
            QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
            view->setFocus();
            break;
        }
        QApplication::processEvents();
    }
    actionIndex = -1;
    // What the editor holds is what its file gets.
    if (QDialog *sheet = openSheet(window))
        sheet->reject();
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    QApplication::processEvents();
    window->activateWindow();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    const QString saved = QString::fromUtf8(TestSupport::readFile(path));
    const QString difference = WriterTyping::firstDifference(view->text(), saved);
    return finish(difference.isEmpty() ? QString()
                                       : QStringLiteral("seed %1, after action %2: saved file differs from the editor: %3")
                                             .arg(seed)
                                             .arg(count - 1)
                                             .arg(difference));
}

} // namespace tolmRandomKeys

using tolmRandomKeys::TolmRandomKeys;

TEST_P(TolmRandomKeys, NoKeyCrashesTheWindow)
{
    using namespace tolmRandomKeys;
    const TolmWritingOption &option = tolmWritingOptions()[GetParam()];
    const CrashReport report;
    const int count = environmentNumber("TOLM_RANDOM_KEYS_COUNT", 1000);
    std::vector<std::uint32_t> seeds;
    if (const int replay = environmentNumber("TOLM_RANDOM_KEYS_SEED", -1); replay >= 0) {
        seeds.push_back(std::uint32_t(replay));
    } else {
        // A seed's document is the seed modulo their count: each option starts on another one, so
        // one run each still covers them all, and its further runs go on through them.
        const std::size_t documents = keyDocuments().size();
        const int runs = environmentNumber("TOLM_RANDOM_KEYS_RUNS", 1);
        for (std::size_t r = 0; r < std::size_t(std::max(runs, 0)); ++r)
            seeds.push_back(std::uint32_t(1000 * documents * GetParam() + documents * r + (GetParam() + r) % documents));
    }
    for (const std::uint32_t seed : seeds) {
        const QString failure = run(option, seed, count);
        EXPECT_TRUE(failure.isEmpty()) << replayLine << ": " << qPrintable(failure);
    }
}

// Seeds of record: each replays its actions under its option over its document, the same on
// every machine, and a failure names the seed and the action.
TEST_F(TolmRandomKeys, SeedsOfRecordReplay)
{
    using namespace tolmRandomKeys;
    struct Record {
        const char *option;
        const char *document;
        std::uint32_t seed;
        int actions;
        Prelude prelude = {};
    };
    // Read's page with its context menu open: keys and a paste go to the menu, then Source's key.
    const Prelude readMenuThenSource = [](TolmDocumentWindow &window, TolmTextView &view) {
        QTest::keyClick(&view, Qt::Key_2, Qt::ControlModifier);
        ReadingText *page = shownReadingText(window);
        ASSERT_TRUE(page) << "Read's page did not show";
        QApplication::clipboard()->setText(QStringLiteral("Pasted words."));
        insideContextMenu(page, QContextMenuEvent::Keyboard, [&window](QWidget *menu) {
            QTest::keyClicks(menu, QStringLiteral("ab"));
            QTest::keyClick(menu, Qt::Key_V, Qt::ControlModifier);
            // What Source's key does when the menu passes it on.
            window.contentView()->storeMode(EditorViewMode::source);
        });
        QApplication::processEvents();
        EXPECT_EQ(window.contentView()->mode(), EditorViewMode::source);
        view.setFocus();
    };
    // Four pastes of a 267 KB line at the text's end, the context menu at the caret, a link
    // pasted; the spell checker goes through what they left before the keys go on.
    const Prelude longPastesThenMenuPaste = [](TolmDocumentWindow &, TolmTextView &view) {
        QApplication::clipboard()->setText(longPastedLine());
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
            QApplication::processEvents();
        }
        QApplication::clipboard()->setText(QStringLiteral(" https://example.org/a/link "));
        insideContextMenu(view.viewport(), QContextMenuEvent::Keyboard, [](QWidget *menu) {
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
        EditorSpellChecker *checker = view.spellChecker();
        ASSERT_TRUE(checker);
        while (checker->isChecking())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    const Record records[] = {
        {"defaults", "longBlocks", 94003, 400},
        {"lineNumbersInSource", "longBlocks", 94011, 300},
        {"vimInsert", "longBlocks", 94017, 300},
        {"typewriterInFocus", "longBlocks", 94023, 300},
        {"writingAids", "longBlocks", 94029, 300},
        {"defaults", "longParagraph", 94037, 300},
        {"focus", "longParagraph", 94041, 300},
        {"themeGrey", "realProseMegabyte", 7127, 300, readMenuThenSource},
        {"allWritingOptions", "longBlocks", 7126, 300, longPastesThenMenuPaste},
    };
    const CrashReport report;
    for (const Record &record : records) {
        const TolmWritingOption *option = nullptr;
        for (const auto *list : {&tolmWritingOptions(), &recordOptions()})
            for (const TolmWritingOption &o : *list)
                if (std::strcmp(o.name, record.option) == 0)
                    option = &o;
        ASSERT_TRUE(option) << record.option;
        const KeyDocument *document = nullptr;
        for (const auto *list : {&keyDocuments(), &recordDocuments()})
            for (const KeyDocument &d : *list)
                if (std::strcmp(d.name, record.document) == 0)
                    document = &d;
        ASSERT_TRUE(document) << record.document;
        const QString failure = run(*option, record.seed, record.actions, document, record.prelude);
        EXPECT_TRUE(failure.isEmpty()) << record.option << ", " << record.document << ": " << qPrintable(failure);
    }
}

// A line of 267,378 characters pasted into a short document, under the options a writer pastes
// with (Write, Source, vim, focus, typewriter), then typed after and undone: no place the editor
// kept from before the paste may reach Qt's text cursor out of range.
TEST_F(TolmRandomKeys, ALongLinePastedLeavesNoPlaceOutOfRange)
{
    using namespace tolmRandomKeys;
    const QString line = longPastedLine();
    for (const char *name : {"defaults", "lineNumbersInSource", "vimInsert", "focus", "typewriter", "typewriterInFocus"}) {
        SCOPED_TRACE(name);
        const auto option = std::find_if(tolmWritingOptions().begin(), tolmWritingOptions().end(),
                                         [&](const TolmWritingOption &o) { return std::strcmp(o.name, name) == 0; });
        ASSERT_NE(option, tolmWritingOptions().end());
        const CursorComplaints complaints;
        UserDefaults::standard().setValue(modeKey, option->mode);
        option->store();
        const QString path = folder.filePath(QStringLiteral("paste-%1.md").arg(++opened));
        TestSupport::writeFile(path, QByteArrayLiteral("# Notes\n\nA short line.\n\n- an item\n"));
        auto file = controller.openDocument(path);
        ASSERT_TRUE(file);
        auto *window = qobject_cast<TolmDocumentWindow *>(controller.windowFor(*file));
        ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window));
        TolmTextView *view = window->contentView()->editor()->textView();
        window->activateWindow();
        option->enter(*window, *view);
        view->setSelectedRange({21, 0}); // the end of "A short line."
        QApplication::clipboard()->setText(line);
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        QApplication::processEvents();
        ASSERT_TRUE(view->text().contains(line.left(64))) << "the line was not pasted";
        WriterTyping::typeCharacter(view, QStringLiteral("k"));
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        QApplication::processEvents();
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_FALSE(cursorComplaint) << qPrintable(cursorComplaint ? cursorComplaint->message : QString());
        controller.closeAll();
        discardTolmWindows();
        option->clear();
    }
    QApplication::clipboard()->clear();
}

INSTANTIATE_TEST_SUITE_P(Options, TolmRandomKeys, ::testing::Range<std::size_t>(0, tolmWritingOptions().size()),
                         [](const ::testing::TestParamInfo<std::size_t> &info) {
                             return std::string(tolmWritingOptions()[info.param].name);
                         });
