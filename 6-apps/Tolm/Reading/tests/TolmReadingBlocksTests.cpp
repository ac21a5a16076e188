/*
 * Builds single Markdown blocks into widgets and checks their spacing, fonts, colours and child
 * views. A test parses a snippet with text(), wraps it in a Block and passes it to make(), which
 * builds the view with a fresh TolmReadingBlocks; stack() and firstText() then read the layout and
 * the text style back out of that view. Prose and restyled runs are tested one step lower,
 * directly on TolmReadingBlocks. Expected heights are worked out from other measured views plus
 * fixed gaps, so they hold whatever the font's line height.
 */
#include "Tolm/Reading/TolmMermaid.h"
#include "Tolm/Reading/TolmReadingBlocks.h"

#include "MarkdownReading/MarkdownLinkText.h"
#include "MarkdownReading/MarkdownTableView.h"
#include "MarkdownReading/ReadingText.h"

#include "Platform/FontPoints.h"
#include "UIComponents/SymbolImage.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using MarkdownRenderer::Block;

namespace {

TolmReadingBlocks blocks(TolmTheme theme = TolmTheme::paper)
{
    TolmReadingBlocks::Inputs in;
    in.theme = theme;
    in.face = TolmFace::charter; // a shipped face: metrics do not depend on the machine
    // The sizes expected below start from this 15: code runs come out at 13 and headings are
    // scaled up from it.
    in.fontSize = 15;
    return TolmReadingBlocks(in);
}

AttributedString text(const QString &markdown)
{
    return MarkdownRenderer::inlineText(markdown, true);
}

// Takes ownership of the raw widget that view() returns. The builder is a temporary and is gone
// when this returns, so a view has to work without it. The result is null for a block kind that
// has no view.
std::unique_ptr<QWidget> make(const Block &block, bool quoted = false, bool atTop = false)
{
    return std::unique_ptr<QWidget>(blocks().view(block, quoted, atTop));
}

// The first reading text inside a view.
ReadingText *firstText(QWidget *view)
{
    // findChild looks only at descendants, so a view that is itself the reading text has to be
    // tried first.
    if (auto *t = qobject_cast<ReadingText *>(view))
        return t;
    return view->findChild<ReadingText *>();
}

const TolmBlockStack *stack(const QWidget *view)
{
    return qobject_cast<const TolmBlockStack *>(view);
}

} // namespace

TEST(ReadingBlocks, HeadingSpacing)
{
    // Level 1 gets 8 points above and the deeper levels 18, but a heading at the top gets none
    // whatever its level. The 6 points below are the same in all cases.
    const struct {
        int level;
        bool atTop;
        double above;
    } cases[] = {{1, false, 8}, {2, false, 18}, {4, false, 18}, {1, true, 0}, {3, true, 0}};
    for (const auto &c : cases) {
        auto view = make(Block::heading(c.level, AttributedString(QStringLiteral("Title"))), false, c.atTop);
        ASSERT_TRUE(stack(view.get()));
        EXPECT_EQ(stack(view.get())->top, c.above) << c.level;
        EXPECT_EQ(stack(view.get())->bottom, 6);
        const QFont font = firstText(view.get())->style().font;
        // The expected size comes from the highlighter's own scale, so a heading on the reading
        // page has the size that scale gives for a body of 15.
        EXPECT_EQ(FontPoints::points(font), MarkdownHighlighter::HeadingStyle::scaledSize(c.level, 15));
        EXPECT_EQ(font.weight(), QFont::Bold);
    }
}

TEST(ReadingBlocks, ProseChoosesThePlainOrTheLinkView)
{
    const TolmReadingBlocks b = blocks();
    // Math needs the link view even without a link, because that view is the one that carries the
    // picture. Two dollar signs alone do not make math: the amounts in the last case stay plain
    // text.
    const struct {
        QString markdown;
        bool linkView;
        int pictures;
    } cases[] = {
        {QStringLiteral("plain *words*"), false, 0},
        {QStringLiteral("a [link](https://example.org)"), true, 0},
        {QStringLiteral("math $x^2$ here"), true, 1},
        {QStringLiteral("[[Note]] link"), true, 0},
        {QStringLiteral("costs $5 and $6"), false, 0}, // prices are not math
    };
    for (const auto &c : cases) {
        std::unique_ptr<ReadingText> view(b.prose(text(c.markdown), Qt::black, 6, false, b.bodyFont(), Qt::AlignLeft));
        EXPECT_EQ(qobject_cast<MarkdownLinkText *>(view.get()) != nullptr, c.linkView) << c.markdown.toStdString();
        EXPECT_EQ(view->pictures().size(), c.pictures) << c.markdown.toStdString();
        // A picture copies as the math it shows.
        view->setSelection(0, view->text().size());
        EXPECT_EQ(view->selectedText(), text(c.markdown).text());
    }
}

TEST(ReadingBlocks, MathPicturesTakeRoomInTheLine)
{
    const TolmReadingBlocks b = blocks();
    std::unique_ptr<ReadingText> plain(b.prose(text(QStringLiteral("x")), Qt::black, 0, false, b.bodyFont(), Qt::AlignLeft));
    std::unique_ptr<ReadingText> display(
        b.prose(text(QStringLiteral("$$\\frac{a}{b}$$")), Qt::black, 0, false, b.bodyFont(), Qt::AlignLeft));
    ASSERT_EQ(display->pictures().size(), 1);
    // The size is taken in logical units, not in the image's own pixels, because heightForWidth
    // counts in logical units too.
    const QSizeF picture = display->pictures().first().image.deviceIndependentSize();
    // The picture's height can be fractional while the view reports whole units, hence the
    // rounding up.
    EXPECT_GE(display->heightForWidth(400), std::ceil(picture.height()));
    // Compared with a single letter in the same font, so the extra height can only come from the
    // formula.
    EXPECT_GT(display->heightForWidth(400), plain->heightForWidth(400));
    // An unknown command typesets nothing and shows as written.
    std::unique_ptr<ReadingText> broken(
        b.prose(text(QStringLiteral("$\\notacommand{$")), Qt::black, 0, false, b.bodyFont(), Qt::AlignLeft));
    EXPECT_TRUE(broken->pictures().isEmpty());
}

TEST(ReadingBlocks, RestyledRuns)
{
    const TolmReadingBlocks b = blocks();
    const AttributedString r = b.restyled(text(QStringLiteral("a `code` **bold** *it* plain")), 15, false);
    // Gives the font of the run that covers the word's first character. Runs are half open: in "a
    // code bold it plain" the word "code" starts at 2, so a run at 2 with length 4 covers
    // positions 2 to 5. The result is empty when no run covers the word or when its run sets no
    // font.
    auto fontAt = [&](const QString &word) {
        const qsizetype at = r.text().indexOf(word);
        for (const AttributedString::Run &run : r.runs()) {
            if (at >= run.location && at < run.location + run.length)
                return run.attributes.font;
        }
        return std::optional<QFont>();
    };
    ASSERT_TRUE(fontAt(QStringLiteral("code")));
    EXPECT_EQ(FontPoints::points(*fontAt(QStringLiteral("code"))), 13);
    EXPECT_TRUE(TestSupport::isMonospaced(*fontAt(QStringLiteral("code"))));
    ASSERT_TRUE(fontAt(QStringLiteral("bold")));
    EXPECT_EQ(fontAt(QStringLiteral("bold"))->weight(), QFont::Bold);
    EXPECT_FALSE(fontAt(QStringLiteral("bold"))->italic());
    ASSERT_TRUE(fontAt(QStringLiteral("it")));
    EXPECT_TRUE(fontAt(QStringLiteral("it"))->italic());
    EXPECT_EQ(fontAt(QStringLiteral("it"))->family(), b.bodyFont().family());
    // Plain words carry no font of their own and leave the choice to the style of the view.
    EXPECT_FALSE(fontAt(QStringLiteral("plain")));
    // In a bold text (a heading) emphasis stays bold.
    const AttributedString bold = b.restyled(text(QStringLiteral("*it*")), 24, true);
    EXPECT_EQ(bold.runs().first().attributes.font->weight(), QFont::Bold);
}

TEST(ReadingBlocks, TasksAndQuotedColours)
{
    const OrvelWritingPalette palette = TolmTheme(TolmTheme::paper).palette();
    // A done task is struck through in one of two ways. Text with a link carries the strike on its
    // runs, while plain text carries it in the view's style, together with its colour.
    auto done = make(Block::task(text(QStringLiteral("done with [a link](https://example.org)")), true, 0, 0));
    auto *doneText = qobject_cast<MarkdownLinkText *>(firstText(done.get()));
    ASSERT_TRUE(doneText);
    EXPECT_EQ(doneText->style().textColor, palette.secondary);
    for (const AttributedString::Run &run : doneText->text().runs())
        EXPECT_TRUE(run.attributes.strikethrough);
    auto plainDone = make(Block::task(text(QStringLiteral("done")), true, 0, 0));
    EXPECT_EQ(firstText(plainDone.get())->style().strikethrough, std::optional<QColor>(palette.secondary));
    auto open = make(Block::task(text(QStringLiteral("open")), false, 0, 2));
    EXPECT_EQ(firstText(open.get())->style().textColor, palette.ink);
    EXPECT_FALSE(firstText(open.get())->style().strikethrough);
    EXPECT_TRUE(SymbolImage::isAvailable(QStringLiteral("square")));
    EXPECT_TRUE(SymbolImage::isAvailable(QStringLiteral("checkmark.square")));

    auto quotedParagraph = make(Block::paragraph(text(QStringLiteral("p"))), true);
    EXPECT_EQ(firstText(quotedParagraph.get())->style().textColor, palette.secondary);
    // With an empty title the callout shows the name of its kind, so two texts are expected: the
    // title first, then the body.
    MarkdownRenderer::Callout callout{MarkdownRenderer::CalloutKind::warning, QString(), text(QStringLiteral("body")), false};
    // Being quoted dims a paragraph to the secondary colour but not a callout's body, which keeps
    // the ink colour.
    auto quotedCallout = make(Block::callout(callout), true);
    const auto texts = quotedCallout->findChildren<ReadingText *>();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0]->text().text(), QStringLiteral("Warning")); // written folded, shown open
    EXPECT_EQ(texts[1]->style().textColor, palette.ink);
    callout.body = AttributedString();
    callout.title = QStringLiteral("Mind");
    // Without a body just the title is left. The view is a temporary that lives until the end of
    // this statement, long enough to count its children.
    EXPECT_EQ(make(Block::callout(callout))->findChildren<ReadingText *>().size(), 1);
}

TEST(ReadingBlocks, EveryCalloutSymbolDraws)
{
    for (const MarkdownRenderer::CalloutKind kind : MarkdownRenderer::CalloutKind::allCases()) {
        const QImage image = SymbolImage::pixmap(kind.symbol(), 16, Qt::black, 2).toImage();
        // Counts the pixels that are not fully transparent. A null image has no rows and leaves
        // the count at 0, so a symbol that can't be found fails here just like one that draws
        // nothing.
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(inked, 20) << kind.rawValue().toStdString();
    }
}

TEST(ReadingBlocks, DiagramOrCodeByLanguage)
{
    // Starts from empty caches, so no result of an earlier test in the same process takes part.
    TolmMermaid::clearCachesForTesting();
    // The first word of the language decides, in any letter case, and it must match whole:
    // "MERMAID extra" gives a diagram, "mermaidjs" gives code.
    const struct {
        QString language;
        bool diagram;
    } cases[] = {
        {QStringLiteral("mermaid"), true},     {QStringLiteral("Mermaid"), true},
        {QStringLiteral("MERMAID extra"), true}, {QStringLiteral("mermaidjs"), false},
        {QStringLiteral("swift"), false},      {QString(), false},
    };
    for (const auto &c : cases) {
        auto view = make(Block::codeBlock(QStringLiteral("graph TD\n  A --> B"), c.language));
        EXPECT_EQ(view->findChild<TolmMermaidBlock *>() != nullptr, c.diagram) << c.language.toStdString();
        EXPECT_EQ(stack(view.get())->bottom, 18);
    }
}

TEST(ReadingBlocks, ContainersTakeBackTheLastGap)
{
    const TolmReadingBlocks b = blocks();
    const int width = 500;
    // Quoted blocks are laid out beside the bar, so their heights must be measured at this
    // narrower width; at the full width a line could wrap differently.
    const int inner = width - int(TolmBlockStack::barWidth + TolmBlockStack::barGap);
    const Block paragraph = Block::paragraph(text(QStringLiteral("Some words in a paragraph.")));
    const Block item = Block::listItem(text(QStringLiteral("an item")), 0);
    // A measured height includes the block's own gap below: 18 for a paragraph, 10 for a list
    // item.
    const int paragraphHeight = make(paragraph)->heightForWidth(inner);
    const int itemHeight = make(item)->heightForWidth(inner);

    // The quote ends right after its last line; only its own 18 points follow.
    EXPECT_EQ(make(Block::quote({paragraph}))->heightForWidth(width), paragraphHeight - 18 + 18);
    // Just the last child's gap is taken back. The paragraph keeps its 18 as the space before the
    // item, the item loses its 10, and the quote adds its own 18.
    EXPECT_EQ(make(Block::quote({paragraph, item}))->heightForWidth(width), paragraphHeight + itemHeight - 10 + 18);

    MarkdownRenderer::Details details{text(QStringLiteral("Summary")), {paragraph, item}, true};
    auto open = make(Block::details(details));
    auto *disclosure = open->findChild<TolmDetailsDisclosure *>();
    ASSERT_TRUE(disclosure);
    EXPECT_TRUE(disclosure->isExpanded());
    // Both heights come from the same widget, so the open one must be read before the section is
    // closed.
    const int expanded = open->heightForWidth(width);
    disclosure->setExpanded(false);
    const int collapsed = open->heightForWidth(width);
    const int contentWidth = width - int(TolmDetailsDisclosure::triangleWidth);
    // What closing removes is the content and the 6 points that come with it. The content is
    // measured beside the triangle, and its last item gives up its gap of 10 as in a quote.
    EXPECT_EQ(expanded - collapsed, 6 + make(paragraph)->heightForWidth(contentWidth)
                                        + make(item)->heightForWidth(contentWidth) - 10);

    // Indented blocks add no gap of their own; the first child counts as at the top.
    auto indented = make(Block::indented({Block::heading(2, text(QStringLiteral("H")))}, 30));
    ASSERT_TRUE(stack(indented.get()));
    EXPECT_EQ(stack(indented.get())->leading, 30);
    EXPECT_EQ(stack(indented.get())->bottom, 0);
    // A second-level heading would have 18 points above; as the first child it has 0.
    EXPECT_EQ(stack(stack(indented.get())->children().first())->top, 0);
}

TEST(ReadingBlocks, CasesThatLeaveNoTrace)
{
    for (const Block &block : {Block::query(NoteQuery()), Block::transclusion(QStringLiteral("Note"), QString()),
                               Block::pdf(QStringLiteral("a.pdf"), 2), Block::definitionTerm(text(QStringLiteral("t"))),
                               Block::definitionDescription(text(QStringLiteral("d")))}) {
        EXPECT_EQ(make(block), nullptr);
        // A kind that has no view reports no gap below either.
        EXPECT_EQ(TolmReadingBlocks::bottomGap(block.kind()), 0);
    }
}

TEST(ReadingBlocks, TableCellsWithLinksAreLinkText)
{
    MarkdownTable table;
    table.header = {QStringLiteral("Name"), QStringLiteral("Where")};
    table.alignments = {MarkdownTable::Alignment::none, MarkdownTable::Alignment::right};
    table.rows = {{QStringLiteral("a"), QStringLiteral("[site](https://example.org)")}};
    auto view = make(Block::table(table));
    auto *grid = view->findChild<MarkdownTableView *>();
    ASSERT_TRUE(grid);
    // Row 0 of the cells is the header, so [1][1] is the linked cell in the first body row.
    auto *linked = qobject_cast<MarkdownLinkText *>(grid->cells()[1][1]);
    ASSERT_TRUE(linked);
    // The column's alignment has to reach the link view as well as plain cells.
    EXPECT_EQ(linked->style().alignment, Qt::AlignRight);
    EXPECT_EQ(qobject_cast<MarkdownLinkText *>(grid->cells()[1][0]), nullptr);
}
