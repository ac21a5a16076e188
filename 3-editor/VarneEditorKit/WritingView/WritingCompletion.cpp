// WritingTextView: completing the word before the caret, and wiki links after "[[".

#include "VarneEditorKit/WritingView/WritingTextView.h"

#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"
#include "VarneEditorKit/WritingView/WritingCompletionPopup.h"

#include "Platform/CharacterClass.h"

#include <QKeyEvent>
#include <QTimer>

// Scans left from the caret for the partial link text on the same line. In "see [[No" with the
// caret at 8, the scan stops at i = 6, where the characters at 5 and 4 are both "[", and gives {6,
// 2}. A "]" or a line break met first means no link is open there, and a lone "[" ends the search
// too.
std::optional<TextRange> WritingTextView::wikiPartialRange(QStringView text, qsizetype caret)
{
    // A caret past the end would index outside the text. A caret below 2 leaves no room for two
    // brackets, so the loop does not run.
    if (caret > text.size())
        return std::nullopt;
    // Back along the line to the nearest "[", which must follow another.
    for (qsizetype i = caret; i >= 2; --i) {
        const QChar before = text[i - 1];
        if (before == u'\n' || before == u'\r' || before == u']')
            return std::nullopt;
        if (before == u'[')
            return text[i - 2] == u'[' ? std::optional(TextRange{i, caret - i}) : std::nullopt;
    }
    return std::nullopt;
}

// An open wiki link wins over the plain word, so its partial text may hold spaces, as in "[[My
// no". With a selection the range ends at the selection's end and may begin before the selection
// does.
TextRange WritingTextView::rangeForUserCompletion() const
{
    const TextRange selection = selectedRange();
    if (selection.length == 0 && offersWikiLinks) {
        if (const std::optional<TextRange> wiki = wikiPartialRange(text(), selection.location))
            return *wiki;
    }
    // The letters and digits before the selection's end.
    const QString &shown = text();
    const qsizetype end = selection.end();
    qsizetype start = end;
    // Steps by whole code points: a letter outside the basic plane takes two UTF-16 units, and
    // stepping by one would split it.
    while (start > 0) {
        const char32_t c = CharacterClass::codePointBefore(shown, start);
        if (!CharacterClass::isAlphanumeric(c))
            break;
        start -= CharacterClass::utf16Length(c);
    }
    return {start, end - start};
}

// Null both before the list is first made and while it is hidden, so callers use it as the test
// for whether the list has a say over keys.
WritingCompletionPopup *WritingTextView::completionPopup() const
{
    return m_completion && m_completion->isVisible() ? m_completion.data() : nullptr;
}

// Gathers the words and shows or hides the list. The range stored here is the one a later key or
// click replaces, so it has to be renewed each time the list is filled.
void WritingTextView::complete()
{
    const TextRange partial = rangeForUserCompletion();
    int selected = -1;
    // The system's words for the partial word, a screenful at most, which the delegate may join;
    // each keeps the case the writer typed.
    const QStringView typed = QStringView(text()).sliced(partial.location, partial.length);
    QStringList system;
    for (const QString &word : SystemWordList::completions(typed, WritingCompletionPopup::visibleRows, systemWordsPath)) {
        // With "HEl" typed, the word "hello" becomes "HEllo". Words that differ only in the case
        // of the typed part turn out equal, hence the duplicate test. Slicing needs the word to be
        // at least as long as the typed part.
        QString kept = typed.toString();
        kept.append(QStringView(word).sliced(typed.size()));
        if (!system.contains(kept))
            system.append(kept);
    }
    // The delegate's answer replaces the system list, and it can choose a row through the pointer.
    const QStringList words = m_delegate ? m_delegate->completions(system, partial, &selected) : system;
    // The first row is chosen, so Return takes it.
    if (selected < 0 && !words.isEmpty())
        selected = 0;
    if (words.isEmpty() || isReadOnly()) {
        if (m_completion)
            m_completion->hide();
        return;
    }
    m_completionRange = partial;
    // The connections are made along with the list, once. Made on each call, they would pile up
    // and one click would insert the word several times.
    if (!m_completion) {
        m_completion = new WritingCompletionPopup(this);
        connect(m_completion, &WritingCompletionPopup::clicked, this, [this](const QString &word) {
            // A click counts as a movement other than Return or Tab, so no closing brackets are
            // added after the word.
            insertCompletion(word, m_completionRange, CompletionMovement::other, true);
        });
        // The list follows the typing: each change or caret move asks again, once the change is done.
        auto follow = [this] {
            // The list may be hidden before the queued call runs, so refreshCompletion tests for
            // it again.
            if (completionPopup())
                QTimer::singleShot(0, this, [this] { refreshCompletion(); });
        };
        connect(this, &EditorTextEdit::textDidChange, this, follow);
        connect(this, &QTextEdit::cursorPositionChanged, this, follow);
    }
    // The rectangle belongs to the start of the partial word rather than to the caret, so the
    // anchor does not move along with each typed letter.
    const QRectF caret = EditorViewGeometry::toViewport(
        *this, layoutManager()->caretRect(partial.location).translated(-layoutManager()->containerOrigin()));
    m_completion->showWords(words, selected,
                            QRect(viewport()->mapToGlobal(caret.topLeft().toPoint()), caret.size().toSize()));
}

// Compares only where the word starts, since its length changes with typing. {10, 3} growing to
// {10, 4} keeps the list, while a space typed at 14 gives {15, 0} and closes it.
void WritingTextView::refreshCompletion()
{
    if (!completionPopup())
        return;
    const TextRange partial = rangeForUserCompletion();
    // The caret left the word being completed.
    if (partial.location != m_completionRange.location) {
        m_completion->hide();
        return;
    }
    complete();
}

// Puts the word in place of the partial text and, after a final Return or Tab in a wiki link, sees
// that "]]" follows it. A cancel hides the list and leaves the text alone.
void WritingTextView::insertCompletion(const QString &word, TextRange partial, CompletionMovement movement,
                                       bool isFinal)
{
    if (m_completion && isFinal)
        m_completion->hide();
    if (movement == CompletionMovement::cancel)
        return;
    // Looked up before the edit, while the partial range still describes the text.
    const QString &shown = text();
    bool afterDoubleBracket = false;
    if (offersWikiLinks && partial.location >= 2 && partial.location <= shown.size()
        && shown[partial.location - 1] == u'[')
        afterDoubleBracket = shown[partial.location - 2] == u'[';
    // Passing true makes the accepted word an undo step apart from the typing before it. When the
    // change is refused, no brackets may follow either.
    if (!apply(partial, word, TextRange{partial.location + word.size(), 0}, {}, true))
        return;
    const bool closes = movement == CompletionMovement::returnKey || movement == CompletionMovement::tab;
    if (!isFinal || !closes || !afterDoubleBracket)
        return;
    const qsizetype f = selectedRange().location;
    // Accepting "Notes" for "[[No" leaves the caret at 7. Brackets already there are stepped over,
    // otherwise they are inserted, and the caret ends at 9 either way. Passing false lets the
    // inserted brackets join the word's undo step.
    if (QStringView(text()).mid(f, 2) == u"]]")
        setSelectedRange({f + 2, 0});
    else
        apply({f, 0}, QStringLiteral("]]"), TextRange{f + 2, 0}, {}, false);
}

// The list's keys while it shows, and Ctrl+Space to show it; false leaves the key to typing.
bool WritingTextView::completionKey(QKeyEvent *event)
{
    // The mask drops the keypad modifier, so Enter on the number pad still counts as a plain key.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_Space && modifiers == Qt::ControlModifier) {
        complete();
        return true;
    }
    WritingCompletionPopup *list = completionPopup();
    if (!list || modifiers != Qt::NoModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        list->moveSelection(event->key() == Qt::Key_Up ? -1 : 1);
        return true;
    case Qt::Key_Escape:
        // The empty word is not inserted: the final flag hides the list, and the cancel returns
        // before the text is touched.
        insertCompletion({}, m_completionRange, CompletionMovement::cancel, true);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab: {
        const QString word = list->selectedWord();
        // With no row chosen the key keeps its ordinary meaning in the text.
        if (word.isEmpty()) {
            list->hide();
            return false;
        }
        insertCompletion(word, m_completionRange,
                         event->key() == Qt::Key_Tab ? CompletionMovement::tab : CompletionMovement::returnKey, true);
        return true;
    }
    default:
        return false;
    }
}

void WritingTextView::focusOutEvent(QFocusEvent *event)
{
    // A click into the list does not take the focus, so leaving means the list goes.
    if (m_completion)
        m_completion->hide();
    EditorInputTextEdit::focusOutEvent(event);
}
