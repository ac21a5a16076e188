#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

// What a fetch of the version feed brought back.
struct FeedResponse {
    bool isHTTP = false;             // an HTTP reply arrived (any status)
    int statusCode = 0;
    std::optional<QByteArray> data;  // none when nothing usable arrived

    bool operator==(const FeedResponse &) const = default;
};

// How long a fetch of the feed may take and how much it may bring.
struct FeedLimits {
    int timeoutMs = 15000;
    qint64 maxBytes = 1024 * 1024;
};

// Fetches the small version feed: https only, certificates verified, at most `maxBytes` and
// `timeoutMs` per fetch. Anything else (another scheme, a failed handshake, a larger or slower
// reply) comes back without data. Main thread.
class UpdateSession : public QObject
{
    Q_OBJECT
public:
    using Limits = FeedLimits;

    // `trustedCertificates` replaces the system's authorities when not empty (tests).
    explicit UpdateSession(Limits limits = {}, QList<QSslCertificate> trustedCertificates = {},
                           QObject *parent = nullptr);
    ~UpdateSession() override;

    // The application's session, made on first use.
    static UpdateSession &shared();

    // Calls `done` exactly once, later, in the main thread, unless `context` is gone by then.
    virtual void fetch(const QUrl &url, bool ignoringCache, QObject *context,
                       std::function<void(FeedResponse)> done);

    const Limits &limits() const { return m_limits; }

private:
    Limits m_limits;
    QList<QSslCertificate> m_trusted;
    QNetworkAccessManager *m_manager = nullptr;
};
