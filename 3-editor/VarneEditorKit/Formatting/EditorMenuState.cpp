/*
 * Turns focus, caret and text signals into one deferred refresh, which re-reads the focused text
 * widget and emits changed() for the values that differ. follow() attaches to the widget that
 * takes the focus, scheduleRefresh() merges its signals, and refresh() gets the text through
 * textOf(), narrows it to a CaretScope and queries that stretch for table moves, formats and
 * highlight. In long texts CaretScope falls back from the whole text to the block group, the
 * caret's line and finally a window of that line. A scope's selection counts from the start of the
 * scope's own text.
 */
#include "VarneEditorKit/Formatting/EditorMenuState.h"

#include "Platform/TextLines.h"

#include "VarneEditorKit/TextView/EditorTextEdit.h"
#include "VarneEditorKit/Styling/EditorStylingScope.h"

#include "VarneCore/Editing/BlockFormatCommand.h"
#include "VarneCore/Markdown/IncrementalHighlightScope.h"
#include "VarneCore/Markdown/MarkdownEditingContext.h"

#include "Platform/MainQueue.h"

#include <QApplication>
#include <QWindow>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

CaretScope CaretScope::of(const QString &text, TextRange selection, qsizetype wholeUpTo)
{
    return of(text, selection, std::nullopt, wholeUpTo);
}

// The fence question is asked only of texts over wholeUpTo; a shorter one is passed on whole,
// opening fence included, so there insideFence stays false even with the caret in code. When it is
// true the scope's text is empty, so callers must test the flag before reading anything else.
CaretScope CaretScope::of(const QString &text, TextRange selection, std::optional<bool> insideFence, qsizetype wholeUpTo)
{
    if (text.size() > wholeUpTo
        && (insideFence ? *insideFence
                          : MarkdownEditingContext::isInsideFence(
                                text, std::clamp<qsizetype>(selection.location, 0, text.size()))))
        return {{}, {0, 0}, true, std::nullopt};
    return around(text, selection, wholeUpTo);
}

CaretScope CaretScope::around(const QString &text, TextRange selection, qsizetype wholeUpTo)
{
    // The location is clamped first because the room left for the length depends on it: in a text
    // of 10 units, {8, 5} becomes {8, 2}.
    selection.location = std::clamp<qsizetype>(selection.location, 0, text.size());
    selection.length = std::clamp<qsizetype>(selection.length, 0, text.size() - selection.location);
    if (text.size() <= wholeUpTo)
        return {text, selection, false, std::nullopt};
    // A group longer than wholeUpTo is not read to its ends.
    const std::optional<TextRange> group = IncrementalHighlightScope::blockGroupUpTo({selection.location, 0}, text, wholeUpTo);
    TextRange scope = group.value_or(TextRange{0, text.size()});
    std::optional<QString> lineHead;
    if (!group) {
        // A long paragraph is not read whole on every keystroke: its caret's line, or of a long
        // line the stretch around the caret.
        const TextLines::LineBounds line = TextLines::lineBounds(text, selection.location);
        scope = {line.start, line.end - line.start};
        if (scope.length > wholeUpTo) {
            // (A stretch as long as the styling reads around an edit in a long paragraph.)
            const qsizetype reach = std::min<qsizetype>(wholeUpTo, 4 * EditorStylingScope::paragraphReach);
            // The window starts half a reach before the caret but not before the line. With a
            // reach of 1000 in a long line starting at 0, a caret at 5000 gives 4500 to 5500, and
            // one at 300 gives 0 to 1000.
            qsizetype from = std::max(line.start, selection.location - reach / 2);
            // Starting on a low surrogate would cut a character in half, so the window takes in
            // its first half too.
            if (from > line.start && text[from].isLowSurrogate())
                --from;
            const qsizetype to = std::min(line.end, from + reach);
            scope = {from, to - from};
            // The marker that decides the block format stands at the line's start, which the
            // window has left out, so up to 256 units from there are kept for blockFormat().
            if (from > line.start)
                lineHead = text.mid(line.start, std::min<qsizetype>(256, from - line.start));
        }
    }
    // Rebases the selection onto the scope and cuts what reaches past its end: for a scope at 4500
    // of length 1000, {5000, 800} becomes {500, 500}.
    const qsizetype start = std::min(selection.location - scope.location, scope.length);
    CaretScope caret{text.mid(scope.location, scope.length), {start, std::min(selection.length, scope.length - start)}, false, std::nullopt};
    caret.lineHead = std::move(lineHead);
    return caret;
}

std::optional<BlockFormat> CaretScope::blockFormat() const
{
    // The window's own text begins in mid-line and would show no marker, so the format is read at
    // the start of the kept line head.
    if (lineHead)
        return BlockFormatCommand::currentFormat(*lineHead, {0, 0});
    return BlockFormatCommand::currentFormat(text, selection);
}

// Starts at the caret's line, which must itself be the item's line, and adds lines until a blank
// one or another item. For "- a", "  b", "- c" with the caret in the first line, the scope is the
// first two lines. The result holds a bare caret, whatever the selection's length. Nothing is
// clamped here, so the selection has to lie within the text.
std::optional<CaretScope> CaretScope::inBulletItem(const QString &text, TextRange selection)
{
    if (!BlockFormatCommand::bulletItemFormat(text, selection))
        return std::nullopt;
    const qsizetype start = TextLines::lineBounds(text, selection.location).start;
    qsizetype end = TextLines::lineBounds(text, selection.location).end;
    const qsizetype limit = start + EditorMenuState::largeText;
    while (end < text.size()) {
        // An item still going on after largeText units gives none, and refresh() then takes the
        // general scope.
        if (end > limit)
            return std::nullopt;
        const TextLines::LineBounds next = TextLines::lineBounds(text, end);
        const QStringView line = QStringView(text).sliced(next.start, next.end - next.start);
        if (line.trimmed().isEmpty() || BlockFormatCommand::bulletItemIndent(line))
            break;
        end = next.end;
    }
    return CaretScope{text.mid(start, end - start), {selection.location - start, 0}, false, std::nullopt};
}

EditorMenuState &EditorMenuState::shared()
{
    // Created on first use and never deleted, so no destructor runs during static teardown, after
    // the application object is gone.
    static EditorMenuState *state = new EditorMenuState;
    return *state;
}

EditorMenuState::EditorMenuState()
{
    // The application object must exist before the first call of shared(): the connections are
    // tried only here.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        connect(app, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            // A menu bar opened from the keys takes the focus; its menus still act on the text.
            if (!qobject_cast<QMenuBar *>(now))
                follow(now);
            scheduleRefresh();
        });
        connect(app, &QGuiApplication::focusWindowChanged, this, [this] { scheduleRefresh(); });
        // focusChanged reports later changes only, so the widget that already has the focus is
        // picked up by hand.
        follow(QApplication::focusWidget());
    }
    refresh();
}

namespace {

// The widget when it is a text field the menus act on.
QWidget *asEditor(QWidget *focus)
{
    // The three classes share no base with isReadOnly(), so each is asked separately. A null or
    // read-only widget gives null.
    if (auto *edit = qobject_cast<QTextEdit *>(focus))
        return edit->isReadOnly() ? nullptr : focus;
    if (auto *edit = qobject_cast<QPlainTextEdit *>(focus))
        return edit->isReadOnly() ? nullptr : focus;
    if (auto *edit = qobject_cast<QLineEdit *>(focus))
        return edit->isReadOnly() ? nullptr : focus;
    return nullptr;
}

} // namespace

QWidget *EditorMenuState::focusedEditor()
{
    QWidget *window = QApplication::activeWindow();
    QWidget *focus = QApplication::focusWidget();
    // A focus widget outside the active window does not count, so the menus do not act on a text
    // in another window.
    if (!window || !focus || focus->window() != window)
        return nullptr;
    return asEditor(focus);
}

// A null editor fails every cast and gives none, so refresh() can pass its result on unchecked.
std::optional<EditorMenuState::EditorText> EditorMenuState::textOf(QWidget *editor)
{
    if (auto *edit = qobject_cast<EditorTextEdit *>(editor))
    {
        const TextRange selection = edit->selectedRange();
        // The editor is asked about the fence only for texts where CaretScope::of() would use the
        // answer. For shorter ones it stays unset, which also keeps refresh() off its bullet item
        // path.
        const bool judgedByGroup = edit->text().size() > largeText;
        return EditorText{edit->text(), selection,
                          judgedByGroup ? std::optional(edit->isInsideFence(selection.location)) : std::nullopt};
    }
    auto fromCursor = [](const QString &text, const QTextCursor &cursor) {
        return EditorText{text, {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()}, std::nullopt};
    };
    if (auto *edit = qobject_cast<QTextEdit *>(editor))
        return fromCursor(edit->toPlainText(), edit->textCursor());
    if (auto *edit = qobject_cast<QPlainTextEdit *>(editor))
        return fromCursor(edit->toPlainText(), edit->textCursor());
    if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        // Without a selection QLineEdit reports a selection start of -1, so the cursor position
        // stands in for it.
        if (edit->hasSelectedText())
            return EditorText{edit->text(), {edit->selectionStart(), edit->selectionLength()}, std::nullopt};
        return EditorText{edit->text(), {edit->cursorPosition(), 0}, std::nullopt};
    }
    return std::nullopt;
}

// Commands that are not a move are enabled anywhere in a table. An empty set still means a table,
// only one where no move is possible; none means no table.
bool EditorMenuState::isEnabled(MarkdownTableCommand command) const
{
    if (!m_available)
        return false;
    const std::optional<MarkdownTableEditing::Reorder> move = command.reorder();
    return !move || m_available->contains(*move);
}

bool EditorMenuState::isOn(BlockFormat format) const
{
    return m_block && m_block->value() == format.value();
}

bool EditorMenuState::isOn(InlineFormattingKind kind) const
{
    // A mixed selection is not on, so it gets no check mark.
    return m_inline[kind] == FormattingPresence::on;
}

// Drops the old widget's connections before making new ones, so a text that lost the focus
// schedules nothing more. The early return keeps the same widget from being connected twice. Null
// or a widget of another kind is remembered but has no signals to connect.
void EditorMenuState::follow(QWidget *editor)
{
    if (editor == m_followed)
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_followed = editor;
    auto schedule = [this] { scheduleRefresh(); };
    if (auto *edit = qobject_cast<QTextEdit *>(editor)) {
        m_connections << connect(edit, &QTextEdit::selectionChanged, this, schedule)
                      << connect(edit, &QTextEdit::cursorPositionChanged, this, schedule)
                      << connect(edit, &QTextEdit::textChanged, this, schedule);
    } else if (auto *edit = qobject_cast<QPlainTextEdit *>(editor)) {
        m_connections << connect(edit, &QPlainTextEdit::selectionChanged, this, schedule)
                      << connect(edit, &QPlainTextEdit::cursorPositionChanged, this, schedule)
                      << connect(edit, &QPlainTextEdit::textChanged, this, schedule);
    } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        m_connections << connect(edit, &QLineEdit::selectionChanged, this, schedule)
                      << connect(edit, &QLineEdit::cursorPositionChanged, this, schedule)
                      << connect(edit, &QLineEdit::textChanged, this, schedule);
    }
}

void EditorMenuState::scheduleRefresh()
{
    // A keystroke announces its text and its caret; one refresh answers both.
    if (m_pending)
        return;
    m_pending = true;
    MainQueue::async(this, [this] {
        // Cleared before the refresh, so a signal sent while it runs can queue another one.
        m_pending = false;
        refresh();
    });
}

void EditorMenuState::refresh()
{
    std::optional<QSet<MarkdownTableEditing::Reorder>> available;
    std::optional<BlockFormat> block;
    InlineFormattingSelection inlineState;
    HighlightColourCommand::State highlight = HighlightColourCommand::State::none();
    QWidget *focused = focusedEditor();
    // With the menu bar focused, focusedEditor() finds nothing; the last followed widget is used
    // instead if it is in the active window and still editable.
    if (!focused && m_followed && qobject_cast<QMenuBar *>(QApplication::focusWidget())
        && m_followed->window() == QApplication::activeWindow())
        focused = asEditor(m_followed);
    if (const std::optional<EditorText> editor = textOf(focused)) {
        // A caret in a bullet item's line reads the item, not all of a long list, on every key.
        std::optional<CaretScope> item;
        // True only for a given answer of false; an unset answer does not pass, since
        // inBulletItem() relies on the caret being outside code.
        if (editor->insideFence == false)
            item = CaretScope::inBulletItem(editor->text, editor->selection);
        const CaretScope scope = item ? *item : CaretScope::of(editor->text, editor->selection, editor->insideFence);
        if (scope.insideFence) {
            // In code only the block format is set; table moves, inline formats and highlight keep
            // their empty values.
            block = BlockFormat(BlockFormat::codeBlock);
        } else {
            available = MarkdownTableEditing::availableReorders(scope.text, scope.selection);
            // Text without a recognised format counts as a paragraph, so an unset block means that
            // there is no editor.
            block = scope.blockFormat().value_or(BlockFormat(BlockFormat::paragraph));
            inlineState = InlineFormattingSelection::read(scope.text, scope.selection);
            highlight = HighlightColourCommand::state(scope.selection, scope.text);
        }
    }
    // Only real changes are announced, so a keystroke that changes nothing wakes no menu.
    if (available != m_available) {
        // Each value is stored before its own signal. When several change at once, a slot run
        // directly by the first signal still reads the old later values and is called again for
        // those.
        m_available = available;
        emit changed();
    }
    if (block != m_block) {
        m_block = block;
        emit changed();
    }
    if (!(inlineState == m_inline)) {
        m_inline = inlineState;
        emit changed();
    }
    if (!(highlight == m_highlight)) {
        m_highlight = highlight;
        emit changed();
    }
}
