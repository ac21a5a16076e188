/*
 * Draws a colour swatch and keeps it in step with a non-modal colour dialog. Colours flow both
 * ways: setColor pushes into an open dialog, and the dialog's change signal returns through
 * chooserChanged, which stores the colour and runs the action. One pointer shared by the wells
 * records whose chooser is current; performClick claims it, and isActive and chooserChanged test
 * it. A well builds its dialog on the first click and reuses it while it exists.
 */
#include "InterfaceKit/Pickers/ColorWell.h"

#include "UIComponents/KeyboardAccess.h"
#include "InterfaceKit/Shared/SystemColors.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <mutex>

#include <QColorDialog>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace OrvelKit {

namespace {
// To assistive technology a well is a button whose value is its colour.
class AccessibleWell : public AccessiblePressable
{
public:
    // Pressing through assistive technology takes the same path as the mouse and the keyboard.
    explicit AccessibleWell(ColorWell *well) : AccessiblePressable(well, QAccessible::Button, [well] { well->performClick(); }) {}
    QString text(QAccessible::Text t) const override
    {
        // HexRgb leaves alpha out, so a half-transparent red is read as #ff0000.
        if (t == QAccessible::Value)
            return static_cast<ColorWell *>(widget())->color().name(QColor::HexRgb);
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return QCoreApplication::translate("OrvelKit", "Colour");
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *accessibleWell(const QString &, QObject *object)
{
    if (auto *well = dynamic_cast<ColorWell *>(object))
        return new AccessibleWell(well);
    // Null tells Qt that this factory does not handle the object, so another one can be tried.
    return nullptr;
}

// The desktop has one colour panel: opening it for one well takes it from the other.
QPointer<ColorWell> &activeWell()
{
    // QPointer turns null when the well is destroyed, so the shared slot does not dangle.
    static QPointer<ColorWell> well;
    return well;
}
}

ColorWell::ColorWell(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    static std::once_flag once;
    // The factory list belongs to the process, so the first well installs the factory for all of
    // them.
    std::call_once(once, [] { QAccessible::installFactory(accessibleWell); });
    takeKeyboardFocus(this);
}

void ColorWell::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        performClick();
    else
        QWidget::keyPressEvent(event);
}

ColorWell::~ColorWell()
{
    // The dialog is a child of the window, not of the well, and would outlive it. If the window
    // destroyed it first, the pointer is null and this does nothing.
    delete m_chooser;
}

void ColorWell::setColor(const QColor &colour)
{
    // Stored before the dialog moves, so a signal bringing back an equal colour stops in
    // chooserChanged and does not run the action.
    m_color = colour;
    if (isActive())
        m_chooser->setCurrentColor(colour);
    update();
    QAccessibleValueChangeEvent changed(this, colour.name(QColor::HexRgb));
    QAccessible::updateAccessibility(&changed);
}

void ColorWell::setBordered(bool bordered)
{
    m_bordered = bordered;
    update();
}

void ColorWell::setAlphaValue(double alpha)
{
    m_alpha = alpha;
    update();
}

bool ColorWell::isActive() const
{
    // A closed dialog is hidden and kept, so its existence alone does not mean the chooser is
    // open.
    return m_chooser && m_chooser->isVisible() && activeWell() == this;
}

void ColorWell::performClick()
{
    if (activeWell() && activeWell() != this && activeWell()->m_chooser)
        activeWell()->m_chooser->hide();
    activeWell() = this;
    if (!m_chooser) {
        m_chooser = new QColorDialog(m_color, window());
        m_chooser->setOptions(QColorDialog::DontUseNativeDialog | QColorDialog::NoButtons);
        m_chooser->setModal(false);
        m_chooser->setWindowTitle(tr("Colours"));
        connect(m_chooser, &QColorDialog::currentColorChanged, this, &ColorWell::chooserChanged);
    }
    {
        // Loading the well's colour into the dialog is not a pick, so its signals are held back
        // until the colour is set.
        const QSignalBlocker quiet(m_chooser);
        m_chooser->setCurrentColor(m_color);
    }
    m_chooser->show();
    m_chooser->raise();
    m_chooser->activateWindow();
    update();
}

void ColorWell::chooserChanged(const QColor &colour)
{
    // Ignores a dialog whose well has lost the shared slot, and echoes of the colour already
    // stored.
    if (activeWell() != this || colour == m_color)
        return;
    m_color = colour;
    update();
    if (action)
        action(this);
}

void ColorWell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_alpha);
    // The half-pixel inset puts the one-pixel border on pixel centres and inside the widget, so it
    // is neither blurred nor cut off.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 4, 4);
    if (m_color.alpha() < 255) {
        // A checkerboard shows through a translucent colour.
        painter.save();
        painter.setClipPath(shape);
        // White goes down first and grey 4-pixel tiles over it. Even rows fill x = 0, 8, 16 and
        // odd rows x = 4, 12, 20.
        painter.fillRect(frame, Qt::white);
        for (int y = 0; y < height(); y += 4)
            for (int x = (y / 4 % 2) * 4; x < width(); x += 8)
                painter.fillRect(QRect(x, y, 4, 4), QColor(204, 204, 204));
        painter.restore();
    }
    painter.fillPath(shape, m_color);
    if (m_bordered)
        painter.strokePath(shape, QPen(SystemColors::separator().resolved(this), 1));
    if (m_hovering || isActive()) {
        // The minimal look's disclosure chevron on a small disc at the trailing end.
        const double r = std::min(7.0, height() / 2.0 - 2);
        const QPointF c(width() - r - 3, height() / 2.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, m_pressed ? 110 : 80));
        painter.drawEllipse(c, r, r);
        painter.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QList<QPointF>{c + QPointF(-r * 0.4, -r * 0.15), c + QPointF(0, r * 0.25),
                                            c + QPointF(r * 0.4, -r * 0.15)});
    }
}

void ColorWell::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    update();
}

void ColorWell::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        event->ignore();
        return;
    }
    m_pressed = false;
    // Dragging off the swatch before letting go cancels the click.
    if (rect().contains(event->position().toPoint()))
        performClick();
    update();
}

void ColorWell::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void ColorWell::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

}
