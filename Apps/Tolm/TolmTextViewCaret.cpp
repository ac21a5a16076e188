// The caret in the writer's shape, weight and blink.
#include "Tolm/TolmTextView.h"

#include "VarneEditorKit/EditorCaretStyle.h"
#include "VarneEditorKit/EditorLayoutManager.h"
#include "VarneEditorKit/EditorViewGeometry.h"

#include <QPainter>
#include <QTextDocument>

#include <cmath>

namespace {

EditorCaretStyle::Style styleOf(const TolmCaret &caret)
{
    return {caret.shape, caret.weight, caret.blink};
}

} // namespace

EditorCaretBlinker &TolmTextView::caretBlinker()
{
    if (!m_caretBlinker)
        m_caretBlinker = std::make_unique<EditorCaretBlinker>();
    return *m_caretBlinker;
}

void TolmTextView::applyCaretStyle()
{
    EditorLayoutManager *layout = layoutManager();
    const EditorCaretStyle::Style style = styleOf(m_caret);
    // The platform redraws a caret's spot as wide as the layout's caret width: widened, a move
    // or a blink leaves no trace of a wide caret.
    const QRectF widened = style.widened(QRectF(0, 0, 1, 1), document()->defaultFont());
    layout->setCursorWidth(int(std::ceil(widened.width())));
    QPointer<TolmTextView> self(this);
    layout->setCaretPainter([self](QPainter &painter, const QRectF &rect, int, const QAbstractTextDocumentLayout::PaintContext &) {
        if (!self)
            return;
        self->m_caretDrawnByLayout = true;
        const auto [shows, colour] =
            self->caretBlinker().appearance(self->m_caret.blink, true, self->m_insertionPointColor, self);
        styleOf(self->m_caret).draw(painter, rect, colour, shows, *self, self->m_theme.palette().page);
    });
    viewport()->update();
}

void TolmTextView::paintCaretOutsidePlatformPhase(QPainter &painter)
{
    // Only a styled caret of a focused, editable view; the shown phase was the layout's.
    if (m_caretDrawnByLayout || !m_caretBlinker || !hasFocus() || !isEditable() || hasMarkedText())
        return;
    const auto [shows, colour] = m_caretBlinker->appearance(m_caret.blink, false, m_insertionPointColor, this);
    if (!shows)
        return;
    const QRectF rect = layoutManager()->caretRect(selectedRange().location);
    if (rect.isNull())
        return;
    painter.save();
    painter.translate(-EditorViewGeometry::scrollOffset(*this));
    styleOf(m_caret).draw(painter, rect, colour, true, *this, m_theme.palette().page);
    painter.restore();
}
