#include "Tolm/App/TolmExport.h"
#include "Tolm/Reading/TolmReadingBlocks.h"

#include "MarkdownReading/MarkdownHeadingLinks.h"
#include "MarkdownReading/MarkdownPDF.h"
#include "MarkdownReading/MarkdownRenderer.h"
#include "MarkdownReading/NoteHTMLDocument.h"
#include "MarkdownReading/ProtectedMath.h"
#include "MarkdownRichContent/MarkdownRichContent.h"
#include "MathReading/MarkdownMath.h"
#include "tolm-preview/TolmPreviewProvider.h"
#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"

#include "PdfProbe.h"
#include "RawHTMLFilterCheck.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

using MarkdownRenderer::Block;

// The formulas a Markdown step would spoil: escapes, braces, row breaks, asterisks.
struct Formula {
    QString written; // as in the document, delimiters included
    QString latex;   // what every road typesets
    bool display = false;
};

const QList<Formula> &formulas()
{
    static const QList<Formula> all = {
        {uR"($a\,b$)"_qs, uR"(a\,b)"_qs},
        {uR"($\{x\}$)"_qs, uR"(\{x\})"_qs},
        {uR"($\left\{1,2\right\}$)"_qs, uR"(\left\{1,2\right\})"_qs},
        {uR"($a*b*c$)"_qs, uR"(a*b*c)"_qs},
        {uR"($x_1 + y_1$)"_qs, uR"(x_1 + y_1)"_qs},
        {uR"(\(\frac{1}{2}\))"_qs, uR"(\frac{1}{2})"_qs},
        {uR"($$\begin{pmatrix} a & b \\ c & d \end{pmatrix}$$)"_qs, uR"(\begin{pmatrix} a & b \\ c & d \end{pmatrix})"_qs,
         true},
    };
    return all;
}

QString documentOf(const Formula &formula)
{
    return formula.display ? u"Before.\n\n"_qs + formula.written + u"\n\nAfter.\n"_qs
                           : u"Before "_qs + formula.written + u" after.\n"_qs;
}

// The one formula of a placed page, as Read mode holds it.
AttributedString readingText(const QString &markdown)
{
    for (const Block &block : MarkdownRenderer::blocks(markdown)) {
        if (const auto *p = block.as<Block::Paragraph>(); p && p->text.containsMath())
            return p->text;
    }
    return {};
}

QString escaped(const QString &text)
{
    return MarkdownHTMLRenderer::escapeHTML(text).replace(u'"', u"&quot;"_qs);
}

TEST(FormulaRoads, EveryRoadTypesetsTheFormulaAsWritten)
{
    ASSERT_TRUE(MarkdownMath::fontsAvailable());
    const QColor ink(20, 20, 20);
    for (const Formula &f : formulas()) {
        SCOPED_TRACE(f.written.toStdString());
        const QString markdown = documentOf(f);
        const qsizetype at = markdown.indexOf(f.written);

        // The one finder, as the rich writing view and Write mode's pictures see it.
        const QList<MarkdownMathSyntax::Span> found = MarkdownRichContent::mathSpans(markdown);
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found.first().range, (TextRange{at, f.written.size()}));
        EXPECT_EQ(found.first().latex, f.latex);
        EXPECT_EQ(found.first().isDisplay, f.display);
        const QList<MarkdownRichContent::Occurrence> objects = MarkdownRichContent::scan(markdown);
        ASSERT_EQ(objects.size(), 1);
        EXPECT_EQ(objects.first().range, found.first().range);

        // Read mode: the formula reaches the page as written and is typeset into the same picture.
        const AttributedString text = readingText(markdown);
        ASSERT_TRUE(text.text().contains(f.written)) << text.text().toStdString();
        EXPECT_EQ(ProtectedMath::isDisplayFormula(text), f.display);
        const MarkdownLinkText::Substituted read = TolmReadingBlocks::substituteMath(text, 15, ink);
        ASSERT_EQ(read.pictures.size(), 1);
        EXPECT_EQ(read.pictures.first().source, f.written);
        const std::optional<MarkdownMath::Rendered> written = MarkdownMath::rendered(f.latex, 15, ink, f.display);
        ASSERT_TRUE(written);
        EXPECT_EQ(read.pictures.first().image, written->image) << "the picture Write mode draws for the same formula";

        // The PDF: the stretch handed to the typesetter is the formula as written.
        QStringList marked;
        MarkdownPDF::mathSubstitution() = [&](const std::shared_ptr<QTextDocument> &document) {
            for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    if (it.fragment().charFormat().property(MarkdownMath::sourceProperty).isValid())
                        marked.append(it.fragment().text());
                }
            }
            return MarkdownMath::substituting(document, 11, Qt::black);
        };
        const QList<MarkdownPDF::Item> items = MarkdownPDF::items(QString(), markdown, {}, MarkdownPDF::Page::a4());
        MarkdownPDF::mathSubstitution() = nullptr;
        EXPECT_EQ(marked.join(QString()).replace(QChar(0x2028), u'\n'), f.written);
        for (const MarkdownPDF::Item &item : items)
            EXPECT_FALSE(item.plainText().contains(f.latex)) << "typeset, not printed";

        // The exported page and the preview page: one picture whose text is the LaTeX as written.
        const QString alt = u"alt=\""_qs + escaped(f.latex) + u'"';
        const QString exported = TolmExport::html(markdown, u"t"_qs, TolmTheme(), std::nullopt);
        EXPECT_EQ(exported.count(alt), 1) << exported.toStdString();
        const QString preview = TolmPreviewProvider::html(markdown, u"t.md"_qs);
        EXPECT_EQ(preview.count(alt), 2) << "a picture for each colour scheme";
    }
}

// A display formula on lines of its own is a centred block on every road, whatever stands right
// beside it; Write draws it so, and the Markdown step would otherwise run it into the next line.
TEST(FormulaRoads, ADisplayFormulaOnItsOwnLinesIsABlockBesideAnything)
{
    const QString formula = u"$$\nx^2\n$$"_qs;
    const struct {
        const char *neighbours;
        QString markdown;
    } cases[] = {
        {"blank lines", u"Intro\n\n"_qs + formula + u"\n\nAfter.\n"_qs},
        {"text lines", u"Intro\n"_qs + formula + u"\nAfter the formula.\n"_qs},
        {"list items", u"- one\n"_qs + formula + u"\n- two\n"_qs},
        {"fences", u"```\ncode\n```\n"_qs + formula + u"\n```\nmore\n```\n"_qs},
        {"the text's ends", formula},
        {"text, then the end", u"Intro\n"_qs + formula},
    };
    // The formula's picture alone in its paragraph (the preview page's in a light and a dark one).
    static const QRegularExpression alone(
        uR"(<p>\s*(?:<span class="math-\w+">)?<img[^>]*alt="x\^2"[^>]*>(?:</span>\s*<span class="math-\w+"><img[^>]*></span>)?\s*</p>)"_qs);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.neighbours);
        // Write draws what the finder finds: one display formula.
        const QList<MarkdownMathSyntax::Span> found = MarkdownRichContent::mathSpans(c.markdown);
        ASSERT_EQ(found.size(), 1);
        EXPECT_TRUE(found.first().isDisplay);

        // Read mode: a paragraph of the formula alone, centred.
        EXPECT_TRUE(ProtectedMath::isDisplayFormula(readingText(c.markdown))) << readingText(c.markdown).text().toStdString();

        // The PDF (and print): the formula's text block is centred and holds nothing else.
        int centred = 0;
        MarkdownPDF::mathSubstitution() = [&](const std::shared_ptr<QTextDocument> &document) {
            for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
                if (block.text().contains(u"x^2"_qs))
                    centred += block.blockFormat().alignment() == Qt::AlignHCenter
                               && block.text().trimmed().replace(QChar(0x2028), u'\n') == formula;
            }
            return std::shared_ptr<QTextDocument>();
        };
        MarkdownPDF::items(QString(), c.markdown, {}, MarkdownPDF::Page::a4());
        MarkdownPDF::mathSubstitution() = nullptr;
        EXPECT_EQ(centred, 1);

        // The exported page, the preview page and the note page.
        const QString exported = TolmExport::html(c.markdown, u"t"_qs, TolmTheme(), std::nullopt);
        EXPECT_TRUE(alone.match(exported).hasMatch()) << exported.toStdString();
        const QString preview = TolmPreviewProvider::html(c.markdown, u"t.md"_qs);
        EXPECT_TRUE(alone.match(preview).hasMatch()) << preview.toStdString();
        const QString note = NoteHTMLDocument::html(u"t"_qs, {}, c.markdown, QString(), std::nullopt);
        EXPECT_TRUE(alone.match(note).hasMatch()) << note.toStdString();
    }
}

// A display formula with text beside it in a paragraph stands in its line on every road: typeset
// as display math, the paragraph neither split nor centred (Write: BlockImages' own test).
TEST(FormulaRoads, ADisplayFormulaInsideAParagraphStandsInItsLine)
{
    const QString markdown = uR"(A paragraph with $$e^{i\pi} + 1 = 0$$ inside it.
)"_qs;
    // Read mode: one paragraph, the formula among its words, not centred.
    const AttributedString text = readingText(markdown);
    EXPECT_TRUE(text.text().startsWith(u"A paragraph with $$"_qs)) << text.text().toStdString();
    EXPECT_FALSE(ProtectedMath::isDisplayFormula(text));

    // The PDF: the formula's text block holds the words around it and is not centred.
    int blocks = 0;
    MarkdownPDF::mathSubstitution() = [&](const std::shared_ptr<QTextDocument> &document) {
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            if (block.text().contains(u"e^{i"_qs)) {
                ++blocks;
                EXPECT_NE(block.blockFormat().alignment(), Qt::AlignHCenter);
                EXPECT_TRUE(block.text().contains(u"inside it."_qs)) << block.text().toStdString();
            }
        }
        return std::shared_ptr<QTextDocument>();
    };
    MarkdownPDF::items(QString(), markdown, {}, MarkdownPDF::Page::a4());
    MarkdownPDF::mathSubstitution() = nullptr;
    EXPECT_EQ(blocks, 1);

    // The exported page, the preview page and the note page: the picture inside the paragraph's
    // text, placed in the line (no block style).
    static const QRegularExpression inLine(
        uR"(<p>A paragraph with (?:<span class="math-\w+">)?<img[^>]*alt="e\^\{i\\pi\} \+ 1 = 0"[^>]*>.*inside it\.</p>)"_qs);
    const QString exported = TolmExport::html(markdown, u"t"_qs, TolmTheme(), std::nullopt);
    const QString preview = TolmPreviewProvider::html(markdown, u"t.md"_qs);
    const QString note = NoteHTMLDocument::html(u"t"_qs, {}, markdown, QString(), std::nullopt);
    for (const QString &page : {exported, preview, note}) {
        EXPECT_TRUE(inLine.match(page).hasMatch()) << page.toStdString();
        EXPECT_FALSE(page.contains(u"display:block;margin:1rem auto"_qs)) << page.toStdString();
    }
}

// A formula whose source holds another formula, in the places where each reading of it used to
// differ: the source of the outer one must come back as one picture or as its text, never as
// markup around the inner one.
TEST(FormulaRoads, AFormulasSourceNeverBecomesMarkup)
{
    const QStringList payloads = {
        uR"(<meta/http-equiv="refresh"/content="0;url=http://host/x">)"_qs,
        u"<style/x>"_qs,
        uR"(<a/style="position:fixed;inset:0"/href="http://host/">)"_qs,
        u"<img/src=x/onerror=alert(1)>"_qs,
        u"<iframe/srcdoc=x>"_qs,
    };
    const QStringList shapes = {
        uR"(A \$$ \[ %1 $$ a $$ \frac12 \])"_qs,
        uR"(<!-- \$$ -->

\[ %1 $$ a $$ \frac12 \])"_qs,
        uR"(5$ \( %1 $a$ \frac12 \))"_qs,
        uR"(x$\( %1 $a$ \frac12 \))"_qs,
        uR"(\$\( %1 $a$ \frac12 \))"_qs,
    };
    const auto article = [](const QString &page) {
        const qsizetype start = page.indexOf(u"<article>"_qs);
        return page.mid(start, page.indexOf(u"</article>"_qs) - start);
    };
    for (const QString &shape : shapes) {
        for (const QString &payload : payloads) {
            const QString markdown = shape.arg(payload) + u'\n';
            SCOPED_TRACE(markdown.toStdString());
            const QList<std::pair<const char *, QString>> pages = {
                {"export", TolmExport::html(markdown, u"t"_qs, TolmTheme(), std::nullopt)},
                {"preview", TolmPreviewProvider::html(markdown, u"t.md"_qs)},
                {"note page", NoteHTMLDocument::html(u"t"_qs, {}, markdown, QDir::tempPath(), std::nullopt)},
            };
            for (const auto &[road, page] : pages) {
                const auto [tags, endsInData] = RawHTMLFilterCheck::tokenize(article(page));
                EXPECT_TRUE(endsInData) << road;
                for (const RawHTMLFilterCheck::Tag &tag : tags) {
                    // Only the page's own elements: its paragraphs, title, colour schemes and pictures.
                    EXPECT_TRUE(QStringList({u"article"_qs, u"p"_qs, u"h1"_qs, u"span"_qs, u"img"_qs}).contains(tag.name))
                        << road << ": <" << tag.name.toStdString() << "> in " << article(page).toStdString();
                    for (const auto &[name, value] : tag.attributes) {
                        EXPECT_TRUE(QStringList({u"class"_qs, u"src"_qs, u"width"_qs, u"height"_qs, u"alt"_qs, u"style"_qs})
                                        .contains(name))
                            << road << ": " << name.toStdString();
                        if (name == u"src") {
                            EXPECT_TRUE(value.startsWith(u"data:image/png;base64,"_qs)) << road;
                        }
                        if (name == u"style") {
                            EXPECT_FALSE(value.contains(u"fixed"_qs)) << road;
                        }
                    }
                }
            }
        }
    }
}

// Text that spells a diagram's placeholder, as written, through a reference, or around a tag the
// filter drops, stays text: only the diagram's own place gets its figure.
TEST(DiagramRoads, PlaceholdersCannotBeForged)
{
    const QString diagram = u"```mermaid\ngraph TD\nA-->B\n```\n"_qs;
    for (const QString &forged : {u"MERMAIDDIAGRAMTOKEN0X"_qs, u"TOLMQLDIAGRAM0X"_qs, u"MERMAID&#68;IAGRAMTOKEN0X"_qs,
                                  u"TOLMQL<meta>DIAGRAM0X"_qs}) {
        const QString markdown = forged + u"\n\n"_qs + diagram + u"\n"_qs + forged + u'\n';
        SCOPED_TRACE(markdown.toStdString());
        const QString exported = TolmExport::html(markdown, u"t"_qs, TolmTheme(), std::nullopt);
        EXPECT_EQ(exported.count(u"<svg"_qs), 1);
        const QString preview = TolmPreviewProvider::html(markdown, u"t.md"_qs);
        EXPECT_EQ(preview.count(u"<svg"_qs), 2) << "one for each colour scheme";
        const QString note = NoteHTMLDocument::html(u"t"_qs, {}, markdown, QDir::tempPath(), std::nullopt);
        EXPECT_EQ(note.count(u"<svg"_qs), 1);
    }
}

TEST(FormulaRoads, CodeIsNeverTypeset)
{
    const QString markdown = u"Keep `$x^2$` and\n\n```\n$$y$$\n```\n"_qs;
    EXPECT_TRUE(MarkdownRichContent::mathSpans(markdown).isEmpty());
    for (const Block &block : MarkdownRenderer::blocks(markdown)) {
        if (const auto *p = block.as<Block::Paragraph>()) {
            EXPECT_FALSE(p->text.containsMath());
        }
    }
    const QString exported = TolmExport::html(markdown, u"t"_qs, TolmTheme(), std::nullopt);
    EXPECT_TRUE(exported.contains(u"<code>$x^2$</code>"_qs));
    EXPECT_FALSE(exported.contains(u"<img"_qs));
    EXPECT_FALSE(TolmPreviewProvider::html(markdown, u"t.md"_qs).contains(u"<img"_qs));
}

// A reference and its note, linked both ways, in each output.
TEST(FootnoteRoads, ReferencesAreRaisedNumbersLinkedToNumberedNotes)
{
    const QString markdown = u"A claim[^src] and another[^2].\n\nAgain[^src].\n\n[^2]: Second note.\n[^src]: A source.\n"_qs;

    // Read mode (and the PDF, which reads the same blocks).
    const QList<MarkdownRenderer::PlacedBlock> placed = MarkdownRenderer::placedBlocks(markdown);
    ASSERT_GE(placed.size(), 5);
    const AttributedString &claim = placed[0].block.as<Block::Paragraph>()->text;
    EXPECT_EQ(claim.text(), u"A claim1 and another2."_qs);
    const ReadingAttributes one = claim.attributesAt(claim.text().indexOf(u'1'));
    EXPECT_TRUE(one.superscript);
    EXPECT_EQ(one.link, QUrl(u"#fn-1"_qs));
    EXPECT_EQ(claim.attributesAt(claim.text().indexOf(u'2')).link, QUrl(u"#fn-2"_qs));
    EXPECT_EQ(placed[2].block.kind(), Block::Kind::divider);
    const auto *first = placed[3].block.as<Block::OrderedItem>();
    const auto *second = placed[4].block.as<Block::OrderedItem>();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->number, 1);
    EXPECT_EQ(first->text.text(), u"A source. \u21A9"_qs);
    EXPECT_EQ(first->text.attributesAt(first->text.size() - 1).link, QUrl(u"#fnref-1"_qs));
    EXPECT_EQ(second->number, 2);
    // The links land: the note and the first reference are anchors of their blocks.
    EXPECT_EQ(MarkdownHeadingLinks::destination(QUrl(u"#fn-1"_qs), placed), placed[3].id);
    EXPECT_EQ(MarkdownHeadingLinks::destination(QUrl(u"#fnref-1"_qs), placed), placed[0].id);
    EXPECT_EQ(MarkdownHeadingLinks::destination(QUrl(u"#fnref-2"_qs), placed), placed[0].id);

    // The PDF shows the raised number and the numbered note.
    const QList<MarkdownPDF::Item> items = MarkdownPDF::items(QString(), markdown, {}, MarkdownPDF::Page::a4());
    QStringList texts;
    for (const MarkdownPDF::Item &item : items)
        texts.append(item.plainText());
    EXPECT_TRUE(texts.contains(u"A claim1 and another2."_qs)) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(u"1.  A source. \u21A9"_qs)) << texts.join(u'|').toStdString();

    // The exported page and the preview page.
    for (const QString &page : {TolmExport::html(markdown, u"t"_qs, TolmTheme(), std::nullopt),
                                TolmPreviewProvider::html(markdown, u"t.md"_qs)}) {
        EXPECT_TRUE(page.contains(u"A claim<sup class=\"footnote-ref\"><a href=\"#fn-1\" id=\"fnref-1\">1</a></sup>"_qs));
        EXPECT_TRUE(page.contains(u"Again<sup class=\"footnote-ref\"><a href=\"#fn-1\" id=\"fnref-1-2\">1</a></sup>"_qs));
        EXPECT_TRUE(page.contains(u"<li id=\"fn-1\">\n<p>A source. <a href=\"#fnref-1\" class=\"footnote-back\">\u21A9</a></p>"_qs))
            << page.toStdString();
        EXPECT_LT(page.indexOf(u"<li id=\"fn-1\">"_qs), page.indexOf(u"<li id=\"fn-2\">"_qs));
    }
}

TEST(FootnoteRoads, ThePdfRaisesTheReferenceAndMarksWebLinks)
{
    const QString markdown = u"# Own title\n\nSee [the site](https://example.org/x) and a claim[^1].\n\n[^1]: Noted.\n"_qs;
    const QByteArray bytes = TolmExport::pdf(markdown, u"file-name"_qs, std::nullopt);
    const PdfProbe probe(bytes);
    const QString text = probe.text();
    EXPECT_FALSE(text.contains(u"file-name"_qs)) << "a document with its own title gets no second one";
    EXPECT_TRUE(text.contains(u"Own title"_qs));
    EXPECT_TRUE(text.contains(u"1. Noted."_qs) || text.contains(u"1.  Noted."_qs)) << text.toStdString();
    EXPECT_TRUE(bytes.contains("/URI (https://example.org/x)")) << "the web link is a link of the page";
    EXPECT_EQ(probe.info(u"Title"_qs), u"file-name"_qs);
}

// A README as they come: comments, a disclosure, a footnote and formulas.
TEST(FootnoteRoads, AReadmeInThePdf)
{
    QFile file(TestSupport::sourcePath(u"6-apps/Tolm/tests/fixtures/readme-sample.md"_qs));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString markdown = QString::fromUtf8(file.readAll());
    const PdfProbe probe(TolmExport::pdf(markdown, u"README"_qs, std::nullopt));
    savePdfPages(probe, u"readme-sample"_qs);
    const QString text = probe.text();
    EXPECT_FALSE(text.contains(u"maintainers"_qs)) << "a comment never shows";
    EXPECT_FALSE(text.contains(u"<details>"_qs));
    EXPECT_FALSE(text.contains(u"<summary>"_qs));
    EXPECT_TRUE(text.contains(u"\u25BE Installation notes"_qs)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Measured on a laptop"_qs));
    EXPECT_FALSE(text.contains(u"pmatrix"_qs)) << "typeset";
    EXPECT_TRUE(text.contains(u"$x^2$"_qs)) << "code stays as written";
    EXPECT_EQ(probe.pictures(), 4) << "each formula is a picture";
}

} // namespace
