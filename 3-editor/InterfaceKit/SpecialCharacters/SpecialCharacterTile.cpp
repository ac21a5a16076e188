/*
 * Paints palette entries as grid cells or list rows and handles what is dropped on them. A tile
 * reports clicks, hovering and drags through callbacks, and its owner answers with setHovered or
 * setContent, which repaint it. TileDropDelegate shares the owner's record of the dragged entry
 * through a pointer: dropEntered reorders the set as the drag passes over tiles, and performDrop
 * clears the record. Text from elsewhere reaches the store on a later turn of the event loop.
 */
#include "InterfaceKit/SpecialCharacters/SpecialCharacterTile.h"

#include "SpecialCharacterKit/SpecialCharacterInfo.h"
#include "SpecialCharacterKit/SpecialCharacterStore.h"
#include "SpecialCharacterKit/SpecialCharacterText.h"
#include "Platform/FontPoints.h"
#include "Themes/OrvelTheme.h"

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyleOption>
#include <QTimer>

namespace {

constexpr double tileHeight = 38;
constexpr double rowMinimumHeight = 34;

QFont systemFont(double points, QFont::Weight weight = QFont::Normal)
{
    QFont font = FontPoints::sized(QApplication::font(), points);
    font.setWeight(weight);
    return font;
}

// The text shrunk in steps down to `minimumScale` of its size until it fits the width.
QFont fitted(QFont font, const QString &text, double width, double minimumScale)
{
    // Kept from before the loop, because font is overwritten by each trial and scaling it again
    // would compound. For 20 points and a minimum of 0.4 the sizes tried are 20, 19, 18 and so on
    // down to 8.
    const double points = FontPoints::points(font);
    // The tiny slack keeps rounding in the repeated subtraction from skipping the last step.
    for (double scale = 1; scale >= minimumScale - 1e-9; scale -= 0.05) {
        font = FontPoints::sized(font, points * scale);
        if (QFontMetricsF(font).horizontalAdvance(text) <= width)
            return font;
    }
    // Nothing fitted, so the text gets its smallest size and may still be wider than asked.
    return FontPoints::sized(font, points * minimumScale);
}

QColor secondaryText(const QWidget *widget)
{
    return OrvelTheme::textSecondary().resolved(widget);
}

}

SpecialCharacterTile::SpecialCharacterTile(QWidget *parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    // A click leaves the keyboard focus where it was in the window.
    setFocusPolicy(Qt::NoFocus);
    // A right click becomes the customContextMenuRequested signal, so the owner supplies the menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action)
            action();
    });
}

void SpecialCharacterTile::setContent(const Content &content)
{
    // Equal content returns early and spares the tooltip, the layout and a repaint.
    if (content == m_content)
        return;
    m_content = content;
    setToolTip(SpecialCharacterInfo::tooltip(content.character, content.customName));
    // An empty custom name counts as none, here and when a row is painted.
    const bool custom = content.customName && !content.customName->isEmpty();
    setAccessibleName(custom ? *content.customName : content.name);
    // With a custom name, the character's own name moves into the description ahead of the code
    // points, so a screen reader can still tell it.
    setAccessibleDescription(custom ? content.name + QStringLiteral(", ") + content.codePoints : content.codePoints);
    // The style decides the size hints, so a switch between cell and row has to reach the layout.
    updateGeometry();
    update();
}

void SpecialCharacterTile::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
}

QColor SpecialCharacterTile::fill(bool pressed, bool hovered)
{
    // Pressed wins over hovered. With neither, the opacity below is 0 and paintEvent skips the
    // background.
    if (pressed)
        return withOpacity(QApplication::palette().color(QPalette::Highlight), 0.25);
    QColor colour = OrvelTheme::textSecondary().resolved(qApp);
    return withOpacity(colour, hovered ? 0.14 : 0);
}

QSize SpecialCharacterTile::sizeHint() const
{
    if (m_content.style == Style::tile)
        return QSize(44, int(tileHeight));
    return QSize(200, int(rowMinimumHeight));
}

QSize SpecialCharacterTile::minimumSizeHint() const
{
    return m_content.style == Style::tile ? QSize(38, int(tileHeight)) : QSize(80, int(rowMinimumHeight));
}

void SpecialCharacterTile::paintGlyph(QPainter &painter, const QRectF &frame) const
{
    // Without a label the character itself is drawn, at 20 points or as little as 8 to fit the
    // width.
    if (!m_content.label) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(fitted(systemFont(20), m_content.character, frame.width(), 0.4));
        painter.drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, m_content.character);
        return;
    }
    // The label in a dashed outline: padded 3 across and 2 down, centred in the frame.
    const QFont font = fitted(systemFont(9, QFont::Medium), *m_content.label, frame.width() - 6, 0.6);
    const QFontMetricsF metrics(font);
    // Capped at the frame, since a long label can be too wide even at its smallest size of 5.4
    // points.
    const QSizeF size(std::min(frame.width(), metrics.horizontalAdvance(*m_content.label) + 6), metrics.height() + 4);
    QRectF box(QPointF(), size);
    box.moveCenter(frame.center());
    QPen pen(secondaryText(this), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Dash lengths are multiples of the pen width, here 1, so 2 drawn and 2 left out.
    pen.setDashPattern({2, 2});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Half the pen width inwards, so the stroke stays inside the box.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.setPen(secondaryText(this));
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, *m_content.label);
}

void SpecialCharacterTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const QColor background = fill(isDown(), m_hovered);
    if (background.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(bounds, 6, 6);
    }
    if (m_content.style == Style::tile) {
        paintGlyph(painter, bounds);
        return;
    }
    // A row: glyph in 40 x 30, 10 apart from the names, 6 in from the sides.
    const QRectF glyphFrame(6, (bounds.height() - 30) / 2, 40, 30);
    paintGlyph(painter, glyphFrame);
    // The glyph ends at 46, so the names begin at 56 and a row 200 wide leaves them 138. The lower
    // bound of 0 keeps a very narrow row from a negative width.
    const QRectF names(glyphFrame.right() + 10, 0, std::max(0.0, bounds.width() - glyphFrame.right() - 16),
                       bounds.height());
    const QFont body = systemFont(13);
    const bool custom = m_content.customName && !m_content.customName->isEmpty();
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(body);
    if (!custom) {
        painter.drawText(names, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         QFontMetricsF(body).elidedText(m_content.name, Qt::ElideRight, names.width()));
        return;
    }
    const QFont caption = systemFont(10);
    // Centres both lines and the gap of 1 between them as one block.
    const double top = (bounds.height() - QFontMetricsF(body).height() - 1 - QFontMetricsF(caption).height()) / 2;
    const QRectF first(names.left(), top, names.width(), QFontMetricsF(body).height());
    painter.drawText(first, Qt::AlignLeft | Qt::TextSingleLine,
                     QFontMetricsF(body).elidedText(*m_content.customName, Qt::ElideRight, names.width()));
    painter.setPen(secondaryText(this));
    painter.setFont(caption);
    const QRectF second(names.left(), first.bottom() + 1, names.width(), QFontMetricsF(caption).height());
    painter.drawText(second, Qt::AlignLeft | Qt::TextSingleLine,
                     QFontMetricsF(caption).elidedText(m_content.name, Qt::ElideRight, names.width()));
}

void SpecialCharacterTile::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    // Only reported: the hover fill changes when the owner calls setHovered.
    if (onHover)
        onHover(true);
}

void SpecialCharacterTile::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    if (onHover)
        onHover(false);
}

void SpecialCharacterTile::mousePressEvent(QMouseEvent *event)
{
    m_pressPosition = event->position().toPoint();
    QAbstractButton::mousePressEvent(event);
}

void SpecialCharacterTile::mouseMoveEvent(QMouseEvent *event)
{
    // The distance is the sum of both directions, so with a threshold of 10 a move of 6 across and
    // 4 down starts the drag. Smaller moves stay part of a click.
    if ((event->buttons() & Qt::LeftButton) && onDragStart
        && (event->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        // Lifts the button first, so that the drag does not end as a click that runs the action.
        setDown(false);
        onDragStart();
        return;
    }
    QAbstractButton::mouseMoveEvent(event);
}

const QStringList &TileDropDelegate::textFormats()
{
    static const QStringList formats{QStringLiteral("text/plain"), QStringLiteral("text/plain;charset=utf-8"),
                                     QStringLiteral("text")};
    return formats;
}

bool TileDropDelegate::isOwnDrag(const QMimeData *data) const
{
    // The format alone is not enough: the record must still hold an entry, and performDrop empties
    // it.
    return dragging && *dragging && data && data->hasFormat(SpecialCharacterTile::dragType);
}

bool TileDropDelegate::offersText(const QMimeData *data)
{
    if (!data)
        return false;
    for (const QString &format : textFormats()) {
        if (data->hasFormat(format))
            return true;
    }
    return false;
}

Qt::DropAction TileDropDelegate::dropUpdated(const QMimeData *data) const
{
    return isOwnDrag(data) ? Qt::MoveAction : Qt::CopyAction;
}

void TileDropDelegate::dropEntered(const QMimeData *data)
{
    // The order of the tests matters: isOwnDrag proves that both the pointer and the optional
    // behind it hold something before they are dereferenced. An entry over its own tile has
    // nowhere to go.
    if (!store || !isOwnDrag(data) || SpecialCharacterText::equivalent(**dragging, target))
        return;
    // Read afresh on each entry, as earlier moves of the same drag have changed the order.
    // Dragging A over C in A, B, C gives 0 and 2.
    const QStringList entries = store->characters(setID);
    const qsizetype source = SpecialCharacterText::indexOf(entries, **dragging);
    const qsizetype destination = SpecialCharacterText::indexOf(entries, target);
    // An entry dragged out of a different set is not found here, and the set stays as it is.
    if (source < 0 || destination < 0)
        return;
    // Holds copies and not the delegate, so it does not depend on the delegate living until it
    // runs.
    const auto move = [store = store, source, destination, setID = setID] {
        store->moveCharacter(source, destination, setID);
    };
    if (animated)
        animated(move);
    else
        move();
}

bool TileDropDelegate::performDrop(const QMimeData *data)
{
    // The reordering was done in dropEntered, so the drop just ends the drag.
    if (isOwnDrag(data)) {
        *dragging = std::nullopt;
        return true;
    }
    // A record left by a drag that ended elsewhere is no longer a drag under way.
    if (dragging)
        *dragging = std::nullopt;
    if (!store || !data)
        return false;
    for (const QString &format : textFormats()) {
        if (!data->hasFormat(format))
            continue;
        const QString text = QString::fromUtf8(data->data(format));
        // With the store as the timer's context, the call is dropped if the store is destroyed
        // first.
        QTimer::singleShot(0, store, [store = store, text, setID = setID] { store->addCharacters(text, setID); });
        return true;
    }
    return false;
}
