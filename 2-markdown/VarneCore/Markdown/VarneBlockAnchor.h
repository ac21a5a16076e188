#pragma once

#include "Platform/TextRange.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <iosfwd>
#include <optional>

// Block anchors: a block's last line ending in a blank, "^" and a name
// (" ^decision"), which wiki links can point at.
namespace VarneBlockAnchor {

// Compiled with anchors matching lines.
inline constexpr QStringView pattern = u"[ \\t]+\\^([\\p{L}0-9_-]+)[ \\t]*$";

struct Anchor {
    QString name;     // without the caret
    qsizetype line = 0; // 0-based line holding the anchor
    TextRange range;  // the blanks before the caret through the line end
    bool operator==(const Anchor &) const = default;
};

// Why a proposed name is refused; errorDescription() is shown to the writer.
struct Refusal {
    enum class Kind : quint8 { alreadyUsed, empty, badCharacters, looksMachineMade };
    Kind kind = Kind::empty;
    qsizetype line = 0; // alreadyUsed: 0-based line of the anchor with that name

    static Refusal alreadyUsed(qsizetype onLine) { return {Kind::alreadyUsed, onLine}; }
    static Refusal empty() { return {Kind::empty, 0}; }
    static Refusal badCharacters() { return {Kind::badCharacters, 0}; }
    static Refusal looksMachineMade() { return {Kind::looksMachineMade, 0}; }

    QString errorDescription() const;
    bool operator==(const Refusal &) const = default;
};

QList<Anchor> anchors(QStringView text);
std::optional<Refusal> validate(QStringView name, QStringView text);
QString suggestedName(QStringView block, QStringView text);
std::optional<QString> blockText(QStringView name, QStringView text);
std::optional<QString> resolve(QStringView anchor, QStringView text);
std::optional<QString> name(QStringView anchor);
bool isBlockReference(QStringView text);
QString stripAnchor(QStringView text);

} // namespace VarneBlockAnchor

void PrintTo(const VarneBlockAnchor::Anchor &anchor, std::ostream *os);
void PrintTo(const VarneBlockAnchor::Refusal &refusal, std::ostream *os);
