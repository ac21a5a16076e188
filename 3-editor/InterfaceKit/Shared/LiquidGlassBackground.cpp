/*
 * Paints a translucent rectangle whose colour depends on the material and the current theme.
 * `LiquidGlassBackground` creates and updates such views through the setters, which request a
 * repaint when a value really changes; the colour is worked out anew at each paint.
 */
#include "InterfaceKit/Shared/LiquidGlassBackground.h"

#include "Themes/OrvelTheme.h"

#include <QPainter>

LiquidGlassView::LiquidGlassView(QWidget *parent)
    : QWidget(parent)
{
    // Mouse events pass through to whatever lies beneath, so the background cannot swallow clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LiquidGlassView::setMaterial(Material material)
{
    if (material == m_material)
        return;
    m_material = material;
    update();
}

void LiquidGlassView::setBlendingMode(BlendingMode mode)
{
    if (mode == m_blendingMode)
        return;
    // Stored and repainted, though `fillColor()` chooses by material alone.
    m_blendingMode = mode;
    update();
}

QColor LiquidGlassView::fillColor() const
{
    QColor fill = OrvelTheme::baseWindowBg().resolved(this);
    // Menus, popovers and tool tips read as lighter sheets over the window.
    switch (m_material) {
    case Material::menu:
    case Material::popover:
    case Material::toolTip:
    case Material::selection:
        fill = OrvelTheme::baseCanvasBg().resolved(this);
        break;
    default:
        break;
    }
    // Replaces whatever alpha the theme colour resolved to, so both fills are equally translucent.
    fill.setAlphaF(0.85f);
    return fill;
}

void LiquidGlassView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), fillColor());
}

LiquidGlassView *LiquidGlassBackground::makeView(QWidget *parent) const
{
    auto *view = new LiquidGlassView(parent);
    view->setMaterial(material);
    view->setBlendingMode(blendingMode);
    view->setState(LiquidGlassView::State::followsWindowActiveState);
    view->setEmphasized(true);
    return view;
}

void LiquidGlassBackground::updateView(LiquidGlassView *view) const
{
    view->setMaterial(material);
    view->setBlendingMode(blendingMode);
}
