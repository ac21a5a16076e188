#pragma once
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <mutex>
#include <optional>

struct Notification
{
    QString name;
    QPointer<QObject> object;
    // std::nullopt means "no user info", which is not the same as an empty map.
    std::optional<QVariantMap> userInfo;
};

// One per notification name, so a post reaches only that name's observers. Internal.
class NotificationChannel : public QObject
{
    Q_OBJECT
signals:
    void posted(const Notification &notification);
};

// Named notifications delivered on the center's thread (the main thread for defaultCenter()):
// synchronously when posted there, queued in posting order when posted from another thread.
// Names match exactly. An observer lives as long as its context object.
// Kept for the menus' Copy (MenuNotifications): the editor kit observes it, and the reading
// engine and the application above it post it, so no object of one can name the other's.
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    static NotificationCenter &defaultCenter();

    explicit NotificationCenter(QObject *parent = nullptr);
    ~NotificationCenter() override;

    void post(const QString &name, QObject *object = nullptr,
              std::optional<QVariantMap> userInfo = std::nullopt);

    // Calls `observer` for every notification named `name`, in the context's thread, until the
    // context is destroyed or the connection is disconnected. A null context observes for the
    // center's lifetime.
    QMetaObject::Connection observe(const QString &name, QObject *context,
                                    std::function<void(const Notification &)> observer);
    // Same, for notifications posted with `object` as their object only.
    QMetaObject::Connection observe(const QString &name, QObject *object, QObject *context,
                                    std::function<void(const Notification &)> observer);

    static bool removeObserver(const QMetaObject::Connection &connection);

private:
    NotificationChannel *channel(const QString &name);
    void deliver(const Notification &notification);

    std::mutex m_mutex;
    QHash<QString, NotificationChannel *> m_channels;
};
