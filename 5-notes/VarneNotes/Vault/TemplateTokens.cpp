/*
 * Fills the {{…}} placeholders of a text with values from a Context. apply() works in passes over
 * one string: date and time tokens with a pattern, then the fixed tokens, then the long date, and
 * prompts last. The prompt pass treats front matter line by line, so that answers stay valid YAML,
 * and the body as free text. answerProblem() looks at the same front-matter prompts beforehand,
 * and newNote() builds the Context for apply(). The cursor marker passes through apply() untouched
 * and is taken out by splitCursor().
 */
#include "VarneNotes/Vault/TemplateTokens.h"

#include "Platform/Graphemes.h"
#include "Platform/Regex.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"
#include "VarneCore/Markdown/FrontmatterCodec.h"

#include <QSet>
#include <QStringList>

namespace TemplateTokens {

namespace {

// answeredLine() and answerProblem() share this test, so the characters one turns into spaces are
// exactly those the other reports. Besides LF and CR it covers the Unicode next line, line
// separator and paragraph separator.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// The length of the text's front-matter block, its fences included; 0 without one.
qsizetype frontmatterLength(const QString &text)
{
    const std::optional<QString> raw = FrontmatterCodec::split(text).frontmatter.raw;
    // The size serves as an offset into the text, which holds only if the raw block is its literal
    // beginning. Otherwise the whole text counts as body.
    return raw && text.startsWith(*raw) ? raw->size() : 0;
}

// A YAML plain scalar that would be read as something else (a comment, a mapping, a quoted or
// flow value, an alias…).
bool needsQuotes(QStringView value)
{
    if (value.isEmpty())
        return false;
    // An indicator matters only as the first character, the others anywhere: "a:b" stays plain,
    // while "a: b", "a #b" and "a:" need quotes. The test leans towards quoting, so "-5" does too.
    static const QString indicators = u"-?:,[]{}#&*!|>'\"%@`"_qs;
    return indicators.contains(value.front()) || value.contains(u": ") || value.contains(u" #")
           || value.endsWith(u':');
}

QString doubleQuoted(QStringView value)
{
    QString out = u"\""_qs;
    for (QChar c : value) {
        if (c == u'"' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out + u'"';
}

// One front-matter line with its prompts answered. An answer is written as a property value is:
// a line break would start lines of its own (a key, the closing fence), so it never gets in, and a
// plain value that the answers would make YAML misread (a comment, a mapping, a quote) is quoted
// whole. Values the template wrote quoted or as a list are left as they are.
QString answeredLine(const QString &line, const QMap<QString, QString> &answers)
{
    // Each line is asked for its own prompts, so a label used on two lines is answered on both.
    const QList<Prompt> found = prompts(line);
    if (found.isEmpty())
        return line;
    qsizetype indent = 0;
    while (indent < line.size() && line[indent] == u' ')
        ++indent;
    // The value begins after "- " in a list item or after the first ": " of a key, and -1 means
    // the line has neither. "  - {{prompt:A}}" gives 4, "title: {{prompt:T}}" gives 7.
    qsizetype valueStart = -1;
    if (QStringView(line).sliced(indent).startsWith(u"- "))
        valueStart = indent + 2;
    else if (const qsizetype colon = line.indexOf(u": "); colon > 0)
        valueStart = colon + 2;
    // The template's own style is judged with "x" in place of each prompt. A bare "{{prompt:T}}"
    // starts with a brace and would otherwise pass for a flow map.
    QString neutral = line;
    for (const Prompt &prompt : found)
        neutral.replace(prompt.token, u"x"_qs);
    const QString neutralValue =
        valueStart < 0 ? QString() : TextTrim::trimmed(QStringView(neutral).sliced(valueStart), TrimSet::spacesAndTabs);
    // Inside a flow list or map an answer is an item of its own, quoted where it would end one.
    const bool flow = neutralValue.startsWith(u'[') || neutralValue.startsWith(u'{');
    QString result = line;
    for (const Prompt &prompt : found) {
        QString answer = answers.value(prompt.label);
        for (QChar &c : answer) {
            if (isLineBreak(c))
                c = u' ';
        }
        // In "tags: [{{prompt:T}}]" the answer "a, b" becomes ["a, b"], one item instead of two.
        if (flow && (needsQuotes(answer) || std::any_of(answer.begin(), answer.end(), [](QChar c) {
                         return c == u',' || c == u'[' || c == u']' || c == u'{' || c == u'}' || c == u'#';
                     })))
            answer = doubleQuoted(answer);
        result.replace(prompt.token, answer);
    }
    // A value that needs quotes even with "x" filled in has its special form from the template, so
    // it is not wrapped again.
    if (flow || valueStart < 0 || needsQuotes(neutralValue))
        return result;
    // The value is judged whole, after all the answers are in: "title: {{prompt:T}}" with "Plan:
    // A" becomes title: "Plan: A".
    const QString value = TextTrim::trimmed(QStringView(result).sliced(valueStart), TrimSet::spacesAndTabs);
    return needsQuotes(value) ? result.left(valueStart) + doubleQuoted(value) : result;
}

double secondsOf(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch()) / 1000;
}

DateFormat::Options optionsOf(const Context &context)
{
    const QString locale = context.locale.isEmpty() ? DateFormat::currentLocale() : context.locale;
    return DateFormat::options(locale, context.calendar);
}

QString formatted(double seconds, const QString &pattern, const Context &context)
{
    // Without a usable format the result is empty, so the token disappears from the text instead
    // of staying visible.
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
    // The pattern part cannot hold a closing brace. "{{date:long}}" matches as well and has to be
    // left out below, since "long" is a name here and not a pattern.
    static const Regex patternToken = Regex::shared(uR"re(\{\{(date|time|yesterday|tomorrow):([^}]*)\}\})re");
    static const QString longDate = u"{{date:long}}"_qs;
    QString result = text;

    // Pattern tokens, each distinct token formatted once.
    QStringList tokens;
    for (const Regex::Match &match : patternToken.matches(result)) {
        const QString token = QStringView(result).mid(match.range.location, match.range.length).toString();
        if (token != longDate && !tokens.contains(token))
            tokens.append(token);
    }
    for (const QString &token : tokens) {
        // Drops the two braces at each end. The first colon separates name and pattern, so
        // "{{time:HH:mm}}" gives "time" and "HH:mm".
        const QStringView inner = QStringView(token).mid(2, token.size() - 4);
        const qsizetype colon = inner.indexOf(u':');
        const QStringView name = inner.left(colon);
        const QString pattern = inner.mid(colon + 1).toString();
        // A token with nothing after its colon stays as written.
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

    // Measured only now, because the replacements above can change the length of the block.
    const qsizetype blockLength = frontmatterLength(result);
    QString block = result.left(blockLength);
    QString rest = result.sliced(blockLength);
    if (blockLength > 0) {
        QStringList lines = block.split(u'\n');
        for (QString &line : lines) {
            // Splitting at LF leaves the CR of a CRLF file on the line. It is set aside so that it
            // cannot end up inside a quoted value, then put back.
            const bool cr = line.endsWith(u'\r');
            line = answeredLine(cr ? line.chopped(1) : line, context.answers) + (cr ? u"\r"_qs : QString());
        }
        block = lines.join(u'\n');
    }
    // In the body an answer goes in as given, line breaks included. A prompt without an answer is
    // replaced by nothing.
    for (const Prompt &prompt : prompts(rest))
        rest.replace(prompt.token, context.answers.value(prompt.label));
    return block + rest;
}

std::optional<QString> answerProblem(const QString &text, const QMap<QString, QString> &answers)
{
    // Only the front matter is checked, as answers in the body may span lines. The first offending
    // prompt is the one reported.
    const QString block = text.left(frontmatterLength(text));
    for (const Prompt &prompt : prompts(block)) {
        const QString answer = answers.value(prompt.label);
        if (std::any_of(answer.begin(), answer.end(), isLineBreak))
            return u"The answer for \u201C"_qs + prompt.label
                   + u"\u201D goes into the note\u2019s properties, one line each: it cannot hold a line break."_qs;
    }
    return std::nullopt;
}

QList<Prompt> prompts(const QString &text)
{
    static const Regex promptToken = Regex::shared(uR"re(\{\{prompt:([^}]*)\}\})re");
    QList<Prompt> found;
    QSet<QString> seen;
    for (const Regex::Match &match : promptToken.matches(text)) {
        const QString token = QStringView(text).mid(match.range.location, match.range.length).toString();
        // "{{prompt:" takes 9 characters and "}}" 2, so "{{prompt:Name}}", 15 long, yields the 4
        // from position 9. A label left empty by trimming gives no prompt, and its token stays in
        // the text.
        const QString label = trimmed(QStringView(token).mid(9, token.size() - 11), TrimSet::spacesAndTabs);
        if (label.isEmpty())
            continue;
        // The lowercased label only detects repeats. The Prompt keeps the spelling of the first
        // appearance.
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
    // The first marker sets the cursor and any further ones are just removed:
    // "a{{cursor}}b{{cursor}}" becomes "ab" with offset 1.
    rest.remove(at, cursorToken.size());
    rest.replace(cursorToken, QString());
    // Counted in the original text up to the first marker, a stretch the removals leave alone, so
    // the offset holds for the returned text too.
    return {rest, Graphemes::count(QStringView(text).left(at))};
}

QString newNote(const QString &templateText, const QString &title, const QString &folder,
                const QMap<QString, QString> &answers, const QDateTime &now)
{
    // Folder "Work" and title "Plan" give "Work/Plan.md", an empty folder gives "Plan.md".
    const QString path = (folder.isEmpty() ? title : folder + u'/' + title) + u".md"_qs;
    return apply(templateText, Context{title, now, folder, path, answers, DateCalendar::current(), {}});
}

} // namespace TemplateTokens
