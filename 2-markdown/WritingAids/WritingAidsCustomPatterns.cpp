/*
 * Parses the writer's pattern text into phrases, exceptions and expressions. Each line is trimmed
 * and then sorted by its first character, with a phrase as the fallback. Expressions are
 * test-compiled here but kept as source text, since the engine compiles them again for its own
 * use.
 */
#include "WritingAids/WritingAidsCustomPatterns.h"

#include "WritingAids/WritingAids.h"

#include "Platform/CharacterClass.h"
#include "Platform/Graphemes.h"
#include "Platform/Regex.h"

namespace {

// A CR LF pair counts as two breaks; the empty line between them is skipped later.
bool isBreak(char16_t u)
{
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Tab and the space separators.
bool isTrimmed(char32_t c)
{
    return c == '\t' || CharacterClass::isSpaceSeparator(c);
}

// Steps by whole code points, so a surrogate pair is not cut in half. A line of blanks shrinks to
// an empty view, because the second loop stops at from.
QStringView trimmed(QStringView line)
{
    qsizetype from = 0, to = line.size();
    while (from < to && isTrimmed(CharacterClass::codePointAt(line, from)))
        from += CharacterClass::utf16Length(CharacterClass::codePointAt(line, from));
    while (to > from && isTrimmed(CharacterClass::codePointBefore(line, to)))
        to -= CharacterClass::utf16Length(CharacterClass::codePointBefore(line, to));
    return line.sliced(from, to - from);
}

} // namespace

WritingAidsCustomPatterns WritingAidsCustomPatterns::parsing(const QString &text)
{
    WritingAidsCustomPatterns out;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // Runs one step past the last unit, so that a final line without a break is handled too.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && !isBreak(text[i].unicode()))
            continue;
        const QStringView line = trimmed(QStringView(text).sliced(start, i - start));
        start = i + 1;
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'-')) {
            const QString key = WritingAids::normalisedKey(line.sliced(1).toString());
            // A lone "-" has no words and would otherwise add an empty key.
            if (!key.isEmpty())
                out.exceptions.insert(key);
            continue;
        }
        // The size check keeps a single "/" from serving as both slashes. "//" does get here and
        // is rejected for its empty body.
        if (line.size() > 1 && line.startsWith(u'/') && line.endsWith(u'/')) {
            const QStringView body = line.sliced(1, line.size() - 2);
            // The length is tested before the compile. It must use the same case option as the
            // engine, or a source accepted here might fail there.
            const bool accepted = !body.isEmpty() && Graphemes::count(body) <= maximumRegexLength
                                  && Regex::compile(body, Regex::CaseInsensitive).has_value();
            if (accepted)
                out.regexSources.append(body.toString());
            else
                out.rejected.append(line.toString());
            continue;
        }
        // Duplicates are kept here; the engine drops them by key.
        const QString key = WritingAids::normalisedKey(line.toString());
        if (!key.isEmpty())
            out.phrases.append(key);
    }
    return out;
}

const WritingAidsCustomPatterns &WritingAidsCustomPatterns::none()
{
    static const WritingAidsCustomPatterns value;
    return value;
}
