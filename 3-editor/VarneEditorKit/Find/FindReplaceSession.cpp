/*
 * Keeps a list of matches for a query in step with a changing text, and moves, replaces and
 * highlights them. Most setters end in recompute(), which searches the whole range, fills m_found
 * with the raw matches and m_matches with those shown, then reveals the current one and emits
 * changed(). An edit arrives through textChanged(), which shifts the scope and then tries
 * followEdit() on the touched lines; if that gives up, the untouched matches are moved and a timed
 * whole search is started. Restyles arrive through attributesChanged() and are checked at once or
 * held for the edit they belong to. Both lists stay sorted by start, since their lookups are
 * binary searches.
 */
#include "VarneEditorKit/Find/FindReplaceSession.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/TextView/EditorScroll.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"
#include "VarneEditorKit/Find/FindHighlights.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "VarneCore/Editing/FindEngine.h"
#include "VarneCore/Editing/MinimalEdit.h"

#include "Platform/WholeTextPasses.h"

#include <QApplication>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>
#include <limits>

FindReplaceSession::FindReplaceSession(QObject *parent) : QObject(parent)
{
    beep = [] { QApplication::beep(); };
    m_wholeSearch.setSingleShot(true);
    m_wholeSearch.setInterval(wholeSearchDelayMs);
    connect(&m_wholeSearch, &QTimer::timeout, this, [this] {
        // The stretch covers the whole text for the length of this search, so the reveal counts as
        // following an edit rather than as a jump to a match. The current match is kept by its
        // location, because its index may be out of date by now.
        const QScopedValueRollback<std::optional<TextRange>> following(m_followedStretch, TextRange{0, currentText().size()});
        recompute(false, currentLocation());
    });
}

FindReplaceSession::~FindReplaceSession()
{
    // The slots use members that are destroyed before QObject's own destructor would drop the
    // connections, so they are cut here first.
    disconnect(m_editObserver);
    disconnect(m_styleObserver);
}

// MARK: - Properties

void FindReplaceSession::setShowing(bool showing)
{
    if (m_isShowing == showing)
        return;
    m_isShowing = showing;
    emit showingChanged(showing);
}

void FindReplaceSession::setShowsReplace(bool shows)
{
    // The matches do not depend on the replace row, so a notice is enough and no search runs.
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
    // A new query starts from the caret: the current match becomes the first one at or after it.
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
    // With neither caret nor location given, the index is kept and only clamped to the new number
    // of matches.
    recompute(false);
}

void FindReplaceSession::setInSelection(bool on)
{
    if (on == m_inSelection)
        return;
    m_inSelection = on;
    if (on) {
        // The scope is a snapshot of the selection at this moment. Later selection changes do not
        // alter it; only edits move it, in textChanged(). Without a view it is empty, and then
        // nothing is found.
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
    // The observers are moved even while hidden, because the scope has to follow edits then too.
    observeEdits();
    if (m_isShowing)
        recompute(false);
}

void FindReplaceSession::setText(const QString &text)
{
    m_text = text;
    // With a view bound the view's own text is searched, so a change of m_text cannot affect the
    // matches.
    if (m_isShowing && !m_textView)
        recompute(false);
}

QStringView FindReplaceSession::currentText() const
{
    return m_textView ? QStringView(m_textView->text()) : QStringView(m_text);
}

// MARK: - Operations

bool FindReplaceSession::perform(int action)
{
    // The result tells whether the number was handled. selectAll and selectAllInSelection have no
    // case here and give false, like an unknown number.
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
    // Both numbers do the same, since replace() already moves on to the next match.
    case replaceAction:
    case replaceAndFind:
        replace();
        return true;
    case setSearchString:
        useSelectionForFind();
        return true;
    case replaceAllInSelection:
        // Turning this on takes the present selection as the scope. If it was on already, the
        // setter returns early and the earlier scope is used.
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
    // The replace row is only ever opened here: showing with false leaves it as it was.
    if (replacing)
        m_showsReplace = true;
    // This has to come before recompute(), which clears the matches instead of searching while the
    // bar is hidden.
    setShowing(true);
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
    // Hidden, the matches no longer follow the text; showing searches the whole text again.
    m_wholeSearch.stop();
    // m_matches and m_index are left in place, so replace() can still start from the last index
    // while hidden.
    m_follows = false;
    setShowing(false);
    // Called directly, as recompute() does not reveal once hidden, and the highlights would stay
    // on the page.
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
    // Showing, this walks the matches already held; hidden, those may be stale, so selectMatch()
    // searches again and moves the selection itself.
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
    // In regex mode the selection is escaped so that it finds itself: a selected dot must match a
    // dot, not any character.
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
        // The old index is kept where it still fits: index 7 with three matches left becomes 2.
        m_index = m_matches.isEmpty() ? 0 : std::min<qsizetype>(m_index, m_matches.size() - 1);
    }
    if (m_index < 0 || m_index >= m_matches.size())
        return;
    const TextRange match = m_matches[m_index];
    // The matches can be older than the text, so a range that reaches past its end is refused.
    if (match.end() > text.size())
        return;
    const QString inserted = FindEngine::replacement(match, text, m_query, m_replacement, m_options);
    const TextRange selection{match.location + inserted.size(), 0};
    bool applied = false;
    {
        // While this is set, textChanged() still moves the scope but leaves the matches alone;
        // they are searched again below, with the right starting point.
        const QScopedValueRollback applying(m_applying, true);
        applied = m_textView->replace(match, inserted, selection, tr("Replace"));
    }
    // Going on from the end of the inserted text keeps a replacement that contains the query from
    // being picked again. Replacing "a" at 4 with "aa" continues at 6, not at 4 or 5.
    if (applied)
        recompute(false, selection.location);
}

void FindReplaceSession::replaceAll()
{
    if (!canReplace || m_isInvalidPattern || !m_textView || m_textView->isReadOnly() || m_query.isEmpty())
        return;
    const QString text = m_textView->text();
    // In selection mode without a scope the range is empty, so nothing is replaced rather than the
    // whole text.
    const TextRange within = m_inSelection ? m_scope.value_or(TextRange{0, 0}) : TextRange{0, text.size()};
    const auto result = FindEngine::replacingAll(m_query, m_replacement, text, m_options, within);
    if (!result || result->count < 1)
        return;
    // All replacements go in as one edit covering the difference between the two texts. If they
    // are equal, for example when each match is replaced by itself, no edit is made.
    const MinimalEdit::Change change = MinimalEdit::change(text, result->text);
    if (change.isEmpty())
        return;
    // Replacements fall inside the scope, so its length takes up the whole growth: a scope at 10
    // of length 20 in a text that grows by 6 selects 10 to 36. This is worked out before the edit,
    // since textChanged() moves m_scope while it is applied.
    const qsizetype growth = result->text.size() - text.size();
    TextRange selection;
    if (m_scope)
        selection = {m_scope->location, std::max<qsizetype>(m_scope->length + growth, 0)};
    else
        selection = {std::min<qsizetype>(m_textView->selectedRange().location, result->text.size()), 0};
    // The writer stays where they were reading: neither the caret the edit puts back nor the
    // current match moves the view.
    QScrollBar *scroll = m_textView->verticalScrollBar();
    const int kept = scroll->value();
    bool applied = false;
    {
        const QScopedValueRollback applying(m_applying, true);
        applied = m_textView->replace(change.range, change.replacement, selection, tr("Replace All"));
    }
    if (!applied)
        return;
    recompute(false);
    // This must follow recompute(), whose reveal may scroll to the current match.
    scroll->setValue(kept);
}

QString FindReplaceSession::summary() const
{
    // The order decides what is said: failures come first, because they also leave the match list
    // empty and would otherwise read as "None".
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
    // The index counts from zero, so index 0 of 12 matches reads "1 of 12".
    return QStringLiteral("%1 of %2").arg(m_index + 1).arg(m_matches.size());
}

bool FindReplaceSession::touchesHiddenText(TextRange range, const AttributeStore *store)
{
    // An empty range, or one outside the store, counts as not hidden, so its match stays shown.
    if (!store || range.length <= 0 || range.location < 0 || range.end() > store->length())
        return false;
    bool hidden = false;
    // Returning false at the first run that carries the marker ends the walk; otherwise a later
    // run without it would overwrite the answer.
    store->enumerateAttribute(TextAttributeKey::varneHiddenMarker, range, [&](const QVariant &value, TextRange) {
        hidden = value.isValid();
        return !hidden;
    });
    return hidden;
}

// MARK: - Searching and painting

void FindReplaceSession::recompute(bool fromCaret, std::optional<qsizetype> after)
{
    // A full search replaces whatever was waiting: the timer, the raw matches and the pending
    // restyle all refer to an older state.
    m_wholeSearch.stop();
    m_found.clear();
    m_follows = false;
    m_restyled.reset();
    if (!m_isShowing || m_query.isEmpty()) {
        m_matches.clear();
        m_index = 0;
        m_isInvalidPattern = false;
        m_searchLimitExceeded = false;
        // While hidden there is nothing to clear, as hide() has already removed the highlights.
        if (m_isShowing)
            reveal(std::nullopt, {});
        emit changed();
        return;
    }
    const QStringView text = currentText();
    const TextRange within = m_inSelection ? m_scope.value_or(TextRange{0, 0}) : TextRange{0, text.size()};
    WholeTextPasses::note();
    const auto found = FindEngine::matches(m_query, text, m_options, within);
    if (!found) {
        // Both flags are set from the one error, so a flag left by an earlier failure cannot
        // outlive it.
        m_searchLimitExceeded = found.error() == FindEngine::Failure::limitExceeded;
        m_isInvalidPattern = found.error() == FindEngine::Failure::invalidPattern;
        m_matches.clear();
        m_index = 0;
    } else {
        m_searchLimitExceeded = false;
        m_isInvalidPattern = false;
        const AttributeStore *store = m_textView ? &m_textView->attributes() : nullptr;
        // Matches on hidden markers are kept with a flag instead of being dropped, so a later
        // restyle can bring them back without a search.
        m_found.reserve(found->size());
        for (const TextRange &match : *found)
            m_found.append({match, touchesHiddenText(match, store)});
        m_follows = true;
        m_followedRevision = m_textView ? m_textView->revision() : 0;
        filterHidden();
        // An explicit location wins over the caret, and the caret over the old index.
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

qsizetype FindReplaceSession::firstAtOrAfter(qsizetype position) const
{
    // Needs m_matches sorted by start. With starts 4, 10 and 20, position 5 gives index 1, while
    // 21 is past them all and wraps to 0. An empty list gives 0 as well.
    const auto it = std::partition_point(m_matches.begin(), m_matches.end(),
                                         [&](const TextRange &r) { return r.location < position; });
    return it == m_matches.end() ? 0 : qsizetype(it - m_matches.begin());
}

std::optional<qsizetype> FindReplaceSession::currentLocation() const
{
    if (m_index < 0 || m_index >= m_matches.size())
        return std::nullopt;
    return m_matches[m_index].location;
}

void FindReplaceSession::keepCurrentAt(std::optional<qsizetype> location)
{
    // Matches before the current one may have come or gone: it stays the current one, or the
    // one after it when it went.
    if (location)
        m_index = firstAtOrAfter(*location);
    else
        m_index = m_matches.isEmpty() ? 0 : std::min<qsizetype>(m_index, m_matches.size() - 1);
}

void FindReplaceSession::filterHidden()
{
    m_matches.clear();
    m_matches.reserve(m_found.size());
    for (const Found &found : std::as_const(m_found)) {
        if (!found.hidden)
            m_matches.append(found.range);
    }
}

bool FindReplaceSession::staysOnItsLine(QStringView query, const FindOptions &options)
{
    // A literal query can only cross a line break if it contains one.
    if (!options.regex)
        return !query.contains(u'\n');
    // Escapes that never match a line break: word, digit, non-space, horizontal space, word
    // boundaries, form feed, escape, named and numbered back references.
    static constexpr QStringView lineSafeEscapes = u"wdSbBhfek123456789";
    // The check is cautious: refusing a harmless pattern only costs a whole search, while
    // accepting one that crosses lines would leave wrong matches on neighbouring lines.
    for (qsizetype i = 0; i < query.size(); ++i) {
        const char16_t c = query[i].unicode();
        if (c < 0x20 || c == 0x85 || c == 0x2028 || c == 0x2029)
            return false;
        const char16_t next = i + 1 < query.size() ? query[i + 1].unicode() : 0;
        if (c == u'\\') {
            // A letter or digit escape must be on the list, and a lone trailing backslash is
            // refused. So \bfoo\d+ passes, but foo\s+bar does not, because \s also matches a line
            // break.
            const bool alphanumeric = (next >= u'a' && next <= u'z') || (next >= u'A' && next <= u'Z')
                                      || (next >= u'0' && next <= u'9');
            if (next == 0 || (alphanumeric && !lineSafeEscapes.contains(QChar(next))))
                return false;
            ++i; // an escaped punctuation mark stands for itself
            continue;
        }
        // Negated sets and POSIX classes can hold a line break; inline flags can let the dot
        // reach one or make the anchors whole-text ones.
        if (c == u'[' && (next == u'^' || next == u':'))
            return false;
        // Lookarounds, named, non-capturing and atomic groups pass, and their contents are checked
        // as the loop goes on. Anything else after the question mark, such as (?s), is refused.
        if (c == u'(' && next == u'?') {
            const char16_t kind = i + 2 < query.size() ? query[i + 2].unicode() : 0;
            if (kind != u'=' && kind != u'!' && kind != u':' && kind != u'>' && kind != u'<')
                return false;
        }
    }
    return true;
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
    // Nothing to show and nothing painted before means no work. m_painted lets exactly one empty
    // reveal through after matches were shown, to clear them.
    if (!current && all.isEmpty() && !m_painted)
        return;
    m_painted = current || !all.isEmpty();
    if (onReveal) {
        onReveal(current, all, m_followedStretch);
        return;
    }
    if (m_textView)
        FindHighlights::show(current, all, *m_textView, highlightColour, m_followedStretch);
}

void FindReplaceSession::step(int delta)
{
    const qsizetype count = m_matches.size();
    if (count == 0)
        return;
    // In C++ the remainder of a negative number is negative, hence the second addition: from index
    // 0 of 5, a step back gives -1, then 4.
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
    // A fresh search of the whole text, without the scope; m_matches and m_index are neither read
    // nor changed.
    const auto found = FindEngine::matches(m_query, text, m_options);
    if (!found || found->isEmpty()) {
        if (beep)
            beep();
        return;
    }
    const TextRange selection = m_textView->selectedRange();
    std::optional<TextRange> chosen;
    // Forward takes the first match starting at or after the selection's end, backward the last
    // one ending at or before its start, and each wraps round. With 10 to 13 selected and matches
    // of length 3 at 4, 10 and 20, forward picks 20 and backward 4.
    if (forward) {
        for (const TextRange &match : *found) {
            if (match.location >= selection.end()) {
                chosen = match;
                break;
            }
        }
        if (!chosen)
            chosen = found->first();
    } else {
        for (auto it = found->rbegin(); it != found->rend(); ++it) {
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
    // The old view's connections go first, or its edits would still move the scope and matches of
    // the new one.
    disconnect(m_editObserver);
    disconnect(m_styleObserver);
    m_editObserver = {};
    m_styleObserver = {};
    if (!m_textView)
        return;
    m_editObserver = connect(m_textView, &EditorTextEdit::textDidChange, this,
                             [this](TextRange range, qsizetype delta) { textChanged(range, delta); });
    m_styleObserver = connect(m_textView, &EditorTextEdit::attributesDidChange, this,
                              [this](TextRange range, qsizetype delta) { attributesChanged(range, delta); });
}

void FindReplaceSession::attributesChanged(TextRange range, qsizetype delta)
{
    if (!m_follows)
        return;
    // An equal revision means the matches already describe this text. Otherwise the restyle
    // belongs to an edit not yet followed, and its range is only collected in m_restyled for
    // followEdit().
    if (delta == 0 && m_textView && m_textView->revision() == m_followedRevision) {
        // A restyle of the text the matches follow, with no edit to wait for: its matches may
        // have gained or lost a hidden marker now.
        const std::optional<qsizetype> current = currentLocation();
        // The current location is read before this call, which may change m_matches and make the
        // index point elsewhere.
        if (!recheckHidden(range))
            return;
        keepCurrentAt(current);
        const QScopedValueRollback<std::optional<TextRange>> following(m_followedStretch, range);
        revealCurrent();
        emit changed();
        return;
    }
    if (m_restyled && delta != 0) {
        // Into the text after the change first: it may have moved what was restyled before.
        qsizetype start = m_restyled->location;
        qsizetype end = m_restyled->end();
        // An edge after the change moves with it but not before its start. Deleting 28 to 36 turns
        // a restyled 30 to 40 into 28 to 32: the start would land on 22 and is held at 28.
        if (start > range.location)
            start = std::max(start + delta, range.location);
        if (end > range.location)
            end = std::max(end + delta, range.location);
        m_restyled = TextRange{start, end - start};
    }
    m_restyled = m_restyled ? m_restyled->united(range) : range;
}

void FindReplaceSession::textChanged(TextRange range, qsizetype delta)
{
    // Done before the early return below, so the scope follows the text while the bar is hidden
    // and during the session's own replacements.
    if (m_scope && m_textView) {
        const qsizetype c = range.location;
        const qsizetype d = range.end();
        // The range is in the new text, so taking off delta gives the end in the old one.
        // Replacing 4 to 7 with five characters arrives as 4 to 9 with delta 2, and the old end is
        // 7.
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
            // An edge inside the replaced text moves outwards, so the scope takes in the whole
            // replacement. With that edit, a scope of 5 to 20 becomes 4 to 22, and one of 0 to 5
            // becomes 0 to 9.
            return isStart ? c : d;
        };
        start = std::clamp<qsizetype>(move(start, true), 0, length);
        end = std::clamp<qsizetype>(move(end, false), start, length);
        m_scope = TextRange{start, end - start};
    }
    // The session's own replacements search again once they are done.
    if (!m_isShowing || m_applying)
        return;
    // Lasts until this method returns, so each reveal below is limited to the stretch.
    // followEdit() and the fallback may widen it on the way.
    const QScopedValueRollback<std::optional<TextRange>> following(m_followedStretch, range);
    if (m_query.isEmpty()) {
        recompute(false);
        return;
    }
    // Every road below shows the matches again before the view paints: the painter need not keep
    // its share of them, and they change in place rather than as a copy.
    if (m_textView)
        FindHighlights::letGo(*m_textView, m_matches);
    const qsizetype oldEnd = range.end() - delta;
    // Where the current match is in the edited text: one the edit removed or cut into stands at
    // the edit's start.
    std::optional<qsizetype> current = currentLocation();
    // A match at or after the old end moves along: three characters inserted at 10 take 25 to 28.
    // One at 15 inside a replaced 10 to 20 falls back to 10, and one at 5 stays.
    if (current)
        current = *current >= oldEnd ? *current + delta : std::min(*current, range.location);
    if (followEdit(range, delta)) {
        m_followedRevision = m_textView->revision();
        keepCurrentAt(current);
        revealCurrent();
        emit changed();
        return;
    }
    if (!m_found.isEmpty()) {
        // Until the whole search, the matches the edit did not touch move with their text.
        const auto first = std::partition_point(m_found.begin(), m_found.end(),
                                                [&](const Found &f) { return f.range.end() <= range.location; });
        // Only matches the edit cut into lie between the two bounds. For an insertion at 10, a
        // match from 8 to 12 is dropped, one ending at 10 stays, and one starting at 10 moves.
        const auto last = std::partition_point(first, m_found.end(),
                                               [&](const Found &f) { return f.range.location < oldEnd; });
        if (first != last) {
            // The matches it removed may reach past it, over the lines around: their highlights go too.
            const qsizetype start = std::min(range.location, first->range.location);
            qsizetype end = range.end();
            for (auto it = first; it != last; ++it)
                end = std::max(end, it->range.end() > oldEnd ? it->range.end() + delta : end);
            m_followedStretch = TextRange{start, end - start};
        }
        replaceFound(first - m_found.begin(), last - m_found.begin(), {}, delta);
        keepCurrentAt(current);
        revealCurrent();
        emit changed();
    }
    // From here on further edits take this road too, and each one restarts the timer, so the whole
    // search runs once typing pauses.
    m_follows = false;
    m_wholeSearch.start();
}

bool FindReplaceSession::followEdit(TextRange range, qsizetype delta)
{
    // Each false return comes before the lists are touched, so the caller can still fall back on
    // the old matches.
    if (!m_follows || !m_textView || !staysOnItsLine(m_query, m_options))
        return false;
    // No match reaches over a line break, so only the matches of the lines the edit touches
    // change: search those lines again and move the matches after them.
    const QStringView text = m_textView->text();
    const qsizetype editStart = std::clamp<qsizetype>(range.location, 0, text.size());
    const qsizetype editEnd = std::clamp<qsizetype>(range.end(), editStart, text.size());
    // Position 0 is handled apart because lastIndexOf() takes -1 as the last character. With no
    // break before the edit it returns -1, which gives line start 0.
    const qsizetype lineStart = editStart == 0 ? 0 : text.lastIndexOf(u'\n', editStart - 1) + 1;
    qsizetype lineEnd = text.indexOf(u'\n', editEnd);
    if (lineEnd < 0)
        lineEnd = text.size();
    TextRange lines{lineStart, lineEnd - lineStart};
    if (m_inSelection) {
        const std::optional<TextRange> inScope =
            m_scope && m_scope->length > 0 ? lines.intersection(*m_scope) : std::nullopt;
        // Lines outside the scope give an empty range: nothing is searched, and matches held there
        // are removed.
        lines = inScope.value_or(TextRange{lineStart, 0});
    }
    QList<TextRange> found;
    if (lines.length > 0) {
        const auto searched = FindEngine::matches(m_query, text, m_options, lines);
        if (!searched)
            return false;
        found = *searched;
    }
    const qsizetype oldLineEnd = lineEnd - delta;
    auto byStart = [](const Found &f, qsizetype position) { return f.range.location < position; };
    const auto first = std::lower_bound(m_found.begin(), m_found.end(), lineStart, byStart);
    const auto last = std::lower_bound(first, m_found.end(), oldLineEnd, byStart);
    // Added line by line, the matches could outgrow the engine's limit, so the total after the
    // exchange is checked and left to a whole search if too large.
    if (m_found.size() - (last - first) + found.size() > FindEngine::matchBudget)
        return false;
    const AttributeStore *store = &m_textView->attributes();
    QList<Found> replacing;
    replacing.reserve(found.size());
    for (const TextRange &match : std::as_const(found))
        replacing.append({match, touchesHiddenText(match, store)});
    replaceFound(first - m_found.begin(), last - m_found.begin(), replacing, delta);
    // With nothing searched the full lines are still marked, so highlights of removed matches are
    // cleared.
    m_followedStretch = lines.length > 0 ? lines : TextRange{lineStart, lineEnd - lineStart};
    // Matches on restyled lines elsewhere may have gained or lost a hidden marker.
    if (m_restyled) {
        m_followedStretch = m_followedStretch->united(*m_restyled);
        // This must follow replaceFound(): m_restyled is in positions of the edited text, and only
        // now are the matches too.
        recheckHidden(*m_restyled);
        m_restyled.reset();
    }
    return true;
}

bool FindReplaceSession::recheckHidden(TextRange restyled)
{
    const AttributeStore *store = m_textView ? &m_textView->attributes() : nullptr;
    const auto from = std::partition_point(m_found.begin(), m_found.end(),
                                           [&](const Found &f) { return f.range.end() <= restyled.location; });
    const auto to = std::partition_point(from, m_found.end(),
                                         [&](const Found &f) { return f.range.location < restyled.end(); });
    bool flipped = false;
    for (auto it = from; it != to; ++it) {
        const bool hidden = touchesHiddenText(it->range, store);
        flipped = flipped || hidden != it->hidden;
        it->hidden = hidden;
    }
    if (flipped) {
        // shownOf() compares starts only, so it still finds the right stretch although the flags
        // have just changed.
        const auto [shownFirst, shownLast] = shownOf(from - m_found.begin(), to - m_found.begin());
        showFound(shownFirst, shownLast, from - m_found.begin(), to - m_found.begin());
    }
    return flipped;
}

void FindReplaceSession::replaceFound(qsizetype first, qsizetype last, const QList<Found> &replacing, qsizetype delta)
{
    // Taken before anything moves, while both lists still share the old positions; as indexes, the
    // results stay valid through the shift.
    const auto [shownFirst, shownLast] = shownOf(first, last);
    if (delta != 0) {
        for (auto it = m_found.begin() + last; it != m_found.end(); ++it)
            it->range.location += delta;
        for (auto it = m_matches.begin() + shownLast; it != m_matches.end(); ++it)
            it->location += delta;
    }
    m_found.remove(first, last - first);
    m_found.insert(first, replacing.size(), Found{});
    std::copy(replacing.begin(), replacing.end(), m_found.begin() + first);
    showFound(shownFirst, shownLast, first, first + replacing.size());
}

std::pair<qsizetype, qsizetype> FindReplaceSession::shownOf(qsizetype first, qsizetype last) const
{
    // The shown matches of found[first, last) are those that start from the first one's start up
    // to the start of the one after: a match's start is its own.
    auto startOf = [this](qsizetype i) {
        // Past the last match the largest number stands in, so the shown stretch runs to the end
        // of m_matches. With found starts 3, 8, 12 and 20, of which 3 and 12 are hidden, found 1
        // to 3 maps to shown 0 to 1.
        return i < m_found.size() ? m_found[i].range.location : std::numeric_limits<qsizetype>::max();
    };
    auto shownFrom = [this](qsizetype position) {
        return std::partition_point(m_matches.cbegin(), m_matches.cend(),
                                    [&](const TextRange &r) { return r.location < position; })
            - m_matches.cbegin();
    };
    return {shownFrom(startOf(first)), shownFrom(startOf(last))};
}

void FindReplaceSession::showFound(qsizetype shownFirst, qsizetype shownLast, qsizetype first, qsizetype last)
{
    QList<TextRange> shown;
    for (auto it = m_found.cbegin() + first; it != m_found.cbegin() + last; ++it) {
        if (!it->hidden)
            shown.append(it->range);
    }
    // The matches after move once, and only when the count changed.
    const qsizetype was = shownLast - shownFirst;
    // The blanks only make room and are overwritten by the copy below. Going from two shown to
    // three inserts one at shownLast, then all three are written from shownFirst.
    if (shown.size() > was)
        m_matches.insert(shownLast, shown.size() - was, TextRange{});
    else if (shown.size() < was)
        m_matches.remove(shownFirst + shown.size(), was - shown.size());
    std::copy(shown.begin(), shown.end(), m_matches.begin() + shownFirst);
}
