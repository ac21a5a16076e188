// Random sequences of the writer's edits (typing, deleting, pasting, formatting) with undo and
// redo in between: after each undo the text view holds exactly the text and selection it had
// before the undone step, and after each redo those it had after it.
#include "TolmEditorFixture.h"

#include "VarneCore/Markdown/InlineMark.h"

#include <QClipboard>

#include <gtest/gtest.h>

#include <random>

namespace {

struct State {
    QString text;
    TextRange selection;
    bool operator==(const State &) const = default;
};

void PrintTo(const State &state, std::ostream *os)
{
    QString shown = state.text;
    shown.insert(state.selection.end(), u'»');
    shown.insert(state.selection.location, u'«');
    *os << '"' << shown.replace(u'\n', QStringLiteral("⏎")).toStdString() << '"';
}

class Writer
{
public:
    Writer(EditorViewMode mode, unsigned seed)
        : f(QStringLiteral("Alpha beta.\n\n- one\n- two\n\n| a | b |\n| - | - |\n| 1 | 2 |\n\n> quote"), mode),
          random(seed)
    {
    }

    State state()
    {
        QCoreApplication::processEvents();
        return {f.text(), f.selection()};
    }

    // Puts the caret (or a selection) somewhere new: a move of the writer's own, which ends the
    // typing run, so the next edit is an undo step of its own.
    void placeCaret(bool select)
    {
        const qsizetype length = f.text().size();
        const qsizetype at = pick(length + 1);
        const qsizetype extent = select ? pick(std::min<qsizetype>(length - at, 6) + 1) : 0;
        f.select(at == 0 ? length : 0, 0);
        f.select(at, extent);
        QCoreApplication::processEvents();
    }

    void edit()
    {
        static const QString alphabet = QStringLiteral("ab *_`()[]=#-1. >\"\\|$");
        switch (pick(8)) {
        case 0:
        case 1: {
            QString typed;
            for (qsizetype n = pick(4) + 1; n > 0; --n)
                typed += alphabet[pick(alphabet.size())];
            f.type(typed);
            break;
        }
        case 2:
            f.key(Qt::Key_Return);
            break;
        case 3:
            f.key(Qt::Key_Backspace);
            break;
        case 4:
            f.key(Qt::Key_Delete);
            break;
        case 5: {
            static const QString pastes[] = {QStringLiteral("x"), QStringLiteral("one\ntwo"), QStringLiteral("- a\n- b\n"),
                                             QStringLiteral("**b**")};
            QApplication::clipboard()->setText(pastes[pick(4)]);
            f.view().pasteFromClipboard();
            break;
        }
        case 6:
            f.view().perform(TolmTextAction::applyInlineMark, pick(2) ? InlineMark::bold : InlineMark::italic);
            break;
        default:
            f.key(Qt::Key_Tab);
            break;
        }
    }

    qsizetype pick(qsizetype bound) { return bound <= 1 ? 0 : qsizetype(random() % std::uint64_t(bound)); }

    TolmEditorFixture f;
    std::mt19937_64 random;
};

} // namespace

TEST(TolmUndoProperty, UndoAndRedoRestoreTextAndSelection)
{
    struct Step {
        State before;
        State after;
    };
    for (const EditorViewMode mode : {EditorViewMode::source, EditorViewMode::write}) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            Writer writer(mode, seed);
            QList<Step> steps;
            qsizetype applied = 0; // steps[0, applied) are done, the rest can be redone
            for (int round = 0; round < 60; ++round) {
                SCOPED_TRACE(::testing::Message() << (mode == EditorViewMode::write ? "write" : "source") << " seed "
                                                  << seed << " round " << round);
                const qsizetype choice = writer.pick(10);
                if (choice < 6) {
                    // An empty text has no other place to move to, so no move would end the run.
                    if (writer.f.text().isEmpty())
                        continue;
                    writer.placeCaret(writer.pick(4) == 0);
                    const State before = writer.state();
                    writer.edit();
                    const State after = writer.state();
                    if (after.text == before.text)
                        continue;
                    steps.resize(applied);
                    steps.append({before, after});
                    ++applied;
                } else if (choice < 8 && applied > 0) {
                    writer.f.view().performUndo();
                    --applied;
                    ASSERT_EQ(writer.state(), steps[applied].before);
                } else if (applied < steps.size()) {
                    writer.f.view().performRedo();
                    ASSERT_EQ(writer.state(), steps[applied].after);
                    ++applied;
                }
            }
        }
    }
    // Leave no clipboard text or pending deletion to the tests after this one.
    QApplication::clipboard()->clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}
