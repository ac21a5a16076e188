/*
 * Draws the slash menu's card and turns pointer input into highlights and commits. The outer
 * widget paints the background, the preview bar and the border; a child widget paints the labels
 * and rows above the bar and handles the mouse. Both read the shared TolmSlashState when they
 * paint, and the mouse handlers write back through highlight() and onCommit. Signals from the
 * state lead to relayout(), scrollToIndex() or restyle(). The scroll position lives in the scroll
 * bar, and the rows' offset is a copy that must be kept equal to it.
 */
#include "Tolm/Editor/TolmSlashList.h"

#include "UIComponents/WindowCompositing.h"

#include "Themes/PlatformFonts.h"
#include "Tolm/Editor/TolmSlashMenu.h"
#include "UIComponents/SymbolImage.h"
#include "VarneEditorKit/Formatting/SlashResultPreview.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace {

// Taken from TolmSlashMenu, whose listHeight() sizes the card with the same constants.
constexpr int labelFrameHeight = TolmSlashMenu::groupLabelHeight;
constexpr int labelPaddingBelow = 2;
constexpr int rowHeight = TolmSlashMenu::rowHeight;
constexpr double symbolPoints = 13;
constexpr int scrollBarWidth = 7;

QColor slashWithAlpha(QColor colour, double alpha)
{
    // Scales the colour's own alpha instead of replacing it: a colour at 0.5 with a factor of 0.3
    // ends at 0.15.
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

QPainterPath cardShape(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

// The list area: group labels and rows, drawn with a scroll offset; hover and clicks.
class TolmSlashRows : public QWidget
{
public:
    // Without mouse tracking, move events would arrive only while a button is held, and hovering
    // would not highlight anything.
    explicit TolmSlashRows(TolmSlashList *list) : QWidget(list), m_list(list) { setMouseTracking(true); }

    struct Item
    {
        // Set when a group label stands above the row; the rectangle below leaves the label out.
        std::optional<QString> label;
        QRect row; // in content coordinates
    };

    // Where every row lies in the scrolled content.
    QList<Item> items() const
    {
        // Worked out afresh from the state on each call, so there is no cached layout to
        // invalidate. With groups shown, the first bullet row (index 3) starts below two labels
        // and three rows.
        QList<Item> items;
        const TolmSlashState &state = m_list->state();
        int y = 0;
        for (int i = 0; i < state.commands().size(); ++i) {
            Item item;
            if (state.showsGroups())
                item.label = m_list->groupLabel(i);
            if (item.label)
                y += labelFrameHeight + labelPaddingBelow;
            item.row = QRect(0, y, width(), rowHeight);
            y += rowHeight;
            items << item;
        }
        return items;
    }

    int contentHeight() const
    {
        const QList<Item> all = items();
        // QRect::bottom() is the last pixel inside the rectangle, so the height is one more.
        return all.isEmpty() ? 0 : all.last().row.bottom() + 1;
    }

    // Pixels scrolled off the top. TolmSlashList sets it from the scroll bar's value; painting and
    // hit testing both subtract it.
    int offset = 0;

    int rowAt(const QPoint &point) const
    {
        // The point is in this widget's coordinates. A point on a group label or below the last
        // row gives -1.
        const QList<Item> all = items();
        for (int i = 0; i < all.size(); ++i)
            if (all[i].row.translated(0, -offset).contains(point))
                return i;
        return -1;
    }

    // The pointer entering a row highlights it; staying in a row does not, so keys win until
    // the pointer moves to another row.
    void hover(const QPoint &point)
    {
        const int row = rowAt(point);
        if (row == m_hovered)
            return;
        // Also stored when it is -1, so going from a row to a label and back highlights that row
        // again. The highlight itself stays while the pointer is on no row.
        m_hovered = row;
        if (row >= 0)
            m_list->state().highlight(row);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TolmSlashState &state = m_list->state();
        const OrvelWritingPalette palette = state.theme().palette();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Keep everything inside the card's rounded corners.
        p.setClipPath(cardShape(QRectF(mapFrom(m_list, QPoint(0, 0)), m_list->size()), m_list->cornerRadius()));

        const QFont labelFont = PlatformFonts::systemFont(11, QFont::DemiBold);
        const QFont badgeFont = PlatformFonts::monospacedSystemFont(9, QFont::DemiBold);
        const QFont titleFont = PlatformFonts::systemFont(12.5, QFont::Normal);
        const QFont selectedTitleFont = PlatformFonts::systemFont(12.5, QFont::Medium);
        const QList<Item> all = items();
        for (int i = 0; i < all.size(); ++i) {
            const QRect row = all[i].row.translated(0, -offset);
            if (row.bottom() < 0 && !all[i].label)
                continue;
            // Rows run from top to bottom, so once even the label above a row would start below
            // the visible area, nothing further can show.
            if (row.top() - labelFrameHeight - labelPaddingBelow > height())
                break;
            if (all[i].label) {
                const QRect frame(11, row.top() - labelPaddingBelow - labelFrameHeight, width() - 22, labelFrameHeight);
                p.setFont(labelFont);
                p.setPen(palette.secondary);
                p.drawText(frame, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, *all[i].label);
            }
            const TolmSlashCommand &command = state.commands()[i];
            // The selection comes from the state and not from the hovered row, so keys and pointer
            // move one common highlight.
            const bool selected = i == state.index();
            if (selected) {
                p.setPen(Qt::NoPen);
                p.setBrush(palette.accent);
                p.drawRoundedRect(QRectF(row).adjusted(4, 0, -4, 0), 6, 6);
            }
            const QColor content = selected ? palette.onAccent : slashWithAlpha(palette.ink, 0.85);
            const QRect icon(8, row.top(), 16, row.height());
            if (const auto badge = command.badge()) {
                p.setFont(badgeFont);
                p.setPen(content);
                p.drawText(icon, Qt::AlignCenter | Qt::TextSingleLine, *badge);
            } else {
                const QPixmap image = symbol(command.symbol, content);
                // The integer centre of the 16 pixel wide frame is 15, so the left edge is 15 +
                // 0.5 - 6.5 = 9, a whole pixel.
                const QRectF target(icon.center().x() + 0.5 - symbolPoints / 2, icon.center().y() + 0.5 - symbolPoints / 2,
                                    symbolPoints, symbolPoints);
                p.drawPixmap(target, image, QRectF(image.rect()));
            }
            p.setFont(selected ? selectedTitleFont : titleFont);
            p.setPen(content);
            // The icon frame covers pixels 8 to 23, so the title starts at 23 + 1 + 8 = 32 and
            // ends 8 pixels before the right edge.
            const QRect title(icon.right() + 1 + 8, row.top(), width() - (icon.right() + 1 + 8) - 8, row.height());
            p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, command.title);
        }
    }

    void mouseMoveEvent(QMouseEvent *event) override { hover(event->position().toPoint()); }

    void leaveEvent(QEvent *) override { m_hovered = -1; }

    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressed = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const int row = rowAt(event->position().toPoint());
        // Press and release must fall on the same row: pressing row 2 and letting go over row 3
        // does nothing.
        const bool click = event->button() == Qt::LeftButton && row >= 0 && row == m_pressed;
        m_pressed = -1;
        if (!click)
            return;
        TolmSlashState &state = m_list->state();
        // The commit callback takes no argument, so the clicked row has to be the highlighted one
        // before it runs. The callback is copied first and so survives a change to onCommit during
        // the call.
        state.highlight(row);
        // The commit may close the menu; the panel goes away only after this event.
        if (const std::function<void()> commit = state.onCommit)
            commit();
    }

    void wheelEvent(QWheelEvent *event) override
    {
        if (QScrollBar *bar = m_list->scrollBar(); bar && bar->maximum() > 0) {
            // Pixel deltas are used as they are; otherwise one wheel notch, 120 units, moves one
            // row. Multiplying before dividing keeps finer steps: 40 units move a third of a row.
            const int delta = !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y() * rowHeight / 120;
            bar->setValue(bar->value() - delta);
            // setValue() has already updated the offset through valueChanged, so this finds the
            // row now under a pointer that has not moved.
            hover(event->position().toPoint());
            event->accept();
            return;
        }
        QWidget::wheelEvent(event);
    }

private:
    // Symbols are drawn from their SVG files; keep each tinted picture once.
    QPixmap symbol(const QString &name, const QColor &colour)
    {
        // Colour and pixel ratio belong to the key because the picture is rendered for both, for
        // example "minus #ff000000 2". A theme change therefore needs no clearing.
        const QString key = name + u' ' + colour.name(QColor::HexArgb) + u' ' + QString::number(devicePixelRatioF());
        if (auto it = m_symbols.constFind(key); it != m_symbols.constEnd())
            return *it;
        // Old colours and ratios would otherwise pile up. Emptying the whole cache is harmless,
        // since pictures are returned by value and drawn again on demand.
        if (m_symbols.size() > 128)
            m_symbols.clear();
        const QPixmap image = SymbolImage::pixmap(name, symbolPoints, colour, devicePixelRatioF());
        m_symbols.insert(key, image);
        return image;
    }

    TolmSlashList *m_list;
    QHash<QString, QPixmap> m_symbols;
    int m_hovered = -1;
    int m_pressed = -1;
};

TolmSlashList::Sample TolmSlashList::sample(const QString &readyInsertion)
{
    SlashResultPreview::Sample sample = SlashResultPreview::make(readyInsertion);
    return {std::move(sample.text), std::move(sample.formats)};
}

TolmSlashList::TolmSlashList(TolmSlashState &state, QWidget *parent)
    : QWidget(parent), m_state(&state),
      m_cornerRadius(WindowCompositing::popupCornerRadius(TolmSlashMenu::cornerRadius))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::ArrowCursor);
    setFixedWidth(TolmSlashMenu::width);
    m_rows = new TolmSlashRows(this);
    // Created after the rows, so it is stacked above them and stays visible over their right edge.
    m_bar = new QScrollBar(Qt::Vertical, this);
    m_bar->setCursor(Qt::ArrowCursor);
    m_bar->setSingleStep(rowHeight / 2);
    // Covers dragging and the wheel. The signal comes only when the value really changes, so
    // relayout() and scrollToIndex() also copy the value themselves.
    connect(m_bar, &QScrollBar::valueChanged, this, [this](int value) {
        m_rows->offset = value;
        m_rows->update();
    });
    connect(&state, &TolmSlashState::commandsChanged, this, &TolmSlashList::relayout);
    connect(&state, &TolmSlashState::showsGroupsChanged, this, &TolmSlashList::relayout);
    // Scrolls before repainting. Both widgets need the repaint: the rows for the highlight, this
    // one for the preview and the position text.
    connect(&state, &TolmSlashState::indexChanged, this, [this] {
        scrollToIndex();
        update();
        m_rows->update();
    });
    connect(&state, &TolmSlashState::themeChanged, this, &TolmSlashList::restyle);
    restyle();
    relayout();
}

std::optional<QString> TolmSlashList::groupLabel(int row) const
{
    const QList<TolmSlashCommand> &commands = m_state->commands();
    if (row < 0 || row >= commands.size())
        return std::nullopt;
    const QString group = TolmSlashMenu::group(commands[row]);
    // Comparing with the row before is enough because groups are unbroken runs. In the full
    // catalogue the labels fall on rows 0, 3, 9, 14 and 18.
    if (row == 0 || TolmSlashMenu::group(commands[row - 1]) != group)
        return group;
    return std::nullopt;
}

QString TolmSlashList::positionText() const
{
    const qsizetype count = m_state->commands().size();
    // The index counts from 0 and is capped at the count: index 2 of 22 reads "3 of 22", and index
    // 5 with three commands left reads "3 of 3".
    const qsizetype position = std::min<qsizetype>(m_state->index() + 1, std::max<qsizetype>(count, 1));
    return QString::number(position) + QStringLiteral(" of ") + QString::number(count);
}

TolmSlashList::Sample TolmSlashList::preview() const
{
    const auto command = m_state->highlighted();
    return command ? sample(command->ready().text) : Sample{};
}

QRect TolmSlashList::rowRect(int row) const
{
    const QList<TolmSlashRows::Item> items = m_rows->items();
    if (row < 0 || row >= items.size())
        return {};
    // The result may lie outside the visible list area when the row is scrolled away; an unknown
    // row gives a null rectangle.
    return items[row].row.translated(m_rows->pos() + QPoint(0, -m_rows->offset));
}

void TolmSlashList::paintEvent(QPaintEvent *)
{
    const OrvelWritingPalette palette = m_state->theme().palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QPainterPath card = cardShape(QRectF(rect()), m_cornerRadius);
    p.fillPath(card, palette.page);

    // The preview bar.
    p.save();
    // Keeps the bar inside the card's lower rounded corners. The save and restore around it stop
    // this clip from cutting the border drawn last.
    p.setClipPath(card);
    const QRect bar(0, height() - TolmSlashMenu::previewBarHeight, width(), TolmSlashMenu::previewBarHeight);
    p.fillRect(bar, slashWithAlpha(palette.ink, 0.05));
    const QRect inner = bar.adjusted(10, 0, -10, 0);
    const QFont small = PlatformFonts::systemFont(10);
    const QFontMetricsF smallMetrics(small);
    const QString makes = QStringLiteral("Makes");
    p.setFont(small);
    p.setPen(palette.secondary);
    p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, makes);
    const QString position = positionText();
    p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, position);

    // The sample gets what is left between the two texts. If "Makes" is 30 wide, it starts at 10 +
    // 30 + 6 = 46.
    const double sampleLeft = inner.left() + smallMetrics.horizontalAdvance(makes) + 6;
    const double sampleRight = inner.right() + 1 - smallMetrics.horizontalAdvance(position) - 4;
    const Sample shown = preview();
    if (!shown.text.isEmpty() && sampleRight > sampleLeft) {
        QString text = shown.text;
        // QTextLayout breaks a line at this separator but not at a line feed. Swapping one
        // character for one keeps the format ranges in place, and as a single line is created,
        // just the first line of the sample is drawn.
        text.replace(u'\n', QChar::LineSeparator);
        QTextLayout layout(text, PlatformFonts::systemFont(10.5));
        layout.setFormats(shown.formats);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setPosition(QPointF(0, 0));
        layout.endLayout();
        if (line.isValid()) {
            // Intersecting keeps the card's clip in force while cutting a long sample off before
            // the position text.
            p.setClipRect(QRectF(sampleLeft, bar.top(), sampleRight - sampleLeft, bar.height()), Qt::IntersectClip);
            p.setPen(palette.ink);
            layout.draw(&p, QPointF(sampleLeft, bar.center().y() + 0.5 - line.height() / 2));
        }
    }
    p.restore();

    // A hairline inside the card's edge.
    QPen border(slashWithAlpha(palette.ink, 0.16), 0.5);
    // The pen is centred on its path, so moving the path in by 0.25, half the pen's width, puts
    // the line's outer edge on the card's edge.
    p.setPen(border);
    p.setBrush(Qt::NoBrush);
    p.drawPath(cardShape(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), m_cornerRadius));
}

void TolmSlashList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void TolmSlashList::restyle()
{
    const OrvelWritingPalette palette = m_state->theme().palette();
    const auto rgba = [](const QColor &c) {
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
    };
    // The style sheet holds the colour as text, so it must be rebuilt when the theme changes;
    // painted colours are read from the palette at each paint.
    m_bar->setStyleSheet(QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: 6px 0 6px 0; }"
                                        "QScrollBar::handle:vertical { background: %2; border-radius: 3px; min-height: 24px; }"
                                        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                                        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
                             .arg(scrollBarWidth)
                             .arg(rgba(slashWithAlpha(palette.ink, 0.3))));
    update();
    m_rows->update();
}

void TolmSlashList::relayout()
{
    // Zero while the widget is shorter than the preview bar, so the children do not get a negative
    // height.
    const int area = std::max(0, height() - TolmSlashMenu::previewBarHeight);
    m_rows->setGeometry(0, 0, width(), area);
    m_bar->setGeometry(width() - scrollBarWidth - 3, 0, scrollBarWidth, area);
    const int overflow = std::max(0, m_rows->contentHeight() - area);
    // Must follow the new geometry and come before scrollToIndex(), which clamps to this maximum.
    // Content of 500 in an area of 300 gives a range of 0 to 200.
    m_bar->setRange(0, overflow);
    m_bar->setPageStep(area);
    m_bar->setVisible(overflow > 0);
    m_rows->offset = m_bar->value();
    scrollToIndex();
    update();
    m_rows->update();
}

void TolmSlashList::scrollToIndex()
{
    const QList<TolmSlashRows::Item> items = m_rows->items();
    const int index = m_state->index();
    if (index < 0 || index >= items.size())
        return;
    // The highlighted row goes to the middle of the list area, as far as the content allows.
    const QRect row = items[index].row;
    // A row covering 100 to 129 in an area 60 high gives 114 + 1 - 30 = 85. Rows near either end
    // are clamped, so no empty space appears beyond the content.
    m_bar->setValue(std::clamp(row.center().y() + 1 - m_rows->height() / 2, 0, m_bar->maximum()));
    m_rows->offset = m_bar->value();
}
