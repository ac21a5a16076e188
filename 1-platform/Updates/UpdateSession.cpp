/*
 * Fetches one small document over HTTPS and reports every failure as the same empty response.
 * fetch() refuses unsuitable addresses at once; otherwise it starts a request watched by a timer
 * and a size check, each of which can abort it. An abort also ends in the finished handler, so
 * that handler is the one place where a started request delivers its answer.
 */
#include "Updates/UpdateSession.h"

#include "Platform/MainQueue.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

UpdateSession::UpdateSession(Limits limits, QList<QSslCertificate> trustedCertificates, QObject *parent)
    : QObject(parent), m_limits(limits), m_trusted(std::move(trustedCertificates)),
      m_manager(new QNetworkAccessManager(this))
{
    // Redirects are followed, but not from https to http.
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

UpdateSession::~UpdateSession() = default;

UpdateSession &UpdateSession::shared()
{
    // Created on the heap and never deleted, so it is not torn down among the static objects at
    // exit.
    static UpdateSession *session = new UpdateSession();
    return *session;
}

void UpdateSession::fetch(const QUrl &url, bool ignoringCache, QObject *context, std::function<void(FeedResponse)> done)
{
    QPointer<QObject> guard(context);
    // A guard that is null could mean a destroyed context or none given; hadContext tells them
    // apart, so a call without a context is still answered.
    auto deliver = [guard, hadContext = context != nullptr, done](FeedResponse response) {
        if (hadContext && !guard)
            return;
        done(std::move(response));
    };
    if (url.scheme() != u"https" || url.host().isEmpty()) {
        // Queued, so `done` runs after fetch() has returned, as it does for a real request.
        MainQueue::async(this, [deliver] { deliver({}); });
        return;
    }
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_trusted.isEmpty())
        tls.setCaCertificates(m_trusted);
    request.setSslConfiguration(tls);
    if (ignoringCache)
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    QNetworkReply *reply = m_manager->get(request);
    auto overLimit = std::make_shared<bool>(false);
    // Owned by the reply and deleted with it. It is never restarted, so it limits the whole fetch,
    // not the gaps between packets.
    auto timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply, overLimit] {
        *overLimit = true;
        reply->abort();
    });
    timer->start(m_limits.timeoutMs);
    const qint64 maxBytes = m_limits.maxBytes;
    // A declared length over the limit ends the fetch before the body is loaded; the byte count
    // covers replies that declare none. Nothing is read until the end, so bytesAvailable() is the
    // whole body so far.
    auto checkSize = [reply, overLimit, maxBytes] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if ((length.isValid() && length.toLongLong() > maxBytes) || reply->bytesAvailable() > maxBytes) {
            *overLimit = true;
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, checkSize);
    connect(reply, &QNetworkReply::readyRead, reply, checkSize);
    connect(reply, &QNetworkReply::finished, this, [reply, overLimit, maxBytes, deliver] {
        // Deferred, because the reply is still emitting this signal.
        reply->deleteLater();
        FeedResponse response;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A broken connection or protocol leaves at most part of a body: not a reply to read.
        const int error = reply->error();
        // Qt groups its errors by number: connection and proxy below 200, protocol in the 300s. A
        // 404 is a content error, 203, and so passes through with its status and body.
        const bool transportFailed = (error > 0 && error < 200) || (error >= 300 && error < 400);
        if (*overLimit || transportFailed || !status.isValid()) {
            deliver(response);
            return;
        }
        response.isHTTP = true;
        response.statusCode = status.toInt();
        const QByteArray data = reply->readAll();
        // A last check for bytes that came in with the end of the reply: too large a body is left
        // out, though the status is still reported.
        if (data.size() <= maxBytes)
            response.data = data;
        deliver(response);
    });
}
