#pragma once

#include "Platform/TextRange.h"

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringView>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

// ICU regular expressions over QString text. Offsets are UTF-16 units of the
// text passed in (the matcher reads the QString's buffer directly).
//
// A Regex is cheap to copy: copies share one compiled, immutable pattern, and
// every call clones its own matcher, so one Regex may be used from several
// threads at once. Patterns used repeatedly should be compiled once, e.g. as a
// function-local static through shared().
class Regex
{
public:
    enum Option {
        CaseInsensitive = 1,
        AnchorsMatchLines = 2,
        DotMatchesLineSeparators = 4,
        AllowCommentsAndWhitespace = 8,
        IgnoreMetacharacters = 16,
        UseUnicodeWordBoundaries = 32,
    };
    Q_DECLARE_FLAGS(Options, Option)

    struct Match {
        TextRange range;
        // groups[0] is the whole match; a group that did not take part is
        // TextRange{TextRange::notFound, 0}.
        QList<TextRange> groups;

        // Range of a group; not-found for an unknown or non-participating group.
        TextRange group(int index) const;
        // Text of a group within the searched text; empty when not found.
        QStringView captured(QStringView text, int index) const;

        bool operator==(const Match &) const = default;
    };

    // A limit on a run of matching. seconds is measured on a monotonic clock
    // from the start of the call.
    struct Budget {
        std::optional<double> seconds;
        std::optional<qsizetype> maxMatches;
    };

    enum class Outcome {
        completed,      // searched the whole text / region
        stopped,        // the visitor returned false
        budgetExceeded, // time or match count ran out (includes ICU's own limits)
        failed,         // ICU reported another error
    };

    // An invalid pattern gives a readable message (ICU's error name and the
    // offending position).
    static std::expected<Regex, QString> compile(QStringView pattern, Options options = {});
    // For patterns known to be valid (literals); asserts, and in release
    // builds falls back to a pattern that never matches.
    static Regex shared(const char16_t *pattern, Options options = {});
    static Regex shared(const QString &pattern, Options options = {});

    // A default-constructed Regex matches nothing.
    Regex() = default;

    bool isValid() const { return m_pattern != nullptr; }
    QString pattern() const;
    Options options() const { return m_options; }
    int captureGroupCount() const;

    std::optional<Match> firstMatch(QStringView text, std::optional<TextRange> region = {}) const;
    QList<Match> matches(QStringView text, std::optional<TextRange> region = {}) const;
    bool matchesEntirely(QStringView text) const;
    bool contains(QStringView text) const;

    // Visits matches in order; visit returns false to stop.
    Outcome enumerateMatches(QStringView text, std::optional<TextRange> region,
                             const std::function<bool(const Match &)> &visit,
                             Budget budget = {}) const;

    // Template rules: "\" makes the next character literal; "$" followed by
    // digits takes as many digits as keep the group number within the group
    // count; a group that did not take part gives ""; "$" without a digit is
    // kept as "$".
    QString expandTemplate(const Match &match, QStringView text, QStringView templ) const;
    QString replacingMatches(QStringView text, QStringView templ,
                             std::optional<TextRange> region = {}) const;

    // Escapes * ? + [ ( ) { } ^ $ | \ . / with a backslash.
    static QString escapedPattern(QStringView text);
    // Escapes \ and $ with a backslash.
    static QString escapedTemplate(QStringView text);

private:
    struct Compiled;
    std::shared_ptr<const Compiled> m_pattern;
    Options m_options;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Regex::Options)
