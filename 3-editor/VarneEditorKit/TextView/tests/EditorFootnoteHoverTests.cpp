/*
 * Checks the popover that shows a footnote's words when the pointer rests on its reference.
 * Pointer moves go into the hover, which notes the label under the pointer and asks a scheduler to
 * show the note after restDelay; leaving the reference, moving the caret or editing the text
 * closes it. ManualTimer replaces the real scheduler, so a delay ends when a test calls fire().
 * restDelay is static and shared by all hovers, so the Hovering fixture sets it on construction
 * and again on destruction.
 */
#include "EditorLayoutFixture.h"

#include "VarneEditorKit/TextView/EditorFootnoteHover.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"

#include <QFrame>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// Delays that run only when the test says so.
struct ManualTimer {
    // Nothing is ever removed from here on cancelling, so work the hover has given up still runs
    // in fire() and has to recognise by itself that it is out of date.
    QList<std::pair<double, std::function<void()>>> pending;

    EditorFootnoteHover::Scheduler scheduler()
    {
        // The lambda keeps a pointer to this timer, so the timer must stay in place and outlive
        // the hover that uses it. The context object is ignored, so fire() may be called only
        // while the hover exists.
        return [this](double seconds, QObject *, std::function<void()> work) { pending.append({seconds, work}); };
    }
    void fire()
    {
        // The list is emptied before the work runs: anything scheduled meanwhile waits for the
        // next fire() and cannot disturb the loop.
        const auto due = std::exchange(pending, {});
        for (const auto &[seconds, work] : due)
            work();
    }
};

struct Hovering : EditorLayoutFixture {
    // Declared before `hover` so that it is destroyed after it.
    ManualTimer timer;
    EditorFootnoteHover hover{edit.get()};

    explicit Hovering(const QString &text)
    {
        EditorFootnoteHover::restDelay = 0.5;
        hover.setScheduler(timer.scheduler());
        setMarkdown(text);
    }
    // A test that sets the delay to 0 would otherwise pass that on to the next one.
    ~Hovering() { EditorFootnoteHover::restDelay = 0.5; }

    // A point on the reference that covers `range`.
    QPointF on(TextRange range, double along = 0.5) const
    {
        const QRectF rect = EditorViewGeometry::toViewport(*edit, layout().boundingRect(range));
        return {rect.left() + along * rect.width(), rect.center().y()};
    }
};

const QString notes = QStringLiteral("Word[^1] and more[^2].\n\nAgain[^1].\n\n[^1]: The note\n    goes on.\n[^2]:\n");

} // namespace

TEST(EditorFootnoteHover, ShowsAfterTheRestDelay)
{
    Hovering h(notes);
    h.hover.pointerMoved(h.on({4, 4}));
    EXPECT_EQ(h.hover.label(), QStringLiteral("1"));
    EXPECT_TRUE(h.hover.isPending());
    ASSERT_EQ(h.timer.pending.size(), 1);
    EXPECT_EQ(h.timer.pending.first().first, 0.5);

    // Moving along the same reference does not restart the delay.
    h.hover.pointerMoved(h.on({4, 4}, 0.2));
    EXPECT_EQ(h.timer.pending.size(), 1);

    h.timer.fire();
    ASSERT_NE(h.hover.popover(), nullptr);
    EXPECT_TRUE(h.hover.popover()->isVisible());
    // The indented second line of the definition is joined to the first with a single space.
    EXPECT_EQ(h.hover.shownWords(), QStringLiteral("The note goes on."));
    const QLabel *label = h.hover.popover()->findChild<QLabel *>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("The note goes on."));
    EXPECT_EQ(label->accessibleName(), QStringLiteral("Footnote 1"));
    // A short note stands on one line.
    EXPECT_GE(label->width(), QFontMetrics(label->font()).horizontalAdvance(label->text()));
    // Below the reference.
    const QRectF reference = EditorViewGeometry::toViewport(*h.edit, h.layout().boundingRect({4, 4}));
    // One pixel of slack allows for rounding between the text layout and whole screen pixels.
    EXPECT_GE(h.hover.popover()->geometry().top(), h.edit->viewport()->mapToGlobal(reference.bottomLeft()).y() - 1);

    // Another reference with the same label keeps the popover where it is.
    QFrame *shown = h.hover.popover();
    // The second [^1], at 29. The same frame must stay and no new delay may be scheduled.
    h.hover.pointerMoved(h.on({29, 4}));
    EXPECT_EQ(h.hover.popover(), shown);
    EXPECT_TRUE(h.timer.pending.isEmpty());

    // Leaving the reference hides it.
    h.hover.pointerMoved(QPointF(2, 200));
    EXPECT_EQ(h.hover.popover(), nullptr);
    EXPECT_EQ(h.hover.label(), std::nullopt);
    EXPECT_EQ(h.hover.shownWords(), std::nullopt);
}

TEST(EditorFootnoteHover, LeavingEarlyShowsNothing)
{
    Hovering h(notes);
    h.hover.pointerMoved(h.on({4, 4}));
    h.hover.mouseExited();
    h.timer.fire(); // the cancelled show runs late and does nothing
    EXPECT_EQ(h.hover.popover(), nullptr);
    EXPECT_EQ(h.hover.label(), std::nullopt);

    // Moving to a reference with another label starts a new delay.
    h.hover.pointerMoved(h.on({4, 4}));
    h.hover.pointerMoved(h.on({17, 4}));
    EXPECT_EQ(h.hover.label(), QStringLiteral("2"));
    // The delay for label 1 is still in the list beside the one for label 2. Both run, and only
    // the second may show its note, which has no words and so gets the placeholder.
    h.timer.fire();
    EXPECT_EQ(h.hover.shownWords(), QStringLiteral("Empty note"));
}

TEST(EditorFootnoteHover, TypingOrMovingTheCaretCloses)
{
    Hovering h(notes);
    EditorFootnoteHover::restDelay = 0; // shows during the move itself
    h.hover.pointerMoved(h.on({4, 4}));
    ASSERT_NE(h.hover.popover(), nullptr);
    h.edit->setSelectedRange({1, 0});
    EXPECT_EQ(h.hover.popover(), nullptr);

    h.hover.pointerMoved(h.on({4, 4}));
    ASSERT_NE(h.hover.popover(), nullptr);
    h.edit->replace({0, 0}, QStringLiteral("A "));
    EXPECT_EQ(h.hover.popover(), nullptr);
    // fire() is not called in this test, so an empty list means that a zero delay bypasses the
    // scheduler.
    EXPECT_TRUE(h.timer.pending.isEmpty());
}

TEST(EditorFootnoteHover, ReferencesOnly)
{
    Hovering h(QStringLiteral("See[^3] here.\n\n[^3]: x\n"));
    EditorFootnoteHover::restDelay = 0;
    // Plain text and a definition's marker are no references.
    EXPECT_EQ(h.hover.reference(h.on({0, 3})), std::nullopt);
    h.hover.pointerMoved(h.on({3, 4}));
    EXPECT_EQ(h.hover.shownWords(), QStringLiteral("x"));

    Hovering missing(QStringLiteral("See[^9] here.\n"));
    // Needed again because constructing the second fixture has put the shared delay back to 0.5.
    EditorFootnoteHover::restDelay = 0;
    missing.hover.pointerMoved(missing.on({3, 4}));
    EXPECT_EQ(missing.hover.shownWords(), QStringLiteral("No note for [^9] yet"));

    // Pointer moves over the viewport reach the hover by themselves.
    EditorFootnoteHover::restDelay = 0.5;
    QMouseEvent move(QEvent::MouseMove, h.on({3, 4}), h.edit->viewport()->mapToGlobal(h.on({3, 4})), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // Clears the label left by the earlier direct call, so the "3" below can come only from the
    // event sent to the viewport.
    h.hover.hide();
    QApplication::sendEvent(h.edit->viewport(), &move);
    EXPECT_EQ(h.hover.label(), QStringLiteral("3"));
}

// A long note wraps at 300 points.
TEST(EditorFootnoteHover, LongNotesWrapAtTheirWidth)
{
    Hovering h(QStringLiteral("See[^1].\n\n[^1]: ") + QStringLiteral("A rather long note that goes on. ").repeated(6) + u'\n');
    EditorFootnoteHover::restDelay = 0;
    h.hover.pointerMoved(h.on({3, 4}));
    ASSERT_NE(h.hover.popover(), nullptr);
    const QLabel *label = h.hover.popover()->findChild<QLabel *>();
    ASSERT_NE(label, nullptr);
    EXPECT_LE(label->width(), 300);
    // The lower bound shows that the text fills the permitted width before it wraps.
    EXPECT_GT(label->width(), 250);
    EXPECT_GE(label->height(), 3 * QFontMetrics(label->font()).height());
    EXPECT_EQ(h.hover.popover()->size(), label->size() + QSize(24, 20));
}
