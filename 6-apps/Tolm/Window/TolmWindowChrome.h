#pragma once
#include <QColor>
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

// What the document window's frame takes from its content: the page colour as the window's
// background, and a pointer monitor that wakes a faded chrome on every pointer movement the
// application receives (whichever window it belongs to). The window buttons are drawn in the
// title bar and fade with it. Linux windows of this application have no native tabs, so the
// tab bar never shows.
class TolmWindowChrome : public QObject
{
    Q_OBJECT
public:
    // `host` is a widget in the window; `onPointerMoved` runs on every pointer movement.
    TolmWindowChrome(QWidget *host, std::function<void()> onPointerMoved);

    // Writes the background only when it differs, so repeated application changes nothing.
    void apply(const QColor &page);
    static bool tabBarVisible() { return false; }

private:
    QPointer<QWidget> m_host;
};
