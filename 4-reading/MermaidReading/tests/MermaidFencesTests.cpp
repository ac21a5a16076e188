/*
 * Checks how Mermaid fences are found in Markdown and replaced, either by placeholders that later
 * become SVG figures or by links to PNG files. The scanner tests use a callback that writes the
 * body and its number into the output, so one string comparison covers both. The figure tests
 * follow the two-step path: tokenised returns the Markdown and a map of figures, and substitute
 * puts those figures into the finished HTML. The picture test works on real folders, because their
 * permissions decide whether anything is written.
 */
#include "QtPrinting.h"
#include "MermaidReading/MermaidFences.h"
#include "SvgCheck.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString pieText = u"pie\n\"a\": 1"_qs;
// Has a diagram keyword but no data, so no figure can be made and its fence has to survive
// untouched.
const QString failing = u"pie\nno slices here"_qs;

// Replaces every Mermaid fence by "[body n]" and records the bodies it saw.
QString marked(const QString &text, QStringList *bodies = nullptr)
{
    return MermaidFences::replace(text, [&](const QString &body, int n) -> std::optional<QString> {
        if (bodies)
            bodies->append(body);
        return u"["_qs + body + u' ' + QString::number(n) + u']';
    });
}

} // namespace

TEST(MermaidFences, ScannerTable)
{
    struct Case {
        QString text;
        QString expected;
    };
    // A fence closes at a line of the same character, at least as long as the opener and with
    // nothing after it: four backticks are closed by five but not by three. An unclosed fence is
    // left as it was, and a Mermaid fence inside another code block is plain text. The first info
    // word counts in any case; the {mermaid} and quoted "> " forms do not. The newline after the
    // closing fence stays outside the replacement.
    const QList<Case> cases{
        // No "mermaid" anywhere: unchanged, whatever the fences.
        {u"```js\nx\n```\n"_qs, u"```js\nx\n```\n"_qs},
        {u"a\n```mermaid\npie\n```\nb"_qs, u"a\n[pie 0]\nb"_qs},
        {u"````mermaid\nx\n```\ny\n````\nz"_qs, u"[x\n```\ny 0]\nz"_qs},
        {u"````mermaid\nx\n`````\nz"_qs, u"[x 0]\nz"_qs},
        {u"```mermaid\nx\n``` trailing\ny\n```"_qs, u"[x\n``` trailing\ny 0]"_qs},
        {u"```mermaid\nnever closed\n```js"_qs, u"```mermaid\nnever closed\n```js"_qs},
        {u"~~~~text\n```mermaid\nx\n```\n~~~~\n"_qs, u"~~~~text\n```mermaid\nx\n```\n~~~~\n"_qs},
        {u"~~~js\nmermaid\n"_qs, u"~~~js\nmermaid\n"_qs},
        {u"   ```mermaid\n  indented\n   ```"_qs, u"[  indented 0]"_qs},
        {u"~~~mermaid\nt\n~~~\n```Mermaid extra words\nu\n```"_qs, u"[t 0]\n[u 1]"_qs},
        {u"```{mermaid}\nx\n```"_qs, u"```{mermaid}\nx\n```"_qs},
        {u"> ```mermaid\nx\n> ```"_qs, u"> ```mermaid\nx\n> ```"_qs},
        {u"```mermaid\n```"_qs, u"[ 0]"_qs},
        {u"~~~mermaid\nx\n```\n~~~"_qs, u"[x\n``` 0]"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(marked(c.text), c.expected) << c.text.toStdString();
}

TEST(MermaidFences, CrlfDocuments)
{
    QStringList bodies;
    const QString text = u"intro\r\n```mermaid\r\npie\r\n\"a\": 1\r\n```\r\nafter\r\n"_qs;
    // Body lines keep their carriage returns, even the last one, while the one after the closing
    // fence goes with the fence.
    EXPECT_EQ(marked(text, &bodies), u"intro\r\n[pie\r\n\"a\": 1\r 0]\nafter\r\n"_qs);
    EXPECT_EQ(bodies, QStringList{u"pie\r\n\"a\": 1\r"_qs});
    // The body still reads as a diagram.
    const auto [markdown, figures] = MermaidFences::tokenised(text, MermaidFences::figure(MermaidStyle::print(), u"c"_qs));
    ASSERT_EQ(figures.size(), 1);
    // The key is the placeholder inside a paragraph element, as it will stand in the HTML. Cutting
    // three characters in front and four behind removes the tags and leaves the token used in the
    // Markdown.
    const QString key = figures.cbegin().key();
    EXPECT_TRUE(markdown.contains(u'\n' + key.mid(3).chopped(4) + u'\n'));
}

TEST(MermaidFences, TransformThatDeclinesLeavesTheBlock)
{
    // A declined block does not use up a number: the first fence is refused, so the second one
    // gets 0.
    const QString text = u"```mermaid\na\n```\n```mermaid\nb\n```"_qs;
    const QString result = MermaidFences::replace(text, [](const QString &body, int n) -> std::optional<QString> {
        if (body == u"a")
            return std::nullopt;
        return u"done "_qs + QString::number(n);
    });
    EXPECT_EQ(result, u"```mermaid\na\n```\ndone 0"_qs);
}

TEST(MermaidFences, TokenisedAndSubstituted)
{
    const QString text = u"Text above\n```mermaid\n"_qs + failing + u"\n```\n\n```mermaid\n"_qs + pieText
                       + u"\n```\nText below"_qs;
    const auto [markdown, figures] = MermaidFences::tokenised(text, MermaidFences::figure(MermaidStyle::print(), u"a\"b<c>&"_qs));
    // The failing diagram stays as code; the drawable one is placeholder 0, set apart by blank lines.
    ASSERT_EQ(figures.size(), 1);
    const QString key = figures.cbegin().key();
    const QString token = key.mid(3).chopped(4);
    EXPECT_TRUE(QRegularExpression(u"^MERMAIDDIAGRAM[A-Z]{16}0X$"_qs).match(token).hasMatch()) << token.toStdString();
    // The replacement brings a newline on each side of the token. Together with those already
    // around the fence they make blank lines, so Markdown turns the token into a paragraph of its
    // own, which is what the key matches.
    EXPECT_EQ(markdown, u"Text above\n```mermaid\n"_qs + failing + u"\n```\n\n\n"_qs + token + u"\n\nText below"_qs);
    const QString figure = figures.value(key);
    // The class name is escaped for use in an attribute.
    EXPECT_TRUE(figure.startsWith(u"<figure class=\"a&quot;b&lt;c&gt;&amp;\"><svg xmlns="_qs)) << figure.toStdString();
    EXPECT_TRUE(figure.endsWith(u"</svg></figure>"_qs));
    QString error;
    EXPECT_TRUE(isWellFormedXml(figure, &error)) << error.toStdString();

    // The key occurs twice and both must be replaced. The last paragraph is a lookalike with
    // number 1 in place of 0; it is not in the map and must stay as text.
    const QString html = u"<p>Text above</p>\n"_qs + key + u'\n' + key + u"\n<p>"_qs + token.chopped(2) + u"1X</p>"_qs;
    EXPECT_EQ(MermaidFences::substitute(figures, html),
              u"<p>Text above</p>\n"_qs + figure + u'\n' + figure + u"\n<p>"_qs + token.chopped(2) + u"1X</p>"_qs);

    // Each text gets a stem of its own, one it does not hold.
    const QString stem = MermaidFences::placeholderStem(u"S", markdown + token);
    EXPECT_FALSE((markdown + token).contains(stem));
    // The same arguments give another stem on the next call, so a stem has to be kept and cannot
    // be worked out again later.
    EXPECT_NE(stem, MermaidFences::placeholderStem(u"S", markdown + token));

    const auto plain = MermaidFences::tokenised(u"no diagrams"_qs, MermaidFences::figure(MermaidStyle::print(), u"x"_qs));
    EXPECT_EQ(plain.first, u"no diagrams"_qs);
    EXPECT_TRUE(plain.second.isEmpty());
}

TEST(MermaidFences, PicturesGoIntoAPrivateFolderOnly)
{
    QTemporaryDir scratch;
    const QString folder = scratch.filePath(u"pictures"_qs);
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
    const QString text = u"```mermaid\n"_qs + failing + u"\n```\n```mermaid\n"_qs + pieText + u"\n```\n"_qs;

    const QString result = MermaidFences::pictures(text, folder, MermaidStyle::print());
    // The link holds the bare file name, so the Markdown has to be resolved against the picture
    // folder.
    EXPECT_EQ(result, u"```mermaid\n"_qs + failing + u"\n```\n\n![](mermaid-diagram-0.png)\n\n"_qs);
    const QString file = folder + u"/mermaid-diagram-0.png"_qs;
    const QImage picture(file);
    ASSERT_FALSE(picture.isNull());
    // 216 dots per inch: 216 / 0.0254 is 8503.9, rounded to 8504.
    EXPECT_EQ(picture.dotsPerMeterX(), 8504);
    EXPECT_EQ(QFile::permissions(file) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{u"mermaid-diagram-0.png"_qs});

    // A second run replaces the file in place.
    EXPECT_EQ(MermaidFences::pictures(text, folder, MermaidStyle::print()), result);

    // Folders others may enter, and symbolic links to a private folder, get nothing.
    const QString open = scratch.filePath(u"open"_qs);
    // The mode passed to mkdir is reduced by the umask, so a strict umask could make this folder
    // private after all. The chmod sets 0755 regardless.
    ASSERT_EQ(::mkdir(QFile::encodeName(open).constData(), 0755), 0);
    ::chmod(QFile::encodeName(open).constData(), 0755);
    // A refused folder gives back the text unchanged, with even the drawable diagram left as code.
    EXPECT_EQ(MermaidFences::pictures(text, open, MermaidStyle::print()), text);
    EXPECT_TRUE(QDir(open).entryList(QDir::Files).isEmpty());
    const QString link = scratch.filePath(u"link"_qs);
    ASSERT_TRUE(QFile::link(folder, link));
    EXPECT_EQ(MermaidFences::pictures(text, link, MermaidStyle::print()), text);
    EXPECT_EQ(MermaidFences::pictures(text, scratch.filePath(u"missing"_qs), MermaidStyle::print()), text);
}
