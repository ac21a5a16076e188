// The toolbar's glyphs at their own sizes and weights, the panel glyphs and the swatch icons.

#include "KitGallery.h"
#include "InterfaceKit/Toolbar/ToolbarGlyphMetrics.h"
#include "InterfaceKit/Toolbar/ToolbarSwatchIcon.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace OrvelKit;

namespace {

// Wraps a glyph and its caption in a cell of their own. The glyph may come without a parent, since
// it is moved into the cell, and the cell belongs to the given parent.
QWidget *captioned(QWidget *glyph, const QString &caption, QWidget *parent)
{
    auto *cell = new QWidget(parent);
    auto *stack = new QVBoxLayout(cell);
    stack->setContentsMargins(4, 4, 4, 4);
    stack->setSpacing(4);
    glyph->setParent(cell);
    stack->addWidget(glyph, 0, Qt::AlignHCenter);
    auto *label = new QLabel(caption, cell);
    label->setAlignment(Qt::AlignCenter);
    QFont small = label->font();
    // Three quarters of the label's own size, so a 10 point font becomes 7.5; the float version
    // keeps the fraction.
    small.setPointSizeF(small.pointSizeF() * 0.75);
    label->setFont(small);
    stack->addWidget(label);
    return cell;
}

int toolbarGlyphsPage(double scale)
{
    KitGallery::Page page = KitGallery::makePage(QStringLiteral("Toolbar glyphs"), scale);
    auto *grid = new QGridLayout;
    QStringList names = ToolbarGlyphMetrics::pointSizes().keys();
    // Sorting gives the grid a steady order whatever order the keys come in. The three panel
    // glyphs are appended afterwards so that they stay last.
    names.sort();
    names << QStringLiteral("sidebar.left") << QStringLiteral("sidebar.right") << QStringLiteral("doc.text");
    int i = 0;
    for (const QString &name : names) {
        // Name on the first line, size on the second; the weight is mentioned just when the lookup
        // answers Light.
        const QString caption = QStringLiteral("%1\n%2 pt%3")
                                    .arg(name)
                                    .arg(ToolbarGlyphMetrics::pointSize(name))
                                    .arg(ToolbarGlyphMetrics::weight(name, QFont::Normal) == QFont::Light
                                             ? QStringLiteral(", light")
                                             : QString());
        // Six cells to a row: the glyph at i = 8 lands in row 1, column 2, both counted from 0.
        grid->addWidget(captioned(new ToolbarSymbol(name), caption, page.window), i / 6, i % 6);
        ++i;
    }
    page.layout->insertLayout(0, grid);

    auto *swatches = new QHBoxLayout;
    // An empty optional stands for no colour chosen. The highlighter appears both ways so the two
    // looks can be compared.
    const struct {
        const char *symbol;
        std::optional<QColor> colour;
    } icons[] = {{"highlighter", std::nullopt},
                 {"highlighter", QColor(255, 214, 0)},
                 {"drop.fill", QColor(220, 40, 40)},
                 {"character", QColor(30, 110, 230)}};
    for (const auto &icon : icons) {
        // A set colour is written as hex, so 220, 40, 40 reads #dc2828.
        const QString caption = QString::fromLatin1(icon.symbol) + u'\n' +
                                (icon.colour ? icon.colour->name() : QStringLiteral("no colour"));
        swatches->addWidget(
            captioned(new ToolbarSwatchIcon(QString::fromLatin1(icon.symbol), icon.colour), caption, page.window));
    }
    swatches->addStretch(1);
    // Index 1 places the swatches under the grid and above the frame's stretch.
    page.layout->insertLayout(1, swatches);
    // Nothing on this page reports a callback, so the echo serves as a fixed caption.
    page.echo->setText(QStringLiteral("glyphs at their table sizes; swatch icons with and without a colour"));
    page.window->resize(int(640 * scale), int(420 * scale));
    return KitGallery::showPage(page.window);
}

const KitPageRegistration registration("toolbar-glyphs", "toolbar glyphs at their sizes, panel glyphs and swatch icons",
                                       toolbarGlyphsPage);

}
