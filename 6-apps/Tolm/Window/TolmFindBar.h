#pragma once
#include "Tolm/Preferences/TolmTheme.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

// The document window's find bar as the window shows it: a thin host around the editor kit's
// find and replace bar that colours it from the window's theme (ink, secondary, page, accent; the
// bar draws its own card) and keeps the arrow cursor over it.
class TolmFindBar : public QWidget
{
    Q_OBJECT
public:
    struct Palette
    {
        QColor ink, secondary, page, accent;
        friend bool operator==(const Palette &, const Palette &) = default;
    };
    static Palette palette(TolmTheme theme);

    explicit TolmFindBar(TolmTheme theme, QWidget *parent = nullptr);

    // The bar it hosts; the host takes it over.
    void setBar(QWidget *bar);
    QWidget *bar() const { return m_bar; }
    void setTheme(TolmTheme theme);
    TolmTheme theme() const { return m_theme; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyColours();
    TolmTheme m_theme;
    QPointer<QWidget> m_bar;
};
