#pragma once
#include "Themes/Animation.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace OrvelKit {

// Timing of the window chrome.
namespace ChromeMotion {
inline constexpr double duration = 0.2;
inline Animation panel() { return Animation::easeOut(duration); }
}

// A soft rounded highlight behind a control while the pointer is over it or while it presents.
// It is drawn by a sibling just under the control, so the control's own drawing stays on top.
class HoverHighlight : public QWidget {
public:
    HoverHighlight(QWidget *control, double cornerRadius, bool isPresenting);

    double cornerRadius;
    bool isPresenting() const { return m_presenting; }
    void setPresenting(bool presenting);
    bool isHovering() const { return m_hovering; }
    // The strength drawn now: 0.14 while shown, 0 when not, between while fading.
    double opacity() const { return m_opacity; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    double target() const { return m_hovering || m_presenting ? 0.14 : 0; }
    void follow();

    QPointer<QWidget> m_control;
    bool m_presenting;
    bool m_hovering = false;
    double m_opacity = 0;
    QVariantAnimation m_fade;
};

// Puts the highlight behind `control`, not presenting.
HoverHighlight *hoverHighlight(QWidget *control, double cornerRadius);

}
