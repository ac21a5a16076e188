/*
 * Checks the PDF export at three levels. The item tests look at what Markdown becomes before
 * paging: text, spacing, indents and pictures. The cut tests split laid-out text into pieces by
 * height. The page tests write a whole PDF and read it back through PdfProbe. Every item list
 * starts with the document's title, so the first block of the Markdown is at index 1. The math
 * hook is shared state of MarkdownPDF, so a test that sets it holds a HookGuard.
 */
#include "MarkdownReading/MarkdownPDF.h"
#include "MarkdownReading/MarkdownPDFText.h"
#include "MarkdownReading/MarkdownRenderer.h"

#include "MathReading/MarkdownMath.h"

#include "PdfProbe.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include <gtest/gtest.h>

#include <sys/stat.h>

using MarkdownPDF::Item;
using MarkdownPDF::Page;

namespace {

// Items for an A4 page under the title "Title". The search list holds the folders in which
// relative picture addresses are looked up.
QList<Item> itemsOf(const QString &markdown, const QStringList &search = {})
{
    return MarkdownPDF::items(QStringLiteral("Title"), markdown, search, Page::a4());
}

// Counts from 0 and joins with single line feeds: row%1 three times gives row0, row1 and row2 on
// three lines. In Markdown, plain text made this way is one paragraph, so tests that want separate
// paragraphs double the line feeds.
QString repeated(const QString &line, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << line.arg(i);
    return lines.join(u'\n');
}

// Clears the math hook whatever a test does.
struct HookGuard {
    // A destructor also runs when an ASSERT leaves the test early. Without it a hook that captured
    // a test's local variables would outlive them and be called by the next test.
    ~HookGuard() { MarkdownPDF::mathSubstitution() = nullptr; }
};

} // namespace

TEST(MarkdownPDFPage, SizesOfTheTwoPages)
{
    // Both sizes leave the same margins: 595 - 483 and 612 - 500 are 112 points across, 842 - 712
    // and 792 - 662 are 130 points down.
    EXPECT_EQ(Page::a4().contentWidth(), 483);
    EXPECT_EQ(Page::a4().contentHeight(), 712);
    EXPECT_EQ(Page::letter().contentWidth(), 500);
    EXPECT_EQ(Page::letter().contentHeight(), 662);
}

TEST(MarkdownPDFTypography, EachBlockKindGivesItsItem)
{
    const QString markdown = QStringLiteral(
        "# One\n\n### Three\n\nBody text.\n\n- bullet\n\n3. third\n\n- [x] done\n- [ ] open\n\n"
        "```\ncode line\n```\n\n> [!tip] Advice\n> inside\n\n---\n\n| Name | Qty |\n|---|---|\n| Apple | 3 |\n\n"
        "Term\n: description\n");
    const QList<Item> items = itemsOf(markdown);
    struct Expected {
        QString text;
        Item::Kind kind;
        double before, after;
        bool breakable, keep;
    };
    // The title and the headings keep with the next item. Code and the table are not breakable,
    // which means they are not cut as long as they fit a page; LongTextRunsOnNumberedPagesInOrder
    // covers taller ones.
    const QList<Expected> expected{
        {u"Title"_qs, Item::Kind::text, 0, 22, true, true},
        {u"One"_qs, Item::Kind::text, 20, 8, true, true},
        {u"Three"_qs, Item::Kind::text, 14, 8, true, true},
        {u"Body text."_qs, Item::Kind::text, 0, 11, true, false},
        {u"\u2022  bullet"_qs, Item::Kind::text, 0, 4, true, false},
        {u"3.  third"_qs, Item::Kind::text, 0, 4, true, false},
        {u"\u2611  done"_qs, Item::Kind::text, 0, 4, true, false},
        {u"\u2610  open"_qs, Item::Kind::text, 0, 4, true, false},
        {u"code line"_qs, Item::Kind::text, 6, 12, false, false},
        {u"Advice\ninside"_qs, Item::Kind::text, 6, 12, true, false},
        {QString(), Item::Kind::rule, 10, 10, false, false},
        {u"Name   Qty\nApple  3  "_qs, Item::Kind::text, 6, 12, false, false},
    };
    // Has to stop the test: the loop uses the items' indexes on the expected list and would read
    // past its end if there were more items.
    ASSERT_EQ(items.size(), expected.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(expected[i].text.toStdString());
        EXPECT_EQ(items[i].kind, expected[i].kind);
        EXPECT_EQ(items[i].plainText(), expected[i].text);
        EXPECT_EQ(items[i].spaceBefore, expected[i].before);
        EXPECT_EQ(items[i].spaceAfter, expected[i].after);
        EXPECT_EQ(items[i].breakable, expected[i].breakable);
        EXPECT_EQ(items[i].keepWithNext, expected[i].keep);
        // Heights are whole points, rounded up, so a value equals its own ceiling.
        EXPECT_EQ(items[i].height, std::ceil(items[i].height));
    }
    // The table is one monospaced text at 9.5 points.
    const QTextCharFormat table = items.last().text->begin().begin().fragment().charFormat();
    EXPECT_TRUE(TestSupport::isMonospaced(table.font()));
}

TEST(MarkdownPDFTypography, IndentsOfNestedBlocks)
{
    // A list item at indent 2 inside a quote; a callout one level down; a closed details block
    // prints its summary and all its children.
    const QList<Item> items = itemsOf(QStringLiteral(
        "> - a\n>   - b\n>     - deep\n\n<details>\n<summary>More</summary>\n\nHidden child.\n\n</details>\n"));
    const auto block = [&](qsizetype i) { return items[i].text->begin().blockFormat(); };
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[3].plainText(), u"\u2022  deep"_qs);
    EXPECT_EQ(block(3).leftMargin(), 68);
    // The left margin is where wrapped lines start, and the negative text indent pulls the first
    // line back for its bullet: 68 - 16 = 52.
    EXPECT_EQ(block(3).leftMargin() + block(3).textIndent(), 52);
    EXPECT_EQ(items[4].plainText(), u"\u25BE More"_qs);
    EXPECT_TRUE(items[4].keepWithNext);
    EXPECT_EQ(items[5].plainText(), u"Hidden child."_qs);
    EXPECT_EQ(block(5).leftMargin(), 16);
}

TEST(MarkdownPDFTypography, HeadingsDropTheirEmphasis)
{
    const QList<Item> items = itemsOf(QStringLiteral("## A *slanted* heading\n"));
    // The word in asterisks would be a fragment of its own if it had kept its format, so each
    // fragment is looked at, not just the first.
    for (QTextBlock::iterator it = items[1].text->begin().begin(); !it.atEnd(); ++it)
        EXPECT_FALSE(it.fragment().charFormat().font().italic());
}

TEST(MarkdownPDFTable, ColumnsArePaddedToTheirWidestCell)
{
    MarkdownTable table;
    table.header = {u"Name"_qs, u"Qty"_qs};
    table.rows = {{u"Apple"_qs, u"3"_qs}, {u"a \\| b"_qs}, {u"x"_qs, u"y"_qs, u"extra"_qs}};
    // Columns are as wide as their widest cell and stand two spaces apart. The first is 5 wide
    // (Apple, and a | b once its escape is removed), so Name gets one space of padding and two of
    // gap. A missing cell is filled with blanks, as in the row a | b, while a cell beyond the
    // header is printed without adding anything to the other rows.
    EXPECT_EQ(MarkdownPDF::plainText(table), u"Name   Qty\nApple  3  \na | b     \nx      y    extra"_qs);
}

TEST(MarkdownPDFPictures, FoundReadAndSized)
{
    QTemporaryDir folder;
    QImage wide(2000, 1000, QImage::Format_RGB32);
    wide.fill(Qt::red);
    ASSERT_TRUE(wide.save(folder.filePath(QStringLiteral("my pic.png"))));
    // Opening a FIFO that has no writer blocks, so the test would hang here if the picture code
    // opened it like an ordinary file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("fifo.png"))).constData(), 0600), 0);
    QDir(folder.path()).mkdir(QStringLiteral("folder.png"));

    // The address is written with %20 and the file name has a space, so the first picture is found
    // only when the address is percent-decoded.
    const QList<Item> items = itemsOf(QStringLiteral("![](my%20pic.png)\n\n![fifo](fifo.png)\n\n![](folder.png)\n\n"
                                                     "![web](https://example.com/a.png)\n"),
                                      {folder.path()});
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[1].kind, Item::Kind::image);
    EXPECT_EQ(items[1].height, 242); // 1000 x 483 / 2000 = 241.5
    EXPECT_EQ(items[1].spaceBefore, 8);
    EXPECT_EQ(items[2].plainText(), u"fifo"_qs);
    // A picture that cannot be read becomes text: its alternative text when it has one, else the
    // file name.
    EXPECT_EQ(items[3].plainText(), u"folder.png"_qs);
    EXPECT_EQ(items[4].plainText(), u"web"_qs);
    // The replacement text is spaced like a paragraph, with 11 points after it.
    EXPECT_EQ(items[4].spaceAfter, 11);
}

TEST(MarkdownPDFPages, EmptyDocumentIsOnePageWithItsFooter)
{
    const PdfProbe probe(MarkdownPDF::pdf(QStringLiteral("Empty"), QString(), u"Tolm"_qs, {}, Page::a4()));
    EXPECT_EQ(probe.pages(), 1);
    EXPECT_EQ(probe.footer(1), u"1"_qs);
    EXPECT_EQ(probe.info(u"Title"_qs), u"Empty"_qs);
    EXPECT_EQ(probe.info(u"Creator"_qs), u"Tolm"_qs);
    // Only the start is compared, so whatever follows the size in the probe's answer does not
    // matter.
    EXPECT_TRUE(probe.info(u"Page size"_qs).startsWith(u"595 x 842 pts"_qs));
}

TEST(MarkdownPDFPages, LetterPages)
{
    const PdfProbe probe(MarkdownPDF::pdf(QStringLiteral("L"), u"Text."_qs, u"Tolm"_qs, {}, Page::letter()));
    EXPECT_TRUE(probe.info(u"Page size"_qs).startsWith(u"612 x 792 pts"_qs));
}

TEST(MarkdownPDFPages, LongTextRunsOnNumberedPagesInOrder)
{
    // Paragraphs cut across pages, and a code block and a table each taller than a page continue
    // on the following pages instead of running off the first.
    const QString markdown = repeated(u"Paragraph %1 of the flowing text, long enough to wrap once or twice when "
                                      u"it is set in the column of an A4 page at eleven points."_qs, 40)
                             + u"\n\n```\n"_qs + repeated(u"code line %1"_qs, 150) + u"\n```\n\n| Key | Value |\n|---|---|\n"_qs
                             + repeated(u"| row%1 | value |"_qs, 150) + u"\n\nThe end.\n"_qs;
    const PdfProbe probe(MarkdownPDF::pdf(u"Long"_qs, markdown, u"Tolm"_qs, {}, Page::a4()));
    const int pages = probe.pages();
    ASSERT_GE(pages, 5);
    for (int page = 1; page <= pages; ++page)
        EXPECT_EQ(probe.footer(page), QString::number(page));
    const QString all = probe.text();
    qsizetype last = -1;
    // Each mark's first place in the text has to lie after the one before it. A missing mark gives
    // -1, which is never greater than last, so it fails here as well.
    for (const QString &mark : {u"Paragraph 0 "_qs, u"Paragraph 39 "_qs, u"code line 0"_qs, u"code line 149"_qs,
                                u"row0"_qs, u"row149"_qs, u"The end."_qs}) {
        const qsizetype at = all.indexOf(mark);
        EXPECT_GT(at, last) << mark.toStdString();
        last = at;
    }
    int codePages = 0, tablePages = 0;
    for (int page = 1; page <= pages; ++page) {
        const QString text = probe.text(page);
        codePages += text.contains(u"code line"_qs);
        tablePages += text.contains(u"row"_qs);
    }
    // Two pages or more for each show that the block went on after a page break instead of being
    // cut off.
    EXPECT_GE(codePages, 2);
    EXPECT_GE(tablePages, 2);
}

TEST(MarkdownPDFPages, HeadingMovesWithItsParagraph)
{
    // Fill the first page nearly to its end, then a heading: it starts page 2 with its text.
    QString markdown = repeated(u"Line %1"_qs, 1).replace(u"\n"_qs, u"\n\n"_qs);
    const QList<Item> base = itemsOf(QString());
    // Lines of filler until about 30 points remain.
    double used = base.first().height + base.first().spaceAfter;
    const QList<Item> one = itemsOf(u"Filler."_qs);
    const double step = one[1].height + one[1].spaceAfter;
    QStringList filler;
    // Stops with more than 30 points free and at most 30 plus one filler step, whatever the font's
    // line height is on this machine. 712 is the content height of an A4 page.
    while (used + step < 712 - 30) {
        filler << u"Filler."_qs;
        used += step;
    }
    const QString text = filler.join(u"\n\n"_qs) + u"\n\n## Heading\n\nParagraph after the heading.\n"_qs;
    const PdfProbe probe(MarkdownPDF::pdf(u"T"_qs, text, u"Tolm"_qs, {}, Page::a4()));
    ASSERT_EQ(probe.pages(), 2);
    // The comparison minds case, so it looks for the heading and is not misled by the lower-case
    // word in the paragraph after it.
    EXPECT_FALSE(probe.text(1).contains(u"Heading"_qs));
    EXPECT_TRUE(probe.text(2).contains(u"Heading"_qs));
}

TEST(MarkdownPDFPages, ALineTallerThanAPageStillEnds)
{
    // The hook puts a picture taller than the column into the text: not one line fits on an
    // empty page, and the writer goes on all the same.
    HookGuard guard;
    MarkdownPDF::mathSubstitution() = [](const std::shared_ptr<QTextDocument> &document) {
        // The hook is called for each text, the title's too, so the others are handed back
        // unchanged and one paragraph alone gets the picture.
        if (!document->toPlainText().contains(u"First"_qs))
            return document;
        // Works on a clone, so the document that was passed in stays as it was. The image format
        // finds its picture by the resource name, so both have to say tall.
        std::shared_ptr<QTextDocument> copy(document->clone());
        QImage tall(10, 2000, QImage::Format_ARGB32);
        tall.fill(Qt::black);
        copy->addResource(QTextDocument::ImageResource, QUrl(u"tall"_qs), tall);
        QTextImageFormat format;
        format.setName(u"tall"_qs);
        format.setWidth(10);
        format.setHeight(2000);
        QTextCursor(copy.get()).insertImage(format);
        return copy;
    };
    const PdfProbe probe(MarkdownPDF::pdf(u"T"_qs, u"First.\n\nSecond.\n"_qs, u"Tolm"_qs, {}, Page::a4()));
    // The picture is 2,000 points high against a column of 712. Reaching the second paragraph
    // shows that the writer moves on from a line that fits nowhere instead of trying new pages
    // without end.
    EXPECT_GE(probe.pages(), 2);
    EXPECT_TRUE(probe.text().contains(u"Second."_qs));
}

TEST(MarkdownPDFMath, TheHookSeesMathAsWritten)
{
    HookGuard guard;
    QStringList seen;
    MarkdownPDF::mathSubstitution() = [&](const std::shared_ptr<QTextDocument> &document) {
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (it.fragment().charFormat().hasProperty(MarkdownMath::sourceProperty))
                    seen << it.fragment().text();
            }
        }
        return document;
    };
    const QList<Item> items = itemsOf(u"Inline \\(a \\\\ b\\) and $\\{x\\}$ here.\n\n# Head $y_1$\n\n"
                                      u"```\n\\(kept\\)\n```\n\n`$c$` code\n"_qs);
    // The paragraph's two formulas are marked, and those in the heading, the fence and the code
    // span are not. The backslashes arrive as typed, although Markdown alone would take them as
    // escapes.
    EXPECT_EQ(seen, (QStringList{u"\\(a \\\\ b\\)"_qs, u"$\\{x\\}$"_qs}));
    EXPECT_EQ(items[1].plainText(), u"Inline \\(a \\\\ b\\) and $\\{x\\}$ here."_qs);
    EXPECT_EQ(items[2].plainText(), u"Head $y_1$"_qs);
    EXPECT_EQ(items[3].plainText(), u"\\(kept\\)"_qs);
    EXPECT_EQ(items[4].plainText(), u"$c$ code"_qs);
}

TEST(MarkdownPDFCut, PagesOfOneTextFollowEachOtherLineByLine)
{
    // Three paragraphs at a narrow width, cut into pieces of 40 points one after another: the
    // pieces cover the text in order, each within its room, and the last one ends it.
    auto document = MarkdownPDFText::newDocument();
    const QString words = repeated(u"word%1"_qs, 120).replace(u'\n', u' ');
    QTextCursor(document.get()).insertText(words + u'\n' + words + u'\n' + words);
    MarkdownPDFText::setParagraphStyle(*document, 3, 18, 34);
    document->setTextWidth(200);
    const double total = document->documentLayout()->documentSize().height();
    MarkdownPDFText::Line from;
    qsizetype visible = 0;
    int pieces = 0;
    for (;;) {
        const MarkdownPDFText::Cut cut = MarkdownPDFText::cutAt(*document, 40, from);
        // A piece without lines would leave the start where it is and repeat the same cut, so the
        // test stops here. The limit of 1,000 pieces below guards against an endless loop in the
        // same way.
        ASSERT_GT(cut.lines, 0);
        EXPECT_LE(cut.height, 40);
        EXPECT_GT(cut.visible, visible);
        visible = cut.visible;
        ++pieces;
        if (cut.ended)
            break;
        EXPECT_GT(cut.next.top, from.top);
        from = cut.next;
        ASSERT_LT(pieces, 1000);
    }
    // characterCount() includes the separator that ends the last paragraph, which is not a visible
    // character, hence the 1 taken off.
    EXPECT_EQ(visible, document->characterCount() - 1);
    // No piece is higher than 40 points, so covering the text takes at least its height divided by
    // 40.
    EXPECT_GE(pieces, int(total / 40));
    // Over 40 points nothing of a line taller than that fits.
    EXPECT_EQ(MarkdownPDFText::cutAt(*document, 5).lines, 0);
}

TEST(MarkdownPDFCut, TheLinesOfAnItemContinuedOnTheNextPageKeepTheirPlace)
{
    // A list item over three pages: every line after its first keeps the hanging indent, the
    // first line of a new page too, and no word is lost or repeated.
    QStringList words;
    for (int i = 0; i < 1500; ++i)
        words << u"w%1"_qs.arg(i);
    const PdfProbe probe(MarkdownPDF::pdf(u"T"_qs, u"- "_qs + words.join(u' ') + u'\n', u"Tolm"_qs, {}, Page::a4()));
    ASSERT_GE(probe.pages(), 3);
    // Compares a line's length with its trimmed length, which gives the blanks around its text.
    const auto indent = [](const QString &line) { return line.size() - QStringView(line).trimmed().size(); };
    for (int page = 2; page <= 3; ++page) {
        QStringList lines = probe.text(page).split(u'\n', Qt::SkipEmptyParts);
        // The words all contain a w and the page number does not, so this drops the footer, whose
        // indent is its own.
        lines.removeIf([](const QString &line) { return !line.contains(u'w'); });
        ASSERT_GT(lines.size(), 2);
        for (const QString &line : lines)
            EXPECT_EQ(indent(line), indent(lines[1])) << "page " << page << ": " << line.toStdString();
    }
    const QStringList printed = probe.text().simplified().split(u' ');
    // The pattern leaves out the title, the bullet and the page numbers. Comparing the whole lists
    // then catches a word that is lost, repeated, split or out of order.
    EXPECT_EQ(printed.filter(QRegularExpression(u"^w\\d+$"_qs)), words);
}

TEST(MarkdownPDFCut, AWordWiderThanThePageBreaksWhereLinesEnd)
{
    const QString word(30000, u'k');
    const PdfProbe probe(MarkdownPDF::pdf(u"T"_qs, word + u"\n\nAfter."_qs, u"Tolm"_qs, {}, Page::a4()));
    EXPECT_GE(probe.pages(), 2);
    const QString all = probe.text();
    // Neither the title, the second paragraph nor the page numbers contain a k, so the count is
    // the word's own: nothing was lost where it broke.
    EXPECT_EQ(all.count(u'k'), word.size());
    EXPECT_TRUE(all.contains(u"After."_qs));
    // Such a text breaks anywhere (Qt would look for the word's end on each of its lines); the
    // others keep to word boundaries.
    const QList<Item> items = itemsOf(word + u"\n\nAfter."_qs);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[1].text->defaultTextOption().wrapMode(), QTextOption::WrapAnywhere);
    EXPECT_EQ(items[2].text->defaultTextOption().wrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

TEST(MarkdownPDFText, RunsAndFormulasGoInWithoutALayoutAndAreLaidOutOnce)
{
    // A paragraph of many runs is built with its layout off; measuring lays it out.
    const QList<MarkdownRenderer::Block> blocks = MarkdownRenderer::blocks(u"*a* b "_qs.repeated(50));
    ASSERT_FALSE(blocks.isEmpty());
    const auto *paragraph = blocks.first().as<MarkdownRenderer::Block::Paragraph>();
    ASSERT_TRUE(paragraph);
    const auto body = MarkdownPDFText::Builders(false).body(paragraph->text);
    EXPECT_GT(body->begin().begin().fragment().length(), 0);
    // No lines means that nothing has laid the text out yet. Laying it out after each inserted run
    // would cost more with every run, which is what building with the layout off avoids.
    EXPECT_EQ(body->begin().layout()->lineCount(), 0);
    body->setTextWidth(483);
    EXPECT_GT(body->begin().layout()->lineCount(), 0);

    // Formulas replaced by pictures leave the layout as they found it.
    if (!MarkdownMath::fontsAvailable())
        return;
    HookGuard guard;
    MarkdownPDF::mathSubstitution() = [](const std::shared_ptr<QTextDocument> &document) {
        return MarkdownMath::substituting(document, 11, Qt::black);
    };
    const QList<MarkdownRenderer::Block> math = MarkdownRenderer::blocks(u"$x^2$ and $y$ "_qs.repeated(20));
    ASSERT_FALSE(math.isEmpty());
    const auto *formulas = math.first().as<MarkdownRenderer::Block::Paragraph>();
    ASSERT_TRUE(formulas);
    const auto substituted = MarkdownPDFText::Builders(true).body(formulas->text);
    // A dollar sign left over would be a formula that was not replaced.
    EXPECT_FALSE(MarkdownPDFText::characters(*substituted).contains(u'$'));
    EXPECT_EQ(substituted->begin().layout()->lineCount(), 0);
}

TEST(MarkdownPDFPictures, PicturesPastTheBudgetAreReadAgainWhenDrawn)
{
    QTemporaryDir folder;
    QImage big(2000, 2000, QImage::Format_ARGB32);
    big.fill(Qt::blue);
    ASSERT_TRUE(big.save(folder.filePath(u"big.png"_qs)));
    // Each picture takes 2,000 x 2,000 x 4 = 16,000,000 bytes. The division gives how many fit the
    // budget, so with two more the last one is certain to be past it.
    const qsizetype count = MarkdownPDF::pictureBudget / big.sizeInBytes() + 2;
    const QString markdown = u"![](big.png)\n\n"_qs.repeated(count);
    const QList<Item> items = itemsOf(markdown, {folder.path()});
    ASSERT_EQ(items.size(), count + 1);
    qsizetype kept = 0;
    for (qsizetype i = 1; i < items.size(); ++i) {
        EXPECT_EQ(items[i].kind, Item::Kind::image);
        // A picture that is not kept has the same height as one that is, so paging does not depend
        // on the budget.
        EXPECT_EQ(items[i].height, items[1].height);
        if (!items[i].image.isNull())
            kept += items[i].image.sizeInBytes();
        else
            EXPECT_EQ(items[i].imageFile, folder.filePath(u"big.png"_qs));
    }
    EXPECT_LE(kept, MarkdownPDF::pictureBudget);
    EXPECT_TRUE(items.last().image.isNull());
    const PdfProbe probe(MarkdownPDF::pdf(u"T"_qs, markdown, u"Tolm"_qs, {folder.path()}, Page::a4()));
    EXPECT_EQ(probe.pictures(), count);
}

TEST(MarkdownPDFPages, ProgressIsToldAndCanStopThePDF)
{
    const QString markdown = repeated(u"Paragraph %1."_qs, 200).replace(u"\n"_qs, u"\n\n"_qs);
    QList<double> told;
    const QByteArray made = MarkdownPDF::pdf(u"T"_qs, markdown, u"Tolm"_qs, {}, Page::a4(), true, [&](double done) {
        told << done;
        return true;
    });
    EXPECT_TRUE(made.startsWith("%PDF-"));
    ASSERT_GT(told.size(), 100);
    // The reported share never goes back, stays within 0 and 1, and ends close to 1.
    EXPECT_TRUE(std::is_sorted(told.cbegin(), told.cend()));
    EXPECT_GE(told.first(), 0);
    EXPECT_LE(told.last(), 1);
    EXPECT_GT(told.last(), 0.9);
    // Stops once near the start and once near the end. Either way the result is empty bytes, not a
    // PDF with pages missing.
    for (const double stopAt : {0.1, 0.8}) {
        const QByteArray stopped = MarkdownPDF::pdf(u"T"_qs, markdown, u"Tolm"_qs, {}, Page::a4(), true,
                                                    [&](double done) { return done < stopAt; });
        EXPECT_TRUE(stopped.isEmpty()) << stopAt;
    }
}

TEST(MarkdownPDFFlowingText, TextItemsInOrderWithTheirSpacing)
{
    const auto flowing = MarkdownPDF::attributedDocument(u"Title"_qs, u"# Head\n\nBody.\n\n---\n\nEnd."_qs, {});
    // The rule between the paragraphs leaves no text and no empty line in the flowing document, so
    // the blocks are numbered 0 to 3 without a gap. Margins carry the items' spacing: 20 and 8
    // around the heading, 11 after the body.
    EXPECT_EQ(MarkdownPDFText::characters(*flowing), u"Title\nHead\nBody.\nEnd."_qs);
    const QTextBlock head = flowing->findBlockByNumber(1);
    EXPECT_EQ(head.blockFormat().topMargin(), 20);
    EXPECT_EQ(head.blockFormat().bottomMargin(), 8);
    EXPECT_EQ(flowing->findBlockByNumber(2).blockFormat().bottomMargin(), 11);
}

// A picture taller than one JPEG holds (65,535 pixels a side) is drawn from a smaller copy rather
// than written as an empty image stream: the page shows it.
TEST(MarkdownPDFPictures, APictureTooTallForOneImageStreamIsDrawn)
{
    QTemporaryDir folder;
    QImage tall(300, 66000, QImage::Format_RGB32);
    tall.fill(QColor(40, 40, 40));
    ASSERT_TRUE(tall.save(folder.filePath(u"tall.png"_qs)));
    const PdfProbe probe(MarkdownPDF::pdf(u"Tall"_qs, u"![t](tall.png)\n"_qs, u"Tolm"_qs, {folder.path()}, Page::a4()));
    ASSERT_EQ(probe.pictures(), 1);
    // The picture is a column high: it starts the second page, below the title's.
    ASSERT_EQ(probe.pages(), 2);
    const QString stem = probe.folder.filePath(u"page"_qs);
    // At 72 dots per inch one pixel is one point, so the page image has the page's own size and
    // distances in it can be read as points.
    PdfProbe::run(u"pdftoppm"_qs, {u"-png"_qs, u"-r"_qs, u"72"_qs, u"-f"_qs, u"2"_qs, u"-l"_qs, u"2"_qs, probe.file, stem});
    const QImage page(stem + u"-2.png"_qs);
    ASSERT_EQ(page.size(), QSize(595, 842));
    // A strip a few points wide, the column's height, and nothing else on the page but its number.
    qsizetype dark = 0;
    for (int y = 100; y < 700; ++y) {
        for (int x = 0; x < page.width(); ++x)
            dark += qGray(page.pixel(x, y)) < 100;
    }
    // The strip is about 300 x 712 / 66,000 = 3.2 points wide. Over the 600 rows looked at, 1,200
    // dark pixels ask for two in each row, which leaves room for blurred edges.
    EXPECT_GT(dark, 1200);
}

// A picture named many times is read once and written once: the PDF holds one image for it.
TEST(MarkdownPDFPictures, APictureNamedManyTimesIsOneImage)
{
    QTemporaryDir folder;
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    ASSERT_TRUE(picture.save(folder.filePath(u"same.png"_qs)));
    QString markdown;
    for (int i = 0; i < 40; ++i)
        markdown += u"![s](same.png)\n\n"_qs;
    const PdfProbe probe(MarkdownPDF::pdf(u"Same"_qs, markdown, u"Tolm"_qs, {folder.path()}, Page::a4()));
    EXPECT_GT(probe.pages(), 5);
    const QStringList lines = PdfProbe::run(u"pdfimages"_qs, {u"-list"_qs, probe.file}).split(u'\n', Qt::SkipEmptyParts);
    QSet<QString> objects;
    // pdfimages prints two heading lines first, so the pictures start at the third. It lists one
    // line per use, and uses of the same image repeat its object number, so 40 lines with one
    // distinct number mean a single shared image.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList fields = lines[i].simplified().split(u' ');
        if (fields.size() > 11 && fields[2] == u"image")
            objects.insert(fields[10]); // the image's object number
    }
    EXPECT_EQ(lines.size() - 2, 40);
    EXPECT_EQ(objects.size(), 1);
}
