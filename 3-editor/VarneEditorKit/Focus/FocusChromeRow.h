#pragma once
#include <QList>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

// The one row focus mode keeps at the top of the window: `bar` centred with 84 points of room on
// both sides and `exit` at the trailing end, 24 points in. Faded, the row draws at opacity 0,
// takes no clicks and its contents leave the accessibility tree; the change is an ease-out of
// 0.2 s (at once with reduced motion). Widgets that fade with it (the window's menu bar) follow
// its opacity and clicks but stay shown, so their shortcuts keep working.
class FocusChromeRow : public QWidget
{
    Q_OBJECT
public:
    FocusChromeRow(QWidget *bar, QWidget *exit, int height, QWidget *parent = nullptr);

    QWidget *bar() const { return m_bar; }
    QWidget *exit() const { return m_exit; }
    bool isFaded() const { return m_faded; }
    void setFaded(bool faded);
    // The opacity drawn now.
    double opacity() const { return m_opacity; }
    void fadeWith(QWidget *companion);

signals:
    // The pointer came over the row.
    void pointerEntered();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;

private:
    void place();
    void apply(double opacity);
    QList<QWidget *> faders() const;

    QWidget *m_bar;
    QWidget *m_exit;
    QList<QPointer<QWidget>> m_companions;
    QPointer<QVariantAnimation> m_animation;
    double m_opacity = 1;
    bool m_faded = false;
};
