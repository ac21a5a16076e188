/*
 * Draws line numbers beside an EditorTextEdit. textDidChange scans the text into an ascending list
 * of line starts and a count of line ends; labels turns the dirty area into a character range,
 * gets the laid-out fragments there and numbers them from that list or by counting fragments;
 * paintEvent draws the result. The line starts must match the editor's current text, so a text
 * change has to reach textDidChange or adoptLineStarts before the next paint.
 */
#include "VarneEditorKit/TextView/LineNumberGutter.h"

#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"

#include "Platform/TextLines.h"
#include "Themes/PlatformFonts.h"

#include <QFontMetricsF>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>

LineNumberGutter::LineNumberGutter(QWidget *parent) : QWidget(parent)
{
    font = PlatformFonts::systemFont(11);
    numberColor = palette().color(QPalette::PlaceholderText);
    // Mouse events pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

void LineNumberGutter::setLineOffset(int offset)
{
    if (offset == m_lineOffset)
        return;
    m_lineOffset = offset;
    update();
}

void LineNumberGutter::textDidChange(const QString &text)
{
    // The first line starts at 0 even in an empty text, so the list is not empty after a scan.
    m_lineStarts = {0};
    m_terminatorCount = 0;
    const qsizetype length = text.size();
    const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t unit = units[i];
        if (!TextLines::isLineTerminator(unit))
            continue;
        // A carriage return and the line feed after it end one line.
        if (unit == u'\r' && i + 1 < length && units[i + 1] == u'\n')
            ++i;
        ++m_terminatorCount;
        // A line end that closes the text is counted but adds no start: "a\nb\n" gives the starts
        // 0 and 2 and two line ends. The empty line after it is numbered in labels from the count.
        if (i + 1 < length)
            m_lineStarts.append(i + 1);
    }
    update();
}

double LineNumberGutter::requiredWidth() const
{
    const qsizetype largest = m_lineStarts.size() + m_lineOffset;
    const int digits = int(QString::number(std::max<qsizetype>(largest, 0)).size());
    // Room for at least two digits keeps the width steady as a text grows from 9 to 10 lines.
    return QFontMetricsF(font).horizontalAdvance(QString(std::max(digits, 2), u'0'));
}

int LineNumberGutter::lineNumber(qsizetype location) const
{
    if (m_lineStarts.isEmpty())
        return 1;
    const auto after = std::upper_bound(m_lineStarts.cbegin(), m_lineStarts.cend(), location);
    return int(std::max<qsizetype>(after - m_lineStarts.cbegin(), 1));
}

bool LineNumberGutter::isLineStart(qsizetype location) const
{
    return std::binary_search(m_lineStarts.cbegin(), m_lineStarts.cend(), location);
}

void LineNumberGutter::adoptLineStarts(const LineNumberGutter &other)
{
    // Saves a second scan when both gutters show the same text; the line offset is not taken over.
    m_lineStarts = other.m_lineStarts;
    m_terminatorCount = other.m_terminatorCount;
    update();
}

QList<LineNumberGutter::Label> LineNumberGutter::labels(const QRectF &dirty) const
{
    QList<Label> result;
    if (!textView || !textView->layoutManager())
        return result;
    const EditorLayoutManager &layout = *textView->layoutManager();
    const qsizetype length = textView->text().size();
    const QPointF origin = layout.containerOrigin();
    // Gutter and viewport share their top: a gutter y is a document y less the scroll.
    const QPointF scroll = EditorViewGeometry::scrollOffset(*textView);
    // Gutter to container coordinates: a dirty top of 0 with a scroll of 100 and an origin of 8
    // gives 92.
    const double top = dirty.top() + scroll.y() - origin.y();
    const double bottom = dirty.bottom() + scroll.y() - origin.y();

    TextRange characters{0, length};
    // Only file lines can be limited to the visible range. Counting laid-out lines needs the
    // fragments from the start of the text, since each one above the dirty area moves the number
    // on.
    if (counting == Counting::fileLines) {
        const auto at = [&](double y) {
            // The hit test takes document coordinates, so the origin taken off above is added
            // back; a miss (negative) counts as location 0.
            const int hit = layout.hitTest(QPointF(origin.x(), y + origin.y()), Qt::FuzzyHit);
            return std::clamp<qsizetype>(hit < 0 ? 0 : hit, 0, length);
        };
        const QString &text = textView->text();
        const qsizetype from = TextLines::lineRange(text, at(top)).location;
        const qsizetype to = std::max(TextLines::lineRange(text, at(bottom)).end(), from);
        characters = {from, std::max<qsizetype>(to - from, 0)};
    }
    const bool numbersExtraLine = length == 0 || TextLines::isLineTerminator(textView->text().at(length - 1).unicode());
    int running = firstNumber;
    const auto add = [&](int number, const EditorLayoutManager::LineFragment &line) {
        // A fragment with no used height falls back to its full rectangle, so its number can still
        // be centred.
        const QRectF glyphs = line.usedRect.height() > 0 ? line.usedRect : line.rect;
        result.append({QString::number(number), line.rect.translated(origin - scroll), glyphs.translated(origin - scroll)});
    };
    QList<EditorLayoutManager::LineFragment> fragments = layout.lineFragments(characters);
    // The empty line after a final line end (or of an empty text) lies past every character.
    if (numbersExtraLine && characters.end() >= length
        && (fragments.isEmpty() || fragments.last().characters.location != length))
        fragments += layout.lineFragments({length, 0});
    for (const EditorLayoutManager::LineFragment &line : fragments) {
        if (line.rect.bottom() < top || line.rect.top() > bottom) {
            if (counting == Counting::laidOutLines)
                ++running;
            continue;
        }
        const qsizetype first = line.characters.location;
        if (counting == Counting::laidOutLines) {
            add(running++, line);
        } else if (first == length && numbersExtraLine) {
            add((length == 0 ? 1 : m_terminatorCount + 1) + m_lineOffset, line);
        } else if (isLineStart(first)) {
            // Later fragments of a wrapped line do not begin at a line start and get no number.
            add(lineNumber(first) + m_lineOffset, line);
        }
    }
    return result;
}

void LineNumberGutter::paintEvent(QPaintEvent *event)
{
    const QList<Label> shown = labels(QRectF(event->rect()));
    if (shown.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(font);
    painter.setPen(numberColor);
    const QFontMetricsF metrics(font);
    const double w = width();
    for (const Label &label : shown) {
        const double textWidth = metrics.horizontalAdvance(label.text);
        // Centres the number on the glyphs: a top of 20, a glyph height of 30 and a font height of
        // 14 give 28. drawText expects the baseline, hence the ascent added below.
        const double y = label.glyphs.top() + (label.glyphs.height() - metrics.height()) / 2;
        painter.drawText(QPointF(w - textWidth, y + metrics.ascent()), label.text);
    }
}

void LineNumberGutter::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Scrolling the viewport moves its children with the text: the gutter stays at the
    // viewport's top and draws the numbers of what is shown now.
    if (y() != 0) {
        // This move brings a further move event, which finds y at 0 and ends there.
        move(x(), 0);
        update();
    }
}
