/*
 * Runs TolmReadingView as a shown widget and checks its pixels, row placement, scrolling and
 * answers to new text. Most tests build a Shown, which lays a text out in a window, and then
 * compare row rectangles with the scroll position. Rows are placed in page coordinates, so the
 * scroll value has to be taken off to get a place on the screen. Diagrams, long paragraphs, long
 * pages and outline jumps finish later, so tests must run the event loop or wait for a state
 * before they check. Outline positions count in the whole text, block locations from the end of
 * the front matter.
 */
#include "Tolm/Reading/TolmJump.h"
#include "Tolm/Reading/TolmMermaid.h"
#include "Tolm/Reading/TolmReadingBlocks.h"
#include "Tolm/Reading/TolmReadingPage.h"
#include "Tolm/Reading/TolmReadingView.h"

#include "MarkdownReading/MarkdownHeadingLinks.h"
#include "MarkdownReading/ReadingText.h"

#include "VarneCore/Editing/ProseExclusions.h"
#include "VarneCore/Markdown/MarkdownOutline.h"

#include "Platform/FontPoints.h"

#include "TestSupport.h"

#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString fixture(const QString &name)
{
    QFile file(TestSupport::sourcePath(QStringLiteral("6-apps/Tolm/tests/fixtures/") + name));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

TolmReadingView::Inputs inputs(const QString &text, TolmTheme theme = TolmTheme::paper)
{
    TolmReadingView::Inputs in;
    in.text = text;
    in.theme = theme;
    in.face = TolmFace::sans;
    in.fontSize = 15;
    // The address lies in the fixtures folder whatever the text is, so relative addresses have a
    // folder to start from.
    in.fileURL = QUrl::fromLocalFile(TestSupport::sourcePath(QStringLiteral("6-apps/Tolm/tests/fixtures/every-block.md")));
    return in;
}

QImage grab(QWidget &widget)
{
    // One pixel per logical unit, so a position in the widget is also a position in the image.
    // render() draws the whole widget, including what is scrolled out of sight.
    QImage image(widget.size(), QImage::Format_ARGB32);
    // A new image holds undefined pixels, so it is cleared before painting.
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

// The colour that `colour` gives when painted over `ground` at this opacity. A channel of 250
// under 50 at 0.05 becomes 250 * 0.95 + 50 * 0.05 = 240.
QColor over(const QColor &ground, const QColor &colour, double opacity)
{
    auto mix = [&](double a, double b) { return int(std::round(a * (1 - opacity) + b * opacity)); };
    return QColor(mix(ground.red(), colour.red()), mix(ground.green(), colour.green()), mix(ground.blue(), colour.blue()));
}

void expectColour(const QImage &image, QPoint at, const QColor &expected, const char *what)
{
    const QColor found = image.pixelColor(at);
    // Two steps of leeway per channel, since the painter may round a blend differently from
    // over().
    EXPECT_NEAR(found.red(), expected.red(), 2) << what;
    EXPECT_NEAR(found.green(), expected.green(), 2) << what;
    EXPECT_NEAR(found.blue(), expected.blue(), 2) << what;
}

// The stack whose first reading text starts with `text`.
TolmBlockStack *stackHolding(QWidget *page, const QString &text, bool (*test)(const TolmBlockStack *))
{
    for (TolmBlockStack *stack : page->findChildren<TolmBlockStack *>()) {
        const auto *first = stack->findChild<ReadingText *>();
        // Stacks can be nested and then share the same first text, so `test` has to pick the one
        // that has the fill, the bar or the heading property. It is a plain function pointer, so a
        // lambda passed here can't capture anything.
        if (test(stack) && first && first->text().text().startsWith(text))
            return stack;
    }
    return nullptr;
}

// Pixel probes at the fills, bars and gaps the page is drawn with.
void probe(TolmReadingView &view, const QImage &image, TolmTheme theme)
{
    const OrvelWritingPalette palette = theme.palette();
    QWidget *page = view.page();
    expectColour(image, {3, 3}, palette.page, "page");

    TolmBlockStack *code = stackHolding(page, u"let x = 1"_qs, [](const TolmBlockStack *s) { return s->fill.has_value(); });
    // A failed ASSERT returns from probe() alone, so the test goes on with the next theme.
    ASSERT_TRUE(code);
    // Just inside the corner of the block, away from the letters, so the pixel shows the bare
    // fill.
    expectColour(image, code->mapTo(page, QPoint(4, 4)), over(palette.page, palette.ink, 0.05), "code fill");

    TolmBlockStack *quote = stackHolding(page, u"Inside a quote"_qs, [](const TolmBlockStack *s) { return s->bar.has_value(); });
    ASSERT_TRUE(quote);
    // Taken close to the lower end of the bar, so that together with the next probe it fixes where
    // the bar stops.
    expectColour(image, quote->mapTo(page, QPoint(1, quote->height() - 2)), over(palette.page, palette.accent, 0.5),
                 "quote bar");
    // The bar ends with the last line: the quote takes back its last item's gap.
    expectColour(image, quote->mapTo(page, QPoint(1, quote->height() + 2)), palette.page, "below the quote bar");

    TolmBlockStack *note = stackHolding(page, u"A note"_qs, [](const TolmBlockStack *s) { return s->fill.has_value(); });
    ASSERT_TRUE(note);
    // The tint depends on whether the theme is light or dark, so it is resolved for the theme
    // being drawn.
    const QColor tint = MarkdownRenderer::CalloutKind(MarkdownRenderer::CalloutKind::note).tint().resolved(theme.appearance());
    expectColour(image, note->mapTo(page, QPoint(3, 3)), over(palette.page, tint, 0.12), "note callout");

    // Gaps above headings: 8 for the first level, 18 for the others.
    for (const auto &[title, above] : {std::pair{u"The reading page"_qs, 8}, std::pair{u"Lists"_qs, 18}}) {
        TolmBlockStack *heading = stackHolding(page, title, [](const TolmBlockStack *s) {
            return s->property(TolmReadingBlocks::outlineHeadingProperty).toBool();
        });
        ASSERT_TRUE(heading);
        // The gap is part of the heading's own stack, so it shows as the text's offset from the
        // top of that stack.
        EXPECT_EQ(heading->findChild<ReadingText *>()->y(), above);
    }
}

} // namespace

TEST(ReadingView, RendersEveryBlockKindInEachTheme)
{
    const QString text = fixture(QStringLiteral("every-block.md"));
    for (const TolmTheme theme : TolmTheme::allCases()) {
        // Declared before the view, which keeps a pointer to it, and so destroyed after it.
        TolmJump jump;
        TolmReadingView view(inputs(text, theme), &jump);
        view.resize(760, 4000);
        view.show();
        // Diagrams are drawn off the main thread.
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            const auto blocks = view.page()->findChildren<TolmMermaidBlock *>();
            // The fixture holds two diagrams. The count is checked as well because all_of is true
            // for an empty list and would end the wait before any diagram exists.
            return blocks.size() == 2 && std::all_of(blocks.begin(), blocks.end(), [](auto *b) {
                       return b->state() != TolmMermaidBlock::State::drawing;
                   });
        }));
        // Handles what the finished drawings have queued before the page is grabbed.
        QCoreApplication::processEvents();
        const QImage page = grab(*view.page());
        // Saved before the probes run, so the picture is there to look at when one of them fails.
        if (TestSupport::artifactsEnabled())
            page.save(TestSupport::artifactPath(QStringLiteral("reading-page-%1.png").arg(theme.rawValue())));
        probe(view, page, theme);
    }
}

namespace {

// A shown view of a text, laid out.
struct Shown {
    // Must stay above the view: members are built in this order and destroyed in reverse, and the
    // view holds a pointer to the jump.
    TolmJump jump;
    TolmReadingView view;
    Shown(const QString &text, QSize size = {800, 600}, TolmMeasure measure = TolmMeasure::normal)
        : view(withMeasure(inputs(text), measure), &jump)
    {
        // Sized before it is shown, so the first layout already has the width the test asked for.
        view.resize(size);
        view.show();
        QCoreApplication::processEvents();
    }
    // Works on its own copy of the inputs. It is static because it is called while the members are
    // still being built.
    static TolmReadingView::Inputs withMeasure(TolmReadingView::Inputs in, TolmMeasure measure)
    {
        in.measureWidth = measure;
        return in;
    }
    int scroll() const { return view.verticalScrollBar()->value(); }
    // Where a block's row sits in the visible area, from its top.
    double visibleTop(int blockID) { return view.rowRect(blockID).top() - scroll(); }
};

// Each paragraph becomes one block, so a block that follows paragraphs(20) at the start of a text
// has the id 20.
QString paragraphs(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("Paragraph %1 with a few words in it.\n\n").arg(i);
    return text;
}

} // namespace

TEST(ReadingView, ColumnIsCentredAndBounded)
{
    const struct {
        int width;
        TolmMeasure measure;
    } cases[] = {{1200, TolmMeasure::normal}, {400, TolmMeasure::normal}, {150, TolmMeasure::wide},
                 {900, TolmMeasure::full}};
    for (const auto &c : cases) {
        Shown shown(QStringLiteral("Short.\n"), {c.width, 500}, c.measure);
        const double visible = shown.view.viewport()->width();
        const double column = shown.view.page()->columnWidth();
        // The width is worked out from the viewport, not the window, because a scroll bar can take
        // some of the room.
        EXPECT_EQ(column, TolmReadingView::columnWidth(visible, c.measure, TolmFace::sans, 15));
        // The column keeps at least 120 even when the window is very narrow, which the case of 150
        // is there to test.
        EXPECT_GE(column, 120);
        if (c.measure == TolmMeasure::full) {
            EXPECT_EQ(column, visible - 48);
        }
        // Rounded to a whole unit. The full measure leaves 48 in all, so its column starts at 24.
        EXPECT_EQ(shown.view.page()->columnX(), std::round((visible - column) / 2));
    }
}

TEST(ReadingView, ShortPagesBuildEveryRowLongOnesWhatIsSeen)
{
    // The limit lies between these two pages: 400 rows are all built at once, 401 are built as
    // needed.
    Shown eager(paragraphs(400));
    EXPECT_FALSE(eager.view.isLazy());
    EXPECT_EQ(eager.view.builtRows(), 400);
    Shown lazy(paragraphs(401));
    EXPECT_TRUE(lazy.view.isLazy());
    EXPECT_LT(lazy.view.builtRows(), 60);
    // Rows are built as they come into view, at their measured place.
    lazy.view.scrollToBlock(300, false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(lazy.view.page()->rows()[300].built);
    // A jump puts the point a fifth down the row on the point a fifth down the view. With a view
    // of 600 and a row of 38, the row's top lands at 120 - 7.6 = 112.4.
    EXPECT_NEAR(lazy.visibleTop(300), 0.2 * lazy.view.viewport()->height() - 0.2 * lazy.view.rowRect(300).height(), 2);
    // Jumping ahead must not build the rows that were passed over; building them all would give
    // more than 300.
    EXPECT_LT(lazy.view.builtRows(), 120);
}

TEST(ReadingView, RowsAfterAListGetRoomAbove)
{
    Shown shown(QStringLiteral("- a\n- b\n\nAfter.\n\n- c\n\n## Heading\n\n- d\n\n> quote\n"));
    QList<double> pads;
    for (const TolmReadingPage::Row &row : shown.view.page()->rows())
        pads << row.topPad;
    // list, list, paragraph, list, heading, list, quote
    EXPECT_EQ(pads, (QList<double>{0, 0, 8, 0, 0, 0, 8}));
}

TEST(ReadingView, FrontMatterPanel)
{
    {
        Shown shown(QStringLiteral("---\ntitle: Only\n---\n"));
        ASSERT_TRUE(shown.view.frontmatterPanel());
        // The front matter is shown by the panel alone and adds no block.
        EXPECT_TRUE(shown.view.blocks().isEmpty());
        const auto *text = shown.view.frontmatterPanel()->findChild<ReadingText *>();
        ASSERT_TRUE(text);
        // The panel shows the lines between the markers without the markers themselves.
        EXPECT_EQ(text->text().text(), QStringLiteral("title: Only"));
        EXPECT_EQ(FontPoints::points(text->style().font), 12);
        // The end marker is still there, below the panel.
        EXPECT_GT(shown.view.page()->endBottom(), shown.view.frontmatterPanel()->geometry().bottom());
    }
    {
        // Front matter of blank lines gives no panel but is still taken out of the body: the one
        // block left is the paragraph, with no rules made from the markers.
        Shown shown(QStringLiteral("---\n\n   \n---\nBody text.\n"));
        EXPECT_FALSE(shown.view.frontmatterPanel());
        ASSERT_EQ(shown.view.blocks().size(), 1);
        EXPECT_EQ(shown.view.blocks().first().block.kind(), MarkdownRenderer::Block::Kind::paragraph);
    }
}

TEST(ReadingView, HeadingTargetsByLocation)
{
    const QString body = QStringLiteral("# One\n\n<details>\n<summary>S</summary>\n\n## Inside\n\n### Deeper\n\n</details>\n\n"
                                        "> ## Quoted\n\n## Two\n");
    const QList<MarkdownRenderer::PlacedBlock> blocks = MarkdownRenderer::placedBlocks(body, true);
    QList<qsizetype> headings;
    for (const MarkdownOutlineItem &item : MarkdownOutline::items(body))
        headings << item.range.location;
    ASSERT_EQ(headings.size(), 4); // the quoted heading is not an outline item
    // The outline knows a heading by the place where its line starts, so that is what the lookups
    // pass.
    auto at = [&](const QString &line) { return body.indexOf(line); };
    using T = TolmReadingView::HeadingTarget;
    // The top-level blocks are the first heading, the details section, the quote and the last
    // heading.
    const int details = blocks[1].id;
    EXPECT_EQ(TolmReadingView::headingTarget(blocks, headings, at(u"# One"_qs)), (T{blocks[0].id, std::nullopt}));
    // A heading inside a section is reached through the section's block, and the second value
    // counts the headings within it: "Inside" is 0, "Deeper" is 1. It is empty for a heading that
    // is a row itself.
    EXPECT_EQ(TolmReadingView::headingTarget(blocks, headings, at(u"## Inside"_qs)), (T{details, 0}));
    EXPECT_EQ(TolmReadingView::headingTarget(blocks, headings, at(u"### Deeper"_qs)), (T{details, 1}));
    EXPECT_EQ(TolmReadingView::headingTarget(blocks, headings, at(u"## Two"_qs)), (T{blocks.last().id, std::nullopt}));
    // A place inside the quoted heading is not the start of an outline item, so it has no target.
    EXPECT_EQ(TolmReadingView::headingTarget(blocks, headings, at(u"Quoted"_qs)), std::nullopt);
    // Positions before or after the text must give no target, not the nearest heading.
    EXPECT_EQ(TolmReadingView::headingTarget(blocks, headings, -1), std::nullopt);
    EXPECT_EQ(TolmReadingView::headingTarget(blocks, headings, body.size() + 10), std::nullopt);
}

TEST(ReadingView, OutlineJumpsLandOnTheHeadingPicked)
{
    // A heading inside a details section counts for the outline as for the page.
    QString text = QStringLiteral("---\ntitle: t\n---\n# Top\n\n") + paragraphs(30)
        + QStringLiteral("<details>\n<summary>More</summary>\n\n## Hidden\n\nInside.\n\n</details>\n\n") + paragraphs(30)
        + QStringLiteral("## After\n\n") + paragraphs(30);
    Shown shown(text);
    const qsizetype offset = ProseExclusions::frontmatterLength(text);
    // The items are found in the body and moved by the length of the front matter, so their
    // locations fit the whole text, which is what the jump expects.
    const QList<MarkdownOutlineItem> items = MarkdownOutline::items(text.sliced(offset), offset);
    ASSERT_EQ(items.size(), 3);
    const double anchor = 0.2 * shown.view.viewport()->height();

    // Each jump has landed once its scroll has ended.
    shown.jump.setReadingHeading(items[2].range.location);
    // The request is cleared as soon as it is taken up, before the scroll has ended.
    EXPECT_FALSE(shown.jump.readingHeading());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !shown.view.isScrolling(); }));
    // "After" has 30 paragraphs behind it, so it is the 31st block from the end: of 93 blocks,
    // number 62. The leeway of 20 covers the fifth of the row's height that is left out here.
    EXPECT_LT(std::abs(shown.visibleTop(int(shown.view.blocks().size()) - 31) - anchor), 20);

    shown.jump.setReadingHeading(items[1].range.location);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !shown.view.isScrolling(); }));
    QWidget *hidden = nullptr;
    // The heading has no row of its own, so it is looked up by its property and its text.
    for (QWidget *w : shown.view.page()->findChildren<QWidget *>())
        if (w->property(TolmReadingBlocks::outlineHeadingProperty).toBool() && w->findChild<ReadingText *>()
            && w->findChild<ReadingText *>()->text().text() == u"Hidden"_qs)
            hidden = w;
    // The section is written closed, so the heading is visible only if the jump has opened it.
    ASSERT_TRUE(hidden && hidden->isVisible());
    // The jump aims at the heading itself, not at the section's row: the fifth is taken of this
    // widget's height.
    EXPECT_LT(std::abs(hidden->mapTo(shown.view.viewport(), QPoint(0, 0)).y() + 0.2 * hidden->height() - anchor), 3);

    // A heading that does not exist clears the request and leaves the page alone: no scroll set off.
    const int before = shown.scroll();
    shown.jump.setReadingHeading(text.size() + 5);
    EXPECT_FALSE(shown.jump.readingHeading());
    EXPECT_FALSE(shown.view.isScrolling());
    // Checked together with isScrolling(), because a scroll that had just begun would not have
    // moved the value yet.
    EXPECT_EQ(shown.scroll(), before);
}

TEST(ReadingView, InPageLinksScroll)
{
    Shown shown(paragraphs(20) + QStringLiteral("## Target here\n\n") + paragraphs(20));
    shown.view.handleLink(QUrl(QStringLiteral("#target-here")));
    const double anchor = 0.2 * shown.view.viewport()->height();
    // Read without waiting: a link within the page scrolls at once, unlike an outline jump.
    EXPECT_NEAR(shown.visibleTop(20) + 0.2 * shown.view.rowRect(20).height(), anchor, 2);
    // Asking again for the same block scrolls again.
    shown.view.verticalScrollBar()->setValue(0);
    // The request is the same as before, so it must not be dropped as unchanged.
    shown.view.handleLink(QUrl(QStringLiteral("#target-here")));
    EXPECT_NEAR(shown.visibleTop(20) + 0.2 * shown.view.rowRect(20).height(), anchor, 2);
}

// The page answers a reader's keys: Space and Shift+Space a screen down and up, End and Ctrl+End
// to the end (a long page builds the rows there), Home and Ctrl+Home to the top.
TEST(ReadingView, ReadersKeysPageAndReachTheEnds)
{
    // A page of 60 has all its rows built from the start; one of 500 is over the limit of 400 and
    // builds them as they are needed.
    for (const int count : {60, 500}) {
        Shown shown(paragraphs(count));
        const int bottom = shown.view.verticalScrollBar()->maximum();
        // With more than two screens to scroll, a step down can't be cut short by the end of the
        // page.
        ASSERT_GT(bottom, 2 * shown.view.viewport()->height()) << count;
        QTest::keyClick(&shown.view, Qt::Key_Space);
        EXPECT_EQ(shown.scroll(), shown.view.verticalScrollBar()->pageStep()) << count;
        QTest::keyClick(&shown.view, Qt::Key_Space, Qt::ShiftModifier);
        EXPECT_EQ(shown.scroll(), 0) << count;
        for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
            QTest::keyClick(&shown.view, Qt::Key_End, modifiers);
            // Lets the rows at the end be built and the scroll settle on their real heights.
            QCoreApplication::processEvents();
            // The end of the page sits on the lower edge of the view, so the distance from the top
            // is the view's height.
            EXPECT_NEAR(shown.view.page()->endBottom() - shown.scroll(), shown.view.viewport()->height(), 2) << count;
            EXPECT_TRUE(shown.view.page()->rows().last().built) << count;
            QTest::keyClick(&shown.view, Qt::Key_Home, modifiers);
            EXPECT_EQ(shown.scroll(), 0) << count;
        }
    }
}

TEST(ReadingView, FollowsAGrowingTextOnlyFromTheEnd)
{
    const QString text = paragraphs(60);
    Shown shown(text);
    shown.view.scrollToEnd();
    QCoreApplication::processEvents();
    // The second round handles what the first one set off.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.view.atEnd());
    TolmReadingView::Inputs in = shown.view.inputs();
    in.text = text + paragraphs(10);
    shown.view.setInputs(in);
    // The new rows are measured after setInputs() returns, so the view may need several rounds to
    // reach the new end.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return std::abs(shown.view.page()->endBottom() - shown.scroll() - shown.view.viewport()->height()) < 2;
    }));

    // Moving off the end is what stops the following; the growth below must then leave the
    // reader's place alone.
    shown.view.verticalScrollBar()->setValue(100);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown.view.atEnd());
    in.text += paragraphs(10);
    shown.view.setInputs(in);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Two rounds of events have passed, so a late scroll to the end would show here.
    EXPECT_EQ(shown.scroll(), 100);
}

TEST(ReadingView, AnUnchangedBlockKeepsItsRow)
{
    Shown shown(QStringLiteral("# Title\n\nFirst.\n\nSecond.\n"));
    // Widgets are compared by address: the same pointer afterwards means the row was kept, not
    // built again with equal content.
    QWidget *title = shown.view.rowView(0);
    QWidget *second = shown.view.rowView(2);
    TolmReadingView::Inputs in = shown.view.inputs();
    in.text = QStringLiteral("# Title\n\nFirst, edited.\n\nSecond.\n");
    shown.view.setInputs(in);
    EXPECT_EQ(shown.view.rowView(0), title);
    EXPECT_EQ(shown.view.rowView(2), second);
    // A new look builds every row again.
    in.theme = TolmTheme::black;
    shown.view.setInputs(in);
    // The replaced rows are deleted later, through the event queue. Sending those events now takes
    // them out before the count, which would otherwise include old rows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Direct children only, because a row can hold further stacks inside it.
    EXPECT_EQ(shown.view.page()->findChildren<TolmBlockStack *>(Qt::FindDirectChildrenOnly).size(), 3);
}

// A long paragraph is laid out in steps: its row starts from an estimate and ends at its exact
// height with the rows after it right below, at each width; find scrolls to a match far down it.
TEST(ReadingView, LongParagraphsEndAtTheirExactHeightAndFindReachesIntoThem)
{
    QString paragraph;
    // More than two steps of text, so the layout can't be complete after the first one.
    for (int i = 0; paragraph.size() < 2 * ReadingText::stepLength; ++i)
        paragraph += QStringLiteral("word%1 and *some* more ").arg(i % 37);
    // Then short broken lines, far taller than the words before them promise.
    for (int i = 0; i < 1500; ++i)
        paragraph += QStringLiteral("line %1\\\n").arg(i);
    // The last words of the paragraph, so find has to reach past all the steps to show them.
    paragraph += QStringLiteral("needle at the end");
    const QString page = QStringLiteral("# Top\n\n") + paragraph + QStringLiteral("\n\n## After\n\nEnd.\n");
    {
        // The end key goes to the end at once, the long paragraph before it measured to its end.
        Shown atEnd(page);
        atEnd.view.scrollToEnd();
        QCoreApplication::processEvents();
        auto *long_ = atEnd.view.rowView(1)->findChild<ReadingText *>();
        // The paragraph is still growing after the scroll to the end, so the check below tells
        // whether the view stayed with the end meanwhile.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return long_->isLaidOut(); }));
        QCoreApplication::processEvents();
        const QRectF last = atEnd.view.rowRect(3);
        EXPECT_GE(last.top(), atEnd.scroll());
        EXPECT_LE(last.bottom(), atEnd.scroll() + atEnd.view.viewport()->height());
    }
    Shown shown(page);
    auto *text = shown.view.rowView(1)->findChild<ReadingText *>();
    ASSERT_TRUE(text);
    auto settled = [&] {
        if (!text->isLaidOut())
            return false;
        // Measures the whole text in one go at the width the widget has now, as the height to
        // compare the stepwise layout with.
        const double exact = ReadingText::heightOf(text->text(), text->style(), text->width(), text->pictures());
        // A widget's height is a whole number while the row keeps the exact one, plus the
        // paragraph's gap of 18.
        return text->height() == int(exact) && shown.view.rowRect(1).height() == exact + 18;
    };
    // The narrower size wraps the lines anew, so the height has to be worked out again from the
    // start.
    for (const QSize size : {QSize(800, 600), QSize(560, 500)}) {
        shown.view.resize(size);
        ASSERT_TRUE(TestSupport::waitUntil(settled))
            << "at " << size.width() << ": laid out " << text->isLaidOut() << ", height " << text->height()
            << ", row " << shown.view.rowRect(1).height();
        const TolmReadingPage::Row &after = shown.view.page()->rows()[2];
        // The rows meet exactly, with no gap or overlap. The rectangle uses floating point, so its
        // bottom is the top plus the height.
        EXPECT_EQ(after.y, shown.view.rowRect(1).bottom());
    }

    // Find positions count in this text, not in the Markdown source.
    const qsizetype location = shown.view.findText().indexOf(u"needle");
    ASSERT_GT(location, 0);
    shown.view.showMatches(TextRange{location, 6}, {TextRange{location, 6}});
    ASSERT_EQ(text->found().size(), 1);
    // The match is now given in the paragraph's own positions. Its line is found there and then
    // moved into page coordinates, which the scroll value uses.
    const double top = text->mapTo(shown.view.page(), QPoint(0, 0)).y() + text->lineRect(text->found()[0].location).top();
    EXPECT_GE(top, shown.scroll());
    EXPECT_LE(top, shown.scroll() + shown.view.viewport()->height());
}

// A long page shows its first screen from the text's beginning and the whole page when it is
// placed: then it is the page an eager placement makes, its first rows kept in place, and a
// heading asked for in between is reached.
TEST(ReadingView, ALongPageSettlesOnTheWholePage)
{
    QString text = QStringLiteral("---\ntitle: t\n---\n# Top\n\nSee [the end][last] and $x^2$.\n\n");
    text += QStringLiteral("```\nfenced\n\nwith a blank line\n```\n\n- a list\n\n- loose\n\n");
    // Twice the limit for a page placed whole. The size of the text serves as a number that makes
    // each heading different.
    while (text.size() < 2 * TolmReadingView::eagerLength)
        text += paragraphs(50) + QStringLiteral("## Part %1\n\n").arg(text.size());
    text += QStringLiteral("## Last\n\n[last]: https://example.com/\n");
    const QString body = ProseExclusions::withoutFrontmatter(text);
    MarkdownRenderer::clearPlacedBlockCacheForTesting();
    const QList<MarkdownRenderer::PlacedBlock> whole = MarkdownRenderer::placedBlocks(body, true);
    // Cleared once more, because the view would otherwise find the whole page placed already and
    // skip the partial stage.
    MarkdownRenderer::clearPlacedBlockCacheForTesting();

    TolmJump jump;
    TolmReadingView view(inputs(text), &jump);
    view.resize(800, 600);
    view.show();
    // Checked before any event is handled, as the whole page may arrive with the next ones.
    ASSERT_TRUE(view.isPartial());
    EXPECT_LT(view.blocks().size(), whole.size());
    // The paragraph whose link is defined at the end reads as written until then.
    const MarkdownRenderer::Block early = view.blocks()[1].block;
    QWidget *top = view.rowView(0);
    view.verticalScrollBar()->setValue(300);
    // Picks the row at 300 and notes its place on the screen, to compare once the rest has
    // arrived.
    const int shown = view.page()->rows()[view.page()->rowAt(300)].blockID;
    const double shownTop = view.rowRect(shown).top() - view.verticalScrollBar()->value();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !view.isPartial(); }));
    EXPECT_EQ(view.blocks(), whole);
    // The definition at the end of the text now reaches the link in this paragraph, so the block
    // has changed.
    EXPECT_NE(view.blocks()[1].block, early);
    // The first row is the same widget, so the rows that did not change were not built again.
    EXPECT_EQ(view.rowView(0), top);
    // What was read stays where it was.
    EXPECT_NEAR(view.rowRect(shown).top() - view.verticalScrollBar()->value(), shownTop, 1);

    // An eager page of the same text (its blocks placed already) reads the same for find and rows.
    {
        TolmReadingView eager(inputs(text), nullptr);
        // It starts whole in spite of its length, because the view above has already had these
        // blocks placed.
        EXPECT_FALSE(eager.isPartial());
        EXPECT_EQ(eager.findText(), view.findText());
        ASSERT_EQ(eager.page()->rows().size(), view.page()->rows().size());
        for (qsizetype i = 0; i < view.page()->rows().size(); ++i) {
            EXPECT_EQ(eager.page()->rows()[i].blockID, view.page()->rows()[i].blockID);
            EXPECT_EQ(eager.page()->rows()[i].topPad, view.page()->rows()[i].topPad);
        }
    }

    // A new text is partial again; a heading past its beginning, asked for meanwhile, is reached.
    TolmReadingView::Inputs in = view.inputs();
    in.text += QStringLiteral("\nMore.\n");
    view.setInputs(in);
    ASSERT_TRUE(view.isPartial());
    // Searches from the middle of the text, well past the part that is shown first.
    const qsizetype heading = in.text.indexOf(u"## Part", in.text.size() / 2);
    jump.setReadingHeading(heading);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !view.isPartial(); }));
    EXPECT_FALSE(jump.readingHeading());
    const qsizetype offset = ProseExclusions::frontmatterLength(in.text);
    // The blocks of the earlier text still serve, since the new text only adds to its end: ids and
    // locations before that stay the same. Block locations count from the body, so the front
    // matter is taken off.
    const auto target = std::find_if(whole.begin(), whole.end(), [&](const auto &b) { return b.location == heading - offset; });
    ASSERT_NE(target, whole.end());
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        const QRectF row = view.rowRect(target->id);
        // The same rule as for other jumps: a fifth down the row meets a fifth down the view.
        // Waits, since the scroll goes on after the request is cleared.
        return std::abs(row.top() + 0.2 * row.height() - view.verticalScrollBar()->value()
                        - 0.2 * view.viewport()->height()) < 20;
    }));
}
