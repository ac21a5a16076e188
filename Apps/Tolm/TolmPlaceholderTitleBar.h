#pragma once
#include "Tolm/TolmTheme.h"

#include <QString>
#include <QWidget>

// The top row of a document window until the drawn title bar lands: 46 points of page colour
// with the document's name, the window buttons, moving the window by dragging and zooming it by
// double-clicking (the window is frameless).
class TolmPlaceholderTitleBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int height = 46;

    explicit TolmPlaceholderTitleBar(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const { return m_title; }
    void setTheme(TolmTheme theme);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    enum class Button { none, minimise, zoom, close };
    QRectF buttonRect(Button button) const;
    Button buttonAt(QPointF point) const;
    void toggleZoom();

    QString m_title;
    TolmTheme m_theme;
    Button m_hovered = Button::none;
    Button m_pressed = Button::none;
};
