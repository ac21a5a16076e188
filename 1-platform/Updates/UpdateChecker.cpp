/*
 * Turns the version feed into an offer of an update. checkNow() fetches through the session,
 * decodes the reply, records the time of the read and compares versions. autoCheckIfDue() wraps it
 * with two gates before the fetch, the switch and the interval, and one after it, the version last
 * announced. Those gates read their state from the defaults, which are held by reference like the
 * session, so both must outlive the checker.
 */
#include "Updates/UpdateChecker.h"

#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"
#include "Updates/UpdateSession.h"
#include "Updates/VersionOrder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

std::optional<UpdateChecker::Feed> UpdateChecker::Feed::decode(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(u"version");
    if (!version.isString())
        return std::nullopt;
    Feed feed{version.toString(), std::nullopt};
    const QJsonValue download = object.value(u"downloadURL");
    // Null and absent both leave the address empty; any other type, such as the number 5, rejects
    // the whole feed.
    if (download.isString())
        feed.downloadURL = download.toString();
    else if (!download.isUndefined() && !download.isNull())
        return std::nullopt;
    return feed;
}

UpdateChecker::UpdateChecker(QString currentVersion, QUrl feedURL, QUrl fallbackURL, bool prefersFallback,
                             UserDefaults &defaults, UpdateSession &session, const Clock *clock, QObject *parent)
    : QObject(parent), m_currentVersion(std::move(currentVersion)), m_feedURL(std::move(feedURL)),
      m_fallbackURL(std::move(fallbackURL)), m_prefersFallback(prefersFallback), m_defaults(defaults),
      m_session(session), m_clock(clock ? clock : &Clock::system())
{
}

bool UpdateChecker::isAutoCheckEnabled(const UserDefaults &defaults)
{
    // A missing key counts as on, so only a stored value can switch the check off.
    return !defaults.contains(enabledKey) || defaults.boolValue(enabledKey, true);
}

bool UpdateChecker::autoCheckIsDue(const QDateTime &now, const std::optional<QDateTime> &lastCheck)
{
    // The interval is in seconds and msecsTo() in milliseconds: 82799 s gives 82799000, below
    // 82800000, so not due. A last check later than `now` gives a negative span and is not due
    // either.
    return !lastCheck || lastCheck->msecsTo(now) >= autoCheckInterval * 1000;
}

bool UpdateChecker::isSecureAddress(const QUrl &url)
{
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty();
}

std::optional<UpdateChecker::Update> UpdateChecker::updateAvailable(QStringView current, const Feed &feed,
                                                                    const QUrl &fallbackURL, bool prefersFallback)
{
    if (!VersionOrder::isVersion(current, feed.version))
        return std::nullopt;
    QUrl address = fallbackURL;
    if (feed.downloadURL && !prefersFallback) {
        // Strict parsing makes a malformed address invalid instead of repairing it, so the
        // fallback stays in place.
        const QUrl download(*feed.downloadURL, QUrl::StrictMode);
        // An address of any other kind could start a program or reach a file: it is ignored.
        if (isSecureAddress(download))
            address = download;
    }
    return Update{feed.version, address};
}

void UpdateChecker::checkNow(std::function<void(std::optional<Update>)> completion)
{
    QPointer<UpdateChecker> self(this);
    m_session.fetch(m_feedURL, false, this, [self, completion](FeedResponse response) {
        if (!self)
            return;
        std::optional<Update> answer;
        if (response.data) {
            // The body of an error page arrives as data too; decoding is what turns it away.
            if (const auto feed = Feed::decode(*response.data)) {
                // Recorded for any feed that decodes, newer or not. A failed read leaves the old
                // time, so the next automatic check tries again.
                self->m_defaults.setValue(lastCheckKey, self->m_clock->now());
                answer = updateAvailable(self->m_currentVersion, *feed, self->m_fallbackURL, self->m_prefersFallback);
            }
        }
        // An empty answer means either that the feed could not be read or that nothing newer
        // exists.
        completion(answer);
    });
}

void UpdateChecker::autoCheckIfDue(const QDateTime &now, std::function<void(Update)> completion)
{
    if (!isAutoCheckEnabled(m_defaults))
        return;
    // The caller's `now` decides here, but checkNow() records the time of m_clock, so both should
    // follow the same clock.
    if (!autoCheckIsDue(now, m_defaults.dateValue(lastCheckKey)))
        return;
    QPointer<UpdateChecker> self(this);
    checkNow([self, completion](std::optional<Update> update) {
        if (!self || !update)
            return;
        if (self->m_defaults.stringValue(notifiedVersionKey) == update->version)
            return;
        // Stored before the call, so a check started from within `completion` already finds this
        // version announced.
        self->m_defaults.setValue(notifiedVersionKey, update->version);
        completion(*update);
    });
}
