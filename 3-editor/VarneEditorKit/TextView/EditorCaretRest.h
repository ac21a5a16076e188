#pragma once

#include <QObject>
#include <QTimer>

// After a stretch without the writer's input the caret stops blinking and shows steadily, as the
// desktop's own text fields do (its cursor blink timeout): an idle window then wakes for nothing.
// The next key, click, input-method text or focus change brings the blink back.
class EditorCaretRest : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultRestMilliseconds = 10000;

    // Watches the application's input from now on; the caret rests after `restMilliseconds`
    // without any. Once per application; a later call only sets the time.
    static void install(int restMilliseconds = defaultRestMilliseconds);
    // Stops watching and gives the caret its blink back.
    static void uninstall();
    static bool isResting();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    EditorCaretRest();
    void rest();
    void wake();

    QTimer m_timer;
    bool m_resting = false;
    int m_flashTime = 0;
};
