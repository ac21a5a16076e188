#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class Clock;
class UpdateSession;
class UserDefaults;

// Reads the small JSON version feed and tells whether a newer version than the running one
// exists and where to get it. The automatic check runs at most once every 23 hours, can be
// switched off from outside, and announces each new version once. Main thread.
class UpdateChecker final : public QObject
{
    Q_OBJECT
public:
    // {"version": "1.4", "downloadURL": "https://…"}; other members are ignored.
    struct Feed {
        QString version;
        std::optional<QString> downloadURL;

        // None unless the data is a JSON object with a string "version" and a "downloadURL" that
        // is a string, null or absent.
        static std::optional<Feed> decode(const QByteArray &data);
        bool operator==(const Feed &) const = default;
    };

    struct Update {
        QString version;
        QUrl url;
        bool operator==(const Update &) const = default;
    };

    static inline const QString enabledKey = QStringLiteral("app.quiv.autoUpdateCheckEnabled");
    static inline const QString lastCheckKey = QStringLiteral("app.quiv.autoUpdateLastCheck");
    static inline const QString notifiedVersionKey = QStringLiteral("app.quiv.autoUpdateNotifiedVersion");
    static constexpr qint64 autoCheckInterval = 82800; // seconds

    UpdateChecker(QString currentVersion, QUrl feedURL, QUrl fallbackURL, bool prefersFallback,
                  UserDefaults &defaults, UpdateSession &session, const Clock *clock = nullptr,
                  QObject *parent = nullptr);

    static bool isAutoCheckEnabled(const UserDefaults &defaults);
    static bool autoCheckIsDue(const QDateTime &now, const std::optional<QDateTime> &lastCheck);
    // The update the feed announces when it is newer than `current`. The feed's download address
    // is offered only when it is an https address; otherwise the fallback is.
    static std::optional<Update> updateAvailable(QStringView current, const Feed &feed, const QUrl &fallbackURL,
                                                 bool prefersFallback);
    // Whether an address may be opened for the writer: https with a host.
    static bool isSecureAddress(const QUrl &url);

    // Fetches the feed once; `completion` runs later in the main thread, unless the checker is
    // gone by then.
    void checkNow(std::function<void(std::optional<Update>)> completion);
    // The automatic check: `completion` runs only with an update not announced before.
    void autoCheckIfDue(const QDateTime &now, std::function<void(Update)> completion);

    const QString &currentVersion() const { return m_currentVersion; }

private:
    QString m_currentVersion;
    QUrl m_feedURL;
    QUrl m_fallbackURL;
    bool m_prefersFallback;
    UserDefaults &m_defaults;
    UpdateSession &m_session;
    const Clock *m_clock;
};
