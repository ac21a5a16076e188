/*
 * Hides section bodies by setting an attribute on their characters, which hidesGlyph() reads back.
 * m_folded says what is folded, by index and title; m_painted says where the attribute was last
 * set. Folding and unfolding change m_folded and then call reapply(), which finds those sections
 * in the current outline and moves the attribute. adjust() and unfoldIfEdited() leave things as
 * they are while m_painted is empty. drawMarkers() records the pills it lays out, and markerHit()
 * tests points against that record.
 */
#include "VarneEditorKit/TextView/EditorFolding.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"

#include "VarneCore/Editing/ProseExclusions.h"

#include "Themes/Appearance.h"
#include "Themes/PlatformFonts.h"

#include "Platform/FontPoints.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

QColor secondaryLabel(const QObject *object)
{
    return AppearanceScope::effective(object) == Appearance::dark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 128);
}

} // namespace

EditorFolding::EditorFolding(EditorTextEdit *editor) : QObject(editor), m_editor(editor)
{
    // The painted bodies move with the text, as their attribute does, so a key outside the folds
    // finds them where they are without reading the whole store.
    connect(editor, &EditorTextEdit::textDidChange, this, [this](TextRange range, qsizetype delta) {
        // `range` is counted after the edit, so taking off `delta` gives its old end. Inserting 3
        // characters at 10 gives range 10 to 13 and old end 10, and a body at 20 moves to 23.
        const qsizetype oldEnd = range.end() - delta;
        for (TextRange &body : m_painted) {
            if (body.location >= oldEnd)
                body.location += delta;
            else if (body.end() >= range.location)
                m_paintedKnown = false; // the edit reaches into or onto it
        }
    });
}

const QList<MarkdownSection> &EditorFolding::sections()
{
    if (!m_editor) {
        m_sections.clear();
        m_sectionsRevision.reset();
        return m_sections;
    }
    if (m_sectionsRevision == m_editor->revision())
        return m_sections;
    const QString &text = m_editor->text();
    std::optional<QList<MarkdownOutlineItem>> items = outline ? outline(text) : std::nullopt;
    if (!items) {
        // The outline's headings: those after the front matter.
        const std::optional<TextRange> front = ProseExclusions::frontmatterRange(text);
        // The headings are read from the text behind the front matter; `start` goes along so that
        // positions can count from the whole text's beginning.
        const qsizetype start = front ? std::min(front->end(), text.size()) : 0;
        items = MarkdownOutline::items(start ? text.sliced(start) : text, start);
    }
    m_sections = MarkdownSections::sections(*items, text);
    m_sectionsRevision = m_editor->revision();
    return m_sections;
}

std::optional<MarkdownSection> EditorFolding::sectionAt(std::optional<qsizetype> location)
{
    if (!m_editor)
        return std::nullopt;
    return MarkdownSections::section(location.value_or(m_editor->selectedRange().location), sections());
}

bool EditorFolding::foldSection(std::optional<qsizetype> location)
{
    const auto section = sectionAt(location);
    if (!section || !section->isFoldable() || isFolded(*section))
        return false;
    m_folded.append({section->index, section->title});
    // The caret leaves for the heading's end before the body is hidden, or it could stand in
    // invisible text.
    m_editor->setSelectedRange({section->heading.end(), 0});
    reapply();
    return true;
}

bool EditorFolding::unfoldSection(std::optional<qsizetype> location)
{
    const auto section = sectionAt(location);
    if (!section)
        return false;
    const qsizetype i = m_folded.indexOf(Identity{section->index, section->title});
    if (i < 0)
        return false;
    m_folded.removeAt(i);
    reapply();
    return true;
}

bool EditorFolding::toggleSection(std::optional<qsizetype> location)
{
    // A successful unfold ends the expression, so the section is not folded again at once.
    return unfoldSection(location) || foldSection(location);
}

void EditorFolding::unfoldAll()
{
    if (m_folded.isEmpty())
        return;
    m_folded.clear();
    reapply();
}

bool EditorFolding::isFolded(const MarkdownSection &section) const
{
    return m_folded.contains(Identity{section.index, section.title});
}

// Finds the sections for the stored identities and rewrites m_folded to match, so a call can
// change it. An identity is first sought by index, then by title; a renamed heading with the same
// index stays folded and takes its new title. One with no section, or with a section that cannot
// fold, is dropped.
QList<MarkdownSection> EditorFolding::foldedSections()
{
    if (!m_editor || m_folded.isEmpty())
        return {};
    const QList<MarkdownSection> &sections = this->sections();
    QList<MarkdownSection> answer;
    QList<Identity> kept;
    // Keeps two identities from claiming the same section.
    auto taken = [&](const MarkdownSection &section) { return answer.contains(section); };
    for (const Identity &identity : std::as_const(m_folded)) {
        auto chosen = std::find_if(sections.begin(), sections.end(), [&](const MarkdownSection &s) {
            return s.index == identity.index && !taken(s);
        });
        if (chosen == sections.end()) {
            chosen = std::find_if(sections.begin(), sections.end(), [&](const MarkdownSection &s) {
                return s.title == identity.title && !taken(s);
            });
        }
        if (chosen == sections.end() || !chosen->isFoldable())
            continue;
        answer.append(*chosen);
        kept.append({chosen->index, chosen->title});
    }
    m_folded = kept;
    return answer;
}

void EditorFolding::reapply()
{
    // With no folds left but m_painted filled, the work goes on, as the attribute still has to
    // come off.
    if (!m_editor || (m_folded.isEmpty() && m_painted.isEmpty()))
        return;
    const qsizetype length = m_editor->text().size();
    QList<TextRange> bodies;
    for (const MarkdownSection &section : foldedSections()) {
        if (section.body.length > 0 && section.body.end() <= length)
            bodies.append(section.body);
    }

    AttributeStore &storage = m_editor->attributes();
    const auto carries = [&](qsizetype at) { return at >= 0 && at < storage.length() && storage.has(attribute, at); };
    // The cheap test: the painted bodies are known and the attribute starts and ends exactly at
    // their edges, which takes four lookups per body instead of a walk over the store.
    if (m_paintedKnown && bodies == m_painted
        && std::all_of(bodies.begin(), bodies.end(), [&](TextRange b) {
               return carries(b.location) && carries(b.end() - 1) && !carries(b.location - 1) && !carries(b.end());
           }))
        return; // where it was: nothing to lay out again (a key outside the folds)

    // Removed where it is and set where it belongs, run by run, so the layout relays out those
    // characters only.
    QList<TextRange> present;
    storage.enumerateAttribute(attribute, {0, storage.length()}, [&](const QVariant &value, TextRange run) {
        if (value.isValid())
            present.append(run);
        return true;
    });
    if (present == bodies) {
        m_painted = bodies;
        m_paintedKnown = true;
        return;
    }
    // Removing comes first: in the other order a run shared by old and new bodies would lose its
    // attribute again.
    for (const TextRange run : std::as_const(present))
        storage.removeAttribute(attribute, run);
    for (const TextRange body : std::as_const(bodies))
        storage.addAttribute(attribute, true, body);

    // Lines of the old bodies come back and those of the new ones go.
    EditorLayoutManager *layout = m_editor->layoutManager();
    // m_painted can date from before an edit, so a range past the present end is left out.
    for (const TextRange range : std::as_const(m_painted)) {
        if (range.end() <= length)
            layout->invalidateCharacters(range);
    }
    for (const TextRange range : std::as_const(bodies))
        layout->invalidateCharacters(range);
    m_painted = bodies;
    m_paintedKnown = true;
}

// Moves an empty selection out of a hidden body, in the direction it was going. With a body from
// 20 to 30, a caret coming from 19 to 25 goes to 30, and one coming from 30 to 25 goes to 19.
// Selections with a length pass unchanged.
QList<TextRange> EditorFolding::adjust(const QList<TextRange> &ranges)
{
    if (m_painted.isEmpty())
        return ranges;
    QList<TextRange> answer;
    for (const TextRange range : ranges) {
        if (range.length != 0) {
            answer.append(range);
            continue;
        }
        const qsizetype l = range.location;
        const auto body = std::find_if(m_painted.begin(), m_painted.end(), [&](TextRange b) { return b.contains(l); });
        if (body == m_painted.end())
            answer.append(range);
        else if (l < m_lastCaret)
            answer.append({std::max<qsizetype>(body->location - 1, 0), 0});
        else
            answer.append({body->end(), 0});
    }
    if (!answer.isEmpty())
        m_lastCaret = answer.first().location;
    return answer;
}

// Unfolds the sections an edit reaches into. For a body from 20 to 30, inserting at 25 unfolds it,
// at 20 or 30 does not; a range from 15 to 21 does, as it overlaps.
void EditorFolding::unfoldIfEdited(TextRange range)
{
    if (m_painted.isEmpty())
        return;
    const QList<MarkdownSection> sections = foldedSections();
    bool touched = false;
    for (const MarkdownSection &section : sections) {
        const TextRange body = section.body;
        const bool overlaps = range.length > 0 ? body.end() > range.location && body.location < range.end()
                                               : body.location < range.location && range.location < body.end();
        if (!overlaps)
            continue;
        // foldedSections() has just refreshed m_folded, so the section's index and title match the
        // stored entry.
        m_folded.removeAll(Identity{section.index, section.title});
        touched = true;
    }
    if (touched)
        reapply();
}

void EditorFolding::drawMarkers(QPainter &painter, const QRectF &dirty)
{
    m_markers.clear();
    if (!m_editor || !m_editor->layoutManager() || m_painted.isEmpty())
        return;
    const EditorLayoutManager *layout = m_editor->layoutManager();
    // The pill's font is 0.7 of the editor's but at least 9 points: 20 gives 14, 12 gives 9.
    // Without a point size it is 9.1.
    const double points = m_editor->font().pointSizeF() > 0 ? std::max(0.7 * FontPoints::points(m_editor->font()), 9.0)
                                                            : 9.1;
    const QFont font = PlatformFonts::systemFont(points, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const QString ellipsis = QStringLiteral("…");
    const QSizeF size(metrics.horizontalAdvance(ellipsis), metrics.height());
    const QColor colour = secondaryLabel(m_editor);
    for (const MarkdownSection &section : foldedSections()) {
        const QRectF heading = EditorViewGeometry::toViewport(*m_editor, layout->boundingRect(section.heading));
        QRectF pill(heading.right() + 8, 0, size.width() + 12, size.height() + 2);
        pill.moveCenter(QPointF(pill.center().x(), heading.center().y()));
        // Recorded before the dirty test, so a partial repaint keeps the pills outside it
        // clickable.
        m_markers.append({pill, section.index});
        if (!pill.intersects(dirty))
            continue;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        QColor fill = colour;
        fill.setAlphaF(0.14f);
        painter.fillPath(path, fill);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QPointF(pill.left() + 6, pill.top() + 1 + metrics.ascent()), ellipsis);
        painter.restore();
    }
}

bool EditorFolding::markerHit(QPointF point)
{
    for (const Marker &marker : std::as_const(m_markers)) {
        if (!marker.rect.adjusted(-2, -2, 2, 2).contains(point))
            continue;
        const auto it = std::find_if(m_folded.begin(), m_folded.end(),
                                     [&](const Identity &identity) { return identity.index == marker.index; });
        // The fold can have gone since the last painting; the click is then not taken.
        if (it == m_folded.end())
            return false;
        m_folded.erase(it);
        reapply();
        return true;
    }
    return false;
}

bool EditorFolding::hidesGlyph(qsizetype index, QStringView text, const AttributeStore &attributes)
{
    if (index < 0 || index >= text.size() || !attributes.has(attribute, index))
        return false;
    // Line feeds and carriage returns inside a fold are not reported as hidden.
    return text[index] != u'\n' && text[index] != u'\r';
}
