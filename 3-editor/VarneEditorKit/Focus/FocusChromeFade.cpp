/*
 * Holds the faded flag of the chrome and the pause that leads to it. Each keystroke starts a new
 * pause, while pointer movement or show() cancels it and clears the flag; the signal goes out only
 * on a real change.
 */
#include "VarneEditorKit/Focus/FocusChromeFade.h"

#include "VarneEditorKit/Focus/FocusViewMetrics.h"

#include "Platform/MainQueue.h"

#include <QPointer>
#include <cmath>

FocusChromeFade::Scheduler &FocusChromeFade::scheduler()
{
    static Scheduler s = [](double seconds, QObject *context, std::function<void()> task) {
        MainQueue::after(int(std::lround(seconds * 1000)), context, std::move(task));
    };
    return s;
}

FocusChromeFade::FocusChromeFade(QObject *parent) : QObject(parent) {}

// A scheduled task is not withdrawn but made stale by the new token. After three quick calls of
// typed() only the third task still matches and fades.
void FocusChromeFade::cancel()
{
    ++m_token;
    m_pending = false;
}

void FocusChromeFade::typed()
{
    cancel();
    const int token = m_token;
    m_pending = true;
    QPointer<FocusChromeFade> self(this);
    scheduler()(FocusViewMetrics::fadeDelay, this, [self, token] {
        // A cancelled pause, or one that outlived its object, fades nothing.
        if (!self || token != self->m_token)
            return;
        self->m_pending = false;
        self->setFaded(true);
    });
}

void FocusChromeFade::pointerMoved()
{
    cancel();
    if (m_faded)
        setFaded(false);
}

void FocusChromeFade::show()
{
    cancel();
    setFaded(false);
}

void FocusChromeFade::setFaded(bool faded)
{
    if (m_faded == faded)
        return;
    m_faded = faded;
    emit isFadedChanged(faded);
}
