/*
 * Places the text column in the view and keeps the gutter, focus dimming and typewriter scrolling
 * in step with it. Look changes, text changes and viewport resizes all lead to layOutMeasure,
 * which sets the inset and container width, then places the gutter, and reports a new column last.
 * The view comes from attach, which has to run before attachWritingModes and applyLook; until then
 * the layout steps return early. A gutter that is out of sight only marks its text as stale and
 * takes it when shown.
 */
#include "Tolm/Editor/TolmEditorLayout.h"

#include "Tolm/Editor/TolmTextView.h"
#include "Tolm/Preferences/TolmFace.h"
#include "Tolm/Preferences/TolmMeasure.h"

#include "VarneEditorKit/Focus/EditorFocusPainter.h"
#include "VarneEditorKit/Focus/EditorTypewriter.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/LineNumberGutter.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

// The look is kept by reference, so the owner's changes are seen here without being passed in, and
// the look must outlive this object.
TolmEditorLayout::TolmEditorLayout(const TolmEditorLook &look, std::function<void()> columnChanged, QObject *parent)
    : QObject(parent), m_look(look), m_columnChanged(std::move(columnChanged))
{
}

TolmEditorLayout::~TolmEditorLayout()
{
    if (m_textView && m_observesFrame)
        m_textView->viewport()->removeEventFilter(this);
}

void TolmEditorLayout::attach(TolmTextView *view, bool lineNumbers)
{
    m_textView = view;
    // The viewport owns the gutter as its parent; the guarded pointer here turns null when the
    // viewport deletes it.
    if (lineNumbers) {
        // On the viewport, so it stays beside the lines it numbers.
        m_gutter = new LineNumberGutter(view->viewport());
        m_gutter->textView = view;
        m_gutter->hide();
    }
}

void TolmEditorLayout::attachWritingModes()
{
    if (!m_textView)
        return;
    m_focus = std::make_unique<EditorFocusPainter>(m_textView);
    m_typewriter = std::make_unique<EditorTypewriter>();
}

LineNumberGutter *TolmEditorLayout::gutter() const
{
    return m_gutter;
}

void TolmEditorLayout::applyLook()
{
    TolmTextView *view = m_textView;
    if (!view)
        return;
    const OrvelWritingPalette palette = m_look.theme.palette();
    if (m_gutter) {
        if (m_gutter->numberColor != palette.secondary) {
            m_gutter->numberColor = palette.secondary;
            m_gutter->update();
        }
        const bool shown = m_look.mode == EditorViewMode::source && m_look.lineNumbers;
        m_gutter->setVisible(shown);
        if (gutterIsStale && shown) {
            m_gutter->textDidChange(view->text());
            gutterIsStale = false;
        }
    }

    // Runs after the visibility above is set, because layOutGutter has the last word and hides the
    // gutter where the inset leaves no room.
    layOutMeasure();
    if (!m_observesFrame) {
        m_observesFrame = true;
        view->viewport()->installEventFilter(this);
    }
}

void TolmEditorLayout::leaveTypewriter()
{
    if (m_textView && !m_look.typewriterMode && m_typewriter)
        EditorTypewriter::reset(*m_textView, topInset);
}

void TolmEditorLayout::textDidChange(const QString &text)
{
    // isHidden, unlike isVisible, stays false for a gutter merely waiting for its window to show,
    // so such a gutter still gets its text at once.
    if (!m_gutter || m_gutter->isHidden())
        gutterIsStale = true;
    else
        m_gutter->textDidChange(text);
}

void TolmEditorLayout::layOutMeasure()
{
    TolmTextView *view = m_textView;
    if (!view)
        return;
    EditorLayoutManager *layout = view->layoutManager();
    const double width = view->viewport()->width();
    const TolmFace face = m_look.mode == EditorViewMode::source ? TolmFace(TolmFace::mono) : m_look.face;
    const double factor = face.widthFactor();
    const double column = m_look.measureWidth.columnWidth(width, factor, m_look.fontSize);
    const double inset = TolmMeasure::horizontalInset(width, column);
    const QSizeF current = layout->containerInset();
    // Typewriter mode keeps the top inset it raised.
    const double top = m_look.typewriterMode ? std::max(current.height(), topInset) : topInset;
    // Sideways moves of half a point or less are ignored: 100.3 against 100 keeps 100, even when
    // the top inset changes.
    if (std::abs(inset - current.width()) > 0.5 || current.height() != top)
        layout->setContainerInset({std::abs(inset - current.width()) > 0.5 ? inset : current.width(), top});
    // Compared before the new width is set, since afterwards the two would always match and the
    // callback would never run.
    const bool newColumn = std::abs(layout->containerWidth() - column) > 0.5;
    layout->setContainerWidth(column);
    layOutGutter(inset);
    if (newColumn && m_columnChanged)
        m_columnChanged();
}

void TolmEditorLayout::layOutGutter(double inset)
{
    TolmTextView *view = m_textView;
    if (!view || !m_gutter)
        return;
    const double width = m_gutter->requiredWidth();
    // Sixteen points stay free between numbers and text. With an inset of 60 and a gutter 30 wide,
    // room is 14 and becomes its left edge; with an inset of 40 it is -6 and the gutter hides.
    const double room = inset - 16 - width;
    m_gutter->setGeometry(int(std::max(room, 0.0)), 0, int(std::ceil(width)), std::max(view->viewport()->height(), 1));
    // Shown again as soon as there is room: a window that starts narrow, or is narrowed and
    // widened again, gets its numbers back.
    const bool shown = m_look.mode == EditorViewMode::source && m_look.lineNumbers && room >= 0;
    m_gutter->setVisible(shown);
    if (shown && gutterIsStale) {
        m_gutter->textDidChange(view->text());
        gutterIsStale = false;
    }
    m_gutter->update();
}

void TolmEditorLayout::applyFocus(bool animated)
{
    TolmTextView *view = m_textView;
    if (!view || !m_focus)
        return;
    const OrvelWritingPalette palette = m_look.theme.palette();
    m_focus->dim = palette.focusDim;
    m_focus->strongDim = palette.secondary;
    m_focus->ink = palette.ink;
    // Called with false too, so that switching focus mode off reaches the painter.
    m_focus->apply(m_look.focusMode && m_look.mode.isEditable(), animated);
}

void TolmEditorLayout::centreCaretLine(bool animated)
{
    if (m_textView && m_typewriter && m_look.typewriterMode)
        m_typewriter->centre(*m_textView, topInset, animated);
}

bool TolmEditorLayout::eventFilter(QObject *watched, QEvent *event)
{
    if (m_textView && watched == m_textView->viewport() && event->type() == QEvent::Resize)
        layOutMeasure();
    return QObject::eventFilter(watched, event);
}

void TolmEditorLayout::reveal(qsizetype offset)
{
    TolmTextView *view = m_textView;
    if (!view)
        return;
    view->setFocus(Qt::OtherFocusReason);
    const qsizetype location = std::clamp<qsizetype>(offset, 0, view->text().size());
    view->setSelectedRange({location, 0});
    // Typewriter mode does its own scrolling, so the third-down position below is skipped.
    if (m_look.typewriterMode && m_typewriter) {
        centreCaretLine(true);
        return;
    }
    const EditorLayoutManager *layout = view->layoutManager();
    const QRectF caret = layout->caretRect(location);
    const double clip = view->viewport()->height();
    QScrollBar *bar = view->verticalScrollBar();
    // A caret at 1000 in a view 600 high aims for 800, but a document 1200 high stops it at 600. A
    // document shorter than the view gives 0.
    const double target = std::clamp(caret.top() - clip / 3, 0.0, std::max(layout->documentSize().height() - clip, 0.0));
    bar->setValue(int(std::lround(target)));
}
