/*
 * Shows an icon above a title and a subtitle, centred as one block in the space the view gets. The
 * constructor builds the labels once; colours are applied there and again on each show, because
 * they are resolved against the view. Each resize works out afresh how wide the two texts may run
 * before they wrap.
 */
#include "InterfaceKit/Window/EmptyStateView.h"

#include "Themes/Color.h"
#include "Themes/OrvelTheme.h"
#include "Themes/PlatformFonts.h"
#include "UIComponents/SymbolImage.h"

#include <QBoxLayout>
#include <QLabel>

namespace OrvelKit {

namespace {

// The platform's tertiary label colour, for the hierarchical tertiary style.
Color tertiaryLabel()
{
    return Color(QColor::fromRgbF(0, 0, 0, 0.26f), QColor::fromRgbF(1, 1, 1, 0.25f));
}

QLabel *line(const QString &text, double points, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // By default QLabel guesses the format; as plain text a title containing "<b>" appears as
    // typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(PlatformFonts::systemFont(points));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

void colour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

}

EmptyStateView::EmptyStateView(const QString &icon, const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent), icon(icon), title(title), subtitle(subtitle)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QWidget(this);
    auto *stack = new QVBoxLayout(m_stack);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(int(spacing));
    m_symbol = new QLabel(m_stack);
    m_symbol->setAlignment(Qt::AlignCenter);
    // An icon that is not available leaves no gap, since a box layout gives a hidden widget no
    // room.
    m_symbol->setVisible(SymbolImage::isAvailable(icon));
    m_title = line(title, titlePointSize, m_stack);
    m_subtitle = line(subtitle, bodyPointSize, m_stack);
    stack->addWidget(m_symbol, 0, Qt::AlignHCenter);
    stack->addWidget(m_title);
    stack->addWidget(m_subtitle);
    outer->addWidget(m_stack, 0, Qt::AlignCenter);
    applyColours();
}

void EmptyStateView::applyColours()
{
    // Asks whether the label would show if this view did, which holds even in the constructor;
    // isVisible() would be false until the window is on screen.
    if (m_symbol->isVisibleTo(this))
        m_symbol->setPixmap(
            SymbolImage::pixmap(icon, symbolPointSize, tertiaryLabel().resolved(this), devicePixelRatioF()));
    colour(m_title, OrvelTheme::textPrimary().resolved(this));
    colour(m_subtitle, OrvelTheme::textSecondary().resolved(this));
}

// The minimum width is the text's length plus 1, capped at the view's width: a text 300 long gets
// 301 in a wide view, but 200 in a view 200 wide, where it wraps.
void EmptyStateView::resizeEvent(QResizeEvent *)
{
    // A line keeps its natural length while there is room and wraps beyond it.
    for (QLabel *label : {m_title, m_subtitle})
        label->setMinimumWidth(std::min(label->fontMetrics().horizontalAdvance(label->text()) + 1, width()));
}

void EmptyStateView::showEvent(QShowEvent *)
{
    // The appearance is known once the view sits in its window.
    applyColours();
}

}
