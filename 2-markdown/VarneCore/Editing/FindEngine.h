#pragma once

#include "VarneCore/Editing/FindOptions.h"

#include "Platform/TextRange.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <expected>
#include <iosfwd>
#include <optional>

// The matching behind find and replace: every match of a query, literally or as a regular
// expression, with the match-case and whole-word options, optionally within a range.
namespace FindEngine {

enum class Failure {
    invalidPattern, // regular-expression mode and the query does not compile, or is too long
    limitExceeded,  // regular-expression mode and the compile or search ran out of time, or matches
};

struct ReplaceAllResult {
    QString text;
    qsizetype count = 0;

    bool operator==(const ReplaceAllResult &) const = default;
};

// A regular-expression search gives up after this long or this many matches.
inline constexpr double timeBudgetSeconds = 0.1;
inline constexpr qsizetype matchBudget = 100'000;
// The limits of one regular-expression search. Tests that reach one of them widen the other, so a
// busy machine cannot reach it first.
struct Limits {
    double seconds = timeBudgetSeconds;
    qsizetype matches = matchBudget;
};
// A longer regular expression is refused as invalid: compiling one can take far longer than
// the time budget.
inline constexpr qsizetype longestPattern = 2'000;

// Every non-empty match in text order, without overlaps. An empty query, or a `within` that is
// empty or lies outside the text, gives no matches.
std::expected<QList<TextRange>, Failure> matches(QStringView query, QStringView text, const FindOptions &options,
                                                 std::optional<TextRange> within = {}, Limits limits = {});

// The text that replaces one match found by matches() with the same query and options: the
// template itself in literal mode, the expanded template in regular-expression mode (the
// template unchanged when it cannot be expanded).
QString replacement(TextRange match, QStringView text, QStringView query, QStringView templ,
                    const FindOptions &options);

// Every match replaced at once, capture groups read from the original text.
std::expected<ReplaceAllResult, Failure> replacingAll(QStringView query, QStringView templ, QStringView text,
                                                      const FindOptions &options,
                                                      std::optional<TextRange> within = {});

// The text with every metacharacter escaped, so that it matches itself as a pattern.
QString escapedPattern(QStringView text);

} // namespace FindEngine

void PrintTo(FindEngine::Failure failure, std::ostream *os);
void PrintTo(const FindEngine::ReplaceAllResult &result, std::ostream *os);
