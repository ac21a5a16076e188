#pragma once

#include "VarneCore/Markdown/MarkdownSections.h"

#include "Platform/TextRange.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class AttributeStore;
class EditorTextEdit;
class QPainter;

// The folded sections of one editor: a folded section keeps its heading line while its body,
// up to the next heading of the same or a higher level, carries `attribute` and takes no room
// (the layout gives those characters no glyphs, line ends aside, and their lines no height).
// Folding never changes the text. The editor calls, at these moments:
//   "Fold Section" / "Unfold Section" / "Unfold All": toggleSection, unfoldSection, unfoldAll;
//   every selection change, before it is applied: adjust;
//   every text change, before it is allowed: unfoldIfEdited;
//   painting, over the text: drawMarkers;  a single click, before any other handling: markerHit;
//   after every styling pass: reapply.
class EditorFolding : public QObject
{
    Q_OBJECT

public:
    static inline const QString &attribute = TextAttributeKey::varneFoldedBody;

    // A drawn fold pill, in viewport coordinates, with its section's index.
    struct Marker {
        QRectF rect;
        int index = 0;
        bool operator==(const Marker &) const = default;
    };

    explicit EditorFolding(EditorTextEdit *editor);

    // The outline of `text` as the editor's styling pass knows it, so no key parses the whole
    // text for its folds; none: the text is parsed here (once per change of it).
    std::function<std::optional<QList<MarkdownOutlineItem>>(const QString &text)> outline;

    bool hasFolds() const { return !m_folded.isEmpty(); }
    // At `location`, or at the selection's start when none is given.
    bool foldSection(std::optional<qsizetype> location = std::nullopt);
    bool unfoldSection(std::optional<qsizetype> location = std::nullopt);
    bool toggleSection(std::optional<qsizetype> location = std::nullopt);
    void unfoldAll();

    bool isFolded(const MarkdownSection &section) const;
    // The current sections of the folds; folds whose section vanished or lost its body are forgotten.
    QList<MarkdownSection> foldedSections();
    // Puts the attribute over exactly the folded bodies and redraws.
    void reapply();
    // Keeps carets out of folded bodies: a caret moving backwards lands at the end of the heading
    // line, one moving forwards after the body.
    QList<TextRange> adjust(const QList<TextRange> &ranges);
    // Unfolds the sections whose body the range about to change touches.
    void unfoldIfEdited(TextRange range);

    // Draws the pills beside the folded headings (viewport coordinates) and records them.
    void drawMarkers(QPainter &painter, const QRectF &dirty);
    const QList<Marker> &markers() const { return m_markers; }
    // Unfolds the section whose pill (grown by 2 points) is under the point.
    bool markerHit(QPointF point);

    // The body ranges that carry the attribute since the last reapply.
    const QList<TextRange> &painted() const { return m_painted; }

    // Whether a fold hides that character's glyph: line ends keep theirs.
    static bool hidesGlyph(qsizetype index, QStringView text, const AttributeStore &attributes);

private:
    struct Identity {
        int index = 0;
        QString title;
        bool operator==(const Identity &) const = default;
    };

    std::optional<MarkdownSection> sectionAt(std::optional<qsizetype> location);
    // Every section of the editor's text now, kept for the revision it was found for.
    const QList<MarkdownSection> &sections();

    QPointer<EditorTextEdit> m_editor;
    QList<Identity> m_folded;
    QList<TextRange> m_painted;
    // Whether m_painted, moved with each edit, is still where the attribute is: an edit that
    // reached into or onto a body leaves that to reading the store.
    bool m_paintedKnown = true;
    QList<Marker> m_markers;
    qsizetype m_lastCaret = 0;
    QList<MarkdownSection> m_sections;
    std::optional<quint64> m_sectionsRevision;
};
