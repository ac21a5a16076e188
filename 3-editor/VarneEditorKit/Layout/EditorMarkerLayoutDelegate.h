#pragma once

#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include <QFont>
#include <QString>
#include <QStringView>

#include <optional>

class AttributeStore;

// Which characters of the styled text take room in the editor's layout. Hidden Markdown markers
// stay in the text; while `hidesMarkers` is on they become null glyphs (no width, not drawn),
// except the layout anchors, which keep a reserved width: a raised footnote number, the notes
// summary, a table cell's pad, a block picture, or no width but a full line height (the anchor of
// an empty block, the first hidden marker of a line with a hanging indent). Folded section bodies
// are null glyphs whatever `hidesMarkers` says. The layout manager asks these rules for every
// block it lays out.
class EditorMarkerLayoutDelegate
{
public:
    // The attribute the section folding writes over a folded body.
    static inline const QString &foldedBodyKey = TextAttributeKey::varneFoldedBody;

    explicit EditorMarkerLayoutDelegate(bool hidesMarkers) : m_hidesMarkers(hidesMarkers) {}

    bool hidesMarkers() const { return m_hidesMarkers; }
    void setHidesMarkers(bool hides) { m_hidesMarkers = hides; }

    enum class Glyph {
        normal, // laid out as it is
        null,   // no width, not drawn
        anchor, // not drawn, but a reserved width and its font's line height
    };
    // The glyph of character `i`; `startsLine` when i is 0 or follows a line feed or return.
    Glyph glyph(const AttributeStore &store, qsizetype i, bool startsLine) const;

    // A footnote number, notes summary, empty-block anchor, cell pad or block picture; or a
    // hidden character that starts a line with a hanging indent.
    static bool isLayoutAnchor(const AttributeStore &store, qsizetype i, bool startsLine);
    static bool isLayoutAnchor(const AttributeStore &store, QStringView text, qsizetype i);

    // The width an anchor reserves, measured with its font; none when the anchor has no font
    // (then it gets no room at all).
    static std::optional<double> reservedWidth(const AttributeStore &store, qsizetype i);

    // Whether a line may break before character `i`.
    bool shouldBreakLine(const AttributeStore &store, QStringView text, qsizetype i, qsizetype textOffset = 0) const;

    // Whether a break before `before` would part a footnote reference from its neighbour: never
    // before a hidden reference, and not after one unless white space follows. `text` holds the
    // characters from `textOffset` on (the whole text by default).
    static bool footnoteJoinForbidsBreak(qsizetype before, const AttributeStore &store, QStringView text,
                                         qsizetype textOffset = 0);

private:
    bool m_hidesMarkers;
};
