/*
 * Follows a Markdown file on its way to a preview page: decoding the bytes, dropping front matter,
 * swapping diagram fences for drawings and wrapping the body in a styled page. Each test enters at
 * the stage it needs, with decodedText for raw bytes, html or page for text, and providePreview
 * with real files in a temporary folder for encodings, errors and the size limit. Where only the
 * rendered body matters, article cuts it out first, so that the stylesheet and the title cannot
 * satisfy a search. Some tests also call the front matter and fence functions directly, to pin the
 * exact text they return.
 */
#include "tolm-preview/TolmPreviewProvider.h"

#include "MermaidReading/MermaidFences.h"
#include "VarneCore/Editing/ProseExclusions.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringConverter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// The quotes make an empty string and outer spaces visible; line breaks inside the text are
// written raw.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

// Neither fence ends in a line break, so a test that puts text after one adds its own.
const QString drawable = QStringLiteral("```mermaid\ngraph TD\n  A --> B\n```");
const QString undrawable = QStringLiteral("```mermaid\nnot a diagram at all\n```");

// The text between the article tags, with the line breaks that page puts around the body. Both
// tags must be present, and the 9 is the length of the opening one.
QString article(const QString &page)
{
    const qsizetype start = page.indexOf(u"<article>") + 9;
    return page.mid(start, page.indexOf(u"</article>") - start);
}

// The folder and its file are deleted on return, so a reply may be used afterwards only because it
// holds the page itself. A new folder for each call lets tests reuse file names.
TolmPreviewReply previewOf(const QByteArray &bytes, const QString &name)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    EXPECT_TRUE(TestSupport::writeFile(path, bytes));
    return TolmPreviewProvider::providePreview(path);
}

} // namespace

TEST(TolmPreviewProvider, FrontmatterIsDroppedByTheOneRuleOfEveryRoad)
{
    // With the opening line's 4 units, the closing line starts at unit 66,004, past the 65,536
    // limit, so this block must stay in the text.
    const QString longBlock = QStringLiteral("k: v\n").repeated(13200); // 66,000 units
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {u"---\na: 1\n---\nBody"_qs, u"Body"_qs},
        {u"---\na: 1\n...\nBody\nmore"_qs, u"Body\nmore"_qs},
        {u"---   \na: 1\n---"_qs, u""_qs},                        // trailing spaces open it; closing line last
        {u"+++\ntitle = \"A\"\n+++\nBody"_qs, u"Body"_qs},        // TOML front matter
        {u"+++\na\n...\nBody"_qs, u"+++\na\n...\nBody"_qs},        // "+++" is closed by "+++" alone
        {u"  ---\na: 1\n---\nBody"_qs, u"  ---\na: 1\n---\nBody"_qs}, // an indented "---" is a rule
        {u"----\na: 1\n---\nBody"_qs, u"----\na: 1\n---\nBody"_qs}, // four hyphens open nothing
        {u"---"_qs, u"---"_qs},                                    // only the opening line
        {u"---\na: 1\nBody"_qs, u"---\na: 1\nBody"_qs},            // never closed
        {u"Body\n---\nx\n---"_qs, u"Body\n---\nx\n---"_qs},
        // The closing line must start within the first 65,536 units.
        {u"---\n"_qs + longBlock + u"---\nBody"_qs, u"---\n"_qs + longBlock + u"---\nBody"_qs},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ProseExclusions::withoutFrontmatter(c.text), c.expected) << c.text.left(40).toStdString();
        // The page shows what Export and Read mode show.
        const QString shown = article(TolmPreviewProvider::html(c.text, u"a.md"_qs));
        // The page holds HTML, so it cannot equal the expected text, and two telling words are
        // looked for instead. In the TOML case "title" stands only in the dropped block, so
        // finding it in the article would mean that front matter was rendered.
        EXPECT_EQ(shown.contains(u"Body"), c.expected.contains(u"Body")) << c.text.left(40).toStdString();
        EXPECT_EQ(shown.contains(u"title"), c.expected.contains(u"title")) << c.text.left(40).toStdString();
    }
}

TEST(TolmPreviewProvider, DiagramsBecomeFiguresWithALightAndADarkDrawing)
{
    const QString markdown = u"Intro\n\n"_qs + drawable + u"\n\n"_qs + undrawable + u"\n\n"_qs + drawable
                             + u"\n\nEnd"_qs;
    // Numbers count only drawn diagrams; the undrawable one keeps its fence.
    QStringList sources;
    // A returned text takes the place of the whole fence, and nullopt leaves the fence as it was.
    const QString replaced = MermaidFences::replace(markdown, [&](const QString &source, int) -> std::optional<QString> {
        sources.append(source);
        if (source.contains(u"not a diagram"))
            return std::nullopt;
        // The list has already grown for a refused fence too, so the second diagram uses up 2 and
        // the last one becomes P3.
        return u"P"_qs + QString::number(sources.size());
    });
    EXPECT_EQ(sources.size(), 3);
    EXPECT_EQ(replaced, u"Intro\n\nP1\n\n"_qs + undrawable + u"\n\nP3\n\nEnd"_qs);

    const QString body = article(TolmPreviewProvider::html(markdown, u"d.md"_qs));
    // Three fences give two figures, since the undrawable one stays a code block. Together the
    // three counts also fix the order inside a figure: the light drawing, then the dark one, then
    // the end.
    EXPECT_EQ(body.count(u"<figure class=\"diagram\"><div class=\"light\"><svg"), 2);
    EXPECT_EQ(body.count(u"</svg></div><div class=\"dark\"><svg"), 2);
    EXPECT_EQ(body.count(u"</svg></div></figure>"), 2);
    EXPECT_TRUE(body.contains(u"stroke=\"#2A2418\"")) << "light ink";
    EXPECT_TRUE(body.contains(u"stroke=\"#EDEDE8\"")) << "dark ink";
    EXPECT_TRUE(body.contains(u"<pre><code class=\"language-mermaid\">not a diagram at all"));
    EXPECT_FALSE(body.contains(u"MERMAIDDIAGRAM"));
}

TEST(TolmPreviewProvider, ADiagramInterruptingAParagraphIsStillSwappedBack)
{
    // No blank line parts the fence from the text before it: it follows a paragraph, a list item,
    // and a paragraph with CRLF line ends. The last case mixes both kinds, as the fence itself
    // keeps plain line feeds inside.
    for (const QString &markdown : {u"Before\n"_qs + drawable + u"\nAfter"_qs, u"- item\n"_qs + drawable,
                                    u"Before\r\n"_qs + drawable + u"\r\nAfter"_qs}) {
        const QString body = article(TolmPreviewProvider::html(markdown, u"d.md"_qs));
        EXPECT_EQ(body.count(u"<figure class=\"diagram\">"), 1) << markdown.toStdString();
        EXPECT_FALSE(body.contains(u"MERMAIDDIAGRAM")) << body.toStdString();
    }
}

TEST(TolmPreviewProvider, TextWithoutDiagramsPassesTheFenceStepUnchanged)
{
    const QString text = u"```python\nprint(1)\n```\n"_qs;
    bool called = false;
    EXPECT_EQ(MermaidFences::replace(text, [&](const QString &, int) -> std::optional<QString> {
                  called = true;
                  return u"x"_qs;
              }),
              text);
    // An equal result alone could hide a call whose answer was thrown away; a fence in another
    // language must not even be offered for drawing.
    EXPECT_FALSE(called);
}

TEST(TolmPreviewProvider, PicturesShowTheirAlternativeTextAndUnsafeTagsAreFiltered)
{
    const QString body = article(TolmPreviewProvider::html(
        u"![a cat](https://example.com/cat.png) <img src=x onerror=alert(1)>\n\n<script>alert(1)</script>"_qs,
        u"p.md"_qs));
    // The alternative text takes the picture's place, and its address must not appear anywhere in
    // the body.
    EXPECT_TRUE(body.contains(u"<em>a cat</em>")) << body.toStdString();
    EXPECT_FALSE(body.contains(u"cat.png"));
    // Raw HTML pictures stay, without handlers; the page's policy keeps them from loading.
    EXPECT_FALSE(body.contains(u"onerror"));
    EXPECT_FALSE(body.contains(u"<script"));
}

TEST(TolmPreviewProvider, PageEscapesItsTitleAndFollowsTheAppearance)
{
    const QString page = TolmPreviewProvider::page(QString(), u"a&b <c> 'd' \"e\""_qs);
    // Inside an element only the ampersand and the angle brackets need escaping, so both kinds of
    // quotes stay as typed.
    EXPECT_TRUE(page.contains(u"<title>a&amp;b &lt;c&gt; 'd' \"e\"</title>"));
    EXPECT_TRUE(page.startsWith(u"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"));
    // An empty body leaves exactly two line breaks in the article, which is also what the test of
    // unreadable files expects.
    EXPECT_TRUE(page.endsWith(u"</style></head><body><article>\n\n</article></body></html>"));
    const QStringList lines = page.split(u'\n');
    // indexOf on the list matches whole lines, so the rules looked for here must equal a
    // stylesheet line to the character, indentation included.
    const qsizetype media = lines.indexOf(u"@media (prefers-color-scheme: dark) {"_qs);
    ASSERT_GT(media, 0);
    // Dark drawings hidden by default; in the dark block light ones hidden and dark ones shown.
    EXPECT_LT(lines.indexOf(u".dark { display: none; }"_qs), media);
    EXPECT_GT(lines.indexOf(u"  .light { display: none; } .dark { display: block; }"_qs), media);
    // The highlight washes stand outside the media query, so both appearances share them.
    const QStringList marks = lines.filter(u"mark");
    // This counts the stylesheet lines containing "mark", so adding or removing one means changing
    // the 7. They are kept in page order, so the last one standing before the media query proves
    // it for all of them.
    ASSERT_EQ(marks.size(), 7);
    EXPECT_LT(lines.indexOf(marks.last()), media);
    EXPECT_FALSE(page.contains(u"<script"));
    EXPECT_TRUE(page.contains(u"img-src data:"));
}

// A column's own alignment wins over the page's default left alignment of cells.
TEST(TolmPreviewProvider, TablesKeepTheirColumnAlignment)
{
    const QString page = TolmPreviewProvider::html(u"| L | C | R |\n|:--|:-:|--:|\n| a | b | c |\n"_qs, u"t.md"_qs);
    const QStringList lines = page.split(u'\n');
    const qsizetype defaults = lines.indexOf(u"th, td { border-bottom: 1px solid #6E645033; padding: 5px 9px; text-align: left; }"_qs);
    // A line that is not found has index -1. With this position known to be 0 or more, the two
    // comparisons below fail both for a missing rule and for one placed too early.
    ASSERT_GE(defaults, 0);
    EXPECT_TRUE(page.contains(u"<td align=\"center\">b</td>"_qs));
    EXPECT_GT(lines.indexOf(u"th[align=\"center\"], td[align=\"center\"] { text-align: center; }"_qs), defaults);
    EXPECT_GT(lines.indexOf(u"th[align=\"right\"], td[align=\"right\"] { text-align: right; }"_qs), defaults);
}

TEST(TolmPreviewProvider, ReplyCarriesTheTitleSizeAndPage)
{
    // Only the last suffix is taken off the name, so "notes.draft.md" gives "notes.draft".
    const TolmPreviewReply reply = previewOf("# Hi\n", u"notes.draft.md"_qs);
    EXPECT_EQ(reply.title, u"notes.draft");
    EXPECT_EQ(reply.contentSize, QSizeF(820, 900));
    EXPECT_EQ(reply.contentType, u"text/html");
    const QString page = QString::fromUtf8(reply.data);
    EXPECT_TRUE(page.contains(u"<title>notes.draft</title>"));
    EXPECT_TRUE(page.contains(u"<h1>Hi</h1>"));
}

TEST(TolmPreviewProvider, FilesAreReadInTheirEncoding)
{
    const QString text = u"# Grüße — naïve 😀\n"_qs;
    auto utf16 = [&](QStringConverter::Encoding e, bool mark) {
        QStringEncoder encoder(e, mark ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
        // The encoder's result converts only when it is turned into a byte array, which has to
        // happen while the encoder still exists.
        return QByteArray(encoder(text));
    };
    // The heading doubles as a check on the byte order mark: a mark left in the text would stand
    // before the "#", and the line would no longer be a heading. In the last case E9 opens a
    // three-byte UTF-8 character but a space follows, so the bytes cannot be UTF-8.
    const struct {
        QByteArray bytes;
        QString heading;
    } cases[] = {
        {text.toUtf8(), u"Grüße — naïve 😀"_qs},
        {"\xEF\xBB\xBF" + text.toUtf8(), u"Grüße — naïve 😀"_qs},
        {utf16(QStringConverter::Utf16LE, true), u"Grüße — naïve 😀"_qs},
        {utf16(QStringConverter::Utf16BE, true), u"Grüße — naïve 😀"_qs},
        {QByteArray("# Caf\xE9 na\xEFve\n"), u"Café naïve"_qs}, // not UTF-8: ISO Latin 1
    };
    for (const auto &c : cases) {
        const QString page = QString::fromUtf8(previewOf(c.bytes, u"e.md"_qs).data);
        EXPECT_TRUE(page.contains(u"<h1>"_qs + c.heading + u"</h1>"_qs)) << c.bytes.toHex().left(24).toStdString();
    }
}

TEST(TolmPreviewProvider, UnreadableFilesGiveAnEmptyArticle)
{
    QTemporaryDir dir;
    const TolmPreviewReply missing = TolmPreviewProvider::providePreview(dir.filePath(u"missing.md"_qs));
    // Even a failed read returns a complete page around an empty body; the error field is what
    // tells it from an empty file.
    EXPECT_EQ(article(QString::fromUtf8(missing.data)), u"\n\n");
    EXPECT_EQ(missing.error, QString::fromLocal8Bit(std::strerror(ENOENT)));
    const QString fifo = dir.filePath(u"pipe.md"_qs);
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here, so a plain open would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const TolmPreviewReply reply = TolmPreviewProvider::providePreview(fifo); // must not block
    EXPECT_EQ(reply.title, u"pipe");
    EXPECT_EQ(article(QString::fromUtf8(reply.data)), u"\n\n");
    EXPECT_FALSE(reply.error.isEmpty());
    EXPECT_FALSE(TolmPreviewProvider::providePreview(dir.path()).error.isEmpty());
    EXPECT_TRUE(previewOf("# Read", u"read.md"_qs).error.isEmpty());
}

TEST(TolmPreviewProvider, ACutFileLosesOnlyTheSplitCharacter)
{
    const QString text = u"ab€😀"_qs;
    // The bytes are 1 + 1 + 3 + 4 = 9. The first 8 end inside the emoji, and the first 4 hold "ab"
    // and two of the euro sign's three bytes.
    const QByteArray utf8 = text.toUtf8();
    // Cut inside the emoji (4 bytes) and inside the euro sign (3 bytes).
    EXPECT_EQ(TolmPreviewProvider::decodedText(utf8.first(utf8.size() - 1), true), u"ab€");
    EXPECT_EQ(TolmPreviewProvider::decodedText(utf8.first(4), true), u"ab");
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringEncoder::Flag::WriteBom);
    // The mark takes 2 bytes, "ab€" 6 and the emoji's surrogate pair 4, so 12 in all. Dropping 2
    // leaves the high surrogate alone, and dropping 3 leaves half of it.
    const QByteArray utf16 = encoder(text);
    EXPECT_EQ(TolmPreviewProvider::decodedText(utf16.first(utf16.size() - 2), true), u"ab€"); // lone high surrogate
    EXPECT_EQ(TolmPreviewProvider::decodedText(utf16.first(utf16.size() - 3), true), u"ab€"); // and half a unit
    // Uncut, a broken ending is not UTF-8 at all.
    EXPECT_EQ(TolmPreviewProvider::decodedText(utf8.first(utf8.size() - 1)).size(), utf8.size() - 1);
}

TEST(TolmPreviewProvider, AFileOverTheLimitPreviewsItsBeginningWithANote)
{
    const QString note = u"This preview shows the first 20 MB of the file."_qs;
    const qint64 limit = TolmPreviewProvider::maxFileBytes;
    // 5 + (limit - 5) bytes is exactly the limit, which still counts as a whole file and gets no
    // note.
    const QByteArray exact = "Head\n" + QByteArray(limit - 5, '\n');
    EXPECT_FALSE(QString::fromUtf8(previewOf(exact, u"big.md"_qs).data).contains(note));

    // The limit falls inside the second two-byte letter, which must not turn the file into
    // ISO Latin 1.
    const QByteArray over = QByteArray(limit - 8, '\n') + "Tail \xC3\xA9\xC3\xA9more";
    // After limit - 8 line breaks and the 5 bytes of "Tail ", the first é fills limit - 3 and
    // limit - 2. The second starts at limit - 1, the last byte read, and this check guards that
    // arithmetic.
    ASSERT_EQ(over.mid(limit - 1, 2), "\xC3\xA9");
    const QString page = QString::fromUtf8(previewOf(over, u"big.md"_qs).data);
    EXPECT_TRUE(page.contains(note));
    EXPECT_TRUE(page.contains(u"Tail é</p>")) << page.right(200).toStdString();
    EXPECT_FALSE(page.contains(u"more"));
    // These two letters are what the bytes of é become when read as ISO Latin 1.
    EXPECT_FALSE(page.contains(u"Ã©"));
}

TEST(TolmPreviewProvider, EveryDrawnDiagramIsSwappedBackWhateverSurroundsIt)
{
    // Random documents of pieces that touch the fences in every way; each drawable fence must
    // come back as exactly one figure and no placeholder may be left.
    const QStringList pieces = {
        u"Some text"_qs, u""_qs, u"- item"_qs, u"  - nested"_qs, u"1. first"_qs, u"> quoted"_qs, u"# Heading"_qs,
        u"==="_qs, u"---"_qs, u"| a | b |\n|---|---|\n| 1 | 2 |"_qs, u"<div>"_qs, u"</div>"_qs, u"    indented"_qs,
        u"```python\nprint(1)\n```"_qs, u"Term\n: definition"_qs, u"[^1]: note"_qs,
    };
    // A fixed seed gives the same documents on every run, so a failure can be repeated.
    QRandomGenerator random(33);
    for (int round = 0; round < 300; ++round) {
        // Without this first line a "---" piece could open the document as front matter, and a
        // later "---" would drop the diagrams between them while they were still counted.
        QStringList lines = {u"Start"_qs}; // no front matter
        int drawn = 0;
        const int count = 2 + random.bounded(10);
        for (int i = 0; i < count; ++i) {
            // The two numbers past the end of the list stand for the two fences: with 16 pieces,
            // 16 picks the drawable one and 17 the undrawable one.
            const int pick = random.bounded(pieces.size() + 2);
            if (pick == pieces.size()) {
                lines.append(drawable);
                ++drawn;
            } else if (pick == pieces.size() + 1) {
                // Not counted in drawn, so a figure made from this fence would fail the comparison
                // below.
                lines.append(undrawable);
            } else {
                lines.append(pieces[pick]);
            }
        }
        // Single line breaks put the pieces directly against each other; a blank line comes only
        // from the empty piece.
        QString markdown = lines.join(u'\n');
        // About a quarter of the documents use CRLF throughout, inside the fences as well.
        if (random.bounded(4) == 0)
            markdown.replace(u"\n"_qs, u"\r\n"_qs);
        const QString body = article(TolmPreviewProvider::html(markdown, u"r.md"_qs));
        ASSERT_EQ(body.count(u"<figure class=\"diagram\">"), drawn) << markdown.toStdString();
        ASSERT_FALSE(body.contains(u"MERMAIDDIAGRAM")) << markdown.toStdString();
    }
}
