#include "TolmEditorFixture.h"

#include "VarneEditorKit/TextView/EditorFootnoteHover.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "VarneCore/Markdown/InlineMark.h"

#include <QAction>
#include <QClipboard>
#include <QFrame>
#include <QInputMethodEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace {

const QString fffc = QString(QChar(0xFFFC));

void commit(TolmTextView &view, const QString &preedit, const QString &committed)
{
    QInputMethodEvent event(preedit, {});
    event.setCommitString(committed);
    QCoreApplication::sendEvent(&view, &event);
}

} // namespace

// One keystroke runs the rules in order; the first that acts ends it. Each row is a text with the
// caret at "^", the keys typed there, and the text afterwards with the caret at "^".
TEST(TolmTextView, TypingRulesRunInOrder)
{
    struct Case {
        const char *name;
        QString before;
        QString typed;
        QString after;
        bool autoPair = true;
    };
    const QList<Case> cases = {
        {"table pipe", "| a | b |\n| --- | --- |\n| c^ | d |\n", "|", "| a | b |\n| --- | --- |\n| c\\|^ | d |\n"},
        {"pipe after a backslash", "| a | b |\n| --- | --- |\n| c\\^ | d |\n", "|",
         "| a | b |\n| --- | --- |\n| c\\|^ | d |\n"},
        {"pipe outside a table", "a^", "|", "a|^"},
        {"hidden closer is stepped over", "Some **bold^** text", "*", "Some **bold*^* text"},
        {"pairing", "a ^", "(", "a (^)"},
        {"pairing off", "a ^", "(", "a (^", false},
        {"pairing before smart quotes", "a ^", "\"", "a \"^\""},
        {"smart apostrophe", "don^", "'t", "don\u2019t^"},
        {"smart dash", "a^", "--", "a\u2014^"},
        {"smart quotes with pairing off", "say ^", "\"hi\"", "say \u201Chi\u201D^", false},
        {"no smart quotes in code", "`a^`", "'", "`a'^`"},
        // Code is typed as it stands: no pairs in a fenced, an unclosed or an indented block.
        {"no pairing in a fence", "```py\nf^\n```", "(\"a\")", "```py\nf(\"a\")^\n```"},
        {"no pairing in an open fence", "text\n\n```\nx = ^", "[*_]", "text\n\n```\nx = [*_]^"},
        {"no pairing after a blank in an open fence", "```py\n# a\n\n^", "__", "```py\n# a\n\n__^"},
        {"no pairing in indented code", "text\n\n    f^", "{`}", "text\n\n    f{`}^"},
        {"pairing after a fence", "```\nx\n```\n\na ^", "(", "```\nx\n```\n\na (^)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype caret = c.before.indexOf(u'^');
        QString before = c.before;
        before.remove(caret, 1);
        TolmEditorFixture f(before);
        f.inputs.autoPair = c.autoPair;
        f.update();
        f.caret(caret);
        f.type(c.typed);
        QString after = f.text();
        after.insert(f.selection().location, u'^');
        EXPECT_EQ(after, c.after);
    }
}

TEST(TolmTextView, SmartPunctuationFollowsItsSetting)
{
    ScopedDefault off(QStringLiteral("tolm.smartPunctuation"), false);
    TolmEditorFixture f(QStringLiteral("don"));
    f.caret(3);
    f.type(QStringLiteral("'t a--b"));
    EXPECT_EQ(f.text(), QStringLiteral("don't a--b"));
}

TEST(TolmTextView, PendingMarksWrapTheNextTypedText)
{
    TolmEditorFixture f(QStringLiteral("a  b"));
    f.caret(2);
    f.view().typingMarks().toggle(InlineMark::bold, 2);
    f.type(QStringLiteral("x"));
    EXPECT_EQ(f.text(), QStringLiteral("a **x** b"));
    EXPECT_EQ(f.selection(), (TextRange{5, 0}));
    EXPECT_TRUE(f.view().typingMarks().isEmpty());

    // A space first goes in unwrapped, and the moved caret drops the marks.
    TolmEditorFixture g(QStringLiteral("a  b"));
    g.caret(2);
    g.view().typingMarks().toggle(InlineMark::bold, 2);
    g.type(QStringLiteral(" "));
    EXPECT_TRUE(g.view().typingMarks().isEmpty());
    g.type(QStringLiteral("y"));
    EXPECT_EQ(g.text(), QStringLiteral("a  y b"));
}

// Anything holding U+FFFC is refused whole: typed, pasted, dropped or replaced by a rule.
TEST(TolmTextView, ObjectReplacementCharacterIsRefused)
{
    TolmEditorFixture f(QStringLiteral("abc"));
    f.select(1, 1);
    f.view().insertText(QStringLiteral("x") + fffc);
    EXPECT_EQ(f.text(), QStringLiteral("abc"));
    EXPECT_EQ(f.selection(), (TextRange{1, 1}));

    f.view().insertText(fffc);
    EXPECT_FALSE(f.view().replace({0, 3}, fffc, TextRange{0, 0}));
    EXPECT_FALSE(f.view().apply(EditorEdit{{0, 0}, fffc, {1, 0}}));
    QApplication::clipboard()->setText(QStringLiteral("y") + fffc);
    f.view().pasteFromClipboard();
    EXPECT_EQ(f.text(), QStringLiteral("abc"));
    EXPECT_EQ(f.selection(), (TextRange{1, 1}));
    EXPECT_EQ(f.pushes(), 0);
    EXPECT_FALSE(f.view().document()->isUndoAvailable());
}

TEST(TolmTextView, ReturnContinuesListsAndEndsThem)
{
    TolmEditorFixture f;
    f.type(QStringLiteral("- one"));
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.text(), QStringLiteral("- one\n- "));
    f.type(QStringLiteral("two"));
    f.key(Qt::Key_Return);
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.text(), QStringLiteral("- one\n- two\n\n"));
    EXPECT_EQ(f.document.text(), f.text());
}

TEST(TolmTextView, LineBreaksByModeAndKey)
{
    // Shift-Return in a Write paragraph: a hard line break.
    TolmEditorFixture write(QStringLiteral("Roses are red"));
    write.caret(5);
    write.key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(write.text(), QStringLiteral("Roses\\\n are red"));

    // In Source mode the same key is Return.
    TolmEditorFixture source(QStringLiteral("- item"), EditorViewMode::source);
    source.caret(6);
    source.key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(source.text(), QStringLiteral("- item\n- "));

    // The menu's line break without a Return key: the marker in any mode.
    TolmEditorFixture menu(QStringLiteral("ab"), EditorViewMode::source);
    menu.caret(1);
    menu.view().doCommand(EditorTextCommand::insertLineBreak);
    EXPECT_EQ(menu.text(), QStringLiteral("a\\\nb"));
    EXPECT_EQ(menu.selection(), (TextRange{3, 0}));
}

TEST(TolmTextView, ReturnLeavesACodeBlockOnlyInWriteMode)
{
    const QString text = QStringLiteral("```\ncode\n\n```");
    TolmEditorFixture write(text);
    write.caret(9);
    write.key(Qt::Key_Return);
    EXPECT_EQ(write.text(), QStringLiteral("```\ncode\n```\n"));

    TolmEditorFixture source(text, EditorViewMode::source);
    source.caret(9);
    source.key(Qt::Key_Return);
    EXPECT_EQ(source.text(), QStringLiteral("```\ncode\n\n\n```"));
}

TEST(TolmTextView, TabMovesBetweenTableCells)
{
    TolmEditorFixture f(QStringLiteral("| a | b |\n| --- | --- |\n| c | d |\n"));
    f.caret(2);
    f.key(Qt::Key_Tab);
    const QString selected = f.text().mid(f.selection().location, f.selection().length);
    EXPECT_EQ(selected, QStringLiteral("b"));
    // A stray pipe outside a table: the table rule declines and the tab goes in.
    TolmEditorFixture g(QStringLiteral("a | b"));
    g.caret(0);
    g.key(Qt::Key_Tab);
    EXPECT_EQ(g.text(), QStringLiteral("\ta | b"));
}

TEST(TolmTextView, BackspaceAndPairs)
{
    TolmEditorFixture f(QStringLiteral("a "));
    f.caret(2);
    f.type(QStringLiteral("("));
    EXPECT_EQ(f.text(), QStringLiteral("a ()"));
    f.key(Qt::Key_Backspace);
    EXPECT_EQ(f.text(), QStringLiteral("a "));

    TolmEditorFixture off(QStringLiteral("a "));
    off.inputs.autoPair = false;
    off.update();
    off.caret(2);
    off.type(QStringLiteral("("));
    off.key(Qt::Key_Backspace);
    EXPECT_EQ(off.text(), QStringLiteral("a "));
    off.type(QStringLiteral("(x"));
    off.key(Qt::Key_Backspace);
    EXPECT_EQ(off.text(), QStringLiteral("a ("));

    // In code both halves were typed by the writer: Backspace takes one.
    TolmEditorFixture code(QStringLiteral("```\nf()\n```"));
    code.caret(6);
    code.key(Qt::Key_Backspace);
    EXPECT_EQ(code.text(), QStringLiteral("```\nf)\n```"));
}

// Typing is one undo step until the caret moves; a rule is a step of its own; pairing rides with
// the typing around it; named steps keep their names.
TEST(TolmTextView, UndoStepsFollowTheRules)
{
    TolmEditorFixture f;
    f.type(QStringLiteral("ab(c"));
    EXPECT_EQ(f.text(), QStringLiteral("ab(c)"));
    f.view().performUndo();
    EXPECT_EQ(f.text(), QString());
    f.view().performRedo();
    EXPECT_EQ(f.text(), QStringLiteral("ab(c)"));

    TolmEditorFixture list;
    list.type(QStringLiteral("- one"));
    list.key(Qt::Key_Return);
    list.type(QStringLiteral("two"));
    list.view().performUndo();
    EXPECT_EQ(list.text(), QStringLiteral("- one\n- "));
    list.view().performUndo();
    EXPECT_EQ(list.text(), QStringLiteral("- one"));
    list.view().performUndo();
    EXPECT_EQ(list.text(), QString());

    TolmEditorFixture moved;
    moved.type(QStringLiteral("ab"));
    moved.key(Qt::Key_Left);
    moved.type(QStringLiteral("x"));
    EXPECT_EQ(moved.text(), QStringLiteral("axb"));
    moved.view().performUndo();
    EXPECT_EQ(moved.text(), QStringLiteral("ab"));

    TolmEditorFixture named(QStringLiteral("ab"));
    named.caret(2);
    QApplication::clipboard()->setText(QStringLiteral("\r\nc"));
    named.view().pasteFromClipboard();
    EXPECT_EQ(named.text(), QStringLiteral("ab\nc"));
    EXPECT_EQ(named.view().undoActionName(), QStringLiteral("Paste"));
    named.type(QStringLiteral("d"));
    EXPECT_EQ(named.view().undoActionName(), QString());
    named.view().performUndo();
    EXPECT_EQ(named.text(), QStringLiteral("ab\nc"));
    EXPECT_EQ(named.view().undoActionName(), QStringLiteral("Paste"));
}

// The input method's composition is marked text: it never enters the document, and its commit
// skips the Markdown rules that look at the keystroke (pairing here) but is inserted.
TEST(TolmTextView, PreeditBypassesTheRules)
{
    TolmEditorFixture f(QStringLiteral("a "));
    f.caret(2);
    commit(f.view(), QStringLiteral("("), QString());
    EXPECT_EQ(f.text(), QStringLiteral("a "));
    EXPECT_EQ(f.view().markedText(), QStringLiteral("("));
    EXPECT_EQ(f.pushes(), 0);
    commit(f.view(), QString(), QStringLiteral("("));
    EXPECT_EQ(f.text(), QStringLiteral("a ("));
    EXPECT_FALSE(f.view().hasMarkedText());

    // Without a composition a commit is typing like any other.
    commit(f.view(), QString(), QStringLiteral("("));
    EXPECT_EQ(f.text(), QStringLiteral("a (()"));
}

TEST(TolmTextView, SlashMenuOpensFiltersMovesAndCloses)
{
    TolmEditorFixture f(QStringLiteral("word"));
    f.caret(4);
    f.type(QStringLiteral("/"));
    EXPECT_FALSE(f.view().slashMenu().isOpen()); // after a letter

    // Return in Write mode starts a new paragraph.
    f.key(Qt::Key_Return);
    f.type(QStringLiteral("/"));
    ASSERT_TRUE(f.view().slashMenu().isOpen());
    EXPECT_EQ(f.view().slashLocation(), 7);
    f.type(QStringLiteral("list"));
    EXPECT_EQ(f.view().currentQuery(), QStringLiteral("list"));
    ASSERT_EQ(f.view().slashMenu().state().commands().size(), 2);
    f.view().slashMenu().state().highlight(0);
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.view().slashMenu().state().index(), 1);
    // While the menu is open pairing is skipped.
    f.type(QStringLiteral("("));
    EXPECT_FALSE(f.view().slashMenu().isOpen()); // nothing matches "list("
    EXPECT_EQ(f.text(), QStringLiteral("word/\n\n/list("));

    // Escape closes and keeps the typed text.
    f.key(Qt::Key_Return);
    f.type(QStringLiteral("/quo"));
    ASSERT_TRUE(f.view().slashMenu().isOpen());
    f.key(Qt::Key_Escape);
    EXPECT_FALSE(f.view().slashMenu().isOpen());
    EXPECT_FALSE(f.view().slashLocation());
    EXPECT_TRUE(f.text().endsWith(QStringLiteral("\n/quo")));

    // Backspace over the slash closes it; Return accepts.
    f.key(Qt::Key_Return);
    f.type(QStringLiteral("/"));
    ASSERT_TRUE(f.view().slashMenu().isOpen());
    f.key(Qt::Key_Backspace);
    EXPECT_FALSE(f.view().slashMenu().isOpen());
    f.type(QStringLiteral("/h1"));
    f.key(Qt::Key_Return);
    EXPECT_FALSE(f.view().slashMenu().isOpen());
    EXPECT_TRUE(f.text().endsWith(QStringLiteral("\n# ")));
    EXPECT_EQ(f.selection().location, f.text().size());
}

TEST(TolmTextView, SlashAcceptanceOfAStyleLeavesAPendingMark)
{
    TolmEditorFixture f;
    f.type(QStringLiteral("/bold"));
    ASSERT_TRUE(f.view().slashMenu().isOpen());
    f.key(Qt::Key_Tab);
    EXPECT_EQ(f.text(), QString());
    f.type(QStringLiteral("x"));
    EXPECT_EQ(f.text(), QStringLiteral("**x**"));
}

// Menu shortcuts do not take the editor's keys: Tab and Return reach the text.
TEST(TolmTextView, ShortcutsDoNotStealEditorKeys)
{
    QMainWindow window;
    int fired = 0;
    auto *tab = window.addAction(QStringLiteral("Tab"));
    tab->setShortcut(QKeySequence(Qt::Key_Tab));
    auto *letter = window.addAction(QStringLiteral("Letter"));
    letter->setShortcut(QKeySequence(Qt::Key_A));
    QObject::connect(tab, &QAction::triggered, [&] { ++fired; });
    QObject::connect(letter, &QAction::triggered, [&] { ++fired; });
    TolmEditorFixture f;
    f.editor->setParent(&window);
    window.setCentralWidget(f.editor.get());
    window.show();
    window.activateWindow();
    f.view().setFocus();
    QCoreApplication::processEvents();
    f.key(Qt::Key_A);
    f.key(Qt::Key_Tab);
    EXPECT_EQ(f.text(), QStringLiteral("a\t"));
    EXPECT_EQ(fired, 0);
    window.takeCentralWidget();
    f.editor->setParent(nullptr);
}

TEST(TolmTextView, ArrowsStepOverHiddenMarkers)
{
    TolmEditorFixture f(QStringLiteral("a **b** c"));
    f.caret(2);
    f.key(Qt::Key_Right);
    // The hidden opening is stepped over in one press.
    EXPECT_EQ(f.selection(), (TextRange{5, 0}));
    // A caret put inside a hidden heading prefix settles after it.
    TolmEditorFixture h(QStringLiteral("# Title"));
    h.caret(1);
    EXPECT_EQ(h.selection(), (TextRange{2, 0}));
}

TEST(TolmTextView, ReadModeTakesNoTyping)
{
    TolmEditorFixture f(QStringLiteral("text"), EditorViewMode::read);
    f.caret(4);
    f.type(QStringLiteral("x"));
    f.key(Qt::Key_Return);
    f.key(Qt::Key_Backspace);
    EXPECT_EQ(f.text(), QStringLiteral("text"));
    EXPECT_EQ(f.pushes(), 0);
}

namespace {
// Consumes every key and reports modes, like the vim engine.
class FakeVim : public TolmVimKeys
{
public:
    static inline int made = 0;
    FakeVim() { ++made; }
    bool handle(QKeyEvent *, TolmTextView &) override { return true; }
    void reset() override
    {
        if (onModeChange)
            onModeChange(QStringLiteral("NORMAL"));
    }
};
} // namespace

TEST(TolmTextView, VimKeysComeFirstUnlessTheSlashMenuIsOpen)
{
    TolmEditorFixture f({}, EditorViewMode::write, QSize(1000, 700),
                        {.makeVim = [] { return std::make_unique<FakeVim>(); }});
    QList<std::optional<QString>> modes;
    const auto onMode = [&](std::optional<QString> mode) { modes.append(mode); };
    f.type(QStringLiteral("/"));
    ASSERT_TRUE(f.view().slashMenu().isOpen());
    f.view().setVim(true, onMode);
    f.view().setVim(true, onMode); // already on: kept, not reset
    EXPECT_EQ(FakeVim::made, 1);
    EXPECT_EQ(modes, (QList<std::optional<QString>>{QStringLiteral("NORMAL")}));
    f.type(QStringLiteral("h"));
    EXPECT_EQ(f.text(), QStringLiteral("/h"));
    f.key(Qt::Key_Escape);
    f.type(QStringLiteral("x"));
    EXPECT_EQ(f.text(), QStringLiteral("/h")); // vim took it
    f.view().setVim(false, onMode);
    f.view().setVim(false, onMode);
    EXPECT_EQ(modes, (QList<std::optional<QString>>{QStringLiteral("NORMAL"), std::nullopt}));
    f.type(QStringLiteral("x"));
    EXPECT_EQ(f.text(), QStringLiteral("/hx"));
}

// Copy in Write mode puts the rendered HTML beside the Markdown; Source mode copies the Markdown
// alone. Each road to a copy (the key, the view's copy, the host's copy) gives the same.
TEST(TolmTextView, CopyIsRichInWriteModeOnly)
{
    const QString text = QStringLiteral("Some **bold** and a [link](https://example.com).");
    struct Road {
        const char *name;
        std::function<void(TolmEditorFixture &)> copy;
    };
    const Road roads[] = {
        {"key", [](TolmEditorFixture &f) { f.key(Qt::Key_C, Qt::ControlModifier); }},
        {"copySelection", [](TolmEditorFixture &f) { f.view().copySelection(); }},
        {"QTextEdit::copy", [](TolmEditorFixture &f) { f.view().copy(); }},
    };
    for (const EditorViewMode mode : {EditorViewMode::write, EditorViewMode::source}) {
        for (const Road &road : roads) {
            SCOPED_TRACE(road.name);
            TolmEditorFixture f(text, mode);
            QApplication::clipboard()->clear();
            f.select(5, text.size() - 5);
            road.copy(f);
            const QMimeData *data = QApplication::clipboard()->mimeData();
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(data->text(), text.mid(5));
            if (mode == EditorViewMode::write) {
                ASSERT_TRUE(data->hasHtml());
                EXPECT_TRUE(data->html().startsWith(QStringLiteral("<meta charset=\"utf-8\"><div>"))) << data->html().toStdString();
                EXPECT_TRUE(data->html().contains(QStringLiteral("<strong>bold</strong>")));
                EXPECT_TRUE(data->html().contains(QStringLiteral("href=\"https://example.com\"")));
            } else {
                EXPECT_FALSE(data->hasHtml());
            }
        }
    }

    // Nothing selected: the clipboard keeps what it had.
    TolmEditorFixture f(text);
    QApplication::clipboard()->setText(QStringLiteral("before"));
    f.caret(3);
    f.view().copySelection();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
}

// The editor watches the pointer for footnote references from the start: resting on one shows
// its note, with no one having asked for the hover first.
TEST(TolmTextView, FootnoteHoverComesWithTheEditor)
{
    const double delay = std::exchange(EditorFootnoteHover::restDelay, 0);
    const auto restore = qScopeGuard([delay] { EditorFootnoteHover::restDelay = delay; });
    TolmEditorFixture f(QStringLiteral("Word[^1] and more.\n\n[^1]: The note.\n"));
    EXPECT_TRUE(f.view().viewport()->hasMouseTracking());
    auto *hover = f.view().findChild<EditorFootnoteHover *>();
    ASSERT_NE(hover, nullptr);
    const QRectF reference = EditorViewGeometry::toViewport(f.view(), f.layout().boundingRect({4, 4}));
    ASSERT_FALSE(reference.isEmpty());
    const QPointF at = reference.center();
    QMouseEvent move(QEvent::MouseMove, at, f.view().viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(f.view().viewport(), &move);
    EXPECT_EQ(hover->shownWords(), QStringLiteral("The note."));
    ASSERT_NE(hover->popover(), nullptr);
    EXPECT_TRUE(hover->popover()->isVisible());
}

// The page's top margin stays above the first line when the caret goes back to it: after the
// text opens, by Ctrl+Home from the end, and by Up from the lines below, as scrolling up shows it.
TEST(TolmTextView, TheTopMarginShowsAboveTheFirstLine)
{
    QString text = QStringLiteral("# A heading\n\n");
    for (int i = 0; i < 120; ++i)
        text += QStringLiteral("Paragraph %1 of the text.\n\n").arg(i);
    TolmEditorFixture f(text);
    QScrollBar *bar = f.view().verticalScrollBar();
    ASSERT_GT(f.layout().caretRect(0).top(), 0); // the margin above the first line
    EXPECT_EQ(bar->value(), 0);
    f.key(Qt::Key_End, Qt::ControlModifier);
    ASSERT_GT(bar->value(), 0);
    f.key(Qt::Key_Home, Qt::ControlModifier);
    // On the first line (past the heading's hidden marks).
    EXPECT_LT(f.selection().location, text.indexOf(u"\n"));
    EXPECT_EQ(bar->value(), 0);
    // Scrolled so the third line is at the top, then up to the first.
    f.caret(text.indexOf(u"Paragraph 0 "));
    bar->setValue(int(f.layout().caretRect(f.selection().location).top()));
    f.key(Qt::Key_Up);
    f.key(Qt::Key_Up);
    ASSERT_LT(f.selection().location, text.indexOf(u"\n"));
    EXPECT_EQ(bar->value(), 0);
}

// A writer's keys in Write and Source mode give exactly the text typed: "↩" is Return, "↶" and
// "↷" are Ctrl+Z and Ctrl+Shift+Z, "⇲" is Ctrl+End; everything else is typed as it stands.
TEST(TolmTextView, WritersKeysGiveTheTextTyped)
{
    const QString paragraphs = QStringLiteral("First line.\n\nSecond line.\n\nThird line.");
    struct Case {
        const char *name;
        QString before;
        QString keys;
        QString after;
    };
    const QList<Case> cases = {
        {"undo keeps the caret at the change", paragraphs, "⇲ QQQ↶W", paragraphs + "W"},
        {"redo keeps the caret at the change", paragraphs, "⇲ QQQ↶↷W", paragraphs + " QQQW"},
        {"undo of a rule", QString(), "- a↩↶b", "- ab"},
        {"table delimiter row", QString(), "| A | B |↩| - | - |↩| 1 | 2 |", "| A | B |\n| - | - |\n| 1 | 2 |"},
        {"backtick fence", QString(), "```python↩x↩```", "```python\nx\n```"},
        {"tilde fence", QString(), "~~~↩x↩~~~", "~~~\nx\n~~~"},
        {"display math", QString(), "$$↩\\int_0^1 x^2 \\, dx = \\frac{1}{3}↩$$",
         "$$\n\\int_0^1 x^2 \\, dx = \\frac{1}{3}\n$$"},
        {"bullets end", QString(), "- one↩two↩↩After", "- one\n- two\n\nAfter"},
        {"tasks end", QString(), "- [ ] one↩two↩↩After", "- [ ] one\n- [ ] two\n\nAfter"},
        {"numbers end", QString(), "1. one↩two↩↩After", "1. one\n2. two\n\nAfter"},
    };
    for (const EditorViewMode mode : {EditorViewMode::write, EditorViewMode::source}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode == EditorViewMode::write ? " (write)" : " (source)"));
            TolmEditorFixture f(c.before, mode);
            f.caret(0);
            for (const QChar key : c.keys) {
                if (key == u'↩')
                    f.key(Qt::Key_Return);
                else if (key == u'↶')
                    f.key(Qt::Key_Z, Qt::ControlModifier);
                else if (key == u'↷')
                    f.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
                else if (key == u'⇲')
                    f.key(Qt::Key_End, Qt::ControlModifier);
                else
                    f.type(QString(key));
            }
            EXPECT_EQ(f.text(), c.after);
        }
    }
}

// Bold and Italic with the caret inside a word mark the word and keep the caret at its letter.
TEST(TolmTextView, InlineMarkKeepsTheCaretInTheWord)
{
    for (const InlineMark &mark : {InlineMark::bold, InlineMark::italic}) {
        TolmEditorFixture f(QStringLiteral("say hello now"), EditorViewMode::source);
        f.caret(6); // he|llo
        f.view().perform(TolmTextAction::applyInlineMark, mark);
        const QString marks = mark.opening;
        EXPECT_EQ(f.text(), QStringLiteral("say %1hello%1 now").arg(marks));
        EXPECT_EQ(f.selection(), (TextRange{6 + marks.size(), 0}));
        f.type(QStringLiteral("X"));
        EXPECT_EQ(f.text(), QStringLiteral("say %1heXllo%1 now").arg(marks));
    }
}

// A key restyles the blocks around it, which in a text of few blocks are all of it; still only
// what the key changed is laid out and drawn again, not the heading far above it.
TEST(TolmTextView, AKeyAmongAllTheBlocksRedrawsWhatItChanged)
{
    QString text = QStringLiteral("# Title\n\n");
    for (int i = 0; i < 50; ++i)
        text += QStringLiteral("- item %1 with *some* words\n").arg(i);
    TolmEditorFixture f(text);
    std::vector<TextRange> redrawn;
    QObject::connect(&f.view(), &EditorTextEdit::attributesDidChange, &f.view(),
                     [&](TextRange range, qsizetype delta) {
                         if (delta == 0)
                             redrawn.push_back(range);
                     });
    f.caret(text.indexOf(u"item 40") + 6);
    f.type(QStringLiteral("x"));
    QCoreApplication::processEvents();
    const qsizetype title = text.indexOf(u"\n");
    for (const TextRange &range : redrawn)
        EXPECT_GE(range.location, title) << range.location << "+" << range.length;
}
