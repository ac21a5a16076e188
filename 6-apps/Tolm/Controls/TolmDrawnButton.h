#pragma once
#include <QAbstractButton>
#include <functional>

// A plain button drawn by its owner: no bezel, the whole rectangle takes clicks, the arrow
// cursor, and no keyboard focus (the chrome never takes the keyboard from the text).
class TolmDrawnButton : public QAbstractButton
{
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter &painter, const QRectF &bounds, const TolmDrawnButton &button)>;

    explicit TolmDrawnButton(QWidget *parent = nullptr);

    void setPainter(Painter painter);
    void setFixedHint(QSize size);
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override { return m_hint; }

signals:
    void hoverEntered();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Painter m_painter;
    QSize m_hint{20, 20};
    bool m_hovered = false;
};
