#pragma once
#include <QAbstractAnimation>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <optional>

class QWidget;

namespace OrvelKit {

class WindowButton;

// Rests a window's close, minimise and zoom buttons at a low opacity while dimming is on, and
// brings them back to full opacity under the pointer, with increased contrast, or when dimming
// is switched off. The pointer is followed over a rectangle around the buttons in their common
// parent.
class TrafficLightDimming : public QObject
{
    Q_OBJECT
public:
    static constexpr double restingAlpha = 0.35;
    // How far the followed rectangle reaches beyond the buttons on every side.
    static constexpr int hoverGrow = 6;
    static constexpr double alphaTolerance = 0.001;
    static constexpr int fadeMilliseconds = 200;

    TrafficLightDimming();
    ~TrafficLightDimming() override;

    bool isDimmed() const { return m_isDimmed; }
    bool isHovering() const { return m_hovering; }
    // The view the pointer is followed over, and the rectangle in its coordinates.
    QWidget *trackedHost() const { return m_trackedHost; }
    std::optional<QRect> trackingArea() const { return m_trackingArea; }
    // The fade under way, if any.
    QAbstractAnimation *fade() const
    {
        return m_fade && m_fade->state() == QAbstractAnimation::Running ? m_fade.data() : nullptr;
    }

    void setDimmed(bool dimmed, QWidget *window, bool animated);
    static double alpha(bool dimmed, bool hovering, bool increaseContrast);

    // The pointer came into or left the rectangle around the buttons.
    void mouseEntered();
    void mouseExited();

    // The buttons of a window that has them, in the order close, minimise, zoom.
    static QList<WindowButton *> buttons(const QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void track(QWidget *window);
    void untrack();
    void update(QWidget *window, bool animated);
    void pointerAt(QPointF position);

    QPointer<QWidget> m_trackedHost;
    std::optional<QRect> m_trackingArea;
    bool m_hostHadMouseTracking = false;
    bool m_pointerInside = false;
    bool m_hovering = false;
    bool m_isDimmed = false;
    QPointer<QAbstractAnimation> m_fade;
};

}
