/*
 * Decides, character by character, what a laid-out text shows of its hidden markers, reading only
 * attributes from the store. A character is first classed as normal, null or anchor; an anchor
 * then gets its width from the attribute it carries. A separate rule keeps line breaks away from
 * hidden runs that hold a footnote reference. The only state is the hiding switch, which affects
 * glyph classes and breaks but not folded text or the static rules.
 */
#include "VarneEditorKit/Layout/EditorMarkerLayoutDelegate.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include <QFontMetricsF>
#include <QImage>

#include <cmath>

namespace Key = TextAttributeKey;

namespace {
bool carriesAnchorKey(const AttributeStore &store, qsizetype i)
{
    for (const QString *key : {&Key::varneFootnoteReferenceGlyph, &Key::varneNotesSummary, &Key::varneEmptyBlockAnchor,
                               &Key::varneTableCellPad, &Key::varneBlockImage}) {
        if (store.has(*key, i))
            return true;
    }
    return false;
}

// Whether any character of `range` carries a footnote number.
bool holdsFootnoteReference(const AttributeStore &store, TextRange range)
{
    // Stretches without the attribute give an invalid value, so the search goes on past them and
    // stops at the first valid one.
    bool found = false;
    store.enumerateAttribute(Key::varneFootnoteReferenceGlyph, range, [&](const QVariant &value, TextRange) {
        found = value.isValid();
        return !found;
    });
    return found;
}

TextRange hiddenRun(const AttributeStore &store, qsizetype i)
{
    TextRange run;
    store.attribute(Key::varneHiddenMarker, i, &run, {0, store.length()});
    return run;
}
}

EditorMarkerLayoutDelegate::Glyph EditorMarkerLayoutDelegate::glyph(const AttributeStore &store, qsizetype i,
                                                                    bool startsLine) const
{
    // The fold test comes before the switch, so folded text vanishes even while markers are shown,
    // and an anchor inside a fold gets no room.
    if (i < 0 || i >= store.length())
        return Glyph::normal;
    if (store.has(foldedBodyKey, i))
        return Glyph::null; // line ends never reach here: they are not laid out as characters
    if (!m_hidesMarkers || !store.has(Key::varneHiddenMarker, i))
        return Glyph::normal;
    return isLayoutAnchor(store, i, startsLine) ? Glyph::anchor : Glyph::null;
}

bool EditorMarkerLayoutDelegate::isLayoutAnchor(const AttributeStore &store, qsizetype i, bool startsLine)
{
    if (i < 0 || i >= store.length())
        return false;
    // These keys make an anchor without a hidden marker or a line start; glyph() tests for the
    // marker before it asks here.
    if (carriesAnchorKey(store, i))
        return true;
    if (!startsLine || !store.has(Key::varneHiddenMarker, i))
        return false;
    const std::optional<ParagraphStyle> style = store.paragraphStyle(i);
    if (!style)
        return false;
    // A NaN compares unequal, as a hanging indent.
    return !(style->firstLineHeadIndent == style->headIndent);
}

bool EditorMarkerLayoutDelegate::isLayoutAnchor(const AttributeStore &store, QStringView text, qsizetype i)
{
    // `i` indexes both store and text, so `text` must begin at the store's first character.
    const bool startsLine = i == 0 || (i - 1 < text.size() && (text[i - 1] == u'\n' || text[i - 1] == u'\r'));
    return isLayoutAnchor(store, i, startsLine);
}

std::optional<double> EditorMarkerLayoutDelegate::reservedWidth(const AttributeStore &store, qsizetype i)
{
    const std::optional<QFont> font = store.font(i);
    if (!font)
        return std::nullopt;
    // The order decides when a character carries several keys: pad, then picture, then footnote
    // label, then summary.
    if (const std::optional<double> pad = store.number(Key::varneTableCellPad, i))
        return *pad;
    if (const std::optional<QImage> image = store.value<QImage>(Key::varneBlockImage, i))
        return image->deviceIndependentSize().width();
    std::optional<QString> label = store.string(Key::varneFootnoteReferenceGlyph, i);
    if (!label)
        label = store.string(Key::varneNotesSummary, i);
    if (label)
        return QFontMetricsF(*font).horizontalAdvance(*label) + 1;
    // Other anchors take no width but still have a font, unlike the empty result above.
    return 0.0;
}

bool EditorMarkerLayoutDelegate::shouldBreakLine(const AttributeStore &store, QStringView text, qsizetype i,
                                                 qsizetype textOffset) const
{
    return !m_hidesMarkers || !footnoteJoinForbidsBreak(i, store, text, textOffset);
}

bool EditorMarkerLayoutDelegate::footnoteJoinForbidsBreak(qsizetype before, const AttributeStore &store,
                                                          QStringView text, qsizetype textOffset)
{
    if (before < 1 || before >= store.length())
        return false;
    // The run reaches to both sides of `before`, so a break inside a hidden reference is refused
    // as well as one in front of it.
    if (store.has(Key::varneHiddenMarker, before) && holdsFootnoteReference(store, hiddenRun(store, before)))
        return true;
    if (!store.has(Key::varneHiddenMarker, before - 1) || !holdsFootnoteReference(store, hiddenRun(store, before - 1)))
        return false;
    // With `textOffset` 100, `before` 105 reads text[5]. A position outside `text` counts as a
    // line feed, so the break is allowed.
    const qsizetype at = before - textOffset;
    const char16_t c = at >= 0 && at < text.size() ? text[at].unicode() : u'\n';
    switch (c) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\r':
    case 0x2028:
    case 0x2029:
        return false;
    default:
        return true;
    }
}
