/*
 * Applies theme looks to existing widgets: fonts and text colours, divider lines, a press
 * animation and a glass background. Fonts and colours are set once per call, while dividers and
 * glass are child widgets kept in place by an event filter on their parent. The press effect and
 * the glass are looked up on the view again, so repeated calls update what is there instead of
 * stacking more.
 */
#include "InterfaceKit/Shared/OrvelViewModifiers.h"

#include "Themes/Animation.h"
#include "Themes/OrvelTheme.h"
#include "Themes/PlatformFonts.h"
#include "Themes/VarneDocumentTitle.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

#include <functional>

namespace {

// The colour is resolved for the view at the moment of the call and stored in its palette as a
// fixed value, so a later theme change needs another call. Both text roles are set because widgets
// differ in which one they draw with.
void setForeground(QWidget *view, const Color &color)
{
    QPalette palette = view->palette();
    const QColor resolved = color.resolved(view);
    palette.setColor(QPalette::WindowText, resolved);
    palette.setColor(QPalette::Text, resolved);
    view->setPalette(palette);
}

// Keeps a child laid over its parent as the parent resizes.
class GeometryFollower : public QObject
{
public:
    // The child must already have a parent, since it is used at once. The follower belongs to the
    // child and is deleted with it, so callers need not keep the pointer.
    GeometryFollower(QWidget *child, std::function<QRect(QSize)> place)
        : QObject(child)
        , m_child(child)
        , m_place(std::move(place))
    {
        child->parentWidget()->installEventFilter(this);
        child->setGeometry(m_place(child->parentWidget()->size()));
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The parent comparison ignores resizes of a former parent after the child has been moved
        // elsewhere.
        if (event->type() == QEvent::Resize && m_child && watched == m_child->parentWidget())
            m_child->setGeometry(m_place(m_child->parentWidget()->size()));
        // False lets the parent handle its own resize as usual.
        return false;
    }

private:
    QPointer<QWidget> m_child;
    std::function<QRect(QSize)> m_place;
};

// Resolves its colour at each paint, so a repaint after a theme change picks up the new one.
class DividerLine : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), OrvelTheme::dividerColor().resolved(this));
    }
};

// Draws the widget shrunk about its centre, with the scale animated between 1.0 and 0.97. It
// affects painting only; the widget's geometry and layout stay as they are.
class PressRecessEffect : public QGraphicsEffect
{
public:
    explicit PressRecessEffect(QObject *parent)
        : QGraphicsEffect(parent)
    {
        // The theme gives seconds and Qt expects milliseconds.
        m_animation.setDuration(int(OrvelTheme::pressAnimDuration * 1000));
        m_animation.setEasingCurve(Animation::easeInOut(OrvelTheme::pressAnimDuration).easingCurve());
        QObject::connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_scale = v.toDouble();
            update();
        });
    }

    void setPressed(bool pressed)
    {
        const double target = pressed ? 0.97 : 1.0;
        // Already on the way to this target: restarting would stretch the movement with each
        // repeated call.
        if (m_animation.state() == QAbstractAnimation::Running && m_animation.endValue().toDouble() == target)
            return;
        if (m_animation.state() != QAbstractAnimation::Running && m_scale == target)
            return;
        // Towards the latest value, from wherever the view is now.
        m_animation.stop();
        // Starting from the current scale avoids a jump when the direction changes midway:
        // released at 0.98, the view grows from 0.98 to 1.0.
        m_animation.setStartValue(m_scale);
        m_animation.setEndValue(target);
        m_animation.start();
    }

    double scale() const { return m_scale; }

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
        const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
        painter->save();
        // Moving the centre to the origin before scaling shrinks all sides evenly: at 0.97 a width
        // of 100 becomes 97, with 1.5 free on the left and right.
        painter->translate(bounds.center());
        painter->scale(m_scale, m_scale);
        painter->translate(-bounds.center());
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    QVariantAnimation m_animation;
    double m_scale = 1;
};

const char *glassName = "orvelLiquidGlass";

}

namespace OrvelTheme {

void orvelLabelStyle(QWidget *view)
{
    QFont font = labelFont();
    font.setLetterSpacing(QFont::AbsoluteSpacing, labelTracking);
    font.setCapitalization(QFont::AllUppercase);
    view->setFont(font);
    setForeground(view, textSecondary());
}

// Adds a new line on every call, so call it once per edge. The view owns the line, which lets
// mouse events through.
QWidget *orvelDivider(QWidget *view, Qt::Edge edge)
{
    auto *line = new DividerLine(view);
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    new GeometryFollower(line, [edge](QSize size) {
        switch (edge) {
        case Qt::TopEdge: return QRect(0, 0, size.width(), 1);
        case Qt::BottomEdge: return QRect(0, size.height() - 1, size.width(), 1);
        case Qt::LeftEdge: return QRect(0, 0, 1, size.height());
        case Qt::RightEdge: return QRect(size.width() - 1, 0, 1, size.height());
        }
        return QRect();
    });
    // A child added to a parent that is already visible stays hidden until shown; raising it keeps
    // it above the siblings present now.
    line->show();
    line->raise();
    return line;
}

void pressRecess(QWidget *view, bool pressed)
{
    // Yields null when there is no effect or one of another type; setGraphicsEffect then deletes
    // the other one, as a widget holds a single effect.
    auto *effect = dynamic_cast<PressRecessEffect *>(view->graphicsEffect());
    if (!effect) {
        effect = new PressRecessEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setPressed(pressed);
}

double pressRecessScale(const QWidget *view)
{
    const auto *effect = dynamic_cast<const PressRecessEffect *>(view->graphicsEffect());
    return effect ? effect->scale() : 1.0;
}

LiquidGlassView *liquidGlass(QWidget *view, LiquidGlassView::Material material,
                             LiquidGlassView::BlendingMode blendingMode)
{
    const LiquidGlassBackground background{material, blendingMode};
    // The object name marks the glass made here, and searching direct children alone avoids
    // picking up one that belongs to a nested view.
    auto *existing = view->findChild<LiquidGlassView *>(QLatin1String(glassName), Qt::FindDirectChildrenOnly);
    if (existing) {
        background.updateView(existing);
        return existing;
    }
    LiquidGlassView *glass = background.makeView(view);
    glass->setObjectName(QLatin1String(glassName));
    new GeometryFollower(glass, [](QSize size) { return QRect(QPoint(0, 0), size); });
    // Puts the glass behind the view's other children so that it does not cover them.
    glass->lower();
    glass->show();
    return glass;
}

}

void varneDocumentTitleStyle(QWidget *view)
{
    QFont font = PlatformFonts::systemFont(VarneDocumentTitle::size, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, VarneDocumentTitle::tracking);
    view->setFont(font);
    setForeground(view, OrvelTheme::textPrimary());
}

void varneDocumentPathStyle(QWidget *view)
{
    view->setFont(PlatformFonts::monospacedSystemFont(VarneDocumentTitle::pathSize));
    setForeground(view, OrvelTheme::textSecondary());
}
