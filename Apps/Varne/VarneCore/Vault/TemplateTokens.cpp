/*
 * Fills the double-brace tokens of a note template and finds where the caret goes. newNote builds
 * a Context and hands it to apply, which replaces tokens in a set order: dates with a pattern,
 * fixed tokens, the long date, then prompts. Callers can list the prompts first, to collect
 * answers keyed by label. Date work goes through DateFormat with the context's locale and
 * calendar.
 */
#include "VarneCore/Vault/TemplateTokens.h"

#include "Platform/Graphemes.h"
#include "Platform/Regex.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"

#include <QSet>
#include <QStringList>

namespace TemplateTokens {

namespace {

double secondsOf(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch()) / 1000;
}

DateFormat::Options optionsOf(const Context &context)
{
    const QString locale = context.locale.isEmpty() ? DateFormat::currentLocale() : context.locale;
    return DateFormat::options(locale, context.calendar);
}

// A pattern that DateFormat cannot build gives an empty string, so its token disappears from the
// text.
QString formatted(double seconds, const QString &pattern, const Context &context)
{
    const auto format = DateFormat::make(pattern, optionsOf(context));
    return format ? format->format(seconds) : QString();
}

// The day a token name stands for; `now` when the calendar cannot compute it.
double dayFor(QStringView name, const Context &context)
{
    const double now = secondsOf(context.now);
    if (name == u"yesterday" || name == u"tomorrow")
        return DateFormat::addingDays(now, name == u"yesterday" ? -1 : 1, optionsOf(context)).value_or(now);
    return now;
}

} // namespace

QString apply(const QString &text, const Context &context)
{
    static const Regex patternToken = Regex::shared(uR"re(\{\{(date|time|yesterday|tomorrow):([^}]*)\}\})re");
    static const QString longDate = u"{{date:long}}"_qs;
    QString result = text;

    // Pattern tokens, each distinct token formatted once.
    QStringList tokens;
    // Tokens are gathered before any is replaced, because the match ranges are offsets into the
    // unchanged text.
    for (const Regex::Match &match : patternToken.matches(result)) {
        const QString token = QStringView(result).mid(match.range.location, match.range.length).toString();
        // The long date also fits the regex, with "long" as its pattern, so it is held back for
        // its own step below.
        if (token != longDate && !tokens.contains(token))
            tokens.append(token);
    }
    for (const QString &token : tokens) {
        // Takes off both brace pairs. The first colon then splits name from pattern, so
        // {{time:HH:mm}} gives "time" and "HH:mm".
        const QStringView inner = QStringView(token).mid(2, token.size() - 4);
        const qsizetype colon = inner.indexOf(u':');
        const QStringView name = inner.left(colon);
        const QString pattern = inner.mid(colon + 1).toString();
        // With no pattern, as in {{date:}}, the token stays in the text as written.
        if (pattern.isEmpty())
            continue;
        result.replace(token, formatted(dayFor(name, context), pattern, context));
    }

    // Fixed tokens, every value made before any replacement.
    const double now = secondsOf(context.now);
    const QList<std::pair<QString, QString>> fixed{
        {u"{{title}}"_qs, context.title},
        {u"{{date}}"_qs, formatted(now, u"yyyy-MM-dd"_qs, context)},
        {u"{{time}}"_qs, formatted(now, u"HH:mm"_qs, context)},
        {u"{{yesterday}}"_qs, formatted(dayFor(u"yesterday", context), u"yyyy-MM-dd"_qs, context)},
        {u"{{tomorrow}}"_qs, formatted(dayFor(u"tomorrow", context), u"yyyy-MM-dd"_qs, context)},
        {u"{{folder}}"_qs, context.folder},
        {u"{{path}}"_qs, context.path},
    };
    for (const auto &[token, value] : fixed)
        result.replace(token, value);

    if (result.contains(longDate)) {
        const auto full = DateFormat::makeFullDate(optionsOf(context));
        result.replace(longDate, full ? full->format(now) : QString());
    }

    // A label without an answer is replaced by an empty string.
    for (const Prompt &prompt : prompts(result))
        result.replace(prompt.token, context.answers.value(prompt.label));
    return result;
}

QList<Prompt> prompts(const QString &text)
{
    static const Regex promptToken = Regex::shared(uR"re(\{\{prompt:([^}]*)\}\})re");
    QList<Prompt> found;
    QSet<QString> seen;
    for (const Regex::Match &match : promptToken.matches(text)) {
        const QString token = QStringView(text).mid(match.range.location, match.range.length).toString();
        // "{{prompt:" has 9 characters and "}}" has 2, so the 17 characters of {{prompt: Name }}
        // leave 6, trimmed to "Name".
        const QString label = trimmed(QStringView(token).mid(9, token.size() - 11), TrimSet::spacesAndTabs);
        if (label.isEmpty())
            continue;
        // Labels that differ only in case count as one question; the first spelling is kept.
        const QString key = TextCompare::lowercased(label);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        found.append({label, token});
    }
    return found;
}

CursorSplit splitCursor(const QString &text)
{
    const qsizetype at = text.indexOf(cursorToken);
    if (at < 0)
        return {text, std::nullopt};
    QString rest = text;
    rest.remove(at, cursorToken.size());
    rest.replace(cursorToken, QString());
    // Nothing before the first token changes, so the count taken from the original text also fits
    // rest. It counts graphemes, not UTF-16 units.
    return {rest, Graphemes::count(QStringView(text).left(at))};
}

QString newNote(const QString &templateText, const QString &title, const QString &folder,
                const QMap<QString, QString> &answers, const QDateTime &now)
{
    // Folder "Work" and title "Plan" give "Work/Plan.md"; without a folder there is no leading
    // slash.
    const QString path = (folder.isEmpty() ? title : folder + u'/' + title) + u".md"_qs;
    return apply(templateText, Context{title, now, folder, path, answers, DateCalendar::current(), {}});
}

} // namespace TemplateTokens
