// WritingTextView: what the pointer does over links, mentions, footnotes and task boxes.

#include "VarneEditorKit/WritingView/WritingTextView.h"

#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"
#include "VarneEditorKit/TextView/TaskBoxes.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QTimer>

#include <cmath>

namespace Key = TextAttributeKey;

// What hitCharacter hands to the lookups for links, mentions and footnote references: the chosen
// character's text offset, with the tested point already converted, so a caller can read
// attributes at that offset directly.
struct WritingTextView::Hit {
    qsizetype character = 0;
    QPointF container; // the point in container coordinates
};

// The character whose glyph is nearest the point, when its box grown by (dx, dy) holds it.
std::optional<WritingTextView::Hit> WritingTextView::hitCharacter(QPointF point, double dx, double dy) const
{
    const EditorLayoutManager *layout = layoutManager();
    const qsizetype length = text().size();
    // Attributes are looked up by text offset, so nothing is hit while their length differs from
    // the text's; the callers then treat the point as over plain space.
    if (!layout || length == 0 || attributes().length() != length)
        return std::nullopt;
    const QPointF q = EditorViewGeometry::toContainer(*this, point);
    const qsizetype nearest = layout->hitTest(q + layout->containerOrigin(), Qt::FuzzyHit);
    // The insertion point nearest the point lies between two glyphs; of those the one that takes
    // room and whose box is nearer counts (hidden markers have no width).
    std::optional<qsizetype> best;
    double bestDistance = 0;
    for (const qsizetype c : {nearest, nearest - 1}) {
        // A line end draws nothing: a point past a line's last glyph is nearest that glyph.
        if (c < 0 || c >= length || text().at(c) == u'\n')
            continue;
        const QRectF box = layout->boundingRect({c, 1});
        if (box.width() <= 0 && box.height() <= 0)
            continue;
        const double horizontal = std::max({box.left() - q.x(), q.x() - box.right(), 0.0});
        const double vertical = std::max({box.top() - q.y(), q.y() - box.bottom(), 0.0});
        // Distance is zero inside a box. With boxes spanning x 0–10 and 10–20 and a point at x 8,
        // insertion point 1 is nearest: character 1 is 2 away, character 0 is 0 away, so character
        // 0 wins. The extra 0.001 makes a zero-width marker lose a tie against a glyph that takes
        // room.
        const double distance = std::hypot(horizontal, vertical) + (box.width() > 0 ? 0 : 0.001);
        if (!best || distance < bestDistance) {
            best = c;
            bestDistance = distance;
        }
    }
    // Fuzzy hit testing finds some character however far off the point is, so this check is what
    // rejects empty space. With zero margins, as the click handlers use, a zero-width box holds no
    // point.
    if (!best || !layout->boundingRect({*best, 1}).adjusted(-dx, -dy, dx, dy).contains(q))
        return std::nullopt;
    return Hit{*best, q};
}

// The attribute may hold a QUrl, returned as it is, or a string, which must parse strictly into a
// valid, non-empty URL. Any other value counts as no link here, though a plain click still passes
// the raw value to the host.
std::optional<QUrl> WritingTextView::link(QPointF point) const
{
    const std::optional<Hit> hit = hitCharacter(point, 2, 2);
    if (!hit)
        return std::nullopt;
    const QVariant value = attributes().attribute(AttributeKey::link, hit->character);
    if (value.metaType() == QMetaType::fromType<QUrl>())
        return value.toUrl();
    if (value.metaType() == QMetaType::fromType<QString>()) {
        const QUrl url(value.toString(), QUrl::StrictMode);
        if (url.isValid() && !url.isEmpty())
            return url;
    }
    return std::nullopt;
}

// Mentions are known to the host alone, so it is asked about the character that was hit. `index`
// is written only when a mention is found; callers must not read it otherwise.
std::optional<std::pair<QUrl, QRectF>> WritingTextView::mention(QPointF point, qsizetype *index) const
{
    if (!m_delegate)
        return std::nullopt;
    const std::optional<Hit> hit = hitCharacter(point, 1, 2);
    if (!hit)
        return std::nullopt;
    const std::optional<Mention> found = m_delegate->mentionAt(hit->character);
    // The range comes from the host, so it is checked against the current text before the layout
    // is asked for its box.
    if (!found || found->range.location < 0 || found->range.end() > text().size())
        return std::nullopt;
    if (index)
        *index = hit->character;
    return std::pair(found->url, EditorViewGeometry::toViewport(*this, layoutManager()->boundingRect(found->range)));
}

std::optional<QUrl> WritingTextView::linkOrMention(QPointF point) const
{
    if (std::optional<QUrl> address = link(point))
        return address;
    if (const auto found = mention(point))
        return found->first;
    return std::nullopt;
}

std::optional<QString> WritingTextView::footnoteLabel(QPointF point) const
{
    const std::optional<Hit> hit = hitCharacter(point, 2, 3);
    if (!hit)
        return std::nullopt;
    const std::optional<QString> label = attributes().string(Key::varneFootnoteLabel, hit->character);
    if (!label || label->isEmpty())
        return std::nullopt;
    return label;
}

// Searches the whole text for a run with this label and stops at the first match, whose frame is
// the answer. The callback returns true to go on and false to stop.
std::optional<QRectF> WritingTextView::footnoteFrame(const QString &label) const
{
    const EditorLayoutManager *layout = layoutManager();
    if (!layout || text().isEmpty())
        return std::nullopt;
    std::optional<QRectF> frame;
    attributes().enumerateAttribute(Key::varneFootnoteLabel, {0, attributes().length()},
                                    [&](const QVariant &value, TextRange run) {
        if (value.metaType() != QMetaType::fromType<QString>() || value.toString() != label)
            return true;
        frame = EditorViewGeometry::toViewport(*this, layout->boundingRect(run));
        return false;
    });
    return frame;
}

// A note's label is drawn in the margin rather than being a character of the text, so hitCharacter
// cannot find it. Each labelled run's margin box is computed and tested against the point instead.
std::optional<QString> WritingTextView::footnoteNoteLabel(QPointF point) const
{
    const EditorLayoutManager *layout = layoutManager();
    if (!layout || text().isEmpty())
        return std::nullopt;
    const QPointF q = EditorViewGeometry::toContainer(*this, point);
    std::optional<QString> answer;
    attributes().enumerateAttribute(Key::varneFootnoteNoteLabel, {0, attributes().length()},
                                    [&](const QVariant &value, TextRange run) {
        if (value.metaType() != QMetaType::fromType<QString>())
            return true;
        // The drawn glyph is needed to work out the label's box; a run without one shows nothing
        // to click.
        const std::optional<QString> drawn = attributes().string(Key::varneListGlyph, run.location);
        if (!drawn)
            return true;
        const std::optional<QRectF> box = TaskBoxes::marginLabelRect(*this, run.location, *drawn);
        if (!box || !box->adjusted(-4, -3, 4, 3).contains(q))
            return true;
        answer = value.toString();
        return false;
    });
    return answer;
}

// Measures the run carrying the link attribute, so the host gets the whole link's frame and not
// one character's. Unlike hitCharacter it sets no distance limit, so it suits points already known
// to be on a link. A mention without that attribute gives none, and the hover then falls back to
// mention().
std::optional<std::pair<QRectF, qsizetype>> WritingTextView::linkFrame(QPointF point) const
{
    const EditorLayoutManager *layout = layoutManager();
    if (!layout || text().isEmpty())
        return std::nullopt;
    const QPointF q = EditorViewGeometry::toContainer(*this, point);
    qsizetype c = layout->hitTest(q + layout->containerOrigin(), Qt::FuzzyHit);
    // The character under the point, not the insertion point after it.
    if (c > 0 && layout->boundingRect({c - 1, 1}).right() >= q.x() && layout->boundingRect({c - 1, 1}).left() <= q.x())
        --c;
    if (c < 0 || c >= text().size())
        return std::nullopt;
    TextRange run;
    const QVariant value = attributes().attribute(AttributeKey::link, c, &run, {0, attributes().length()});
    if (!value.isValid())
        return std::nullopt;
    return std::pair(EditorViewGeometry::toViewport(*this, layout->boundingRect(run)), c);
}

// MARK: - Hover

bool WritingTextView::isUnderPointer(QPointF globalPoint) const
{
    const QWidget *top = window();
    if (!top)
        return true;
    const QWidget *hit = top->childAt(top->mapFromGlobal(globalPoint.toPoint()));
    // Another widget lying over the text makes this false. No child at the point counts as under
    // the pointer, as do the view itself and its descendants, such as the viewport.
    return !hit || hit == this || isAncestorOf(hit);
}

// The remembered address changes as soon as the pointer enters a link, while the report waits for
// the delay. Leaving is reported at once, even if the entry never was.
void WritingTextView::pointerMoved(QPointF point, bool underPointer)
{
    if (!underPointer) {
        viewport()->setCursor(Qt::ArrowCursor);
        if (m_hoveredURL) {
            m_hoverWork = 0;
            m_hoveredURL.reset();
            if (followsLinkHover())
                m_delegate->linkHovered(std::nullopt, QRectF(), 0);
        }
        trackFootnoteHover(std::nullopt);
        return;
    }
    viewport()->setCursor(Qt::IBeamCursor);
    trackFootnoteHover(point);
    if (!followsLinkHover())
        return;
    const std::optional<QUrl> address = linkOrMention(point);
    // Moving within one link neither restarts the delay nor updates the captured point, so the
    // report describes the place where the pointer entered.
    if (address == m_hoveredURL)
        return;
    m_hoveredURL = address;
    m_hoverWork = 0;
    if (!address) {
        m_delegate->linkHovered(std::nullopt, QRectF(), 0);
        return;
    }
    // Tickets tell a stale report from the current one. Enter a link (ticket 1), leave (pending
    // 0), enter it again (ticket 2): when the first work runs, the address matches but 2 is not 1,
    // so it does nothing. Counting starts at 1, which keeps 0 free for "none pending".
    const quint64 ticket = ++m_tickets;
    m_hoverWork = ticket;
    auto work = [self = QPointer<WritingTextView>(this), ticket, url = *address, point] {
        // The view, its host or the hovered address may have changed during the delay, so
        // everything is checked again before the host is told.
        if (!self || self->m_hoverWork != ticket || self->m_hoveredURL != url || !self->followsLinkHover())
            return;
        self->m_hoverWork = 0;
        if (const auto frame = self->linkFrame(point)) {
            self->m_delegate->linkHovered(url, frame->first, frame->second);
            return;
        }
        qsizetype index = 0;
        if (const auto found = self->mention(point, &index))
            self->m_delegate->linkHovered(found->first, found->second, index);
    };
    scheduleHover(std::move(work));
}

void WritingTextView::scheduleHover(std::function<void()> work)
{
    // The view is passed as context on both roads; QTimer drops the call if the view is destroyed
    // first. Without a scheduler the wait is 0.45 × 1000 = 450 ms.
    if (m_hoverScheduler)
        m_hoverScheduler(hoverDelay, this, std::move(work));
    else
        QTimer::singleShot(int(std::lround(hoverDelay * 1000)), this, std::move(work));
}

// Clears the pending ticket first, so a report still waiting cannot arrive after the end of the
// hover. The end is sent even when no link was hovered.
void WritingTextView::pointerExited()
{
    m_hoverWork = 0;
    m_hoveredURL.reset();
    if (followsLinkHover())
        m_delegate->linkHovered(std::nullopt, QRectF(), 0);
    trackFootnoteHover(std::nullopt);
}

// Follows the same ticket scheme as links, with its own pending slot but the shared counter. No
// point means the pointer is gone, which ends the hover like a point off every reference.
void WritingTextView::trackFootnoteHover(std::optional<QPointF> point)
{
    if (!followsFootnoteHover())
        return;
    const std::optional<QString> label = point ? footnoteLabel(*point) : std::nullopt;
    if (label == m_hoveredFootnote)
        return;
    if (!label) {
        m_hoveredFootnote.reset();
        m_footnoteHoverWork = 0;
        m_delegate->footnoteHovered(std::nullopt, QRectF());
        return;
    }
    m_hoveredFootnote = label;
    const quint64 ticket = ++m_tickets;
    m_footnoteHoverWork = ticket;
    auto work = [self = QPointer<WritingTextView>(this), ticket, label = *label] {
        if (!self || self->m_footnoteHoverWork != ticket || self->m_hoveredFootnote != label
            || !self->followsFootnoteHover())
            return;
        self->m_footnoteHoverWork = 0;
        if (const std::optional<QRectF> frame = self->footnoteFrame(label))
            self->m_delegate->footnoteHovered(label, *frame);
    };
    scheduleHover(std::move(work));
}

void WritingTextView::mouseMoveEvent(QMouseEvent *event)
{
    const QScopedValueRollback handling(m_handlingMouse, true);
    const bool under = isUnderPointer(event->globalPosition());
    if (under)
        EditorInputTextEdit::mouseMoveEvent(event);
    // While a button is held the hover state stays as it was, so dragging a selection across links
    // starts no reports.
    if (event->buttons() == Qt::NoButton)
        pointerMoved(event->position(), under);
}

bool WritingTextView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Leave)
        pointerExited();
    return EditorInputTextEdit::viewportEvent(event);
}

// MARK: - Clicks

bool WritingTextView::offerClick(QMouseEvent *event, int clickCount)
{
    if (!m_delegate)
        return false;
    const QPointF p = event->position();
    // The order decides who gets the click: task box, footnote reference, footnote note,
    // double-clicked character, then Ctrl-click on a link. An offer the host declines falls
    // through to the next.
    if (const std::optional<qsizetype> task = TaskBoxes::taskCheckboxLocation(*this, p);
        task && m_delegate->taskClicked(*task))
        return true;
    if (const std::optional<QString> label = footnoteLabel(p); label && m_delegate->footnoteClicked(*label))
        return true;
    if (const std::optional<QString> label = footnoteNoteLabel(p); label && m_delegate->footnoteNoteClicked(*label))
        return true;
    if (clickCount > 1 && layoutManager()) {
        const qsizetype index = cursorForPosition(p.toPoint()).position();
        // The cursor position lies between two characters, so the one after it is offered first,
        // then the one before; at position 0 there is none before.
        for (const qsizetype at : {index, index - 1}) {
            if (at >= 0 && m_delegate->characterDoubleClicked(at, p))
                return true;
        }
    }
    if (event->modifiers() & Qt::ControlModifier) {
        if (const std::optional<QUrl> address = linkOrMention(p); address && m_delegate->followLink(*address))
            return true;
    }
    return false;
}

void WritingTextView::mousePressEvent(QMouseEvent *event)
{
    const QScopedValueRollback handling(m_handlingMouse, true);
    m_pressedLink.reset();
    if (event->button() == Qt::LeftButton && offerClick(event, 1)) {
        event->accept();
        return;
    }
    // The base class places the caret only after the host has declined the click, so a consumed
    // click leaves caret and selection alone.
    EditorInputTextEdit::mousePressEvent(event);
    // Any modifier but the keypad's makes the click something other than plain, and no link is
    // remembered for the release.
    if (event->button() == Qt::LeftButton && !(event->modifiers() & ~Qt::KeypadModifier) && m_delegate) {
        if (const std::optional<Hit> hit = hitCharacter(event->position(), 0, 0)) {
            const QVariant value = attributes().attribute(AttributeKey::link, hit->character);
            if (value.isValid())
                m_pressedLink = value;
        }
    }
}

void WritingTextView::mouseReleaseEvent(QMouseEvent *event)
{
    const QScopedValueRollback handling(m_handlingMouse, true);
    // Taken and cleared before anything else, so a press counts for one release at most, whichever
    // button that is.
    const std::optional<QVariant> pressed = std::exchange(m_pressedLink, std::nullopt);
    EditorInputTextEdit::mouseReleaseEvent(event);
    // A click that stays on the link it began on, without selecting, follows it.
    if (!pressed || event->button() != Qt::LeftButton || selectedRange().length > 0 || !m_delegate)
        return;
    const std::optional<Hit> hit = hitCharacter(event->position(), 0, 0);
    // Values are compared, not offsets: the pointer may move along the link between press and
    // release and still click it.
    if (hit && attributes().attribute(AttributeKey::link, hit->character) == *pressed)
        m_delegate->linkClicked(*pressed);
}

// Qt sends press and release before the double click, so the host has already been offered the
// first click on its own when this one arrives.
void WritingTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QScopedValueRollback handling(m_handlingMouse, true);
    if (event->button() == Qt::LeftButton && offerClick(event, 2)) {
        event->accept();
        return;
    }
    EditorInputTextEdit::mouseDoubleClickEvent(event);
}
