#include "VarneEditorKit/TextView/EditorTextEdit.h"

#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorScroll.h"

#include "VarneCore/Markdown/MarkdownEditingContext.h"

#include "Platform/LineEndings.h"
#include "Platform/NativeText.h"
#include "Platform/WholeTextPasses.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>

namespace {
// The characters the document takes as a block break wherever they are inserted.
bool breaksBlock(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xfdd0) || c == QChar(0xfdd1);
}

// The document's characters in [from, from + length), line ends as line feeds.
QString documentText(QTextDocument *document, qsizetype from, qsizetype length)
{
    if (length <= 0)
        return {};
    QTextCursor cursor(document);
    cursor.setPosition(int(from));
    cursor.setPosition(int(from + length), QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}
}

EditorTextEdit::EditorTextEdit(QWidget *parent)
    : QTextEdit(parent)
{
    setAcceptRichText(false);
    QTextDocument *doc = document();
    m_text = documentText(doc, 0, doc->characterCount() - 1);
    m_store = AttributeStore(m_text.size());
    m_layout = new EditorLayoutManager(doc, &m_store);
    m_layout->setPaintsCodeBackgrounds(true);
    doc->setDocumentLayout(m_layout);
    m_store.onChange = [this](const AttributeStore::Change &change) {
        m_layout->attributesChanged(change);
        emit attributesDidChange(change.range, change.lengthDelta);
    };
    // Connected after the layout is installed: installing reports the whole text as inserted.
    connect(doc, &QTextDocument::contentsChange, this, &EditorTextEdit::documentContentsChanged);
    connect(doc, &QTextDocument::undoCommandAdded, this, &EditorTextEdit::undoCommandAdded);
    // Blocks laid out late replace their estimated heights: what is shown stays where it was.
    connect(m_layout, &EditorLayoutManager::heightChangedAbove, this, [this](double top, double delta) {
        QScrollBar *bar = verticalScrollBar();
        if (top <= bar->value() && delta != 0) {
            // Many small moves (the pieces of a long paragraph) add up to what they moved.
            m_heightMoved += delta;
            const int step = int(std::lround(m_heightMoved));
            m_heightMoved -= step;
            if (bar->maximum() < bar->value() + step)
                bar->setMaximum(bar->value() + step);
            bar->setValue(bar->value() + step);
        }
    });
    connect(this, &QTextEdit::selectionChanged, this, &EditorTextEdit::redrawSelectionEnds);
    // The text control finds the caret in its paragraph's own layout, which a paragraph laid out
    // in pieces leaves empty: a caret there is shown where it is, without the control first
    // scrolling to the paragraph's top (and each key redrawing the page twice).
    for (QObject *child : children()) {
        if (qstrcmp(child->metaObject()->className(), "QWidgetTextControl") != 0)
            continue;
        if (disconnect(child, SIGNAL(visibilityRequest(QRectF)), this, SLOT(_q_ensureVisible(QRectF))))
            connect(child, SIGNAL(visibilityRequest(QRectF)), this, SLOT(showCaret(QRectF)));
        else
            connect(child, SIGNAL(visibilityRequest(QRectF)), this, SLOT(showPiecedCaret()));
        // It also redraws the caret (moved, typed, blinking) where it finds it, not where the
        // layout draws it in such a paragraph: that spot is redrawn with it, and the one before.
        connect(child, SIGNAL(updateRequest(QRectF)), this, SLOT(redrawPiecedCaret()));
        // Its blink asks that layout too, which analyses the whole paragraph after every edit:
        // in such a paragraph the blink is kept here.
        m_control = child;
        child->installEventFilter(this);
    }
    connect(this, &QTextEdit::cursorPositionChanged, this, &EditorTextEdit::showBlinkedCaret);
    connect(doc, &QTextDocument::contentsChanged, this, &EditorTextEdit::showBlinkedCaret);
}

bool EditorTextEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_control || event->type() != QEvent::Timer)
        return QTextEdit::eventFilter(watched, event);
    if (!isPiecedBlink(static_cast<QTimerEvent *>(event)->timerId()))
        return false;
    if (!m_layout->platformCaretShown()) {
        // Left hidden by the control, the caret is turned on by the control's own blink.
        showBlinkedCaret();
        return false;
    }
    m_caretBlinkedOut = !m_caretBlinkedOut;
    m_layout->setCaretBlinkedOut(m_caretBlinkedOut);
    redrawPiecedCaretNow();
    return true;
}

bool EditorTextEdit::isPiecedBlink(int timerId) const
{
    if (!m_layout->isPieced(textCursor().position()))
        return false;
    // The control's other timer counts a triple click; the blink's period is half the flash time.
    const int period = QApplication::cursorFlashTime() / 2;
    if (period == QApplication::doubleClickInterval())
        return false;
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(m_control->thread());
    if (!dispatcher)
        return false;
    for (const QAbstractEventDispatcher::TimerInfo &timer : dispatcher->registeredTimers(m_control)) {
        if (timer.timerId == timerId)
            return timer.interval == period;
    }
    return false;
}

void EditorTextEdit::showBlinkedCaret()
{
    if (!m_caretBlinkedOut)
        return;
    m_caretBlinkedOut = false;
    m_layout->setCaretBlinkedOut(false);
    redrawPiecedCaret();
}

void EditorTextEdit::focusInEvent(QFocusEvent *event)
{
    showBlinkedCaret();
    QTextEdit::focusInEvent(event);
}

void EditorTextEdit::redrawPiecedCaret()
{
    // Once the edit that asked is over and reported, and once for many asks.
    if (m_redrawingCaret)
        return;
    m_redrawingCaret = true;
    QMetaObject::invokeMethod(this, [this] {
        redrawPiecedCaretNow();
        m_redrawingCaret = false;
    }, Qt::QueuedConnection);
}

void EditorTextEdit::redrawPiecedCaretNow()
{
    const qsizetype caret = textCursor().position();
    std::optional<QRectF> now;
    if (m_layout->isPieced(caret))
        now = m_layout->caretRect(caret);
    // Room for a styled caret (a block or a bar drawn wider than the layout's).
    const double slack = 3 * fontMetrics().averageCharWidth();
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    for (const std::optional<QRectF> &rect : {m_piecedCaret, now}) {
        if (rect && !rect->isNull())
            viewport()->update(rect->translated(-offset).adjusted(-slack, -2, slack, 2).toAlignedRect());
    }
    m_piecedCaret = now;
}

void EditorTextEdit::redrawSelectionEnds()
{
    // The text control redraws a selection over its glyphs; where it holds a line's hidden marker
    // the layout also paints the marker's place before them: the lines at its ends, then and
    // before, are redrawn across.
    const TextRange now = selectedRange();
    const double offset = verticalScrollBar()->value();
    for (const TextRange range : {m_paintedSelection, now}) {
        if (range.length == 0 || range.end() > m_text.size())
            continue;
        for (const qsizetype end : {range.location, range.end()}) {
            const QRectF line = m_layout->caretRect(end);
            viewport()->update(QRectF(0, line.top() - offset - 2, viewport()->width(), line.height() + 4).toAlignedRect());
        }
    }
    m_paintedSelection = now;
}

void EditorTextEdit::showPiecedCaret()
{
    const qsizetype caret = textCursor().position();
    if (m_layout->isPieced(caret))
        EditorScroll::toVisible(*this, {caret, 0});
}

void EditorTextEdit::ensureCursorVisible()
{
    if (m_layout->isPieced(textCursor().position()))
        showPiecedCaret();
    else
        QTextEdit::ensureCursorVisible();
}

void EditorTextEdit::showCaret(const QRectF &rect)
{
    const qsizetype caret = textCursor().position();
    if (m_layout->isPieced(caret))
        EditorScroll::toVisible(*this, {caret, 0});
    else
        QMetaObject::invokeMethod(this, "_q_ensureVisible", Qt::DirectConnection,
                                  Q_ARG(QRectF, EditorScroll::withTopMargin(*this, caret, rect)));
}

EditorTextEdit::~EditorTextEdit()
{
    // The store goes before the document and its layout (they belong to the QTextEdit part).
    document()->disconnect(this);
    m_store.onChange = nullptr;
    m_layout->setAttributeStore(nullptr);
}

void EditorTextEdit::setText(const QString &text, const TextAttributes &base)
{
    // The text is kept as given, every character of it: where the document breaks a block on a
    // character the text holds (a paragraph separator, U+FDD0, U+FDD1), the text keeps that
    // character. Only when the document's length differs (a CR LF taken as one break) is the
    // text read back from it.
    m_settingText = &text;
    document()->setPlainText(text);
    m_settingText = nullptr;
    m_steps.clear();
    m_stepTakesChanges = false;
    m_store.beginEditing();
    m_store.setAttributes(base, {0, m_store.length()});
    m_store.endEditing();
}

void EditorTextEdit::documentContentsChanged(int from, int charsRemoved, int charsAdded)
{
    Q_UNUSED(charsAdded);
    // The document counts its final paragraph separator in some reports (a whole-text
    // replacement, installing a layout): take the edit's size from the lengths instead.
    const qsizetype oldLength = m_text.size();
    const qsizetype newLength = std::max(0, document()->characterCount() - 1);
    const qsizetype delta = newLength - oldLength;
    const qsizetype start = std::clamp<qsizetype>(from, 0, oldLength);
    qsizetype removed = std::clamp<qsizetype>(charsRemoved, 0, oldLength - start);
    qsizetype added = removed + delta;
    if (added < 0 || start + added > newLength) {
        removed = oldLength - start;
        added = newLength - start;
    }
    // Inside an edit of the editor's own the new characters are known exactly; otherwise (undo,
    // redo) they are read back from the document.
    const std::optional<PendingEdit> pending = std::exchange(m_pendingEdit, std::nullopt);
    const bool known = pending && pending->range.location >= start && pending->range.end() <= start + removed &&
                       pending->replacement->size() - pending->range.length == delta;
    const bool whole = !known && m_settingText && start == 0 && removed == oldLength && added == m_settingText->size();
    QString inserted = known   ? m_text.sliced(start, pending->range.location - start) + *pending->replacement +
                                   m_text.sliced(pending->range.end(), start + removed - pending->range.end())
                       : whole ? *m_settingText
                               : documentText(document(), start, added);
    // Undo and redo of a step whose change is known: the characters read back are those of the
    // change wherever they agree with it, the block breaks included.
    bool exact = known || whole;
    if (!exact && m_expectedChange) {
        const ExactChange &change = *m_expectedChange;
        const qsizetype changeEnd = change.location + change.before.size();
        if (change.after.size() - change.before.size() == delta && change.location >= start && changeEnd <= start + removed) {
            QString taken(added, Qt::Uninitialized);
            qsizetype at = 0;
            for (; at < added; ++at) {
                const qsizetype p = start + at;
                const QChar want = p < change.location                       ? m_text[p]
                                   : p < change.location + change.after.size() ? change.after[p - change.location]
                                                                               : m_text[p - delta];
                const QChar read = inserted[at];
                if (read != want && !(read == u'\n' && breaksBlock(want)))
                    break;
                taken[at] = want;
            }
            if (at == added) {
                inserted = std::move(taken);
                exact = true;
            }
        }
    }
    // A report may cover more than the edit (format changes join it): keep only the characters
    // that differ, so the attributes of the others stay where they are.
    // A block break reads back as a line feed, whichever character of the text makes it.
    const auto same = [exact](QChar kept, QChar read) {
        return kept == read || (!exact && read == u'\n' && breaksBlock(kept));
    };
    qsizetype prefix = 0;
    while (prefix < removed && prefix < added && same(m_text[start + prefix], inserted[prefix]))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < removed - prefix && suffix < added - prefix
           && same(m_text[start + removed - 1 - suffix], inserted[added - 1 - suffix]))
        ++suffix;
    if (removed - prefix - suffix == 0 && added - prefix - suffix == 0)
        return; // formats only: the text is the same
    const TextRange range{start + prefix, removed - prefix - suffix};
    added -= prefix + suffix;
    if (!m_undoing)
        noteStepChange(range, QStringView(inserted).sliced(prefix, added));
    if (range.length == oldLength && added == inserted.size()) {
        // A whole new text, taken from what was given rather than read back from the document:
        // shared when it has room to grow (the giver lets go of it on the first edit), copied
        // otherwise. The styling keeps it until the next edit, so the first edit writes into
        // the spare made now instead of copying the whole text on the writer's first key.
        m_text = NativeText::withRoomToGrow(inserted);
        m_spare = NativeText::copyWithRoomToGrow(inserted);
        m_spareEdit = SpareEdit{{0, 0}, QString()};
    } else {
        QStringView put = QStringView(inserted).sliced(prefix, added);
        // Undo puts back what an edit removed: characters the document reads back as line feeds
        // come back as they were.
        if (!exact && put.contains(u'\n')) {
            for (auto kept = m_removedBreaks.crbegin(); kept != m_removedBreaks.crend(); ++kept) {
                if (kept->location != range.location || kept->text.size() != put.size())
                    continue;
                if (std::equal(put.begin(), put.end(), kept->text.cbegin(), [&](QChar read, QChar was) {
                        return read == was || (read == u'\n' && breaksBlock(was));
                    })) {
                    put = kept->text;
                    break;
                }
            }
        }
        // What this edit removes, when it holds such characters, for the undo that brings it back.
        const QStringView removing = QStringView(m_text).sliced(range.location, range.length);
        QString removed;
        if (std::any_of(removing.begin(), removing.end(), [](QChar c) { return c != u'\n' && breaksBlock(c); }))
            removed = removing.toString();
        applyToText(range, put);
        if (!removed.isNull()) {
            m_removedBreaks.push_back({range.location, std::move(removed)});
            if (m_removedBreaks.size() > 64)
                m_removedBreaks.pop_front();
        }
    }
    noteEdit(range, added, delta);
}

void EditorTextEdit::noteStepChange(TextRange range, QStringView inserted)
{
    // A change of the latest step, joined to what the step changed before (the text now holds
    // that step's `after`); kept while short.
    if (!m_stepTakesChanges || m_steps.isEmpty() || m_steps.last().state != document()->availableUndoSteps())
        return;
    Step &step = m_steps.last();
    constexpr qsizetype longest = 1 << 20;
    const qsizetype kept = step.change ? step.change->before.size() + step.change->after.size() : 0;
    if (step.tooLong || kept + range.length + inserted.size() > longest) {
        // Not copied at all: a step this long is put back as the document reads it.
        step.change.reset();
        step.tooLong = true;
        return;
    }
    if (!step.change) {
        step.change = ExactChange{range.location, m_text.sliced(range.location, range.length), inserted.toString()};
    } else {
        ExactChange &change = *step.change;
        if (range.location < change.location) {
            const QStringView head = QStringView(m_text).sliced(range.location, change.location - range.location);
            change.before.prepend(head);
            change.after.prepend(head);
            change.location = range.location;
        }
        const qsizetype afterEnd = change.location + change.after.size();
        if (range.end() > afterEnd) {
            const QStringView tail = QStringView(m_text).sliced(afterEnd, range.end() - afterEnd);
            change.before.append(tail);
            change.after.append(tail);
        }
        change.after.replace(range.location - change.location, range.length, inserted.constData(), inserted.size());
    }
    if (step.change->before.size() + step.change->after.size() > longest) {
        step.change.reset();
        step.tooLong = true;
    }
}

void EditorTextEdit::noteEdit(TextRange range, qsizetype added, qsizetype delta)
{
    // Counted before the attributes move: what they report belongs to the edited text.
    ++m_revision;
    m_changes.push_back({range.location, range.length, added});
    if (m_changes.size() > 256)
        m_changes.pop_front();
    m_store.replaceCharacters(range, added);
    emit textDidChange({range.location, added}, delta);
}

void EditorTextEdit::showEvent(QShowEvent *event)
{
    QTextEdit::showEvent(event);
    // A long text's first page is drawn before the rest is measured. A short one is laid out
    // whole first, so its first page shows the scroll bar of the whole.
    if (m_text.size() > EditorLayoutManager::longTextLength)
        m_layout->holdSlicesUntilDrawn();
}

bool EditorTextEdit::isInsideFence(qsizetype location) const
{
    return MarkdownEditingContext::isInsideFence(m_text, location);
}

void EditorTextEdit::applyToText(TextRange range, QStringView inserted)
{
    // Whoever was told of the last text (the document, the styling) still shares it, so editing
    // it in place would copy it whole. The text before the last edit, let go of by now, is
    // brought up to date instead and edited in place; the copy is made only when it is still held.
    const bool spareFits = m_spareEdit && m_spare.isDetached()
                           && m_spare.size() - m_spareEdit->range.length + m_spareEdit->inserted.size() == m_text.size();
    if (!m_text.isDetached() && spareFits) {
        // The last edit and this one go into the spare as one replacement of the stretch that
        // covers both, so the characters after it move once, not twice.
        const SpareEdit &last = *m_spareEdit;
        const qsizetype start = std::min(last.range.location, range.location);
        const qsizetype end = std::max(last.range.location + last.inserted.size(), range.end());
        if (end - start <= 16 * 1024) {
            QString joined;
            joined.reserve(end - start - range.length + inserted.size());
            joined.append(QStringView(m_text).sliced(start, range.location - start));
            joined.append(inserted);
            joined.append(QStringView(m_text).sliced(range.end(), end - range.end()));
            m_spare.replace(start, end - start - last.inserted.size() + last.range.length, joined);
        } else {
            m_spare.replace(last.range.location, last.range.length, last.inserted);
            m_spare.replace(range.location, range.length, inserted.constData(), inserted.size());
        }
        std::swap(m_spare, m_text);
    } else {
        if (!m_text.isDetached()) {
            WholeTextPasses::note(); // the edit below copies the whole text
            m_spare = m_text;
        } else {
            m_spare.clear();
        }
        m_text.replace(range.location, range.length, inserted.constData(), inserted.size());
    }
    // Kept only for short edits: a whole new text is not worth a second copy.
    if (m_spare.isEmpty() || inserted.size() > 4096)
        m_spareEdit.reset(), m_spare.clear();
    else
        m_spareEdit = SpareEdit{range, inserted.toString()};
}

std::optional<EditorTextEdit::TextChange> EditorTextEdit::changeSince(quint64 revision) const
{
    if (revision > m_revision || m_revision - revision > m_changes.size())
        return std::nullopt;
    std::optional<TextChange> joined;
    for (std::size_t i = m_changes.size() - std::size_t(m_revision - revision); i < m_changes.size(); ++i) {
        const TextChange &e = m_changes[i];
        if (!joined) {
            joined = e;
            continue;
        }
        // joined: old → current; e: current → next.
        const qsizetype start = std::min(joined->location, e.location);
        const qsizetype end = std::max(joined->location + joined->newLength, e.location + e.oldLength);
        const qsizetype oldEnd = end - (joined->newLength - joined->oldLength);
        joined = TextChange{start, oldEnd - start, end + (e.newLength - e.oldLength) - start};
    }
    return joined.value_or(TextChange{});
}

bool EditorTextEdit::replace(TextRange range, const QString &replacement, std::optional<TextRange> selection,
                             const QString &actionName, bool join)
{
    if (range.location < 0 || range.length < 0 || range.end() > m_text.size())
        return false;
    if (!selection)
        return replaceCharacters(range, LineEndings::withLineFeeds(replacement), std::nullopt, actionName, join);
    const auto [characters, landing] = withLineFeeds(range, replacement, *selection, m_text.size());
    return replaceCharacters(range, characters, landing, actionName, join);
}

bool EditorTextEdit::replaceCharacters(TextRange range, const QString &replacement, std::optional<TextRange> selection,
                                       const QString &actionName, bool join)
{
    const bool joinable = document()->isUndoAvailable() && !document()->isRedoAvailable() && !m_steps.isEmpty();
    return edit(range, replacement, selection, join && joinable ? QString() : actionName, join && joinable);
}

bool EditorTextEdit::replaceCharacters(const std::vector<MinimalEdit::Change> &changes, TextRange selection,
                                       const QString &actionName)
{
    qsizetype end = 0;
    for (const MinimalEdit::Change &change : changes) {
        if (change.range.location < end || change.range.length < 0 || change.range.end() > m_text.size())
            return false;
        end = change.range.end();
    }
    // Asked of every change first, so a refusal leaves the text as it was.
    for (const MinimalEdit::Change &change : changes) {
        if (!shouldChangeText(change.range, change.replacement))
            return false;
    }
    // Every change is styled for where the command's selection lands, the last.
    QScopedValueRollback<std::optional<TextRange>> landing(m_landing, m_landing.value_or(selection));
    // The last first, so the places of those before it hold.
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
        QScopedValueRollback grouping(m_groupingStep, change != changes.rbegin());
        const bool last = std::next(change) == changes.rend();
        edit(change->range, change->replacement, last ? std::optional(selection) : std::nullopt, actionName, false);
    }
    if (changes.empty())
        setSelectedRange(selection);
    return true;
}

bool EditorTextEdit::edit(TextRange range, const QString &replacement, std::optional<TextRange> selection,
                          const QString &actionName, bool joinStep)
{
    if (range.location < 0 || range.length < 0 || range.end() > m_text.size())
        return false;
    if (!shouldChangeText(range, replacement))
        return false;
    const qsizetype delta = replacement.size() - range.length;
    m_pendingActionName = actionName;
    m_pendingSelectionBefore = selectedRange();
    m_joiningStep = joinStep;
    m_pendingEdit = PendingEdit{range, &replacement};
    const TextRange landing = selection.value_or(TextRange{range.location + replacement.size(), 0});
    QScopedValueRollback<std::optional<TextRange>> landingDuringEdit(m_landing, m_landing.value_or(landing));
    QTextCursor cursor(document());
    if (joinStep)
        cursor.joinPreviousEditBlock();
    else
        cursor.beginEditBlock();
    cursor.setPosition(int(range.location));
    cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
    if (replacement.isEmpty())
        cursor.removeSelectedText();
    else
        cursor.insertText(replacement, QTextCharFormat());
    // The landing selection is placed while the edit is still open: a cursor placed outside an
    // edit asks its paragraph's own text layout for the line it is on, which analyses the whole
    // paragraph again after every edit (the editor's layout answers for lines itself).
    const qsizetype length = m_text.size() + delta;
    const qsizetype start = std::clamp<qsizetype>(landing.location, 0, length);
    QTextCursor landed = textCursor();
    landed.setPosition(int(start));
    landed.setPosition(int(std::clamp<qsizetype>(landing.end(), start, length)), QTextCursor::KeepAnchor);
    cursor.endEditBlock();
    const int revision = document()->revision();
    m_pendingEdit.reset();
    m_pendingActionName.reset();
    m_pendingSelectionBefore.reset();
    m_joiningStep = false;
    didChangeText({range.location, replacement.size()}, delta, actionName);
    // What listened to the change may have edited again: then the selection is placed anew.
    if (document()->revision() == revision && m_text.size() == length) {
        // A caret the edit carried to its landing already (a key typed at it) in a paragraph laid
        // out in pieces is only shown: placed again, the text control would ask the paragraph's
        // own text layout where it is, which analyses the whole paragraph after every edit.
        const QTextCursor current = textCursor();
        if (current.position() == landed.position() && current.anchor() == landed.anchor()
            && m_layout->isPieced(current.position())) {
            EditorScroll::toVisible(*this, {current.position(), 0});
            redrawPiecedCaret();
        } else {
            setTextCursor(landed);
        }
    } else {
        setSelectedRange(landing);
    }
    keepSelectionInStep();
    return true;
}

void EditorTextEdit::keepSelectionInStep()
{
    if (!m_steps.isEmpty() && m_steps.last().state == document()->availableUndoSteps())
        m_steps.last().selectionAfter = selectedRange();
}

void EditorTextEdit::undoStep()
{
    if (document()->isUndoAvailable())
        emit aboutToUndo(undoActionName());
    std::optional<TextRange> before;
    m_stepTakesChanges = false;
    // The document's steps one by one, back through the later changes of one command, so each
    // reports its own change.
    for (bool more = document()->isUndoAvailable(); more;) {
        const int state = document()->availableUndoSteps();
        more = false;
        for (const Step &step : std::as_const(m_steps)) {
            if (step.state == state) {
                before = step.selectionBefore;
                more = step.withPrevious;
                if (step.change)
                    m_expectedChange = ExactChange{step.change->location, step.change->after, step.change->before};
            }
        }
        {
            QScopedValueRollback undoing(m_undoing, true);
            undo();
        }
        m_expectedChange.reset();
        more = more && document()->isUndoAvailable() && document()->availableUndoSteps() < state;
    }
    if (before)
        setSelectedRange(*before);
}

void EditorTextEdit::redoStep()
{
    m_stepTakesChanges = false;
    // The step redo reaches from the document's state: the first kept after it.
    const auto nextStep = [this]() -> const Step * {
        const int state = document()->availableUndoSteps();
        for (const Step &step : std::as_const(m_steps)) {
            if (step.state > state)
                return &step;
        }
        return nullptr;
    };
    // The step, then the later changes of the same command.
    for (bool more = document()->isRedoAvailable(); more;) {
        const int before = document()->availableUndoSteps();
        if (const Step *step = nextStep(); step && step->change)
            m_expectedChange = step->change;
        {
            QScopedValueRollback undoing(m_undoing, true);
            redo();
        }
        m_expectedChange.reset();
        const Step *next = nextStep();
        more = document()->availableUndoSteps() > before && document()->isRedoAvailable() && next && next->withPrevious;
    }
    const int state = document()->availableUndoSteps();
    // Redone to the latest step: what follows may join it.
    m_stepTakesChanges = !m_steps.isEmpty() && m_steps.last().state == state;
    for (const Step &step : std::as_const(m_steps)) {
        if (step.state == state) {
            setSelectedRange(step.selectionAfter);
            break;
        }
    }
}

QString EditorTextEdit::withLineFeeds(QString text)
{
    text = LineEndings::withLineFeeds(text);
    // The document breaks a block at a paragraph separator as at a line feed; held as one, the
    // text says what the writer sees.
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

std::pair<QString, TextRange> EditorTextEdit::withLineFeeds(TextRange range, const QString &replacement,
                                                            TextRange selection, qsizetype textLength)
{
    if (!replacement.contains(u'\r'))
        return {replacement, selection};
    const QString characters = LineEndings::withLineFeeds(replacement);
    const qsizetype delta = characters.size() - replacement.size();
    const qsizetype newEnd = range.location + replacement.size();
    if (selection.location >= newEnd)
        selection.location += delta;
    selection.location = std::clamp<qsizetype>(selection.location, 0, textLength - range.length + characters.size());
    return {characters, selection};
}

bool EditorTextEdit::shouldChangeText(TextRange, const QString &)
{
    return true;
}

void EditorTextEdit::didChangeText(TextRange, qsizetype, const QString &)
{
}

void EditorTextEdit::undoCommandAdded()
{
    const int state = document()->availableUndoSteps();
    const TextRange selection = m_pendingSelectionBefore.value_or(selectedRange());
    Step step{state, m_pendingActionName.value_or(QString()), selection, selection, std::nullopt, false};
    // A new step drops the steps that were undone; a joined change keeps its step's start.
    while (!m_steps.isEmpty() && (m_steps.last().state >= state || m_joiningStep)) {
        if (m_joiningStep) {
            step.selectionBefore = m_steps.last().selectionBefore;
            // What it changed so far, when nothing was undone in between.
            if (m_stepTakesChanges) {
                step.change = std::move(m_steps.last().change);
                step.tooLong = m_steps.last().tooLong;
            } else {
                step.change.reset();
                step.tooLong = true;
            }
            m_joiningStep = false;
        }
        m_steps.removeLast();
    }
    // A later change of one command keeps the command's start.
    if (m_groupingStep && !m_steps.isEmpty()) {
        step.selectionBefore = m_steps.last().selectionBefore;
        step.withPrevious = true;
    }
    m_steps.append(step);
    m_stepTakesChanges = true;
}

QString EditorTextEdit::undoActionName() const
{
    const int state = document()->availableUndoSteps();
    for (auto it = m_steps.crbegin(); it != m_steps.crend(); ++it) {
        if (it->state == state)
            return it->name;
    }
    return {};
}

QString EditorTextEdit::redoActionName() const
{
    if (!document()->isRedoAvailable())
        return {};
    const int state = document()->availableUndoSteps();
    for (const auto &step : m_steps) {
        if (step.state > state)
            return step.name;
    }
    return {};
}

TextRange EditorTextEdit::selectedRange() const
{
    const QTextCursor cursor = textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void EditorTextEdit::setSelectedRange(TextRange range)
{
    const qsizetype length = m_text.size();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(range.end(), start, length);
    QTextCursor cursor = textCursor();
    cursor.setPosition(int(start));
    cursor.setPosition(int(end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}
