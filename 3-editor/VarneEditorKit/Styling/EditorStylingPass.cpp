#include "VarneEditorKit/Styling/EditorStylingPass.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"

#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Platform/MainQueue.h"
#include "Platform/TextLines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <malloc.h>

namespace {

// A group that starts where the parse starts takes in the front matter before it too.
TextRange groupFromTextStart(TextRange group, qsizetype parseStart)
{
    const qsizetype start = group.location == parseStart ? 0 : group.location;
    return {start, group.end() - start};
}

// The memory parses off the main thread left in the worker threads' heaps, given back once the
// editors rest: a trim walks every heap and hands back each free page, which a text still being
// edited would fault in again, so it waits until no pass or edit came for a while. `edited`
// only puts off a trim already waiting.
void trimHeapsAtRest(bool edited = false)
{
    static QPointer<QTimer> timer;
    if (!timer) {
        if (edited || !QCoreApplication::instance())
            return;
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(500);
        QObject::connect(timer, &QTimer::timeout, timer, [] { malloc_trim(0); });
    }
    if (!edited || timer->isActive())
        timer->start();
}

} // namespace

EditorStylingPass::EditorStylingPass(Hooks hooks, LongTexts longTexts, QObject *parent)
    : QObject(parent),
      m_hooks(std::move(hooks)),
      m_slices(longTexts.inSlices),
      m_uncachedLongParses(longTexts.parsedUncached)
{
}

EditorStylingPass::~EditorStylingPass()
{
    if (m_view && m_slices)
        m_view->viewport()->removeEventFilter(this);
}

void EditorStylingPass::attach(EditorTextEdit *view)
{
    m_view = view;
    // A long text's whole parse waits for the window's first page.
    if (m_slices)
        view->viewport()->installEventFilter(this);
}

bool EditorStylingPass::eventFilter(QObject *watched, QEvent *event)
{
    if (m_view && watched == m_view->viewport() && event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        if (std::exchange(m_parseAfterPaint, false)) {
            // The next turn: this paint finishes first.
            QPointer<EditorStylingPass> self(this);
            MainQueue::async(this, [self] {
                if (self)
                    self->parseForSlices();
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

std::optional<QList<MarkdownOutlineItem>> EditorStylingPass::outline(const QString &text) const
{
    if (!styledLast(text) || !renders())
        return std::nullopt;
    if (m_scope.isReady())
        return m_scope.outline();
    return m_slicedScope ? m_slicedScope->outline() : std::nullopt;
}

void EditorStylingPass::highlight(const QString &text, std::optional<TextRange> again)
{
    EditorTextEdit *view = m_view;
    if (!view)
        return;
    const qsizetype length = text.size();
    trimHeapsAtRest(true);
    const QVariant key = m_hooks.styleKey ? m_hooks.styleKey() : QVariant();
    // The view's record of what changed since the last styling, when it turned that very text
    // into this one.
    std::optional<IncrementalHighlightScope::KnownEdit> edit;
    if (lastHighlightedText) {
        if (const std::optional<EditorTextEdit::TextChange> change = view->changeSince(m_highlightRevision))
            edit = IncrementalHighlightScope::KnownEdit{*lastHighlightedText, change->location, change->oldLength,
                                                        change->newLength};
    }
    const bool unchanged = lastHighlightedText && IncrementalHighlightScope::sameText(*lastHighlightedText, text, edit)
                           && lastHighlightedStyle == key;
    if (unchanged && !again)
        return;

    const qsizetype parseStart = EditorStylingScope::parseStartOf(text);
    const bool renders = this->renders();
    const std::optional<QString> oldText = lastHighlightedStyle == key ? lastHighlightedText : std::nullopt;
    const bool opening = !lastHighlightedStyle;
    const bool newStyle = lastHighlightedText && lastHighlightedStyle && *lastHighlightedStyle != key;
    const bool longText = m_slices && length > EditorLayoutManager::longTextLength;
    m_notes.expectEdit(edit);
    if (!(unchanged && again))
        ++m_progressive; // a styling of the whole text under way is out of date

    // The stretch to restyle and, when the text is styled as Markdown, its parse.
    TextRange scope{0, length};
    std::optional<MarkdownNode> scopeTree;
    std::vector<TextRange> relinked; // uses of a link definition the edit changed
    bool progressive = false;
    bool afterEdit = false; // the blocks around an edit, which may be all there are
    bool followed = false;  // the sliced text's scope took the edit in
    if (unchanged && again) {
        if (!renders)
            return;
        if (std::optional<EditorStylingScope::Local> local = stretchAround(text, *again)) {
            scope = local->range;
            scopeTree = std::move(local->tree);
        }
    } else if (oldText && !renders) {
        // The blocks of the last parse no longer follow the text.
        m_scope.reset();
        if (const std::optional<TextRange> changed = IncrementalHighlightScope::changedRange(*oldText, text, edit))
            scope = TextLines::lineRange(text, *changed);
    } else if (oldText && longText && ((m_slicing && !m_scope.isReady()) || (edit && edit->newLength > largeEdit))) {
        // Typed while the text being opened is still styled in slices, or a change as large as
        // a document (a Replace All, a long paste): the edited group around the caret now, and
        // the whole text parsed off the main thread and styled in slices again.
        std::optional<TextRange> changed = IncrementalHighlightScope::changedRange(*oldText, text, edit);
        if (changed && changed->length > largeEdit) {
            const qsizetype caret = std::clamp<qsizetype>(view->selectedRange().location, 0, length);
            changed = TextRange{caret, 0};
        }
        if (changed) {
            std::optional<EditorStylingScope::Local> known;
            if (m_slicedScope && changed->length <= largeEdit)
                known = m_slicedScope->afterEdit(*oldText, text, parseStart, edit);
            followed = known.has_value();
            if (known) {
                scope = known->range;
                scopeTree = std::move(known->tree);
                relinked = std::move(known->alsoRestyle);
            } else {
                EditorStylingScope::Local local = EditorStylingScope::around(text, *changed, parseStart,
                                                                             guessFor(text, parseStart, edit));
                scope = groupFromTextStart(local.range, parseStart);
                scopeTree = std::move(local.tree);
            }
            progressive = true;
            m_slicesRestyle = true;
            m_scope.reset();
        }
    } else if (oldText) {
        if (std::optional<EditorStylingScope::Local> local = m_scope.afterEdit(*oldText, text, parseStart, edit)) {
            afterEdit = true;
            scope = local->range;
            scopeTree = std::move(local->tree);
            relinked = std::move(local->alsoRestyle);
        }
    } else if (opening && renders && longText) {
        // A long document opens with its first page styled; the whole text is parsed off the
        // main thread and styled in slices after the window shows.
        EditorStylingScope::Local first = EditorStylingScope::opening(text, parseStart, progressivePage);
        scope = {0, first.range.end()};
        scopeTree = std::move(first.tree);
        progressive = true;
        m_slicesRestyle = false;
    } else if (newStyle && renders && longText) {
        // A new style for a long text (a mode, a text size): the blocks the view shows now, the
        // rest in slices after a whole parse off the main thread, as when it opened. A smaller
        // text shows more of it: as much again below is styled with it.
        if (!styledLast(text))
            m_scope.reset();
        const TextRange shown = EditorViewGeometry::shownText(*view);
        const TextRange wanted{shown.location, std::min(2 * shown.length, length - shown.location)};
        if (std::optional<EditorStylingScope::Local> local = stretchAround(text, wanted)) {
            scope = local->range;
            scopeTree = std::move(local->tree);
            progressive = true;
            m_slicesRestyle = false;
            // Keys typed meanwhile take the road of a text being styled in slices.
            m_scope.reset();
        }
    }
    if (!followed && !(unchanged && again))
        m_slicedScope.reset();
    lastHighlightedText = text;
    lastHighlightedStyle = key;
    m_highlightRevision = view->revision();

    TextRange invalid = scope;
    AttributeStore &store = view->attributes();
    // A keystroke restyles the blocks around it, most of them as they were: only the characters
    // whose attributes changed are laid out and drawn again.
    // (A whole or sliced styling is laid out whole anyway; a key typed meanwhile restyles only
    // the group around it, compared as any key's.)
    const bool keyInSlices = progressive && oldText && !opening;
    const bool compares = (!progressive || keyInSlices) && (scope.length < length || afterEdit);
    const std::optional<AttributeStore::Snapshot> before =
        compares ? std::optional(store.snapshot(scope)) : std::nullopt;
    auto layoutReport = std::exchange(store.onChange, nullptr);
    store.beginEditing();
    const BlockTypography::Result result = restyle(text, scope, scopeTree ? &*scopeTree : nullptr, invalid);
    if (result.restyleRange && *result.restyleRange != scope && !progressive) {
        // The footnote numbering changed: numbers drawn outside the scope are drawn again.
        invalid = invalid.united(*result.restyleRange);
        restyle(text, *result.restyleRange, nullptr, invalid);
    }
    for (const TextRange &use : relinked) {
        if (std::optional<EditorStylingScope::Local> local = stretchAround(text, use)) {
            restyle(text, local->range, &local->tree, invalid);
            invalid = invalid.united(local->range);
        }
    }
    if (m_hooks.groupStyled)
        m_hooks.groupStyled();
    store.endEditing();
    store.onChange = std::move(layoutReport);
    m_lastStyled = invalid;
    std::optional<TextRange> changed = invalid;
    if (before && invalid == before->range)
        changed = store.changedSince(*before);

    if (m_hooks.styled)
        m_hooks.styled(text);
    if (changed) {
        view->layoutManager()->invalidateCharacters(*changed);
        emit view->attributesDidChange(*changed, 0); // styled with the report off: find rechecks its matches
    }
    if (progressive)
        styleInSlices();
}

std::optional<EditorStylingScope::Local> EditorStylingPass::stretchAround(const QString &text, TextRange range)
{
    if (std::optional<EditorStylingScope::Local> local = m_scope.blocksAround(text, range))
        return local;
    if (!m_slices || text.size() <= EditorLayoutManager::longTextLength)
        return std::nullopt;
    // The whole parse is not ready yet (a long text still styled in slices): the group around
    // the stretch, not a restyle of the whole text for each picture that arrives.
    const qsizetype parseStart = EditorStylingScope::parseStartOf(text);
    EditorStylingScope::Local local =
        EditorStylingScope::around(text, range, parseStart, guessFor(text, parseStart, std::nullopt));
    local.range = groupFromTextStart(local.range, parseStart);
    return local;
}

EditorStylingScope::Local EditorStylingPass::blocksAround(const QString &text, TextRange range)
{
    std::optional<EditorStylingScope::Local> local;
    if (styledLast(text))
        local = m_scope.blocksAround(text, range);
    if (!local) {
        const qsizetype parseStart = EditorStylingScope::parseStartOf(text);
        local = EditorStylingScope::around(text, range, parseStart, guessFor(text, parseStart, std::nullopt));
    }
    return std::move(*local);
}

BlockTypography::Result EditorStylingPass::restyle(const QString &text, TextRange range, const MarkdownNode *tree,
                                                   TextRange &invalid)
{
    const qsizetype length = text.size();
    MarkdownNode parsed;
    if (!tree && renders()) {
        // The front matter is not Markdown (its "---" is no rule, its last line no heading): the
        // parse starts after it.
        const qsizetype parseStart = EditorStylingScope::parseStartOf(text);
        TextRange parse = range;
        if (range.location < parseStart)
            parse = {parseStart, std::max<qsizetype>(range.end() - parseStart, 0)};
        const auto parseOf = [uncached = m_uncachedLongParses](const QString &part) {
            return uncached && part.size() > EditorLayoutManager::longTextLength ? VarneMarkdown::parseUncached(part)
                                                                                  : VarneMarkdown::parse(part);
        };
        parsed = parse.length == length ? parseOf(text)
                                        : parseOf(text.mid(parse.location, parse.length)).shifted(parse.location);
        if (parse.location == parseStart && parse.end() == length) {
            m_scope.rebuild(text, parsed, parseStart);
            m_slicing = false;
        } else {
            m_scope.reset();
        }
        tree = &parsed;
    }
    return m_hooks.style(text, range, tree, invalid);
}

const EditorStylingScope &EditorStylingPass::guessFor(const QString &text, qsizetype parseStart,
                                                      const std::optional<IncrementalHighlightScope::KnownEdit> &edit)
{
    // Each key typed while a long text is styled in slices would otherwise read the whole text
    // for its definitions: they follow the edit from the lines it touched.
    const quint64 revision = m_view ? m_view->revision() : 0;
    if (m_guess && m_guessRevision == revision)
        return *m_guess;
    const bool follows = m_guess && edit && m_guessRevision == m_highlightRevision && lastHighlightedText
                         && m_guess->followGuess(*lastHighlightedText, text, *edit, parseStart);
    if (!follows)
        m_guess = EditorStylingScope::guessed(text, parseStart);
    m_guessRevision = revision;
    return *m_guess;
}

// MARK: - Slices

void EditorStylingPass::styleInSlices()
{
    m_slicing = true;
    QPointer<EditorStylingPass> self(this);
    // After the first paint, so the window shows first; one whole parse at a time, of the
    // latest text, while the writer types.
    MainQueue::after(m_parsing ? 0 : 50, this, [self] {
        if (!self)
            return;
        // A window being opened shows its first page before the whole parse takes a core; one
        // that is not drawn for a while (off screen, minimized) is parsed all the same.
        if (!self->m_painted && self->m_view && self->m_view->isVisible()) {
            self->m_parseAfterPaint = true;
            MainQueue::after(1000, self, [self] {
                if (self && std::exchange(self->m_parseAfterPaint, false))
                    self->parseForSlices();
            });
            return;
        }
        self->parseForSlices();
    });
}

void EditorStylingPass::parseForSlices()
{
    if (m_parsing || !m_slicing || !lastHighlightedText)
        return;
    m_parsing = true;
    const quint64 generation = m_progressive;
    const QString text = *lastHighlightedText;
    const qsizetype parseStart = EditorStylingScope::parseStartOf(text);
    QPointer<EditorStylingPass> self(this);
    struct Parsed {
        MarkdownNode tree;
        EditorStylingScope scope;
    };
    Background::run(
        [shared = text, parseStart]() mutable {
            // A copy of its own, made here: while the view's text is shared, each key the writer
            // types meanwhile would copy that text whole to edit it.
            const QString own(shared.constData(), shared.size());
            shared = QString();
            Parsed parsed;
            parsed.tree = parseStart == 0 ? VarneMarkdown::parseUncached(own)
                                          : VarneMarkdown::parseUncached(own.mid(parseStart)).shifted(parseStart);
            // What later edits need of the whole parse, taken now: the slices can then let each
            // part of the tree go once it is styled.
            parsed.scope.rebuild(own, parsed.tree, parseStart);
            return parsed;
        },
        this, [self, generation, parseStart](Parsed parsed) {
            if (!self)
                return;
            self->m_parsing = false;
            if (self->m_progressive != generation || !self->lastHighlightedText) {
                // The text changed meanwhile: parse the latest one. The stale tree (millions of
                // nodes for a long line) is let go off the main thread, which a key waits for.
                QThreadPool::globalInstance()->start(
                    [stale = std::make_shared<Parsed>(std::move(parsed))]() mutable { stale.reset(); });
                self->parseForSlices();
                return;
            }
            // Unchanged since the parse began: the text last styled is the one parsed.
            auto state = std::make_shared<SliceState>();
            state->compares = self->m_slicesRestyle;
            state->text = *self->lastHighlightedText;
            state->parseStart = parseStart;
            state->tree = std::move(parsed.tree);
            state->scope = std::move(parsed.scope);
            self->m_slicedScope = state->scope;
            state->order.reserve(std::size_t(state->tree.children.size()));
            for (qsizetype i = 0; i < state->tree.children.size(); ++i)
                state->order.push_back(i);
            std::stable_sort(state->order.begin(), state->order.end(), [&](qsizetype a, qsizetype b) {
                return state->tree.children[a].range.location < state->tree.children[b].range.location;
            });
            self->styleSlice(state, generation);
        });
}

void EditorStylingPass::styleSlice(const std::shared_ptr<SliceState> &state, quint64 generation)
{
    EditorTextEdit *view = m_view;
    if (!view || m_progressive != generation || !lastHighlightedText
        || lastHighlightedText->constData() != state->text.constData())
        return;
    const QString &text = state->text;
    const auto lineStart = [&](qsizetype at) { return QStringView(text).first(at).lastIndexOf(u'\n') + 1; };
    QElapsedTimer clock;
    clock.start();
    AttributeStore &store = view->attributes();
    TextRange invalid{0, 0};
    auto layoutReport = std::exchange(store.onChange, nullptr);
    store.beginEditing();
    const std::size_t count = state->order.size();
    const auto isLong = [](const MarkdownNode &block) {
        return block.is(MarkdownNode::Type::paragraph) && block.range.length > EditorStylingScope::longParagraph;
    };
    // Restyles one stretch; a text styled before (a large edit styled anew) has laid out again
    // only the characters whose attributes changed, not every line the slices pass over.
    const auto styleStretch = [&](TextRange range, const MarkdownNode &tree) {
        std::optional<AttributeStore::Snapshot> before;
        if (state->compares)
            before = store.snapshot(range);
        TextRange reach = range;
        restyle(text, range, &tree, reach);
        std::optional<TextRange> changed = reach;
        if (before && reach == range)
            changed = store.changedSince(*before);
        if (changed)
            invalid = invalid.length == 0 ? *changed : invalid.united(*changed);
    };
    while (state->next < count && clock.elapsed() < 10) {
        if (const MarkdownNode &block = state->tree.children[state->order[state->next]]; isLong(block)) {
            // A long paragraph part by part, each parsed on its own as an edit in it is.
            const qsizetype start = lineStart(block.range.location);
            const qsizetype end = state->next + 1 < count
                                      ? lineStart(state->tree.children[state->order[state->next + 1]].range.location)
                                      : text.size();
            const TextRange paragraph{start, std::max(end, block.range.end()) - start};
            const std::optional<EditorStylingScope::Local> part =
                state->scope.longParagraphPart(text, paragraph, std::max(state->partFrom, start));
            if (part)
                styleStretch(part->range, part->tree);
            if (!part || part->range.end() >= paragraph.end()) {
                state->tree.children[state->order[state->next]] = MarkdownNode();
                ++state->next;
                state->partFrom = -1;
            } else {
                state->partFrom = part->range.end();
            }
            continue;
        }
        // Whole top-level blocks, about 16 KB at a time.
        const std::size_t first = state->next;
        const qsizetype start = first == 0 ? 0 : lineStart(state->tree.children[state->order[first]].range.location);
        std::size_t last = first;
        qsizetype end = text.size();
        MarkdownNode::Children children;
        while (last < count) {
            const MarkdownNode &child = state->tree.children[state->order[last]];
            const qsizetype childStart = lineStart(child.range.location);
            if (last > first && (childStart - start > 16 * 1024 || isLong(child))) {
                end = childStart;
                break;
            }
            children.append(child);
            // The stretch holds the block now; once it is styled the block's nodes go.
            state->tree.children[state->order[last]] = MarkdownNode();
            ++last;
        }
        state->next = last;
        const TextRange range{start, end - start};
        const MarkdownNode stretch(MarkdownNode::Kind(MarkdownNode::Type::document), QString(), range, std::move(children));
        styleStretch(range, stretch);
    }
    store.endEditing();
    store.onChange = std::move(layoutReport);
    if (invalid.length > 0) {
        view->layoutManager()->invalidateCharacters(invalid);
        emit view->attributesDidChange(invalid, 0);
    }
    if (state->next < count) {
        QPointer<EditorStylingPass> self(this);
        MainQueue::async(this, [self, state, generation] {
            if (self)
                self->styleSlice(state, generation);
        });
        return;
    }
    // Every block styled from the whole parse: later edits restyle locally.
    m_slicing = false;
    m_guess.reset();
    m_slicedScope.reset();
    m_scope = std::move(state->scope);
    if (m_hooks.slicedThrough)
        m_hooks.slicedThrough();
    state->tree = {};
    trimHeapsAtRest();
}
