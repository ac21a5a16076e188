/*
 * Checks how formulas inside Markdown text become pictures, from a single rendering up to whole
 * HTML strings and text documents. The first tests cover the picture itself, its descent and its
 * sameness across threads; the next covers the search for the font folder and its log message. The
 * last ones cover the two ways of embedding: PNG data in HTML, and image characters with resources
 * in a QTextDocument. Throughout, a formula that cannot be rendered must leave the source text as
 * it was.
 */
#include "MathReading/MarkdownMath.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QtConcurrent/QtConcurrentMap>

namespace {

TEST(MarkdownMath, RenderedIsThePictureWithItsDescent)
{
    // Asserted first, so that a missing font stops the test here instead of showing up as failed
    // formulas below.
    ASSERT_TRUE(MarkdownMath::fontsAvailable());
    const auto inline_ = MarkdownMath::rendered(u"x_i^2"_qs, 17, Qt::black, false);
    // The display formula is also set 15 percent larger, so it must come out wider than the inline
    // one.
    const auto display = MarkdownMath::rendered(u"x_i^2"_qs, 17 * 1.15, Qt::black, true);
    ASSERT_TRUE(inline_ && display);
    // The subscript hangs below the baseline, so the descent must be positive, yet less than the
    // whole height.
    EXPECT_GT(inline_->descent, 0);
    EXPECT_LT(inline_->descent, inline_->image.deviceIndependentSize().height());
    EXPECT_GT(display->image.deviceIndependentSize().width(), inline_->image.deviceIndependentSize().width());
    // Whole points.
    const QSizeF size = inline_->image.deviceIndependentSize();
    EXPECT_EQ(size.width(), std::round(size.width()));
    EXPECT_EQ(size.height(), std::round(size.height()));
    EXPECT_TRUE(MarkdownMath::image(u"x"_qs, 17, Qt::black, false).has_value());

    // Unbalanced braces (escaped ones count too) and typesetter errors render nothing.
    for (const QString &broken : {u"\\frac{a}{b"_qs, u"\\{ x"_qs, u"\\nosuchcommand"_qs, u"x^"_qs})
        EXPECT_FALSE(MarkdownMath::rendered(broken, 17, Qt::black, false).has_value()) << broken.toStdString();
    EXPECT_TRUE(MarkdownMath::rendered(u"\\{ x \\}"_qs, 17, Qt::black, false).has_value());
}

// Pictures are made from worker threads too (export runs off the main thread): the same picture
// from each.
TEST(MarkdownMath, RenderingFromSeveralThreadsGivesTheSamePicture)
{
    const QStringList formulas = {u"x^2 + y_i"_qs, u"\\frac{a}{b} = \\sqrt{c}"_qs,
                                  u"\\left( \\sum_{i=0}^{n} \\alpha_i \\right)"_qs,
                                  u"\\begin{pmatrix} 1 & 2 \\\\ 3 & 4 \\end{pmatrix}"_qs};
    // Rendered one after another on the test's own thread, as the reference for the parallel runs.
    QList<QImage> expected;
    for (const QString &f : formulas)
        expected.append(MarkdownMath::image(f, 17, Qt::black, true).value_or(QImage()));
    QList<int> jobs;
    // 64 jobs over 4 formulas render each one 16 times, with neighbouring jobs on different
    // formulas.
    for (int i = 0; i < 64; ++i)
        jobs.append(i);
    // The call blocks until the last job is done, so the lambda may capture the local lists by
    // reference.
    const QList<bool> same = QtConcurrent::blockingMapped(jobs, [&](int i) {
        const qsizetype which = i % formulas.size();
        return MarkdownMath::image(formulas[which], 17, Qt::black, true).value_or(QImage()) == expected[which];
    });
    // A failed rendering is a null image on both sides and would compare equal, so the references
    // must be shown not to be null.
    EXPECT_FALSE(expected.contains(QImage()));
    EXPECT_FALSE(same.contains(false));
}

TEST(MarkdownMath, MissingFontsAreLoggedOnce)
{
    QTemporaryDir empty;
    // Static because a Qt message handler is a plain function pointer and its lambda cannot
    // capture; cleared for when the test is repeated in one process.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { messages.append(message); });
    // Built while the handler is in place, so a message is caught whether it comes from the
    // constructor or from the first query. The checks up to the restoring call are EXPECTs, which
    // do not return early and leave the handler installed.
    MarkdownMath::FontResources missing({empty.path(), empty.path() + u"/nothing"_qs});
    EXPECT_FALSE(missing.available());
    EXPECT_FALSE(missing.available());
    qInstallMessageHandler(previous);
    // Comparing the whole list proves that the second query logged nothing more.
    EXPECT_EQ(messages, QStringList{u"[MarkdownMath] MathTypesetter resource bundle not found; maths will not render"_qs});

    // The first folder that holds the font decides.
    QTemporaryDir bundle;
    ASSERT_TRUE(QDir(bundle.path()).mkpath(u"MathFonts"_qs));
    QFile font(bundle.path() + u"/MathFonts/latinmodern-math.otf"_qs);
    ASSERT_TRUE(font.open(QIODevice::WriteOnly));
    // The file stays empty: availability is expected to follow from its presence, not from its
    // contents.
    font.close();
    // The first folder has no font, so the search must go on to the second.
    EXPECT_TRUE(MarkdownMath::FontResources({empty.path(), bundle.path()}).available());
}

TEST(MarkdownMath, HtmlEmbedsEachFormulaAsPng)
{
    const QString plain = u"No math here, only $5 and words."_qs;
    // A lone dollar opens no formula, so the text must come back unchanged.
    EXPECT_EQ(MarkdownMath::html(plain, 16, Qt::black), plain);

    // One inline formula, one display formula and one with an unclosed brace, so two pictures are
    // expected from three spans.
    const QString text = u"Inline $a^2$ then\n\n$$\\frac{1}{2}$$\n\nand $\\frac{a}{b$ stays."_qs;
    const QString out = MarkdownMath::html(text, 16, Qt::black);
    // The captures are, in order, the base64 data, width, height, alternative text and style.
    const QRegularExpression image(
        uR"re(<img src="data:image/png;base64,([A-Za-z0-9+/=]+)" width="([0-9.]+)" height="([0-9.]+)" alt="([^"]*)" style="([^"]*)">)re"_qs);
    QStringList styles, alts;
    for (auto it = image.globalMatch(out); it.hasNext();) {
        const auto match = it.next();
        alts.append(match.captured(4));
        styles.append(match.captured(5));
        const QImage png = QImage::fromData(QByteArray::fromBase64(match.captured(1).toLatin1()), "PNG");
        ASSERT_FALSE(png.isNull());
        // Two pixels per point, the element sized in points.
        EXPECT_NEAR(png.width(), 2 * match.captured(2).toDouble(), 2);
        EXPECT_NEAR(png.height(), 2 * match.captured(3).toDouble(), 2);
    }
    // An ASSERT, because the lines below index both entries.
    ASSERT_EQ(styles.size(), 2);
    // A negative vertical-align lowers the picture by the formula's descent, which brings the two
    // baselines together.
    EXPECT_TRUE(styles[0].startsWith(u"vertical-align:-"_qs)) << "the baseline of the formula on the text's";
    // A page's margin for pictures would lift the formula off the line (by its bottom margin).
    EXPECT_TRUE(styles[0].endsWith(u"px;margin:0"_qs)) << styles[0].toStdString();
    EXPECT_EQ(styles[1], u"display:block;margin:1rem auto"_qs);
    // The alternative text is the formula's source without its dollars.
    EXPECT_EQ(alts, (QStringList{u"a^2"_qs, u"\\frac{1}{2}"_qs}));
    EXPECT_TRUE(out.startsWith(u"Inline <img"_qs));
    EXPECT_TRUE(out.contains(u"> then\n\n<img"_qs));
    EXPECT_TRUE(out.endsWith(u"\n\nand $\\frac{a}{b$ stays."_qs)) << "the unbalanced formula stays as written";

    // The alternative text is escaped once, ampersands first.
    const QString escaped = MarkdownMath::html(uR"($a<b \& \text{"q"}$)"_qs, 16, Qt::black);
    // Were ampersands replaced last, the one in the escaped less-than sign would be escaped a
    // second time.
    EXPECT_TRUE(escaped.contains(uR"(alt="a&lt;b \&amp; \text{&quot;q&quot;}")"_qs)) << escaped.toStdString();
}

// Gives a shared pointer because substituting takes one and may hand the same one back. Each line
// of the text becomes a block.
std::shared_ptr<QTextDocument> document(const QString &text)
{
    auto doc = std::make_shared<QTextDocument>();
    doc->setPlainText(text);
    return doc;
}

TEST(MarkdownMath, SubstitutingPutsPicturesInTheText)
{
    const auto plain = document(u"Nothing to see."_qs);
    // Compares pointers, not contents: with no formula found, no copy is made.
    EXPECT_EQ(MarkdownMath::substituting(plain, 17, Qt::black), plain) << "the very same text";

    // Two spans in one paragraph: both become pictures, the text between stays.
    const auto two = document(u"First line\nA $x$ and $y^2$ end."_qs);
    const auto out = MarkdownMath::substituting(two, 17, Qt::black);
    ASSERT_NE(out, two);
    // Raw text shows a paragraph break as U+2029 and an embedded picture as U+FFFC, so both can be
    // checked in one string.
    EXPECT_EQ(two->toRawText(), u"First line\u2029A $x$ and $y^2$ end."_qs) << "the input is untouched";
    EXPECT_EQ(out->toRawText(), u"First line\u2029A \uFFFC and \uFFFC end."_qs);
    int pictures = 0;
    // Walks the fragments of the second paragraph; the word between the formulas keeps the two
    // pictures in separate fragments.
    for (QTextBlock::iterator it = out->lastBlock().begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        if (!format.isImageFormat())
            continue;
        ++pictures;
        // The format holds just a name, so the image itself must be registered in the output
        // document under that name.
        const QVariant picture = out->resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()));
        EXPECT_FALSE(picture.value<QImage>().isNull());
        EXPECT_GT(format.toImageFormat().width(), 0);
    }
    EXPECT_EQ(pictures, 2);

    // A span that does not render stays as typed.
    const auto broken = document(u"A $\\frac{a}{b$ here"_qs);
    EXPECT_EQ(MarkdownMath::substituting(broken, 17, Qt::black)->toRawText(), broken->toRawText());

    // A centred paragraph keeps its alignment around the picture.
    const auto centred = document(u"left\n$$x$$"_qs);
    // The cursor stands in the last block, so the first keeps its default alignment, and the final
    // check can tell whether formatting leaked into it.
    QTextCursor cursor(centred->lastBlock());
    QTextBlockFormat centre;
    centre.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(centre);
    const auto centredOut = MarkdownMath::substituting(centred, 17, Qt::black);
    EXPECT_EQ(centredOut->lastBlock().text(), u"\uFFFC"_qs);
    EXPECT_EQ(centredOut->lastBlock().blockFormat().alignment(), Qt::AlignHCenter);
    EXPECT_EQ(centredOut->firstBlock().blockFormat().alignment(), centred->firstBlock().blockFormat().alignment());
}

TEST(MarkdownMath, MarkedSpansAreTheOnlySpans)
{
    // A caller that found the spans in the source marks them: each marked stretch becomes a
    // picture, and dollars that merely read like math elsewhere in the text stay text.
    auto text = document(QString());
    QTextCursor cursor(text.get());
    // Inserted without the property: it reads like math but must stay text once other spans are
    // marked.
    cursor.insertText(u"Costs $a$ and "_qs);
    QTextCharFormat marked;
    marked.setProperty(MarkdownMath::sourceProperty, 0);
    cursor.insertText(u"\\(\\frac{1}{2}\\)"_qs, marked);
    // A different value keeps the two adjacent spans apart. With equal formats Qt would join them
    // into one fragment, and the two pictures expected below could not be told apart.
    marked.setProperty(MarkdownMath::sourceProperty, 1);
    cursor.insertText(u"$y$"_qs, marked);
    // The empty format is given explicitly, since otherwise the text would take on the marked
    // format before the cursor.
    cursor.insertText(u" end"_qs, QTextCharFormat());
    const auto out = MarkdownMath::substituting(text, 17, Qt::black);
    EXPECT_EQ(out->toRawText(), u"Costs $a$ and \uFFFC\uFFFC end"_qs);
}

} // namespace
