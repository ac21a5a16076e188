/*
 * Checks exported documents by reading the finished output back: HTML as text and through xmllint,
 * PDF bytes through PdfProbe. The conversion tests hand Markdown, a title and an optional document
 * path straight to TolmExport, where the path only serves to find relative pictures. The menu
 * tests go through the commands instead, which take no arguments, so they first make a fixture's
 * editor the front document and replace the save panel and alert with callbacks. Those callbacks
 * are shared by the whole process and hold references to a test's locals, so they are set before a
 * command runs and cleared at the end. PDF commands finish later, so their file is read only once
 * the pending count is back to zero.
 */
#include "Tolm/App/TolmCommands.h"
#include "Tolm/App/TolmExport.h"

#include "MarkdownReading/MarkdownPDF.h"
#include "MarkdownReading/MarkdownRenderer.h"
#include "MarkdownSyntax/MarkdownDiagramSyntax.h"
#include "MathReading/MarkdownMath.h"

#include "PdfProbe.h"
#include "TestSupport.h"
#include "TolmEditorFixture.h"
#include "TolmFullDisk.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// The reading fixture (every block kind, math, two diagrams, a picture) beside its picture in a
// folder of its own, with a long code block and a long table after it.
struct ExportFolder {
    // Deleted with its contents when the struct goes, so an ExportFolder has to outlive every
    // export that reads the picture.
    QTemporaryDir folder;
    // The exports get this path as well as the text, because "picture.png" is relative to the
    // document's folder.
    QString document;
    // The same text that is written to the document, fixture and appended blocks together.
    QString markdown;

    ExportFolder()
    {
        const QString fixtures = TestSupport::sourcePath(u"6-apps/Tolm/tests/fixtures/"_qs);
        // The copy keeps the picture's plain file name, so the fixture's relative source resolves
        // in the temporary folder.
        QFile::copy(fixtures + u"picture.png"_qs, folder.filePath(u"picture.png"_qs));
        markdown = QString::fromUtf8(TestSupport::readFile(fixtures + u"every-block.md"_qs));
        QStringList code, rows;
        // Numbering from 0 to 119 lets a test look for the first and the last line of each block
        // and so notice a lost end. QString::arg fills both %1 markers of a row with the same
        // number: 7 gives "| key7 | value 7 |".
        for (int i = 0; i < 120; ++i) {
            code << u"long code line %1"_qs.arg(i);
            rows << u"| key%1 | value %1 |"_qs.arg(i);
        }
        // The blank line after the closing fence separates the table from the code, and the
        // closing sentence gives the tests something to find after the table.
        markdown += u"\n```\n"_qs + code.join(u'\n') + u"\n```\n\n| Key | Value |\n|---|---|\n"_qs + rows.join(u'\n')
                    + u"\n\nAfter the table.\n"_qs;
        document = folder.filePath(u"Every block.md"_qs);
        TestSupport::writeFile(document, markdown.toUtf8());
    }
};

// Returns the parser's error lines joined by newlines, so an empty string means that none were
// reported and a failing comparison prints the errors themselves.
QString xmllintErrors(const QString &page)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(u"page.html"_qs);
    TestSupport::writeFile(file, page.toUtf8());
    QProcess process;
    // With --noout the parsed document is not printed; the messages looked at here come on
    // standard error.
    process.start(u"xmllint"_qs, {u"--html"_qs, u"--noout"_qs, file});
    process.waitForFinished(60000);
    QStringList errors;
    // A message such as "Tag article invalid" is an error line that is dropped, while an unclosed
    // or misnested element is kept. The quoted source and caret lines that xmllint adds are passed
    // over unless they contain "error" themselves.
    for (const QString &line : QString::fromUtf8(process.readAllStandardError()).split(u'\n')) {
        // The HTML 4 parser does not know the HTML 5 and SVG elements by name; anything else counts.
        if (line.contains(u"error") && !line.contains(QRegularExpression(u"Tag \\w+ invalid"_qs)))
            errors << line;
    }
    return errors.join(u'\n');
}

} // namespace

TEST(TolmExportHTML, SelfContainedPageOfEveryBlock)
{
    const ExportFolder f;
    const QString page = TolmExport::html(f.markdown, u"Every block"_qs, TolmTheme::paper, f.document);
    if (TestSupport::artifactsEnabled())
        TestSupport::writeFile(TestSupport::artifactPath(u"export-every-block.html"_qs), page.toUtf8());
    EXPECT_EQ(xmllintErrors(page), QString());
    EXPECT_TRUE(page.startsWith(u"<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"_qs));
    EXPECT_TRUE(page.endsWith(u"</article>\n</body>\n</html>"_qs));
    // The semicolon directly after "data:" matters: a page with a web picture lists that picture's
    // origin there, so this also proves that the fixture's page allows none.
    EXPECT_TRUE(page.contains(u"<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                              u"style-src 'unsafe-inline'; img-src data:;"_qs));
    EXPECT_TRUE(page.contains(u"<title>Every block</title>"_qs)); // the front matter's title
    EXPECT_FALSE(page.contains(u"tags: [reading"_qs));
    EXPECT_FALSE(page.contains(u"<script"_qs, Qt::CaseInsensitive));
    // Checked as a pair with the next line: the picture is embedded, and no reference to the file
    // is left that would break once the page is moved.
    EXPECT_TRUE(page.contains(u"<img src=\"data:image/png;base64,"_qs));
    EXPECT_FALSE(page.contains(u"src=\"picture.png\""_qs));
    EXPECT_EQ(page.count(u"<figure class=\"tolm-diagram\"><svg"_qs), 1); // the other fence does not draw
    EXPECT_TRUE(page.contains(u"notadiagram"_qs));
    // The inline diagram is a well-formed SVG document of its own.
    const qsizetype svg = page.indexOf(u"<svg"_qs);
    // The 6 is the length of "</svg>", so the cut includes the closing tag. With the opening at
    // 100 and the closing tag at 400, the length is 400 + 6 - 100 = 306.
    const QString figure = page.mid(svg, page.indexOf(u"</svg>"_qs, svg) + 6 - svg);
    QProcess xmllint;
    // Without --html this is the strict XML parser, which rejects unclosed elements and undeclared
    // prefixes that an HTML parser would let pass. The "-" makes it read standard input.
    xmllint.start(u"xmllint"_qs, {u"--noout"_qs, u"-"_qs});
    xmllint.write(figure.toUtf8());
    // Signals the end of input; without it xmllint would keep waiting for more and the wait below
    // would run into its timeout.
    xmllint.closeWriteChannel();
    xmllint.waitForFinished(60000);
    EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();
    if (MarkdownMath::fontsAvailable()) {
        EXPECT_TRUE(page.contains(u"alt=\"E = mc^2\""_qs));
    }
}

TEST(TolmExportHTML, MathIsTakenFromTheSourceBeforeMarkdown)
{
    ASSERT_TRUE(MarkdownMath::fontsAvailable()) << "the bundle carries the math font";
    // After C++ unescaping the text holds \(\frac{a}{b}\) and $\{x\}$. Markdown treats a backslash
    // before a bracket or brace as an escape and would remove it, so the formulas survive only if
    // they are taken out first. The dollars in the code span and in the link's address are there
    // to be left alone.
    const QString page = TolmExport::html(u"Rows \\(\\frac{a}{b}\\) and $\\{x\\}$.\n\n`$code$` and [l](https://e.org/$q$)\n"_qs,
                                          u"T"_qs, TolmTheme::white, std::nullopt);
    EXPECT_TRUE(page.contains(u"alt=\"\\frac{a}{b}\""_qs));
    EXPECT_TRUE(page.contains(u"alt=\"\\{x\\}\""_qs));
    EXPECT_TRUE(page.contains(u"<code>$code$</code>"_qs));
    // This text may be nowhere in the page, the link's address included, where it would not show
    // to a reader but would break the link.
    EXPECT_FALSE(page.contains(u"TOLMMATH"_qs));
}

TEST(TolmExportHTML, PicturesComeOnlyFromRegularPictureFiles)
{
    QTemporaryDir folder;
    const QString png = TestSupport::sourcePath(u"6-apps/Tolm/tests/fixtures/picture.png"_qs);
    QFile::copy(png, folder.filePath(u"my pic.png"_qs));
    // A picture under a name that says nothing of its type, the counterpart of "text.png", which
    // has the right name and the wrong content. Together they show that the content decides.
    QFile::copy(png, folder.filePath(u"typed.bin"_qs));
    TestSupport::writeFile(folder.filePath(u"empty.png"_qs), {});
    TestSupport::writeFile(folder.filePath(u"text.png"_qs), "not a picture");
    ::mkfifo(QFile::encodeName(folder.filePath(u"fifo.png"_qs)).constData(), 0600);
    QDir(folder.path()).mkdir(u"folder.png"_qs);
    // This file is never written; only its folder matters, as the place where relative sources are
    // looked up.
    const QString document = folder.filePath(u"doc.md"_qs);
    // The first three are accepted: a percent-encoded space, a misleading extension and an
    // absolute path. The others fail by content, by kind of file or by not existing; opening the
    // FIFO for reading could block, and /dev/zero has no end.
    const struct {
        QString source;
        bool embedded;
    } cases[] = {
        {u"my%20pic.png"_qs, true},   {u"typed.bin"_qs, true},     {png, true},
        {u"empty.png"_qs, false},     {u"text.png"_qs, false},     {u"fifo.png"_qs, false},
        {u"folder.png"_qs, false},    {u"missing.png"_qs, false},  {u"/dev/zero"_qs, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        const auto uri = TolmExport::dataURI(c.source, folder.path());
        EXPECT_EQ(uri.has_value(), c.embedded);
        if (uri) {
            // Holds for "typed.bin" too, so the media type cannot come from the extension.
            EXPECT_TRUE(uri->startsWith(u"data:image/png;base64,"_qs));
        }
        // The same source goes through the whole page as well. A refused picture leaves its
        // alternative text in emphasis, so the reader still sees that something stood there.
        const QString page = TolmExport::html(u"![alt text](%1)"_qs.arg(c.source), u"T"_qs, TolmTheme::paper, document);
        EXPECT_EQ(page.contains(u"<em>alt text</em>"_qs), !c.embedded);
    }
    // A relative picture of an untitled document has no folder to be found in; a web picture
    // stays a link and its origin is allowed by the page's policy.
    EXPECT_FALSE(TolmExport::dataURI(u"my pic.png"_qs, std::nullopt));
    // The port is part of a web origin, so the policy has to carry ":8443"; the host alone would
    // stand for the default port and the browser would block the picture.
    const QString remote = TolmExport::html(u"![w](https://pics.example.org:8443/a.png)"_qs, u"T"_qs,
                                            TolmTheme::paper, std::nullopt);
    EXPECT_TRUE(remote.contains(u"src=\"https://pics.example.org:8443/a.png\""_qs));
    EXPECT_TRUE(remote.contains(u"img-src data: https://pics.example.org:8443;"_qs));
}

TEST(TolmExportHTML, ThemeColoursAndHighlights)
{
    // Six upper-case digits behind the hash; the comparison is exact, so "#12abff" would fail.
    EXPECT_EQ(TolmExport::hex(QColor(0x12, 0xAB, 0xFF)), u"#12ABFF"_qs);
    const QString black = TolmExport::stylesheet(TolmTheme::black);
    EXPECT_TRUE(black.contains(u"  background: "_qs + TolmExport::hex(TolmTheme(TolmTheme::black).palette().page)));
    EXPECT_NE(black, TolmExport::stylesheet(TolmTheme::paper));
    // The print rule has to come last: it has the same weight as the theme's own body rule, so
    // only its later place lets paper be white under the black theme.
    EXPECT_TRUE(black.endsWith(u"@media print { body { background: #fff; color: #000; padding: 0; } }"_qs));
}

// Tasks read as in Read mode: the box stands where a bullet would, and a done task is struck
// through in the quieter colour; other list items keep their bullets.
TEST(TolmExportHTML, TasksShowTheirBoxInPlaceOfABulletAndDoneOnesStruckThrough)
{
    const QString page = TolmExport::html(u"- [ ] open\n- [x] done\n- plain\n"_qs, u"T"_qs, TolmTheme::paper,
                                          std::nullopt);
    EXPECT_TRUE(page.contains(u"<li><input disabled=\"\" type=\"checkbox\"> open</li>"_qs));
    EXPECT_TRUE(page.contains(u"<li><input checked=\"\" disabled=\"\" type=\"checkbox\"> done</li>"_qs));
    EXPECT_TRUE(page.contains(u"<li>plain</li>"_qs));
    // Taken from the palette rather than written out, so a change of the theme's colour does not
    // break the test.
    const QString secondary = TolmExport::hex(TolmTheme(TolmTheme::paper).palette().secondary);
    // Both selectors use :has with a direct child, so an item is chosen by its own checkbox and
    // not by one in a nested list.
    for (const QString &rule : {u"li:has(> input[type=\"checkbox\"]) { list-style: none; }"_qs,
                                u"li:has(> input[type=\"checkbox\"]:checked) { text-decoration: line-through; color: "_qs
                                    + secondary + u"; }"_qs}) {
        SCOPED_TRACE(rule.toStdString());
        EXPECT_TRUE(page.contains(rule));
    }
}

// The page's default left alignment of cells gives way to the alignment a column carries, and an
// inline formula keeps no picture margin that would lift it off the baseline.
TEST(TolmExportHTML, TablesKeepTheirColumnAlignmentAndFormulasTheirBaseline)
{
    // The delimiter row gives left, centre and right in that order.
    const QString page = TolmExport::html(u"| L | C | R |\n|:--|:-:|--:|\n| a | b | c |\n\nInline $x^2$ here.\n"_qs,
                                          u"T"_qs, TolmTheme::paper, std::nullopt);
    const QString sheet = TolmExport::stylesheet(TolmTheme::paper);
    const qsizetype defaults = sheet.indexOf(u"th, td { text-align: left;"_qs);
    ASSERT_GE(defaults, 0);
    // Left is not tried because it equals the default and could not show whether the column's rule
    // wins.
    for (const QString &alignment : {u"center"_qs, u"right"_qs}) {
        SCOPED_TRACE(alignment.toStdString());
        EXPECT_TRUE(page.contains(u"<td align=\""_qs + alignment + u"\">"_qs));
        // The later rule of the same weight or more wins: one for this attribute after the default.
        const QRegularExpression rule(u"td\\[align=\""_qs + alignment + u"\"\\][^{]*\\{ text-align: "_qs + alignment
                                      + u"; \\}"_qs);
        // The pattern allows anything but an opening brace between the selector and its block, so
        // the rule may share its block with further selectors.
        const QRegularExpressionMatch match = rule.match(sheet);
        ASSERT_TRUE(match.hasMatch());
        EXPECT_GT(match.capturedStart(), defaults);
    }
    if (MarkdownMath::fontsAvailable()) {
        // Captures the style attribute of the image whose alternative text is x^2; the caret is
        // escaped because it would otherwise be an anchor.
        const QRegularExpression formula(u"<img [^>]*alt=\"x\\^2\" style=\"([^\"]*)\">"_qs);
        const QRegularExpressionMatch match = formula.match(page);
        ASSERT_TRUE(match.hasMatch());
        EXPECT_TRUE(match.captured(1).contains(u"margin:0"_qs)) << match.captured(1).toStdString();
    }
}

TEST(TolmExportPDF, PagesOfEveryBlock)
{
    const ExportFolder f;
    const PdfProbe probe(TolmExport::pdf(f.markdown, u"Every block"_qs, f.document));
    savePdfPages(probe, u"export-every-block"_qs);
    const int pages = probe.pages();
    ASSERT_GE(pages, 4);
    // A4 in points of 1/72 inch: 210 mm is 595.3 and 297 mm is 841.9.
    EXPECT_TRUE(probe.info(u"Page size"_qs).startsWith(u"595 x 842 pts"_qs));
    EXPECT_EQ(probe.info(u"Title"_qs), u"Every block"_qs); // the name, not the front matter's title
    EXPECT_EQ(probe.info(u"Creator"_qs), u"Tolm"_qs);
    // Pages count from 1 here, as in the printed footer, so the page index is itself the expected
    // text.
    for (int page = 1; page <= pages; ++page)
        EXPECT_EQ(probe.footer(page), QString::number(page));
    // The picture, the diagram and, with the math font, the two formulas.
    EXPECT_EQ(probe.pictures(), MarkdownMath::fontsAvailable() ? 4 : 2);
    const QString all = probe.text();
    EXPECT_FALSE(all.contains(u"tags: [reading"_qs));
    EXPECT_FALSE(all.contains(u"E = mc"_qs));
    // Starting at -1 lets the first mark stand at position 0, while a missing mark, for which
    // indexOf gives -1, still fails. Each later mark has to come after the one before, so the loop
    // checks presence and order at once.
    qsizetype last = -1;
    for (const QString &mark : {u"The reading page"_qs, u"Callouts"_qs, u"Last heading"_qs, u"long code line 0"_qs,
                                u"long code line 119"_qs, u"key0"_qs, u"key119"_qs, u"After the table."_qs}) {
        const qsizetype at = all.indexOf(mark);
        EXPECT_GT(at, last) << mark.toStdString();
        last = at;
    }
    // The code block and the table each run onto a following page.
    QList<int> codePages, tablePages;
    for (int page = 1; page <= pages; ++page) {
        const QString text = probe.text(page);
        if (text.contains(u"long code line"_qs))
            codePages << page;
        // Demands a digit after a lower-case "key", so the header cell "Key" does not make a page
        // count by itself.
        if (text.contains(QRegularExpression(u"key\\d+"_qs)))
            tablePages << page;
    }
    // One page may be in both lists, where the code ends and the table begins; each block only has
    // to reach two pages.
    EXPECT_GE(codePages.size(), 2);
    EXPECT_GE(tablePages.size(), 2);
    // The hook is cleared and the diagrams' folder removed after the export.
    EXPECT_FALSE(MarkdownPDF::mathSubstitution());
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({u"tolm-pdf-*"_qs}, QDir::AllEntries).isEmpty());
}

TEST(TolmExportPDF, PrintingGivesTheExportedPages)
{
    const ExportFolder f;
    const PdfProbe exported(TolmExport::pdf(f.markdown, u"Every block"_qs, f.document));
    QTemporaryDir folder;
    const QString file = folder.filePath(u"printed.pdf"_qs);
    {
        // The inner scope destroys the printer before the file is read, so the PDF is complete by
        // then. Printing to a PDF file is what lets the same probe compare both results.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        ASSERT_TRUE(TolmExport::print(printer, f.markdown, u"Every block"_qs, f.document));
    }
    const PdfProbe printed(TestSupport::readFile(file));
    EXPECT_EQ(printed.pages(), exported.pages());
    EXPECT_EQ(printed.info(u"Page size"_qs), exported.info(u"Page size"_qs));
    // Comparing page by page also catches a page break that moved, which the whole text would
    // hide.
    for (int page = 1; page <= exported.pages(); ++page)
        EXPECT_EQ(printed.text(page), exported.text(page)) << "page " << page;
}

// Every diagram is a block of its own on every road, whatever touches its fence: the layout Write
// mode makes after Return on a closing fence puts text or a second fence right below it.
TEST(TolmExportPDF, DiagramsStayBlocksWhateverTouchesTheirFences)
{
    // Neither string ends in a newline, so each case decides what touches the closing fence, down
    // to nothing at all at the end of the file.
    const QString first = u"```mermaid\ngraph TD\n  A --> B\n```"_qs;
    const QString second = u"```mermaid\ngraph LR\n  C --> D --> E\n```"_qs;
    const struct {
        const char *name;
        QString markdown;
        int diagrams;
    } cases[] = {
        {"blank lines", u"Before.\n\n"_qs + first + u"\n\nAfter.\n"_qs, 1},
        {"text", u"Before.\n"_qs + first + u"\nAfter.\n"_qs, 1},
        {"another fence", first + u'\n' + second + u"\nAfter.\n"_qs, 2},
        {"list", u"- one\n- two\n"_qs + first + u"\n- After.\n"_qs, 1},
        {"end of file", u"Before.\n"_qs + first, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PdfProbe exported(TolmExport::pdf(c.markdown, u"Fences"_qs, std::nullopt));
        // The cases contain no pictures or formulas, so every picture counted in the PDF is a
        // diagram.
        EXPECT_EQ(exported.pictures(), c.diagrams);
        QTemporaryDir folder;
        const QString file = folder.filePath(u"printed.pdf"_qs);
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            ASSERT_TRUE(TolmExport::print(printer, c.markdown, u"Fences"_qs, std::nullopt));
        }
        const PdfProbe printed(TestSupport::readFile(file));
        EXPECT_EQ(printed.pictures(), c.diagrams);
        // The text after the diagram starts its own line at the margin, as before it.
        for (const PdfProbe *probe : {&exported, &printed}) {
            const QStringList lines = probe->text().split(u'\n');
            const auto after = std::find_if(lines.cbegin(), lines.cend(),
                                            [](const QString &line) { return line.contains(u"After."_qs); });
            // The end-of-file case has no text behind its diagram, so there is no line to measure.
            if (c.markdown.contains(u"After."_qs)) {
                ASSERT_NE(after, lines.cend());
                // Finds a line to measure against. The case that opens with a fence has neither
                // "Before." nor "one", so there the title "Fences" has to serve.
                const auto before = std::find_if(lines.cbegin(), lines.cend(), [](const QString &line) {
                    return line.contains(u"Before."_qs) || line.contains(u"one"_qs) || line.contains(u"Fences"_qs);
                });
                ASSERT_NE(before, lines.cend());
                const auto indent = [](const QString &line) { return line.size() - QStringView(line).trimmed().size(); };
                // Allows four characters, for instance from 10 to 14, which leaves room for a list
                // item's indent but not for text that continues beside the diagram.
                EXPECT_LE(indent(*after) - indent(*before), 4) << after->toStdString();
            }
        }
        const QString page = TolmExport::html(c.markdown, u"Fences"_qs, TolmTheme::paper, std::nullopt);
        EXPECT_EQ(page.count(u"<figure class=\"tolm-diagram\"><svg"_qs), c.diagrams);
        EXPECT_FALSE(page.contains(u"MERMAIDDIAGRAMTOKEN"_qs));
        int read = 0;
        // The third road, Read mode's blocks: each diagram has to be a code block of its own
        // there. The cast gives null for other kinds of block, and adding the bool counts one for
        // each mermaid fence.
        for (const MarkdownRenderer::Block &block : MarkdownRenderer::blocks(c.markdown)) {
            if (const auto *code = block.as<MarkdownRenderer::Block::CodeBlock>())
                read += MarkdownDiagramSyntax::isMermaid(code->language);
        }
        EXPECT_EQ(read, c.diagrams);
    }
}

TEST(TolmExportMenu, WritesTheChosenFileAndReportsAFailedWrite)
{
    TolmEditorFixture f(u"# Note\n\nSome text.\n"_qs);
    QTemporaryDir folder;
    // Captured by reference, so assigning a new path steers the next panel without setting the
    // callback again.
    QString chosen;
    QStringList alerts;
    TolmExport::setSavePanelForTesting([&](QWidget *, const QString &suggested, const QString &filter, const QString &) {
        // For "Untitled.html" the part before the first dot is "Untitled" and the rest is "html",
        // which the panel's filter has to mention.
        EXPECT_EQ(suggested.section(u'.', 0, 0), u"Untitled"_qs);
        EXPECT_TRUE(filter.contains(suggested.section(u'.', 1)));
        return std::optional<QString>(chosen);
    });
    TolmExport::setAlertForTesting([&](QWidget *, const QString &message, const QString &detail) {
        alerts << message + u" | "_qs + detail;
    });
    // Has to come before the commands, which take no document and work on the front one.
    ASSERT_TRUE(TolmExport::frontDocument(f.editor.get()));

    chosen = folder.filePath(u"out.html"_qs);
    // Read straight afterwards, because the HTML file is written before the call returns; the PDF
    // commands below need the wait.
    TolmExport::exportHTML();
    EXPECT_TRUE(QString::fromUtf8(TestSupport::readFile(chosen)).contains(u"<h1>Note</h1>"_qs));
    const auto madeAll = [] { return TestSupport::waitUntil([] { return TolmExport::pendingForTesting() == 0; }); };
    chosen = folder.filePath(u"out.pdf"_qs);
    TolmCommands::command(u"file.exportPDF"_qs)->run();
    ASSERT_TRUE(madeAll());
    EXPECT_TRUE(TestSupport::readFile(chosen).startsWith("%PDF-"));
    EXPECT_TRUE(alerts.isEmpty());

    // A name typed without the extension gets it.
    chosen = folder.filePath(u"bare"_qs);
    // The panel's answer is used with ".pdf" added, and no file may be left under the bare name.
    TolmCommands::command(u"file.exportPDF"_qs)->run();
    ASSERT_TRUE(madeAll());
    EXPECT_TRUE(TestSupport::readFile(folder.filePath(u"bare.pdf"_qs)).startsWith("%PDF-"));
    EXPECT_FALSE(QFile::exists(folder.filePath(u"bare"_qs)));
    // An extension counts whatever its case, so "a.PDF" stays. Any other ending is taken as part
    // of the name and kept, which gives "a.v2.pdf" and "a.pdf.html".
    for (const auto &[path, extension, result] : {std::tuple{u"a.PDF"_qs, u".pdf"_qs, u"a.PDF"_qs},
                                                  std::tuple{u"a.v2"_qs, u".pdf"_qs, u"a.v2.pdf"_qs},
                                                  std::tuple{u"a.pdf"_qs, u".html"_qs, u"a.pdf.html"_qs}})
        EXPECT_EQ(TolmExport::withExtension(path, extension), result);

    // The folder "missing" does not exist, so the write fails. The alert has to give the file's
    // name in curly quotes and, in the detail, the path followed by a colon.
    chosen = folder.filePath(u"missing/out.html"_qs);
    TolmExport::exportHTML();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains(u"\u201Cout.html\u201D"_qs)) << alerts[0].toStdString();
    EXPECT_TRUE(alerts[0].contains(u"missing/out.html: "_qs));

    // A disk that fills half way leaves the chosen file as it was, and the alert says why.
    chosen = folder.filePath(u"kept.html"_qs);
    ASSERT_TRUE(TestSupport::writeFile(chosen, "an older page"));
    {
        // The full disk lasts as long as this object, so the inner scope ends it before the kept
        // file is read back.
        const TolmFullDisk full({folder.path()});
        TolmExport::exportHTML();
    }
    // The list is not emptied between the cases: the first alert is from the missing folder, the
    // second from the full disk.
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_TRUE(alerts[1].contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << alerts[1].toStdString();
    EXPECT_EQ(TestSupport::readFile(chosen), "an older page");

    // The callbacks refer to this function's locals and would outlive them, so both are removed
    // before it returns.
    TolmExport::setSavePanelForTesting({});
    TolmExport::setAlertForTesting({});
}

// The panel shows before the PDF is made, and the PDF is made off the main thread: the command
// returns at once and the file comes when the work is done; a PDF that cannot be made is said so.
TEST(TolmExportMenu, ThePanelShowsFirstAndThePDFIsMadeOffTheMainThread)
{
    // A thousand repeats put exactly one thousand letters "a" into the text, and neither the
    // heading nor the page numbers add another, so the count below shows any lost or doubled run.
    TolmEditorFixture f(u"# Runs\n\n"_qs + u"*a* b "_qs.repeated(1000) + u'\n');
    QTemporaryDir folder;
    const QString chosen = folder.filePath(u"runs.pdf"_qs);
    int asked = 0;
    TolmExport::setSavePanelForTesting([&](QWidget *, const QString &, const QString &, const QString &) {
        ++asked;
        EXPECT_EQ(TolmExport::pendingForTesting(), 0); // nothing is being made yet
        return std::optional<QString>(chosen);
    });
    QStringList alerts;
    TolmExport::setAlertForTesting([&](QWidget *, const QString &message, const QString &) { alerts << message; });
    ASSERT_TRUE(TolmExport::frontDocument(f.editor.get()));
    TolmExport::exportPDF();
    EXPECT_EQ(asked, 1);
    // Checked before anything waits: the command has returned, one export is pending and the file
    // is not there yet.
    EXPECT_FALSE(QFile::exists(chosen));
    EXPECT_EQ(TolmExport::pendingForTesting(), 1);
    ASSERT_TRUE(TestSupport::waitUntil([] { return TolmExport::pendingForTesting() == 0; }));
    const PdfProbe probe(TestSupport::readFile(chosen));
    EXPECT_EQ(probe.text().count(u'a'), 1000);
    EXPECT_TRUE(alerts.isEmpty());

    // Stopped or failed, no file stands for the PDF (a stopping progress makes nothing).
    EXPECT_TRUE(TolmExport::pdf(u"Text."_qs, u"T"_qs, std::nullopt, [](double) { return false; }).isEmpty());
    // The substitution has to be cleared on the stopped road too, or it would still be set for the
    // next PDF.
    EXPECT_FALSE(MarkdownPDF::mathSubstitution());
    TolmExport::setSavePanelForTesting({});
    TolmExport::setAlertForTesting({});
}

// Each export panel says what it exports and offers the document's name with that format's extension.
TEST(TolmExportMenu, PanelsAreTitledForWhatTheyExport)
{
    // No panel callback is set here, so the commands open the real dialog.
    TolmEditorFixture f(u"# Note\n"_qs);
    ASSERT_TRUE(TolmExport::frontDocument(f.editor.get()));
    for (const auto &[command, title, name] :
         {std::tuple{&TolmExport::exportHTML, u"Export as HTML"_qs, u"Untitled.html"_qs},
          std::tuple{&TolmExport::exportPDF, u"Export as PDF"_qs, u"Untitled.pdf"_qs}}) {
        QString shownTitle, shownName;
        // The command blocks in its modal dialog, so the title and name are read by a callback
        // while it is open. "fileNameEdit" is the object name of the name field in Qt's own file
        // dialog; if it is not found, the name stays empty and the comparison below fails.
        EXPECT_TRUE(TestSupport::lookAtModal(command, [&](QWidget *panel) {
            shownTitle = panel->windowTitle();
            if (auto *field = panel->findChild<QLineEdit *>(u"fileNameEdit"_qs))
                shownName = field->text();
        }));
        EXPECT_EQ(shownTitle, title);
        EXPECT_EQ(shownName, name);
    }
}

