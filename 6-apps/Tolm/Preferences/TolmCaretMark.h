#pragma once

#include "Tolm/Preferences/TolmCaret.h"
#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// The caret style in miniature.
namespace TolmCaretMark {
// The width of a weight: thin 1, regular 2, thick 3.
double weightWidth(EditorCaretStyle::Weight weight);
// The mark's filled rectangle within its frame, the frame's top left at the origin.
QRectF markRect(const TolmCaret &caret, double height);
// The frame the mark is centred in.
QSizeF frameSize(const TolmCaret &caret, double height);
void paint(QPainter &painter, const QPointF &topLeft, const TolmCaret &caret, const QColor &colour, double height);
} // namespace TolmCaretMark
