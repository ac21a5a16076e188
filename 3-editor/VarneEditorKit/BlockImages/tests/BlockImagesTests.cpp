#include "AttributeDump.h"
#include "MarkedText.h"
#include "TestSupport.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/BlockImages/BlockImageCache.h"
#include "VarneEditorKit/BlockImages/BlockImages.h"
#include "VarneEditorKit/Styling/MarkdownHighlighter.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Platform/FontPoints.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

namespace Key = TextAttributeKey;

namespace {

QImage solid(int width, int height, QColor colour = Qt::red)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

struct Calls {
    QStringList math;
    QStringList diagrams;
    QStringList embeds;
};

MarkdownHighlighter::Options options(Calls &calls, bool diagrams = true)
{
    MarkdownHighlighter::Options options;
    options.renderMarkdown = true;
    options.accent = QColor(0, 122, 255);
    options.bodyFont = FontPoints::make(QStringLiteral("DejaVu Sans"), 15);
    options.followsBodyFamily = true;
    options.link = [](const QString &) -> std::optional<QUrl> { return std::nullopt; };
    options.mathImage = [&calls](const QString &latex, bool display) -> std::optional<QImage> {
        calls.math.append(latex + (display ? QStringLiteral(" (display)") : QString()));
        if (latex == QStringLiteral("fail"))
            return std::nullopt;
        return solid(display ? 80 : 30, display ? 40 : 16);
    };
    if (diagrams) {
        options.diagramImage = [&calls](const QString &source) -> std::optional<QImage> {
            calls.diagrams.append(source);
            return solid(200, 120, Qt::blue);
        };
    }
    options.embedImage = [&calls](const QString &target) -> std::optional<QImage> {
        calls.embeds.append(target);
        return solid(300, 100, Qt::green);
    };
    return options;
}

struct ImageStyled {
    QString text;
    AttributeStore store;

    std::optional<BlockImageSource> source(qsizetype at) const
    {
        return BlockImages::sourceAt(store, at);
    }
    // The ranges that carry a picture, in order.
    QList<TextRange> pictures() const
    {
        QList<TextRange> result;
        store.enumerateAttribute(Key::varneBlockImage, {0, text.size()}, [&](const QVariant &v, TextRange range) {
            if (v.isValid())
                result.append(range);
            return true;
        });
        return result;
    }
    QString visible() const { return AttributeDump::visibleText(store, text); }
};

ImageStyled imageStyled(const QString &text, const MarkdownHighlighter::Options &options)
{
    ImageStyled s{text, AttributeStore(text.size())};
    MarkdownHighlighter::apply(VarneMarkdown::parse(text), s.store, text, options);
    return s;
}

} // namespace

TEST(BlockImages, DisplayAndInlineMath)
{
    Calls calls;
    const ImageStyled s = imageStyled(QStringLiteral("Intro\n\n$$ x^2 $$\n\nSo $a+b$ holds.\n"), options(calls));
    EXPECT_EQ(calls.math, (QStringList{QStringLiteral("x^2 (display)"), QStringLiteral("a+b")}));

    // The display formula: hidden whole, the picture on its last character, a centred paragraph
    // at least as tall as the picture and 12 points.
    const TextRange display{7, 9};
    EXPECT_EQ(s.pictures(), (QList<TextRange>{{15, 1}, {25, 1}}));
    EXPECT_EQ(s.source(15), BlockImageSource::math({10, 3}, true, display)); // the trimmed LaTeX only
    for (qsizetype i = display.location; i < display.end(); ++i)
        EXPECT_TRUE(s.store.has(Key::varneHiddenMarker, i)) << i;
    const ParagraphStyle centred = *s.store.paragraphStyle(7);
    EXPECT_EQ(centred.alignment, ParagraphStyle::Alignment::center);
    EXPECT_EQ(centred.minimumLineHeight, 52);
    EXPECT_EQ(*s.store.paragraphStyle(15), centred);

    // The inline formula raises its paragraph by the picture and 2 points, alignment unchanged.
    EXPECT_EQ(s.source(25), BlockImageSource::math({22, 3}, false, {21, 5}));
    const ParagraphStyle inlineStyle = *s.store.paragraphStyle(18);
    EXPECT_EQ(inlineStyle.minimumLineHeight, 18);
    EXPECT_EQ(inlineStyle.alignment, ParagraphStyle::Alignment::natural);
    EXPECT_EQ(s.visible(), QStringLiteral("Intro\n\n\n\nSo  holds.\n"));
}

// A display formula with text beside it stands in its line, typeset as display math, as Read,
// the PDF and the pages show it; set apart on its line (after a list or quote marker too) it is
// a centred block.
TEST(BlockImages, ADisplayFormulaBesideTextStandsInItsLine)
{
    Calls calls;
    const QString text = QStringLiteral("With $$ y $$ inside.\n\n- $$ z $$\n\n> $$ w $$ \n");
    const ImageStyled s = imageStyled(text, options(calls));
    EXPECT_EQ(calls.math, (QStringList{QStringLiteral("y (display)"), QStringLiteral("z (display)"),
                                       QStringLiteral("w (display)")}));
    const ParagraphStyle beside = *s.store.paragraphStyle(0);
    EXPECT_EQ(beside.alignment, ParagraphStyle::Alignment::natural);
    EXPECT_EQ(beside.minimumLineHeight, 42) << "the picture and 2 points, as inline math";
    for (const QString &apart : {QStringLiteral("- $$"), QStringLiteral("> $$")})
        EXPECT_EQ(s.store.paragraphStyle(text.indexOf(apart) + 3)->alignment, ParagraphStyle::Alignment::center)
            << apart.toStdString();
}

TEST(BlockImages, MathThatStaysText)
{
    Calls calls;
    // A failed render, a formula inside a fenced code block, and the "$" of a price.
    const ImageStyled s = imageStyled(QStringLiteral("$fail$ and\n\n```\n$$ y $$\n```\n"), options(calls));
    EXPECT_TRUE(s.pictures().isEmpty());
    EXPECT_FALSE(s.store.has(Key::varneHiddenMarker, 0));
    EXPECT_EQ(calls.math, QStringList{QStringLiteral("fail")});

    // A span of one character is never marked, whatever the syntax finds.
    AttributeStore store(1);
    BlockImages::markMath(store, QStringLiteral("$"), [](const QString &, bool) { return solid(1, 1); });
    EXPECT_FALSE(store.has(Key::varneBlockImage, 0));
}

TEST(BlockImages, DiagramFences)
{
    struct Case {
        const char *text;
        bool isDiagram;
    };
    const Case cases[] = {
        {"```mermaid\ngraph TD\nA-->B\n```\n", true},
        {"``` mermaid theme=dark\ngraph TD\n```", true},  // the rest of the info line is ignored
        {"  ```mermaid\ngraph TD\n  ```  \n", true},       // blanks around the fence lines
        {"```Mermaid\ngraph TD\n```\n", false},            // the word as written
        {"```mermaid\ngraph TD\n", false},                 // never closed
        {"````mermaid\ngraph TD\n````\n", false},          // four backticks
        {"```mermaid\ngraph TD\n````\nafter\n```\n", false}, // closed by "````": the rest is no diagram
        // A diagram written as an example inside a longer fence, or a tilde fence, is code.
        {"````markdown\n```mermaid\ngraph TD\n```\n````\n", false},
        {"~~~\n```mermaid\ngraph TD\n```\n~~~\n", false},
    };
    for (const Case &c : cases) {
        Calls calls;
        const QString text = QString::fromUtf8(c.text);
        const ImageStyled s = imageStyled(text, options(calls));
        EXPECT_EQ(!s.pictures().isEmpty(), c.isDiagram) << c.text;
        if (!c.isDiagram) {
            EXPECT_TRUE(calls.diagrams.isEmpty()) << c.text;
            // Still a code block with its background.
            const qsizetype inner = text.indexOf(QStringLiteral("graph"));
            EXPECT_TRUE(s.store.has(Key::varneBlockBackground, inner)) << c.text;
        }
    }
}

TEST(BlockImages, DiagramReplacesItsFence)
{
    Calls calls;
    const QString text = QStringLiteral("Before\n\n```mermaid\ngraph TD\nA-->B\n```\nAfter\n");
    const ImageStyled s = imageStyled(text, options(calls));
    EXPECT_EQ(calls.diagrams, QStringList{QStringLiteral("graph TD\nA-->B")});
    const TextRange fence{8, 29};
    ASSERT_EQ(s.pictures(), (QList<TextRange>{TextRange{fence.end() - 1, 1}}));
    EXPECT_EQ(s.source(fence.end() - 1), BlockImageSource::diagram({19, 14}, fence));
    for (qsizetype i = fence.location; i < fence.end(); ++i) {
        EXPECT_TRUE(s.store.has(Key::varneHiddenMarker, i)) << i;
        EXPECT_FALSE(s.store.has(Key::varneBlockBackground, i)) << i;
    }
    EXPECT_GE(s.store.paragraphStyle(fence.end() - 1)->minimumLineHeight, 132);
    EXPECT_EQ(s.visible(), QStringLiteral("Before\n\n\nAfter\n"));
    // Math in the fence stays in the diagram's source.
    Calls more;
    imageStyled(QStringLiteral("```mermaid\ngraph TD\nA[\"$x$\"]\n```\n"), options(more));
    EXPECT_TRUE(more.math.isEmpty());
}

TEST(BlockImages, Embeds)
{
    Calls calls;
    const ImageStyled s = imageStyled(QStringLiteral("![[Note]]\ntext ![[Inline]]\n  ![[Other]] \n"), options(calls));
    EXPECT_EQ(calls.embeds, (QStringList{QStringLiteral("Note"), QStringLiteral("Other")}));
    ASSERT_EQ(s.pictures().size(), 2);
    EXPECT_EQ(s.source(8), BlockImageSource::embed(QStringLiteral("Note"), {0, 9}));
    EXPECT_EQ(s.source(39), BlockImageSource::embed(QStringLiteral("Other"), {27, 13}));
}

TEST(BlockImages, NothingWithoutRenderedMarkdownOrCallbacks)
{
    Calls calls;
    MarkdownHighlighter::Options plain = options(calls);
    plain.renderMarkdown = false;
    const QString text = QStringLiteral("$$x$$\n\n```mermaid\ngraph\n```\n\n![[N]]\n");
    EXPECT_TRUE(imageStyled(text, plain).pictures().isEmpty());
    EXPECT_TRUE(calls.math.isEmpty() && calls.diagrams.isEmpty() && calls.embeds.isEmpty());

    MarkdownHighlighter::Options noDiagrams = options(calls, false);
    EXPECT_EQ(imageStyled(text, noDiagrams).pictures().size(), 2);
}

TEST(BlockImages, StorageShorterThanTheText)
{
    // The storage and the scanned text disagree: spans past the storage are skipped.
    const QString text = QStringLiteral("$$x$$ and $$y$$");
    AttributeStore store(8);
    BlockImages::markMath(store, text, [](const QString &, bool) { return solid(4, 4); });
    EXPECT_TRUE(store.has(Key::varneBlockImage, 4));
    EXPECT_FALSE(store.has(Key::varneHiddenMarker, 7));
}

// Long lines styled part by part, as a long text is styled in slices (each part reset, then
// marked), end as one marking of the whole text: formulas cut by a part's ends, display ones
// that centre the line's paragraph, an embed line, table-like text, and diagram fences and a
// table around them. Each formula is drawn a bounded number of times, not once per part.
TEST(BlockImages, LongLinesMarkedInPartsEndAsMarkedWhole)
{
    QString line;
    for (int i = 0; line.size() < 40000; ++i)
        line += QStringLiteral("word $x_%1$ a | b | c \\(y^%1\\) and%2 `$q$` ").arg(i % 13).arg(i == 900 ? QStringLiteral(" $$z$$") : QString());
    const QString embed = QStringLiteral("![[") + QString(20000, u'n') + QStringLiteral("]]");
    const QString head = QStringLiteral("# Title\n\n```mermaid\ngraph TD\nA-->B\n```\n\n");
    const QString tail = QStringLiteral("\n\n| a | b |\n|---|---|\n| $1$ | 2 |\n\n```mermaid\ngraph LR\nC-->D\n```\n");
    const QString text = head + line + QStringLiteral("\n\n") + embed + tail;
    ParagraphStyle paragraph;
    paragraph.lineSpacing = 3;
    const TextAttributes base{{AttributeKey::paragraphStyle, QVariant::fromValue(paragraph)}};
    int drawn = 0;
    const BlockImages::MathRenderer math = [&](const QString &latex, bool display) -> std::optional<QImage> {
        ++drawn;
        return solid(display ? 60 : 10 + int(latex.size()), display ? 40 : 14);
    };
    const BlockImages::DiagramRenderer diagram = [](const QString &) { return solid(200, 120, Qt::blue); };
    const BlockImages::EmbedRenderer note = [](const QString &) { return solid(300, 100, Qt::green); };
    const auto mark = [&](AttributeStore &store, TextRange region, BlockImages::LongLine *memo) {
        store.setAttributes(base, region);
        BlockImages::markMath(store, text, math, region, memo);
        BlockImages::markDiagrams(store, text, diagram, region, memo);
        BlockImages::markEmbeds(store, text, note, region, memo);
    };
    AttributeDump::Options runs;
    runs.showText = false;
    AttributeStore whole(text.size());
    mark(whole, {0, text.size()}, nullptr);
    const QString expected = AttributeDump::dump(whole, text, runs);
    // The display formula among the line's words stands in its line: nothing is centred.
    ASSERT_FALSE(expected.contains(QStringLiteral("alignment %1").arg(int(ParagraphStyle::Alignment::center))));

    const qsizetype lineStart = head.size();
    const qsizetype embedStart = lineStart + line.size() + 2;
    const qsizetype tailStart = embedStart + embed.size();
    for (const qsizetype part : {qsizetype(61), qsizetype(1000), qsizetype(16384)}) {
        AttributeStore store(text.size());
        BlockImages::LongLine memo;
        drawn = 0;
        mark(store, {0, lineStart}, &memo);
        for (const qsizetype end : {embedStart, tailStart}) {
            for (qsizetype at = end == embedStart ? lineStart : embedStart; at < end; at += part)
                mark(store, {at, std::min(part, end - at)}, &memo);
        }
        mark(store, {tailStart, text.size() - tailStart}, &memo);
        EXPECT_EQ(AttributeDump::dump(store, text, runs).toStdString(), expected.toStdString()) << part;
        // Once for the line's height, then by each part it reaches into.
        const int formulas = int(text.count(u'$') / 2 + text.count(QStringLiteral("\\(")));
        EXPECT_LE(drawn, 4 * formulas) << part;
    }
}

TEST(BlockImages, EmbedCard)
{
    const QFont font = FontPoints::make(QStringLiteral("DejaVu Sans"), 13);
    const auto card = [&](const QString &body) {
        return BlockImages::embedCard(QStringLiteral("Note"), body, 320, font, Qt::black, Qt::gray, Qt::white);
    };
    const QImage empty = card(QStringLiteral("---\ntitle: x\n---\n"));
    const QImage one = card(QStringLiteral("# Heading\n- [ ] task"));
    EXPECT_EQ(empty.width(), 320);
    QStringList many;
    for (int i = 0; i < 20; ++i)
        many.append(QStringLiteral("line %1").arg(i));
    const QImage eight = card(many.join(u'\n'));
    EXPECT_GT(eight.height(), one.height());
    // Eight lines at most, so twenty lines make the same card as eight.
    EXPECT_EQ(eight.height(), card(many.mid(0, 8).join(u'\n')).height());
    // A long body is cut at 180 points of text.
    const QImage tall = card(QString(4000, u'w').replace(QStringLiteral("wwww"), QStringLiteral("www ")));
    EXPECT_EQ(tall.height(), 180 + 24);
    if (TestSupport::artifactsEnabled())
        tall.save(TestSupport::artifactPath(QStringLiteral("BlockImages-embedCard.png")));
}

TEST(BlockImageCache, RendersEachSourceOnce)
{
    BlockImageCache cache;
    int typeset = 0;
    const BlockImageCache::MathTypesetter typesetter = [&](const QString &latex, bool, double size, const QColor &) {
        ++typeset;
        if (latex == QStringLiteral("bad"))
            return std::optional<QImage>();
        return std::optional<QImage>(solid(int(size), 10));
    };
    const BlockImages::MathRenderer render = cache.mathRenderer(typesetter, 17, Qt::black, QStringLiteral("paper"));
    EXPECT_EQ(render(QStringLiteral("x"), false)->width(), 17);
    render(QStringLiteral("x"), false);
    EXPECT_EQ(typeset, 1);
    render(QStringLiteral("x"), true); // the display flag is in the key
    EXPECT_EQ(typeset, 2);
    // A failure is remembered too.
    EXPECT_EQ(render(QStringLiteral("bad"), false), std::nullopt);
    EXPECT_EQ(render(QStringLiteral("bad"), false), std::nullopt);
    EXPECT_EQ(typeset, 3);
    // Size, colour and theme are in the key.
    cache.mathRenderer(typesetter, 18, Qt::black, QStringLiteral("paper"))(QStringLiteral("x"), false);
    cache.mathRenderer(typesetter, 17, Qt::white, QStringLiteral("paper"))(QStringLiteral("x"), false);
    cache.mathRenderer(typesetter, 17, Qt::black, QStringLiteral("ink"))(QStringLiteral("x"), false);
    EXPECT_EQ(typeset, 6);
    EXPECT_EQ(cache.renders(), 6);

    // Diagrams are kept apart from formulas with the same text.
    int drawn = 0;
    const auto diagram = cache.diagramRenderer(
        [&](const QString &, double, const QColor &, const QString &) {
            ++drawn;
            return std::optional<QImage>(solid(5, 5));
        },
        17, Qt::black, QStringLiteral("paper"));
    diagram(QStringLiteral("x"));
    diagram(QStringLiteral("x"));
    EXPECT_EQ(drawn, 1);
}

TEST(BlockImageCache, KeystrokesDoNotRerenderEveryFormula)
{
    BlockImageCache cache;
    int typeset = 0;
    Calls calls;
    MarkdownHighlighter::Options o = options(calls);
    o.mathImage = cache.mathRenderer(
        [&](const QString &, bool display, double, const QColor &) {
            ++typeset;
            return std::optional<QImage>(solid(20, display ? 30 : 12));
        },
        15, Qt::black, QStringLiteral("paper"));
    QString text;
    for (int i = 0; i < 50; ++i)
        text += QStringLiteral("Formula $x_{%1}$ here.\n\n").arg(i);
    imageStyled(text, o);
    EXPECT_EQ(typeset, 50);
    text.insert(0, u'A'); // a keystroke: every formula is asked for again, none is typeset again
    const ImageStyled again = imageStyled(text, o);
    EXPECT_EQ(typeset, 50);
    EXPECT_EQ(again.pictures().size(), 50);
    text.replace(QStringLiteral("x_{7}"), QStringLiteral("y_{7}"));
    imageStyled(text, o);
    EXPECT_EQ(typeset, 51);
}

TEST(BlockImageCache, CallbacksOutliveTheCacheObject)
{
    BlockImages::MathRenderer render;
    {
        BlockImageCache cache;
        render = cache.mathRenderer([](const QString &, bool, double, const QColor &) { return solid(2, 2); }, 12,
                                    Qt::black, QString());
    }
    EXPECT_TRUE(render(QStringLiteral("x"), false).has_value());
}

TEST(BlockImageCache, BackgroundDiagramsAreDrawnOffTheCallingThread)
{
    BlockImageCache cache;
    QObject context;
    std::atomic<int> drawn = 0;
    std::atomic<bool> onCallingThread = false;
    const QThread *caller = QThread::currentThread();
    int arrived = 0;
    const auto diagram = cache.backgroundDiagramRenderer(
        [&](const QString &source, double, const QColor &, const QString &) {
            ++drawn;
            onCallingThread = onCallingThread || QThread::currentThread() == caller;
            return source == QStringLiteral("bad") ? std::optional<QImage>() : std::optional<QImage>(solid(5, 5));
        },
        17, Qt::black, QStringLiteral("paper"), &context, [&](const QString &) { ++arrived; });
    const auto settle = [] {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    };

    // Nothing until drawn, and one drawing however often it is asked for meanwhile.
    EXPECT_EQ(diagram(QStringLiteral("x")), std::nullopt);
    EXPECT_EQ(diagram(QStringLiteral("x")), std::nullopt);
    EXPECT_EQ(diagram(QStringLiteral("bad")), std::nullopt);
    settle();
    EXPECT_EQ(drawn, 2);
    EXPECT_FALSE(onCallingThread);
    EXPECT_EQ(arrived, 2);
    // Then answered from the cache, failures too.
    EXPECT_EQ(diagram(QStringLiteral("x"))->size(), QSize(5, 5));
    EXPECT_EQ(diagram(QStringLiteral("bad")), std::nullopt);
    settle();
    EXPECT_EQ(drawn, 2);
    EXPECT_EQ(cache.renders(), 2);

    // A context gone before its picture arrives is not called back.
    auto gone = std::make_unique<QObject>();
    int late = 0;
    const auto orphan = cache.backgroundDiagramRenderer(
        [](const QString &, double, const QColor &, const QString &) { return std::optional<QImage>(solid(3, 3)); },
        17, Qt::black, QStringLiteral("ink"), gone.get(), [&](const QString &) { ++late; });
    orphan(QStringLiteral("y"));
    gone.reset();
    settle();
    EXPECT_EQ(late, 0);
}
