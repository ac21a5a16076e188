/*
 * Routes named notifications through one channel object per name, whose signal carries them to the
 * observers. Observing creates the channel, while posting only looks it up, so a name without
 * observers costs nothing. A post from another thread is first queued to the center's thread and
 * delivered there. The mutex guards the channel table alone, since both posting and observing may
 * happen on different threads.
 */
#include "Platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QThread>

NotificationCenter &NotificationCenter::defaultCenter()
{
    // Held by pointer and not deleted here, so no static destructor runs for it at exit. The first
    // call may come from a worker thread, hence the move to the application's thread.
    static NotificationCenter *center = [] {
        auto *c = new NotificationCenter;
        if (auto *app = QCoreApplication::instance(); app && c->thread() != app->thread())
            c->moveToThread(app->thread());
        return c;
    }();
    return *center;
}

NotificationCenter::NotificationCenter(QObject *parent) : QObject(parent) {}

NotificationCenter::~NotificationCenter()
{
    std::lock_guard lock(m_mutex);
    // Channels have no parent, so the center has to dispose of them; deleteLater leaves the
    // deletion to the channel's own thread.
    for (NotificationChannel *channel : std::as_const(m_channels))
        channel->deleteLater();
}

NotificationChannel *NotificationCenter::channel(const QString &name)
{
    std::lock_guard lock(m_mutex);
    // A reference into the table: a missing name is inserted as null and filled in below, all
    // under the lock.
    NotificationChannel *&channel = m_channels[name];
    if (!channel) {
        channel = new NotificationChannel;
        // Observers connect to the channel; it lives where the center delivers.
        if (channel->thread() != thread())
            channel->moveToThread(thread());
    }
    return channel;
}

void NotificationCenter::post(const QString &name, QObject *object, std::optional<QVariantMap> userInfo)
{
    Notification notification{name, object, std::move(userInfo)};
    if (QThread::currentThread() == thread()) {
        deliver(notification);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, notification = std::move(notification)] { deliver(notification); },
        Qt::QueuedConnection);
}

void NotificationCenter::deliver(const Notification &notification)
{
    NotificationChannel *target = nullptr;
    {
        std::lock_guard lock(m_mutex);
        target = m_channels.value(notification.name);
    }
    // Emitted after the lock is released, because an observer may call observe(), which takes the
    // same non-recursive mutex and would deadlock.
    if (target)
        emit target->posted(notification);
}

QMetaObject::Connection NotificationCenter::observe(const QString &name, QObject *context,
                                                    std::function<void(const Notification &)> observer)
{
    // The connection type is automatic: a context in the center's thread is called directly, one
    // in another thread through its event loop.
    return connect(channel(name), &NotificationChannel::posted, context ? context : this,
                   [observer = std::move(observer)](const Notification &n) { observer(n); });
}

QMetaObject::Connection NotificationCenter::observe(const QString &name, QObject *object, QObject *context,
                                                    std::function<void(const Notification &)> observer)
{
    // A null object means no filter, so posts with whatever object are passed on.
    if (!object)
        return observe(name, context, std::move(observer));
    return connect(channel(name), &NotificationChannel::posted, context ? context : this,
                   [observer = std::move(observer), watched = QPointer<QObject>(object),
                    raw = object](const Notification &n) {
                       // A dead object's address may be reused: match only while it lives.
                       if (watched && n.object.data() == raw)
                           observer(n);
                   });
}

bool NotificationCenter::removeObserver(const QMetaObject::Connection &connection)
{
    return QObject::disconnect(connection);
}
