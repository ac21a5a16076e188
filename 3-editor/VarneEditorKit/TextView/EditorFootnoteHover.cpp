/*
 * Turns pointer moves over the editor's viewport into a delayed footnote popover. Each move is
 * resolved to the reference under the point: a new label schedules a show, the label already held
 * changes nothing, and no reference clears everything. The held label, the pending ticket and the
 * popover form one state, and hide() resets them together, which is why text, caret and selection
 * changes connect straight to it. A scheduled show runs only while its ticket is still the pending
 * one.
 */
#include "VarneEditorKit/TextView/EditorFootnoteHover.h"

#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"

#include "VarneCore/Editing/FootnoteEditing.h"

#include "Themes/Appearance.h"
#include "Themes/PlatformFonts.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

QColor labelColour(const QObject *object, bool secondary)
{
    const bool dark = AppearanceScope::effective(object) == Appearance::dark;
    if (secondary)
        return dark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 128);
    return dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217);
}

} // namespace

EditorFootnoteHover::EditorFootnoteHover(EditorTextEdit *editor) : QObject(editor), m_editor(editor)
{
    // The context object ties the timer to this hover, so a show still waiting when the hover is
    // destroyed never runs.
    m_scheduler = [](double seconds, QObject *context, std::function<void()> work) {
        QTimer::singleShot(int(std::lround(seconds * 1000)), context, std::move(work));
    };
    connect(editor, &EditorTextEdit::textDidChange, this, &EditorFootnoteHover::hide);
    connect(editor, &QTextEdit::cursorPositionChanged, this, &EditorFootnoteHover::hide);
    connect(editor, &QTextEdit::selectionChanged, this, &EditorFootnoteHover::hide);
    m_viewport = editor->viewport();
    m_viewport->installEventFilter(this);
    updateTrackingAreas();
}

EditorFootnoteHover::~EditorFootnoteHover()
{
    // The popover is a child of the editor's window, not of this object, so it has to be deleted
    // here; the QPointer is already null if the window went first.
    m_work = 0;
    if (m_popover)
        delete m_popover.data();
}

void EditorFootnoteHover::updateTrackingAreas()
{
    if (m_editor)
        m_editor->viewport()->setMouseTracking(true);
}

bool EditorFootnoteHover::eventFilter(QObject *watched, QEvent *event)
{
    // Compared as a plain object first: while the editor is being destroyed its viewport still
    // sends events, and the editor is no longer an editor to ask.
    if (m_viewport && watched == m_viewport.data()
        && (event->type() == QEvent::MouseMove || event->type() == QEvent::Leave) && m_editor) {
        if (event->type() == QEvent::MouseMove)
            mouseMoved(*static_cast<QMouseEvent *>(event));
        else if (event->type() == QEvent::Leave)
            mouseExited();
    }
    // The base filter returns false, so the editor still receives each move and leave that was
    // looked at here.
    return QObject::eventFilter(watched, event);
}

void EditorFootnoteHover::mouseMoved(const QMouseEvent &event)
{
    pointerMoved(event.position());
}

void EditorFootnoteHover::mouseExited()
{
    hide();
}

std::optional<EditorFootnoteHover::Reference> EditorFootnoteHover::reference(QPointF point) const
{
    if (!m_editor || !m_editor->layoutManager() || m_editor->text().isEmpty())
        return std::nullopt;
    const EditorLayoutManager &layout = *m_editor->layoutManager();
    const QPointF p = EditorViewGeometry::toContainer(*m_editor, point);
    // The glyph nearest the point counts only when its own box holds the point.
    const qsizetype nearest = layout.hitTest(p + layout.containerOrigin(), Qt::FuzzyHit);
    std::optional<qsizetype> character;
    // A hit test gives a position between characters, so a point on the right half of character 4
    // may come back as 5; the character before is therefore tried too.
    for (const qsizetype c : {nearest, nearest - 1}) {
        if (c >= 0 && c < m_editor->text().size() && layout.boundingRect({c, 1}).contains(p)) {
            character = c;
            break;
        }
    }
    if (!character)
        return std::nullopt;
    const auto found = FootnoteEditing::reference(*character, m_editor->text());
    if (!found)
        return std::nullopt;
    // The rectangle covers the whole reference, so the popover's place does not depend on which of
    // its characters was hit.
    return Reference{found->label, EditorViewGeometry::toViewport(*m_editor, layout.boundingRect(found->range))};
}

void EditorFootnoteHover::pointerMoved(QPointF point)
{
    const auto found = reference(point);
    if (!found) {
        hide();
        return;
    }
    // Moves within one reference neither restart the delay nor rebuild the popover.
    if (m_label == found->label)
        return;
    // This has to come before the label is stored, because hide() clears it.
    hide();
    m_label = found->label;
    // If one reference took ticket 1 and the pointer moved on to another with ticket 2, the first
    // timer finds 2 in m_work and does nothing.
    const quint64 ticket = ++m_tickets;
    m_work = ticket;
    auto work = [self = QPointer<EditorFootnoteHover>(this), ticket, label = found->label, rect = found->rect] {
        if (self && self->m_work == ticket) {
            self->m_work = 0;
            self->show(label, rect);
        }
    };
    if (restDelay <= 0)
        work();
    else
        m_scheduler(restDelay, this, std::move(work));
}

void EditorFootnoteHover::show(const QString &label, const QRectF &rect)
{
    if (!m_editor || !m_editor->isVisible() || m_label != label)
        return;
    const std::optional<QString> words = FootnoteEditing::words(label, m_editor->text());
    const bool hasWords = words && !words->isEmpty();
    // A note that exists but is empty and a label without any note get different words; both are
    // drawn in the secondary colour.
    const QString shown = hasWords ? *words
                          : words  ? QStringLiteral("Empty note")
                                   : QStringLiteral("No note for [^") + label + QStringLiteral("] yet");
    m_shownWords = shown;

    auto *frame = new QFrame(m_editor->window(), Qt::ToolTip | Qt::FramelessWindowHint);
    frame->setAttribute(Qt::WA_ShowWithoutActivating);
    frame->setFrameShape(QFrame::StyledPanel);
    auto *text = new QLabel(shown, frame);
    text->setFont(PlatformFonts::systemFont(13));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::NoTextInteraction);
    // Without this, a note containing tags could be taken for rich text.
    text->setTextFormat(Qt::PlainText);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, labelColour(m_editor, !hasWords));
    text->setPalette(palette);
    text->setMaximumWidth(300);
    text->setAccessibleName(QStringLiteral("Footnote ") + label);
    text->setAccessibleDescription(shown);
    // The text's own width up to 300, wrapped there (a word-wrapping label's size hint guesses
    // a narrower width and breaks short notes).
    const QRect fitting =
        QFontMetrics(text->font()).boundingRect(QRect(0, 0, 300, QWIDGETSIZE_MAX), Qt::TextWordWrap, shown);
    const int w = std::min(fitting.width(), 300);
    // The larger of the two measured heights is used, so the last line is not cut off.
    const int h = std::max(text->heightForWidth(w), fitting.height());
    // The margins are 12 at each side and 10 above and below: a 200 by 32 text gives a 224 by 52
    // frame.
    text->setGeometry(12, 10, w, h);
    frame->resize(w + 24, h + 20);
    // Below the reference, centred on it.
    const QPoint below = m_editor->viewport()->mapToGlobal(QPointF(rect.center().x(), rect.bottom()).toPoint());
    frame->move(below.x() - frame->width() / 2, below.y());
    m_popover = frame;
    frame->show();
}

void EditorFootnoteHover::hide()
{
    m_work = 0;
    m_label.reset();
    m_shownWords.reset();
    if (m_popover) {
        m_popover->close();
        // Deletion waits for the event loop; clearing the pointer now keeps popover() from
        // returning a frame that is on its way out.
        m_popover->deleteLater();
        m_popover = nullptr;
    }
}
