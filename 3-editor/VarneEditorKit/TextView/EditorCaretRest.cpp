/*
 * Stops carets blinking across the application once the set interval passes without a key, mouse
 * press, input-method, focus or activation event, and restores the blinking at the next one. A
 * single event filter on the application restarts the timer through wake(), and the timeout calls
 * rest(). The application object must exist before install() is called.
 */
#include "VarneEditorKit/TextView/EditorCaretRest.h"

#include <QApplication>
#include <QEvent>

#include <utility>

namespace {

EditorCaretRest *installed = nullptr;

} // namespace

EditorCaretRest::EditorCaretRest()
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &EditorCaretRest::rest);
}

void EditorCaretRest::install(int restMilliseconds)
{
    if (!installed) {
        installed = new EditorCaretRest;
        installed->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(installed);
    }
    installed->m_timer.setInterval(restMilliseconds);
    installed->wake();
}

void EditorCaretRest::uninstall()
{
    if (!installed)
        return;
    // Waking first restores the saved flash time, which would be lost with the object; it also
    // starts the timer, so the stop comes after.
    installed->wake();
    installed->m_timer.stop();
    delete std::exchange(installed, nullptr);
}

bool EditorCaretRest::isResting()
{
    return installed && installed->m_resting;
}

bool EditorCaretRest::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::InputMethod:
    case QEvent::FocusIn:
    case QEvent::WindowActivate:
        wake();
        break;
    default:
        break;
    }
    // Events are just observed; returning true would keep them from their receivers.
    return false;
}

void EditorCaretRest::rest()
{
    // A second rest would save the zero set by the first, and waking could not bring the blinking
    // back.
    if (m_resting)
        return;
    // A flash time of zero keeps every caret shown, and the platform's blink timers stop.
    m_flashTime = QApplication::cursorFlashTime();
    m_resting = true;
    QApplication::setCursorFlashTime(0);
}

void EditorCaretRest::wake()
{
    // Many events a second while the writer types: a restart of the timer, nothing more.
    m_timer.start();
    if (!m_resting)
        return;
    m_resting = false;
    QApplication::setCursorFlashTime(m_flashTime);
}
