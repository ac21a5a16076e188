#pragma once
#include <QObject>
#include <QPointer>

#include <functional>

class QMouseEvent;
class QWidget;

namespace OrvelKit {

// Catches secondary clicks (right, middle and further buttons, Control-click) on a widget and
// its children and runs an action for them; every other event reaches the widget as before.
class SecondaryClickCatcher : public QObject {
public:
    SecondaryClickCatcher(QWidget *covered, std::function<void()> action);

    std::function<void()> action;
    static bool isSecondaryClick(const QMouseEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QObject *object);
    QPointer<QWidget> m_covered;
};

// Covers the widget with a catcher; the accessibility show-menu action runs the same action.
// Calling it again replaces the action.
SecondaryClickCatcher *onSecondaryClick(QWidget *covered, std::function<void()> action);

}
