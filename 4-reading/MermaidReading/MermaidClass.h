#pragma once

#include "MermaidReading/MermaidGraph.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>

// The class diagram reader ("classDiagram", "classDiagram-v2"): classes as member tables,
// relations with their end symbols and multiplicities, namespaces as groups.
namespace MermaidClass {

// Class lines, bare names, stereotype and member lines declare no class once this many exist;
// relation lines stop at this many classes or at maxRelations edges.
inline constexpr qsizetype maxClasses = 600;
inline constexpr qsizetype maxRelations = 1500;

// The graph of the normalised lines (keyword line first), or none when no class is named.
std::optional<MermaidGraph> parse(const QStringList &lines);

// A class reference to its id and shown name: a ":::" style is dropped, a bracketed label is
// taken, backticks go, the id ends at the first "~" and the label shows type parameters.
std::pair<QString, QString> name(QStringView reference);

// Tildes become "<" and ">" in turn, the first a "<".
QString generics(QStringView text);
// A method as shown: "head : return type", without the static or abstract marks.
QString method(QStringView text);
// An attribute as shown: without a final "$" or "*".
QString attribute(QStringView text);

// "<|" and "|>" are triangles, "*" a filled diamond, "o" a hollow one, any other an arrow.
MermaidScene::Line::EndMark mark(QStringView symbol);

// A relation line read as the pattern
//   ^([\p{L}\p{N}_.~`$]+)\s*(?:"([^"]*)"\s*)?(<\||\*|o|<)?(--|\.\.)(\|>|\*|o|>)?\s*(?:"([^"]*)"\s*)?
//   ([\p{L}\p{N}_.~`$]+)\s*(?::\s*(.*))?$
// reads a line without line breaks, in linear time (the pattern itself backtracks quadratically
// over long names full of dots).
struct Relation {
    QString left;
    std::optional<QString> leftMultiplicity;
    std::optional<QString> leftSymbol;
    QString line;
    std::optional<QString> rightSymbol;
    std::optional<QString> rightMultiplicity;
    QString right;
    std::optional<QString> label;

    friend bool operator==(const Relation &, const Relation &) = default;
};
std::optional<Relation> relation(QStringView line);

} // namespace MermaidClass
