/*
 * Answers a screen reader's questions about the editor and carries out its caret, selection and
 * scroll requests. The editor keeps positions in its source text while the reader counts in the
 * spoken text, so offsets cross through Spoken: toSpoken on the way out, toSource on the way in.
 * spoken() builds that text and map afresh on each call, so they match the editor's current state
 * at a cost that grows with the document. install() registers the factory through which Qt gets
 * these objects.
 */
#include "VarneEditorKit/TextView/EditorAccessibility.h"

#include "VarneEditorKit/TextView/EditorAccessibilityProjection.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"

#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>
#include <mutex>

int EditorAccessibleText::Spoken::toSpoken(qsizetype source) const
{
    // A position outside the text reads the first or last entry; the map has one even for empty
    // text.
    return int(map[std::clamp<qsizetype>(source, 0, map.size() - 1)]);
}

qsizetype EditorAccessibleText::Spoken::toSource(int spoken) const
{
    // The binary search needs a map that never decreases. With two silent hidden markers before
    // one letter the map is 0, 0, 0, 1: spoken 0 gives source 0, before the markers, and spoken 1
    // gives source 3. An offset past the last entry gives the end of the text.
    const auto it = std::lower_bound(map.begin(), map.end(), qsizetype(spoken));
    return it == map.end() ? map.size() - 1 : qsizetype(it - map.begin());
}

EditorAccessibleText::EditorAccessibleText(EditorTextEdit *editor)
    : QAccessibleWidget(editor, QAccessible::EditableText)
{
}

EditorTextEdit *EditorAccessibleText::editor() const
{
    return static_cast<EditorTextEdit *>(widget());
}

EditorAccessibleText::Spoken EditorAccessibleText::spoken() const
{
    const EditorTextEdit *e = editor();
    const QString &text = e->text();
    if (e->layoutManager() && e->layoutManager()->hidesMarkers()) {
        if (auto projected = EditorAccessibilityProjection::string({0, text.size()}, text, e->attributes()))
            return {*projected, EditorAccessibilityProjection::offsetMap(text, e->attributes())};
    }
    QList<qsizetype> identity(text.size() + 1);
    for (qsizetype i = 0; i <= text.size(); ++i)
        identity[i] = i;
    return {text, identity};
}

void *EditorAccessibleText::interface_cast(QAccessible::InterfaceType type)
{
    // The cast selects the text-interface base, which sits at another address than the widget
    // base; a void pointer allows no adjustment later.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State EditorAccessibleText::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = !editor()->isReadOnly();
    s.readOnly = editor()->isReadOnly();
    s.multiLine = true;
    s.selectableText = true;
    return s;
}

QString EditorAccessibleText::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value)
        return spoken().text;
    return QAccessibleWidget::text(type);
}

void EditorAccessibleText::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    const TextRange range = editor()->selectedRange();
    // Both offsets stay 0 when nothing is selected or the index is not 0.
    if (selectionIndex != 0 || range.length == 0)
        return;
    const Spoken s = spoken();
    *startOffset = s.toSpoken(range.location);
    *endOffset = s.toSpoken(range.end());
}

int EditorAccessibleText::selectionCount() const
{
    return editor()->selectedRange().length > 0 ? 1 : 0;
}

void EditorAccessibleText::addSelection(int startOffset, int endOffset)
{
    // The editor reports one selection at most, so adding one replaces the current range.
    setSelection(0, startOffset, endOffset);
}

void EditorAccessibleText::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        editor()->setSelectedRange({editor()->selectedRange().end(), 0});
}

void EditorAccessibleText::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const Spoken s = spoken();
    // Ordering the offsets first keeps the length from going negative when they arrive reversed.
    const qsizetype start = s.toSource(std::min(startOffset, endOffset));
    const qsizetype end = s.toSource(std::max(startOffset, endOffset));
    editor()->setSelectedRange({start, end - start});
}

int EditorAccessibleText::cursorPosition() const
{
    return spoken().toSpoken(editor()->textCursor().position());
}

void EditorAccessibleText::setCursorPosition(int position)
{
    editor()->setSelectedRange({spoken().toSource(position), 0});
}

QString EditorAccessibleText::text(int startOffset, int endOffset) const
{
    const QString all = spoken().text;
    const int start = std::clamp(startOffset, 0, int(all.size()));
    // With start as the lower bound, an end before the start yields an empty string.
    const int end = std::clamp(endOffset, start, int(all.size()));
    return all.mid(start, end - start);
}

int EditorAccessibleText::characterCount() const
{
    return int(spoken().text.size());
}

QRect EditorAccessibleText::characterRect(int offset) const
{
    EditorTextEdit *e = editor();
    QTextCursor cursor(e->document());
    cursor.setPosition(int(std::min(spoken().toSource(offset), e->text().size())));
    const QRect local = e->cursorRect(cursor);
    // cursorRect answers in viewport coordinates, but accessibility clients expect screen
    // coordinates.
    return QRect(e->viewport()->mapToGlobal(local.topLeft()), local.size());
}

int EditorAccessibleText::offsetAtPoint(const QPoint &point) const
{
    EditorTextEdit *e = editor();
    const QPoint local = e->viewport()->mapFromGlobal(point);
    const int source = e->cursorForPosition(local).position();
    return spoken().toSpoken(source);
}

void EditorAccessibleText::scrollToSubstring(int startIndex, int endIndex)
{
    Q_UNUSED(endIndex);
    EditorTextEdit *e = editor();
    QTextCursor cursor(e->document());
    cursor.setPosition(int(std::min(spoken().toSource(startIndex), e->text().size())));
    const QRect start = e->cursorRect(cursor);
    // Leaves the view alone if the line is already in sight. The top is relative to the viewport,
    // so adding it brings the line to the upper edge: value 100 and top -30 give 70.
    if (start.top() < 0 || start.bottom() > e->viewport()->height())
        e->verticalScrollBar()->setValue(e->verticalScrollBar()->value() + start.top());
}

QString EditorAccessibleText::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = offset;
    return {};
}

namespace EditorAccessibility {

namespace {
QAccessibleInterface *factory(const QString &, QObject *object)
{
    // Null for other objects lets Qt go on to its other factories; a returned interface is owned
    // by Qt's cache.
    if (auto *editor = qobject_cast<EditorTextEdit *>(object))
        return new EditorAccessibleText(editor);
    return nullptr;
}
} // namespace

void install()
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(factory); });
}

} // namespace EditorAccessibility
