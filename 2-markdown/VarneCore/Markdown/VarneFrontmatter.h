#pragma once

#include <QMap>
#include <QSet>
#include <QString>

#include <iosfwd>
#include <optional>

// A note's front-matter block: the raw block as it stood in the text (fences
// included, no line break after the closer) and the flat map of top-level
// values that property editors show and change.
struct VarneFrontmatter {
    std::optional<QString> raw;
    QMap<QString, QString> values;

    static VarneFrontmatter empty() { return {}; }

    // Keys whose values the flat map cannot express (block scalars, nested maps, …).
    QSet<QString> unrepresentableKeys() const;

    bool operator==(const VarneFrontmatter &) const = default;
};

void PrintTo(const VarneFrontmatter &frontmatter, std::ostream *os);
