#pragma once

#include "MermaidReading/MermaidStyle.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringView>

// The number, colour and path formats of the SVG writer (MermaidScene::svg). Everything is
// written without regard to the locale.
namespace MermaidSVG {

// "#" and six upper-case hex digits of the sRGB components; alpha is ignored.
QString hex(const MermaidColour &colour);
// Rounded to one decimal, halves away from zero; whole values without a decimal point; -0 is
// "0"; a value that is not finite is written "0".
QString number(double value);
// The path data of a polyline; with `smooth`, interior corners become fillets of radius 10.
QString pathData(const QList<QPointF> &points, bool smooth);
// Text for element content and attribute values: & < > and " as entities; characters that XML
// cannot carry are left out.
QString escaped(QStringView text);

} // namespace MermaidSVG
