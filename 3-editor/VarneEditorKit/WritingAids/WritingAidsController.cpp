/*
 * Decides when an editor's text needs a new analysis, runs it in the background and stores the
 * result for painting. refresh() and textDidChange() start a single-shot timer, whose timeout
 * calls analyse(); that queues the text on the Worker and applies the answer if no edit came in
 * between. The Worker splits the text into blocks and analyses those its cache does not hold.
 * m_stale is set by an edit or by clear() and dropped by apply(); while it is set, the stored
 * marks must not be painted. analyseNow() does the same work at once on the caller's thread,
 * without timer or queue.
 */
#include "VarneEditorKit/WritingAids/WritingAidsController.h"

#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"
#include "VarneEditorKit/WritingAids/WritingAidHoverCard.h"

#include "VarneCore/Editing/ProseExclusions.h"
#include "VarneCore/Markdown/IncrementalHighlightScope.h"

#include "WritingAids/WritingAidsWordLists.h"

#include "Platform/MainQueue.h"
#include "Platform/TextLines.h"

#include <QEvent>
#include <QMouseEvent>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

namespace {

// Location and length in turn, so {3,2} and {9,4} give 3, 2, 9, 4, which a BlockKey can hash and
// compare.
QList<qsizetype> flattened(const QList<TextRange> &ranges)
{
    QList<qsizetype> out;
    out.reserve(ranges.size() * 2);
    for (const TextRange &r : ranges)
        out << r.location << r.length;
    return out;
}

// The ranges over each block, relative to it, in the order given: each range is handed to the
// blocks it touches, found by binary search, so the cost follows the overlaps.
QList<QList<TextRange>> clippedPerBlock(const QList<TextRange> &ranges, const QList<TextRange> &blocks)
{
    QList<QList<TextRange>> out(blocks.size());
    for (const TextRange &r : ranges) {
        if (r.length <= 0)
            continue;
        // Finds the first block that ends after the range starts, which needs the blocks in text
        // order. With blocks {0,10} and {10,5}, the range {8,4} starts at the first block and
        // gives {8,2} there and {0,2} in the second.
        auto it = std::upper_bound(blocks.begin(), blocks.end(), r.location,
                                   [](qsizetype location, const TextRange &b) { return location < b.end(); });
        for (; it != blocks.end() && it->location < r.end(); ++it)
            if (const std::optional<TextRange> part = r.intersection(*it); part && part->length > 0)
                out[it - blocks.begin()].append({part->location - it->location, part->length});
    }
    return out;
}

} // namespace

// The serial background queue of one controller with its cache of block results. Requests run
// one at a time in the order given, on the global pool; the state outlives the controller while
// a job still holds it.
class WritingAidsController::Worker
{
public:
    struct Request {
        QString text;
        WritingAidsOptions options;
        bool quotes = false;
        std::function<QList<TextRange>(const QString &)> extra;
    };
    // Positions are relative to the block, so a paragraph that merely moves keeps its key. The
    // options are not part of it; compute() empties the cache when they change.
    struct BlockKey {
        QString text;
        QList<qsizetype> excluded;
        QList<qsizetype> lengthExcluded;
        bool operator==(const BlockKey &) const = default;
    };
    friend size_t qHash(const BlockKey &key, size_t seed = 0)
    {
        return qHashMulti(seed, key.text, key.excluded, key.lengthExcluded);
    }

    // Two locks split this state: `lock` covers the queue, draining, the cache and its options for
    // short moments, while the last* fields are touched only under computeLock. compute() takes
    // computeLock first and `lock` inside it; keep that order.
    struct State {
        std::mutex lock; // the queue and the cache
        std::deque<std::function<void()>> queue;
        bool draining = false;
        QHash<BlockKey, WritingAids::Analysis> cache;
        std::optional<WritingAidsOptions> cacheOptions;
        std::mutex computeLock; // one computation at a time, also for analyseNow
        std::atomic<int> blocksAnalysed = 0;
        // The exclusions of the last text (without the caller's extra ranges), so an edit
        // inside one block group parses that group only.
        std::optional<QString> lastText;
        IncrementalHighlightScope::Census lastCensus;
        bool lastQuotes = false;
        ProseExclusions::Result lastExclusions;
    };

    // The exclusions of `text`: from the last text's, with the changed block group parsed
    // again, where the group alone parses as it does within the text; else parsed whole.
    static ProseExclusions::Result exclusions(State &state, const QString &text, bool quotes)
    {
        const ProseExclusions::Options options{!quotes};
        std::optional<TextRange> group;
        IncrementalHighlightScope::Census census;
        // Only a changed text under the same quotes setting can reuse the old parse; otherwise
        // `group` stays empty and the whole text is parsed.
        if (state.lastText && state.lastQuotes == quotes && *state.lastText != text)
            group = IncrementalHighlightScope::range(*state.lastText, state.lastCensus, text, census);
        else if (state.lastText && *state.lastText == text)
            census = state.lastCensus;
        else
            census = IncrementalHighlightScope::Census::of(text);
        ProseExclusions::Result result;
        if (group) {
            // The group is in new-text positions, and what follows it has moved by delta. If the
            // text grew from 100 to 103 and the group is {20,13}, delta is 3 and the group used to
            // end at 30.
            const qsizetype delta = text.size() - state.lastText->size();
            const qsizetype oldEnd = group->end() - delta;
            bool straddles = false;
            const auto carry = [&](const QList<TextRange> &old, QList<TextRange> &into) {
                // Old ranges before the group stay, those after it move by delta, and those wholly
                // inside are dropped because the group is parsed again. One that crosses the
                // group's edge cannot be rebuilt from the group alone, so it forces a whole parse.
                for (const TextRange &r : old) {
                    if (r.end() <= group->location)
                        into.append(r);
                    else if (r.location >= oldEnd)
                        into.append({r.location + delta, r.length});
                    else if (r.location < group->location || r.end() > oldEnd)
                        straddles = true;
                }
            };
            carry(state.lastExclusions.excluded, result.excluded);
            carry(state.lastExclusions.sentenceLengthExcluded, result.sentenceLengthExcluded);
            if (!straddles) {
                // The local ranges count from the group's start and are shifted back. They land
                // after the carried ones, so the lists may be out of text order, which
                // clippedPerBlock() allows.
                const ProseExclusions::Result local = ProseExclusions::ranges(text.sliced(group->location, group->length), options);
                for (const TextRange &r : local.excluded)
                    result.excluded.append({r.location + group->location, r.length});
                for (const TextRange &r : local.sentenceLengthExcluded)
                    result.sentenceLengthExcluded.append({r.location + group->location, r.length});
            } else {
                group.reset();
            }
        }
        if (!group)
            result = ProseExclusions::ranges(text, options);
        state.lastText = text;
        state.lastCensus = std::move(census);
        state.lastQuotes = quotes;
        state.lastExclusions = result;
        return result;
    }

    std::shared_ptr<State> state = std::make_shared<State>();

    static WritingAids::Analysis compute(State &state, const Request &request)
    {
        std::lock_guard computing(state.computeLock);
        QHash<BlockKey, WritingAids::Analysis> old;
        {
            std::lock_guard guard(state.lock);
            if (!state.cacheOptions || *state.cacheOptions != request.options) {
                state.cache.clear();
                state.cacheOptions = request.options;
            }
            // The old cache is taken out and searched without the lock, so run() can queue
            // meanwhile. Only this text's blocks go back at the end, which keeps the cache from
            // growing with each edit.
            old = std::move(state.cache);
            state.cache.clear();
        }
        const QString &text = request.text;
        ProseExclusions::Result exclusions = Worker::exclusions(state, text, request.quotes);
        // Added after exclusions() has stored its result, so these ranges are asked for afresh on
        // each run. They still enter the block keys.
        if (request.extra)
            exclusions.excluded.append(request.extra(text));
        const QList<TextRange> blocks = WritingAids::blocks(text);
        const QList<QList<TextRange>> excluded = clippedPerBlock(exclusions.excluded, blocks);
        const QList<QList<TextRange>> lengthExcluded = clippedPerBlock(exclusions.sentenceLengthExcluded, blocks);

        QHash<BlockKey, WritingAids::Analysis> fresh;
        fresh.reserve(blocks.size());
        int analysed = 0;
        WritingAids::Analysis total;
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            const TextRange block = blocks[i];
            BlockKey key{text.sliced(block.location, block.length), flattened(excluded[i]), flattened(lengthExcluded[i])};
            const auto found = old.constFind(key);
            const bool cached = found != old.constEnd();
            // The result is relative to the block, so a cached one serves at any position, and
            // shifted() puts it back in the text. Lookups go to the old cache only: two equal new
            // blocks are both analysed, then share one entry.
            WritingAids::Analysis result =
                cached ? *found : WritingAids::analysis(key.text, excluded[i], lengthExcluded[i], request.options);
            analysed += cached ? 0 : 1;
            for (const WritingAidMark &m : result.marks)
                total.marks.append(m.shifted(block.location));
            for (const WritingAidSentence &s : result.sentences)
                total.sentences.append(s.shifted(block.location));
            total.counts = total.counts + result.counts;
            fresh.insert(std::move(key), std::move(result));
        }
        state.blocksAnalysed = analysed;
        std::lock_guard guard(state.lock);
        if (state.cacheOptions == request.options)
            state.cache = std::move(fresh);
        return total;
    }

    // Queues the request; `completion` runs on the worker's thread with the result.
    void run(Request request, std::function<void(WritingAids::Analysis)> completion)
    {
        std::shared_ptr<State> s = state;
        std::lock_guard guard(s->lock);
        s->queue.push_back([s, request = std::move(request), completion = std::move(completion)] {
            completion(compute(*s, request));
        });
        // A drain in progress will reach the new job. It clears this flag under the same lock that
        // finds the queue empty, so a request is either seen by it or starts a new drain.
        if (s->draining)
            return;
        s->draining = true;
        QThreadPool::globalInstance()->start([s] {
            for (;;) {
                std::function<void()> job;
                {
                    std::lock_guard guard(s->lock);
                    if (s->queue.empty()) {
                        s->draining = false;
                        return;
                    }
                    job = std::move(s->queue.front());
                    s->queue.pop_front();
                }
                // Run without the lock, because compute() locks the same mutex and a std::mutex
                // cannot be locked twice by one thread.
                job();
            }
        });
    }
};

WritingAidsController::WritingAidsController(const WritingAidsSettings &settings, QObject *parent)
    : QObject(parent), m_settings(settings), m_palette(WritingAidsPalette::standard()),
      m_pending(new QTimer(this)), m_worker(std::make_unique<Worker>()),
      m_hoverCard(std::make_unique<WritingAidHoverCard>())
{
    static std::atomic<quint64> identities = 0;
    m_identity = ++identities;
    m_pending->setSingleShot(true);
    connect(m_pending, &QTimer::timeout, this, &WritingAidsController::analyse);
}

WritingAidsController::~WritingAidsController()
{
    hideHoverCard();
    // The overlay callback captures `this`, so it must leave the layout before the controller
    // goes. If the view was destroyed first, the QPointer is already null.
    if (m_textView) {
        m_textView->layoutManager()->setWritingAidsOverlay({});
        m_textView->viewport()->removeEventFilter(this);
    }
}

static UserDefaults &defaultsOf(UserDefaults *defaults) { return defaults ? *defaults : UserDefaults::standard(); }

void WritingAidsController::setDefaults(UserDefaults *defaults)
{
    // Read before disconnecting, which makes the handle false. The new store is watched only if
    // the old one was.
    const bool observing = bool(m_defaultsObserver);
    disconnect(m_defaultsObserver);
    m_defaults = defaults;
    if (observing)
        m_defaultsObserver = connect(&defaultsOf(m_defaults), &UserDefaults::changed, this, [this] { refresh(); });
}

// The old view is stripped of filter, overlay and connections while m_textView still points to it.
// A null view only detaches, and refresh() then clears what is left.
void WritingAidsController::attach(EditorTextEdit *textView)
{
    if (textView == m_textView)
        return;
    hideHoverCard();
    if (m_textView) {
        m_textView->viewport()->removeEventFilter(this);
        m_textView->layoutManager()->setWritingAidsOverlay({});
        for (const QMetaObject::Connection &c : m_viewConnections)
            disconnect(c);
        m_viewConnections.clear();
        m_painted.clear();
    }
    m_textView = textView;
    if (textView) {
        // Without tracking, Qt sends mouse moves only while a button is down, so plain hovering
        // would not reach mouseMoved().
        textView->viewport()->setMouseTracking(true);
        textView->viewport()->installEventFilter(this);
        textView->layoutManager()->setWritingAidsOverlay(
            [this](QPainter &painter, TextRange characters, bool behind) { drawOverlay(painter, characters, behind); });
        // Painted ranges move with the text, as the layout's own attributes would.
        m_viewConnections.append(connect(textView, &EditorTextEdit::textDidChange, this,
                                         [this](TextRange range, qsizetype delta) { shiftPainted(range, delta); }));
    }
    if (!m_defaultsObserver)
        m_defaultsObserver = connect(&defaultsOf(m_defaults), &UserDefaults::changed, this, [this] { refresh(); });
    refresh();
}

void WritingAidsController::setEditing(bool editing)
{
    if (editing == m_isEditing)
        return;
    m_isEditing = editing;
    refresh();
}

// The view is tested first because the length test dereferences it. A text of exactly
// maximumLength still counts; one character more turns the aids off.
bool WritingAidsController::isActive() const
{
    return m_textView && m_isEditing && m_settings.isEnabled(defaultsOf(m_defaults))
           && WritingAidsWordLists::shared().isLoaded && m_textView->text().size() <= maximumLength;
}

void WritingAidsController::refresh()
{
    hideHoverCard();
    const UserDefaults &defaults = defaultsOf(m_defaults);
    const bool active = isActive();
    const WritingAidsOptions options = m_settings.options(defaults);
    const bool quotes = m_settings.includesQuotes(defaults);
    const bool rhythm = m_settings.rhythm(defaults);
    // A switch to active, or other options or quotes, needs a new analysis. A change of rhythm
    // alone affects only which tints paint() adds, so the marks at hand are repainted. With
    // nothing changed, the marks are left alone.
    if (active) {
        if (!m_lastActive || !m_lastOptions || options != *m_lastOptions || quotes != m_lastQuotes)
            schedule(0);
        else if (rhythm != m_lastRhythm)
            repaintAll();
    } else if (m_lastActive || !m_marks.isEmpty()) {
        clear();
    }
    m_lastActive = active;
    m_lastOptions = options;
    m_lastQuotes = quotes;
    m_lastRhythm = rhythm;
}

void WritingAidsController::schedule(double delaySeconds)
{
    // Starting a running timer restarts it, so steady typing keeps pushing the analysis back: 0.3
    // means 300 ms after the last edit. Zero still waits for the event loop.
    m_pending->start(delaySeconds <= 0 ? 0 : int(delaySeconds * 1000));
}

void WritingAidsController::textDidChange()
{
    // Outdates the answers under way: one asked for at generation 7 is dropped on delivery once
    // this is 8.
    ++m_generation;
    hideHoverCard();
    if (isActive() && m_textView->layoutManager()) {
        m_stale = true;
        const QString &text = m_textView->text();
        // The paragraph being typed in loses its marks at once, as they may no longer fit its
        // words. The other runs stay, moved by shiftPainted(), until the next result or repaint.
        const qsizetype caret = std::min(m_textView->selectedRange().location, text.size());
        const TextRange paragraph = TextLines::paragraphRange(text, TextRange{caret, 0});
        if (paragraph.length > 0)
            removePainted(paragraph);
        schedule(analysisDelay);
    } else if (!m_marks.isEmpty()) {
        clear();
    }
}

void WritingAidsController::analyse()
{
    if (!m_textView || !m_isEditing || !isActive())
        return;
    const UserDefaults &defaults = defaultsOf(m_defaults);
    Worker::Request request{m_textView->text(), m_settings.options(defaults), m_settings.includesQuotes(defaults),
                            extraExclusions};
    const quint64 generation = m_generation;
    ++m_analysesStarted;
    auto guard = Background::detail::makeGuard(this);
    m_worker->run(std::move(request), [guard, generation, this](WritingAids::Analysis analysis) {
        auto result = std::make_shared<WritingAids::Analysis>(std::move(analysis));
        Background::detail::deliver(guard, [this, generation, result] {
            if (m_generation == generation && isActive())
                apply(*result);
        });
    });
}

void WritingAidsController::analyseNow()
{
    if (!isActive() || !m_textView) {
        clear();
        return;
    }
    const UserDefaults &defaults = defaultsOf(m_defaults);
    const Worker::Request request{m_textView->text(), m_settings.options(defaults), m_settings.includesQuotes(defaults),
                                  extraExclusions};
    // Shares the cache with the queued runs, and waits on computeLock if one of them is computing.
    apply(Worker::compute(*m_worker->state, request));
}

void WritingAidsController::apply(const WritingAids::Analysis &analysis)
{
    m_marks = analysis.marks;
    m_sentences = analysis.sentences;
    // Must come before repaintAll(), which paints nothing while the marks are stale.
    m_stale = false;
    const WritingAidReadability readability = analysis.counts.readability();
    m_readability = readability;
    if (onReadability)
        onReadability(readability);
    repaintAll();
}

void WritingAidsController::clear()
{
    hideHoverCard();
    m_pending->stop();
    m_marks.clear();
    m_sentences.clear();
    m_paintedCaretSentence.reset();
    m_stale = true;
    // The callback hears of the loss once; a second clear() finds no readability and stays silent.
    if (m_readability) {
        m_readability.reset();
        if (onReadability)
            onReadability(std::nullopt);
    }
    if (m_textView) {
        m_painted.clear();
        m_textView->viewport()->setToolTip(QString());
        updateView();
    }
}

int WritingAidsController::blocksAnalysedLastRun() const { return m_worker->state->blocksAnalysed; }

bool WritingAidsController::eventFilter(QObject *watched, QEvent *event)
{
    // Only pointer events are asked about the view: while the view is being destroyed its
    // viewport still sends others, and the view is no longer one to ask.
    if ((event->type() == QEvent::MouseMove || event->type() == QEvent::Leave) && m_textView
        && watched == m_textView->viewport()) {
        if (event->type() == QEvent::MouseMove)
            mouseMoved(static_cast<QMouseEvent *>(event)->position());
        else if (event->type() == QEvent::Leave)
            mouseExited();
    }
    // The base returns false, so the viewport still handles the pointer events seen here.
    return QObject::eventFilter(watched, event);
}
