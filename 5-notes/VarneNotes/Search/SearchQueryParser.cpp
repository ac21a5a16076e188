/*
 * Splits typed search text into tokens and derives from them the FTS5 expression with its filter
 * values, the words looked for, and the chips that describe the query. parse, washTokens, chips,
 * removing and adding all read the query through tokenize, so they agree on where a token ends. A
 * chip carries its token exactly as typed, and removing finds it again by that text. No state is
 * kept between calls: the query string holds everything, and an edit returns a new string.
 */
#include "VarneNotes/Search/SearchQueryParser.h"

#include "Platform/Graphemes.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"
#include "VarneNotes/Search/SearchCharacters.h"

#include <ostream>

QString SearchQueryChip::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::scope: return u"scope"_qs;
    case Kind::tag: return u"tag"_qs;
    case Kind::path: return u"path"_qs;
    case Kind::phrase: return u"phrase"_qs;
    case Kind::excluded: return u"excluded"_qs;
    case Kind::either: return u"either"_qs;
    }
    return {};
}

std::optional<SearchQueryChip::Kind> SearchQueryChip::kindFromRaw(const QString &raw)
{
    // Going through rawValue keeps both directions on the same strings. A new Kind has to join
    // this list too, or its string gives nullopt.
    for (Kind kind : {Kind::scope, Kind::tag, Kind::path, Kind::phrase, Kind::excluded, Kind::either}) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

namespace SearchQueryParser {

namespace {

// Whether the text begins with the whole character `c` (not with `c` carrying a mark).
bool startsWithCharacter(QStringView text, QChar c)
{
    return !text.isEmpty() && text[0] == c && Graphemes::isBoundary(text, 1);
}

bool endsWithCharacter(QStringView text, QChar c)
{
    // The boundary is asked for before the last unit, so a final `c` counts only when it is a
    // character by itself.
    return !text.isEmpty() && text.back() == c && Graphemes::isBoundary(text, text.size() - 1);
}

// Whether the lower-cased token begins with the ASCII prefix as whole characters.
bool hasFilterPrefix(QStringView lowered, QStringView prefix)
{
    return lowered.startsWith(prefix) && Graphemes::isBoundary(lowered, prefix.size());
}

// The token after its first `n` characters.
QString afterCharacters(QStringView token, qsizetype n)
{
    // `n` counts characters while sliced() wants a UTF-16 offset, hence the conversion.
    return token.sliced(Graphemes::offsetOfIndex(token, n)).toString();
}

// Every double quote removed: a term wrapped in quotes is then always one FTS5 string.
QString withoutQuotes(QStringView text)
{
    QString out = text.toString();
    out.remove(u'"');
    return out;
}

QString trimmedOfCharacter(QStringView text, QChar c)
{
    // Every copy at either end goes, one a pass: "##work#" becomes "work". A lone "#" becomes
    // empty, which callers take as no value.
    while (startsWithCharacter(text, c))
        text = text.sliced(1);
    while (endsWithCharacter(text, c))
        text.chop(1);
    return text.toString();
}

bool isOperator(QStringView token) { return token == u"OR" || token == u"AND" || token == u"NOT"; }

bool isPhrase(QStringView token, qsizetype minimumCharacters)
{
    // The count includes both quotes. A minimum of 2 keeps out a lone quote, which passes the
    // start and the end check with the same character; 3 also keeps out a pair with nothing
    // between.
    return startsWithCharacter(token, u'"') && endsWithCharacter(token, u'"') &&
           SearchCharacters::count(token) >= minimumCharacters;
}

bool isExclusion(QStringView token)
{
    // A lone "-" is no exclusion; parse searches for it as an ordinary word.
    return startsWithCharacter(token, u'-') && SearchCharacters::count(token) >= 2;
}

// "( positive terms ) NOT "a" NOT "b"": FTS5's NOT binds tighter than OR, so several positive
// terms are grouped before anything is excluded.
QString withExclusions(const QStringList &terms, const QStringList &negations)
{
    if (negations.isEmpty())
        return terms.join(u' ');
    // FTS5's NOT needs a left operand, so a query made of exclusions alone gives an empty
    // expression.
    if (terms.isEmpty())
        return {};
    // Operators count as terms here: the query a OR b -c has three and gives ("a" OR "b") NOT "c".
    const QString positive = terms.size() > 1 ? u"("_qs + terms.join(u' ') + u')' : terms.first();
    return positive + u" NOT "_qs + negations.join(u" NOT "_qs);
}

} // namespace

QStringList tokenize(QStringView query)
{
    QStringList tokens;
    QString current;
    bool quoted = false;
    SearchCharacters::forEach(query, [&](QStringView character, qsizetype) {
        // A quote may open in the middle of a token, so tag:"to do" plan gives two tokens, tag:"to
        // do" and plan.
        if (character == u"\"") {
            current += character;
            quoted = !quoted;
        } else if (character == u" " && !quoted) {
            // Leading and repeated spaces find `current` empty and add no token.
            if (!current.isEmpty())
                tokens.append(std::exchange(current, QString()));
        } else {
            current += character;
        }
    });
    // The last token has no space after it. An unclosed quote ends here too, with all the text
    // after it in one token.
    if (!current.isEmpty())
        tokens.append(current);
    return tokens;
}

Parsed parse(QStringView query)
{
    Parsed parsed;
    QStringList remaining;
    for (const QString &token : tokenize(query)) {
        const QString lowered = TextCompare::lowercased(token);
        if (hasFilterPrefix(lowered, u"tag:")) {
            // Quotes go first so that the "#" stands at the edge, where trimming reaches it:
            // tag:"#Work" gives work.
            const QString value =
                trimmedOfCharacter(TextCompare::lowercased(withoutQuotes(afterCharacters(token, 4))), u'#');
            if (!value.isEmpty())
                parsed.tags.append(value);
        } else if (hasFilterPrefix(lowered, u"path:")) {
            // Only quotes around the value are dropped; one inside the path stays.
            const QString value = trimmedOfCharacter(TextCompare::lowercased(afterCharacters(token, 5)), u'"');
            if (!value.isEmpty())
                parsed.paths.append(value);
        } else {
            remaining.append(token);
        }
    }

    QStringList terms;
    QStringList negations;
    QStringList fallbackTerms;
    for (qsizetype i = 0; i < remaining.size(); ++i) {
        const QString &token = remaining[i];
        // The star makes an FTS5 prefix term, and only the last token left after the filters are
        // taken out can get it. So plan tag:work gives "plan"*, but in plan -draft the exclusion
        // holds the last place and plan is matched whole.
        const QString star = i == remaining.size() - 1 ? u"*"_qs : QString();
        bool positive = false;
        if (isPhrase(token, 2)) {
            // A phrase keeps the quotes as typed, inner ones included; the fallback below is
            // rebuilt with a single pair around the text.
            terms.append(token + star);
            positive = true;
        } else if (isExclusion(token)) {
            const QString text = withoutQuotes(afterCharacters(token, 1));
            negations.append(u'"' + text + u'"');
            if (!text.isEmpty())
                parsed.excluded.append(TextCompare::lowercased(text));
        } else if (isOperator(token)) {
            // Unquoted, or FTS5 would look for the operator as a word. The fallback gets no
            // operators, so its terms are joined by FTS5's implicit AND.
            terms.append(token);
        } else {
            const QString text = withoutQuotes(token);
            // A token of quotes alone, such as a single one just typed, searches for nothing.
            if (text.isEmpty())
                continue;
            terms.append(u'"' + text + u'"' + star);
            positive = true;
        }
        if (positive) {
            const QString text = withoutQuotes(token);
            if (!text.isEmpty())
                fallbackTerms.append(u'"' + text + u'"' + star);
        }
    }
    // FTS5 rejects an operator that lacks an operand, so OR plan becomes "plan"*. Only the two
    // ends are cleared; operators side by side between terms stay.
    while (!terms.isEmpty() && isOperator(terms.last()))
        terms.removeLast();
    while (!terms.isEmpty() && isOperator(terms.first()))
        terms.removeFirst();

    parsed.ftsQuery = withExclusions(terms, negations);
    parsed.fallbackQuery = withExclusions(fallbackTerms, negations);
    return parsed;
}

QStringList washTokens(QStringView query)
{
    QStringList words;
    for (const QString &token : tokenize(query)) {
        const QString lowered = TextCompare::lowercased(token);
        // Operators are tested as typed, so a lower-case "or" is a word to look for.
        if (hasFilterPrefix(lowered, u"tag:") || hasFilterPrefix(lowered, u"path:") ||
            startsWithCharacter(token, u'-') || isOperator(token))
            continue;
        const QString word = TextCompare::lowercased(withoutQuotes(token));
        if (SearchCharacters::count(word) >= 2)
            words.append(word);
    }
    return words;
}

QList<SearchQueryChip> chips(QStringView query)
{
    using Kind = SearchQueryChip::Kind;
    QList<SearchQueryChip> chips;
    bool hasPathChip = false;
    for (const QString &token : tokenize(query)) {
        const QString lowered = TextCompare::lowercased(token);
        if (hasFilterPrefix(lowered, u"tag:")) {
            // The label keeps the letter case typed, unlike the value parse filters by.
            const QString value = trimmedOfCharacter(withoutQuotes(afterCharacters(token, 4)), u'#');
            if (!value.isEmpty())
                chips.append({Kind::tag, u"tag: "_qs + value, token});
        } else if (hasFilterPrefix(lowered, u"path:")) {
            const QString value = withoutQuotes(afterCharacters(token, 5));
            if (!value.isEmpty()) {
                chips.append({Kind::path, u"in "_qs + value, token});
                hasPathChip = true;
            }
        } else if (isExclusion(token)) {
            const QString value = withoutQuotes(afterCharacters(token, 1));
            if (!value.isEmpty())
                chips.append({Kind::excluded, u"not "_qs + value, token});
        } else if (isPhrase(token, 3)) {
            chips.append({Kind::phrase, u"\u201C"_qs + withoutQuotes(token) + u"\u201D"_qs, token});
        } else if (token == u"OR") {
            chips.append({Kind::either, u"or"_qs, token});
        }
    }
    // A path chip takes the place of the scope chip. An empty path: filter makes no chip, so
    // "Everywhere" is still shown for it.
    if (!hasPathChip)
        chips.prepend({Kind::scope, u"Everywhere"_qs, std::nullopt});
    return chips;
}

QString removing(const SearchQueryChip &chip, QStringView query)
{
    if (!chip.token)
        return query.toString();
    QStringList tokens = tokenize(query);
    // Only the first equal token goes; a repeated one keeps its place.
    const qsizetype index = tokens.indexOf(*chip.token);
    if (index < 0)
        return query.toString();
    tokens.removeAt(index);
    // Rejoining turns runs of spaces between tokens into one. The space at the end closes the last
    // token, so that with quotes balanced the next typed word starts its own.
    return tokens.isEmpty() ? QString() : tokens.join(u' ') + u' ';
}

QString adding(QStringView key, QStringView value, QStringView query)
{
    const QString cleaned = TextTrim::trimmed(withoutQuotes(value), TrimSet::whitespace);
    if (cleaned.isEmpty())
        return query.toString();
    // A value with a space has to be quoted, or tokenize would split it: the key tag and the value
    // to do give tag:"to do".
    const QString token =
        key.toString() + u':' + (cleaned.contains(u' ') ? u'"' + cleaned + u'"' : cleaned);
    const QStringList tokens = tokenize(query);
    const QString loweredToken = TextCompare::lowercased(token);
    for (const QString &existing : tokens) {
        // Whole tokens are compared, quotes included: Tag:Work equals tag:work, but tag:"work"
        // does not.
        if (TextCompare::lowercased(existing) == loweredToken)
            return query.toString();
    }
    return tokens.isEmpty() ? token + u' ' : tokens.join(u' ') + u' ' + token + u' ';
}

} // namespace SearchQueryParser

void PrintTo(const SearchQueryParser::Parsed &parsed, std::ostream *os)
{
    *os << "{tags: [" << parsed.tags.join(u", ").toStdString() << "], paths: ["
        << parsed.paths.join(u", ").toStdString() << "], fts: " << parsed.ftsQuery.toStdString() << ", excluded: ["
        << parsed.excluded.join(u", ").toStdString() << "], fallback: " << parsed.fallbackQuery.toStdString() << '}';
}

// "(none)" tells a chip without a token from one whose token is empty.
void PrintTo(const SearchQueryChip &chip, std::ostream *os)
{
    *os << '{' << SearchQueryChip::rawValue(chip.kind).toStdString() << ", " << chip.label.toStdString() << ", "
        << (chip.token ? chip.token->toStdString() : std::string("(none)")) << '}';
}
