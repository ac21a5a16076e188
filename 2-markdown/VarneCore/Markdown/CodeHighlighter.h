#pragma once

#include "Platform/TextRange.h"

#include <QChar>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <iosfwd>
#include <optional>
#include <utility>

// Lexical colouring of fenced code: one left-to-right pass over user-perceived
// characters, no nesting, nothing carried between lines but an open block comment.
namespace CodeHighlighter {

enum class Token : quint8 { comment, string, number, keyword, type };

struct Language {
    QSet<QString> names;               // fence info words, lower case
    QStringList lineComments;          // tried in order
    QList<std::pair<QString, QString>> blockComments; // (open, close), tried in order
    QList<QChar> stringDelimiters = {u'"', u'\''};
    bool escapesInStrings = true;
    QSet<QString> keywords;            // exact, case-sensitive
    QSet<QString> types;               // exact, case-sensitive

    bool operator==(const Language &) const = default;
};

struct TokenRange {
    TextRange range; // UTF-16 units from the start of the code
    Token token;

    bool operator==(const TokenRange &) const = default;
};

// The fourteen languages, built once.
const QList<Language> &all();

// The language for a fence info text: its first space-separated word, lower-cased.
std::optional<Language> language(QStringView name);
// The same lookup without a copy; the language lives as long as the program.
const Language *find(QStringView name);

// The tokens of `code` in text order, never overlapping.
QList<TokenRange> tokens(QStringView code, const Language &language);

QString tokenName(Token token); // "comment", "string", ...

} // namespace CodeHighlighter

void PrintTo(CodeHighlighter::Token token, std::ostream *os);
void PrintTo(const CodeHighlighter::TokenRange &token, std::ostream *os);
