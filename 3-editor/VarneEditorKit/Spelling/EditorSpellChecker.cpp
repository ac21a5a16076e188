/*
 * Finds misspelled words in an editor's text and keeps them as marks on each text block, which an
 * overlay of the view's layout manager reads when drawing squiggles. An edit, a caret move or a
 * dictionary change drops the marks it may have made wrong and starts a timer. When the timer
 * fires, the lines in sight are checked first, then the rest in slices from m_idleLine on. Shorter
 * lines are checked whole within a stretch of surrounding Markdown, long ones in parts listed as
 * stale. The word the caret is in waits in m_deferred until the caret leaves it.
 */
#include "VarneEditorKit/Spelling/EditorSpellChecker.h"

#include "VarneEditorKit/Spelling/SpellingDictionary.h"
#include "VarneEditorKit/Spelling/SpellingWords.h"

#include "VarneEditorKit/Attributes/TextAttributeKeys.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"

#include "VarneCore/Editing/ProseExclusions.h"
#include "VarneCore/Markdown/IncrementalHighlightScope.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QRegion>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace {

// What a checked line holds: its misspelled words, relative to the line's start. A line without
// it is not checked; the document drops it with the line, and an edit of the line drops it here
// (of a long line, only the marks around the edit, which is then checked again).
struct LineMarks : QTextBlockUserData {
    // In order and apart, which the binary searches in misspellings() and checkPart() rely on.
    QList<TextRange> words;
    // forgetPart() compares this with the present length to tell whether the marks can still be
    // moved along with an edit.
    qsizetype length = 0;          // the line's length when its marks were made
    QList<TextRange> stale; // the parts of a long line to check (again), in order, apart
};

// Lines at least this long are checked again in parts after an edit, so a key in a long
// paragraph costs what its neighbourhood costs.
constexpr qsizetype longLineLength = 16384;
// Around an edit of a long line: the words checked again, and the text read for the Markdown
// constructs that exclude words.
constexpr qsizetype partMargin = 64;
// Also the least that checkParts() takes at a time when the budget runs low.
constexpr qsizetype partContext = 4096;

// The cast is unchecked, so blocks of the view's document must carry no other kind of user data.
LineMarks *marksOf(const QTextBlock &block)
{
    return static_cast<LineMarks *>(block.userData());
}

// Hidden markers a word reads through: emphasis, strikethrough and highlight marks. Other hidden
// text (a table's gaps, a link's address) parts words as a space would.
bool readsThrough(QStringView hidden)
{
    // One other character is enough to part words: "**" reads through, "](" does not.
    return std::all_of(hidden.begin(), hidden.end(),
                       [](QChar c) { return c == u'*' || c == u'_' || c == u'~' || c == u'=' || c == u'^'; });
}

// `sorted` must be in order and apart. The search finds the first range that ends after the start
// of `range`, and only that one needs a look. With {0,5} and {10,4}, the range {5,5} finds the
// second, which starts at 10 and not before 10, so there is no overlap.
bool overlaps(const QList<TextRange> &sorted, TextRange range)
{
    auto it = std::upper_bound(sorted.begin(), sorted.end(), range.location,
                               [](qsizetype location, const TextRange &r) { return location < r.end(); });
    return it != sorted.end() && it->location < range.end();
}

} // namespace

// Without a dictionary of its own the checker uses the shared one, see dictionary(). Both timers
// are single shots: each pass decides for itself whether another follows.
EditorSpellChecker::EditorSpellChecker(QObject *parent, SpellingDictionary *dictionary)
    : QObject(parent), m_dictionary(dictionary)
{
    m_shownTimer = new QTimer(this);
    m_shownTimer->setSingleShot(true);
    connect(m_shownTimer, &QTimer::timeout, this, &EditorSpellChecker::checkShown);
    m_idleTimer = new QTimer(this);
    m_idleTimer->setSingleShot(true);
    connect(m_idleTimer, &QTimer::timeout, this, &EditorSpellChecker::checkSlice);
}

EditorSpellChecker::~EditorSpellChecker()
{
    // The layout manager holds the overlay's function and may live longer than this object.
    if (m_view)
        m_view->layoutManager()->setOverlay(overlayName, {});
}

// Chooses the dictionary at each call and listens to the one in use. If it differs from the last
// one heard, the old connection is cut first, so a change of word is not heard from both. Code
// here should reach the dictionary through this method, as wordChanged is connected nowhere else.
SpellingDictionary &EditorSpellChecker::dictionary() const
{
    SpellingDictionary &dictionary = m_dictionary ? *m_dictionary : SpellingDictionary::shared();
    if (m_heard != &dictionary) {
        if (m_heard)
            m_heard->disconnect(this);
        m_heard = &dictionary;
        // Connecting to a slot that changes this object needs a non-const pointer, though the
        // method is const for its callers.
        auto *self = const_cast<EditorSpellChecker *>(this);
        connect(&dictionary, &SpellingDictionary::wordChanged, self, &EditorSpellChecker::dictionaryChanged);
    }
    return dictionary;
}

// Leaves the old view before taking the new one, so signals, events and the overlay come from one
// view at a time. Null only detaches.
void EditorSpellChecker::attach(EditorTextEdit *view)
{
    // One of the senders is the view's scroll bar, so disconnecting the view alone would leave
    // that connection standing.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    if (m_view) {
        m_view->removeEventFilter(this);
        m_view->layoutManager()->setOverlay(overlayName, {});
    }
    m_view = view;
    if (!view)
        return;
    view->installEventFilter(this);
    m_connections << connect(view, &EditorTextEdit::textDidChange, this, &EditorSpellChecker::textChanged)
                  << connect(view, &QTextEdit::cursorPositionChanged, this, &EditorSpellChecker::caretMoved)
                  << connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &EditorSpellChecker::scheduleShown);
    QPointer<EditorSpellChecker> self(this);
    // Drawing only looks up stored marks and never checks a word, so a line not yet checked is
    // drawn without squiggles.
    view->layoutManager()->setOverlay(overlayName, [self](TextRange drawn, EditorLayoutManager::OverlayRuns &runs) {
        if (!self || !self->m_enabled)
            return;
        for (const TextRange &word : self->misspellings(drawn))
            runs.squiggles.emplace_back(word, self->colour);
    });
    if (m_enabled)
        scheduleShown();
}

// Turning off stops the timers and drops the marks, and the repaint takes the squiggles off the
// screen. Turning on starts from the first line, since no marks are left.
void EditorSpellChecker::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (!enabled) {
        m_shownTimer->stop();
        m_idleTimer->stop();
        forgetAll();
        if (m_view)
            m_view->viewport()->update();
        return;
    }
    m_idleLine = 0;
    scheduleShown();
}

// Setting null user data deletes a block's marks, which makes the line count as unchecked. The
// deferred word goes too, as the next check of its line finds it again.
void EditorSpellChecker::forgetAll()
{
    m_deferred.reset();
    if (!m_view)
        return;
    for (QTextBlock block = m_view->document()->begin(); block.isValid(); block = block.next())
        if (block.userData())
            block.setUserData(nullptr);
}

// Both line numbers are included. The view must be set, which the caller has checked.
void EditorSpellChecker::forgetLines(int first, int last)
{
    QTextBlock block = m_view->document()->findBlockByNumber(first);
    for (; block.isValid() && block.blockNumber() <= last; block = block.next())
        block.setUserData(nullptr);
}

// Keeps the marks of a long line through an edit and marks only the neighbourhood as stale. `part`
// is in the line's present places, while `at` and `oldEnd` bound the replaced text in the old
// ones. Typing 3 characters at 100 gives `at` 100, `oldEnd` 100 and `delta` 3, so a mark at 200
// moves to 203.
void EditorSpellChecker::forgetPart(QTextBlock block, TextRange part, qsizetype at, qsizetype oldEnd, qsizetype delta)
{
    LineMarks *marks = marksOf(block);
    const qsizetype length = block.length() - 1;
    // Marks can be moved only if their recorded length plus the change gives the present length.
    // Otherwise they describe another state of the line, and the whole line is forgotten. Lines
    // under the long limit are forgotten whole too, being cheap to check.
    if (!marks || length < longLineLength || marks->length + delta != length) {
        block.setUserData(nullptr);
        return;
    }
    // Old places to present ones: before the edit as they were, after it moved by `delta`.
    const auto moved = [&](qsizetype p) { return p < at ? p : p >= oldEnd ? p + delta : at; };
    // The margin takes in words that the edit touched, joined or split at its ends.
    const qsizetype from = std::max<qsizetype>(part.location - partMargin, 0);
    const qsizetype to = std::min(part.end() + partMargin, length);
    const TextRange window{from, to - from};
    // Parts still waiting from earlier edits are carried over at their new places. One that lay
    // wholly inside the replaced text shrinks to nothing at `at` and is left out, as the window
    // covers that spot.
    QList<TextRange> stale{window};
    for (const TextRange &r : std::as_const(marks->stale)) {
        const qsizetype start = moved(r.location);
        const qsizetype end = std::max(start, moved(r.end()));
        if (end > start)
            stale.append({start, end - start});
    }
    QList<TextRange> kept, dropped;
    kept.reserve(marks->words.size());
    // Sorts the old marks in two: those clear of both the edit and the window stay, moved to their
    // new places and still in order. The others are collected only so that their squiggles can be
    // repainted.
    for (const TextRange &w : std::as_const(marks->words)) {
        const TextRange word{moved(w.location), w.length};
        if ((w.location < oldEnd && w.end() > at) || (word.end() > window.location && word.location < window.end()))
            dropped.append(word); // the edit went through it, or it is checked again
        else
            kept.append(word);
    }
    marks->words = std::move(kept);
    marks->length = length;
    // The window was put in first whatever its place, so merging is what brings the list back in
    // order and apart.
    marks->stale = TextRange::merged(std::move(stale));
    repaintMarks(block, dropped);
}

// `range` is the new text in its present place and `delta` the change in length, so the replaced
// text was `range.length - delta` long. Replacing 5 characters by 2 gives length 2 and delta -3,
// hence 5.
void EditorSpellChecker::textChanged(TextRange range, qsizetype delta)
{
    if (!m_enabled || !m_view)
        return;
    QTextDocument *document = m_view->document();
    const QTextBlock firstBlock = document->findBlock(int(range.location));
    const int first = firstBlock.blockNumber();
    const int last = document->findBlock(int(range.end())).blockNumber();
    // Joining two lines also ends on a single line. The lengths then do not add up: lines of 20000
    // and 10 make 20010, not 20000 - 1, so forgetPart() drops the marks.
    if (first >= 0 && first == last) {
        const qsizetype at = range.location - firstBlock.position();
        forgetPart(firstBlock, {at, range.length}, at, at + range.length - delta, delta);
    } else if (first >= 0) {
        forgetLines(first, std::max(first, last));
    }
    // The deferred word is kept as a document position and a line number, and both may have
    // shifted if it stands on or after the first edited line.
    if (m_deferred && m_deferred->first >= first)
        m_deferred.reset();
    // The background pass goes back to the edited line if it had already gone by it.
    m_idleLine = std::min(m_idleLine, std::max(first, 0));
    // The text in sight goes first; checkShown() starts the background pass again when it is done.
    m_idleTimer->stop();
    scheduleShown();
}

// Acts only while a word is deferred, so an ordinary caret move costs next to nothing.
void EditorSpellChecker::caretMoved()
{
    if (!m_enabled || !m_view || !m_deferred)
        return;
    const qsizetype caret = m_view->textCursor().position();
    const auto [line, word] = *m_deferred;
    // A caret right before the first letter counts as outside. For a word at 10 of length 4,
    // places 11 to 14 are in it, and 10 and 15 have left it. misspelledIn() must use the same
    // test, or a word could be deferred and never released.
    if (caret > word.location && caret <= word.end())
        return;
    // The caret left the word it was in: the word is finished.
    m_deferred.reset();
    // The deferred range is in document positions, the part in the line's own, hence the
    // subtraction. On a shorter line this drops all its marks, so the whole line is checked again.
    const QTextBlock block = m_view->document()->findBlockByNumber(line);
    if (block.isValid())
        forgetPart(block, {word.location - block.position(), word.length});
    scheduleShown();
}

bool EditorSpellChecker::eventFilter(QObject *watched, QEvent *event)
{
    // Back in sight or in use (out of Read): the checking left off goes on.
    if (watched == m_view && (event->type() == QEvent::Show || event->type() == QEvent::EnabledChange)
        && showsMarks())
        scheduleShown();
    // Events are only watched here. The timers do not start while the view is hidden or disabled,
    // so without this hook nothing would resume the checking when it comes back.
    return QObject::eventFilter(watched, event);
}

// The condition for timed checking. The dictionary is asked last, so a hidden or disabled view
// does not call for it.
bool EditorSpellChecker::showsMarks() const
{
    return m_enabled && m_view && m_view->isVisible() && m_view->isEnabled() && dictionary().isAvailable();
}

// Starting a running timer restarts it, so a burst of keys or scroll steps leads to one check
// after the last of them.
void EditorSpellChecker::scheduleShown()
{
    if (showsMarks())
        m_shownTimer->start(checkDelayMs);
}

void EditorSpellChecker::scheduleIdle()
{
    if (showsMarks())
        m_idleTimer->start(idleDelayMs);
}

// The characters in sight, from the hit at the viewport's top left to the one at its bottom right.
// A miss at the bottom counts as the end of the text, and one is added so that the character hit
// there is included. The length is never negative.
TextRange EditorSpellChecker::shownText() const
{
    const EditorLayoutManager *layout = m_view->layoutManager();
    const QPointF offset = EditorViewGeometry::scrollOffset(*m_view);
    const QSizeF size = m_view->viewport()->size();
    const qsizetype top = std::max(layout->hitTest(offset, Qt::FuzzyHit), 0);
    const int bottom = layout->hitTest(offset + QPointF(size.width(), size.height()), Qt::FuzzyHit);
    const qsizetype end = bottom < 0 ? m_view->text().size() : std::min<qsizetype>(bottom + 1, m_view->text().size());
    return {top, std::max(top, end) - top};
}

// `words` are in the line's own places. Repainting follows the change of the marks, because the
// overlay reads them when the region is drawn.
void EditorSpellChecker::repaintMarks(const QTextBlock &block, const QList<TextRange> &words)
{
    if (words.isEmpty())
        return;
    // Only the marked words in sight: a check never redraws the page.
    const TextRange shown = shownText();
    QRegion region;
    for (const TextRange &w : words) {
        const TextRange word{w.location + block.position(), w.length};
        // Words that only touch the shown text are kept, and the others are passed before the
        // layout is asked for their box.
        if (word.end() < shown.location || word.location > shown.end())
            continue;
        const QRectF box = EditorViewGeometry::toViewport(*m_view, m_view->layoutManager()->boundingRect(word));
        region += box.toAlignedRect().adjusted(-2, -2, 2, 6); // the wave hangs below the line
    }
    if (!region.isEmpty())
        m_view->viewport()->update(region);
}

// The same two corners as in shownText(), turned into line numbers. A position without a block
// gives -1, so both ends are held at 0 or above and the last is never before the first.
std::pair<int, int> EditorSpellChecker::shownLines() const
{
    const EditorLayoutManager *layout = m_view->layoutManager();
    const QPointF offset = EditorViewGeometry::scrollOffset(*m_view);
    const QSizeF size = m_view->viewport()->size();
    const int top = layout->hitTest(offset, Qt::FuzzyHit);
    const int bottom = layout->hitTest(offset + QPointF(size.width(), size.height()), Qt::FuzzyHit);
    QTextDocument *document = m_view->document();
    const int first = std::max(document->findBlock(std::max(top, 0)).blockNumber(), 0);
    const int last = bottom < 0 ? document->blockCount() - 1 : document->findBlock(bottom).blockNumber();
    return {first, std::max(first, last)};
}

// Runs without a budget, since what is in sight should be marked in one go. The shown range still
// limits long lines, so a huge paragraph costs only the part that can be seen.
void EditorSpellChecker::checkShown()
{
    if (!showsMarks())
        return;
    const auto [first, last] = shownLines();
    checkLines(first, last, std::numeric_limits<qsizetype>::max(), nullptr, shownText());
    // The caret's line too, where a word may have been finished out of sight.
    const int caretLine = m_view->textCursor().block().blockNumber();
    // A range of no length at the caret: checkParts() widens it by partMargin on both sides, so of
    // a long line only the words around the caret are checked.
    checkLines(caretLine, caretLine, std::numeric_limits<qsizetype>::max(), nullptr,
               TextRange{m_view->textCursor().position(), 0});
    scheduleIdle();
}

// One turn of the background pass. It goes on from m_idleLine and, when the slice is used up,
// comes back through a zero timer, which lets waiting events run in between.
void EditorSpellChecker::checkSlice()
{
    if (!showsMarks())
        return;
    // While the parse is not known yet, m_idleLine stays where it is and the pass tries again
    // after the idle delay.
    if (parseKnown && !parseKnown()) {
        scheduleIdle();
        return;
    }
    // About a page of text per turn of the event loop, so keys are never kept waiting long.
    constexpr qsizetype slice = 16384;
    int next = m_idleLine;
    const int count = m_view->document()->blockCount();
    if (!checkLines(m_idleLine, count - 1, slice, &next)) {
        m_idleLine = next;
        m_idleTimer->start(0);
        return;
    }
    // Past the last line means done; an edit lowers the number again in textChanged().
    m_idleLine = count;
}

// Checks the whole document before returning, whether the view is visible or not and without
// asking parseKnown. The timers stop as there is nothing left for them, so isChecking() then gives
// false.
void EditorSpellChecker::checkAll()
{
    if (!m_enabled || !m_view)
        return;
    checkLines(0, m_view->document()->blockCount() - 1, std::numeric_limits<qsizetype>::max());
    m_shownTimer->stop();
    m_idleTimer->stop();
    m_idleLine = m_view->document()->blockCount();
}

bool EditorSpellChecker::isChecking() const
{
    return m_shownTimer->isActive() || m_idleTimer->isActive();
}

// Checks the unmarked lines from `first` to `last`, both included. If the budget runs out it
// returns false and puts the line to go on with in `next`; otherwise it returns true and `next` is
// the number of lines. `inSight` narrows only the long lines, which are then left with stale
// parts.
bool EditorSpellChecker::checkLines(int first, int last, qsizetype budget, int *next, std::optional<TextRange> inSight)
{
    QTextDocument *document = m_view->document();
    qsizetype spent = 0;
    QTextBlock block = document->findBlockByNumber(first);
    while (block.isValid() && block.blockNumber() <= last) {
        // Tested between lines only, so a stretch once begun is finished even if it goes over the
        // budget.
        if (spent >= budget) {
            if (next)
                *next = block.blockNumber();
            return false;
        }
        LineMarks *marks = marksOf(block);
        // A block's length counts its line end, which holds no word.
        const qsizetype length = block.length() - 1;
        if (!marks && length >= longLineLength) {
            // A long line is checked in parts, never whole at once.
            marks = new LineMarks;
            marks->length = length;
            marks->stale = {TextRange{0, length}};
            block.setUserData(marks);
        }
        // A line with marks costs nothing more unless it has stale parts; on a shorter checked
        // line that list is empty.
        if (marks) {
            if (!checkParts(block, budget - spent, inSight, spent)) {
                if (next)
                    *next = block.blockNumber();
                return false;
            }
            block = block.next();
            continue;
        }
        if (length <= 0) {
            // Empty marks record that the line was checked, so later passes go by it.
            block.setUserData(new LineMarks);
            block = block.next();
            continue;
        }
        // Literal lines are charged one each instead of their length, because none of their words
        // is looked up.
        if (const int passed = passLiteralLines(block, last)) {
            spent += passed;
            block = document->findBlockByNumber(block.blockNumber() + passed);
            continue;
        }
        const TextRange stretch = stretchAround({block.position(), length});
        // The last character is looked up rather than the end, which may already be the start of
        // the next line. In a stretch {0,12} whose line feed is at 11, position 12 would bring in
        // a second line.
        const QTextBlock end = document->findBlock(int(std::max<qsizetype>(stretch.end() - 1, stretch.location)));
        const int lastLine = std::max(block.blockNumber(), end.blockNumber());
        // The stretch may begin before this line, for the parse only, and may end after `last`.
        // Those later lines get their marks as well, which saves parsing the same stretch again.
        checkStretch(stretch, block.blockNumber(), lastLine);
        spent += stretch.length + 1;
        // Long lines of the stretch were left for their parts.
        block = block.next();
    }
    if (next)
        *next = document->blockCount();
    return true;
}

// Gives lines inside a literal block empty marks without parsing them, and returns how many lines
// were passed. 0 means that the line at hand must be checked in the usual way.
int EditorSpellChecker::passLiteralLines(QTextBlock block, int last)
{
    if (!literalBlockAt)
        return 0;
    const QString &text = m_view->text();
    // The line's words lie between its first non-blank character and its end.
    const auto content = [&](const QTextBlock &b) {
        qsizetype from = b.position();
        const qsizetype end = from + b.length() - 1;
        while (from < end && (text[from] == u' ' || text[from] == u'\t'))
            ++from;
        return TextRange{from, end - from};
    };
    const std::optional<TextRange> literal = literalBlockAt(content(block).location);
    if (!literal)
        return 0;
    int passed = 0;
    for (; block.isValid() && block.blockNumber() <= last; block = block.next()) {
        const TextRange line = content(block);
        // A line must lie in the block with all its content, leading blanks aside. Long lines end
        // the run, as they are left to checkParts().
        if (line.location < literal->location || line.end() > literal->end() || block.length() - 1 >= longLineLength)
            break;
        if (!block.userData()) {
            auto *marks = new LineMarks;
            marks->length = block.length() - 1;
            block.setUserData(marks);
        }
        ++passed;
    }
    return passed;
}

// Works through the stale parts of a line that already has marks. It returns false when the budget
// stops it, and true when it has gone through the list, even if parts out of sight are still
// waiting.
bool EditorSpellChecker::checkParts(const QTextBlock &block, qsizetype budget, std::optional<TextRange> inSight, qsizetype &spent)
{
    LineMarks *marks = marksOf(block);
    const qsizetype position = block.position();
    for (int i = 0; i < marks->stale.size();) {
        TextRange piece = marks->stale[i];
        if (piece.length <= 0) {
            marks->stale.removeAt(i);
            continue;
        }
        if (inSight) {
            // Only what is shown, and a little around it.
            const qsizetype from = std::max(piece.location, inSight->location - position - partMargin);
            const qsizetype to = std::min(piece.end(), inSight->end() - position + partMargin);
            // Out of sight: the part stays in the list for the background pass.
            if (to <= from) {
                ++i;
                continue;
            }
            piece = {from, to - from};
        }
        if (spent >= budget)
            return false;
        // A part is read with up to partContext of text on each side, so smaller pieces would
        // mostly pay for reading the same surroundings again.
        piece.length = std::min(piece.length, std::max<qsizetype>(budget - spent, partContext));
        const qsizetype before = marks->stale.size();
        checkPart(block, piece);
        // A piece from the middle splits its entry. With {0,20000} stale and 5000 to 7000 in
        // sight, the piece is {4936,2128}; if a space stands just outside each end, {0,4936} and
        // {7064,12936} remain. The list has grown, so `i` steps over the left rest.
        spent += piece.length + 1;
        // The checked piece left the list (or split an entry): look again from the same place.
        if (marks->stale.size() > before)
            ++i;
    }
    return true;
}

// Chooses how much text around a line to parse, so that constructs spanning several lines are
// recognised. The stretch comes from `context` if it covers the line and is not too long, else
// from the group of blocks around it, else it is the line alone. The trimming below never cuts
// into the line.
TextRange EditorSpellChecker::stretchAround(TextRange line) const
{
    const QString &text = m_view->text();
    std::optional<TextRange> stretch = context ? context(line) : std::nullopt;
    if (!stretch || stretch->location > line.location || stretch->end() < line.end() || stretch->length > longestStretch) {
        stretch = IncrementalHighlightScope::blockGroupUpTo(line, text, longestStretch);
        if (!stretch)
            stretch = line;
        // A group inside a fenced block that holds blank lines is read from the fence's opening.
        if (stretch->location > 0 && m_view->isInsideFence(stretch->location)) {
            // Goes back line by line until one opens with a fence or the stretch has reached its
            // longest. The character before `start` is the line feed ending the previous line, so
            // the search begins one before that: in "ab\ncd\n", 6 leads to 3.
            qsizetype start = stretch->location;
            while (start > 0 && stretch->end() - start < longestStretch) {
                const qsizetype lineStart = start >= 2 ? text.lastIndexOf(u'\n', start - 2) + 1 : 0;
                start = lineStart;
                const QStringView opening = QStringView(text).sliced(lineStart).trimmed();
                if (opening.startsWith(u"```") || opening.startsWith(u"~~~"))
                    break;
            }
            stretch = TextRange{start, stretch->end() - start};
        }
    }
    // A block that is never prose beside the line is left out of its stretch: the parse starts
    // afresh after it and a paragraph ends before it, so the line's words read the same.
    if (literalBlockAt && stretch->length > line.length) {
        // Cuts a literal block off the front, provided it ends before the line. If the block's end
        // is not at a line's start, the cut moves on to the next one, so the stretch still begins
        // with a whole line.
        if (const std::optional<TextRange> before = literalBlockAt(stretch->location);
            before && before->end() <= line.location && before->end() > stretch->location) {
            qsizetype from = before->end();
            if (text[from - 1] != u'\n') {
                const qsizetype feed = text.indexOf(u'\n', from);
                from = feed < 0 ? text.size() : feed + 1;
            }
            if (from <= line.location)
                stretch = TextRange{from, stretch->end() - from};
        }
        // (The stretch ends at a block's start: the block before it ends at its last non-blank.)
        qsizetype last = stretch->end() - 1;
        while (last > line.end() && (text[last] == u'\n' || text[last] == u' ' || text[last] == u'\t'))
            --last;
        // Cuts a literal block off the end, back to the start of the line it begins on. The cut is
        // made only if it leaves the line whole.
        if (const std::optional<TextRange> after = last >= line.end() ? literalBlockAt(last) : std::nullopt;
            after && after->location >= line.end() && after->location < stretch->end()) {
            const qsizetype to = after->location > 0 ? text.lastIndexOf(u'\n', after->location - 1) + 1 : 0;
            if (to >= line.end())
                stretch = TextRange{stretch->location, to - stretch->location};
        }
    }
    // Front matter is read only from the text's start.
    if (stretch->location > 0 && stretch->location < 65536) {
        // If the front matter reaches into the stretch, the stretch is drawn out to position 0.
        // exclusionsIn() then puts no line feed before it, and the front matter can be recognised.
        if (const std::optional<TextRange> front = ProseExclusions::frontmatterRange(text);
            front && front->end() > stretch->location)
            stretch = TextRange{0, stretch->end()};
    }
    return *stretch;
}

// Parses a copy of the stretch and returns the ranges not to be checked, in document positions, in
// order and apart as overlaps() needs them.
QList<TextRange> EditorSpellChecker::exclusionsIn(TextRange stretch) const
{
    const QString &text = m_view->text();
    // A stretch after the text's start is read after a line feed, which no Markdown construct
    // takes in and which keeps a "---" at its top from reading as front matter.
    const qsizetype lead = stretch.location > 0 ? 1 : 0;
    QString read;
    read.reserve(stretch.length + lead);
    if (lead)
        read.append(u'\n');
    read.append(QStringView(text).sliced(stretch.location, stretch.length));
    QList<TextRange> excluded = ProseExclusions::ranges(read, {}).excluded;
    if (extraExclusions)
        excluded += extraExclusions(read);
    // Takes the added line feed off again: in a stretch at 500, a range found at 1 starts at 500.
    // The ranges from extraExclusions were found in the same copy and move in the same way.
    for (TextRange &r : excluded)
        r.location += stretch.location - lead;
    // Merged, so a binary search finds any overlap.
    return TextRange::merged(std::move(excluded));
}

// Returns the words of a part as the reader sees them, with their ranges in the line. In
// "wo**rd**" with hidden asterisks, the word reads "word", its range is {0,6} and its units are 0,
// 1, 4, 5. In "**word**" it is {2,4} with no units, because no marker stands inside it.
QList<EditorSpellChecker::ReadWord> EditorSpellChecker::wordsAsRead(const QTextBlock &block, TextRange part) const
{
    QList<ReadWord> out;
    const qsizetype position = block.position();
    const QStringView line = QStringView(m_view->text()).sliced(position, block.length() - 1);
    QList<TextRange> hidden; // in the line
    m_view->attributes().enumerateAttribute(TextAttributeKey::varneHiddenMarker, {position + part.location, part.length},
                                            [&](const QVariant &value, TextRange run) {
                                                if (value.isValid())
                                                    hidden.append({run.location - position, run.length});
                                                return true;
                                            });
    // Without hidden text the line reads as it is written, so no copy with offsets is needed.
    if (hidden.isEmpty()) {
        for (const TextRange &found : SpellingWords::words(line.sliced(part.location, part.length))) {
            const TextRange w{found.location + part.location, found.length};
            out.append({w, line.sliced(w.location, w.length).toString(), {}});
        }
        return out;
    }
    // The part as it reads, with the line offset of each of its characters.
    QString reading;
    QList<qsizetype> units;
    reading.reserve(part.length);
    units.reserve(part.length);
    const auto take = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            reading.append(line[i]);
            units.append(i);
        }
    };
    qsizetype copied = part.location;
    for (const TextRange &run : std::as_const(hidden)) {
        take(copied, run.location);
        // The space parts the words on both sides. It gets a unit of its own, since `reading` and
        // `units` must stay equally long for the lookups below.
        if (!readsThrough(line.sliced(run.location, run.length))) {
            reading.append(u' ');
            units.append(run.location);
        }
        copied = run.end();
    }
    take(copied, part.end());
    for (const TextRange &found : SpellingWords::words(reading)) {
        const qsizetype from = units[found.location];
        const qsizetype to = units[found.end() - 1] + 1;
        ReadWord word{{from, to - from}, reading.sliced(found.location, found.length), {}};
        // A range longer than the word has markers inside. Only then are the units kept, and
        // guessEdit() takes an empty list to mean that the word can be replaced as a whole.
        if (to - from != found.length)
            word.units = units.sliced(found.location, found.length);
        out.append(std::move(word));
    }
    return out;
}

// Returns the misspelled words of the part in the line's own places, while `excluded` is in
// document positions. As a side effect it sets m_deferred when the caret is in one of the words.
QList<TextRange> EditorSpellChecker::misspelledIn(const QTextBlock &block, TextRange part, const QList<TextRange> &excluded)
{
    QList<TextRange> out;
    SpellingDictionary &dict = dictionary();
    if (!dict.isAvailable())
        return out;
    const qsizetype caret = m_view->textCursor().position();
    const qsizetype position = block.position();
    for (const ReadWord &read : wordsAsRead(block, part)) {
        const TextRange &w = read.range;
        const TextRange word{w.location + position, w.length};
        // A word still being typed is not judged yet. caretMoved() has it checked once the caret
        // has left.
        if (caret > word.location && caret <= word.end()) {
            m_deferred = std::pair{block.blockNumber(), word};
            continue;
        }
        if (overlaps(excluded, word))
            continue;
        if (m_ignored.contains(read.spelled) || dict.isCorrect(read.spelled))
            continue;
        out.append(w);
    }
    return out;
}

// The stretch is parsed once for all its lines. Lines that already have marks keep them, and long
// lines are left without, for checkParts() to take up.
void EditorSpellChecker::checkStretch(TextRange stretch, int firstLine, int lastLine)
{
    const QList<TextRange> excluded = exclusionsIn(stretch);
    QTextBlock block = m_view->document()->findBlockByNumber(firstLine);
    for (; block.isValid() && block.blockNumber() <= lastLine; block = block.next()) {
        if (block.userData() || block.length() - 1 >= longLineLength)
            continue;
        auto *marks = new LineMarks;
        marks->length = block.length() - 1;
        marks->words = misspelledIn(block, {0, marks->length}, excluded);
        // The block now owns the marks. They must be in place before the repaint, since the
        // overlay finds them through the block.
        block.setUserData(marks);
        repaintMarks(block, marks->words);
    }
}

// Checks one part of a long line, puts its marks in place of the old ones and takes it off the
// stale list. The line must already have its marks, which checkLines() creates.
void EditorSpellChecker::checkPart(const QTextBlock &block, TextRange part)
{
    LineMarks *marks = marksOf(block);
    const qsizetype length = block.length() - 1;
    const QStringView line = QStringView(m_view->text()).sliced(block.position(), length);
    // Out to whole words: the part's ends step back to a space, at most a margin further.
    const auto outTo = [&](qsizetype from, int step) {
        // The ends of the line need no step. A run without a space is left after partMargin steps,
        // so a very long one can be cut there.
        qsizetype at = std::clamp<qsizetype>(from, 0, length);
        for (qsizetype walked = 0; walked < partMargin && at > 0 && at < length; ++walked) {
            if ((step < 0 ? line[at - 1] : line[at]).isSpace())
                break;
            at += step;
        }
        return at;
    };
    const qsizetype from = outTo(part.location, -1);
    const qsizetype to = std::max(from, outTo(part.end(), 1));
    // The text read for exclusions reaches further than the part checked, so a construct that
    // begins shortly before the part is still seen.
    const qsizetype readFrom = outTo(from - partContext, -1);
    const qsizetype readTo = outTo(to + partContext, 1);
    // A line inside a fenced block or the front matter is literal, which its part alone cannot tell.
    const qsizetype lineStart = block.position();
    bool literal = m_view->isInsideFence(lineStart);
    if (!literal && lineStart < 65536) {
        const std::optional<TextRange> front = ProseExclusions::frontmatterRange(m_view->text());
        literal = front && front->end() > lineStart;
    }
    // In a literal line the whole line is excluded, so no word of it is marked.
    const QList<TextRange> excluded = literal ? QList<TextRange>{TextRange{lineStart, length}}
                                              : exclusionsIn({lineStart + readFrom, readTo - readFrom});
    const QList<TextRange> found = misspelledIn(block, {from, to - from}, excluded);
    // The line's marks are in order and apart: those the part held give way to what it holds now,
    // in their place, so a part costs what it holds and not what the line has marked.
    QList<TextRange> &words = marks->words;
    // The two searches bound the old marks that overlap the part: from the first that ends after
    // `from` up to the first that starts at `to` or later.
    const auto first = std::partition_point(words.begin(), words.end(), [from](const TextRange &w) { return w.end() <= from; });
    const auto last = std::partition_point(first, words.end(), [to](const TextRange &w) { return w.location < to; });
    // Place and count are taken before the list changes, because inserting or removing makes the
    // iterators invalid.
    const qsizetype at = first - words.begin();
    const qsizetype gone = last - first;
    // Makes the gap as large as the new marks need before they are copied in. With 3 old marks and
    // 1 new one, 2 are removed and the last is overwritten.
    if (found.size() > gone)
        words.insert(at, found.size() - gone, TextRange{});
    else if (found.size() < gone)
        words.remove(at, gone - found.size());
    std::copy(found.begin(), found.end(), words.begin() + at);
    // What remains stale is each old part without the stretch from `from` to `to`; a part reaching
    // beyond both ends leaves two pieces.
    QList<TextRange> stale;
    for (const TextRange &r : std::as_const(marks->stale)) {
        if (r.location < from)
            stale.append({r.location, std::min(r.end(), from) - r.location});
        if (r.end() > to)
            stale.append({std::max(r.location, to), r.end() - std::max(r.location, to)});
    }
    marks->stale = std::move(stale);
    repaintMarks(block, found);
}

// The marks that overlap `within`, in document positions and in text order. It reads what the
// checks have left and starts none itself, so lines not yet checked add nothing.
QList<TextRange> EditorSpellChecker::misspellings(TextRange within) const
{
    QList<TextRange> out;
    if (!m_view || !m_enabled)
        return out;
    QTextDocument *document = m_view->document();
    QTextBlock block = document->findBlock(int(within.location));
    for (; block.isValid() && block.position() <= within.end(); block = block.next()) {
        if (const LineMarks *marks = marksOf(block)) {
            // The marks in order: from the first that ends inside `within` (long lines hold many).
            const qsizetype from = within.location - block.position();
            auto w = std::upper_bound(marks->words.cbegin(), marks->words.cend(), from,
                                      [](qsizetype at, const TextRange &r) { return at < r.end(); });
            for (; w != marks->words.cend() && w->location + block.position() < within.end(); ++w)
                out.append(TextRange{w->location + block.position(), w->length});
        }
    }
    return out;
}

// A place right after the last letter counts as on the word, which is why the character before is
// searched too. For a word at 10 of length 4, location 14 searches {13,2} and finds it.
std::optional<TextRange> EditorSpellChecker::misspellingAt(qsizetype location) const
{
    for (const TextRange &word : misspellings({std::max<qsizetype>(location - 1, 0), 2}))
        if (word.location <= location && location <= word.end())
            return word;
    return std::nullopt;
}

// Marks hold no spelling, so each marked word is read again and compared without its hidden
// markers. A line with a match is dropped whole.
void EditorSpellChecker::forgetWord(const QString &word)
{
    // Lines holding the word as a mark are checked again.
    if (!m_view)
        return;
    for (QTextBlock block = m_view->document()->begin(); block.isValid(); block = block.next()) {
        const LineMarks *marks = marksOf(block);
        if (!marks)
            continue;
        for (const TextRange &w : marks->words) {
            const QList<ReadWord> read = wordsAsRead(block, w);
            if (read.size() == 1 && read.first().spelled == word) {
                block.setUserData(nullptr);
                // The marks being walked were just deleted with the block's user data, so the loop
                // must not go on.
                break;
            }
        }
    }
    // The dropped lines may stand anywhere, so the background pass starts over.
    m_idleLine = 0;
    scheduleShown();
}

// Puts the caret after the new word: a correction of 5 letters at 10 leaves it at 15. In a
// disabled or read-only view nothing happens.
void EditorSpellChecker::correct(TextRange range, const QString &correction)
{
    if (m_view && m_view->isEnabled() && !m_view->isReadOnly())
        m_view->replace(range, correction, TextRange{range.location + correction.size(), 0}, tr("Spelling Change"));
}

void EditorSpellChecker::ignore(const QString &word)
{
    // The word goes into the list before its lines are dropped, so that the new check lets it
    // pass.
    m_ignored.insert(word);
    forgetWord(word);
    if (m_view)
        m_view->viewport()->update();
}

// No marks are touched here. They follow through wordChanged, which dictionary() has connected by
// the time the word is learned, so other checkers listening to the same dictionary follow too.
void EditorSpellChecker::learn(const QString &word)
{
    dictionary().learn(word);
}

void EditorSpellChecker::unlearn(const QString &word)
{
    dictionary().unlearn(word);
}

void EditorSpellChecker::dictionaryChanged(const QString &word, bool learned)
{
    if (!m_view)
        return;
    // Learning a word can only take marks away, so dropping the lines marked with it is enough.
    if (learned) {
        forgetWord(word);
        m_view->viewport()->update();
    } else {
        // The word may stand on any line: every line is checked again.
        forgetAll();
        m_idleLine = 0;
        scheduleShown();
    }
}

// The marked word at a place with its range and units in document positions, ready for an edit.
// None if the mark does not read as exactly one word.
std::optional<EditorSpellChecker::ReadWord> EditorSpellChecker::markedWordAt(qsizetype location) const
{
    const std::optional<TextRange> marked = misspellingAt(location);
    if (!marked)
        return std::nullopt;
    const QTextBlock block = m_view->document()->findBlock(int(marked->location));
    const QList<ReadWord> read = wordsAsRead(block, {marked->location - block.position(), marked->length});
    if (read.size() != 1)
        return std::nullopt;
    ReadWord word = read.first();
    word.range.location += block.position();
    for (qsizetype &unit : word.units)
        unit += block.position();
    return word;
}

namespace {

// The edit that turns a word as it reads into `guess` while every hidden marker in it stays:
// what both share at their ends stays, the rest changes where no marker stands. None when the
// change would take a marker with it.
std::optional<std::pair<TextRange, QString>> guessEdit(const EditorSpellChecker::ReadWord &word, const QString &guess)
{
    // No marker stands inside the word, so it can be replaced whole.
    if (word.units.isEmpty())
        return std::pair{word.range, guess};
    const QString &spelled = word.spelled;
    qsizetype prefix = 0;
    while (prefix < spelled.size() && prefix < guess.size() && spelled[prefix] == guess[prefix])
        ++prefix;
    // The shared end may not run into the shared start. From "leter" to "letter" the start shares
    // "let" and the end "er", which leaves nothing to change and one "t" to insert.
    qsizetype suffix = 0;
    while (suffix < spelled.size() - prefix && suffix < guess.size() - prefix
           && spelled[spelled.size() - 1 - suffix] == guess[guess.size() - 1 - suffix])
        ++suffix;
    const qsizetype changedEnd = spelled.size() - suffix;
    // A jump in the units means that a marker stands between two letters to be changed. "te**h" to
    // "the" changes the letters at 1 and 4 and is refused; "wo**dr" to "word" changes only 4 and 5
    // and is kept.
    for (qsizetype i = prefix; i + 1 < changedEnd; ++i) {
        if (word.units[i + 1] != word.units[i] + 1)
            return std::nullopt;
    }
    // When nothing is replaced, the new letters go right after the last shared letter, so before a
    // marker that follows it, or before the first letter if none is shared at the start.
    const qsizetype from = prefix < changedEnd ? word.units[prefix]
                           : prefix > 0        ? word.units[prefix - 1] + 1
                                               : word.units[0];
    const qsizetype to = prefix < changedEnd ? word.units[changedEnd - 1] + 1 : from;
    return std::pair{TextRange{from, to - from}, guess.sliced(prefix, guess.size() - suffix - prefix)};
}

} // namespace

// Builds the spelling entries for a place in the text: guesses, Ignore and Learn for a marked
// word, or Unlearn for a learned one. The actions are owned by `menu` but not added to it here;
// the caller gets them in the order to show. The list is empty when there is nothing to offer.
QList<QAction *> EditorSpellChecker::menuItems(qsizetype location, QMenu *menu)
{
    QList<QAction *> items;
    if (!m_enabled || !m_view)
        return items;
    SpellingDictionary &dict = dictionary();
    if (!dict.isAvailable()) {
        QAction *told = new QAction(tr("No spelling dictionary for “%1” is installed").arg(dict.language()), menu);
        told->setEnabled(false);
        items << told;
        return items;
    }
    const QString &text = m_view->text();
    QPointer<EditorSpellChecker> self(this);
    const bool editable = !m_view->isReadOnly();
    if (const std::optional<ReadWord> marked = markedWordAt(location)) {
        const QString word = marked->spelled;
        const TextRange range = marked->range;
        // The text as it stands, markers included. The action compares it before editing, since
        // the text may have changed while the menu was open.
        const QString written = text.sliced(range.location, range.length);
        QStringList guesses;
        for (const QString &guess : dict.suggestions(word, suggestionLimit)) {
            const auto edit = guessEdit(*marked, guess);
            if (!edit)
                continue; // it would take a marker the writer typed
            guesses << guess;
            QAction *action = new QAction(guess, menu);
            action->setEnabled(editable);
            // The caret goes after the whole word and not after the edited letters. For a word
            // {10,5} with one letter inserted, that is 15 + 1 - 0 = 16.
            const qsizetype after = range.end() + edit->second.size() - edit->first.length;
            connect(action, &QAction::triggered, this, [self, range, written, edit = *edit, after] {
                // Only while the word still stands there.
                if (!self || !self->m_view || range.end() > self->m_view->text().size()
                    || QStringView(self->m_view->text()).sliced(range.location, range.length) != written)
                    return;
                // An edit inside the word cannot go through correct(), which would put the caret
                // right after the inserted letters, so it makes the same checks on the view
                // itself.
                if (edit.first == range)
                    self->correct(range, edit.second);
                else if (self->m_view->isEnabled() && !self->m_view->isReadOnly())
                    self->m_view->replace(edit.first, edit.second, TextRange{after, 0}, tr("Spelling Change"));
            });
            items << action;
        }
        // Also the case when the dictionary had guesses but each would have taken a marker away.
        if (guesses.isEmpty()) {
            QAction *none = new QAction(tr("No Guesses Found"), menu);
            none->setEnabled(false);
            items << none;
        }
        QAction *separator = new QAction(menu);
        separator->setSeparator(true);
        items << separator;
        // Ignoring and learning leave the text alone, so both stay enabled in a read-only view.
        QAction *ignore = new QAction(tr("Ignore Spelling"), menu);
        connect(ignore, &QAction::triggered, this, [self, word] {
            if (self)
                self->ignore(word);
        });
        QAction *learn = new QAction(tr("Learn Spelling"), menu);
        connect(learn, &QAction::triggered, this, [self, word] {
            if (self)
                self->learn(word);
        });
        items << ignore << learn;
        return items;
    }
    // No mark here, so the word is looked for in the line as it reads. Both of its ends count, as
    // in misspellingAt().
    const QTextBlock block = m_view->document()->findBlock(int(location));
    const QList<ReadWord> read = block.isValid() ? wordsAsRead(block, {0, block.length() - 1}) : QList<ReadWord>();
    const auto at = std::find_if(read.cbegin(), read.cend(), [&](const ReadWord &w) {
        return w.range.location + block.position() <= location && location <= w.range.end() + block.position();
    });
    if (at != read.cend()) {
        const QString word = at->spelled;
        if (dict.isLearned(word)) {
            QAction *unlearn = new QAction(tr("Unlearn Spelling"), menu);
            connect(unlearn, &QAction::triggered, this, [self, word] {
                if (self)
                    self->unlearn(word);
            });
            items << unlearn;
        }
    }
    return items;
}
