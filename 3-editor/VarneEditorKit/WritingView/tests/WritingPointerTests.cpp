/*
 * Checks what the pointer does over links, mentions, footnotes and margin labels in the writing
 * view. A fixture shows a sample text and gives the view a scheduler run by a manual clock, so a
 * hover delay passes only when a test advances that clock. Tests find a character in the shown
 * text, turn its offset into a point in the viewport, and then report a pointer move or send mouse
 * events there. What the view hands to its callbacks is collected in lists and compared. Setup has
 * to come before the first pointer move, because the delayed work goes to the scheduler set at
 * that time.
 */
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"
#include "VarneEditorKit/WritingView/MarkdownWritingView.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"
#include "VarneEditorKit/TextView/TaskBoxes.h"
#include "VarneEditorKit/WritingView/WritingLinkOpener.h"
#include "VarneEditorKit/WritingView/WritingTextView.h"

#include "Platform/Clock.h"
#include "Platform/FontPoints.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "WritingTestStyle.h"

#include <memory>

namespace {

// Narrows the shared test style's column from 700 to 600 points, in a view the fixture makes 800
// wide, and turns on the typesetting of blocks.
MarkdownWritingStyle pointerStyle()
{
    MarkdownWritingStyle style = testWritingStyle();
    style.measure = 600;
    style.typesetsBlocks = true;
    return style;
}

// Delayed work run by a manual clock: nothing fires until the clock passes its time.
struct ClockQueue {
    ManualClock clock;
    struct Item {
        double due;
        // Becomes null when the object is destroyed, so work that belongs to a dead object is
        // dropped instead of run.
        QPointer<QObject> context;
        std::function<void()> work;
    };
    std::vector<Item> items;

    WritingTextView::Scheduler scheduler()
    {
        return [this](double seconds, QObject *context, std::function<void()> work) {
            // The due time is fixed now, against the manual clock: work asked for at 0.2 with a
            // delay of 0.45 is due at 0.65.
            items.push_back({clock.uptime() + seconds, context, std::move(work)});
        };
    }
    void advance(double seconds)
    {
        clock.advance(seconds);
        // Due entries are moved out of the queue before any of them runs. Work that schedules more
        // work can then append to items without disturbing a loop over it, and what it adds waits
        // for the next advance().
        std::vector<Item> due;
        std::erase_if(items, [&](Item &item) {
            // The small tolerance absorbs rounding, since steps such as 0.44 and 0.01 need not add
            // up to exactly 0.45.
            if (item.due > clock.uptime() + 1e-9)
                return false;
            due.push_back(std::move(item));
            return true;
        });
        for (Item &item : due) {
            // Checked just before each call, because earlier work in the same batch may have
            // destroyed the object. Entries run in the order they were scheduled, not by due time.
            if (item.context)
                item.work();
        }
    }
};

// Each kind of target stands in a paragraph or line of its own. Tests look their offsets up by
// searching, so text may be added here, but the searched words must keep their first occurrence.
const QString sample = QStringLiteral("Read [the site](https://example.com/a) now\n"
                                      "Ask @Ann\n"
                                      "A note[^n] here.\n"
                                      "\n"
                                      "- [ ] open task\n"
                                      "\n"
                                      "[^n]: The note.");

struct PointerFixture {
    std::unique_ptr<MarkdownWritingView> view = std::make_unique<MarkdownWritingView>(pointerStyle());
    ClockQueue queue;
    QStringList hovers; // "url|offset" or "none"
    QList<QRectF> hoverFrames;
    QStringList footnoteHovers;

    PointerFixture(const QString &text = sample)
    {
        view->resize(800, 600);
        view->show();
        view->setText(text);
        textView().setHoverScheduler(queue.scheduler());
        // repaint() paints at once instead of waiting for the event loop, so the text has been
        // drawn before a test asks where a glyph is.
        textView().viewport()->repaint();
    }
    WritingTextView &textView() { return *view->textView(); }
    const QString &shown() { return textView().text(); }
    // Takes an offset in the shown text and gives that one character's rectangle in viewport
    // coordinates, the same ones pointerMoved() and the mouse events use.
    QRectF box(qsizetype c)
    {
        return EditorViewGeometry::toViewport(textView(), textView().layoutManager()->boundingRect({c, 1}));
    }
    QPointF centre(qsizetype c) { return box(c).center(); }
    void hoverLinks()
    {
        // Each report adds one entry to both lists, so equal indexes belong together until a test
        // clears only one of them.
        view->setOnHoverLink([this](const std::optional<QUrl> &url, const QRectF &frame, qsizetype offset) {
            hovers.append(url ? url->toString() + u'|' + QString::number(offset) : QStringLiteral("none"));
            hoverFrames.append(frame);
        });
    }
    void mentionAnn()
    {
        view->setMentionAt([this](qsizetype at) -> std::optional<WritingTextView::Mention> {
            const qsizetype start = shown().indexOf(QStringLiteral("@Ann"));
            // The mention is the half-open range of four characters from the "@", so the offset
            // just behind the last "n" is no longer part of it.
            if (at < start || at >= start + 4)
                return std::nullopt;
            return WritingTextView::Mention{{start, 4}, QUrl(QStringLiteral("varne://note/Ann"))};
        });
    }
};

} // namespace

TEST(WritingTextView, LinkHoverReportsAfterTheRestAndEndsAtOnce)
{
    PointerFixture f;
    f.hoverLinks();
    const qsizetype site = f.shown().indexOf(QStringLiteral("site"));
    const qsizetype plain = f.shown().indexOf(QStringLiteral("now"));

    // Crossing a link quicker than the rest reports nothing, not even its end.
    f.textView().pointerMoved(f.centre(site));
    f.queue.advance(0.2);
    f.textView().pointerMoved(f.centre(site + 1)); // the same address: the wait goes on
    // Only 0.4 seconds have passed since the pointer came to the link; the 0.05 that follow make
    // up the 0.45 of the rest.
    f.queue.advance(0.2);
    EXPECT_TRUE(f.hovers.isEmpty());
    f.queue.advance(0.05);
    // The offset is that of the first character the pointer reached, not site + 1 where it was
    // when the rest ended.
    ASSERT_EQ(f.hovers, QStringList{QStringLiteral("https://example.com/a|%1").arg(site)});
    // The frame is the whole drawn link, "the site", in the writing view's coordinates.
    const QRectF drawn = f.box(site - 4).united(f.box(site + 3))
                             .translated(f.textView().viewport()->mapTo(f.view.get(), QPoint(0, 0)));
    EXPECT_NEAR(f.hoverFrames[0].left(), drawn.left(), 0.5);
    EXPECT_NEAR(f.hoverFrames[0].right(), drawn.right(), 0.5);

    f.textView().pointerMoved(f.centre(plain));
    // The clock is not advanced here: only the start of a hover waits, its end is reported within
    // the move itself.
    EXPECT_EQ(f.hovers.last(), QStringLiteral("none"));
    EXPECT_EQ(f.hoverFrames.last(), QRectF());

    // Leaving before the rest cancels the report; leaving always says so.
    f.hovers.clear();
    f.textView().pointerMoved(f.centre(site));
    f.queue.advance(0.3);
    f.textView().pointerExited();
    // Runs the work left over from the cancelled hover, well past its time, to show that it no
    // longer reports anything.
    f.queue.advance(1);
    EXPECT_EQ(f.hovers, QStringList{QStringLiteral("none")});
    f.textView().pointerExited();
    EXPECT_EQ(f.hovers.size(), 2);

    // A view covering the text counts as leaving it.
    f.textView().pointerMoved(f.centre(site));
    f.queue.advance(0.45);
    // The second argument says that the text is not what lies under the pointer. The point is
    // still on the link, so the flag alone ends the hover.
    f.textView().pointerMoved(f.centre(site), false);
    EXPECT_EQ(f.hovers.last(), QStringLiteral("none"));
}

TEST(WritingTextView, LinksAndMentionsAreHitWithinTheirMargins)
{
    PointerFixture f;
    f.mentionAnn();
    const qsizetype linkEnd = f.shown().indexOf(QStringLiteral("site")) + 3;
    const qsizetype mentionEnd = f.shown().indexOf(QStringLiteral("@Ann")) + 3;
    // The cases sit on both sides of each margin: 1.5 and 2.5 points above the link for a margin
    // of 2, and 0.5 and 1.5 points beside the mention for a margin of 1. A negative "beyond" is a
    // point inside the glyph's box.
    struct Case {
        const char *name;
        qsizetype character;
        double beyond; // points right of the glyph's box
        double above;  // points above it
        bool link;
        bool mention;
    };
    // The link is on the first line, below the top inset; "@Ann" ends its line.
    const Case cases[] = {
        {"inside the link", linkEnd, -2, 0, true, false},
        {"above the link, inside 2 points", linkEnd, -2, 1.5, true, false},
        {"above the link, outside 2 points", linkEnd, -2, 2.5, false, false},
        {"inside the mention", mentionEnd, -2, 0, false, true},
        {"beside the mention, inside 1 point", mentionEnd, 0.5, 0, false, true},
        {"beside the mention, outside 1 point", mentionEnd, 1.5, 0, false, false},
        {"far from every glyph", mentionEnd, 40, 0, false, false},
    };
    QList<QUrl> followed;
    f.view->onOpenLink = [&](const QUrl &url) {
        followed.append(url);
        return true;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF box = f.box(c.character);
        // With no distance above, the point is at half the glyph's height, so that only the
        // horizontal distance is tested.
        const QPointF p(box.right() + c.beyond, c.above > 0 ? box.top() - c.above : box.center().y());
        EXPECT_EQ(f.textView().link(p).has_value(), c.link);
        // A Ctrl-click follows the link, else the mention's address.
        followed.clear();
        // At the exact point: a click at whole pixels would blur the margins.
        QWidget *viewport = f.textView().viewport();
        // Qt reports the buttons still held after the event, so the release carries none of them
        // while the press carries the left one.
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent click(type, p, viewport->mapToGlobal(p), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::ControlModifier);
            QCoreApplication::sendEvent(viewport, &click);
        }
        const bool expected = c.link || c.mention;
        // Has to stop the test on a mismatch, because followed[0] is read next.
        ASSERT_EQ(followed.size(), expected ? 1 : 0);
        if (expected) {
            EXPECT_EQ(followed[0].toString(),
                      c.link ? QStringLiteral("https://example.com/a") : QStringLiteral("varne://note/Ann"));
        }
    }
}

TEST(WritingTextView, MentionHoverReportsItsRangeFrame)
{
    PointerFixture f;
    f.hoverLinks();
    f.mentionAnn();
    const qsizetype at = f.shown().indexOf(QStringLiteral("@Ann"));
    f.textView().pointerMoved(f.centre(at + 2));
    f.queue.advance(0.45);
    ASSERT_EQ(f.hovers, QStringList{QStringLiteral("varne://note/Ann|%1").arg(at + 2)});
    // The pointer is on one "n", but the frame must be wider than three of them, which shows that
    // it spans the mention and not only the hovered glyph.
    EXPECT_GT(f.hoverFrames[0].width(), f.box(at + 2).width() * 3);
}

TEST(WritingTextView, FootnoteHoverWaitsAndClicksOnReferencesAreTheHosts)
{
    PointerFixture f;
    const qsizetype reference = f.shown().indexOf(QStringLiteral("[^n]")) + 3; // the drawn number
    ASSERT_EQ(f.textView().attributes().string(TextAttributeKey::varneFootnoteLabel, reference), QStringLiteral("n"));
    QStringList hovered;
    f.view->setOnFootnoteHover([&](const std::optional<QString> &label, const QRectF &frame) {
        // An empty frame adds a "?" to the label, so a later match with plain "n" also proves that
        // a frame came with it.
        hovered.append(label ? *label + (frame.isEmpty() ? QStringLiteral("?") : QString()) : QStringLiteral("none"));
    });
    const QPointF number = f.centre(reference);
    f.textView().pointerMoved(number);
    f.queue.advance(0.44);
    EXPECT_TRUE(hovered.isEmpty());
    f.queue.advance(0.01);
    EXPECT_EQ(hovered, QStringList{QStringLiteral("n")});
    EXPECT_EQ(f.view->footnoteFrame(QStringLiteral("n")).has_value(), true);
    f.textView().pointerMoved(f.centre(0));
    EXPECT_EQ(hovered.last(), QStringLiteral("none"));
    f.textView().pointerMoved(f.centre(1)); // no label before or after: nothing more
    EXPECT_EQ(hovered.size(), 2);

    // With only the hover set a click places the caret; with a click handler it never does.
    f.textView().setSelectedRange({0, 0});
    QTest::mouseClick(f.textView().viewport(), Qt::LeftButton, {}, number.toPoint());
    EXPECT_NE(f.textView().selectedRange().location, 0);
    QStringList clicked;
    f.view->setOnFootnoteClick([&](const QString &label) { clicked.append(label); });
    // Puts the caret back to 0 after the first click moved it, or the last check could not tell
    // whether the second click left it alone.
    f.textView().setSelectedRange({0, 0});
    QTest::mouseClick(f.textView().viewport(), Qt::LeftButton, {}, number.toPoint());
    EXPECT_EQ(clicked, QStringList{QStringLiteral("n")});
    EXPECT_EQ(f.textView().selectedRange(), (TextRange{0, 0}));
}

TEST(WritingTextView, MarginLabelsOfNotesAndTaskBoxesTakeTheirClicks)
{
    PointerFixture f;
    const qsizetype note = f.shown().indexOf(QStringLiteral("[^n]:"));
    const qsizetype task = f.shown().indexOf(QStringLiteral("open task"));
    // The drawn number sits in the margin, left of the note's first visible glyph.
    const std::optional<QRectF> drawn = TaskBoxes::marginLabelRect(f.textView(), note + 6, QStringLiteral("1"));
    ASSERT_TRUE(drawn);
    const QPointF noteLabel = EditorViewGeometry::toViewport(f.textView(), *drawn).center();
    QStringList notes;
    f.view->setOnFootnoteNoteClick([&](const QString &label) {
        notes.append(label);
        return true;
    });
    EXPECT_EQ(f.textView().footnoteNoteLabel(noteLabel), QStringLiteral("n"));
    // Half the label's width plus 5 to the left of its centre is 5 points outside its edge, and
    // the label is no longer hit there. The next check does the same for the note's own text.
    EXPECT_FALSE(f.textView().footnoteNoteLabel(noteLabel - QPointF(drawn->width() / 2 + 5, 0)));
    EXPECT_FALSE(f.textView().footnoteNoteLabel(f.centre(note + 8)));
    QTest::mouseClick(f.textView().viewport(), Qt::LeftButton, {}, noteLabel.toPoint());
    EXPECT_EQ(notes, QStringList{QStringLiteral("n")});

    // In "- [ ] open task" the text starts at the sixth offset, so task - 3 is the space between
    // the brackets, which carries the checked attribute, and task - 6 is the dash that starts the
    // item.
    ASSERT_TRUE(f.textView().attributes().has(TextAttributeKey::varneTaskChecked, task - 3));
    const std::optional<QRectF> ballot = TaskBoxes::marginLabelRect(f.textView(), task - 6, QStringLiteral("☐"));
    ASSERT_TRUE(ballot);
    const QPointF box = EditorViewGeometry::toViewport(f.textView(), *ballot).center();
    QTest::mouseClick(f.textView().viewport(), Qt::LeftButton, {}, box.toPoint());
    // The click changes the source itself, from "[ ]" to "[x]", and not just the drawing of the
    // box.
    EXPECT_TRUE(f.view->text().contains(QStringLiteral("- [x] open task")));
}

TEST(WritingTextView, PlainClickOnALinkOpensItOnlyWhenNothingWasSelected)
{
    PointerFixture f;
    QList<QUrl> opened;
    // The opener belongs to the class and not to this view, and the lambda refers to a local list.
    // It has to be taken out again at the end of the test, which is reached even after a failed
    // check because the checks here are EXPECT ones.
    WritingLinkOpener::setDesktopOpener([&](const QUrl &url) { opened.append(url); });
    const qsizetype site = f.shown().indexOf(QStringLiteral("site"));
    QTest::mouseClick(f.textView().viewport(), Qt::LeftButton, {}, f.centre(site).toPoint());
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/a"))});

    // A drag from the link selects instead.
    opened.clear();
    QTest::mousePress(f.textView().viewport(), Qt::LeftButton, {}, f.centre(site).toPoint());
    // A move event has no button of its own, so the button is NoButton and the held left button
    // goes in the next argument. That is what makes this a drag and not a hover.
    QMouseEvent drag(QEvent::MouseMove, f.centre(site + 3), f.textView().viewport()->mapToGlobal(f.centre(site + 3)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.textView().viewport(), &drag);
    QTest::mouseRelease(f.textView().viewport(), Qt::LeftButton, {}, f.centre(site + 3).toPoint());
    EXPECT_GT(f.textView().selectedRange().length, 0);
    EXPECT_TRUE(opened.isEmpty());
    WritingLinkOpener::setDesktopOpener({});
}
