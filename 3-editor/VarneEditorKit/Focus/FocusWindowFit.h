#pragma once

#include <QPointer>
#include <QRectF>
#include <QString>

#include <optional>

class QWidget;

// Focus mode's window fit: entering narrows a wide window to the text column with air on each
// side, centred where it was and keeping its top edge; leaving gives the earlier frame back and
// remembers the focus width under a user-defaults key. Full-screen windows are left alone.
// Frames are Qt screen rectangles (origin top left).
class FocusWindowFit
{
public:
    void enter(QWidget *window, double measure, const QString &frameKey, bool reduceMotion);
    void leave(QWidget *window, const QString &frameKey, bool reduceMotion);

    // The focus frame, or none when the window is full screen or already narrow enough. A
    // remembered frame wider than 400 points gives its width instead of the measure's.
    static std::optional<QRectF> focusFrame(QRectF current, QRectF visible, double measure,
                                            std::optional<QRectF> remembered, bool isFullScreen);

    std::optional<QRectF> before() const { return m_before; }

private:
    static void setFrame(QWidget *window, QRectF frame, bool reduceMotion);

    std::optional<QRectF> m_before;
};
