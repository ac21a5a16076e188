#pragma once

#include <QCalendar>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <optional>

class UserDefaults;

// Whether the application may ask for a review: only a writer who has used it on at least 7
// days over at least 14 calendar days with at least 20 core actions, in the store edition, in a
// period of use without trouble, not in the first minute of the day's first period, never twice
// in one version and never within 120 days of the last request. All its memory lives in user
// defaults under keys made from a prefix; it owns no timers and takes no locks.
struct SustainedUseReviewRule {
    // The calendar and time zone days are counted in.
    struct Calendar {
        QCalendar system;
        QTimeZone zone;
        static Calendar current();
    };

    enum class Reason {
        notAppStore,
        noSession,
        somethingWentWrong,
        firstMinuteOfTheDay,
        tooFewUseDays,
        tooSoonAfterFirstLaunch,
        tooFewCoreActions,
        askedThisVersion,
        askedRecently,
    };
    static QString rawValue(Reason reason);
    // Exactly the case names, case-sensitively.
    static std::optional<Reason> reasonFromRaw(QStringView raw);

    struct Verdict {
        bool ask = false;
        Reason reason = Reason::notAppStore; // meaningful only when not asking

        static Verdict no(Reason why) { return {false, why}; }
        static Verdict yes() { return {true, Reason::notAppStore}; }
        friend bool operator==(const Verdict &a, const Verdict &b)
        {
            return a.ask == b.ask && (a.ask || a.reason == b.reason);
        }
    };

    static constexpr qint64 minimumUseDays = 7;
    static constexpr qint64 minimumCalendarDays = 14;
    static constexpr qint64 minimumCoreActions = 20;
    static constexpr qint64 cooldownDays = 120;
    static constexpr double quietSeconds = 60.0;

    // One identifier per run of the process.
    static const QString &processSession();

    QString firstLaunchKey;
    QString useDaysKey;
    QString lastUseDayKey;
    QString coreActionsKey;
    QString lastAskKey;
    QString lastAskVersionKey;
    QString sessionKey;
    QString sessionStartKey;
    QString sessionFirstOfDayKey;
    QString troubleSessionKey;

    explicit SustainedUseReviewRule(const QString &prefix);

    void noteUse(const QDateTime &now, const QString &session, UserDefaults &defaults,
                 const Calendar &calendar = Calendar::current()) const;
    void noteCoreAction(const QDateTime &now, const QString &session, UserDefaults &defaults,
                        const Calendar &calendar = Calendar::current()) const;
    void noteTrouble(const QString &session, UserDefaults &defaults) const;
    void noteAsked(const QDateTime &now, const QString &version, UserDefaults &defaults) const;

    Verdict verdict(const QDateTime &now, const QString &session, const QString &version, bool isAppStore,
                    const UserDefaults &defaults, const Calendar &calendar = Calendar::current()) const;
    // The verdict; when it is to ask, the request is recorded as made.
    bool takeRequest(const QDateTime &now, const QString &session, const QString &version, bool isAppStore,
                     UserDefaults &defaults, const Calendar &calendar = Calendar::current()) const;

    // "2025-3-7": year, month and day without leading zeros.
    static QString dayStamp(const QDateTime &date, const Calendar &calendar);
};
