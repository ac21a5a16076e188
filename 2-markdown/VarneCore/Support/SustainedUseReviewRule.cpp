/*
 * Decides whether a review request may be made, from counts and moments kept in user defaults.
 * Calls to noteUse open a session and count new days, noteCoreAction does that and counts the
 * action as well, and noteTrouble marks a session as spoiled. The verdict method only reads this
 * record back, and takeRequest adds the record of a request when the answer is yes. A session must
 * be noted through noteUse or noteCoreAction before a verdict on the same session string, or the
 * answer is noSession.
 */
#include "VarneCore/Support/SustainedUseReviewRule.h"

#include "Platform/UserDefaults.h"

#include <QUuid>

#include <array>
#include <limits>

namespace {

using Reason = SustainedUseReviewRule::Reason;

// Both directions of the name conversion search this table, so the order of the pairs is free, but
// each reason needs its own pair here to have a name.
constexpr std::array<std::pair<Reason, const char16_t *>, 9> reasonNames{{
    {Reason::notAppStore, u"notAppStore"},
    {Reason::noSession, u"noSession"},
    {Reason::somethingWentWrong, u"somethingWentWrong"},
    {Reason::firstMinuteOfTheDay, u"firstMinuteOfTheDay"},
    {Reason::tooFewUseDays, u"tooFewUseDays"},
    {Reason::tooSoonAfterFirstLaunch, u"tooSoonAfterFirstLaunch"},
    {Reason::tooFewCoreActions, u"tooFewCoreActions"},
    {Reason::askedThisVersion, u"askedThisVersion"},
    {Reason::askedRecently, u"askedRecently"},
}};

std::optional<QString> storedString(const UserDefaults &defaults, const QString &key)
{
    // The type is checked first because QVariant would turn a number into a string; a missing or
    // wrongly typed value thus differs from every session, day or version it is compared with.
    const QVariant value = defaults.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// Whole days from one moment to another as the calendar counts them: the largest count of days
// that, added to `from` in the zone, does not pass `to`.
std::optional<qint64> wholeDays(const QDateTime &from, const QDateTime &to, const QTimeZone &zone)
{
    const QDateTime a = from.toTimeZone(zone);
    const QDateTime b = to.toTimeZone(zone);
    if (!a.isValid() || !b.isValid())
        return std::nullopt;
    // The difference in dates ignores the time of day, so a last incomplete day is taken back.
    // From 1 March 10:00 to 3 March 09:00 the dates differ by 2, but two added days give 3 March
    // 10:00, which is too late, so the result is 1. Negative spans round towards zero in the same
    // way.
    qint64 days = a.date().daysTo(b.date());
    if (days > 0 && a.addDays(days) > b)
        --days;
    else if (days < 0 && a.addDays(days) < b)
        ++days;
    return days;
}

} // namespace

SustainedUseReviewRule::Calendar SustainedUseReviewRule::Calendar::current()
{
    return {QCalendar(), QTimeZone::systemTimeZone()};
}

QString SustainedUseReviewRule::rawValue(Reason reason)
{
    for (const auto &[value, name] : reasonNames) {
        if (value == reason)
            return QString::fromUtf16(name);
    }
    return {};
}

std::optional<SustainedUseReviewRule::Reason> SustainedUseReviewRule::reasonFromRaw(QStringView raw)
{
    for (const auto &[value, name] : reasonNames) {
        if (raw == QStringView(name))
            return value;
    }
    return std::nullopt;
}

const QString &SustainedUseReviewRule::processSession()
{
    // The static local is initialised once, so each later call returns the same identifier.
    static const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return session;
}

// With the prefix "review" the first key is "review.firstLaunch". A changed suffix would leave
// values already stored under the old key unread.
SustainedUseReviewRule::SustainedUseReviewRule(const QString &prefix)
    : firstLaunchKey(prefix + u".firstLaunch"_qs), useDaysKey(prefix + u".useDays"_qs),
      lastUseDayKey(prefix + u".lastUseDay"_qs), coreActionsKey(prefix + u".coreActions"_qs),
      lastAskKey(prefix + u".lastAskDate"_qs), lastAskVersionKey(prefix + u".lastAskVersion"_qs),
      sessionKey(prefix + u".session"_qs), sessionStartKey(prefix + u".sessionStart"_qs),
      sessionFirstOfDayKey(prefix + u".sessionFirstOfDay"_qs), troubleSessionKey(prefix + u".troubleSession"_qs)
{
}

QString SustainedUseReviewRule::dayStamp(const QDateTime &date, const Calendar &calendar)
{
    // The moment is moved into the calendar's zone before its date is taken, so the day changes at
    // local midnight. An invalid date gives "0-0-0".
    const QDate local = date.toTimeZone(calendar.zone).date();
    const QCalendar::YearMonthDay parts = calendar.system.partsFromDate(local);
    auto part = [&](int value) { return parts.isValid() ? QString::number(value) : QStringLiteral("0"); };
    return part(parts.year) + u'-' + part(parts.month) + u'-' + part(parts.day);
}

void SustainedUseReviewRule::noteUse(const QDateTime &now, const QString &session, UserDefaults &defaults,
                                     const Calendar &calendar) const
{
    if (!defaults.dateValue(firstLaunchKey))
        defaults.setValue(firstLaunchKey, now);
    const QString today = dayStamp(now, calendar);
    bool firstOfDay = false;
    // Any stamp other than the stored one counts as a new use day, even within a running session,
    // whose start is then set again. A new session on a day already counted leaves the day count
    // alone and is stored as not the day's first.
    if (storedString(defaults, lastUseDayKey) != today) {
        const qint64 days = defaults.integerValue(useDaysKey);
        defaults.setValue(useDaysKey, days < std::numeric_limits<qint64>::max() ? days + 1 : days);
        defaults.setValue(lastUseDayKey, today);
        firstOfDay = true;
    } else if (storedString(defaults, sessionKey) == session) {
        // Returning here keeps the original session start; otherwise each noted use would begin
        // the quiet minute again.
        return;
    }
    defaults.setValue(sessionKey, session);
    defaults.setValue(sessionStartKey, now);
    defaults.setValue(sessionFirstOfDayKey, firstOfDay);
}

void SustainedUseReviewRule::noteCoreAction(const QDateTime &now, const QString &session, UserDefaults &defaults,
                                            const Calendar &calendar) const
{
    // Noting the use first gives the action a current session and use day, even when nothing else
    // was noted before it.
    noteUse(now, session, defaults, calendar);
    const qint64 actions = defaults.integerValue(coreActionsKey);
    defaults.setValue(coreActionsKey, actions < std::numeric_limits<qint64>::max() ? actions + 1 : actions);
}

void SustainedUseReviewRule::noteTrouble(const QString &session, UserDefaults &defaults) const
{
    // Only the latest troubled session is kept, so a session with another identifier is not held
    // back by it.
    defaults.setValue(troubleSessionKey, session);
}

void SustainedUseReviewRule::noteAsked(const QDateTime &now, const QString &version, UserDefaults &defaults) const
{
    defaults.setValue(lastAskKey, now);
    defaults.setValue(lastAskVersionKey, version);
}

SustainedUseReviewRule::Verdict SustainedUseReviewRule::verdict(const QDateTime &now, const QString &session,
                                                                const QString &version, bool isAppStore,
                                                                const UserDefaults &defaults,
                                                                const Calendar &calendar) const
{
    // The checks run in a fixed order and the first that fails supplies the reason, so a later
    // condition may be unmet as well.
    if (!isAppStore)
        return Verdict::no(Reason::notAppStore);
    if (storedString(defaults, sessionKey) != session)
        return Verdict::no(Reason::noSession);
    const std::optional<QDateTime> sessionStart = defaults.dateValue(sessionStartKey);
    if (!sessionStart)
        return Verdict::no(Reason::noSession);
    const std::optional<QDateTime> firstLaunch = defaults.dateValue(firstLaunchKey);
    if (!firstLaunch)
        return Verdict::no(Reason::noSession);
    if (storedString(defaults, troubleSessionKey) == session)
        return Verdict::no(Reason::somethingWentWrong);
    // The bound is 60,000 ms: 59,999 ms after the start still refuses and 60,000 passes. A clock
    // set back gives a negative span, which refuses too.
    if (defaults.boolValue(sessionFirstOfDayKey) && sessionStart->msecsTo(now) < qint64(quietSeconds * 1000))
        return Verdict::no(Reason::firstMinuteOfTheDay);
    if (defaults.integerValue(useDaysKey) < minimumUseDays)
        return Verdict::no(Reason::tooFewUseDays);
    // Only dates are compared here, not hours: a first launch on 1 March at 23:00 meets the 14
    // days on 15 March just after midnight.
    const QDate firstDay = firstLaunch->toTimeZone(calendar.zone).date();
    const QDate today = now.toTimeZone(calendar.zone).date();
    if (!firstDay.isValid() || !today.isValid() || firstDay.daysTo(today) < minimumCalendarDays)
        return Verdict::no(Reason::tooSoonAfterFirstLaunch);
    if (defaults.integerValue(coreActionsKey) < minimumCoreActions)
        return Verdict::no(Reason::tooFewCoreActions);
    if (storedString(defaults, lastAskVersionKey) == version)
        return Verdict::no(Reason::askedThisVersion);
    if (const std::optional<QDateTime> lastAsk = defaults.dateValue(lastAskKey)) {
        // Unlike the first-launch check this one counts complete days, so on the 120th day the
        // request waits for the hour of the last one. Without a stored request the check is
        // skipped.
        const std::optional<qint64> days = wholeDays(*lastAsk, now, calendar.zone);
        if (!days || *days < cooldownDays)
            return Verdict::no(Reason::askedRecently);
    }
    return Verdict::yes();
}

bool SustainedUseReviewRule::takeRequest(const QDateTime &now, const QString &session, const QString &version,
                                         bool isAppStore, UserDefaults &defaults, const Calendar &calendar) const
{
    if (!verdict(now, session, version, isAppStore, defaults, calendar).ask)
        return false;
    // Recording before returning makes a second call for the same version answer askedThisVersion,
    // whether or not the caller went on to show anything.
    noteAsked(now, version, defaults);
    return true;
}
