/*
 * Checks the HTML page made from a note, and the step that swaps formulas for tokens while
 * Markdown is rendered. The page tests pass a Markdown body and a temporary folder through one
 * helper, then search the resulting string; their pictures are copies of one tiny PNG. The
 * ProtectedMath tests follow the round trip: protect() takes the formulas out, the remaining text
 * is rendered, and html() or restored() puts pictures or source back. The highlight test changes a
 * setting shared by the whole process and removes it again before it compares.
 */
#include "MarkdownReading/NoteHTMLDocument.h"

#include "MathReading/MarkdownMath.h"
#include "MarkdownReading/ProtectedMath.h"
#include "Platform/UserDefaults.h"
#include "VarneCore/Markdown/HighlightColour.h"
#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The defaults stand for a note named Note with no vault and no properties, so a test names only
// what it varies.
QString page(const QString &body, const QString &folder, const std::optional<QString> &vault = std::nullopt,
             const QMap<QString, QString> &properties = {}, const QString &title = u"Note"_qs)
{
    return NoteHTMLDocument::html(title, properties, body, folder, vault);
}

QString tinyPng()
{
    // Static, so the picture is written on the first call and its folder lasts until the program
    // ends; callers copy it into folders of their own.
    static QTemporaryDir folder;
    const QString path = folder.filePath(u"tiny.png"_qs);
    if (!QFile::exists(path)) {
        QImage image(3, 2, QImage::Format_RGB32);
        image.fill(Qt::blue);
        image.save(path);
    }
    return path;
}

} // namespace

TEST(NoteHTMLDocument, PageFrameTitleAndProperties)
{
    QTemporaryDir folder;
    // The keys go in as b, A, a, but QMap keeps them sorted by character code, so the list is
    // expected as A, a, b. The quotes, ampersand and angle brackets are there to be escaped.
    const QString html = page(u"# Intro\n\nText."_qs, folder.path(), std::nullopt,
                              {{u"b"_qs, u"2"_qs}, {u"A"_qs, u"1"_qs}, {u"a"_qs, u"say \"hi\""_qs}}, u"Q&A <b>"_qs);
    EXPECT_TRUE(html.startsWith(u"<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"_qs));
    EXPECT_TRUE(html.contains(u"<title>Q&amp;A &lt;b&gt;</title>"_qs));
    EXPECT_TRUE(html.contains(
        u"<h1 class=\"note-title\">Q&amp;A &lt;b&gt;</h1>\n<dl class=\"properties\"><div><dt>A</dt><dd>1</dd></div>"
        u"<div><dt>a</dt><dd>say &quot;hi&quot;</dd></div><div><dt>b</dt><dd>2</dd></div></dl>\n"_qs));
    // The body's headings sit one level under the note's title.
    EXPECT_TRUE(html.contains(u"<h2>Intro</h2>"_qs));
    // Searched without the closing bracket, because the title's tag carries a class. The note's
    // own level one heading has become h2.
    EXPECT_EQ(html.count(u"<h1"_qs), 1);
    EXPECT_TRUE(html.endsWith(u"\n</article>\n</body>\n</html>"_qs));
    // The policy lets pictures load from data addresses only, which is why they have to be
    // embedded in the page.
    EXPECT_TRUE(html.contains(u"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
                              u"img-src data:;"_qs));
    EXPECT_FALSE(html.contains(u"<script"_qs));

    const QString bare = page(u"Body."_qs, folder.path());
    // With no properties there is no empty list, just a blank line between title and body.
    EXPECT_TRUE(bare.contains(u"<h1 class=\"note-title\">Note</h1>\n\n<p>Body.</p>"_qs));
}

TEST(NoteHTMLDocument, PicturesAreFoundEmbeddedAndSized)
{
    QTemporaryDir note, vault;
    // The space in the file name is written as %20 in the Markdown, so the address must be decoded
    // before the file is looked up.
    QFile::copy(tinyPng(), note.filePath(u"my pic.png"_qs));
    QDir(vault.path()).mkdir(u"attachments"_qs);
    // This one lies in a subfolder of the vault and is named without it, so it is found only when
    // a vault is given.
    QFile::copy(tinyPng(), vault.filePath(u"attachments/only.png"_qs));
    // The bytes are still a PNG; the expected svg type can only come from the extension.
    QFile::copy(tinyPng(), note.filePath(u"a.svg"_qs));
    ::mkfifo(QFile::encodeName(note.filePath(u"fifo.png"_qs)).constData(), 0600);

    // A picture that cannot be embedded leaves its alt text in emphasis: a missing file, a web
    // address, or the named pipe, which has a picture's name but would block a plain read while
    // nobody writes to it. A number as the alt text, or after a bar, is the size.
    const struct {
        QString markdown;
        std::optional<QString> vault;
        QString expected;
    } cases[] = {
        {u"![](my%20pic.png)"_qs, std::nullopt, u"<img src=\"data:image/png;base64,"_qs},
        {u"![300](my%20pic.png)"_qs, std::nullopt, u"width=\"300\""_qs},
        {u"![Sunset|300x200](my%20pic.png)"_qs, std::nullopt, u"height=\"200\""_qs},
        {u"![only](only.png)"_qs, vault.path(), u"<img src=\"data:image/png;base64,"_qs},
        {u"![only](only.png)"_qs, std::nullopt, u"<em>only</em>"_qs},
        {u"![web](https://example.org/a.png)"_qs, std::nullopt, u"<em>web</em>"_qs},
        {u"![fifo](fifo.png)"_qs, std::nullopt, u"<em>fifo</em>"_qs},
        {u"![s](a.svg)"_qs, std::nullopt, u"data:image/svg+xml;base64,"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.markdown.toStdString());
        EXPECT_TRUE(page(c.markdown, note.path(), c.vault).contains(c.expected));
    }
    // Alt text without a number sets no size.
    EXPECT_FALSE(page(u"![Sunset](my%20pic.png)"_qs, note.path()).contains(u"width=\""_qs));
    // The extension is passed without its dot, and its case does not matter.
    EXPECT_EQ(NoteHTMLDocument::mimeType(u"JPG"_qs), u"image/jpeg"_qs);
    EXPECT_EQ(NoteHTMLDocument::mimeType(u"tiff"_qs), u"image/jpeg"_qs);
    EXPECT_EQ(NoteHTMLDocument::mimeType(u"svg"_qs), u"image/svg+xml"_qs);
}

TEST(NoteHTMLDocument, DiagramsAndMath)
{
    QTemporaryDir folder;
    // The first fence is a real diagram and becomes one svg figure; the second cannot be drawn and
    // must still show its source.
    const QString html = page(u"```mermaid\ngraph TD\n  A[$x$ cost] --> B\n```\n\n```mermaid\nnotadiagram\n```\n"_qs,
                              folder.path());
    EXPECT_EQ(html.count(u"<figure class=\"varne-diagram\"><svg"_qs), 1);
    EXPECT_TRUE(html.contains(u"notadiagram"_qs));
    // A dollar pair inside the diagram's own text is not taken for math.
    EXPECT_TRUE(html.contains(u"$x$ cost"_qs));
    // Formula pictures need the math fonts; where they are not available the rest goes unchecked
    // and the test still passes.
    if (!MarkdownMath::fontsAvailable())
        return;
    const QString math = page(u"Inline \\(\\frac{a}{b}\\) and `$c$`.\n"_qs, folder.path());
    // The picture keeps the formula's LaTeX as its alt text, while dollars inside a code span stay
    // code.
    EXPECT_TRUE(math.contains(u"alt=\"\\frac{a}{b}\""_qs));
    EXPECT_TRUE(math.contains(u"<code>$c$</code>"_qs));
}

TEST(NoteHTMLDocument, HighlightRulesFollowTheSetting)
{
    QTemporaryDir folder;
    // Each page is built after its own setValue, so the setting has to be read for each page and
    // not kept from the first.
    UserDefaults::standard().setValue(HighlightColour::defaultsKey, u"green"_qs);
    const QString green = page(u"==x=="_qs, folder.path());
    UserDefaults::standard().setValue(HighlightColour::defaultsKey, u"blue"_qs);
    const QString blue = page(u"==x=="_qs, folder.path());
    // Removed before the checks, so a failure here cannot leave blue behind for later tests.
    UserDefaults::standard().remove(HighlightColour::defaultsKey);
    EXPECT_NE(green, blue);
    // Drops the lines that begin with mark. What is left must match exactly, which shows that the
    // colour touches no other part of the page.
    const auto withoutHighlightRules = [](const QString &html) {
        QStringList kept;
        for (const QString &line : html.split(u'\n')) {
            if (!line.trimmed().startsWith(u"mark"))
                kept << line;
        }
        return kept;
    };
    EXPECT_EQ(withoutHighlightRules(green), withoutHighlightRules(blue));
}

TEST(ProtectedMath, GivesBackEveryTextAsWritten)
{
    // Random texts of math delimiters, backslashes, code marks and words: the protected text,
    // given back, is the text itself, and no token is left in code.
    const QStringList pieces{u"$"_qs,   u"$$"_qs, u"\\("_qs, u"\\)"_qs, u"\\["_qs, u"\\]"_qs, u"\\"_qs,
                             u"`"_qs,   u"```"_qs, u"\n"_qs,  u"\n\n"_qs, u"x^2"_qs, u" "_qs,  u"| a |"_qs,
                             u"<b>"_qs, u"TOLMMATH0X"_qs, u"{"_qs, u"}"_qs, u"word"_qs, u"5"_qs};
    // A fixed seed makes each run use the same texts, so a failing round can be repeated.
    quint32 seed = 7;
    const auto next = [&] {
        // Unsigned arithmetic wraps at 32 bits by definition. The low eight bits are dropped
        // because in a generator of this kind they repeat after short cycles.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 3000; ++round) {
        QString text;
        // From 0 to 29 pieces, so the empty text is covered as well.
        const int count = int(next() % 30);
        for (int i = 0; i < count; ++i)
            text += pieces[next() % pieces.size()];
        const ProtectedMath math = ProtectedMath::protect(text);
        // The first check is the round trip. The second wants as many tokens found as formulas
        // taken out, so a token-like word among the pieces must not be counted.
        ASSERT_EQ(math.restored(math.text()), text) << text.toStdString();
        ASSERT_EQ(math.find(math.text()).size(), math.entries().size()) << text.toStdString();
    }
}

TEST(ProtectedMath, AFormulaWrittenOverAndOverIsTypesetOnceAndThePageStaysWithinItsBudget)
{
    // Each picture is as large as an eighth of the budget of this text: the first eight of
    // the same formula get it, shared, and the rest stay as their source.
    const QString markdown = u"$x^2$ "_qs.repeated(20) + u"$$y$$"_qs;
    const ProtectedMath math = ProtectedMath::protect(markdown);
    // Twenty inline formulas and one display formula; repeats are separate entries even though
    // they share a picture.
    ASSERT_EQ(math.entries().size(), 21);
    const QString rendered = MarkdownHTMLRenderer({.filtersRawHTML = true}).render(VarneMarkdown::parse(math.text()));
    const qsizetype budget = ProtectedMath::pictureBudget(markdown.size());
    // The img tag is 5 characters long, so the whole picture is an eighth of the budget, rounded
    // down: eight fit and a ninth does not.
    const QString picture = u"<img>"_qs + QString(budget / 8 - 5, u'p');
    QStringList asked;
    const QString html = math.html(rendered, [&](const ProtectedMath::Entry &entry) {
        asked.append(entry.span.latex);
        return std::optional<QString>(picture);
    });
    EXPECT_EQ(asked, QStringList{u"x^2"_qs}) << "once per formula; past the budget nothing more is typeset";
    EXPECT_EQ(html.count(u"<img>"_qs), 8);
    // 20 formulas less the 8 with pictures.
    EXPECT_EQ(html.count(u"$x^2$"_qs), 12);
    EXPECT_TRUE(html.contains(u"$$y$$"_qs));
    // Pictures may take up the budget; the text and its tags get twice the length of the source.
    EXPECT_LE(html.size(), budget + 2 * markdown.size());
}

TEST(ProtectedMath, NoTextSpellsAPlaceholderInWhatIsSearched)
{
    // The tokens are searched for in the rendered HTML, where a reference is its character, and
    // in the reading text, where markers are gone: a text spelling one there stays text.
    for (const QString &spelled : {u"TOLMMATH&#81;0X"_qs, u"TOLMMATHQ&#81;0X"_qs, u"TOLM*MATH*Q0X"_qs}) {
        // The reference &#81; is the letter Q, so the first spelling renders as TOLMMATHQ0X and
        // the second as TOLMMATHQQ0X. The third reads as TOLMMATHQ0X once its emphasis marks are
        // gone.
        const QString markdown = u"Price "_qs + spelled + u" today. $x^2$"_qs;
        const ProtectedMath math = ProtectedMath::protect(markdown);
        ASSERT_EQ(math.entries().size(), 1);
        const QString rendered = MarkdownHTMLRenderer({.filtersRawHTML = true}).render(math.tree());
        const QString html = math.html(rendered, [](const ProtectedMath::Entry &) { return std::optional(u"<img>"_qs); });
        // One picture, for the real formula; the spelled word must not draw a second.
        EXPECT_EQ(html.count(u"<img>"_qs), 1) << html.toStdString();
        EXPECT_TRUE(html.startsWith(u"<p>Price TOLM"_qs)) << html.toStdString();
        EXPECT_TRUE(html.contains(u"0X today. <img>"_qs)) << html.toStdString();
        // Neither word here is a token of this text, so restored() has to return both unchanged.
        const QString reading = math.restored(u"Price TOLMMATHQ0X today. TOLMMATHQQ0X"_qs);
        EXPECT_EQ(reading, u"Price TOLMMATHQ0X today. TOLMMATHQQ0X"_qs);
    }
}

TEST(ProtectedMath, NoFormulaIsGivenBackInsideATag)
{
    // With its formula as a token, Markdown reads this as an image tag, which the text as written
    // is not: the formula put back there gave the tag a live handler. It stays as written, and
    // the whole is text.
    const QString markdown = u"a <img src=x alt=$a onerror=x=alert(1)//$ > b"_qs;
    const ProtectedMath math = ProtectedMath::protect(markdown);
    EXPECT_TRUE(math.isEmpty());
    EXPECT_EQ(math.text(), markdown);
    QTemporaryDir folder;
    const QString html = page(markdown, folder.path());
    // Searched over the whole page, which has no other picture, so a single hit means the text
    // became a tag.
    EXPECT_FALSE(html.contains(u"<img"_qs)) << html.toStdString();
    EXPECT_TRUE(html.contains(u"&lt;img src=x alt=$a onerror=x=alert(1)//$ &gt; b"_qs)) << html.toStdString();

    // Beside raw HTML, or in an address or a title, a formula is still one; what goes back into
    // a tag cannot end the value it stands in.
    EXPECT_EQ(ProtectedMath::protect(u"<b>$x$</b> and $y$"_qs).entries().size(), 2);
    const ProtectedMath titled = ProtectedMath::protect(u"[a](b \"$x' y$\")"_qs);
    ASSERT_EQ(titled.entries().size(), 1);
    const QString rendered = MarkdownHTMLRenderer({.filtersRawHTML = true}).render(VarneMarkdown::parse(titled.text()));
    // The callback offers a picture, but inside a title the formula returns as its source, with
    // dollar, quote and space written as references so that the value stays in one piece.
    const QString given = titled.html(rendered, [](const ProtectedMath::Entry &) { return std::optional<QString>(u"<img>"_qs); });
    EXPECT_TRUE(given.contains(u"title=\"&#36;x&#39;&#32;y&#36;\""_qs)) << given.toStdString();
}
