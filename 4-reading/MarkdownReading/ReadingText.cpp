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
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

constexpr char16_t lineSeparator = 0x2028;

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
        if (a.link)
            colour = style.linkColor;
        else if (a.foreground)
            colour = a.foreground->resolved(context);
        format.setForeground(colour);
        if (a.background)
            format.setBackground(a.background->resolved(context));
        if (a.strikethrough)
            format.setFontStrikeOut(true);
        if (a.underline && !a.link)
            format.setFontUnderline(true);
        if (a.superscript)
            format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        result.append({int(run.location), int(run.length), format});
    }
    // A picture's character takes exactly the picture's width and shows nothing itself.
    for (const ReadingText::InlinePicture &picture : pictures) {
        QFont font = style.font;
        for (const AttributedString::Run &run : text.runs()) {
            if (picture.position >= run.location && picture.position < run.location + run.length && run.attributes.font)
                font = *run.attributes.font;
        }
        const double natural = QFontMetricsF(font).horizontalAdvance(QChar(ReadingText::placeholder));
        font.setLetterSpacing(QFont::AbsoluteSpacing, picture.image.deviceIndependentSize().width() - natural);
        QTextCharFormat format;
        format.setFont(font, QTextCharFormat::FontPropertiesAll);
        format.setForeground(Qt::transparent);
        result.append({int(picture.position), 1, format});
    }
    return result;
}

// How far the pictures of a line reach above and below its own ascent and descent.
std::pair<double, double> pictureExtents(const QTextLine &line, const Pictures &pictures)
{
    double above = 0, below = 0;
    for (const ReadingText::InlinePicture &picture : pictures) {
        if (picture.position < line.textStart() || picture.position >= line.textStart() + line.textLength())
            continue;
        const double height = picture.image.deviceIndependentSize().height();
        above = std::max(above, height - picture.descent - line.ascent());
        below = std::max(below, picture.descent - line.descent());
    }
    return {above, below};
}

QTextOption textOption(const ReadingText::Style &style)
{
    QTextOption option(style.alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(QFontMetricsF(style.font).horizontalAdvance(QStringLiteral("    ")));
    return option;
}

// Lays the lines out one under another with the style's spacing between them; answers the
// height of the text.
double layLines(QTextLayout &layout, double width, double lineSpacing, const Pictures &pictures)
{
    layout.beginLayout();
    double y = 0;
    bool first = true;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        if (!first)
            y += lineSpacing;
        first = false;
        line.setLineWidth(width);
        const auto [above, below] = pictureExtents(line, pictures);
        line.setPosition(QPointF(0, y + above));
        y += above + line.height() + below;
    }
    layout.endLayout();
    return std::ceil(y);
}

} // namespace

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

void ReadingText::setContent(const AttributedString &text, const Style &style, const QList<InlinePicture> &pictures)
{
    if (text == m_text && style == m_style && pictures == m_pictures && m_layoutWidth >= 0)
        return;
    const bool sameCharacters = text.text() == m_text.text();
    m_text = text;
    m_style = style;
    m_pictures.clear();
    for (const InlinePicture &picture : pictures) {
        if (picture.position >= 0 && picture.position < text.size() && !picture.image.isNull())
            m_pictures.append(picture);
    }
    if (!sameCharacters) {
        m_anchor = m_cursor = 0;
        m_selecting = false;
    }
    prepare();
    updateGeometry();
    update();
}

void ReadingText::prepare()
{
    m_shown = shownText(m_text.text());
    m_formats = formats(m_text, m_style, this, m_pictures);
    takeFills();
    m_layout.setText(m_shown);
    m_layout.setFont(m_style.font);
    m_layout.setTextOption(textOption(m_style));
    m_layout.setFormats(m_formats);
    m_layout.setCacheEnabled(true);
    m_layoutWidth = -1;
}

void ReadingText::takeFills()
{
    // The paint fills run backgrounds under the matches; the layout would fill them over them.
    m_fills.clear();
    for (QTextLayout::FormatRange &range : m_formats) {
        if (!range.format.hasProperty(QTextFormat::BackgroundBrush))
            continue;
        m_fills.append({range.start, range.length, range.format.background()});
        range.format.clearBackground();
    }
    std::stable_sort(m_fills.begin(), m_fills.end(), [](const Fill &a, const Fill &b) { return a.location < b.location; });
}

void ReadingText::layOut(double width) const
{
    width = std::max(width, 1.0);
    if (width == m_layoutWidth)
        return;
    m_layoutHeight = layLines(m_layout, width, m_style.lineSpacing, m_pictures);
    m_layoutWidth = width;
}

double ReadingText::heightOf(const AttributedString &text, const Style &style, double width,
                             const QList<InlinePicture> &pictures)
{
    QTextLayout layout(shownText(text.text()), style.font);
    layout.setTextOption(textOption(style));
    layout.setFormats(formats(text, style, nullptr, pictures));
    return layLines(layout, std::max(width, 1.0), style.lineSpacing, pictures);
}

int ReadingText::heightForWidth(int width) const
{
    layOut(width);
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
    layOut(width() > 0 ? width() : 400);
    if (m_layout.lineCount() == 0)
        return QFontMetricsF(m_style.font).ascent();
    const QTextLine line = m_layout.lineAt(0);
    return line.y() + line.ascent();
}

void ReadingText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut(width());
}

void ReadingText::changeEvent(QEvent *event)
{
    // Dynamic colours follow the window's appearance.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        m_formats = formats(m_text, m_style, this, m_pictures);
        takeFills();
        // New formats drop the laid-out lines.
        m_layout.setFormats(m_formats);
        m_layoutWidth = -1;
        update();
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

QRectF ReadingText::lineRect(qsizetype location) const
{
    layOut(width());
    const QTextLine line = m_layout.lineForTextPosition(int(std::clamp<qsizetype>(location, 0, m_shown.size())));
    if (!line.isValid())
        return QRectF(0, 0, width(), height());
    return QRectF(0, line.y(), width(), line.height());
}

template<class Range, class Box>
void ReadingText::forEachBox(const QList<Range> &ranges, const QRectF &exposed, Box box) const
{
    layOut(width());
    if (ranges.isEmpty())
        return;
    // The first line that reaches down into the exposed rectangle; lines stand in text order.
    int first = 0;
    for (int count = m_layout.lineCount(); count > 0;) {
        const int half = count / 2;
        const QTextLine line = m_layout.lineAt(first + half);
        if (line.y() + line.height() <= exposed.top()) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    for (int i = first; i < m_layout.lineCount(); ++i) {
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
    layOut(width());
    QPainter painter(this);
    painter.setPen(m_style.textColor);
    // Run backgrounds, then matches, as boxes behind the text: handed to the layout as
    // selections, each match would be outlined and united with the others over the whole text.
    forEachBox(m_fills, event->rect(), [&](const QRectF &rect, const Fill &fill) { painter.fillRect(rect, fill.brush); });
    for (const FoundBox &box : foundBoxes(event->rect()))
        painter.fillRect(box.rect, box.current ? m_currentFoundColour : m_foundColour);
    QList<QTextLayout::FormatRange> selections;
    if (selectionEnd() > selectionStart()) {
        QTextCharFormat selected;
        selected.setBackground(palette().brush(QPalette::Active, QPalette::Highlight));
        selected.setForeground(palette().brush(QPalette::Active, QPalette::HighlightedText));
        selections.append({int(selectionStart()), int(selectionEnd() - selectionStart()), selected});
    }
    m_layout.draw(&painter, QPointF(0, 0), selections);
    for (const InlinePicture &picture : m_pictures) {
        const QTextLine line = m_layout.lineForTextPosition(int(picture.position));
        if (!line.isValid())
            continue;
        const QSizeF size = picture.image.deviceIndependentSize();
        const double baseline = line.y() + line.ascent();
        painter.drawImage(QRectF(QPointF(line.cursorToX(int(picture.position)), baseline - size.height() + picture.descent), size),
                          picture.image);
    }
    if (m_style.strikethrough && !m_text.isEmpty()) {
        painter.setPen(QPen(*m_style.strikethrough, std::max(1.0, QFontMetricsF(m_style.font).lineWidth())));
        for (int i = 0; i < m_layout.lineCount(); ++i) {
            const QTextLine line = m_layout.lineAt(i);
            if (line.textLength() == 0)
                continue;
            const double y = line.y() + line.ascent() - QFontMetricsF(m_style.font).strikeOutPos();
            const QRectF natural = line.naturalTextRect();
            painter.drawLine(QPointF(natural.left(), y), QPointF(natural.right(), y));
        }
    }
}

qsizetype ReadingText::positionAt(QPointF point) const
{
    layOut(width());
    const int count = m_layout.lineCount();
    if (count == 0)
        return 0;
    for (int i = 0; i < count; ++i) {
        const QTextLine line = m_layout.lineAt(i);
        if (point.y() < line.y() + line.height() || i == count - 1)
            return line.xToCursor(point.x());
    }
    return m_text.size();
}

std::optional<qsizetype> ReadingText::characterAt(QPointF point) const
{
    layOut(width());
    for (int i = 0; i < m_layout.lineCount(); ++i) {
        const QTextLine line = m_layout.lineAt(i);
        if (point.y() < line.y() || point.y() >= line.y() + line.height())
            continue;
        const QRectF natural = line.naturalTextRect();
        if (point.x() < natural.left() || point.x() >= natural.right())
            return std::nullopt;
        const int cursor = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
        if (cursor < line.textStart() || cursor >= line.textStart() + line.textLength())
            return std::nullopt;
        return cursor;
    }
    return std::nullopt;
}

std::optional<QUrl> ReadingText::linkAt(QPointF point) const
{
    const std::optional<qsizetype> index = characterAt(point);
    if (!index)
        return std::nullopt;
    for (const AttributedString::Run &run : m_text.runs()) {
        if (*index >= run.location && *index < run.location + run.length)
            return run.attributes.link;
    }
    return std::nullopt;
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
    if (pressed && m_anchor == m_cursor && linkAt(event->position()) == pressed)
        linkClicked(*pressed);
}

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
    finder.setPosition(position);
    qsizetype end = finder.toNextBoundary();
    if (start < 0)
        start = 0;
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
        m_anchor = m_cursor;
        update();
    }
    QWidget::focusOutEvent(event);
}

void ReadingText::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copyAction = menu.addAction(tr("Copy"), this, [this] {
        copy();
        NotificationCenter::defaultCenter().post(MenuNotifications::didSendCopy, this);
    });
    copyAction->setEnabled(selectionEnd() > selectionStart());
    menu.addAction(tr("Select All"), this, [this] { setSelection(0, m_text.size()); });
    menu.exec(event->globalPos());
}
