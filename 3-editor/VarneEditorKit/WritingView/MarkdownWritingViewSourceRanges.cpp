// The Markdown behind what the writing view shows: copy, cut, deletion and paste of ranges that
// hold hidden markers, footnote references or whole objects.
#include "VarneEditorKit/WritingView/MarkdownWritingView.h"

#include "VarneEditorKit/Attributes/TextAttributeKeys.h"
#include "VarneEditorKit/WritingView/WritingTextView.h"
#include "VarneEditorKit/WritingView/WritingUndoManager.h"

#include <QPointer>
#include <QScopedValueRollback>

namespace {
namespace Key = TextAttributeKey;
}

// The Markdown a copy carries is the source behind the selection even where nothing is hidden
// in it: Markdown made again from the shown text doubles its line feeds, so lines cut and pasted
// back would not be the lines that were there.
std::optional<QString> MarkdownWritingView::markdownForCopy(TextRange range)
{
    if (std::optional<QString> backed = copySource(range))
        return backed;
    const QString source = text();
    const TextRange plain = m_projection ? m_projection->sourceRange(range).value_or(range) : range;
    if (range.length <= 0 || plain.location < 0 || plain.end() > source.size())
        return std::nullopt;
    return source.mid(plain.location, plain.length);
}

bool MarkdownWritingView::cutRichSelection(TextRange range)
{
    return removeSourceBackedSelection(range, QStringLiteral("Cut"));
}

bool MarkdownWritingView::pastePlainText(const QString &pasted)
{
    return m_projection && pasteRichSource(pasted);
}

std::optional<TextRange> MarkdownWritingView::sourceBackedRange(TextRange r)
{
    const QString &shown = m_textView->text();
    const AttributeStore &store = m_textView->attributes();
    if (r.length <= 0 || r.location < 0 || r.end() > shown.size() || r.end() > store.length())
        return std::nullopt;
    const QString source = text();
    const TextRange plain = m_projection ? m_projection->sourceRange(r).value_or(r) : r;
    if (plain.location < 0 || plain.end() > source.size())
        return std::nullopt;

    bool overlapsObject = false;
    if (m_projection) {
        for (const Object &object : m_projection->objects()) {
            if (object.displayRange.location >= r.end())
                break;
            if (object.displayRange.intersection(r).value_or(TextRange{}).length > 0)
                overlapsObject = true;
        }
    }
    bool hidden = false;
    store.enumerateAttribute(Key::varneHiddenMarker, r, [&](const QVariant &value, TextRange) {
        hidden = value.isValid();
        return !hidden;
    });

    // Inside a footnote reference's hidden marker: the whole marker, from its "[^" to the "]" that
    // carries the drawn number.
    if (hidden && store.has(Key::varneHiddenMarker, r.location)) {
        TextRange run;
        store.attribute(Key::varneHiddenMarker, r.location, &run, {0, store.length()});
        const qsizetype open = QStringView(shown).first(r.location + 1).lastIndexOf(u"[^");
        const qsizetype close = open < 0 ? -1 : shown.indexOf(u']', std::max(open, r.end() - 1));
        const TextRange marker{open, close - open + 1};
        if (open >= run.location && close >= 0 && close < run.end() && marker.contains(r)
            && store.string(Key::varneFootnoteReferenceGlyph, close))
            return m_projection ? m_projection->sourceRange(marker).value_or(marker) : marker;
    }

    const TextRange widened = m_sourceRanges.widened(source, plain);
    if (overlapsObject)
        return widened;
    if (!hidden && widened == plain)
        return std::nullopt;
    return widened;
}

std::optional<QString> MarkdownWritingView::copySource(TextRange displayRange)
{
    const std::optional<TextRange> backed = sourceBackedRange(displayRange);
    if (!backed)
        return std::nullopt;
    return text().mid(backed->location, backed->length);
}

bool MarkdownWritingView::removeSourceBackedSelection(TextRange displayRange, const QString &actionName)
{
    if (m_textView->isReadOnly() || displayRange.length <= 0)
        return false;
    const std::optional<TextRange> backed = sourceBackedRange(displayRange);
    if (!backed)
        return false;
    if (m_projection) {
        QString source = m_projection->source();
        source.remove(backed->location, backed->length);
        applyRichSourceSnapshot(source, {backed->location, 0}, *backed, 0, actionName);
        return true;
    }
    // Through the text view, so the change rules see it; they need not widen it again.
    QScopedValueRollback removing(m_removingSourceBacked, true);
    m_textView->apply(*backed, QString(), TextRange{backed->location, 0}, actionName, true);
    return true;
}

bool MarkdownWritingView::pasteRichSource(const QString &pasted)
{
    if (m_textView->isReadOnly() || m_textView->hasMarkedText() || !m_projection)
        return false;
    if (MarkdownRichProjection(pasted, m_kinds).objects().isEmpty())
        return false;
    const std::optional<MarkdownRichProjection::SourceEdit> edit =
        m_projection->editText(m_textView->selectedRange(), pasted);
    if (!edit)
        return false;
    QString source = m_projection->source();
    source.replace(edit->range.location, edit->range.length, pasted);
    MarkdownRichProjection next(source, m_kinds);
    const TextRange span{edit->range.location, pasted.size()};
    bool holdsObject = false;
    for (const Object &object : next.objects()) {
        if (object.sourceRange.intersection(span).value_or(TextRange{}).length > 0) {
            holdsObject = true;
            break;
        }
    }
    if (!holdsObject)
        return false;
    // The projection just made is the one shown: a long paste is projected once, not twice.
    showSnapshot(std::move(next), {span.end(), 0}, edit->range, pasted.size(), QStringLiteral("Paste"),
                 sourceSelectedRange());
    return true;
}

bool MarkdownWritingView::widensDeletions() const
{
    // Undo and redo put back exactly what a step changed; widening them would take more.
    const WritingUndoManager *undo = pageUndoManager();
    return !m_removingSourceBacked && !undo->isUndoing() && !undo->isRedoing();
}

bool MarkdownWritingView::removesSourceBackedDeletion(TextRange range)
{
    if (!widensDeletions())
        return false;
    const std::optional<TextRange> backed = sourceBackedRange(range);
    if (!backed)
        return false;
    std::optional<TextRange> plain;
    if (m_projection)
        plain = m_projection->sourceRange(range);
    if (!plain && range.location >= 0 && range.end() <= text().size())
        plain = range;
    if (!plain || *plain == *backed)
        return false;
    removeSourceBackedSelection(range, QStringLiteral("Delete"));
    return true;
}
