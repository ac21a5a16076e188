#include "TolmEditorFixture.h"

#include "Tolm/Editor/TolmBlockPictures.h"

#include "VarneEditorKit/BlockImages/BlockImages.h"
#include "VarneEditorKit/Styling/BookParagraphs.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"
#include "VarneEditorKit/TextView/LineNumberGutter.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "VarneCore/Markdown/HighlightColour.h"

#include "Themes/Appearance.h"
#include "Themes/PlatformFonts.h"

#include "Platform/FontPoints.h"
#include "TestSupport.h"

#include <QDir>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cmath>

#include <QFontInfo>

#include <gtest/gtest.h>

namespace {

bool hidden(AttributeStore &store, qsizetype at)
{
    return store.has(TextAttributeKey::varneHiddenMarker, at);
}

// Counts the attribute changes the store reports from now on.
struct StoreChangeCounter {
    AttributeStore &store;
    int changes = 0;
    explicit StoreChangeCounter(AttributeStore &store) : store(store)
    {
        auto previous = store.onChange;
        store.onChange = [this, previous](const AttributeStore::Change &change) {
            ++changes;
            if (previous)
                previous(change);
        };
    }
};

} // namespace

// Every edit reaches the document at once; new inputs from the window change nothing in the text.
TEST(EditorHost, TypingWritesIntoTheDocumentAndNewInputsKeepTheText)
{
    TolmEditorFixture f(QStringLiteral("One"));
    int typed = 0;
    f.inputs.onTyping = [&] { ++typed; };
    f.update();
    f.caret(3);
    f.type(QStringLiteral("ab"));
    EXPECT_EQ(f.document.text(), QStringLiteral("Oneab"));
    EXPECT_EQ(f.pushes(), 2);
    EXPECT_EQ(typed, 2);
    f.update();
    EXPECT_EQ(f.text(), QStringLiteral("Oneab"));
    EXPECT_EQ(f.selection(), (TextRange{5, 0}));
    EXPECT_TRUE(f.view().document()->isUndoAvailable());
    EXPECT_EQ(f.pushes(), 2);
}

TEST(EditorHost, ATextSetFromOutsideIsReloadedWithTheCaretClamped)
{
    TolmEditorFixture f(QStringLiteral("A longer first text"));
    f.caret(15);
    f.document.setText(QStringLiteral("Short"));
    EXPECT_EQ(f.text(), QStringLiteral("Short"));
    EXPECT_EQ(f.selection(), (TextRange{5, 0}));
    EXPECT_EQ(f.pushes(), 0);

    // A view showing the end of a tall text still shows it after a reload.
    QString tall;
    for (int i = 0; i < 200; ++i)
        tall += QStringLiteral("Line %1\n\n").arg(i);
    f.document.setText(tall);
    QScrollBar *bar = f.view().verticalScrollBar();
    bar->setValue(bar->maximum());
    f.document.setText(tall + QStringLiteral("More\n\nAnd more\n\n"));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_GT(bar->maximum(), 0);
}

// A text from outside (another program's version) is one undoable edit where the view takes
// edits; in Read mode, where it takes none, it is reloaded whole and the document gets it all the
// same.
TEST(EditorHost, AnOutsideTextIsAnUndoableEditOrAWholeReload)
{
    TolmEditorFixture f(QStringLiteral("One two three"));
    f.editor->replaceText(QStringLiteral("One two three four"), QStringLiteral("Reload"));
    EXPECT_EQ(f.text(), QStringLiteral("One two three four"));
    EXPECT_EQ(f.document.text(), f.text());
    EXPECT_EQ(f.view().undoActionName(), QStringLiteral("Reload"));
    EXPECT_EQ(f.pushes(), 1);

    TolmEditorFixture read(QStringLiteral("One two three"), EditorViewMode::read);
    read.caret(8);
    read.editor->replaceText(QStringLiteral("One two"), QStringLiteral("Reload"));
    EXPECT_EQ(read.text(), QStringLiteral("One two"));
    EXPECT_EQ(read.document.text(), read.text());
    EXPECT_TRUE(read.document.isEdited());
    EXPECT_FALSE(read.view().document()->isUndoAvailable());
    EXPECT_LE(read.selection().end(), read.text().size());
}

// Opening and reloading put the caret in place once: the selection's followers (writing aids,
// focus, typewriter, block format) hear of it once, not of the caret's way through the text end.
TEST(EditorHost, OpenAndReloadReportTheCaretOnce)
{
    TolmEditorFixture f(QStringLiteral("One two three"));
    EXPECT_EQ(f.selection(), (TextRange{0, 0}));

    int reports = 0;
    f.view().setFormattingReport([&](TolmTextView &, const std::optional<BlockFormat> &) { ++reports; });
    f.caret(4);
    reports = 0;
    f.document.setText(QStringLiteral("One two three four"));
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(f.selection(), (TextRange{4, 0}));
}

TEST(EditorHost, FontSizeIsClamped)
{
    TolmEditorFixture f;
    f.inputs.fontSize = 10;
    f.update();
    EXPECT_EQ(f.coordinator().look().fontSize, 13);
    f.inputs.fontSize = 40;
    f.update();
    EXPECT_EQ(f.coordinator().look().fontSize, 32);
    EXPECT_EQ(FontPoints::points(f.coordinator().bodyFont()), 32);
}

// The text column by measure and width: a 1000-point view at 15 points in a face of width factor
// 1, then a 400-point view, then one narrower than 168 points.
TEST(EditorHost, TextColumnFollowsMeasureAndWidth)
{
    struct Case {
        int width;
        TolmMeasure measure;
        double column;
        double inset;
    };
    const QList<Case> cases = {
        {1000, TolmMeasure::narrow, 407, 296.5}, {1000, TolmMeasure::normal, 512, 244},
        {1000, TolmMeasure::wide, 663, 168.5},   {1000, TolmMeasure::full, 952, 24},
        {400, TolmMeasure::normal, 352, 24},     {150, TolmMeasure::normal, 120, 24},
    };
    TolmEditorFixture f;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        f.editor->resize(c.width, 500);
        f.inputs.measureWidth = c.measure;
        f.update();
        ASSERT_EQ(f.view().viewport()->width(), c.width);
        EXPECT_EQ(f.layout().containerWidth(), c.column);
        EXPECT_EQ(f.layout().containerInset(), QSizeF(c.inset, 60));
    }
}

TEST(EditorHost, WriteModeHidesMarkersAndStylesHeadings)
{
    TolmEditorFixture f(QStringLiteral("# Title\n\nSome **bold** text.\n"));
    AttributeStore &store = f.store();
    EXPECT_TRUE(hidden(store, 0));
    EXPECT_TRUE(hidden(store, 14));
    EXPECT_FALSE(hidden(store, 16));
    EXPECT_GT(FontPoints::points(*store.font(3)), 15);
    EXPECT_TRUE(f.layout().hidesMarkers());
    EXPECT_TRUE(f.view().hidesMarks());
    EXPECT_TRUE(f.view().isEditable());
}

TEST(EditorHost, SourceModeIsPlainMonospacedText)
{
    TolmEditorFixture f(QStringLiteral("# Title\n\n- **bold**\n"), EditorViewMode::source);
    AttributeStore &store = f.store();
    const QFont mono = f.coordinator().bodyFont();
    EXPECT_EQ(store.runs().size(), 1u);
    EXPECT_EQ(*store.font(0), mono);
    EXPECT_EQ(*store.color(AttributeKey::foregroundColor, 0), TolmTheme(TolmTheme::paper).palette().ink);
    EXPECT_EQ(store.paragraphStyle(0)->lineSpacing, 6);
    EXPECT_FALSE(hidden(store, 0));
    EXPECT_FALSE(f.layout().hidesMarkers());
    EXPECT_FALSE(f.view().hidesMarks());
    EXPECT_TRUE(f.view().isEditable());
    EXPECT_FALSE(f.view().copiesRichText());
}

TEST(EditorHost, ShownSyntaxStylesMarkersWithoutHidingThem)
{
    TolmEditorFixture f(QStringLiteral("- item\n\n> quote\n\n**bold**\n"));
    f.inputs.showsSyntax = true;
    f.update();
    AttributeStore &store = f.store();
    for (qsizetype i = 0; i < f.text().size(); ++i)
        EXPECT_FALSE(hidden(store, i)) << i;
    EXPECT_FALSE(store.has(TextAttributeKey::varneListGlyph, 0));
    EXPECT_FALSE(store.has(TextAttributeKey::varneQuoteBar, 8));
    EXPECT_GT(store.font(18)->weight(), QFont::Normal);
    EXPECT_FALSE(f.layout().hidesMarkers());
}

TEST(EditorHost, FrontMatterIsSmallMonospacedAndNeverParsed)
{
    const QString text = QStringLiteral("---\ntitle: # not a heading\n---\n\n# Heading\n");
    TolmEditorFixture f(text);
    AttributeStore &store = f.store();
    const qsizetype hash = text.indexOf(u'#');
    EXPECT_FALSE(hidden(store, hash));
    EXPECT_EQ(FontPoints::points(*store.font(hash)), 13);
    EXPECT_EQ(store.font(hash)->family(), PlatformFonts::monospacedSystemFont(13).family());
    EXPECT_EQ(*store.color(AttributeKey::foregroundColor, hash), TolmTheme(TolmTheme::paper).palette().secondary);
    EXPECT_TRUE(hidden(store, text.lastIndexOf(u'#')));
}

// A pass over an unchanged text and style changes nothing; a new highlight colour restyles all.
TEST(EditorHost, RepeatedPassesAreFreeAndTheHighlightColourRestyles)
{
    const QString text = QStringLiteral("Some ==marked== words.\n\nAnother paragraph.\n");
    TolmEditorFixture f(text);
    StoreChangeCounter counter(f.store());
    f.coordinator().highlight();
    f.update();
    EXPECT_EQ(counter.changes, 0);

    const qsizetype marked = text.indexOf(u"marked");
    const TextAttributes yellow = f.store().attributes(marked);
    ScopedDefault blue(HighlightColour::defaultsKey, QStringLiteral("blue"));
    EXPECT_EQ(f.coordinator().lastHighlightedStyle->value<TolmEditorStyling::StyleKey>().highlightColour,
              HighlightColour::blue);
    EXPECT_NE(f.store().attributes(marked), yellow);
}

// Highlight washes take the appearance of the theme the editor is drawn in, whatever the
// application's appearance is.
TEST(EditorHost, HighlightWashesFollowTheEditorsAppearance)
{
    const std::optional<Appearance> saved = AppearanceScope::application();
    const auto restore = qScopeGuard([saved] { AppearanceScope::setApplication(saved); });
    const QString red = QString::fromUcs4(U"\U0001F534");
    struct Case {
        TolmTheme theme;
        Appearance application;
        QString text;
        QColor wash;
    };
    const Case cases[] = {
        {TolmTheme::black, Appearance::light, QStringLiteral("==marked=="), QColor::fromRgbF(1, 208 / 255.f, 0, 0.30f)},
        {TolmTheme::black, Appearance::light, QStringLiteral("==") + red + QStringLiteral("marked=="),
         QColor::fromRgbF(251 / 255.f, 70 / 255.f, 76 / 255.f, 0.30f)},
        {TolmTheme::paper, Appearance::dark, QStringLiteral("==marked=="), QColor::fromRgbF(1, 208 / 255.f, 0, 0.40f)},
        {TolmTheme::paper, Appearance::dark, QStringLiteral("==") + red + QStringLiteral("marked=="),
         QColor::fromRgbF(233 / 255.f, 49 / 255.f, 71 / 255.f, 0.22f)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " in " + c.theme.rawValue().toStdString());
        AppearanceScope::setApplication(c.application);
        TolmEditorFixture f(c.text);
        f.inputs.theme = c.theme;
        f.update();
        const QVariant wash = f.store().attribute(TextAttributeKey::varneInlineBackground, c.text.indexOf(u"marked"));
        EXPECT_EQ(wash.value<QColor>(), c.wash) << wash.value<QColor>().name(QColor::HexArgb).toStdString();
    }
}

// Table columns line up whatever fonts their cells are drawn in: bold, italic or code inside a
// cell moves no later column. Each row's second column starts where the header's does.
TEST(EditorHost, TableColumnsLineUpWithStyledCells)
{
    const QString tables[] = {
        QStringLiteral("| a | b |\n|---|---|\n| **a wide run of bold** | x |\n| plain | y |\n"),
        QStringLiteral("| *an italic header* | b |\n|---|---|\n| a plain body cell | x |\n"),
        QStringLiteral("| a | b |\n|---|---|\n| `some code here` and text | x |\n| **bold** and *italic* | y |\n"),
    };
    for (const QString &table : tables) {
        SCOPED_TRACE(table.toStdString());
        TolmEditorFixture f(QStringLiteral("Text.\n\n") + table);
        const QString text = f.text();
        const auto secondCellLeft = [&](qsizetype lineStart) {
            const qsizetype pipe = text.indexOf(u'|', text.indexOf(u'|', lineStart) + 1);
            qsizetype cell = pipe + 1;
            while (text[cell] == u' ')
                ++cell;
            return f.layout().boundingRect({cell, 1}).left();
        };
        const qsizetype header = text.indexOf(u'|');
        const double column = secondCellLeft(header);
        qsizetype line = text.indexOf(u'\n', text.indexOf(u'\n', header) + 1) + 1;
        for (; line < text.size() && text[line] == u'|'; line = text.indexOf(u'\n', line) + 1)
            EXPECT_NEAR(secondCellLeft(line), column, 0.5) << text.mid(line, text.indexOf(u'\n', line) - line).toStdString();
    }
}

TEST(EditorHost, BookParagraphsIndentTheNextParagraphAtTheEnd)
{
    TolmEditorFixture f(QStringLiteral("First paragraph of prose.\n"));
    f.inputs.bookParagraphs = true;
    f.update();
    f.caret(f.text().size());
    const double indent = BookParagraphs::indent(f.text().size(), f.text(), f.coordinator().bodyFont());
    EXPECT_GT(indent, 0);
    const auto style = f.view().typingAttributes.value(AttributeKey::paragraphStyle).value<ParagraphStyle>();
    EXPECT_EQ(style.firstLineHeadIndent, indent);
    EXPECT_EQ(style.lineSpacing, 6);

    f.caret(3);
    f.view().typingAttributes.clear();
    f.coordinator().alignTypingIndent(f.text());
    EXPECT_TRUE(f.view().typingAttributes.isEmpty());
}

TEST(EditorHost, ClickedLinksOpenWhenTheyAreAddresses)
{
    TolmEditorFixture f;
    QList<QUrl> opened;
    f.coordinator().setOpenLink([&](const QUrl &url) { opened.append(url); });
    EXPECT_TRUE(f.coordinator().clickedOnLink(QUrl(QStringLiteral("https://example.org/a"))));
    EXPECT_TRUE(f.coordinator().clickedOnLink(QStringLiteral("mailto:a@example.org")));
    EXPECT_FALSE(f.coordinator().clickedOnLink(QStringLiteral("not a link at all")));
    EXPECT_FALSE(f.coordinator().clickedOnLink(42));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.org/a")),
                                   QUrl(QStringLiteral("mailto:a@example.org"))}));
}

namespace {

// The pictures the store holds, in text order.
QList<QImage> blockPictures(TolmEditorFixture &f)
{
    QList<QImage> pictures;
    for (qsizetype i = 0; i < f.text().size(); ++i) {
        TextRange run;
        const QVariant value = f.store().attribute(TextAttributeKey::varneBlockImage, i, &run);
        if (value.metaType() == QMetaType::fromType<QImage>())
            pictures.append(value.value<QImage>());
        i = std::max(i, run.end() - 1);
    }
    return pictures;
}

} // namespace

// Diagrams are drawn on the thread pool, never by the styling pass, and appear when drawn, no
// wider than the column and with no more pixels than it shows.
TEST(EditorHost, MermaidFencesBecomePicturesOnceDrawn)
{
    QString chain = QStringLiteral("A0");
    for (int i = 1; i < 40; ++i)
        chain += QStringLiteral(" --> A%1").arg(i);
    const QString text = QStringLiteral("Text\n\n```mermaid\ngraph TD\nA-->B\n```\n\n```mermaid\ngraph LR\n") + chain
                         + QStringLiteral("\n```\n");
    TolmEditorFixture f(QStringLiteral("Text\n"));
    // The edit restyles at once; the pictures can only arrive in a later turn of the event loop.
    f.view().replace({5, 0}, text.mid(5));
    ASSERT_EQ(f.text(), text);
    EXPECT_TRUE(blockPictures(f).isEmpty());
    QList<QImage> pictures;
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        pictures = blockPictures(f);
        return pictures.size() == 2 && !f.coordinator().awaitsPictures();
    }, 60000)) << "pictures awaited " << f.coordinator().awaitsPictures();
    ASSERT_EQ(pictures.size(), 2);
    const double column = f.layout().containerWidth();
    const double shown = column - 2 * EditorLayoutManager::lineFragmentPadding;
    const double ratio = f.view().devicePixelRatioF();
    // The small one at its own size and the screen's pixel ratio; the long chain, hundreds of
    // points wider than the column, scaled down to the column's width with its proportions, and
    // no more pixels wide than the column shows.
    EXPECT_LT(pictures[0].deviceIndependentSize().width(), column);
    EXPECT_DOUBLE_EQ(pictures[0].devicePixelRatio(), std::clamp(ratio, 1.0, 4.0));
    const std::optional<QImage> whole = TolmBlockPictures::diagramPicture(
        text.mid(text.indexOf(u"graph LR"), text.lastIndexOf(u"\n```") - text.indexOf(u"graph LR")),
        FontPoints::points(f.coordinator().bodyFont()), f.inputs.theme.rawValue());
    ASSERT_TRUE(whole);
    EXPECT_GT(whole->deviceIndependentSize().width(), 2 * column);
    EXPECT_NEAR(pictures[1].deviceIndependentSize().width(), shown, 0.5);
    EXPECT_NEAR(pictures[1].deviceIndependentSize().height(),
                whole->deviceIndependentSize().height() * shown / whole->deviceIndependentSize().width(), 1);
    EXPECT_LE(pictures[1].width(), std::ceil(column * std::clamp(ratio, 1.0, 4.0)));

    // A narrower column gets the diagram drawn again to its width.
    f.editor->resize(420, 700);
    QCoreApplication::processEvents();
    const double narrower = f.layout().containerWidth() - 2 * EditorLayoutManager::lineFragmentPadding;
    ASSERT_LT(narrower, shown - 50);
    TestSupport::waitUntil([&] {
        QThreadPool::globalInstance()->waitForDone();
        return std::abs(blockPictures(f).value(1).deviceIndependentSize().width() - narrower) <= 0.5;
    });
    EXPECT_NEAR(blockPictures(f).value(1).deviceIndependentSize().width(), narrower, 0.5);
}

// A picture alone in its paragraph, copied beside the document as Insert ▸ Image or File… does,
// is shown as a block picture once read off the main thread: its text is hidden but kept exactly,
// and the layout gives its line the picture's room. Pictures inside a sentence, remote ones and
// missing files stay text.
TEST(EditorHost, PicturesAloneInTheirParagraphAreShown)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("doc.assets")));
    QImage red(160, 90, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(folder.filePath(QStringLiteral("doc.assets/a picture.png"))));

    const QString lone = QStringLiteral("![A picture](doc.assets/a%20picture.png)");
    const QString text = QStringLiteral("Intro\n\n") + lone
                         + QStringLiteral("\n\nIn a sentence ![x](doc.assets/a%20picture.png) it stays.\n\n"
                                          "![Remote](https://example.org/a.png)\n\n![Gone](doc.assets/gone.png)\n");
    TolmEditorFixture f(QStringLiteral("Intro\n"));
    f.inputs.fileURL = folder.filePath(QStringLiteral("doc.md"));
    f.update();
    f.view().replace({6, 0}, text.mid(6));
    ASSERT_EQ(f.text(), text);
    // Until every picture read has come back, the missing one's failure too.
    QList<QImage> pictures;
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        pictures = blockPictures(f);
        return !pictures.isEmpty() && !f.coordinator().awaitsPictures();
    }, 60000)) << "pictures awaited " << f.coordinator().awaitsPictures();
    ASSERT_EQ(pictures.size(), 1);
    EXPECT_EQ(pictures[0].deviceIndependentSize(), QSizeF(160, 90));
    EXPECT_EQ(f.text(), text);

    const qsizetype start = text.indexOf(lone);
    const qsizetype anchor = start + lone.size() - 1;
    EXPECT_FALSE(f.store().value<QImage>(TextAttributeKey::varneBlockImage, anchor).value_or(QImage()).isNull());
    for (qsizetype i = start; i < anchor; ++i)
        ASSERT_TRUE(hidden(f.store(), i)) << i;
    const std::optional<BlockImageSource> source = BlockImages::sourceAt(f.store(), anchor);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->kind, BlockImageSource::Kind::picture);
    EXPECT_EQ(source->target, QStringLiteral("doc.assets/a%20picture.png"));
    EXPECT_EQ(source->span, (TextRange{start, lone.size()}));
    EXPECT_FALSE(hidden(f.store(), text.indexOf(u"In a sentence ![") + 14));

    // The picture's line is at least as tall as the picture, and the picture is found where drawn.
    f.layout().ensureLayout();
    const std::optional<EditorLayoutManager::LineFragment> line = f.layout().lineFragment(anchor);
    ASSERT_TRUE(line);
    EXPECT_GE(line->rect.height(), 90);
    const QPointF inside =
        EditorViewGeometry::toViewport(f.view(), QRectF(line->rect.x() + f.layout().location(anchor).x() + 80,
                                                        line->rect.y() + line->rect.height() / 2, 0, 0))
            .topLeft();
    const std::optional<BlockImageSource> hit = BlockImages::hit(inside, f.view());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->span, source->span);
}

// Formulas become pictures through the math typesetter, display ones larger; a formula that does
// not typeset stays text.
TEST(EditorHost, FormulasBecomePictures)
{
    const QString text = QStringLiteral("Inline $x^2$ here.\n\n$$x^2$$\n\nBroken $\\frac{a}$ stays.\n");
    TolmEditorFixture f(text);
    const auto picture = [&](qsizetype spanEnd) {
        return f.store().value<QImage>(TextAttributeKey::varneBlockImage, spanEnd - 1).value_or(QImage());
    };
    const QImage inline_ = picture(text.indexOf(u"$ here"_qs) + 1);
    const QImage display = picture(text.indexOf(u"$$\n\nBroken"_qs) + 2);
    ASSERT_FALSE(inline_.isNull());
    ASSERT_FALSE(display.isNull());
    EXPECT_NEAR(display.deviceIndependentSize().width() / inline_.deviceIndependentSize().width(), 1.15, 0.1);
    const qsizetype broken = text.indexOf(u"Broken"_qs);
    for (qsizetype i = broken; i < text.size(); ++i)
        EXPECT_FALSE(f.store().has(TextAttributeKey::varneBlockImage, i)) << i;
}

// Typing in one paragraph restyles that paragraph's block group, not the others.
TEST(EditorHost, TypingRestylesOnlyTheChangedBlockGroup)
{
    TolmEditorFixture f(QStringLiteral("First *one*.\n\nSecond *two*.\n\nThird *three*.\n"));
    const qsizetype third = f.text().indexOf(u"Third");
    // Marks a character of the third paragraph; a restyle of it would reset the mark.
    f.store().addAttribute(QStringLiteral("probe"), true, {third, 1});
    f.caret(f.text().indexOf(u"Second") + 6);
    f.type(QStringLiteral(" **x**"));
    EXPECT_TRUE(f.store().has(QStringLiteral("probe"), third + 6));
    const qsizetype bold = f.text().indexOf(u"**x**");
    EXPECT_TRUE(hidden(f.store(), bold));
    EXPECT_GT(f.store().font(bold + 2)->weight(), QFont::Normal);
}

// A monospaced writing face sets its bold and italic in its own family, with real bold and
// italic styles; a proportional face keeps the system font for them.
TEST(EditorHost, MonospacedFacesKeepBoldAndItalicInTheirFamily)
{
    const QString text = QStringLiteral("Plain **bold** and *slanted* words.\n");
    const qsizetype bold = text.indexOf(u"bold"), slanted = text.indexOf(u"slanted");
    for (const TolmFace face : {TolmFace(TolmFace::duo), TolmFace(TolmFace::mono)}) {
        SCOPED_TRACE(face.rawValue().toStdString());
        TolmEditorFixture f(text);
        f.inputs.face = face;
        f.update();
        const QFont body = face.nsFont(15);
        ASSERT_TRUE(QFontInfo(body).fixedPitch());
        const std::optional<QFont> strong = f.store().font(bold);
        const std::optional<QFont> emphasis = f.store().font(slanted);
        ASSERT_TRUE(strong && emphasis);
        EXPECT_EQ(QFontInfo(*strong).family(), QFontInfo(body).family());
        EXPECT_EQ(QFontInfo(*emphasis).family(), QFontInfo(body).family());
        EXPECT_TRUE(QFontInfo(*strong).fixedPitch());
        EXPECT_GT(QFontInfo(*strong).weight(), QFont::Normal);
        EXPECT_TRUE(QFontInfo(*emphasis).italic());
    }
    // Duo's shipped stand-in is not the monospaced family that Mono takes.
    EXPECT_NE(QFontInfo(TolmFace(TolmFace::duo).nsFont(15)).family(), QFontInfo(TolmFace(TolmFace::mono).nsFont(15)).family());
    TolmEditorFixture sans(text);
    EXPECT_FALSE(QFontInfo(*sans.store().font(bold)).fixedPitch());
}

// The line-number gutter: shown only in Source mode with line numbers on, hidden without room
// beside the column, and told the text it missed while hidden.
TEST(EditorHost, GutterShowsInSourceModeAndCatchesUp)
{
    TolmEditorFixture f(QStringLiteral("one"), EditorViewMode::write, QSize(1000, 700), {.lineNumbers = true});
    LineNumberGutter *gutter = f.coordinator().gutter();
    ASSERT_TRUE(gutter);
    EXPECT_TRUE(gutter->isHidden());
    const auto append = [&](const QString &text) { f.view().replace({f.text().size(), 0}, text); };
    append(QStringLiteral("\ntwo"));
    EXPECT_TRUE(f.coordinator().gutterIsStale());
    EXPECT_EQ(gutter->lineStarts(), (QList<qsizetype>{0}));

    f.inputs.mode = EditorViewMode::source;
    f.update();
    EXPECT_FALSE(gutter->isHidden());
    EXPECT_FALSE(f.coordinator().gutterIsStale());
    EXPECT_EQ(gutter->lineStarts(), (QList<qsizetype>{0, 4}));
    EXPECT_NEAR(gutter->geometry().right() + 1, f.layout().containerInset().width() - LineNumberGutter::gap, 1);

    f.inputs.lineNumbers = false;
    f.update();
    EXPECT_TRUE(gutter->isHidden());
    f.inputs.lineNumbers = true;
    f.editor->resize(500, 500);
    f.update();
    ASSERT_LT(f.layout().containerInset().width() - LineNumberGutter::gap, gutter->requiredWidth());
    EXPECT_TRUE(gutter->isHidden()); // no room beside the column
    // Room again: the numbers come back, with the text typed while they were away.
    append(QStringLiteral("\nthree"));
    f.editor->resize(900, 500);
    QCoreApplication::processEvents();
    EXPECT_FALSE(gutter->isHidden());
    EXPECT_EQ(gutter->lineStarts(), (QList<qsizetype>{0, 4, 8}));
}

TEST(EditorHost, RevealPutsTheCaretLineAThirdDown)
{
    QString tall;
    for (int i = 0; i < 300; ++i)
        tall += QStringLiteral("Line %1\n\n").arg(i);
    TolmEditorFixture f(tall, EditorViewMode::write, QSize(800, 600));
    const qsizetype offset = tall.indexOf(QStringLiteral("Line 150"));
    f.editor->reveal(offset);
    EXPECT_EQ(f.selection(), (TextRange{offset, 0}));
    const QRectF caret = f.layout().caretRect(offset);
    const int expected = int(std::lround(caret.top() - f.view().viewport()->height() / 3.0));
    EXPECT_NEAR(f.view().verticalScrollBar()->value(), expected, 1);
    f.editor->reveal(tall.size() + 50);
    EXPECT_EQ(f.selection(), (TextRange{tall.size(), 0}));
}
