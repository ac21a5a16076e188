#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <iosfwd>
#include <optional>

// A part of a search query shown as a label; every chip but the scope chip can be removed.
struct SearchQueryChip {
    enum class Kind : quint8 { scope, tag, path, phrase, excluded, either };
    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRaw(const QString &raw);

    Kind kind = Kind::scope;
    QString label;
    std::optional<QString> token; // the query token as typed; none for the scope chip

    QString id() const { return rawValue(kind) + u'|' + token.value_or(QString()); }
    bool isRemovable() const { return token.has_value(); }
    bool operator==(const SearchQueryChip &) const = default;
};

// The search syntax: words, "quoted phrases", -exclusions, OR/AND/NOT, tag: and path: filters.
// The last word is matched as a prefix.
namespace SearchQueryParser {

struct Parsed {
    QStringList tags;      // lower-cased, without surrounding "#"
    QStringList paths;     // lower-cased, without surrounding double quotes
    QString ftsQuery;      // the FTS5 match expression; empty when nothing is to be matched
    QStringList excluded;  // lower-cased, without double quotes
    QString fallbackQuery; // the quoted positive terms alone, for when FTS5 rejects ftsQuery
    bool operator==(const Parsed &) const = default;
};

Parsed parse(QStringView query);
// The lower-cased words and phrases the query looks for (at least two characters each).
QStringList washTokens(QStringView query);
QList<SearchQueryChip> chips(QStringView query);
// The query without the chip's token; unchanged when the chip has no token or it is not there.
QString removing(const SearchQueryChip &chip, QStringView query);
// The query with the filter "key:value" added, unless an equal token (letter case ignored) is
// already there.
QString adding(QStringView key, QStringView value, QStringView query);
// The query's tokens: split at spaces outside double quotes, quotes kept.
QStringList tokenize(QStringView query);

} // namespace SearchQueryParser

void PrintTo(const SearchQueryParser::Parsed &parsed, std::ostream *os);
void PrintTo(const SearchQueryChip &chip, std::ostream *os);
