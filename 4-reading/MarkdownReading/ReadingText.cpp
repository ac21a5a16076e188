/*
 * Shows an attributed text with inline pictures, search matches and a selection, laid out by hand
 * on one QTextLayout. New content only prepares that layout; lines are added when a measurement,
 * query or paint needs them, and timer steps lay out the rest of a long text under an estimated
 * height. The layout, its open state, its width and the bottom of the lines so far are shared by
 * these roads, so a new width or new formats discard the lines. Positions count characters of the
 * text and also index the selection, matches, fills and pictures.
 */
#include "MarkdownReading/ReadingText.h"

#include "Platform/MenuNotifications.h"
#include "Platform/NotificationCenter.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPointer>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr char16_t lineSeparator = 0x2028;

// Line feeds and carriage returns become line separators, so the whole text stays one QTextLayout
// paragraph with forced breaks. The swap is one character for one: "a\nb" keeps its length of 3
// with b still at 2, so a position in the layout is also a position in the attributed text.
QString shownText(const QString &text)
{
    QString shown = text;
    for (QChar &c : shown) {
        if (c == u'\n' || c == u'\r')
            c = QChar(lineSeparator);
    }
    return shown;
}

using Pictures = QList<ReadingText::InlinePicture>;

// Turns the runs into layout formats, then adds a one-character format for each picture. The
// pictures must be in text order, because the walk over the runs only moves forward. Colours are
// resolved here, so the result goes stale when the appearance changes.
QList<QTextLayout::FormatRange> formats(const AttributedString &text, const ReadingText::Style &style,
                                        const QObject *context, const Pictures &pictures)
{
    QList<QTextLayout::FormatRange> result;
    result.reserve(text.runs().size());
    for (const AttributedString::Run &run : text.runs()) {
        const ReadingAttributes &a = run.attributes;
        QTextCharFormat format;
        format.setFont(a.font.value_or(style.font), QTextCharFormat::FontPropertiesAll);
        QColor colour = style.textColor;
        // A link's colour wins over a foreground colour of its own run.
        if (a.link)
            colour = style.linkColor;
        else if (a.foreground)
            colour = a.foreground->resolved(context);
        format.setForeground(colour);
        if (a.background)
            format.setBackground(a.background->resolved(context));
        if (a.strikethrough)
            format.setFontStrikeOut(true);
        // The underline of a linked run is left out; its colour is what sets it apart.
        if (a.underline && !a.link)
            format.setFontUnderline(true);
        if (a.superscript)
            format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        result.append({int(run.location), int(run.length), format});
    }
    // A picture's character takes exactly the picture's width and shows nothing itself. Pictures
    // and runs are both in text order: one walk finds each picture's run.
    auto run = text.runs().cbegin();
    for (const ReadingText::InlinePicture &picture : pictures) {
        while (run != text.runs().cend() && run->location + run->length <= picture.position)
            ++run;
        // The placeholder is measured in the font of the run around it, falling back to the
        // style's font, since that is the font it gets here.
        QFont font = style.font;
        if (run != text.runs().cend() && run->location <= picture.position && run->attributes.font)
            font = *run->attributes.font;
        const double natural = QFontMetricsF(font).horizontalAdvance(QChar(ReadingText::placeholder));
        // Letter spacing is added to the character's own advance, so it has to be the difference.
        // With a picture 40 wide and a placeholder of 10 the spacing is 30 and the advance 40; a
        // picture narrower than the placeholder gives a negative spacing.
        font.setLetterSpacing(QFont::AbsoluteSpacing, picture.image.deviceIndependentSize().width() - natural);
        QTextCharFormat format;
        format.setFont(font, QTextCharFormat::FontPropertiesAll);
        format.setForeground(Qt::transparent);
        result.append({int(picture.position), 1, format});
    }
    return result;
}

// The pictures standing in the characters [from, to), pictures being in text order.
std::pair<Pictures::const_iterator, Pictures::const_iterator> picturesIn(const Pictures &pictures, qsizetype from,
                                                                         qsizetype to)
{
    // Two binary searches give a half-open range: a picture exactly at `to` belongs to the next
    // line, so no picture is counted in two lines.
    const auto first = std::partition_point(pictures.cbegin(), pictures.cend(),
                                            [&](const ReadingText::InlinePicture &p) { return p.position < from; });
    const auto last = std::partition_point(first, pictures.cend(),
                                           [&](const ReadingText::InlinePicture &p) { return p.position < to; });
    return {first, last};
}

// How far the pictures of a line reach above and below its own ascent and descent.
std::pair<double, double> pictureExtents(const QTextLine &line, const Pictures &pictures)
{
    double above = 0, below = 0;
    const auto [first, last] = picturesIn(pictures, line.textStart(), line.textStart() + line.textLength());
    for (auto picture = first; picture != last; ++picture) {
        const double height = picture->image.deviceIndependentSize().height();
        // A picture hangs `descent` below the baseline. One of height 30 and descent 8, in a line
        // with ascent 12 and descent 4, needs 30 - 8 - 12 = 10 above and 8 - 4 = 4 below. Starting
        // from 0 keeps small pictures from shrinking the line.
        above = std::max(above, height - picture->descent - line.ascent());
        below = std::max(below, picture->descent - line.descent());
    }
    return {above, below};
}

// A word too long for the line is broken inside rather than running out of the widget. Tab stops
// are four spaces of the style's font, whatever fonts the runs use.
QTextOption textOption(const ReadingText::Style &style)
{
    QTextOption option(style.alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(QFontMetricsF(style.font).horizontalAdvance(QStringLiteral("    ")));
    return option;
}

// Adds lines to a layout begun at `width`, one under another with the spacing between them, until
// `enough` says so after one of them or the text ends; `y` is the bottom of the lines so far.
// Answers whether the text ended, the layout then ended too: a long text is laid out in steps,
// each line where one pass would put it.
template<class Enough>
bool addLines(QTextLayout &layout, double width, double lineSpacing, const Pictures &pictures, double &y,
              Enough enough)
{
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            layout.endLayout();
            return true;
        }
        // Spacing goes between lines, so the first line gets none and none is left under the last.
        if (line.lineNumber() > 0)
            y += lineSpacing;
        line.setLineWidth(width);
        const auto [above, below] = pictureExtents(line, pictures);
        // The line moves down by what its pictures need above it, and the next line starts after
        // what they need below. With 10 above, a line height of 16 and 4 below, the line stands at
        // 10 and the bottom moves to 30.
        line.setPosition(QPointF(0, y + above));
        y += above + line.height() + below;
        // Asked only after a line is placed, so each call on an open layout adds at least one line
        // if text remains. On false the layout is still open, and a later call goes on from the
        // same `y`.
        if (enough(line, y))
            return false;
    }
}

// Lays the whole text out; answers its height.
double layLines(QTextLayout &layout, double width, double lineSpacing, const Pictures &pictures)
{
    layout.beginLayout();
    double y = 0;
    addLines(layout, width, lineSpacing, pictures, y, [](const QTextLine &, double) { return false; });
    // Rounded up, so a height in whole pixels does not cut off the last line.
    return std::ceil(y);
}

// The walk in `formats` and the searches in `picturesIn` both rely on this order.
Pictures inTextOrder(Pictures pictures)
{
    std::stable_sort(pictures.begin(), pictures.end(),
                     [](const ReadingText::InlinePicture &a, const ReadingText::InlinePicture &b) {
                         return a.position < b.position;
                     });
    return pictures;
}

} // namespace

// Height for width lets a layout ask how tall the wrapped text is. Mouse tracking brings move
// events with no button held, which the hand cursor over links depends on.
ReadingText::ReadingText(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ReadingText::ReadingText(const AttributedString &text, const Style &style, QWidget *parent) : ReadingText(parent)
{
    setContent(text, style);
}

// Takes new content and drops the old lines; nothing is laid out here. Equal content returns early
// only while a layout width is set, so a layout that was reset is prepared again.
void ReadingText::setContent(const AttributedString &text, const Style &style, const QList<InlinePicture> &pictures)
{
    if (text == m_text && style == m_style && pictures == m_pictures && m_layoutWidth >= 0)
        return;
    const bool sameCharacters = text.text() == m_text.text();
    m_text = text;
    m_style = style;
    m_pictures.clear();
    for (const InlinePicture &picture : inTextOrder(pictures)) {
        // Pictures outside the text or without an image are dropped, so later code can take a kept
        // position as a valid character.
        if (picture.position >= 0 && picture.position < text.size() && !picture.image.isNull())
            m_pictures.append(picture);
    }
    // A change of style or attributes alone keeps the selection, since its positions still name
    // the same characters. With other characters they could lie past the end.
    if (!sameCharacters) {
        m_anchor = m_cursor = 0;
        m_selecting = false;
    }
    prepare();
    updateGeometry();
    update();
}

// Loads text and formats into the layout without making lines. A layout still open is ended before
// its text is replaced. The width of -1 stands for "no layout yet", so the next measurement starts
// one, and remembered heights go because they belonged to the former content.
void ReadingText::prepare()
{
    if (m_layoutOpen)
        m_layout.endLayout();
    m_layoutOpen = false;
    m_shown = shownText(m_text.text());
    m_formats = formatsWithoutFills(m_fills);
    m_layout.setText(m_shown);
    m_layout.setFont(m_style.font);
    m_layout.setTextOption(textOption(m_style));
    m_layout.setFormats(m_formats);
    m_layout.setCacheEnabled(true);
    m_layoutWidth = -1;
    m_heights.clear();
}

// Moves run backgrounds out of the formats into `fills`, which paintEvent draws itself. The fills
// are sorted by location because forEachBox searches them.
QList<QTextLayout::FormatRange> ReadingText::formatsWithoutFills(QList<Fill> &fills) const
{
    // The paint fills run backgrounds under the matches; the layout would fill them over them.
    QList<QTextLayout::FormatRange> result = formats(m_text, m_style, this, m_pictures);
    fills.clear();
    for (QTextLayout::FormatRange &range : result) {
        if (!range.format.hasProperty(QTextFormat::BackgroundBrush))
            continue;
        fills.append({range.start, range.length, range.format.background()});
        range.format.clearBackground();
    }
    std::stable_sort(fills.begin(), fills.end(), [](const Fill &a, const Fill &b) { return a.location < b.location; });
    return result;
}

// Makes `width` the layout's width, doing nothing if it already is. Otherwise the lines are
// discarded and begun again: a text of up to `stepLength` characters is finished at once, a longer
// one gets its first step, an estimated height and a timer for the rest. It is const because size
// queries come through here.
void ReadingText::startLayout(double width) const
{
    width = std::max(width, 1.0);
    if (width == m_layoutWidth)
        return;
    // Only an exact height is remembered, never an estimate. Removing an equal width first keeps
    // one entry for each width, and the oldest goes when a fifth is added.
    if (isLaidOut()) {
        m_heights.removeIf([&](const auto &known) { return known.first == m_layoutWidth; });
        m_heights.append({m_layoutWidth, m_layoutHeight});
        if (m_heights.size() > 4)
            m_heights.removeFirst();
    }
    if (m_layoutOpen)
        m_layout.endLayout();
    m_layout.beginLayout();
    m_layoutOpen = true;
    m_layoutWidth = width;
    m_laidBottom = 0;
    m_layoutHeight = 0;
    m_estimated = false;
    if (m_shown.size() <= stepLength) {
        layOut(width);
        return;
    }
    // A long text: its first step, and an estimate of the rest at the density of that step.
    qsizetype laid = 0;
    layOutUntil(width, [&](const QTextLine &line, double) {
        laid = line.textStart() + line.textLength();
        return laid >= stepLength;
    });
    // The first step may already have reached the end of the text, and then the height is exact.
    if (!m_layoutOpen)
        return;
    // If 2,000 of 10,000 characters took 500 pixels, the estimate is 2,500. The lower bound of 1
    // guards the division.
    m_layoutHeight = std::ceil(m_laidBottom * double(m_shown.size()) / double(std::max<qsizetype>(laid, 1)));
    m_estimated = true;
    // One timer at a time is enough: a step that arrives after the width has changed simply goes
    // on with the layout that is open by then. The widget is the timer's context, so the step is
    // dropped if the widget is gone.
    if (!m_stepPending) {
        m_stepPending = true;
        QTimer::singleShot(0, this, [this] { const_cast<ReadingText *>(this)->layOutStep(); });
    }
}

// Replaces the estimate by the exact height and answers whether the two differ. A text finished
// within startLayout was never estimated, so it answers false and no new measurement is asked for.
bool ReadingText::finishLayout() const
{
    m_layoutOpen = false;
    const double exact = std::ceil(m_laidBottom);
    const bool changed = m_estimated && exact != m_layoutHeight;
    m_layoutHeight = exact;
    m_estimated = false;
    return changed;
}

// Lays out on demand for queries and paints, adding lines until `enough` answers true. A finished
// layout returns at once, so `enough` may never be called and callers must look at the lines
// themselves.
template<class Enough>
void ReadingText::layOutUntil(double width, Enough enough) const
{
    startLayout(width);
    if (!m_layoutOpen)
        return;
    if (!addLines(m_layout, m_layoutWidth, m_style.lineSpacing, m_pictures, m_laidBottom, enough))
        return;
    // Laid out to the end while answering a query or a paint: the exact height follows.
    if (finishLayout())
        QMetaObject::invokeMethod(const_cast<ReadingText *>(this), &ReadingText::heightFound, Qt::QueuedConnection);
}

void ReadingText::layOut(double width) const
{
    layOutUntil(width, [](const QTextLine &, double) { return false; });
}

// Keeps the width in use if there is one, then the widget's own, then 400 for a widget that has no
// width yet.
void ReadingText::layOutAll()
{
    layOut(m_layoutWidth >= 0 ? m_layoutWidth : (width() > 0 ? width() : 400));
}

// One timer step of a long text: about `stepLength` more characters, then back to the event loop
// so that input and paints get their turn. The layout may have been finished or reset since the
// timer was set, and then there is nothing to do.
void ReadingText::layOutStep()
{
    m_stepPending = false;
    if (!m_layoutOpen)
        return;
    // Counted from the first line of this step, not from the start of the text; otherwise every
    // later step would stop after a single line.
    qsizetype from = -1;
    const bool ended = addLines(m_layout, m_layoutWidth, m_style.lineSpacing, m_pictures, m_laidBottom,
                                [&](const QTextLine &line, double) {
                                    if (from < 0)
                                        from = line.textStart();
                                    return line.textStart() + line.textLength() - from >= stepLength;
                                });
    if (!ended) {
        m_stepPending = true;
        QTimer::singleShot(0, this, &ReadingText::layOutStep);
        return;
    }
    if (finishLayout())
        heightFound();
}

void ReadingText::heightFound()
{
    updateGeometry();
    update();
}

// Measures a text without a widget, always in one pass and to an exact height. It shares the
// formats, text option and line placement of the widget. Colours need no context here, as they
// take no part in the height.
double ReadingText::heightOf(const AttributedString &text, const Style &style, double width,
                             const QList<InlinePicture> &pictures)
{
    const Pictures ordered = inTextOrder(pictures);
    QTextLayout layout(shownText(text.text()), style.font);
    layout.setTextOption(textOption(style));
    layout.setFormats(formats(text, style, nullptr, ordered));
    return layLines(layout, std::max(width, 1.0), style.lineSpacing, ordered);
}

// A remembered width is answered without touching the layout, so asking about another width does
// not throw away the lines of the current one. For a long text the answer may be an estimate;
// heightFound asks for a new measurement once the exact height differs.
int ReadingText::heightForWidth(int width) const
{
    const double wanted = std::max(width, 1);
    if (wanted != m_layoutWidth) {
        for (const auto &[known, height] : m_heights) {
            if (known == wanted)
                return int(height);
        }
    }
    startLayout(wanted);
    return int(m_layoutHeight);
}

QSize ReadingText::sizeHint() const
{
    const int w = width() > 0 ? width() : 400;
    return QSize(w, heightForWidth(w));
}

QSize ReadingText::minimumSizeHint() const
{
    return QSize(0, 0);
}

double ReadingText::firstBaseline() const
{
    // At the width last measured: a row asks for the height and then the baseline at one width.
    const double width = m_layoutWidth >= 0 ? m_layoutWidth : (this->width() > 0 ? this->width() : 400);
    // One line is enough for the baseline, so a long text is not laid out further for it.
    layOutUntil(width, [](const QTextLine &, double) { return true; });
    // An empty layout has no line to ask; the font's ascent stands in for it.
    if (m_layout.lineCount() == 0)
        return QFontMetricsF(m_style.font).ascent();
    const QTextLine line = m_layout.lineAt(0);
    return line.y() + line.ascent();
}

// Begins the lines at the new width; if the parent has just measured at that width, they are kept.
void ReadingText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    startLayout(width());
}

void ReadingText::changeEvent(QEvent *event)
{
    // Dynamic colours follow the window's appearance; formats that read the same keep the lines.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        QList<Fill> fills;
        QList<QTextLayout::FormatRange> fresh = formatsWithoutFills(fills);
        const bool sameFills = std::equal(fills.cbegin(), fills.cend(), m_fills.cbegin(), m_fills.cend(),
                                          [](const Fill &a, const Fill &b) {
                                              return a.location == b.location && a.length == b.length && a.brush == b.brush;
                                          });
        // Setting formats costs the whole layout, so it is done only if a resolved colour or fill
        // really changed. Fills are compared separately because they were taken out of the
        // formats.
        if (fresh != m_formats || !sameFills) {
            m_formats = std::move(fresh);
            m_fills = std::move(fills);
            // New formats drop the laid-out lines.
            if (m_layoutOpen)
                m_layout.endLayout();
            m_layoutOpen = false;
            m_layout.setFormats(m_formats);
            m_layoutWidth = -1;
            m_heights.clear();
            update();
        }
    }
    QWidget::changeEvent(event);
}

void ReadingText::setFound(const QList<Found> &found, const QColor &colour, const QColor &currentColour)
{
    if (found == m_found && colour == m_foundColour && currentColour == m_currentFoundColour)
        return;
    m_found = found;
    // Kept in text order: a paint looks up the matches of its lines.
    std::stable_sort(m_found.begin(), m_found.end(),
                     [](const Found &a, const Found &b) { return a.location < b.location; });
    m_foundColour = colour;
    m_currentFoundColour = currentColour;
    update();
}

// The test is strict: with a line holding characters 0 to 9, position 10 belongs to the next line,
// so layout goes on until that line exists. The rectangle spans the widget's width, not just the
// text.
QRectF ReadingText::lineRect(qsizetype location) const
{
    const qsizetype at = std::clamp<qsizetype>(location, 0, m_shown.size());
    layOutUntil(width(), [&](const QTextLine &line, double) { return line.textStart() + line.textLength() > at; });
    const QTextLine line = m_layout.lineForTextPosition(int(at));
    if (!line.isValid())
        return QRectF(0, 0, width(), height());
    return QRectF(0, line.y(), width(), line.height());
}

// Index of the first line whose bottom lies below `y`, found by halving. A `y` in the gap between
// two lines gives the lower one, and a `y` under the last line gives the line count, which callers
// must check before using it as an index.
int ReadingText::lineBelow(double y) const
{
    layOutUntil(width(), [&](const QTextLine &, double bottom) { return bottom > y; });
    // Lines stand in text order, one under another.
    int first = 0;
    for (int count = m_layout.lineCount(); count > 0;) {
        const int half = count / 2;
        const QTextLine line = m_layout.lineAt(first + half);
        if (line.y() + line.height() <= y) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

// Cuts each range at the line ends and hands over one box for each piece in the exposed lines.
// With lines of 10 characters, a range from 5 to 25 gives 5-10, 10-20 and 20-25. The search needs
// ranges whose starts and ends both ascend.
template<class Range, class Box>
void ReadingText::forEachBox(const QList<Range> &ranges, const QRectF &exposed, Box box) const
{
    if (ranges.isEmpty())
        return;
    layOutUntil(width(), [&](const QTextLine &, double bottom) { return bottom >= exposed.bottom(); });
    for (int i = lineBelow(exposed.top()); i < m_layout.lineCount(); ++i) {
        const QTextLine line = m_layout.lineAt(i);
        if (line.y() >= exposed.bottom())
            break;
        const qsizetype start = line.textStart();
        const qsizetype end = start + line.textLength();
        auto range = std::partition_point(ranges.cbegin(), ranges.cend(),
                                          [&](const Range &r) { return r.location + r.length <= start; });
        for (; range != ranges.cend() && range->location < end; ++range) {
            const qsizetype from = std::max(range->location, start);
            const qsizetype to = std::min(range->location + range->length, end);
            if (to <= from)
                continue;
            const double left = line.cursorToX(int(from));
            const double right = line.cursorToX(int(to));
            // In right-to-left text the later position lies further left, so the two edges are put
            // in order.
            box(QRectF(QPointF(std::min(left, right), line.y()), QPointF(std::max(left, right), line.y() + line.height())),
                *range);
        }
    }
}

QList<ReadingText::FoundBox> ReadingText::foundBoxes(const QRectF &exposed) const
{
    QList<FoundBox> boxes;
    forEachBox(m_found, exposed, [&](const QRectF &rect, const Found &found) { boxes.append({rect, found.current}); });
    return boxes;
}

void ReadingText::paintEvent(QPaintEvent *event)
{
    // Only the exposed lines are laid out, looked at and drawn.
    const QRectF exposed = event->rect();
    layOutUntil(width(), [&](const QTextLine &, double bottom) { return bottom >= exposed.bottom(); });
    QPainter painter(this);
    painter.setPen(m_style.textColor);
    // Run backgrounds, then matches, as boxes behind the text: handed to the layout as
    // selections, each match would be outlined and united with the others over the whole text.
    forEachBox(m_fills, exposed, [&](const QRectF &rect, const Fill &fill) { painter.fillRect(rect, fill.brush); });
    for (const FoundBox &box : foundBoxes(exposed))
        painter.fillRect(box.rect, box.current ? m_currentFoundColour : m_foundColour);
    QList<QTextLayout::FormatRange> selections;
    if (selectionEnd() > selectionStart()) {
        QTextCharFormat selected;
        // The active colours are used even when the window is inactive, so a kept selection looks
        // the same.
        selected.setBackground(palette().brush(QPalette::Active, QPalette::Highlight));
        selected.setForeground(palette().brush(QPalette::Active, QPalette::HighlightedText));
        selections.append({int(selectionStart()), int(selectionEnd() - selectionStart()), selected});
    }
    m_layout.draw(&painter, QPointF(0, 0), selections, exposed);
    const QFontMetricsF metrics(m_style.font);
    for (int i = lineBelow(exposed.top()); i < m_layout.lineCount(); ++i) {
        const QTextLine line = m_layout.lineAt(i);
        if (line.y() >= exposed.bottom())
            break;
        const double baseline = line.y() + line.ascent();
        const auto [first, last] = picturesIn(m_pictures, line.textStart(), line.textStart() + line.textLength());
        for (auto picture = first; picture != last; ++picture) {
            const QSizeF size = picture->image.deviceIndependentSize();
            // The image's bottom stands `descent` below the baseline, matching the room made by
            // addLines. A picture of height 30 and descent 8 on a baseline at 22 runs from 0 to
            // 30.
            painter.drawImage(QRectF(QPointF(line.cursorToX(int(picture->position)), baseline - size.height() + picture->descent), size),
                              picture->image);
        }
        // This line belongs to the style and crosses the whole text in its own colour, apart from
        // the strikeout of single runs. It spans just the natural text width, so an aligned or
        // short line is not struck through its empty part.
        if (m_style.strikethrough && line.textLength() > 0) {
            painter.setPen(QPen(*m_style.strikethrough, std::max(1.0, metrics.lineWidth())));
            const double y = baseline - metrics.strikeOutPos();
            const QRectF natural = line.naturalTextRect();
            painter.drawLine(QPointF(natural.left(), y), QPointF(natural.right(), y));
        }
    }
}

// The nearest cursor position, for selecting: a point beside or below the text still gives one,
// the last line standing in for everything under it.
qsizetype ReadingText::positionAt(QPointF point) const
{
    const int index = lineBelow(point.y());
    const int count = m_layout.lineCount();
    if (count == 0)
        return 0;
    return m_layout.lineAt(std::min(index, count - 1)).xToCursor(point.x());
}

// The character really under the point, or none in margins, gaps and below the text. On the right
// half of character 5 this answers 5, where positionAt answers 6; links need the former.
std::optional<qsizetype> ReadingText::characterAt(QPointF point) const
{
    const int index = lineBelow(point.y());
    if (index >= m_layout.lineCount())
        return std::nullopt;
    const QTextLine line = m_layout.lineAt(index);
    if (point.y() < line.y())
        return std::nullopt;
    const QRectF natural = line.naturalTextRect();
    if (point.x() < natural.left() || point.x() >= natural.right())
        return std::nullopt;
    const int cursor = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
    if (cursor < line.textStart() || cursor >= line.textStart() + line.textLength())
        return std::nullopt;
    return cursor;
}

std::optional<QUrl> ReadingText::linkAt(QPointF point) const
{
    const std::optional<qsizetype> index = characterAt(point);
    if (!index)
        return std::nullopt;
    return m_text.attributesAt(*index).link;
}

void ReadingText::setSelection(qsizetype anchor, qsizetype cursor)
{
    m_anchor = std::clamp<qsizetype>(anchor, 0, m_text.size());
    m_cursor = std::clamp<qsizetype>(cursor, 0, m_text.size());
    update();
}

QString ReadingText::selectedText() const
{
    // Pictures copy as the source they stand for, replaced from the end.
    QString text = m_text.text().mid(selectionStart(), selectionEnd() - selectionStart());
    // Going from the end keeps the earlier indices valid while sources of other lengths go in. For
    // a selection starting at 10, a picture at 15 is replaced at index 5 before one at 12 is
    // replaced at index 2.
    for (auto picture = m_pictures.crbegin(); picture != m_pictures.crend(); ++picture) {
        if (picture->position >= selectionStart() && picture->position < selectionEnd())
            text.replace(picture->position - selectionStart(), 1, picture->source);
    }
    return text;
}

void ReadingText::copy() const
{
    if (selectionEnd() > selectionStart())
        QApplication::clipboard()->setText(selectedText());
}

void ReadingText::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressPoint = event->position();
    m_pressedLink = followsLinks() ? linkAt(event->position()) : std::nullopt;
    const qsizetype position = positionAt(event->position());
    // With Shift the anchor stays, so the selection stretches from where it began to the point
    // pressed.
    if (event->modifiers() & Qt::ShiftModifier)
        m_cursor = position;
    else
        m_anchor = m_cursor = position;
    m_selecting = true;
    update();
}

void ReadingText::mouseMoveEvent(QMouseEvent *event)
{
    if (m_selecting && (event->buttons() & Qt::LeftButton)) {
        // A move beyond the drag distance turns the press into a selection, and the link is not
        // followed even if the pointer returns to it.
        if ((event->position() - m_pressPoint).manhattanLength() >= QApplication::startDragDistance())
            m_pressedLink.reset();
        m_cursor = positionAt(event->position());
        update();
        return;
    }
    if (followsLinks())
        setCursor(linkAt(event->position()) ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void ReadingText::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_selecting = false;
    const std::optional<QUrl> pressed = std::exchange(m_pressedLink, std::nullopt);
    // A link is followed only if the press and the release are on the same one and nothing was
    // selected between them.
    if (pressed && m_anchor == m_cursor && linkAt(event->position()) == pressed)
        linkClicked(*pressed);
}

// Selects the word at the point. In "one two", position 5 goes back to 4 and on to 7. Position 4
// already starts a word and is kept, as stepping back from it would take in what stands before.
void ReadingText::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const qsizetype position = positionAt(event->position());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, m_text.text());
    finder.setPosition(position);
    qsizetype start = finder.isAtBoundary() && (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
        ? position
        : finder.toPreviousBoundary();
    // The search backwards moved the finder, so it is put back before looking for the end.
    finder.setPosition(position);
    qsizetype end = finder.toNextBoundary();
    if (start < 0)
        start = 0;
    // At the end of the text the finder has no next boundary and answers -1.
    if (end < 0)
        end = m_text.size();
    setSelection(start, end);
}

void ReadingText::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        // Reached only when no menu took the key: the page's own Copy command.
        copy();
        NotificationCenter::defaultCenter().post(MenuNotifications::didSendCopy, this);
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        setSelection(0, m_text.size());
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReadingText::focusOutEvent(QFocusEvent *event)
{
    // One selection on the page at a time; the context menu keeps it.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) {
        // Collapses the selection onto the cursor. Switching to another window keeps it too, as
        // that is not a move to another text.
        m_anchor = m_cursor;
        update();
    }
    QWidget::focusOutEvent(event);
}

void ReadingText::contextMenuEvent(QContextMenuEvent *event)
{
    // On the heap and watched: a key the menu passes on (a mode switch, closing the window) may
    // take the page away while the menu runs, and the menu with it.
    QPointer<QMenu> menu = new QMenu(this);
    QAction *copyAction = menu->addAction(tr("Copy"), this, [this] {
        copy();
        NotificationCenter::defaultCenter().post(MenuNotifications::didSendCopy, this);
    });
    copyAction->setEnabled(selectionEnd() > selectionStart());
    menu->addAction(tr("Select All"), this, [this] { setSelection(0, m_text.size()); });
    menu->exec(event->globalPos());
    // If the page went away during the menu, the watched pointer is null and the delete does
    // nothing.
    delete menu.data();
}
