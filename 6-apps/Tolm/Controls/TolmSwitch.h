#pragma once
#include "Tolm/Controls/TolmBinding.h"
#include "Tolm/Preferences/TolmTheme.h"

#include <QWidget>

class QVariantAnimation;

// The drawn on/off switch of the panel rows: a 28 × 17 capsule, accent when on and ink at 20 %
// when off, with a page-coloured knob that slides over 0.15 s (jumps with reduced motion). A
// click flips the bound value when enabled; disabled draws at 45 %.
class TolmSwitch : public QWidget
{
    Q_OBJECT
public:
    TolmSwitch(TolmBinding<bool> isOn, TolmTheme theme, bool enabled = true, QWidget *parent = nullptr);

    bool isOn() const { return m_isOn.get(); }
    // Where the knob is drawn: 0 at the leading end, 1 at the trailing end.
    double knobPosition() const { return m_knob; }
    // Follows the bound value (a change from elsewhere).
    void refresh();
    // What a click, Space or Return does: flips the bound value when enabled.
    void flip();

    QSize sizeHint() const override { return {28, 17}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    TolmBinding<bool> m_isOn;
    TolmTheme m_theme;
    double m_knob = 0;
    QVariantAnimation *m_animation = nullptr;
};
