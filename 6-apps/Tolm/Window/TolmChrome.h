#pragma once
#include <QObject>
#include <QPointer>
#include <functional>

class QGraphicsOpacityEffect;
class QVariantAnimation;
class QWidget;

// The window chrome's fade while typing: one per document window. The title bar, tool bar,
// status bar and window buttons draw at `opacity`: 1.0 shown, 0.15 faded 0.4 s after the last
// keystroke; any sign that the writer turns to the window again shows it at once.
class TolmChrome : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double opacity READ opacity NOTIFY opacityChanged)
public:
    static constexpr double shownOpacity = 1.0;
    static constexpr double fadedOpacity = 0.15;
    static constexpr int pauseMs = 400;

    // Runs `task` after `ms` on the main thread unless `context` is gone first. Tests replace it
    // to drive the pause without sleeping.
    using Scheduler = std::function<void(int ms, QObject *context, std::function<void()> task)>;
    static Scheduler &scheduler();

    explicit TolmChrome(QObject *parent = nullptr);

    double opacity() const { return m_opacity; }
    bool isEnabled() const { return m_enabled; }
    bool isOverridden() const { return m_override; }
    bool isFadePending() const { return m_pending; }

    // After every change of the text: restarts the countdown to the fade (nothing while fading
    // is off or overridden; typing never raises the opacity).
    void typed();
    // Cancels a pending fade and shows the chrome.
    void show();
    // "tolm.fadeChrome"; off shows the chrome.
    void setEnabled(bool enabled);
    // On while the document's file needs attention; on shows the chrome.
    void setOverride(bool on);

    // Makes `bar` draw at `target()` whenever the opacity changes, animated with the quick curve
    // (at once with reduced motion). `target` defaults to the opacity itself.
    void follow(QWidget *bar, std::function<double()> target = {});

signals:
    void opacityChanged(double opacity);

private:
    void setOpacity(double opacity);

    double m_opacity = shownOpacity;
    bool m_enabled = true;
    bool m_override = false;
    bool m_pending = false;
    int m_token = 0;
};

// Draws a widget at an opacity, animating changes with the quick curve; no effect at 1.0 so a
// shown bar renders directly.
class TolmFadingOpacity : public QObject
{
    Q_OBJECT
public:
    explicit TolmFadingOpacity(QWidget *widget);
    void setTarget(double opacity, bool animated);
    double current() const { return m_current; }
    double target() const { return m_target; }

private:
    void apply(double opacity);
    QWidget *m_widget;
    QPointer<QVariantAnimation> m_animation;
    double m_current = 1.0;
    double m_target = 1.0;
};
