#pragma once
#include <QObject>
#include <functional>

// Whether focus mode's chrome is faded out: one per document window. It fades 0.4 s after the
// last keystroke and comes back when the pointer moves or focus mode starts or ends.
class FocusChromeFade : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isFaded READ isFaded NOTIFY isFadedChanged)
public:
    // Runs `task` after `seconds` on the main thread unless `context` is gone first. Tests replace
    // it to move the time by hand.
    using Scheduler = std::function<void(double seconds, QObject *context, std::function<void()> task)>;
    static Scheduler &scheduler();

    explicit FocusChromeFade(QObject *parent = nullptr);

    bool isFaded() const { return m_faded; }
    bool isFadePending() const { return m_pending; }

    // Restarts the pause after which the chrome fades.
    void typed();
    // Cancels a pending fade and shows a faded chrome.
    void pointerMoved();
    // Cancels a pending fade and shows the chrome.
    void show();

signals:
    void isFadedChanged(bool faded);

private:
    void cancel();
    void setFaded(bool faded);

    bool m_faded = false;
    bool m_pending = false;
    int m_token = 0;
};
