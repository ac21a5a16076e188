/*
 * Turns the lines of a sequence diagram into a list of participants and a flat list of events. A
 * Reader takes one line at a time, picks a handler by the line's leading keyword and falls back to
 * the message pattern when no keyword fits. Handlers that name participants check the cap first,
 * then register the names, then append their event, so a refused statement leaves no trace. Number
 * badges depend on state carried from line to line, hence lines must be read in order. The
 * finished reading goes to the layout, which works out positions.
 */
#include "MermaidReading/MermaidSequence.h"

#include "MermaidReading/MermaidFlowchart.h"
#include "MermaidReading/MermaidNumber.h"
#include "MermaidReading/MermaidSequenceLayout.h"
#include "MermaidReading/MermaidStatements.h"
#include "Platform/CharacterClass.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"

#include <QSet>

#include <charconv>
#include <cmath>

namespace MermaidSequence {

namespace {

using EndMark = MermaidScene::Line::EndMark;

// "\s" of the message pattern: tab, line feed, form feed, carriage return and the Z categories.
bool isPatternSpace(QChar c)
{
    // A fixed set instead of QChar::isSpace(), so that this scan accepts exactly the characters
    // the documented pattern would.
    const char16_t u = c.unicode();
    return u == u'\t' || u == u'\n' || u == u'\f' || u == u'\r' || u == 0x2028 || u == 0x2029
        || CharacterClass::isSpaceSeparator(u);
}

// Holds the state that outlives a line. The set of known names mirrors reading.participants for
// quick lookup, so a name must enter both through meet().
struct Reader {
    Reading reading;
    QSet<QString> known;
    bool numbering = false;
    double next = 1;
    double step = 1;

    // Whether meeting these names keeps the participant list within its cap.
    bool roomFor(const QStringList &names) const
    {
        // A set counts a name once even if the statement repeats it, as in a message from A to A.
        // With 999 known names, a message between two new ones gives 999 + 2 and is refused whole.
        // Callers must ask before the first meet(), or half a statement could be registered.
        QSet<QString> fresh;
        for (const QString &name : names) {
            if (!known.contains(name))
                fresh.insert(name);
        }
        return reading.participants.size() + fresh.size() <= maxParticipants;
    }

    void meet(const QString &name)
    {
        if (known.contains(name))
            return;
        known.insert(name);
        reading.participants.append(name);
    }

    void declaration(const QString &line)
    {
        // "participant A as Alice" leaves "A as Alice" here. The separator is found at 1, so the
        // name is "A" and the display text starts at 1 + 4.
        const QString declared = MermaidStatements::after(line, line.indexOf(u' ') + 1);
        QString name = declared;
        std::optional<QString> display;
        if (const qsizetype as = declared.indexOf(u" as "); as >= 0) {
            name = trimmed(QStringView(declared).left(as));
            display = MermaidFlowchart::clean(QStringView(declared).mid(as + 4));
        }
        if (!roomFor({name}))
            return;
        // Declaring a known name again replaces its display text but keeps its place in the order.
        if (display)
            reading.displayNames.insert(name, *display);
        meet(name);
    }

    void autonumber(const QString &lower)
    {
        // "autonumber 10 5" numbers the messages 10, 15, 20. A missing or unreadable value counts
        // as 1, so a bare "autonumber" restarts at 1.
        const QList<QStringView> pieces = QStringView(lower).split(u' ', Qt::SkipEmptyParts);
        if (pieces.size() > 1 && pieces[1] == u"off") {
            numbering = false;
            return;
        }
        numbering = true;
        next = pieces.size() > 1 ? MermaidNumber::read(pieces[1]).value_or(1) : 1;
        step = pieces.size() > 2 ? MermaidNumber::read(pieces[2]).value_or(1) : 1;
    }

    void note(const QString &line)
    {
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            return;
        // The 5 is the length of "note ", which the caller has already matched. What remains
        // before the colon is the placement and the names.
        const QString head = trimmed(QStringView(line).mid(5, colon - 5));
        const QString lowerHead = TextCompare::lowercased(head);
        Side side;
        qsizetype drop;
        // The placement is recognised in lower case, but the names are cut from the original text,
        // since participant names are case-sensitive. The drop count is the length of the matched
        // words.
        if (lowerHead.startsWith(u"left of ")) {
            side = Side::left;
            drop = 8;
        } else if (lowerHead.startsWith(u"right of ")) {
            side = Side::right;
            drop = 9;
        } else if (lowerHead.startsWith(u"over ")) {
            side = Side::over;
            drop = 5;
        } else {
            return;
        }
        QStringList names;
        for (const QStringView piece : QStringView(head).mid(drop).split(u',', Qt::SkipEmptyParts))
            names.append(trimmed(piece));
        // The names are checked together, so a note over several new participants is taken whole
        // or not at all.
        if (!roomFor(names))
            return;
        for (const QString &name : names)
            meet(name);
        Event event;
        event.kind = Event::Kind::note;
        event.over = names;
        event.side = side;
        event.text = MermaidFlowchart::clean(QStringView(line).mid(colon + 1));
        reading.events.append(event);
    }

    bool block(const QString &line, const QString &lower)
    {
        static const QStringList kinds{u"loop"_qs, u"alt"_qs,   u"opt"_qs, u"par"_qs,
                                       u"critical"_qs, u"break"_qs, u"rect"_qs};
        for (const QString &kind : kinds) {
            // The keyword must be the whole line or be followed by a space. Thus "option x" is not
            // taken for "opt" and goes on to divider().
            if (lower != kind && !lower.startsWith(kind + u' '))
                continue;
            Event event;
            event.kind = Event::Kind::open;
            event.blockKind = kind;
            // What follows "rect" is not kept as a label, and the layout gives such a block no
            // title.
            if (kind != u"rect")
                event.label = MermaidStatements::after(line, kind.size());
            reading.events.append(event);
            return true;
        }
        return false;
    }

    bool divider(const QString &line, const QString &lower)
    {
        // "else" and "and" may stand alone, while "option" needs text after it.
        if (lower != u"else" && lower != u"and" && !lower.startsWith(u"else ") && !lower.startsWith(u"and ")
            && !lower.startsWith(u"option "))
            return false;
        Event event;
        event.kind = Event::Kind::divider;
        event.label = MermaidStatements::after(line, lower.startsWith(u"else") ? 4 : lower.startsWith(u"and") ? 3 : 6);
        reading.events.append(event);
        return true;
    }

    void message(const QString &line)
    {
        // This is the last resort of line(), so text that fits no statement at all ends here and
        // is dropped.
        const auto match = matchMessage(line);
        if (!match)
            return;
        Event event;
        event.kind = Event::Kind::message;
        event.from = trimmed(match->from);
        event.to = trimmed(match->to);
        // Both ends are checked before either is met, so a refused message does not leave its
        // sender behind as a participant.
        if (!roomFor({event.from, event.to}))
            return;
        event.text = MermaidFlowchart::clean(match->text);
        event.dashed = match->shaft == u"--";
        // The plain head ">" falls through on purpose: the mark stays unset, which means a bare
        // line end.
        if (match->head == u">>")
            event.mark = EndMark(EndMark::Kind::arrow);
        else if (match->head == u"x")
            event.mark = EndMark(EndMark::Kind::cross);
        else if (match->head == u")")
            event.mark = EndMark(EndMark::Kind::open);
        meet(event.from);
        meet(event.to);
        // The counter moves on after the message has been accepted, so dropped lines leave no gap
        // in the numbers.
        if (numbering) {
            event.number = numberText(next);
            next += step;
        }
        reading.events.append(event);
    }

    void line(const QString &raw)
    {
        const std::optional<MermaidStatements::Statement> statement = MermaidStatements::read(raw);
        if (!statement)
            return;
        const QString &line = statement->line;
        const QString &lower = statement->lower;
        if (lower.startsWith(u"participant ") || lower.startsWith(u"actor ")) {
            declaration(line);
            return;
        }
        if (lower == u"autonumber" || lower.startsWith(u"autonumber ")) {
            autonumber(lower);
            return;
        }
        // These statements are recognised and passed over, so that they cannot reach the message
        // pattern and bring in odd participants.
        for (const auto prefix : {u"activate ", u"deactivate ", u"title", u"create ", u"destroy ", u"box ",
                                  u"links ", u"link "}) {
            if (lower.startsWith(QStringView(prefix)))
                return;
        }
        if (lower.startsWith(u"note ")) {
            note(line);
            return;
        }
        if (block(line, lower) || divider(line, lower))
            return;
        // The match is on the whole line, so "endpoint->>A: hi" still reads as a message.
        if (lower == u"end") {
            Event event;
            event.kind = Event::Kind::close;
            reading.events.append(event);
            return;
        }
        message(line);
    }
};

} // namespace

// The loops try candidates in the order a backtracking engine would and return the first that
// fits. For "A->>B: hi" the source has length 1, the shaft is at 1, the head ends at 4 and the
// colon is at 5, which gives "A", "-", ">>", "B" and "hi".
std::optional<MessageMatch> matchMessage(QStringView s)
{
    const qsizetype n = s.size();
    const qsizetype colon = s.indexOf(u':');
    if (colon < 0 || n == 0)
        return std::nullopt;
    const QChar first = s[0];
    if (isPatternSpace(first) || first == u':' || first == u'<' || first == u'>' || first == u'+' || first == u'-')
        return std::nullopt;

    // skip[i]: the first position at or after i that is not a space.
    QList<qsizetype> skip(n + 1);
    // The extra entry at n lets a lookup just past the last character give n instead of running
    // out of range.
    skip[n] = n;
    for (qsizetype i = n - 1; i >= 0; --i)
        skip[i] = isPatternSpace(s[i]) ? skip[i + 1] : i;

    // Group 1 cannot hold ":", "<" or ">".
    qsizetype limit = n;
    // In "A->>B: hi" the limit is 2, the first ">", so sources of length 1 and 2 are all that can
    // be tried.
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] == u':' || s[i] == u'<' || s[i] == u'>') {
            limit = i;
            break;
        }
    }
    static constexpr std::u16string_view heads[] = {u">>", u">", u"x", u")"};
    // Group 1 is lazy: the shortest one after which an arrow follows with text before the colon.
    for (qsizetype length = 1; length <= limit; ++length) {
        const qsizetype q = skip[length];
        if (q >= n || s[q] != u'-')
            continue;
        // Two dashes go first because the pattern's optional dash is greedy. The bound on h keeps
        // s[q + 1] inside the text.
        for (const qsizetype dashes : {2, 1}) {
            const qsizetype h = q + dashes;
            if (dashes == 2 && (h > n || s[q + 1] != u'-'))
                continue;
            for (const std::u16string_view head : heads) {
                if (!s.mid(h).startsWith(QStringView(head)))
                    continue;
                const qsizetype e = h + qsizetype(head.size());
                // The target needs at least one character before the colon. In "A->>: hi" the head
                // ">>" leaves none, so the shorter ">" is tried and the second ">" becomes the
                // target.
                if (e >= colon)
                    continue;
                // \s*[+-]?\s* then the lazy target up to the trailing spaces before the colon; when
                // those swallow everything, backtracking leaves the target the last character.
                qsizetype a = skip[e];
                qsizetype b = a;
                // The sign is dropped from the target: "A->>+B: hi" goes to "B".
                if (a < colon && (s[a] == u'+' || s[a] == u'-'))
                    b = skip[a + 1];
                // For "A->>+: hi" nothing is left after the sign, so the target is the "+" itself.
                qsizetype targetStart = colon - 1;
                qsizetype targetEnd = colon;
                if (b < colon) {
                    qsizetype trailing = colon;
                    while (trailing > b + 1 && isPatternSpace(s[trailing - 1]))
                        --trailing;
                    targetStart = b;
                    targetEnd = trailing;
                }
                qsizetype textStart = colon + 1;
                // One space at most is taken off here; message() cleans the text later.
                if (textStart < n && isPatternSpace(s[textStart]))
                    ++textStart;
                MessageMatch match;
                match.from = s.left(length).toString();
                match.shaft = s.mid(q, dashes).toString();
                match.head = QString::fromUtf16(head.data(), qsizetype(head.size()));
                match.to = s.mid(targetStart, targetEnd - targetStart).toString();
                match.text = s.mid(textStart).toString();
                return match;
            }
        }
    }
    return std::nullopt;
}

QString numberText(double value)
{
    const double nearest = std::round(value);
    // 3.0 gives "3" and 2.5 goes to the general form. The bound keeps the cast in range and the
    // digits well within the buffer, and NaN fails the first comparison.
    if (value == nearest && std::abs(value) < 1e9) {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(nearest));
        return QString::fromLatin1(buffer, result.ptr - buffer);
    }
    return MermaidNumber::general(value);
}

Reading read(const QStringList &lines)
{
    Reader reader;
    for (qsizetype i = 1; i < lines.size(); ++i)
        reader.line(lines[i]);
    // A member of a local variable is not moved implicitly, so without std::move the lists would
    // be copied.
    return std::move(reader.reading);
}

std::optional<MermaidScene> scene(const QStringList &lines, const MermaidStyle &style)
{
    const Reading reading = read(lines);
    // The layout reads its first and last columns without checking, so it must not be given an
    // empty list.
    if (reading.participants.isEmpty())
        return std::nullopt;
    return MermaidSequenceLayout::scene(reading, style.fontSize);
}

} // namespace MermaidSequence
