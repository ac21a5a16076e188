#pragma once

#include "MarkdownRichContent/MarkdownRichContent.h"

#include "Platform/TextRange.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// A Markdown source shown as a display text in which every rich object of the chosen kinds stands
// as one object replacement character, with the correspondence between the two texts. An editor
// shows the display, draws each object character as the rendered object and keeps the source as
// the document; positions, ranges and prose edits are translated between the two.
//
// An immutable value; every operation is pure. Positions are UTF-16 offsets.
class MarkdownRichProjection
{
public:
    using Kind = MarkdownRichContent::Kind;

    // U+FFFC, one UTF-16 unit.
    static constexpr char16_t objectCharacter = u'\uFFFC';
    // Tables, equations, diagrams and pictures.
    static QSet<Kind> defaultKinds();

    // Where a source position strictly inside an object lands in the display.
    enum class Affinity { before, after };

    struct Object {
        Kind kind;
        TextRange sourceRange;  // length at least 1
        TextRange displayRange; // the object character, length 1
        QString source;         // the object's Markdown
        bool operator==(const Object &) const = default;
    };

    struct SourceEdit {
        TextRange range;
        QString replacement;
        bool operator==(const SourceEdit &) const = default;
    };

    MarkdownRichProjection(const QString &source, const QSet<Kind> &kinds);

    const QString &source() const { return m_source; }
    const QString &display() const { return m_display; }
    const QList<Object> &objects() const { return m_objects; }
    const QSet<Kind> &kinds() const { return m_kinds; }

    std::optional<qsizetype> sourceLocation(qsizetype displayLocation) const;
    std::optional<qsizetype> displayLocation(qsizetype sourceLocation, Affinity affinity) const;
    // A source range that covers part of an object widens to the whole object character.
    std::optional<TextRange> displayRange(TextRange sourceRange) const;
    std::optional<TextRange> sourceRange(TextRange displayRange) const;

    // None when the range touches an object character or the replacement holds one.
    std::optional<SourceEdit> editText(TextRange displayRange, const QString &replacement) const;
    // An edit of the whole source of the object at that display location.
    std::optional<SourceEdit> editObject(qsizetype displayLocation, const QString &replacementSource) const;
    // The projection after replacing one object's Markdown; none unless the result shows the same
    // display with an object of the same kind at that place.
    std::optional<MarkdownRichProjection> replacingObject(qsizetype displayLocation, const QString &source) const;
    // The source edit for a new display text: the changed span between the shared start and end.
    std::optional<SourceEdit> edit(const QString &changedDisplay) const;
    // Applies a prose edit without parsing again: the objects only move.
    std::optional<MarkdownRichProjection> applyingProseEdit(const SourceEdit &edit, const QString &changedDisplay) const;

    bool operator==(const MarkdownRichProjection &) const = default;

private:
    MarkdownRichProjection() = default;

    QString m_source;
    QString m_display;
    QList<Object> m_objects;
    QSet<Kind> m_kinds;
};
