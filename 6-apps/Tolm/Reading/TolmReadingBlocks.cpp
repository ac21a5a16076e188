/*
 * Turns parsed Markdown blocks into widgets for a reading page, and guesses their heights before
 * they are built. The switch in view() picks a widget for the block's kind; containers come back
 * to it through children() or their own loop, handing down whether they sit inside a quote. Text
 * passes through prose(), which restyles the runs and then picks a plain or a link-and-math view.
 * Spacing is a shared agreement: each view carries the gap below it, bottomGap() names the same
 * number, and children() subtracts it after the last block. Fonts and line measures come from the
 * inputs fixed at construction.
 */
#include "Tolm/Reading/TolmReadingBlocks.h"

#include "Themes/Color.h"

#include "Tolm/Files/TolmFolderAccess.h"
#include "Tolm/Reading/TolmInlineImage.h"
#include "Tolm/Reading/TolmMermaid.h"

#include "MarkdownReading/MarkdownLinkText.h"
#include "MarkdownReading/MarkdownTableView.h"
#include "MarkdownReading/ProtectedMath.h"
#include "MarkdownReading/ReadingText.h"

#include "MarkdownSyntax/MarkdownDiagramSyntax.h"
#include "MarkdownSyntax/MarkdownMathSyntax.h"

#include "MathReading/MarkdownMath.h"

#include "VarneEditorKit/Styling/HeadingStyle.h"

#include "Themes/PlatformFonts.h"
#include "UIComponents/SymbolImage.h"

#include "Platform/FontPoints.h"
#include "Platform/Paths.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using MarkdownRenderer::Block;

namespace {

// Weight 600 (DemiBold) already counts as bold. prose() asks this of its base font, so that an
// emphasized run inside a heading or a header cell does not fall back to the regular weight.
bool isBold(const QFont &font)
{
    return font.weight() >= QFont::DemiBold;
}

// Used for the code font size: 14.5 gives 15, 14.4 gives 14.
double rounded(double value)
{
    return std::round(value); // halves away from zero
}

} // namespace

// Walks the runs in order and rebuilds the text around the formulas that typeset. For "a $x$ b"
// with the formula as the run at 2 of length 3, the result takes "a ", then one placeholder
// character at index 2, then " b" from position 5.
MarkdownLinkText::Substituted TolmReadingBlocks::substituteMath(const AttributedString &text, double fontSize,
                                                              const QColor &color)
{
    // The formulas are the runs the reading model marked as math, found in the text as written.
    MarkdownLinkText::Substituted result;
    // End of the part of the source already copied. It moves only when a picture is made, so a
    // formula that is skipped gets copied as written with the next slice.
    qsizetype done = 0;
    for (const AttributedString::Run &run : text.runs()) {
        if (!run.attributes.math)
            continue;
        const QString source = text.text().mid(run.location, run.length);
        const std::optional<MarkdownMathSyntax::Span> span = ProtectedMath::formula(source);
        // A marked run that does not parse as a formula is left alone, and so is one whose
        // rendering fails or gives a null image.
        if (!span)
            continue;
        std::optional<MarkdownMath::Rendered> picture = MarkdownMath::rendered(span->latex, fontSize, color, span->isDisplay);
        if (!picture || picture->image.isNull())
            continue;
        result.text.append(text.slice(done, run.location));
        // The placeholder keeps the run's other attributes, but its math mark is cleared because
        // the formula is now a picture.
        ReadingAttributes attributes = run.attributes;
        attributes.math = 0;
        result.text.append(QString(QChar(ReadingText::placeholder)), attributes);
        // The position is that of the placeholder just appended, hence size() - 1. It counts in
        // the new text, not in the source, and the two drift apart as formulas shrink to one
        // character.
        result.pictures.append({result.text.size() - 1, picture->image, picture->descent, source});
        done = run.location + run.length;
    }
    // With no picture made, the text goes back untouched, math marks included.
    if (result.pictures.isEmpty())
        return {text, {}};
    // Copies what follows the last replaced formula; without it the text would end at the last
    // picture.
    result.text.append(text.slice(done, text.size()));
    return result;
}

namespace {

// A bullet, a number or a checkbox beside a list item's text: a short text or a symbol, with
// its baseline.
class MarkerLabel : public QWidget
{
public:
    // Keeps the fractional size for the row's arithmetic, while the widget itself has whole
    // pixels.
    MarkerLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
        : QWidget(parent), m_text(text), m_font(font), m_colour(colour)
    {
        const QFontMetricsF metrics(font);
        m_size = QSizeF(metrics.horizontalAdvance(text), metrics.height());
        m_baseline = metrics.ascent();
        // toSize() rounds to the nearest pixel, so a width of 6.4 would become 6 and cut the
        // glyph; the extra pixel makes it 7.
        resize(m_size.toSize() + QSize(1, 0));
    }
    // The symbol is taken as square: its width serves as both sides, in device-independent units
    // so that a high-density pixmap is not counted twice as large. With a side of 18 and an
    // x-height of 8 the baseline is 9 + 4 = 13, which puts the middle 4 above it.
    MarkerLabel(const QPixmap &symbol, const QFont &font, QWidget *parent)
        : QWidget(parent), m_symbol(symbol), m_font(font)
    {
        const QFontMetricsF metrics(font);
        const double side = symbol.deviceIndependentSize().width();
        m_size = QSizeF(side, side);
        // The symbol's middle sits on the middle of the lower-case letters.
        m_baseline = side / 2 + metrics.xHeight() / 2;
        resize(m_size.toSize());
    }

    double baseline() const { return m_baseline; }
    QSizeF naturalSize() const { return m_size; }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // A label holds either a symbol or a text, and a non-null pixmap decides which. The
        // baseline matters here only for text; for a symbol it is read by the row.
        if (!m_symbol.isNull()) {
            painter.drawPixmap(QPointF(0, 0), m_symbol);
            return;
        }
        painter.setFont(m_font);
        painter.setPen(m_colour);
        painter.drawText(QPointF(0, m_baseline), m_text);
    }

private:
    QString m_text;
    QPixmap m_symbol;
    QFont m_font;
    QColor m_colour;
    QSizeF m_size;
    double m_baseline = 0;
};

// A list row: the marker, 8 points, the text, lined up on the first baseline.
class ListRow : public QWidget
{
public:
    // Takes both widgets as children, so they are deleted with the row. The leading is the indent
    // in points, and the bottom is the gap included in the row's own height.
    ListRow(MarkerLabel *marker, ReadingText *text, double leading, double bottom, QWidget *parent)
        : QWidget(parent), m_marker(marker), m_text(text), m_leading(leading), m_bottom(bottom)
    {
        setSizePolicy(TolmBlockStack::heightForWidthPolicy());
        marker->setParent(this);
        text->setParent(this);
        marker->show();
        text->show();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The row must hold the taller of the two, since a large marker beside one short line can
        // reach below the text. The gap is added after that and rounded up, so nothing is cut.
        const double textHeight = m_text->heightForWidth(textWidth(width));
        const double markerBottom = markerTop(width) + m_marker->naturalSize().height();
        return int(std::ceil(std::max(textHeight, markerBottom) + m_bottom));
    }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int w = textWidth(width());
        // The text starts at the rounded-up sum that textWidth() subtracts: with a leading of 18
        // and a marker 6.4 wide, ceil(32.4) = 33, and a row of 400 leaves 367 for the text. Change
        // both places together, or the text overruns the row or falls short of it.
        m_text->setGeometry(int(std::ceil(m_leading + m_marker->naturalSize().width() + 8)), 0, w,
                            m_text->heightForWidth(w));
        m_marker->move(int(m_leading), int(std::round(markerTop(width()))));
    }
    bool event(QEvent *event) override
    {
        // A child has asked for a new layout. The row's size may stay the same, in which case no
        // resize event would come, so the children are placed again here. The null is fine because
        // resizeEvent() does not use its argument.
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            resizeEvent(nullptr);
        }
        return QWidget::event(event);
    }

private:
    int textWidth(int width) const
    {
        // Never negative, even when the indent alone is wider than the row.
        return std::max(0, int(width - std::ceil(m_leading + m_marker->naturalSize().width() + 8)));
    }
    double markerTop(int width) const
    {
        // The height is dropped on purpose: the text has to be asked about this width before its
        // first baseline is read, so keep this call first.
        m_text->heightForWidth(textWidth(width));
        // The difference brings the two baselines together. A marker whose baseline is deeper than
        // the text's stays at 0 instead of moving above the row.
        return std::max(0.0, m_text->firstBaseline() - m_marker->baseline());
    }

    MarkerLabel *m_marker;
    ReadingText *m_text;
    double m_leading;
    double m_bottom;
};

// A symbol and a title, centred on each other with 6 points between (a callout's header).
class SymbolRow : public QWidget
{
public:
    SymbolRow(const QPixmap &symbol, ReadingText *title, QWidget *parent)
        : QWidget(parent), m_symbol(symbol), m_title(title)
    {
        setSizePolicy(TolmBlockStack::heightForWidthPolicy());
        title->setParent(this);
        title->show();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Unlike a list row, no gap is included; the callout box around it sets its own spacing.
        return int(std::max(symbolSide(), double(m_title->heightForWidth(titleWidth(width)))));
    }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int w = titleWidth(width());
        const int h = m_title->heightForWidth(w);
        // The title begins 6 points after the symbol, at 24 for a symbol 18 high. It is centred on
        // the row's actual height, as the symbol is when painted, so both stay level when the row
        // is given more room.
        m_title->setGeometry(int(std::ceil(symbolSide() + 6)), (height() - h) / 2, w, h);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawPixmap(QPointF(0, (height() - symbolSide()) / 2), m_symbol);
    }
    bool event(QEvent *event) override
    {
        // As in the list row, the title is placed again even if the row keeps its size.
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            resizeEvent(nullptr);
        }
        return QWidget::event(event);
    }

private:
    double symbolSide() const { return m_symbol.deviceIndependentSize().height(); }
    int titleWidth(int width) const { return std::max(0, int(width - std::ceil(symbolSide() + 6))); }

    QPixmap m_symbol;
    ReadingText *m_title;
};

// A thin rule across the column.
class Divider : public QWidget
{
public:
    Divider(const QColor &colour, QWidget *parent) : QWidget(parent), m_colour(colour)
    {
        setSizePolicy(TolmBlockStack::heightForWidthPolicy());
    }
    bool hasHeightForWidth() const override { return true; }
    // The rule's 14 above and 14 below are part of its height, 29 in all. bottomGap() answers 14
    // for a divider, so a container can take the lower part back.
    int heightForWidth(int) const override { return 14 + 1 + 14; }
    QSize sizeHint() const override { return {400, 29}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 14, width(), 1), m_colour);
    }

private:
    QColor m_colour;
};

// A view padded on its sides (heading spacing, gaps under single views).
TolmBlockStack *padded(QWidget *view, double top, double bottom, double leading, QWidget *parent)
{
    // The bottom given here has to equal bottomGap() for the block's kind, because children()
    // subtracts that number after the last block.
    auto *stack = new TolmBlockStack(parent);
    stack->top = top;
    stack->bottom = bottom;
    stack->leading = leading;
    stack->add(view);
    return stack;
}

} // namespace

// The palette and the body font are read from m_inputs, not from the parameter, which has been
// moved from by then. This relies on m_inputs being declared before them in the class.
TolmReadingBlocks::TolmReadingBlocks(Inputs inputs)
    : m_inputs(std::move(inputs)), m_palette(m_inputs.theme.palette()), m_body(m_inputs.face.nsFont(m_inputs.fontSize))
{
    const QFontMetricsF metrics(m_body);
    m_lineSpacing = metrics.lineSpacing();
    // At least 1, since estimatedHeight() divides by it.
    m_averageCharWidth = std::max(1.0, metrics.averageCharWidth());
    for (int level = 1; level <= 6; ++level)
        m_headingLineSpacing[level - 1] = QFontMetricsF(headingFont(level)).lineSpacing();
}

// The cache is keyed by the exact size and is mutable, so that const methods can fill it. The face
// never changes during the object's life, so entries need no clearing.
QFont TolmReadingBlocks::faceFont(double size) const
{
    // Finding a face asks the font database each time; a page uses a handful of sizes.
    auto it = m_faceFonts.constFind(size);
    if (it == m_faceFonts.constEnd())
        it = m_faceFonts.insert(size, m_inputs.face.nsFont(size));
    return *it;
}

QFont TolmReadingBlocks::headingFont(int level) const
{
    // The bold weight is set on a copy, so the cached font of that size stays regular for body
    // text.
    QFont font = faceFont(MarkdownHighlighter::HeadingStyle::scaledSize(level, m_inputs.fontSize));
    font.setWeight(QFont::Bold);
    return font;
}

// Must agree with the bottom padding that view() gives each kind. If one changes alone, the space
// after a quote or a details block that ends in that kind comes out too large or too small.
double TolmReadingBlocks::bottomGap(Block::Kind kind)
{
    switch (kind) {
    case Block::Kind::heading: return 6;
    case Block::Kind::paragraph: return 18;
    case Block::Kind::listItem:
    case Block::Kind::orderedItem:
    case Block::Kind::task: return 10;
    case Block::Kind::codeBlock:
    case Block::Kind::callout:
    case Block::Kind::quote:
    case Block::Kind::table:
    case Block::Kind::image:
    case Block::Kind::details: return 18;
    case Block::Kind::divider: return 14;
    case Block::Kind::query:
    case Block::Kind::transclusion:
    case Block::Kind::pdf:
    case Block::Kind::definitionTerm:
    case Block::Kind::definitionDescription:
    // An indented block adds no gap of its own: its column keeps the gap of its last child. The
    // other kinds in this group have no view.
    case Block::Kind::indented: return 0;
    }
    return 0;
}

// These are the kinds for which view() returns null; estimatedHeight() relies on this to count
// them as 0.
bool TolmReadingBlocks::isInvisible(Block::Kind kind)
{
    return kind == Block::Kind::query || kind == Block::Kind::transclusion || kind == Block::Kind::pdf
        || kind == Block::Kind::definitionTerm || kind == Block::Kind::definitionDescription;
}

bool TolmReadingBlocks::isListLike(Block::Kind kind)
{
    return kind == Block::Kind::listItem || kind == Block::Kind::orderedItem || kind == Block::Kind::task;
}

// Sets the font run by run and leaves the other attributes alone. A run with its font cleared
// takes the font of the view's style, so only code and emphasis need one here.
AttributedString TolmReadingBlocks::restyled(const AttributedString &text, double size, bool bold) const
{
    AttributedString result;
    for (const AttributedString::Run &run : text.runs()) {
        ReadingAttributes a = run.attributes;
        // Code is tested first, so emphasized code stays in the plain monospaced font. Its size is
        // 2 points less, rounded: 15 gives 13, and 16.5 gives 15.
        if (a.intent & ReadingAttributes::code) {
            a.font = PlatformFonts::monospacedSystemFont(rounded(size - 2));
        } else if (a.intent & (ReadingAttributes::emphasized | ReadingAttributes::stronglyEmphasized)) {
            QFont font = faceFont(size);
            // In bold surroundings an italic run needs the weight set again, because faceFont()
            // returns the regular face.
            if (bold || (a.intent & ReadingAttributes::stronglyEmphasized))
                font.setWeight(QFont::Bold);
            if (a.intent & ReadingAttributes::emphasized)
                font.setItalic(true);
            a.font = font;
        } else {
            a.font.reset();
        }
        result.append(QStringView(text.text()).sliced(run.location, run.length), a);
    }
    return result;
}

// Needed for link text, where prose() marks the runs; plain text gets its strike from the style
// instead.
AttributedString TolmReadingBlocks::struckThrough(const AttributedString &text) const
{
    AttributedString result;
    for (const AttributedString::Run &run : text.runs()) {
        ReadingAttributes a = run.attributes;
        a.strikethrough = true;
        result.append(QStringView(text.text()).sliced(run.location, run.length), a);
    }
    return result;
}

// Everything is measured from the given font: its point size drives the code size, the emphasis
// fonts and the formula size.
ReadingText *TolmReadingBlocks::prose(const AttributedString &text, const QColor &color, double lineSpacing,
                                      bool strikethrough, const QFont &font, Qt::Alignment alignment,
                                      QWidget *parent) const
{
    const double size = FontPoints::points(font);
    const AttributedString r = restyled(text, size, isBold(font));
    ReadingText::Style style;
    style.font = font;
    style.textColor = color;
    style.linkColor = m_palette.accent;
    style.lineSpacing = lineSpacing;
    // Plain text gets the simpler view. Either a link or a marked formula is enough to need the
    // other one.
    if (!MarkdownLinkText::containsLink(r) && !r.containsMath()) {
        if (strikethrough)
            style.strikethrough = m_palette.secondary;
        return new ReadingText(r, style, parent);
    }
    // A paragraph of one display formula is centred, as in every other view.
    style.alignment = ProtectedMath::isDisplayFormula(r) ? Qt::AlignHCenter : alignment;
    // The size and colour are captured by value, so the callback stays valid after this method
    // returns.
    MarkdownLinkText::Math math{[size, color](const AttributedString &text) { return substituteMath(text, size, color); }};
    return new MarkdownLinkText(strikethrough ? struckThrough(r) : r, math, style, m_inputs.openLink, parent);
}

QWidget *TolmReadingBlocks::heading(const Block::Heading &h, QColor color, bool atTop, QWidget *parent) const
{
    ReadingText *text = prose(h.text, color, 0, false, headingFont(h.level), Qt::AlignLeft, nullptr);
    // No space above the first block of a container, 8 above a level 1 heading and 18 above the
    // others. The 6 below is what bottomGap() reports.
    const double above = atTop ? 0 : (h.level == 1 ? 8 : 18);
    return padded(text, above, 6, 0, parent);
}

// The label must be a MarkerLabel and the text a ReadingText, since the casts are unchecked. The
// signature says QWidget because MarkerLabel exists only in this source file. Each indent level is
// 18 points, so level 2 starts at 36.
QWidget *TolmReadingBlocks::listRow(QWidget *label, QWidget *text, int indent, QWidget *parent) const
{
    return new ListRow(static_cast<MarkerLabel *>(label), static_cast<ReadingText *>(text), 18.0 * indent, 10,
                       parent);
}

QWidget *TolmReadingBlocks::children(const QList<Block> &blocks, bool quoted, QWidget *parent) const
{
    auto *column = new TolmBlockStack(parent);
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        // Blocks without a view are skipped. Only the very first block counts as at the top, so a
        // heading there gets no space above.
        if (QWidget *child = view(blocks[i], quoted, i == 0, column))
            column->add(child);
    }
    // A negative bottom cancels the last child's gap. A quote ending in a paragraph gets -18
    // against the paragraph's 18, and the quote's own padding then adds 18 once, not twice.
    column->bottom = blocks.isEmpty() ? 0 : -bottomGap(blocks.last().kind());
    return column;
}

// A null result is normal and callers have to check for it. Being quoted turns text to the
// secondary colour and is passed to nested blocks; callout bodies and table cells stay in ink
// either way.
QWidget *TolmReadingBlocks::view(const Block &block, bool quoted, bool atTop, QWidget *parent) const
{
    const QColor textColor = quoted ? m_palette.secondary : m_palette.ink;
    switch (block.kind()) {
    case Block::Kind::heading: {
        QWidget *view = heading(*block.as<Block::Heading>(), textColor, atTop, parent);
        // Headings outside quotes are the ones the outline lists; a jump looks for them.
        if (!quoted)
            view->setProperty(outlineHeadingProperty, true);
        return view;
    }
    case Block::Kind::paragraph:
        return padded(prose(block.as<Block::Paragraph>()->text, textColor, 6, false, m_body, Qt::AlignLeft, nullptr), 0,
                      18, 0, parent);
    case Block::Kind::listItem: {
        const auto *item = block.as<Block::ListItem>();
        auto *marker = new MarkerLabel(QStringLiteral("•"), m_body, m_palette.secondary, nullptr);
        return listRow(marker, prose(item->text, textColor, 6, false, m_body, Qt::AlignLeft, nullptr), item->indent,
                       parent);
    }
    case Block::Kind::orderedItem: {
        const auto *item = block.as<Block::OrderedItem>();
        auto *marker = new MarkerLabel(QString::number(item->number) + u'.', m_body, m_palette.secondary, nullptr);
        return listRow(marker, prose(item->text, textColor, 6, false, m_body, Qt::AlignLeft, nullptr), item->indent,
                       parent);
    }
    case Block::Kind::task: {
        const auto *item = block.as<Block::Task>();
        // A finished task is muted in both its checkbox and its text, and its text is struck
        // through as well; an open one has an accented box.
        const QColor tint = item->done ? m_palette.secondary : m_palette.accent;
        const QPixmap symbol = SymbolImage::pixmap(item->done ? QStringLiteral("checkmark.square") : QStringLiteral("square"),
                                                   m_inputs.fontSize, tint, 2);
        auto *marker = new MarkerLabel(symbol, m_body, nullptr);
        ReadingText *text = prose(item->text, item->done ? m_palette.secondary : textColor, 6, item->done, m_body,
                                  Qt::AlignLeft, nullptr);
        return listRow(marker, text, item->indent, parent);
    }
    case Block::Kind::codeBlock: {
        const auto *code = block.as<Block::CodeBlock>();
        // Mermaid code becomes a diagram block, and code in other languages goes into the code
        // box. Both carry the same gap of 18.
        if (MarkdownDiagramSyntax::isMermaid(code->language))
            return padded(new TolmMermaidBlock(code->code, m_inputs.theme, m_inputs.fontSize), 0, 18, 0, parent);
        return padded(TolmBlockStack::codeBox(code->code, m_inputs.fontSize, m_palette.ink, nullptr), 0, 18, 0, parent);
    }
    case Block::Kind::callout: {
        const auto *callout = block.as<MarkdownRenderer::Callout>();
        const Appearance appearance = m_inputs.theme.appearance();
        const QColor tint = callout->kind.tint().resolved(appearance);
        auto *box = new TolmBlockStack;
        // The box has 12 points inside on all four sides. Its gap to the next block comes from the
        // padded stack around it, so the fill does not cover that gap.
        box->top = box->bottom = box->leading = box->trailing = 12;
        box->spacing = 6;
        box->fill = callout->kind.fill().resolved(appearance);
        QFont titleFont = m_body;
        titleFont.setWeight(QFont::DemiBold);
        ReadingText::Style titleStyle{titleFont, tint, tint, 0, Qt::AlignLeft, std::nullopt};
        const QPixmap symbol = SymbolImage::pixmap(callout->kind.symbol(), m_inputs.fontSize, tint, 2);
        box->add(new SymbolRow(symbol, new ReadingText(AttributedString(callout->heading()), titleStyle), box));
        if (!callout->body.isEmpty())
            box->add(prose(callout->body, m_palette.ink, 0, false, m_body, Qt::AlignLeft, box));
        return padded(box, 0, 18, 0, parent);
    }
    case Block::Kind::quote: {
        const auto *quote = block.as<Block::Quote>();
        // The cast holds because children() builds a TolmBlockStack. Passing true here also keeps
        // headings at any depth in the quote from being marked for the outline.
        auto *row = static_cast<TolmBlockStack *>(children(quote->blocks, true, nullptr));
        row->bar = withOpacity(m_palette.accent, 0.5);
        return padded(row, 0, 18, 0, parent);
    }
    case Block::Kind::table: {
        const auto *table = block.as<MarkdownTable>();
        const double size = m_inputs.fontSize;
        // Cells go through prose(), so links and formulas work inside tables; header cells start
        // from a bold body font.
        auto linkedCell = [this](const AttributedString &text, bool isHeader, Qt::Alignment alignment) -> QWidget * {
            QFont font = m_body;
            if (isHeader)
                font.setWeight(QFont::Bold);
            return prose(text, m_palette.ink, 0, false, font, alignment, nullptr);
        };
        auto *view = new MarkdownTableView(*table, m_palette.ink, m_body,
                                           [this, size](const AttributedString &text) { return restyled(text, size, false); },
                                           true, linkedCell);
        return padded(view, 0, 18, 0, parent);
    }
    case Block::Kind::image: {
        const auto *image = block.as<Block::Image>();
        // The folder is known only when the page comes from a local file; otherwise it stays
        // empty.
        std::optional<QString> base;
        if (m_inputs.fileURL && m_inputs.fileURL->isLocalFile())
            base = Paths::deletingLastPathComponent(m_inputs.fileURL->toLocalFile());
        return padded(new TolmInlineImage(image->path, image->alt, m_inputs.theme, base, TolmFolderAccess::shared()), 0,
                      18, 0, parent);
    }
    case Block::Kind::details: {
        const auto *details = block.as<MarkdownRenderer::Details>();
        ReadingText *label = prose(details->summary, textColor, 0, false, m_body, Qt::AlignLeft, nullptr);
        // The quoted state is handed on unchanged, so headings in an unquoted details block are
        // marked for the outline, as outlineHeadings() counts them.
        auto *content = static_cast<TolmBlockStack *>(children(details->children, quoted, nullptr));
        content->top = 6;
        auto *disclosure = new TolmDetailsDisclosure(details->openByDefault, label, content);
        disclosure->setTriangleColour(textColor);
        return padded(disclosure, 0, 18, 0, parent);
    }
    case Block::Kind::indented: {
        const auto *indented = block.as<Block::Indented>();
        auto *column = new TolmBlockStack(parent);
        column->leading = indented->points;
        // Loops here instead of calling children(), which would take back the last child's gap;
        // bottomGap() says 0 for this kind because that gap stays in the column.
        for (qsizetype i = 0; i < indented->blocks.size(); ++i) {
            if (QWidget *child = view(indented->blocks[i], quoted, i == 0, column))
                column->add(child);
        }
        return column;
    }
    case Block::Kind::divider:
        return new Divider(withOpacity(m_palette.ink, 0.15), parent);
    case Block::Kind::query:
    case Block::Kind::transclusion:
    case Block::Kind::pdf:
    case Block::Kind::definitionTerm:
    case Block::Kind::definitionDescription:
        return nullptr;
    }
    return nullptr;
}

// A cheap guess from character counts, with no layout done. For a width of 600, an average
// character of 7.5 and a line of 26, a paragraph of 200 characters takes ceil(200 / 80) = 3 lines,
// so 78 + 18 = 96.
double TolmReadingBlocks::estimatedHeight(const Block &block, double width) const
{
    const double perLine = std::max(1.0, width / m_averageCharWidth);
    const double line = m_lineSpacing + 6;
    // Empty text counts as one character and so still takes a line.
    auto textHeight = [&](qsizetype characters) { return std::ceil(std::max<double>(1, characters) / perLine) * line; };
    switch (block.kind()) {
    case Block::Kind::heading:
        // The 24 is 18 above and 6 below. Clamping the level keeps the index within the six cached
        // spacings.
        return m_headingLineSpacing[std::clamp(block.as<Block::Heading>()->level, 1, 6) - 1] + 24;
    case Block::Kind::paragraph: return textHeight(block.as<Block::Paragraph>()->text.size()) + 18;
    case Block::Kind::listItem: return textHeight(block.as<Block::ListItem>()->text.size()) + 10;
    case Block::Kind::orderedItem: return textHeight(block.as<Block::OrderedItem>()->text.size()) + 10;
    case Block::Kind::task: return textHeight(block.as<Block::Task>()->text.size()) + 10;
    case Block::Kind::codeBlock: return (block.as<Block::CodeBlock>()->code.count(u'\n') + 1) * m_lineSpacing + 42;
    // The extra row is the header.
    case Block::Kind::table: return (block.as<MarkdownTable>()->rows.size() + 1) * (m_lineSpacing + 12) + 18;
    case Block::Kind::divider: return 29;
    case Block::Kind::image: return 200;
    default:
        // Quotes, callouts, details and indented blocks are all guessed at three lines plus a gap,
        // without looking at their contents.
        return isInvisible(block.kind()) ? 0 : 3 * line + 18;
    }
}

// Has to follow the same paths as view(), which marks heading views: it goes down into details and
// indented blocks and stops at quotes. If the two differ, counted headings and marked views no
// longer match.
int TolmReadingBlocks::outlineHeadings(const Block &block)
{
    auto sum = [](const QList<Block> &blocks) {
        int n = 0;
        for (const Block &child : blocks)
            n += outlineHeadings(child);
        return n;
    };
    switch (block.kind()) {
    case Block::Kind::heading: return 1;
    case Block::Kind::details: return sum(block.as<MarkdownRenderer::Details>()->children);
    case Block::Kind::indented: return sum(block.as<Block::Indented>()->blocks);
    default: return 0; // a quote's headings are quoted
    }
}
