#pragma once

#include "Platform/TextRange.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <iosfwd>

// The two characters that mark matched words inside a search snippet, and the snippet as one
// line of text with its matched runs strongly emphasised.
namespace SnippetMarkup {

inline constexpr QChar open = QChar(0x0001);
inline constexpr QChar close = QChar(0x0002);

// A snippet without markers; the strongly emphasised runs, in order, never touching.
struct Attributed {
    QString text;
    QList<TextRange> stronglyEmphasized;
    bool operator==(const Attributed &) const = default;
};

// Runs of white space (line breaks included) as one space; none at either end.
QString flatten(QStringView snippet);
// The flattened snippet with each marked run emphasised; a run left open lasts to the end. The
// base size does not change the result (it carries no font).
Attributed attributed(QStringView snippet, double baseSize = 11);

} // namespace SnippetMarkup

void PrintTo(const SnippetMarkup::Attributed &snippet, std::ostream *os);
