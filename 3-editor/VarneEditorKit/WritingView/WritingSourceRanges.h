#pragma once

#include "VarneEditorKit/Styling/EditorStylingScope.h"

#include "VarneCore/Markdown/MarkdownNode.h"

#include "Platform/TextRange.h"

#include <QString>
#include <QStringView>

#include <optional>

// How far a range of Markdown source reaches once the markup around what it shows is counted in:
// a range that holds the contents of emphasis, a link, a heading, a list item and the like grows
// to the whole construct, repeatedly, until nothing more grows it.
//
// It keeps its last parse between calls: after the source changed only the blocks the change
// touched are parsed again, and a call parses only the top-level blocks the range lies in, so a
// deletion in a long note never parses the whole note.
class WritingSourceRanges
{
public:
    // `range` of `source`, widened.
    TextRange widened(const QString &source, TextRange range);

    // A whole parse of `source` made elsewhere (the styling pass's): taken in instead of parsing.
    void takeParse(const QString &source, const MarkdownNode &tree);
    void reset();

    // The same widening over a given parse of the whole source: the slow, obviously right form.
    static TextRange widenedOver(const MarkdownNode &tree, QStringView source, TextRange range);

    // A highlight's name suffix ("{.name}") right after `end`: its range, or none.
    static std::optional<TextRange> namedStyleSuffix(qsizetype end, QStringView source);

    // For tests and measurements: how many times the whole source was parsed.
    int wholeParses() const { return m_wholeParses; }

private:
    EditorStylingScope m_scope;
    QString m_text;
    int m_wholeParses = 0;
};
