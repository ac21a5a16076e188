// The writing view's undo history across everything that changes what it shows: whole-source
// steps (delete, cut, paste of objects), typed equations turning into objects, and the guard that
// keeps text off a table's lines. Then a random walk over the edit road holding undo and redo to
// the exact text and caret around each step.
#include "VarneEditorKit/WritingView/MarkdownWritingView.h"
#include "VarneEditorKit/WritingView/WritingTextView.h"
#include "VarneEditorKit/WritingView/WritingUndoManager.h"

#include "VarneCore/Editing/InlineWrapCommand.h"

#include "WritingTestStyle.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <random>

namespace {

// The single character that stands for an object in the shown text; counting it counts the objects
// shown.
constexpr QChar object(MarkdownRichProjection::objectCharacter);

// A view with objects turned on, driven by key events as a writer would. Two kinds of offset are
// in play: caret() takes one in the source, while text()->setSelectedRange() takes one in the
// shown text, where hidden markup is gone and an object is one character.
struct View {
    MarkdownWritingView view{testWritingStyle()};
    explicit View(const QString &text, std::optional<ParagraphEditing::Rule> rule = std::nullopt)
    {
        // Every object gets the same small picture, so the tests depend on where objects appear
        // and not on how they are drawn.
        view.setRichObjectAttachment([](const MarkdownRichProjection::Object &) {
            QImage picture(40, 20, QImage::Format_ARGB32);
            picture.fill(Qt::red);
            return std::optional(picture);
        });
        view.setText(text);
        view.setRichProjectionEnabled(true);
        view.setParagraphRule(rule);
        view.resize(800, 600);
    }
    WritingTextView *text() { return view.textView(); }
    QString shown() { return text()->text(); }
    // Puts the caret at a source offset.
    void caret(qsizetype at) { view.setSourceSelectedRange({at, 0}); }
    void type(const QString &typed)
    {
        for (const QChar c : typed) {
            // keyClick() takes a plain char, so a character outside ASCII, such as "é", is sent as
            // the text of an unknown key, with press and release apart.
            if (c.unicode() < 0x80) {
                QTest::keyClick(text(), c.toLatin1());
            } else {
                QTest::sendKeyEvent(QTest::Press, text(), Qt::Key_unknown, QString(c), Qt::NoModifier);
                QTest::sendKeyEvent(QTest::Release, text(), Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        }
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(text(), key, modifiers); }
};

} // namespace

TEST(WritingUndo, OlderStepsStayValidAcrossAWholeSourceStep)
{
    const QString document =
        QStringLiteral("First line.\n\nA **bold** word in a detail paragraph.\n\nEnd line.");
    // What is typed after the first line: an equation (an object as soon as it is closed) and a
    // picture (text until the page is built again by the deletion).
    for (const QString &typed : {QStringLiteral(" $yy$"), QStringLiteral(" ![A blue box](pic.png)")}) {
        SCOPED_TRACE(typed.toStdString());
        View v(document);
        v.caret(QStringLiteral("First line.").size());
        v.type(typed);
        // "First line." is 11 characters long, so this is the source expected after typing at its
        // end.
        const QString withTyped = QString(document).insert(11, typed);
        // Moving the caret to the end separates the two runs of typing, so " hello" becomes an
        // undo step of its own and the test has three steps in all, the deletion being the third.
        v.caret(withTyped.size());
        v.type(QStringLiteral(" hello"));
        const QString typedAll = withTyped + QStringLiteral(" hello");
        ASSERT_EQ(v.view.text(), typedAll);

        // The shown word, its hidden asterisks deleted with it.
        const qsizetype bold = v.shown().indexOf(QStringLiteral("bold"));
        v.text()->setSelectedRange({bold, 4});
        v.key(Qt::Key_Delete);
        // Four shown characters were selected, but eight go from the source, the two pairs of
        // asterisks included.
        EXPECT_EQ(v.view.text(), QString(typedAll).remove(QStringLiteral("**bold**")));

        v.key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(v.view.text(), typedAll);
        v.key(Qt::Key_Z, Qt::ControlModifier);
        // This step was recorded before the deletion changed the source as a whole, so its stored
        // positions must still fit the text that the undo of the deletion gave back.
        EXPECT_EQ(v.view.text(), withTyped);
        EXPECT_EQ(v.view.sourceSelectedRange(), (TextRange{withTyped.size(), 0}));
        v.key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(v.view.text(), document);
        // The caret returns to 11, where the typing began, and not to where it was before the
        // undo.
        EXPECT_EQ(v.view.sourceSelectedRange(), (TextRange{11, 0}));

        // One redo for each of the three undos, which ends with the deletion done again.
        for (int i = 0; i < 3; ++i)
            v.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(v.view.text(), QString(typedAll).remove(QStringLiteral("**bold**")));
        // The shown text after the redos must equal a projection made afresh from the source, so
        // that nothing stale is left from the steps between.
        EXPECT_EQ(v.shown(), MarkdownRichProjection(v.view.text(), v.view.richProjectionKinds()).display());
    }
}

TEST(WritingUndo, ATypedEquationBecomesItsObjectInTheTypingsStep)
{
    struct Case {
        const char *name;
        QString before; // the text, the caret at its end
        QStringList lines; // typed one after another, Return between them
        QString expected;
        qsizetype objects; // objects shown at the end
    };
    // Closing the "$" or "$$" is what makes the object, so "$5 or $6." has to stay text. In the
    // last case the empty entry between two Returns gives the blank line that ends the table, and
    // the count of 2 is the table and "$y$".
    const Case cases[] = {
        {"inline", QStringLiteral("Area "), {QStringLiteral("$x^2$ m")}, QStringLiteral("Area $x^2$ m"), 1},
        {"display, line by line", QStringLiteral("Sum:\n\n"),
         {QStringLiteral("$$"), QStringLiteral("\\int_0^1 x^2 \\, dx = \\frac{1}{3}"), QStringLiteral("$$")},
         QStringLiteral("Sum:\n\n$$\n\\int_0^1 x^2 \\, dx = \\frac{1}{3}\n$$"), 1},
        {"a price is not math", QStringLiteral("It costs "), {QStringLiteral("$5 or $6.")},
         QStringLiteral("It costs $5 or $6."), 0},
        // A table still being typed stays text, math in its cells too; once the writer is past
        // it, it is shown as its object with the next equation.
        {"math in a table being typed", QString(),
         {QStringLiteral("| a | b |"), QStringLiteral("|---|---|"), QStringLiteral("| $x$ | 2 |")},
         QStringLiteral("| a | b |\n|---|---|\n| $x$ | 2 |"), 0},
        {"a table typed before", QString(),
         {QStringLiteral("| a | b |"), QStringLiteral("|---|---|"), QString(), QStringLiteral("So $y$")},
         QStringLiteral("| a | b |\n|---|---|\n\nSo $y$"), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        View v(c.before);
        v.caret(c.before.size());
        for (qsizetype i = 0; i < c.lines.size(); ++i) {
            if (i > 0)
                v.key(Qt::Key_Return);
            v.type(c.lines[i]);
        }
        EXPECT_EQ(v.view.text(), c.expected);
        EXPECT_EQ(v.shown().count(object), c.objects);
        // The caret is compared in the source, where it must be behind the whole markup and not
        // behind a single object character.
        EXPECT_EQ(v.view.sourceSelectedRange(), (TextRange{c.expected.size(), 0}));
        // The writer types on after the object: the words go after it.
        v.key(Qt::Key_Return);
        v.type(QStringLiteral("."));
        EXPECT_EQ(v.view.text(), c.expected + QStringLiteral("\n."));
        // The rest follows objects through undo and redo, so the cases that end without one stop
        // here.
        if (c.objects == 0)
            continue;
        // Undo takes the typing back with its object; redo brings both.
        v.key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(v.view.text(), c.expected + u'\n');
        // The number of steps differs with the lines typed, so the loop asks the manager instead
        // of counting.
        while (v.text()->undoManager()->canUndo())
            v.key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(v.view.text(), c.before);
        // Source and shown text are the same here because none of the starting texts holds markup;
        // an object left behind would show up as a difference.
        EXPECT_EQ(v.shown(), c.before);
        while (v.text()->undoManager()->canRedo())
            v.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(v.view.text(), c.expected + QStringLiteral("\n."));
        EXPECT_EQ(v.shown().count(object), c.objects);
    }
}

TEST(WritingUndo, NoKeyJoinsTextToATablesLines)
{
    const QString table = QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |");
    const QString document = QStringLiteral("Before.\n\n") + table + QStringLiteral("\n\nAfter.");
    const qsizetype after = document.indexOf(QStringLiteral("After."));
    const qsizetype before = document.indexOf(table);
    // The guard must hold with and without a paragraph rule, since a rule may change what the same
    // keys do to line feeds.
    for (const auto rule : {std::optional<ParagraphEditing::Rule>(), std::optional(ParagraphEditing::Rule::prose)}) {
        SCOPED_TRACE(rule ? "paragraph rule" : "no rule");
        // Backspace at the start of the paragraph after the table, again on the blank line; Delete
        // at the end of the paragraph before it.
        View v(document, rule);
        // The document has exactly one blank line on each side of the table. after - 1 and before
        // - 1 are offsets on those blank lines, and before - 2 is the end of "Before."; deleting a
        // line feed at one of the four places would put text or the table's lines directly
        // together.
        const std::pair<qsizetype, Qt::Key> keys[] = {
            {after, Qt::Key_Backspace},
            {after - 1, Qt::Key_Backspace},
            {before - 1, Qt::Key_Delete},
            {before - 2, Qt::Key_Delete},
        };
        for (const auto &[at, key] : keys) {
            v.caret(at);
            v.key(key);
            // A refused key leaves the source as it was, so the same view and the same offsets
            // serve for all four keys.
            EXPECT_EQ(v.view.text(), document) << at;
        }

        // Text typed on the blank line below the table keeps a blank line from it.
        v.caret(after - 1);
        v.type(QStringLiteral("X"));
        // The extra line feed goes in front of the "X", so the source reads table, blank line,
        // "X", "After." and the "X" is not taken for another row.
        EXPECT_EQ(v.view.text(), QString(document).insert(after - 1, QStringLiteral("\nX")));
        // Deleting a spare line feed is fine.
        View w(QStringLiteral("Before.\n\n") + table + QStringLiteral("\n\n\nAfter."), rule);
        w.caret(w.view.text().indexOf(QStringLiteral("After.")));
        w.key(Qt::Key_Backspace);
        EXPECT_EQ(w.view.text(), document);
    }
}

// MARK: - The random walk

namespace {

// What an undo or redo has to bring back. The selection is in shown offsets, and the defaulted
// comparison covers all three fields, so the right text with the wrong caret still counts as a
// failure.
struct State {
    QString source;
    QString shown;
    TextRange selection;
    bool operator==(const State &) const = default;
};

// Found by GoogleTest when a comparison fails, and so has to be in the same namespace as State.
std::ostream &operator<<(std::ostream &out, const State &state)
{
    return out << "source: " << state.source.toStdString() << "\nshown selection: " << state.selection.location << "+"
               << state.selection.length;
}

State stateOf(View &v)
{
    return {v.view.text(), v.shown(), v.text()->selectedRange()};
}

} // namespace

TEST(WritingUndo, UndoAndRedoGiveBackTheTextAndCaretAroundEachStep)
{
    // Lone "$", "*", "[" and "| " are here so that the walk also passes through markup that is
    // opened and not closed.
    const QStringList pieces = {
        QStringLiteral("a"), QStringLiteral("word "), QStringLiteral("$"), QStringLiteral("$x$"),
        QStringLiteral("*"), QStringLiteral("["), QStringLiteral("]"), QStringLiteral("| "), QStringLiteral("é"),
        QStringLiteral("-"), QStringLiteral(" "),
    };
    // These bring in objects in one step: an equation amid text, a table with its own blank lines,
    // and a picture.
    const QStringList pastes = {
        QStringLiteral("plain words"), QStringLiteral("two\nlines"), QStringLiteral("see $$y$$ here"),
        QStringLiteral("\n\n| p | q |\n|---|---|\n| 1 | 2 |\n\n"), QStringLiteral("![pic](p.png)"),
    };
    const QString start = QStringLiteral(
        "# Title\n\nSome **bold** and $a$ text.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nLast line with ![p](q.png).");
    // Runs the same walk with objects and with plain source, twenty seeds each and 200 rounds a
    // seed, 8000 rounds in all.
    for (const bool projected : {true, false}) {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(testing::Message() << (projected ? "objects" : "plain") << ", seed " << seed);
            // A fixed seed makes a failed walk repeatable. The engine's numbers are the same
            // everywhere, but the distribution's are left to the standard library, so a seed may
            // give another walk on another platform.
            std::mt19937 random(seed);
            // Gives a number from 0 to n - 1, so n has to be at least 1; callers that want an
            // offset pass length + 1, which also allows the end of the text.
            const auto pick = [&](qsizetype n) { return qsizetype(std::uniform_int_distribution<qsizetype>(0, n - 1)(random)); };
            // Odd seeds run with the prose rule and even ones without a rule, so both are walked
            // in both modes.
            View v(start, seed % 2 ? std::optional(ParagraphEditing::Rule::prose) : std::nullopt);
            if (!projected)
                v.view.setRichProjectionEnabled(false);
            WritingUndoManager *undo = v.text()->undoManager();
            // The test keeps its own copy of the history: steps mirrors what can be undone and
            // undone what can be redone, with the newest entry at the back of each. An undo or
            // redo moves one entry across.
            std::vector<std::pair<State, State>> undone; // (before, after) of each step
            std::vector<std::pair<State, State>> steps;
            QString typing;
            for (int round = 0; round < 200; ++round) {
                const State before = stateOf(v);
                const qsizetype undos = undo->undoCount();
                const int action = int(pick(12));
                // With nothing to undo, action 0 goes on to the switch and ends in its default as
                // an arrow key; action 1 does the same when there is nothing to redo.
                if (action == 0 && undo->canUndo()) {
                    v.key(Qt::Key_Z, Qt::ControlModifier);
                    ASSERT_FALSE(steps.empty());
                    // Compared with the state before the step, caret included, even if the caret
                    // has been moved elsewhere since the step was made.
                    EXPECT_EQ(stateOf(v), steps.back().first) << "undo, round " << round;
                    undone.push_back(steps.back());
                    steps.pop_back();
                    continue;
                }
                if (action == 1 && undo->canRedo()) {
                    v.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
                    ASSERT_FALSE(undone.empty());
                    EXPECT_EQ(stateOf(v), undone.back().second) << "redo, round " << round;
                    steps.push_back(undone.back());
                    undone.pop_back();
                    continue;
                }
                const qsizetype length = v.shown().size();
                switch (action) {
                case 2: {
                    // Both ends are drawn in the shown text. About one time in three the stretch
                    // between them is selected; otherwise the caret goes to the smaller one.
                    const qsizetype a = pick(length + 1);
                    const qsizetype b = pick(length + 1);
                    v.text()->setSelectedRange({std::min(a, b), pick(3) == 0 ? std::abs(a - b) : 0});
                    break;
                }
                case 3:
                case 4:
                case 5:
                    // One key an action: a piece is typed over the next rounds.
                    if (typing.isEmpty())
                        typing = pieces[pick(pieces.size())];
                    // What is left of the piece survives the other actions, so an undo, a paste or
                    // a caret move can fall between the keys of "$x$".
                    v.type(typing.first(1));
                    typing.remove(0, 1);
                    break;
                case 6:
                    v.key(Qt::Key_Backspace);
                    break;
                case 7:
                    v.key(pick(2) ? Qt::Key_Delete : Qt::Key_Return);
                    break;
                case 8: {
                    auto *data = new QMimeData;
                    data->setText(pastes[pick(pastes.size())]);
                    // The clipboard takes ownership of the data, so it is not deleted here.
                    QApplication::clipboard()->setMimeData(data);
                    v.key(Qt::Key_V, Qt::ControlModifier);
                    break;
                }
                case 9: {
                    const InlineMark &mark = pick(2) ? InlineMark::bold : InlineMark::italic;
                    // The toggle is worked out on the source and its selection and applied as a
                    // source edit, which takes the walk over a way of changing text that no key
                    // press uses.
                    const InlineWrapCommand::Result wrap =
                        InlineWrapCommand::toggle(mark, v.view.text(), v.view.sourceSelectedRange());
                    v.view.applySourceEdit({wrap.editedRange, wrap.replacement, wrap.selection},
                                           QStringLiteral("Format"));
                    break;
                }
                case 10:
                    v.key(Qt::Key_X, Qt::ControlModifier);
                    break;
                default:
                    v.key(pick(2) ? Qt::Key_Left : Qt::Key_Right);
                    break;
                }
                const State after = stateOf(v);
                // One action may add one undo step at most, or a single undo would take back only
                // part of it.
                ASSERT_LE(undo->undoCount(), undos + 1)
                    << "one action, one step; round " << round << ", action " << action << "\n" << before << "\n" << after;
                // A new step makes everything that could be redone invalid, so the copy of the
                // redo history is emptied with it.
                if (undo->undoCount() == undos + 1) {
                    steps.push_back({before, after});
                    undone.clear();
                } else if (after.source != before.source || after.shown != before.shown) {
                    // Typing on joined the last step.
                    ASSERT_EQ(undo->undoCount(), undos) << "round " << round;
                    ASSERT_FALSE(steps.empty()) << "a change without a step, round " << round;
                    // Only the state after the step is replaced. If the keys of "word " join into
                    // one step, its first state stays the one before the "w", and a single undo
                    // must return there. A move of the caret alone changes neither text and leaves
                    // the entry as it is.
                    steps.back().second = after;
                }
            }
            // Every step back to the start, then forward again.
            while (undo->canUndo()) {
                v.key(Qt::Key_Z, Qt::ControlModifier);
                // Guards the back() below: the manager must not have more steps to undo than the
                // test has recorded.
                ASSERT_FALSE(steps.empty());
                ASSERT_EQ(stateOf(v), steps.back().first);
                undone.push_back(steps.back());
                steps.pop_back();
            }
            // Undoing everything has to lead back to the text the view was built with, whatever
            // the walk did in between.
            EXPECT_EQ(v.view.text(), start);
            while (undo->canRedo()) {
                v.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
                ASSERT_FALSE(undone.empty());
                // On the way forward each redo is held to the state right after its step, so the
                // whole history is checked in both directions.
                ASSERT_EQ(stateOf(v), undone.back().second);
                steps.push_back(undone.back());
                undone.pop_back();
            }
        }
    }
}
