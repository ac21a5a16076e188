/*
 * Draws a text edit's caret in a chosen style, from two places. The layout's caret painter draws
 * while the platform shows the caret and sets m_drawnByLayout; paintOutsidePlatformPhase then
 * fills in only when that flag stayed false. This needs beginPaint to reset the flag before each
 * paint.
 */
#include "VarneEditorKit/EditorStyledCaret.h"

#include "VarneEditorKit/EditorLayoutManager.h"
#include "VarneEditorKit/EditorTextEdit.h"
#include "VarneEditorKit/EditorViewGeometry.h"

#include <QPainter>
#include <QTextDocument>

#include <cmath>

EditorStyledCaret::EditorStyledCaret(EditorTextEdit &view, const Clock *clock) : m_view(view), m_blinker(clock) {}

QColor EditorStyledCaret::caretColour() const
{
    // An unset callback and one returning an invalid colour both fall back to the palette.
    const QColor chosen = colour ? colour() : QColor();
    return chosen.isValid() ? chosen : m_view.palette().color(QPalette::Text);
}

void EditorStyledCaret::setStyle(const std::optional<EditorCaretStyle::Style> &style)
{
    m_style = style;
    EditorLayoutManager *layout = m_view.layoutManager();
    if (!style) {
        m_blinker.appearance(EditorCaretStyle::Blink::standard, true, QColor(), &m_view);
        layout->setCursorWidth(1);
        layout->setCaretPainter({});
        m_view.viewport()->update();
        return;
    }
    // The platform redraws a caret's spot as wide as the layout's caret width: widened, a move
    // or a blink leaves no trace of a wide caret.
    const QRectF widened = style->widened(QRectF(0, 0, 1, 1), m_view.document()->defaultFont());
    // Rounded up, as the layout takes whole pixels: a width of 7.2 becomes 8, where 7 would leave
    // a sliver behind.
    layout->setCursorWidth(int(std::ceil(widened.width())));
    layout->setCaretPainter([this](QPainter &painter, const QRectF &rect, int,
                                   const QAbstractTextDocumentLayout::PaintContext &) {
        if (!m_style)
            return;
        // Set even if the blinker hides the caret, so the second pass does not draw over the
        // layout's decision.
        m_drawnByLayout = true;
        const auto [shows, colour] = m_blinker.appearance(m_style->blink, true, caretColour(), &m_view);
        m_style->draw(painter, rect, colour, shows, m_view, pageColour ? pageColour() : m_view.palette().color(QPalette::Base));
    });
    m_view.viewport()->update();
}

void EditorStyledCaret::paintOutsidePlatformPhase(QPainter &painter, bool shows)
{
    // The shown phase was the layout's.
    if (!m_style || m_drawnByLayout || !shows)
        return;
    const auto [visible, colour] = m_blinker.appearance(m_style->blink, false, caretColour(), &m_view);
    if (!visible)
        return;
    const QRectF rect = m_view.layoutManager()->caretRect(m_view.selectedRange().location);
    // A null rectangle means there is no caret position to draw at.
    if (rect.isNull())
        return;
    painter.save();
    // The caret's rectangle is in document coordinates, so the painter is shifted by the scroll
    // offset.
    painter.translate(-EditorViewGeometry::scrollOffset(m_view));
    m_style->draw(painter, rect, colour, true, m_view, pageColour ? pageColour() : m_view.palette().color(QPalette::Base));
    painter.restore();
}
