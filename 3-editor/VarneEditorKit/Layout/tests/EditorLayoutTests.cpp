#include "EditorLayoutFixture.h"

#include "VarneEditorKit/Layout/EditorMarkerLayoutDelegate.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextBlock>

#include <QSet>

#include <gtest/gtest.h>

namespace Key = TextAttributeKey;

namespace {

constexpr double padding = EditorLayoutManager::lineFragmentPadding;

void hide(AttributeStore &store, TextRange range)
{
    store.addAttribute(Key::varneHiddenMarker, true, range);
}

QFont bold()
{
    return FontPoints::make(QStringLiteral("DejaVu Sans"), 15, QFont::Bold);
}

double width(const QString &text, const QFont &font)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

double lineHeight(const QFont &font)
{
    const QFontMetricsF metrics(font);
    return metrics.ascent() + metrics.descent() + std::max(0.0, metrics.leading());
}

QTextBlock block(const EditorLayoutFixture &f, int number)
{
    return f.edit->document()->findBlockByNumber(number);
}

} // namespace

// The caret stands at the same x on both sides of every hidden run, and the run's visible
// neighbours sit as if it were not there.
TEST(EditorLayout, HiddenMarkersTakeNoRoom)
{
    EditorLayoutFixture f;
    f.setPlain(QStringLiteral("**bold**"));
    hide(f.store(), {0, 2});
    hide(f.store(), {6, 2});
    f.store().addAttribute(AttributeKey::font, bold(), {2, 4});

    for (qsizetype p : {1, 2})
        EXPECT_LT(std::abs(f.caretX(p) - f.caretX(0)), 0.1) << p;
    for (qsizetype p : {7, 8})
        EXPECT_LT(std::abs(f.caretX(p) - f.caretX(6)), 0.1) << p;
    EXPECT_NEAR(f.x(0), padding, 0.1);
    EXPECT_NEAR(f.x(6) - f.x(2), width(QStringLiteral("bold"), bold()), 0.1);

    // Shown, the markers are laid out like any text.
    f.layout().setHidesMarkers(false);
    EXPECT_NEAR(f.x(2) - f.x(0), width(QStringLiteral("**"), FontPoints::make(QStringLiteral("DejaVu Sans"), 15)),
                0.1);
}

TEST(EditorLayout, HiddenRunsOfAnyCharactersCloseUp)
{
    const QFont heading = FontPoints::make(QStringLiteral("DejaVu Sans"), 26, QFont::Bold);
    const QFont mono = FontPoints::make(QStringLiteral("DejaVu Sans Mono"), 13);
    struct Case {
        QString hidden;
        QFont font;
    };
    const QList<Case> cases = {
        {QStringLiteral("[^12]"), EditorLayoutFixture::body()},
        {QStringLiteral("](https://example.com/a?b=c)"), EditorLayoutFixture::body()},
        {QStringLiteral("## "), heading},
        {QStringLiteral("``"), mono},
        {QStringLiteral("ffiAVWAV"), EditorLayoutFixture::body()}, // would ligate or kern if shaped
        {QStringLiteral("é😀ü\u0301"), EditorLayoutFixture::body()},
        {QStringLiteral(" \t "), EditorLayoutFixture::body()},
    };
    for (const Case &c : cases) {
        EditorLayoutFixture f;
        f.setPlain(QStringLiteral("a") + c.hidden + QStringLiteral("b"));
        f.store().addAttribute(AttributeKey::font, c.font, {1, c.hidden.size()});
        hide(f.store(), {1, c.hidden.size()});
        for (qsizetype p = 2; p <= c.hidden.size() + 1; ++p)
            EXPECT_LT(std::abs(f.x(p) - f.x(1)), 0.1) << c.hidden.toStdString() << " at " << p;
    }
}

TEST(EditorLayout, FootnoteAnchorIsTheNumberWidthPlusOne)
{
    EditorLayoutFixture f;
    f.setPlain(QStringLiteral("word[^1] next"));
    const QFont reference = FontPoints::make(QStringLiteral("DejaVu Sans"), 10);
    hide(f.store(), {4, 4});
    f.store().addAttributes({{Key::varneFootnoteReferenceGlyph, QStringLiteral("1")}, {AttributeKey::font, reference}},
                            {7, 1});
    EXPECT_NEAR(f.x(7), f.x(4), 0.05);
    EXPECT_NEAR(f.x(8) - f.x(7), width(QStringLiteral("1"), reference) + 1, 0.05);
}

TEST(EditorLayout, TableCellPadIsExactlyItsWidth)
{
    EditorLayoutFixture f;
    f.setPlain(QStringLiteral("| a | b |"));
    for (const TextRange gap : {TextRange{0, 2}, TextRange{3, 3}, TextRange{7, 2}})
        hide(f.store(), gap);
    f.store().addAttribute(Key::varneTableCellPad, 8.0, {0, 1});
    f.store().addAttribute(Key::varneTableCellPad, 20.8, {4, 1});
    f.store().addAttribute(Key::varneTableCellPad, 22.0, {8, 1});
    EXPECT_NEAR(f.x(1) - f.x(0), 8, 0.02);
    EXPECT_NEAR(f.x(2), padding + 8, 0.02);
    EXPECT_NEAR(f.x(5) - f.x(4), 20.8, 0.02);
    EXPECT_NEAR(f.x(4), f.x(3), 0.02);
    EXPECT_NEAR(f.x(9) - f.x(8), 22, 0.02);
}

// Spacing before goes above the first line of every paragraph but the text's first, whether
// its leading marker is hidden or shown; spacing after goes below the last line.
TEST(EditorLayout, SpacingBeforeAppliesExceptOnTheFirstParagraph)
{
    for (bool hides : {true, false}) {
        EditorLayoutFixture f;
        f.layout().setHidesMarkers(hides);
        f.setPlain(QStringLiteral("## One\nbody\n## Two"));
        ParagraphStyle heading;
        heading.paragraphSpacingBefore = 20;
        heading.paragraphSpacing = 6;
        f.store().addAttribute(AttributeKey::paragraphStyle, QVariant::fromValue(heading), {0, 7});
        f.store().addAttribute(AttributeKey::paragraphStyle, QVariant::fromValue(heading), {12, 6});
        hide(f.store(), {0, 3});
        hide(f.store(), {12, 3});
        const double h = lineHeight(EditorLayoutFixture::body());

        const auto first = f.layout().lineFragment(3);
        ASSERT_TRUE(first);
        EXPECT_DOUBLE_EQ(first->rect.top(), 0);
        EXPECT_NEAR(first->usedRect.top(), 0, 1e-9);
        EXPECT_NEAR(first->rect.height(), h + 6, 0.01);

        const auto second = f.layout().lineFragment(15);
        ASSERT_TRUE(second);
        EXPECT_NEAR(second->rect.height(), 20 + h + 6, 0.01) << hides;
        EXPECT_NEAR(second->usedRect.top() - second->rect.top(), 20, 0.01);
        EXPECT_NEAR(second->baseline - second->usedRect.top(), QFontMetricsF(EditorLayoutFixture::body()).ascent(),
                    0.01);
    }
}

TEST(EditorLayout, LineHeightsIndentsAndAlignment)
{
    EditorLayoutFixture f;
    const QString words = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi "
                                         "omicron pi rho sigma tau upsilon phi chi psi omega");
    f.setPlain(words);
    ParagraphStyle style;
    style.firstLineHeadIndent = 20;
    style.headIndent = 30;
    style.tailIndent = -50;
    style.lineSpacing = 4;
    style.minimumLineHeight = 40;
    f.store().addAttribute(AttributeKey::paragraphStyle, QVariant::fromValue(style), {0, words.size()});
    const QList<EditorLayoutManager::LineFragment> lines = f.layout().lineFragments({0, words.size()});
    ASSERT_GE(lines.size(), 2);
    const QFontMetricsF metrics(EditorLayoutFixture::body());
    for (const auto &line : lines) {
        EXPECT_DOUBLE_EQ(line.rect.left(), 0);
        EXPECT_DOUBLE_EQ(line.rect.width(), EditorLayoutManager::defaultContainerWidth);
        EXPECT_NEAR(line.rect.height(), 44, 0.01);
        EXPECT_NEAR(line.usedRect.height(), 40, 0.01);
        // The minimum height's extra room lies above the glyphs.
        EXPECT_NEAR(line.baseline, line.usedRect.bottom() - metrics.descent() - std::max(0.0, metrics.leading()),
                    0.01);
        EXPECT_LE(line.usedRect.right(), EditorLayoutManager::defaultContainerWidth - 50 + 0.01);
    }
    EXPECT_NEAR(f.x(0), padding + 20, 0.01);
    EXPECT_NEAR(f.x(lines[1].characters.location), padding + 30, 0.01);

    // Centred: the line's glyphs sit in the middle of the room between the paddings.
    f.setPlain(QStringLiteral("middle"));
    style = {};
    style.alignment = ParagraphStyle::Alignment::center;
    f.store().addAttribute(AttributeKey::paragraphStyle, QVariant::fromValue(style), {0, 6});
    const double w = width(QStringLiteral("middle"), EditorLayoutFixture::body());
    EXPECT_NEAR(f.x(0), padding + (EditorLayoutManager::defaultContainerWidth - 2 * padding - w) / 2, 0.6);
}

// «x[^1](y)»: the reference stays with the word before it and with the text glued after it.
TEST(EditorLayout, FootnoteReferenceNeverBreaksFromItsNeighbours)
{
    EditorLayoutFixture f;
    const QString text = QStringLiteral("words words words words x[^1](y) more");
    f.setPlain(text);
    const qsizetype x = text.indexOf(u'x');
    hide(f.store(), {x + 1, 4});
    f.store().addAttribute(Key::varneFootnoteReferenceGlyph, QStringLiteral("1"), {x + 4, 1});
    const qsizetype open = x + 5;
    int brokeBeforeX = 0;
    for (double w = 100; w < 400; w += 1) {
        f.layout().setContainerWidth(w);
        for (const auto &line : f.layout().lineFragments({0, text.size()})) {
            const qsizetype start = line.characters.location;
            EXPECT_NE(start, open) << "width " << w;
            EXPECT_FALSE(start > x && start < open) << "width " << w;
            brokeBeforeX += start == x ? 1 : 0;
        }
    }
    // Widths where "(y)" no longer fits put the whole group on the next line.
    EXPECT_GT(brokeBeforeX, 0);

    EXPECT_TRUE(EditorMarkerLayoutDelegate::footnoteJoinForbidsBreak(open, f.store(), text));
    EXPECT_TRUE(EditorMarkerLayoutDelegate::footnoteJoinForbidsBreak(x + 1, f.store(), text));
    EXPECT_FALSE(EditorMarkerLayoutDelegate::footnoteJoinForbidsBreak(x, f.store(), text));
    // A space after the reference allows the break.
    const QString spaced = QStringLiteral("x[^1] y");
    AttributeStore store(spaced.size());
    store.addAttribute(Key::varneHiddenMarker, true, {1, 4});
    store.addAttribute(Key::varneFootnoteReferenceGlyph, QStringLiteral("1"), {4, 1});
    EXPECT_FALSE(EditorMarkerLayoutDelegate::footnoteJoinForbidsBreak(5, store, spaced));
}

TEST(EditorLayout, LayoutAnchorsFollowTheRules)
{
    const QString text = QStringLiteral("- a\nb");
    AttributeStore store(text.size());
    ParagraphStyle hanging;
    hanging.firstLineHeadIndent = 33;
    hanging.headIndent = 33;
    store.addAttribute(AttributeKey::paragraphStyle, QVariant::fromValue(hanging), {0, text.size()});
    store.addAttribute(Key::varneHiddenMarker, true, {0, 2});
    EXPECT_FALSE(EditorMarkerLayoutDelegate::isLayoutAnchor(store, text, 0));
    hanging.firstLineHeadIndent = std::nan("");
    store.addAttribute(AttributeKey::paragraphStyle, QVariant::fromValue(hanging), {0, text.size()});
    EXPECT_TRUE(EditorMarkerLayoutDelegate::isLayoutAnchor(store, text, 0)); // NaN counts as different
    EXPECT_FALSE(EditorMarkerLayoutDelegate::isLayoutAnchor(store, text, 1)); // not at a line start
    store.addAttribute(Key::varneEmptyBlockAnchor, true, {4, 1});
    EXPECT_TRUE(EditorMarkerLayoutDelegate::isLayoutAnchor(store, text, 4)); // any anchor key, hidden or not

    EditorMarkerLayoutDelegate delegate(true);
    EXPECT_EQ(delegate.glyph(store, 1, false), EditorMarkerLayoutDelegate::Glyph::null);
    EXPECT_EQ(delegate.glyph(store, 4, true), EditorMarkerLayoutDelegate::Glyph::normal); // not hidden
    store.addAttribute(EditorMarkerLayoutDelegate::foldedBodyKey, true, {1, 1});
    delegate.setHidesMarkers(false);
    EXPECT_EQ(delegate.glyph(store, 0, true), EditorMarkerLayoutDelegate::Glyph::normal);
    EXPECT_EQ(delegate.glyph(store, 1, false), EditorMarkerLayoutDelegate::Glyph::null); // folding always acts
    // Without a font an anchor reserves nothing at all.
    store.addAttribute(Key::varneTableCellPad, 12.0, {2, 1});
    EXPECT_FALSE(EditorMarkerLayoutDelegate::reservedWidth(store, 2));
    store.addAttribute(AttributeKey::font, EditorLayoutFixture::body(), {2, 1});
    EXPECT_EQ(EditorMarkerLayoutDelegate::reservedWidth(store, 2), 12.0);
}

// A line whose glyphs are all hidden keeps its height while its line end shows, and takes no
// room when the line end is hidden too; an anchor gives it its own font's height.
TEST(EditorLayout, AllHiddenLines)
{
    EditorLayoutFixture f;
    f.setPlain(QStringLiteral("```\ncode\n```\n## \nend"));
    const double h = lineHeight(EditorLayoutFixture::body());
    hide(f.store(), {0, 3});  // the opening fence, line end shown
    hide(f.store(), {9, 4});  // the closing fence with its line end
    hide(f.store(), {13, 3}); // an empty heading
    const QFont small = FontPoints::make(QStringLiteral("DejaVu Sans"), 9);
    f.store().addAttributes({{Key::varneEmptyBlockAnchor, true}, {AttributeKey::font, small}}, {15, 1});

    EXPECT_NEAR(f.edit->document()->documentLayout()->blockBoundingRect(block(f, 0)).height(), h, 0.01);
    EXPECT_DOUBLE_EQ(f.edit->document()->documentLayout()->blockBoundingRect(block(f, 2)).height(), 0);
    // The heading line's only room comes from its anchor's font (the hidden "## " sets none).
    EXPECT_NEAR(f.edit->document()->documentLayout()->blockBoundingRect(block(f, 3)).height(),
                std::max(lineHeight(small), lineHeight(EditorLayoutFixture::body())), 0.01);
    f.store().addAttribute(AttributeKey::font, small, {16, 1}); // the heading's line end
    EXPECT_NEAR(f.edit->document()->documentLayout()->blockBoundingRect(block(f, 3)).height(), lineHeight(small), 0.01);
}

TEST(EditorLayout, FoldedBodiesTakeNoRoom)
{
    for (bool hides : {true, false}) {
        EditorLayoutFixture f;
        f.layout().setHidesMarkers(hides);
        f.setPlain(QStringLiteral("# A\none\n\ntwo\n# B"));
        f.store().addAttribute(EditorMarkerLayoutDelegate::foldedBodyKey, true, {3, 10}); // "\none\n\ntwo"
        QAbstractTextDocumentLayout *layout = f.edit->document()->documentLayout();
        EXPECT_GT(layout->blockBoundingRect(block(f, 0)).height(), 0);
        for (int b = 1; b <= 3; ++b)
            EXPECT_DOUBLE_EQ(layout->blockBoundingRect(block(f, b)).height(), 0) << b;
        EXPECT_DOUBLE_EQ(layout->blockBoundingRect(block(f, 4)).top(), layout->blockBoundingRect(block(f, 0)).bottom());
        // A click below the heading lands on the next line that shows.
        const QPointF below = layout->blockBoundingRect(block(f, 0)).bottomLeft() + QPointF(20, 1);
        EXPECT_GE(layout->hitTest(below, Qt::FuzzyHit), 13);
    }
}

// A ten-line Mermaid fence becomes its picture: the fence lines take no room, and the closing
// line, which holds the anchor, is the picture's width and at least its height plus 12.
TEST(EditorLayout, MermaidFenceIsReplacedByItsPicture)
{
    EditorLayoutFixture f;
    QString text = QStringLiteral("Before\n```mermaid\n");
    for (int i = 0; i < 8; ++i)
        text += QStringLiteral("A%1 --> B%1\n").arg(i);
    text += QStringLiteral("```\nAfter");
    f.setMarkdown(text);
    QAbstractTextDocumentLayout *layout = f.edit->document()->documentLayout();
    for (int b = 1; b <= 9; ++b)
        EXPECT_DOUBLE_EQ(layout->blockBoundingRect(block(f, b)).height(), 0) << b;
    const QTextBlock closing = block(f, 10);
    const qsizetype anchor = closing.position() + 2;
    ASSERT_TRUE(f.store().has(Key::varneBlockImage, anchor));
    EXPECT_GE(layout->blockBoundingRect(closing).height(), f.diagram.height() + 12 - 0.01);
    EXPECT_NEAR(f.x(anchor + 1) - f.x(anchor), f.diagram.width(), 0.02);
    EXPECT_DOUBLE_EQ(layout->blockBoundingRect(block(f, 11)).top(), layout->blockBoundingRect(closing).bottom());
}

TEST(EditorLayout, InlineBoxesSpanTheVisibleGlyphs)
{
    EditorLayoutFixture f;
    f.setPlain(QStringLiteral("see `code` here"));
    hide(f.store(), {4, 1});
    hide(f.store(), {9, 1});
    const QFontMetricsF metrics(EditorLayoutFixture::body());
    const QList<QRectF> boxes = f.layout().inlineBackgroundBoxes({4, 6});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_NEAR(boxes[0].left(), f.x(5) - 3, 0.01);
    EXPECT_NEAR(boxes[0].right(), f.x(9) + 3, 0.01);
    const auto line = f.layout().lineFragment(5);
    EXPECT_NEAR(boxes[0].top(), line->baseline - metrics.ascent() - 1, 0.01);
    EXPECT_NEAR(boxes[0].height(), metrics.ascent() + metrics.descent() + 2, 0.01);

    EXPECT_TRUE(f.layout().inlineBackgroundBoxes({4, 0}).isEmpty());
    EXPECT_TRUE(f.layout().inlineBackgroundBoxes({10, 100}).isEmpty());
    EXPECT_TRUE(f.layout().inlineBackgroundBoxes({4, 1}).isEmpty()); // hidden glyphs only
    EXPECT_FALSE(VarneInlineDecoration::box(3, 3, 10, 12, -3));
    EXPECT_EQ(VarneInlineDecoration::box(3, 5, 10, 12, -3), QRectF(0, -3, 8, 17));
}

TEST(EditorLayout, InlineBoxesOfAWrappedRun)
{
    EditorLayoutFixture f;
    const QString text = QStringLiteral("==one two three four five six seven eight nine ten==");
    f.setPlain(text);
    hide(f.store(), {0, 2});
    hide(f.store(), {text.size() - 2, 2});
    f.layout().setContainerWidth(200);
    const auto lines = f.layout().lineFragments({0, text.size()});
    ASSERT_GE(lines.size(), 2);
    const QList<QRectF> boxes = f.layout().inlineBackgroundBoxes({0, text.size()});
    ASSERT_EQ(boxes.size(), lines.size());
    // The first box ends at its line's last letter, before the trailing space.
    const qsizetype space = lines[0].characters.end() - 1;
    ASSERT_EQ(text[space], u' ');
    EXPECT_NEAR(boxes[0].right(), f.x(space) + 3, 0.01);
    EXPECT_NEAR(boxes[1].left(), f.x(lines[1].characters.location) - 3, 0.01);
    // A run that ends with its line's visible glyphs ends at the used rect.
    const QList<QRectF> last = f.layout().inlineBackgroundBoxes({lines.last().characters.location, text.size() - 2 - lines.last().characters.location});
    ASSERT_EQ(last.size(), 1);
    EXPECT_NEAR(last[0].right(), f.x(text.size() - 2) + 3, 0.01);
}

// Layout after edits equals a fresh layout of the same styled text.
TEST(EditorLayout, IncrementalRelayoutMatchesAFreshLayout)
{
    EditorLayoutFixture f;
    f.setMarkdown(QStringLiteral("# Title\n\nSome **bold** text[^1] and `code`.\n\n- one\n- two\n\n> quote\n\n"
                                 "| a | b |\n|---|---|\n| 1 | 2 |\n\n[^1]: Note.\n"));
    struct Edit {
        TextRange range;
        QString text;
        bool atEnd = false; // at the end of the text as the edits before left it
    };
    const QList<Edit> edits = {{{10, 0}, QStringLiteral("x")},        {{0, 0}, QStringLiteral("Intro\n\n")},
                               {{20, 5}, QString()},                   {{30, 0}, QStringLiteral("\n\n## New\n")},
                               {{0, 0}, QStringLiteral("\ntail"), true}};
    for (const Edit &e : edits) {
        const TextRange range{e.atEnd ? f.edit->text().size() : std::min(e.range.location, f.edit->text().size()), 0};
        ASSERT_TRUE(f.edit->replace({range.location, std::min(e.range.length, f.edit->text().size() - range.location)},
                                              e.text));
        f.restyle();
        if (e.atEnd) {
            ASSERT_TRUE(f.edit->text().endsWith(u"\ntail"));
        }
        EditorLayoutFixture fresh;
        fresh.setMarkdown(f.edit->text());
        ASSERT_EQ(fresh.edit->text(), f.edit->text());
        const qsizetype length = f.edit->text().size();
        EXPECT_EQ(f.layout().lineFragments({0, length + 1}), fresh.layout().lineFragments({0, length + 1}));
        EXPECT_EQ(f.layout().documentSize(), fresh.layout().documentSize());
        for (qsizetype p = 0; p <= length; ++p)
            ASSERT_NEAR(f.x(p), fresh.x(p), 1e-6) << p;
    }
}

TEST(EditorLayout, ContainerIsCentredInThePage)
{
    EditorLayoutFixture f(QSize(900, 300));
    f.setPlain(QStringLiteral("text"));
    const double page = f.edit->document()->pageSize().width();
    EXPECT_DOUBLE_EQ(f.layout().containerOrigin().x(), std::floor((page - 512) / 2));
    EXPECT_NEAR(f.caretX(0), f.layout().containerOrigin().x() + padding, 0.01);
    // Narrower than the container: it starts at the left and the document is as wide as it.
    f.edit->resize(300, 300);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(f.layout().containerOrigin().x(), 0);
    EXPECT_GE(f.layout().documentSize().width(), 512);
}

TEST(EditorLayout, WavyUnderlineZigZag)
{
    const QPainterPath path = EditorLayoutManager::wavyUnderline(10, 15, 20);
    ASSERT_EQ(path.elementCount(), 4);
    const QList<QPointF> expected = {{10, 20}, {12, 21.4}, {14, 20}, {15, 21.4}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(QPointF(path.elementAt(i)), expected[i]) << i;
}

TEST(EditorLayout, FirstLaidOutGlyphSkipsHiddenMarkersWithinItsParagraph)
{
    EditorLayoutFixture f;
    f.setPlain(QStringLiteral("- a\n```\nb"));
    hide(f.store(), {0, 2});
    hide(f.store(), {4, 4}); // a fence hidden to its end, line end included
    EXPECT_EQ(f.layout().firstLaidOutGlyph(0), 2);
    EXPECT_EQ(f.layout().firstLaidOutGlyph(2), 2);
    EXPECT_EQ(f.layout().firstLaidOutGlyph(4), 7); // the paragraph's last glyph, hidden or not
    f.layout().setHidesMarkers(false);
    EXPECT_EQ(f.layout().firstLaidOutGlyph(0), 0);
}

// A long text is laid out where it is asked about first; the rest waits with estimated heights
// and, laid out later in any order, ends where a layout of everything at once puts it.
TEST(EditorLayout, LaysOutWhatIsAskedForFirstAndEndsWhereAWholeLayoutDoes)
{
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("Paragraph %1 with some words that wrap when the line is narrow enough.\n\n").arg(i);
    EditorLayoutFixture lazy;
    lazy.edit->setText(text);
    EditorLayoutManager &layout = lazy.layout();
    const qsizetype last = text.lastIndexOf(u"Paragraph");
    ASSERT_TRUE(layout.lineFragment(0));
    EXPECT_FALSE(layout.isFullyLaidOut());
    // Out of order: the end, then the middle, then everything.
    const auto end = layout.lineFragment(last);
    const auto middle = layout.lineFragment(text.size() / 2);
    ASSERT_TRUE(end && middle);
    layout.ensureLayout();
    EXPECT_TRUE(layout.isFullyLaidOut());

    EditorLayoutFixture whole;
    whole.edit->setText(text);
    whole.layout().ensureLayout();
    for (const qsizetype at : {qsizetype(0), text.size() / 3, text.size() / 2, last}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(layout.lineFragment(at), whole.layout().lineFragment(at));
    }
    EXPECT_EQ(layout.documentSize(), whole.layout().documentSize());
    EXPECT_EQ(layout.hitTest(layout.caretRect(last).center(), Qt::FuzzyHit),
              whole.layout().hitTest(whole.layout().caretRect(last).center(), Qt::FuzzyHit));
}

// Blocks far from what is drawn are only measured (no layout of their own is kept for them, and
// only their heights): their heights and lines are those of the block's own layout, so the
// document is as tall, a click far down lands where it would, and scrolling to the end and back
// draws the same pictures (a code block whose fence lies far above included) as an editor whose
// every block was laid out for real.
TEST(EditorLayout, BlocksMeasuredAwayFromTheViewMatchTheirOwnLayout)
{
    QString text;
    const auto part = [](int i) {
        return QStringLiteral("# Part %1\n\nSome **bold** words[^1] and `code` in a paragraph long enough to wrap "
                              "over more than one line of the column.\n\n- one\n- two *three*\n\n> quoted\n\n"
                              "| a | b |\n|---|---|\n| %1 | 2 |\n\n")
            .arg(i);
    };
    for (int i = 0; i < 160; ++i)
        text += part(i);
    text += QStringLiteral("```\n") + QStringLiteral("let x = 1\n").repeated(400) + QStringLiteral("```\n\n");
    text += part(160) + QStringLiteral("[^1]: The note.\n");
    const qsizetype length = text.size();
    const auto bottom = [](EditorLayoutFixture &f) {
        f.edit->verticalScrollBar()->setValue(f.edit->verticalScrollBar()->maximum());
        return f.grab();
    };

    EditorLayoutFixture real;
    real.setMarkdown(text);
    real.edit->setReadOnly(true);
    const QList<EditorLayoutManager::LineFragment> lines = real.layout().lineFragments({0, length + 1});
    const QSizeF size = real.layout().documentSize();
    const qsizetype far = text.lastIndexOf(u"quoted") + 3;
    const QPointF farPoint = real.layout().caretRect(far).center();
    const QImage realEnd = bottom(real);

    EditorLayoutFixture measured;
    measured.setMarkdown(text);
    measured.edit->setReadOnly(true); // no blinking caret in the pictures
    const QImage top = measured.grab();
    measured.layout().ensureLayout();
    ASSERT_TRUE(measured.layout().isFullyLaidOut());
    EXPECT_EQ(measured.layout().documentSize(), size);
    EXPECT_EQ(measured.layout().hitTest(farPoint, Qt::FuzzyHit), far);
    EXPECT_EQ(bottom(measured), realEnd);
    measured.edit->verticalScrollBar()->setValue(0);
    EXPECT_EQ(measured.grab(), top);
    EXPECT_EQ(measured.layout().lineFragments({0, length + 1}), lines);
    EXPECT_EQ(measured.layout().documentSize(), size);
}

// Long runs without a break opportunity are wrapped by another road; the lines are the ones the
// word rule gives, styled or not, with the run limit far below the runs so every road is taken.
TEST(EditorLayout, LongUnbrokenRunsWrapToTheSameLines)
{
    const QStringList texts = {
        QString(900, u'x'),
        QStringLiteral("a b ") + QString(700, u'y') + QStringLiteral(" c d-e ") + QString(300, u'z') + QStringLiteral(" f"),
        QStringLiteral("*a**b***").repeated(90),
        QStringLiteral("==a").repeated(200),
        QStringLiteral("word ").repeated(150),
        QString(400, u'x') + u'\u00a0' + QString(400, u'y') + QStringLiteral("\u200b") + QString(300, u'z'),
        QStringLiteral("e\u0301\u0302").repeated(200) + QStringLiteral("\U0001F600").repeated(100),
        QStringLiteral("see[^1]") + QString(600, u'q') + QStringLiteral("[^1]tail\n\n[^1]: Note."),
        QStringLiteral("**") + QString(500, u'w') + QStringLiteral("**") + QString(400, u'v'),
    };
    for (const QString &text : texts) {
        EditorLayoutFixture whole;
        whole.layout().setUnbrokenRunLimit(INT_MAX);
        whole.setMarkdown(text);
        EditorLayoutFixture runs;
        runs.layout().setUnbrokenRunLimit(1);
        runs.setMarkdown(text);
        const qsizetype length = text.size();
        const auto lines = whole.layout().lineFragments({0, length + 1});
        EXPECT_GT(lines.size(), 3) << text.left(20).toStdString();
        EXPECT_EQ(runs.layout().lineFragments({0, length + 1}), lines) << text.left(20).toStdString();
        for (qsizetype p = 0; p <= length; p += 7)
            ASSERT_NEAR(runs.x(p), whole.x(p), 1e-6) << text.left(20).toStdString() << " at " << p;
        // Hit testing inside the run lands where the caret is drawn.
        for (qsizetype p = 0; p < length; p += 97) {
            const auto fragment = runs.layout().lineFragment(p);
            ASSERT_TRUE(fragment);
            const QPointF point = runs.layout().containerOrigin() + QPointF(runs.x(p) + 0.01, fragment->rect.center().y());
            EXPECT_EQ(runs.layout().hitTest(point, Qt::FuzzyHit), runs.layout().hitTest(point - runs.layout().containerOrigin() + whole.layout().containerOrigin(), Qt::FuzzyHit));
        }
    }
}

namespace {

// The lines of the whole text, one after another without a gap, each character on one line
// and the caret's x and the hit test agreeing within every line.
void expectConsistentLines(EditorLayoutFixture &f, const std::string &label)
{
    const qsizetype length = f.edit->text().size();
    const auto lines = f.layout().lineFragments({0, length + 1});
    ASSERT_FALSE(lines.isEmpty()) << label;
    qsizetype next = 0;
    double bottom = lines.first().rect.top();
    for (const auto &line : lines) {
        EXPECT_EQ(line.characters.location, next) << label;
        EXPECT_NEAR(line.rect.top(), bottom, 1e-6) << label;
        next = line.characters.end();
        bottom = line.rect.bottom();
    }
    EXPECT_GE(next, length) << label;
    EXPECT_NEAR(f.layout().documentSize().height(), f.layout().containerOrigin().y() + bottom, 1e-6) << label;
    for (qsizetype p = 0; p < length; p += 13) {
        const auto fragment = f.layout().lineFragment(p);
        ASSERT_TRUE(fragment) << label << " at " << p;
        EXPECT_TRUE(fragment->characters.contains(p)) << label << " at " << p;
        const QChar c = f.edit->text()[p];
        if (fragment->rect.height() <= 0 || c.isMark() || c.isLowSurrogate())
            continue; // all hidden, or inside a character: no caret place
        const QRectF caret = f.layout().caretRect(p);
        EXPECT_NEAR(caret.top(), f.layout().containerOrigin().y() + fragment->rect.top(), 1e-6) << label << " at " << p;
        // The hit test at the caret lands on its line, on a position drawn at the same x.
        const int hit = f.layout().hitTest(caret.topLeft() + QPointF(0.01, caret.height() / 2), Qt::FuzzyHit);
        EXPECT_GE(hit, fragment->characters.location) << label << " at " << p;
        EXPECT_LE(hit, fragment->characters.end()) << label << " at " << p;
        if (hit < fragment->characters.end()) {
            EXPECT_NEAR(f.x(hit), f.x(p), 1e-6) << label << " at " << p << " hit " << hit;
        }
    }
}

} // namespace

// A paragraph laid out in pieces wraps as it does whole: a piece ends where a line starts. Typed
// into, a piece reads on into the next ones, so lines fall as they would whole where they meet a
// piece's start again (words of many lengths); where they never do (a text that repeats), a line
// still never ends inside a word.
TEST(EditorLayout, PiecesWrapAsTheWholeParagraph)
{
    QString words;
    for (int i = 0; words.size() < 3000; ++i)
        words += QStringLiteral("w") + QString(1 + (i * 7) % 9, u'o') + (i % 5 == 0 ? QStringLiteral(" *em* ") : QStringLiteral(" "));
    const QStringList texts = {words, QStringLiteral("**bold** and plain words ").repeated(120)};
    for (const QString &text : texts) {
        const std::string label = text.left(12).toStdString();
        EditorLayoutFixture whole;
        whole.layout().setPieceLength(1 << 20);
        EditorLayoutFixture pieced;
        pieced.layout().setPieceLength(200);
        const auto starts = [](EditorLayoutFixture &f) {
            QList<qsizetype> found;
            for (const EditorLayoutManager::LineFragment &line : f.layout().lineFragments({0, f.edit->text().size()}))
                found.append(line.characters.location);
            return found;
        };
        for (EditorLayoutFixture *f : {&whole, &pieced}) {
            f->setMarkdown(text);
            f->restyle();
        }
        ASSERT_TRUE(pieced.layout().isPieced(0));
        ASSERT_FALSE(whole.layout().isPieced(0));
        ASSERT_GT(starts(whole).size(), 30);
        EXPECT_EQ(starts(pieced), starts(whole)) << label;

        // Where lines started before the edits, moved with the text.
        QSet<qsizetype> earlier;
        for (const qsizetype at : {text.size() / 2, text.size() / 3 + 1, qsizetype(7)}) {
            QSet<qsizetype> moved;
            const QList<qsizetype> before = starts(whole);
            for (const qsizetype start : earlier + QSet<qsizetype>(before.begin(), before.end()))
                moved.insert(start > at ? start + 2 : start);
            earlier = moved;
            for (EditorLayoutFixture *f : {&whole, &pieced}) {
                ASSERT_TRUE(f->edit->replace({at, 0}, QStringLiteral("kk")));
                f->restyle();
            }
            const QList<qsizetype> shown = starts(pieced);
            const QList<qsizetype> wrapped = starts(whole);
            if (text == words) {
                EXPECT_EQ(shown, wrapped) << label;
            } else {
                // No word is split: a line starts after white space or where lines started
                // before the edits.
                const QString now = pieced.edit->text();
                for (const qsizetype start : shown)
                    EXPECT_TRUE(now[start - 1].isSpace() || wrapped.contains(start) || earlier.contains(start))
                        << label << " line at " << start;
            }
            expectConsistentLines(pieced, label + " typed");
        }
    }
}

// The lines a query asks for in a paragraph of many lines are found by search: they are those of
// all its lines that touch the range (an empty range: the line holding it, or ending at it).
TEST(EditorLayout, LineFragmentsOfARangeAreTheLinesTouchingIt)
{
    EditorLayoutFixture f;
    f.layout().setPieceLength(120);
    f.setMarkdown(QStringLiteral("==a").repeated(1200) + QStringLiteral("\n\nnext words here\n"));
    f.restyle();
    ASSERT_TRUE(f.layout().isPieced(0));
    const qsizetype length = f.edit->text().size();
    const QList<EditorLayoutManager::LineFragment> all = f.layout().lineFragments({0, length});
    ASSERT_GT(all.size(), 10);
    for (qsizetype location = 0; location <= length; location += 7) {
        for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(40)}) {
            const TextRange range{location, std::min(size, length - location)};
            QList<TextRange> expected;
            for (const EditorLayoutManager::LineFragment &line : all) {
                const bool touches = range.length > 0 ? line.characters.intersection(range).has_value()
                                                      : line.characters.contains(range.location)
                                                            || line.characters.end() == range.location;
                if (touches)
                    expected.append(line.characters);
            }
            QList<TextRange> found;
            for (const EditorLayoutManager::LineFragment &line : f.layout().lineFragments(range))
                found.append(line.characters);
            // An empty range at a line's end may also be given the line after it.
            if (range.length == 0 && found.size() == 1 && expected.size() == 2)
                expected.removeIf([&](const TextRange &line) { return !(line == found.front()); });
            EXPECT_EQ(found, expected) << "at " << location << " length " << range.length;
        }
    }
}

// A long paragraph is laid out in pieces: its lines cover it in order, the caret, hit testing
// and line queries agree inside it, and an edit inside it keeps all of that.
TEST(EditorLayout, LongParagraphsLaidOutInPieces)
{
    const QStringList texts = {
        QString(1500, u'*'),
        QStringLiteral("word ").repeated(300),
        QStringLiteral("*a**b***").repeated(150),
        QStringLiteral("==a").repeated(400) + QStringLiteral("\n\nnext paragraph\n") + QString(900, u'x'),
        QStringLiteral("e\u0301").repeated(300) + QStringLiteral("\U0001F600").repeated(200),
    };
    for (const QString &text : texts) {
        const std::string label = text.left(12).toStdString();
        EditorLayoutFixture f;
        f.layout().setPieceLength(100);
        f.setMarkdown(text);
        EXPECT_EQ(f.edit->text(), text);
        expectConsistentLines(f, label);

        // Typing inside a piece, at a piece's end and deleting across pieces.
        const qsizetype middle = text.size() / 2;
        ASSERT_TRUE(f.edit->replace({middle, 0}, QStringLiteral("k")));
        f.restyle();
        expectConsistentLines(f, label + " typed");
        ASSERT_TRUE(f.edit->replace({100, 150}, QString()));
        f.restyle();
        expectConsistentLines(f, label + " deleted");
        QString expected = text;
        expected.insert(middle, u'k');
        expected.remove(100, 150);
        EXPECT_EQ(f.edit->text(), expected);

    }
}

// An edit or a restyle inside a long paragraph redraws it from the line before the change only:
// everything drawn outside what it asks to redraw is as a whole new drawing shows it.
TEST(EditorLayout, AChangeInALongParagraphRedrawsAllItChanges)
{
    enum class Change { typed, typedMark, deletedAtLineStart, typedAtLineStart, recoloured };
    const struct {
        QString text;
        Change change;
    } cases[] = {
        {QStringLiteral("word ").repeated(400), Change::typed},
        {QStringLiteral("word ").repeated(400), Change::typedAtLineStart},
        {QStringLiteral("word ").repeated(400), Change::deletedAtLineStart},
        {QStringLiteral("word ").repeated(400), Change::typedMark},
        {QString(2000, u'='), Change::typed},
        {QStringLiteral("==a").repeated(700), Change::typed},
        {QStringLiteral("==a").repeated(700), Change::typedAtLineStart},
        {QStringLiteral("==a").repeated(700), Change::recoloured},
    };
    for (const auto &c : cases) {
        const std::string label = c.text.left(8).toStdString() + " " + std::to_string(int(c.change));
        EditorLayoutFixture f(QSize(500, 400));
        f.layout().setPieceLength(120);
        f.setMarkdown(c.text);
        f.edit->clearFocus();
        ASSERT_TRUE(f.layout().isPieced(0)) << label;
        const QList<EditorLayoutManager::LineFragment> lines = f.layout().lineFragments({0, f.edit->text().size()});
        ASSERT_GT(lines.size(), 12) << label;
        // A line in the middle of the page.
        const qsizetype lineStart = lines[8].characters.location;
        const QImage before = f.grab();
        QList<QRectF> redrawn;
        const QMetaObject::Connection watch = QObject::connect(
            &f.layout(), &QAbstractTextDocumentLayout::update, [&](const QRectF &rect) { redrawn.append(rect); });
        switch (c.change) {
        case Change::typed:
            ASSERT_TRUE(f.edit->replace({lineStart + 3, 0}, QStringLiteral("k")));
            break;
        case Change::typedAtLineStart:
            ASSERT_TRUE(f.edit->replace({lineStart, 0}, QStringLiteral("W")));
            break;
        case Change::typedMark:
            // A combining mark joins the character before it, which ends the line before.
            ASSERT_TRUE(f.edit->replace({lineStart, 0}, QStringLiteral("\u0301")));
            break;
        case Change::deletedAtLineStart:
            ASSERT_TRUE(f.edit->replace({lineStart, 1}, QString()));
            break;
        case Change::recoloured:
            f.store().addAttribute(AttributeKey::foregroundColor, QColor(Qt::red), {lineStart + 1, 4});
            break;
        }
        const QImage after = f.grab();
        QObject::disconnect(watch);
        ASSERT_EQ(before.size(), after.size());
        const double scroll = f.edit->verticalScrollBar()->value();
        QRegion region;
        for (const QRectF &rect : redrawn)
            region += rect.translated(0, -scroll).toAlignedRect().intersected(QRect(QPoint(), after.size()));
        // Only part of the page is redrawn.
        EXPECT_GT(region.boundingRect().top(), 0) << label;
        int differing = 0;
        for (int y = 0; y < after.height(); ++y) {
            for (int x = 0; x < after.width(); ++x) {
                if (!region.contains(QPoint(x, y)) && before.pixel(x, y) != after.pixel(x, y))
                    ++differing;
            }
        }
        EXPECT_EQ(differing, 0) << label;
    }
}
