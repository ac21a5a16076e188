/*
 * Hosts a single find bar widget, owns it and sets the theme's colours as the host's Qt palette.
 * setBar() shows the host with a bar and hides it without one. Both setBar() and setTheme() end in
 * applyColours(), so a new bar or theme brings the colours up to date.
 */
#include "Tolm/Window/TolmFindBar.h"

#include <QPainter>
#include <QVBoxLayout>

TolmFindBar::Palette TolmFindBar::palette(TolmTheme theme)
{
    const OrvelWritingPalette p = theme.palette();
    return {p.ink, p.secondary, p.page, p.accent};
}

TolmFindBar::TolmFindBar(TolmTheme theme, QWidget *parent) : QWidget(parent), m_theme(theme)
{
    setObjectName(QStringLiteral("findBar"));
    setCursor(Qt::ArrowCursor);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    hide(); // nothing to show until it holds the bar
    applyColours();
}

void TolmFindBar::setBar(QWidget *bar)
{
    if (m_bar == bar)
        return;
    // The QPointer is null when the bar was already destroyed elsewhere, and deleting null does
    // nothing.
    delete m_bar.data();
    m_bar = bar;
    if (bar) {
        bar->setParent(this);
        layout()->addWidget(bar);
        bar->setCursor(Qt::ArrowCursor);
    }
    setVisible(bar != nullptr);
    applyColours();
}

void TolmFindBar::setTheme(TolmTheme theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    applyColours();
}

void TolmFindBar::applyColours()
{
    const Palette colours = palette(m_theme);
    // The static palette(TolmTheme) hides the inherited palette(), hence the qualified call.
    // Starting from the current palette keeps the roles that are not set here.
    QPalette p = this->QWidget::palette();
    p.setColor(QPalette::WindowText, colours.ink);
    p.setColor(QPalette::Text, colours.ink);
    p.setColor(QPalette::PlaceholderText, colours.secondary);
    p.setColor(QPalette::Window, colours.page);
    p.setColor(QPalette::Base, colours.page);
    p.setColor(QPalette::Highlight, colours.accent);
    setPalette(p);
    update();
}

void TolmFindBar::paintEvent(QPaintEvent *)
{
    // The card is the find bar's own (FindReplaceBar draws its panel and shadow).
}
