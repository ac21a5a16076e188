/*
 * Keeps a find bar's query, options, scope and matches in step with a text view. Changes to the
 * search and edits reported by the view lead to recompute, which rebuilds the matches, picks the
 * current one and passes them to reveal for painting. The replace operations edit through
 * applyEdit, or the view when it is unset, and then recompute. Recompute does not search while the
 * bar is hidden, so selectMatch and the replace operations search the text themselves.
 */
#include "VarneEditorKit/Find/FindReplaceSession.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/TextView/EditorScroll.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"
#include "VarneEditorKit/Find/FindHighlights.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "VarneCore/Editing/FindEngine.h"
#include "VarneCore/Editing/MinimalEdit.h"

#include <QApplication>
#include <QScopedValueRollback>

#include <algorithm>

FindReplaceSession::FindReplaceSession(QObject *parent) : QObject(parent)
{
    beep = [] { QApplication::beep(); };
}

FindReplaceSession::~FindReplaceSession()
{
    // The handler uses members of this class, which are gone by the time QObject's own destructor
    // would drop the connection.
    disconnect(m_editObserver);
}

// MARK: - Properties

void FindReplaceSession::setShowing(bool showing)
{
    if (m_isShowing == showing)
        return;
    // Only the flag and its signal; show and hide add the searching, painting and focus.
    m_isShowing = showing;
    emit showingChanged(showing);
}

void FindReplaceSession::setShowsReplace(bool shows)
{
    if (m_showsReplace == shows)
        return;
    m_showsReplace = shows;
    emit changed();
}

void FindReplaceSession::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    // A new query starts from the caret, unlike new options or a new scope, which keep the current
    // index as far as the new count allows.
    recompute(true);
}

void FindReplaceSession::setReplacement(const QString &replacement)
{
    if (replacement == m_replacement)
        return;
    m_replacement = replacement;
    emit changed();
}

void FindReplaceSession::setOptions(const FindOptions &options)
{
    if (options == m_options)
        return;
    m_options = options;
    recompute(false);
}

void FindReplaceSession::setInSelection(bool on)
{
    if (on == m_inSelection)
        return;
    m_inSelection = on;
    if (on) {
        // The scope is a copy of the selection at this moment: moving the selection later leaves
        // it alone, and textChanged shifts it with edits. Without a view it is empty, so nothing
        // lies in it.
        const TextRange selection = m_textView ? m_textView->selectedRange() : TextRange{0, 0};
        m_scope = selection;
    } else {
        m_scope.reset();
    }
    recompute(false);
}

void FindReplaceSession::setTextView(EditorTextEdit *view)
{
    if (view == m_textView)
        return;
    m_textView = view;
    observeEdits();
    if (m_isShowing)
        recompute(false);
}

void FindReplaceSession::setText(const QString &text)
{
    m_text = text;
    // The session's own text is searched only while no view is set, so with a view there is
    // nothing to refresh.
    if (m_isShowing && !m_textView)
        recompute(false);
}

QStringView FindReplaceSession::currentText() const
{
    // The result borrows the string it points into, so it must not be read after an edit.
    return m_textView ? QStringView(m_textView->text()) : QStringView(m_text);
}

// MARK: - Operations

bool FindReplaceSession::perform(int action)
{
    switch (action) {
    case showFindInterface:
        show(false);
        return true;
    case nextMatch:
        findNext();
        return true;
    case previousMatch:
        findPrevious();
        return true;
    case replaceAllAction:
        replaceAll();
        return true;
    case replaceAction:
    case replaceAndFind:
        replace();
        return true;
    case setSearchString:
        useSelectionForFind();
        return true;
    case replaceAllInSelection:
        // The scope has to be captured first, as replaceAll takes its limits from it.
        setInSelection(true);
        replaceAll();
        return true;
    case hideFindInterface:
    case hideReplaceInterface:
        hide();
        return true;
    case showReplaceInterface:
        show(true);
        return true;
    default:
        return false;
    }
}

void FindReplaceSession::show(bool replacing)
{
    if (replacing)
        m_showsReplace = true;
    setShowing(true);
    // Raised even when the bar is already showing, so asking for it again returns the focus to its
    // field.
    ++m_focusRequest;
    emit focusRequested();
    recompute(true);
}

void FindReplaceSession::toggle()
{
    if (m_isShowing) {
        hide();
        return;
    }
    show(false);
}

void FindReplaceSession::hide()
{
    setShowing(false);
    // Clears the paint but keeps m_matches and m_index, so a later replace can carry on from the
    // same place.
    reveal(std::nullopt, {});
    emit changed();
    if (focusText)
        focusText();
    else if (m_textView)
        m_textView->setFocus(Qt::OtherFocusReason);
}

void FindReplaceSession::next()
{
    step(+1);
}

void FindReplaceSession::previous()
{
    step(-1);
}

void FindReplaceSession::findNext()
{
    // With the bar showing, stepping moves the highlight and leaves the selection alone; hidden,
    // the match itself is selected.
    if (m_isShowing)
        step(+1);
    else
        selectMatch(true);
}

void FindReplaceSession::findPrevious()
{
    if (m_isShowing)
        step(-1);
    else
        selectMatch(false);
}

void FindReplaceSession::useSelectionForFind()
{
    if (!m_textView)
        return;
    const TextRange selection = m_textView->selectedRange();
    if (selection.length < 1)
        return;
    const QString selected = m_textView->text().mid(selection.location, selection.length);
    // Escaped in regex mode so that the selection is looked for literally: a selected "a.b" must
    // not find "axb".
    setQuery(m_options.regex ? FindEngine::escapedPattern(selected) : selected);
}

void FindReplaceSession::replace()
{
    if (!canReplace || m_isInvalidPattern || !m_textView || m_textView->isReadOnly())
        return;
    const QStringView text = currentText();
    // Hidden, the bar did not follow the text: find the matches of this text again before
    // trusting one.
    if (!m_isShowing && !m_query.isEmpty()) {
        const auto found = FindEngine::matches(m_query, text, m_options,
                                               m_inSelection ? m_scope.value_or(TextRange{0, 0}) : TextRange{0, text.size()});
        m_matches.clear();
        if (found) {
            for (const TextRange &match : *found) {
                if (!touchesHiddenText(match, &m_textView->attributes()))
                    m_matches.append(match);
            }
        }
        // Keeps the place reached while the bar showed, within the new count: index 2 with two
        // matches left becomes 1.
        m_index = m_matches.isEmpty() ? 0 : std::min<qsizetype>(m_index, m_matches.size() - 1);
    }
    if (m_index < 0 || m_index >= m_matches.size())
        return;
    const TextRange match = m_matches[m_index];
    if (match.end() > text.size())
        return;
    const QString inserted = FindEngine::replacement(match, text, m_query, m_replacement, m_options);
    // The caret goes right after the insertion: "dog" put in at 4 leaves it at 7.
    const TextRange selection{match.location + inserted.size(), 0};
    bool applied = false;
    {
        // While set, textChanged still moves the scope but does not search, so the matches are
        // rebuilt once, below, and from the right position.
        const QScopedValueRollback applying(m_applying, true);
        applied = applyEdit ? applyEdit(match, inserted, selection, tr("Replace"))
                            : m_textView->replaceCharacters(match, inserted, selection, tr("Replace"));
    }
    // Searching on from behind the insertion keeps a replacement that contains the query from
    // being matched again at once: "a" replaced by "aa" at 0 continues from 2. A refused edit
    // leaves the matches as they were.
    if (applied)
        recompute(false, selection.location);
}

void FindReplaceSession::replaceAll()
{
    if (!canReplace || m_isInvalidPattern || !m_textView || m_textView->isReadOnly() || m_query.isEmpty())
        return;
    const QString text = m_textView->text();
    const TextRange within = m_inSelection ? m_scope.value_or(TextRange{0, 0}) : TextRange{0, text.size()};
    // Searches by query instead of going through m_matches, so matches that touch hidden markers
    // are replaced too, and it works with the bar hidden.
    const auto result = FindEngine::replacingAll(m_query, m_replacement, text, m_options, within);
    if (!result || result->count < 1)
        return;
    // Everything goes in as a single edit, so one undo takes back all the replacements.
    const MinimalEdit::Change change = MinimalEdit::change(text, result->text);
    if (change.isEmpty())
        return;
    // The scope lies around all the replacements, so it grows by the whole difference: {3, 7} with
    // four single letters each replaced by three grows by 8 to {3, 15}. That region becomes the
    // selection; without a scope the caret stays put, held within the new length.
    const qsizetype growth = result->text.size() - text.size();
    TextRange selection;
    if (m_scope)
        selection = {m_scope->location, std::max<qsizetype>(m_scope->length + growth, 0)};
    else
        selection = {std::min<qsizetype>(m_textView->selectedRange().location, result->text.size()), 0};
    bool applied = false;
    {
        const QScopedValueRollback applying(m_applying, true);
        applied = applyEdit ? applyEdit(change.range, change.replacement, selection, tr("Replace All"))
                            : m_textView->replaceCharacters(change.range, change.replacement, selection, tr("Replace All"));
    }
    if (applied)
        recompute(false);
}

QString FindReplaceSession::summary() const
{
    // The order matters: errors and an empty scope also leave no matches, so each must be reported
    // before the plain "None".
    if (m_searchLimitExceeded)
        return tr("Search too complex");
    if (m_isInvalidPattern)
        return tr("Invalid pattern");
    if (m_query.isEmpty())
        return {};
    if (m_inSelection && (!m_scope || m_scope->length == 0))
        return tr("No selection");
    if (m_matches.isEmpty())
        return tr("None");
    // m_index counts from 0, the text shown from 1.
    return QStringLiteral("%1 of %2").arg(m_index + 1).arg(m_matches.size());
}

bool FindReplaceSession::touchesHiddenText(TextRange range, const AttributeStore *store)
{
    // With no store, an empty range or one reaching outside the store, the text counts as not
    // hidden.
    if (!store || range.length <= 0 || range.location < 0 || range.end() > store->length())
        return false;
    bool hidden = false;
    store->enumerateAttribute(TextAttributeKey::varneHiddenMarker, range, [&](const QVariant &value, TextRange) {
        hidden = value.isValid();
        // False at the first marked run, so a later unmarked one cannot overwrite the result.
        return !hidden;
    });
    return hidden;
}

// MARK: - Searching and painting

void FindReplaceSession::recompute(bool fromCaret, std::optional<qsizetype> after)
{
    // A hidden bar drops its matches instead of searching. Painting is touched only while showing,
    // since hide has already cleared it.
    if (!m_isShowing || m_query.isEmpty()) {
        m_matches.clear();
        m_index = 0;
        m_isInvalidPattern = false;
        m_searchLimitExceeded = false;
        if (m_isShowing)
            reveal(std::nullopt, {});
        emit changed();
        return;
    }
    const QStringView text = currentText();
    const TextRange within = m_inSelection ? m_scope.value_or(TextRange{0, 0}) : TextRange{0, text.size()};
    const auto found = FindEngine::matches(m_query, text, m_options, within);
    if (!found) {
        m_searchLimitExceeded = found.error() == FindEngine::Failure::limitExceeded;
        m_isInvalidPattern = found.error() == FindEngine::Failure::invalidPattern;
        // After a failed search the old matches no longer belong to the query, so neither painting
        // nor stepping may use them.
        m_matches.clear();
        m_index = 0;
    } else {
        m_searchLimitExceeded = false;
        m_isInvalidPattern = false;
        m_matches.clear();
        m_matches.reserve(found->size());
        const AttributeStore *store = m_textView ? &m_textView->attributes() : nullptr;
        for (const TextRange &match : *found) {
            if (!touchesHiddenText(match, store))
                m_matches.append(match);
        }
        auto firstAtOrAfter = [this](qsizetype position) -> qsizetype {
            // Relies on the matches being in ascending order. With matches at 0, 5 and 10,
            // position 3 gives index 1, while 11 lies behind them all and wraps to 0.
            auto it = std::partition_point(m_matches.begin(), m_matches.end(),
                                           [&](const TextRange &r) { return r.location < position; });
            return it == m_matches.end() ? 0 : qsizetype(it - m_matches.begin());
        };
        // A position left by a replacement wins over the caret; with neither, the index is kept
        // and only clamped, so editing elsewhere does not jump back to the first match.
        if (after)
            m_index = firstAtOrAfter(*after);
        else if (fromCaret && m_textView)
            m_index = firstAtOrAfter(m_textView->selectedRange().location);
        else
            m_index = m_matches.isEmpty() ? 0 : std::min<qsizetype>(m_index, m_matches.size() - 1);
    }
    revealCurrent();
    emit changed();
}

void FindReplaceSession::revealCurrent()
{
    if (m_index >= 0 && m_index < m_matches.size())
        reveal(m_matches[m_index], m_matches);
    else
        reveal(std::nullopt, {});
}

void FindReplaceSession::reveal(std::optional<TextRange> current, const QList<TextRange> &all)
{
    // m_painted remembers whether the last call showed anything, so clearing twice does no work.
    if (!current && all.isEmpty() && !m_painted)
        return;
    m_painted = current || !all.isEmpty();
    // A set callback takes over the painting altogether; the view is then not touched here.
    if (onReveal) {
        onReveal(current, all);
        return;
    }
    if (m_textView)
        FindHighlights::show(current, all, *m_textView, highlightColour);
}

void FindReplaceSession::step(int delta)
{
    const qsizetype count = m_matches.size();
    if (count == 0)
        return;
    // The remainder of a negative number is negative in C++, hence the added count: from index 0
    // of 3, a step of -1 gives -1, then 2, the last match.
    m_index = ((m_index + delta) % count + count) % count;
    revealCurrent();
    emit changed();
}

void FindReplaceSession::selectMatch(bool forward)
{
    if (!m_textView || m_query.isEmpty()) {
        if (beep)
            beep();
        return;
    }
    const QStringView text = m_textView->text();
    // Searched afresh, because m_matches is not kept up to date while the bar is hidden.
    const auto found = FindEngine::matches(m_query, text, m_options);
    if (!found || found->isEmpty()) {
        if (beep)
            beep();
        return;
    }
    const TextRange selection = m_textView->selectedRange();
    std::optional<TextRange> chosen;
    if (forward) {
        for (const TextRange &match : *found) {
            // Measured from the selection's end, so a repeated call leaves the match it has just
            // selected: {3, 1} ends at 4 and moves on to a match at 6. With none further on, the
            // first is taken.
            if (match.location >= selection.end()) {
                chosen = match;
                break;
            }
        }
        if (!chosen)
            chosen = found->first();
    } else {
        for (auto it = found->rbegin(); it != found->rend(); ++it) {
            // The mirror image: a match must end by the selection's start, otherwise the last one
            // is taken.
            if (it->end() <= selection.location) {
                chosen = *it;
                break;
            }
        }
        if (!chosen)
            chosen = found->last();
    }
    m_textView->setSelectedRange(*chosen);
    EditorScroll::toVisible(*m_textView, *chosen);
}

// MARK: - Following the text

void FindReplaceSession::observeEdits()
{
    // The earlier view must stop reporting before another takes its place, or edits in both would
    // move the scope.
    disconnect(m_editObserver);
    m_editObserver = {};
    if (!m_textView)
        return;
    m_editObserver = connect(m_textView, &EditorTextEdit::textDidChange, this,
                             [this](TextRange range, qsizetype delta) { textChanged(range, delta); });
}

void FindReplaceSession::textChanged(TextRange range, qsizetype delta)
{
    if (m_scope && m_textView) {
        // `range` is the edited stretch in the new text, so c to d is what was inserted and c to
        // oldEnd what it replaced. Replacing {1, 2} by one letter reports {1, 1} with delta -1,
        // which gives c = 1, d = 2 and oldEnd = 3.
        const qsizetype c = range.location;
        const qsizetype d = range.end();
        const qsizetype oldEnd = d - delta;
        const qsizetype length = m_textView->text().size();
        const bool replaced = c < oldEnd;
        qsizetype start = m_scope->location;
        qsizetype end = m_scope->end();
        auto move = [&](qsizetype p, bool isStart) {
            if (!replaced) {
                // An insertion: what lies after it moves; typing at the scope's start joins it,
                // and so does typing at its end.
                if (isStart ? p > c : p >= c)
                    return p + delta;
                return p;
            }
            if (isStart ? p < c : p <= c)
                return p;
            if (p >= oldEnd)
                return p + delta;
            // The boundary lay inside the replaced text, so the scope widens to take in the whole
            // insertion: the start goes to its beginning, the end to its end.
            return isStart ? c : d;
        };
        start = std::clamp<qsizetype>(move(start, true), 0, length);
        // The lower limit is the new start, so the length cannot become negative.
        end = std::clamp<qsizetype>(move(end, false), start, length);
        m_scope = TextRange{start, end - start};
    }
    // The session's own replacements search again once they are done.
    if (m_isShowing && !m_applying)
        recompute(false);
}
