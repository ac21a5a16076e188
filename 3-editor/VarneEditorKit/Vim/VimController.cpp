/*
 * Feeds a text view's key presses to the Vim engine and carries out what it answers. A press
 * becomes a VimKey, the engine gets the view's current text and selection, and the effect it
 * returns turns into an undo, a redo, or an optional edit followed by a new selection. Hidden
 * Markdown markers reach the engine through three callbacks renewed for each key handled. A mode
 * change is announced last, once the view is up to date.
 */
#include "VarneEditorKit/Vim/VimController.h"

#include "VarneEditorKit/TextView/EditorScroll.h"
#include "VarneEditorKit/TextView/HiddenMarkCaret.h"
#include "VarneEditorKit/TextView/SelectionMarks.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include <QKeyEvent>

namespace {

// The platform's function-key characters for keys that type nothing.
std::optional<char16_t> functionKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
        return 0xF700;
    case Qt::Key_Down:
        return 0xF701;
    case Qt::Key_Left:
        return 0xF702;
    case Qt::Key_Right:
        return 0xF703;
    case Qt::Key_Insert:
        return 0xF727;
    case Qt::Key_Delete:
        return 0xF728;
    case Qt::Key_Home:
        return 0xF729;
    case Qt::Key_End:
        return 0xF72B;
    case Qt::Key_PageUp:
        return 0xF72C;
    case Qt::Key_PageDown:
        return 0xF72D;
    default:
        // Qt numbers F1 to F35 in a row, so F5 becomes 0xF708 and F35 becomes 0xF726, just below
        // Insert.
        if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
            return char16_t(0xF704 + (key - Qt::Key_F1));
        return std::nullopt;
    }
}

} // namespace

QString VimController::label(VimEngine::Mode mode)
{
    switch (mode) {
    case VimEngine::Mode::normal:
        return QStringLiteral("NORMAL");
    case VimEngine::Mode::insert:
        return QStringLiteral("INSERT");
    case VimEngine::Mode::visual:
        return QStringLiteral("VISUAL");
    case VimEngine::Mode::visualLine:
        return QStringLiteral("VISUAL LINE");
    }
    return {};
}

// Reports the mode even if it did not change, unlike announce(). Recording it in m_announced first
// keeps the next announce() silent until the mode really differs.
void VimController::reset()
{
    m_engine.reset();
    m_announced = m_engine.mode();
    if (onModeChange)
        onModeChange(m_engine.mode());
}

// Compares with the mode last reported, so it can run after each key and still call back only on a
// change.
void VimController::announce()
{
    if (m_announced == m_engine.mode())
        return;
    m_announced = m_engine.mode();
    if (onModeChange)
        onModeChange(m_engine.mode());
}

std::optional<VimKey> VimController::key(const QKeyEvent &event)
{
    const int code = event.key();
    // A modifier pressed alone is no key of its own; it shows up in the modifiers of the press
    // that follows.
    if (code == Qt::Key_Shift || code == Qt::Key_Control || code == Qt::Key_Meta || code == Qt::Key_Alt
        || code == Qt::Key_AltGr || code == Qt::Key_CapsLock || code == Qt::Key_unknown)
        return std::nullopt;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    VimKey key;
    key.option = modifiers.testFlag(Qt::AltModifier);
    const bool control = modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier);
    // With Control held, event.text() may be a control character, so the letter comes from the key
    // code: R is 17 past A and gives "r", with or without Shift. Keys from 0x80 up, such as the
    // arrows, leave the characters empty.
    if (control) {
        // The characters without modifiers.
        if (code >= Qt::Key_A && code <= Qt::Key_Z)
            key.characters = QString(QChar(u'a' + (code - Qt::Key_A)));
        else if (code == Qt::Key_BracketLeft)
            key.characters = QStringLiteral("[");
        else if (code < 0x80)
            key.characters = QString(QChar(code));
        // Ctrl+R and Ctrl+[ stay with the engine. Ctrl+S gets the command flag, so handle() skips
        // the engine and returns false. With Meta alone the flag stays off for any key.
        const bool vimChord = key.characters == u"r" || key.characters == u"[";
        key.control = true;
        // Control is this desktop's command key too: other chords are the window's.
        key.command = modifiers.testFlag(Qt::ControlModifier) && !vimChord;
        return key;
    }
    // Goes before the use of event.text(), so that forward Delete arrives as 0xF728 and stays
    // distinct from Backspace, which is sent as 0x7F below.
    if (const std::optional<char16_t> function = functionKey(code)) {
        key.characters = QString(QChar(*function));
        return key;
    }
    switch (code) {
    case Qt::Key_Escape:
        key.characters = QString(QChar(0x1B));
        return key;
    case Qt::Key_Backspace:
        key.characters = QString(QChar(0x7F));
        return key;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        key.characters = QStringLiteral("\r");
        return key;
    case Qt::Key_Tab:
        key.characters = QStringLiteral("\t");
        return key;
    default:
        // The typed text already reflects Shift and the keyboard layout, so "g" and "G" arrive as
        // different keys.
        key.characters = event.text();
        return key;
    }
}

// Returns true only if the engine answered with an effect; otherwise the caller still has the key
// to deal with. Read-only views and events other than key presses return before the engine is
// touched.
bool VimController::handle(QKeyEvent *event, EditorTextEdit &view)
{
    if (!event || event->type() != QEvent::KeyPress || view.isReadOnly())
        return false;
    const std::optional<VimKey> key = VimController::key(*event);
    if (!key)
        return false;
    const AttributeStore *store = &view.attributes();
    // The callbacks point into this view and stay in the engine after the return, so they are set
    // again for each key and need the view alive whenever they run. Positions outside the store
    // count as visible.
    m_engine.isHidden = [store](qsizetype p) {
        return p >= 0 && p < store->length() && store->attribute(TextAttributeKey::varneHiddenMarker, p).isValid();
    };
    // A change acts on what is seen, as a selection typed over does.
    const bool styled = store->length() == view.text().size();
    m_engine.covering = [&view, styled](TextRange range) {
        return styled ? HiddenMarkCaret::covering(range, view.text(), view.attributes()) : range;
    };
    // Gives the markers of constructs that reach past the range. For "Some **bo" in a styled "Some
    // **bold** text" that is the opening "**", whose partner lies outside.
    m_engine.kept = [&view, styled](TextRange range) {
        return styled && range.length > 0 ? SelectionMarks::kept(range, view.text(), view.attributes()) : QString();
    };
    bool consumed = false;
    if (!key->command) {
        const QString &text = view.text();
        const TextRange selection = view.selectedRange();
        // The selection may have moved since the last key, by a click for instance, so the engine
        // is brought in line before it interprets this one.
        m_engine.syncFromView(selection, text);
        const VimOutcome outcome = m_engine.dispatch(*key, text, selection);
        if (const std::optional<VimEffect> &effect = outcome.effect) {
            consumed = true;
            // Undo and redo replace the rest of the effect: its edit, selection and search request
            // are not used. The key counts as consumed even if no handler is set.
            if (effect->undo || effect->redo) {
                if (effect->undo && undo)
                    undo();
                else if (!effect->undo && redo)
                    redo();
            } else {
                // The edit goes first because the new selection is applied to the text that
                // results from it. Scrolling and search then start from that selection.
                if (const std::optional<VimEdit> &edit = effect->edit)
                    view.replace(edit->range, edit->text, effect->selection);
                view.setSelectedRange(effect->selection);
                EditorScroll::toVisible(view, effect->selection);
                if (effect->openSearch && openSearch)
                    openSearch();
            }
        }
    }
    // Runs without an effect too, since a key may change the mode and leave text and selection
    // alone.
    announce();
    return consumed;
}
