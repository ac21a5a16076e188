/*
 * Feeds a review rule with what happens in the application and asks for a review when the rule
 * grants it. install connects the sources: activations count as uses, document writes as core
 * actions, and a closed document window leads to calmMoment. The note functions and calmMoment
 * without arguments return at once under test; the overloads taking a Context do their work with
 * the inputs given. A granted request ends in the function held by requester.
 */
#include "Tolm/App/TolmReviewPrompter.h"

#include "Platform/Clock.h"
#include "Platform/MainQueue.h"
#include "Platform/UserDefaults.h"
#include "Tolm/App/TolmDocumentWindow.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Updates/AppChannel.h"
#include "VarneCore/Support/VarneSupportDirectory.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>

#include <mutex>

namespace TolmReviewPrompter {

namespace {

// Sees document windows close.
class CloseObserver : public QObject
{
public:
    CloseObserver(QObject *parent, std::function<void()> onCalm) : QObject(parent), m_onCalm(std::move(onCalm)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Installed on the application, the filter sees the events of its other objects too, so
        // the cheap tests come before the cast. It returns false on each path, which leaves the
        // event to its receiver.
        if (event->type() != QEvent::Close || !watched->isWidgetType())
            return false;
        auto *window = qobject_cast<TolmDocumentWindow *>(watched);
        // Only a window showing a document; the welcome and settings windows never ask.
        if (!window || !window->document())
            return false;
        // Filters run before the window decides; a close it refused leaves it on screen.
        QPointer<TolmDocumentWindow> closing(window);
        MainQueue::async(this, [this, closing] {
            if (!closing || !closing->isVisible())
                m_onCalm();
        });
        return false;
    }

private:
    std::function<void()> m_onCalm;
};

// Guards the time of the last counted save, which starts empty in each process, so the first save
// counts.
std::mutex saveLock;
std::optional<QDateTime> lastCountedSave;

// Built afresh for each call, so the calendar and session defaults of Context are evaluated again
// each time.
Context appContext()
{
    return Context{UserDefaults::standard(), Clock::system()};
}

} // namespace

QObject *closeObserver(QObject *parent, std::function<void()> onCalm)
{
    return new CloseObserver(parent, std::move(onCalm));
}

const SustainedUseReviewRule &rule()
{
    static const SustainedUseReviewRule rule(QStringLiteral("tolm.review"));
    return rule;
}

QString version()
{
    return QCoreApplication::applicationVersion();
}

std::function<void()> &requester()
{
    // Does nothing until replaced through the returned reference. calmMoment calls it without a
    // test, so an empty function must not be assigned: calling one throws.
    static std::function<void()> request = [] {};
    return request;
}

void install()
{
    if (VarneSupportDirectory::isTesting())
        return;
    noteUse();
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp, [](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            noteUse();
    });
    qApp->installEventFilter(closeObserver(qApp, [] { calmMoment(); }));
    // With qApp as the context, a signal emitted on another thread is delivered on the main
    // thread.
    QObject::connect(&TolmDocumentController::shared(), &TolmDocumentController::documentAboutToWrite, qApp,
                     [] { noteSave(); });
}

void noteTrouble()
{
    if (VarneSupportDirectory::isTesting())
        return;
    rule().noteTrouble(SustainedUseReviewRule::processSession(), UserDefaults::standard());
}

void noteUse()
{
    if (VarneSupportDirectory::isTesting())
        return;
    const Context context = appContext();
    rule().noteUse(context.clock.now(), context.session, context.defaults, context.calendar);
}

void noteSave()
{
    if (VarneSupportDirectory::isTesting())
        return;
    noteSave(appContext(), lastCountedSave);
}

void calmMoment()
{
    if (VarneSupportDirectory::isTesting())
        return;
    calmMoment(appContext(), version(), AppChannel::isMacAppStore());
}

bool noteSave(const Context &context, std::optional<QDateTime> &lastCounted)
{
    const QDateTime now = context.clock.now();
    {
        const std::lock_guard lock(saveLock);
        // Saves at 0, 60 and 120 seconds count at 0 and 120: a refused save does not move the
        // time, and a gap of exactly 120000 ms is enough. Test and update share one lock, so two
        // threads cannot both count within one gap.
        if (lastCounted && lastCounted->msecsTo(now) < qint64(saveSpacingSeconds * 1000))
            return false;
        lastCounted = now;
    }
    // The store's writes belong to the main thread; a save on another thread reports there.
    const SustainedUseReviewRule::Calendar calendar = context.calendar;
    const QString session = context.session;
    UserDefaults *defaults = &context.defaults;
    // The values are copied because a queued report can outlive this call and its Context. The
    // store is held by pointer and has to exist until the report runs.
    auto report = [defaults, now, session, calendar] { rule().noteCoreAction(now, session, *defaults, calendar); };
    if (defaults->thread() == QThread::currentThread())
        report();
    else
        MainQueue::async(defaults, report);
    return true;
}

bool calmMoment(const Context &context, const QString &version, bool isAppStore)
{
    if (!rule().takeRequest(context.clock.now(), context.session, version, isAppStore, context.defaults,
                            context.calendar))
        return false;
    // requester is read when the queued call runs, so a function assigned in the meantime is the
    // one used.
    MainQueue::async(qApp, [] { requester()(); });
    return true;
}

} // namespace TolmReviewPrompter
