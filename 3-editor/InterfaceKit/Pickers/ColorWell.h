#pragma once
#include <QColor>
#include <QColorDialog>
#include <QPointer>
#include <QWidget>

#include <functional>



namespace OrvelKit {

// The desktop's colour well in its minimal look: a rounded swatch that opens a colour chooser
// when clicked. The chooser is a non-modal colour dialog that reports colours live, as the user
// drags; only one well's chooser is open at a time.
class ColorWell : public QWidget {
public:
    explicit ColorWell(QWidget *parent = nullptr);
    ~ColorWell() override;

    QColor color() const { return m_color; }
    // Shows `colour` (and moves an open chooser to it) without running the action.
    void setColor(const QColor &colour);

    // Run with the well for every colour the user picks.
    std::function<void(ColorWell *)> action;

    bool isBordered() const { return m_bordered; }
    void setBordered(bool bordered);
    // The well's opacity as drawn (the alpha value of the whole view).
    double alphaValue() const { return m_alpha; }
    void setAlphaValue(double alpha);

    // Does what a click on the well does: opens the chooser on the well's colour.
    void performClick();
    // Whether this well's chooser is open.
    bool isActive() const;
    QColorDialog *chooser() const { return m_chooser; }

    QSize sizeHint() const override { return {32, 22}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void chooserChanged(const QColor &colour);

    QColor m_color = Qt::white;
    bool m_bordered = true;
    double m_alpha = 1;
    bool m_hovering = false;
    bool m_pressed = false;
    QPointer<QColorDialog> m_chooser;
};

}
