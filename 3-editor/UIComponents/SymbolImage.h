#pragma once
#include <QColor>
#include <QPixmap>
#include <QString>

// The symbols the interface names (the platform's symbol names, such as "plus" or "doc.text"),
// drawn from the desktop's freedesktop icon theme (Adwaita's symbolic icons) and tinted. A
// symbol the theme lacks, or one without an entry here, is painted by hand where a painter is
// known, else left empty.
namespace SymbolImage {

// The icon-theme name a symbol maps to; empty when there is none.
QString themeName(const QString &symbol);
// The symbol `points` design points square, in `colour`, for a device pixel ratio.
QPixmap pixmap(const QString &symbol, double points, const QColor &colour, double devicePixelRatio = 1);
// Whether the symbol draws something.
bool isAvailable(const QString &symbol);

}
