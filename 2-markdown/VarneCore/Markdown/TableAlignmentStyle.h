#pragma once

#include <QStringList>

// Style rules that let a table column's own alignment (the align attribute the HTML renderer
// writes on its cells) win over a page's default left alignment of cells. They must come after
// that default in the page's style sheet.
namespace TableAlignmentStyle {

inline QStringList rules()
{
    return {
        QStringLiteral("th[align=\"center\"], td[align=\"center\"] { text-align: center; }"),
        QStringLiteral("th[align=\"right\"], td[align=\"right\"] { text-align: right; }"),
    };
}

} // namespace TableAlignmentStyle
