/*
 * Wraps ICU's C regex API behind a shareable value type. compile() builds one prototype that
 * copies of a Regex share, and each search clones it in openMatcher(), so match state belongs to a
 * single call. firstMatch(), matches() and replacingMatches() are built on enumerateMatches(),
 * while matchesEntirely() asks ICU directly. Matches leave as plain ranges from currentMatch(), so
 * they outlive the matcher, and captured() needs the same text again to turn them into strings.
 */
#include "Platform/Regex.h"

#include <unicode/uregex.h>
#include <unicode/utext.h>

#include <chrono>
#include <limits>
#include <string>

namespace {

using SteadyClock = std::chrono::steady_clock;

struct MatcherCloser {
    void operator()(URegularExpression *re) const { uregex_close(re); }
};
using Matcher = std::unique_ptr<URegularExpression, MatcherCloser>;

// Translates bit by bit because the two numberings differ: CaseInsensitive is 1 here but 2 in ICU.
uint32_t icuFlags(Regex::Options options)
{
    uint32_t flags = 0;
    if (options & Regex::CaseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & Regex::AnchorsMatchLines)
        flags |= UREGEX_MULTILINE;
    if (options & Regex::DotMatchesLineSeparators)
        flags |= UREGEX_DOTALL;
    if (options & Regex::AllowCommentsAndWhitespace)
        flags |= UREGEX_COMMENTS;
    if (options & Regex::IgnoreMetacharacters)
        flags |= UREGEX_LITERAL;
    if (options & Regex::UseUnicodeWordBoundaries)
        flags |= UREGEX_UWORD;
    return flags;
}

// The stopped-by-caller status comes from a progress callback returning false, the other two from
// ICU's own limits, so budgetExceeded can occur even with an empty Budget.
bool isBudgetError(UErrorCode status)
{
    return status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW
        || status == U_REGEX_STOPPED_BY_CALLER;
}

// Shared by the find-progress and the match callbacks: the find callback runs
// once per start position, so the clock is read only every so many calls; the
// match callback runs every 10,000 backtracking steps, so it reads it each time.
struct Deadline {
    SteadyClock::time_point limit;
    int calls = 0;

    bool passed() const { return SteadyClock::now() >= limit; }
};

// Returning false makes ICU abandon the search. The first 255 calls pass unchecked; the 256th
// reads the clock and restarts the count.
UBool U_CALLCONV onFindProgress(const void *context, int64_t)
{
    auto *deadline = static_cast<Deadline *>(const_cast<void *>(context));
    if (++deadline->calls < 256)
        return true;
    deadline->calls = 0;
    return !deadline->passed();
}

UBool U_CALLCONV onMatchProgress(const void *context, int32_t)
{
    return !static_cast<const Deadline *>(context)->passed();
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

struct Regex::Compiled {
    QString pattern;
    int groupCount = 0;
    // Used only as the source of clones; never matched against directly, so
    // it stays immutable once built.
    URegularExpression *prototype = nullptr;

    ~Compiled() { uregex_close(prototype); }
};

namespace {

// A matcher of its own for one call, reading text (no copy) with the region's
// transparent, non-anchoring bounds. Null when ICU refuses (out of memory).
Matcher openMatcher(const URegularExpression *prototype, QStringView text,
                    std::optional<TextRange> region, UErrorCode &status)
{
    Matcher matcher(uregex_clone(prototype, &status));
    if (U_FAILURE(status))
        return {};
    static const char16_t empty[1] = {0};
    const UChar *chars = text.isNull() ? empty : reinterpret_cast<const UChar *>(text.utf16());
    UText utext = UTEXT_INITIALIZER;
    utext_openUChars(&utext, chars, text.size(), &status);
    // The matcher reads the caller's buffer in place, so text has to stay alive and unchanged
    // until the matcher is closed.
    uregex_setUText(matcher.get(), &utext, &status);
    // The matcher keeps its own shallow clone of the UText.
    utext_close(&utext);
    // Set after the text, since assigning text resets the region. For text of length 8, location 5
    // with length 10 is clamped to 5..8. Transparent bounds let lookaround and \b see past the
    // region, and without anchoring bounds ^ and $ do not match merely at its edges.
    if (region) {
        const qsizetype length = text.size();
        const qsizetype start = std::clamp<qsizetype>(region->location, 0, length);
        const qsizetype end = start + std::clamp<qsizetype>(region->length, 0, length - start);
        uregex_setRegion64(matcher.get(), start, end, &status);
        uregex_useTransparentBounds(matcher.get(), true, &status);
        uregex_useAnchoringBounds(matcher.get(), false, &status);
    }
    if (U_FAILURE(status))
        return {};
    return matcher;
}

Regex::Match currentMatch(URegularExpression *matcher, int groupCount)
{
    Regex::Match match;
    match.groups.reserve(groupCount + 1);
    for (int index = 0; index <= groupCount; ++index) {
        // The status starts fresh per group, so one failure does not spoil the rest; ICU reports
        // -1 for a group that took no part.
        UErrorCode status = U_ZERO_ERROR;
        const int64_t start = uregex_start64(matcher, index, &status);
        const int64_t end = uregex_end64(matcher, index, &status);
        if (U_FAILURE(status) || start < 0)
            match.groups.append(TextRange{TextRange::notFound, 0});
        else
            match.groups.append(TextRange{qsizetype(start), qsizetype(end - start)});
    }
    match.range = match.groups.constFirst();
    return match;
}

} // namespace

TextRange Regex::Match::group(int index) const
{
    if (index < 0 || index >= groups.size())
        return TextRange{TextRange::notFound, 0};
    return groups.at(index);
}

QStringView Regex::Match::captured(QStringView text, int index) const
{
    const TextRange range = group(index);
    // Subtracting instead of adding location and length avoids overflow on a large range; a match
    // applied to a shorter text gives an empty view.
    if (range.isNotFound() || range.location > text.size() || range.length > text.size() - range.location)
        return {};
    return text.sliced(range.location, range.length);
}

std::expected<Regex, QString> Regex::compile(QStringView pattern, Options options)
{
    // ICU takes the pattern length as int32_t, so the cast below must not truncate.
    if (pattern.size() > std::numeric_limits<int32_t>::max())
        return std::unexpected(QStringLiteral("The pattern is too long."));
    static const char16_t empty[1] = {0};
    const UChar *chars = pattern.isNull() ? empty : reinterpret_cast<const UChar *>(pattern.utf16());
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    URegularExpression *prototype =
        uregex_open(chars, int32_t(pattern.size()), icuFlags(options), &parseError, &status);
    if (U_FAILURE(status)) {
        uregex_close(prototype);
        QString message = QString::fromLatin1(u_errorName(status));
        // The offset is a distance from the line start, so + 1 turns it into a column counted from
        // 1. An error without a position leaves line at 0 and gets no suffix.
        if (parseError.line > 0)
            message += QStringLiteral(" at line %1, column %2").arg(parseError.line).arg(parseError.offset + 1);
        return std::unexpected(message);
    }
    auto compiled = std::make_shared<Compiled>();
    // From here the Compiled object owns the prototype, so the later error return needs no close.
    compiled->prototype = prototype;
    compiled->pattern = pattern.toString();
    compiled->groupCount = uregex_groupCount(prototype, &status);
    if (U_FAILURE(status))
        return std::unexpected(QString::fromLatin1(u_errorName(status)));
    Regex regex;
    regex.m_pattern = std::move(compiled);
    regex.m_options = options;
    return regex;
}

Regex Regex::shared(const char16_t *pattern, Options options)
{
    return shared(QString::fromUtf16(pattern), options);
}

Regex Regex::shared(const QString &pattern, Options options)
{
    auto regex = compile(pattern, options);
    Q_ASSERT_X(regex.has_value(), "Regex::shared", qPrintable(pattern + QStringLiteral(": ") + regex.error()));
    // "(?!)" is a negative lookahead for nothing, which fails at each position; it is compiled
    // once and shared by later failures.
    if (!regex) {
        // Never matches, rather than crashing a release build on a bad literal.
        static const Regex never = *compile(u"(?!)");
        return never;
    }
    return *regex;
}

QString Regex::pattern() const
{
    return m_pattern ? m_pattern->pattern : QString();
}

int Regex::captureGroupCount() const
{
    return m_pattern ? m_pattern->groupCount : 0;
}

std::optional<Regex::Match> Regex::firstMatch(QStringView text, std::optional<TextRange> region) const
{
    std::optional<Match> first;
    enumerateMatches(text, region, [&](const Match &match) {
        first = match;
        return false;
    });
    return first;
}

QList<Regex::Match> Regex::matches(QStringView text, std::optional<TextRange> region) const
{
    QList<Match> all;
    // The outcome is dropped: if ICU gives up midway, the matches found until then are returned.
    enumerateMatches(text, region, [&](const Match &match) {
        all.append(match);
        return true;
    });
    return all;
}

bool Regex::matchesEntirely(QStringView text) const
{
    if (!m_pattern)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    Matcher matcher = openMatcher(m_pattern->prototype, text, std::nullopt, status);
    if (!matcher)
        return false;
    // -1 starts at the beginning of the region, here the whole text. Reaching the end is part of
    // the search, so a|ab matches "ab" by backtracking to its second branch, where a find would
    // settle for "a".
    const bool matched = uregex_matches64(matcher.get(), -1, &status);
    return U_SUCCESS(status) && matched;
}

bool Regex::contains(QStringView text) const
{
    return firstMatch(text).has_value();
}

Regex::Outcome Regex::enumerateMatches(QStringView text, std::optional<TextRange> region,
                                       const std::function<bool(const Match &)> &visit,
                                       Budget budget) const
{
    if (!m_pattern)
        return Outcome::failed;
    const auto started = SteadyClock::now();
    UErrorCode status = U_ZERO_ERROR;
    Matcher matcher = openMatcher(m_pattern->prototype, text, region, status);
    if (!matcher)
        return Outcome::failed;

    // Lives until the matcher is gone: ICU keeps a pointer to it.
    Deadline deadline;
    if (budget.seconds) {
        // Negative seconds count as 0. The cap of 1e9 s is 1e18 ns, which still fits a signed
        // 64-bit count, so converting a huge or infinite budget cannot overflow.
        const auto allowed = std::chrono::duration<double>(std::max(0.0, *budget.seconds));
        deadline.limit = started + std::chrono::duration_cast<SteadyClock::duration>(
                             std::min(allowed, std::chrono::duration<double>(1.0e9)));
        uregex_setFindProgressCallback(matcher.get(), onFindProgress, &deadline, &status);
        uregex_setMatchCallback(matcher.get(), onMatchProgress, &deadline, &status);
        if (U_FAILURE(status))
            return Outcome::failed;
    }

    qsizetype found = 0;
    while (true) {
        // ICU moves on by itself after an empty match, so the loop ends even for a pattern such as
        // a*.
        const bool matched = uregex_findNext(matcher.get(), &status);
        if (U_FAILURE(status))
            return isBudgetError(status) ? Outcome::budgetExceeded : Outcome::failed;
        if (!matched)
            return Outcome::completed;
        // Checked once another match is found: with maxMatches 2, a text holding exactly 2 matches
        // still ends as completed, and a third gives budgetExceeded without being visited.
        if (budget.maxMatches && found >= *budget.maxMatches)
            return Outcome::budgetExceeded;
        ++found;
        if (!visit(currentMatch(matcher.get(), m_pattern->groupCount)))
            return Outcome::stopped;
        // Counts time spent in the visitor too; with 0 seconds a quickly found first match is
        // still visited before this ends the run.
        if (budget.seconds && deadline.passed())
            return Outcome::budgetExceeded;
    }
}

QString Regex::expandTemplate(const Match &match, QStringView text, QStringView templ) const
{
    const int groupCount = captureGroupCount();
    QString result;
    result.reserve(templ.size());
    for (qsizetype i = 0; i < templ.size(); ++i) {
        const QChar c = templ[i];
        if (c == u'\\') {
            // A trailing backslash has nothing to make literal and is dropped.
            if (++i < templ.size())
                result.append(templ[i]);
            continue;
        }
        if (c != u'$' || i + 1 >= templ.size() || !isAsciiDigit(templ[i + 1])) {
            result.append(c);
            continue;
        }
        // The first digit always names the group; further digits only while
        // the number stays within the group count.
        qsizetype number = templ[++i].unicode() - u'0';
        // With one group, "$12" gives group 1 followed by "2"; with twelve groups it gives group
        // 12. Stopping at groupCount also keeps number from overflowing on a long run of digits.
        while (i + 1 < templ.size() && isAsciiDigit(templ[i + 1])) {
            const qsizetype longer = number * 10 + (templ[i + 1].unicode() - u'0');
            if (longer > groupCount)
                break;
            number = longer;
            ++i;
        }
        // A first digit beyond the group count, such as "$5" with one group, is consumed and adds
        // nothing.
        if (number <= groupCount)
            result.append(match.captured(text, int(number)));
    }
    return result;
}

QString Regex::replacingMatches(QStringView text, QStringView templ, std::optional<TextRange> region) const
{
    QString result;
    // The end of the source text already handled. Replacing [0-9] by "#" in "a1b2" appends "a",
    // "#", "b", "#" and then the empty tail; text outside the region passes through by the same
    // copying.
    qsizetype copied = 0;
    enumerateMatches(text, region, [&](const Match &match) {
        result.append(text.sliced(copied, match.range.location - copied));
        result.append(expandTemplate(match, text, templ));
        copied = match.range.end();
        return true;
    });
    result.append(text.sliced(copied));
    return result;
}

QString Regex::escapedPattern(QStringView text)
{
    static constexpr QStringView special = u"*?+[(){}^$|\\./";
    QString result;
    result.reserve(text.size() + text.size() / 4);
    for (const QChar c : text) {
        if (special.contains(c))
            result.append(u'\\');
        result.append(c);
    }
    return result;
}

// Undone by template expansion: "$5" becomes "\$5", which expandTemplate() turns back into "$5"
// instead of reading a group.
QString Regex::escapedTemplate(QStringView text)
{
    QString result;
    result.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == u'\\' || c == u'$')
            result.append(u'\\');
        result.append(c);
    }
    return result;
}
