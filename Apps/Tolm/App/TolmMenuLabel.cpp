/*
 * Puts a label's title and icon onto menu actions. New items and submenus are created blank and
 * then filled by the same apply that can later update them, so both paths give the same look.
 */
#include "Tolm/App/TolmMenuLabel.h"

#include "UIComponents/SymbolImage.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPalette>

void TolmMenuLabel::apply(QAction *action, bool withSymbol) const
{
    if (action->text() != title)
        action->setText(title);
    if (dot.isValid()) {
        if (action->icon().isNull()) {
            // 24 pixels at ratio 2 make a 12 by 12 point image; the 11 point circle leaves half a
            // point around it for the outline.
            QPixmap disc(24, 24);
            disc.setDevicePixelRatio(2);
            disc.fill(Qt::transparent);
            QPainter painter(&disc);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
            painter.setBrush(dot);
            painter.drawEllipse(QRectF(0.5, 0.5, 11, 11));
            action->setIcon(QIcon(disc));
        }
        // Leaving here keeps the dot from the code below, which removes icons when symbols are
        // off.
        return;
    }
    const bool wantsIcon = withSymbol && !symbol.isEmpty();
    if (wantsIcon && action->icon().isNull())
        action->setIcon(QIcon(SymbolImage::pixmap(symbol, 13, QApplication::palette().color(QPalette::WindowText), 2)));
    else if (!wantsIcon && !action->icon().isNull())
        action->setIcon(QIcon());
}

QAction *TolmMenuLabel::addItem(QMenu *menu) const
{
    QAction *action = menu->addAction(QString());
    apply(action);
    return action;
}

QMenu *TolmMenuLabel::addSubmenu(QMenu *menu) const
{
    QMenu *submenu = menu->addMenu(QString());
    apply(submenu->menuAction());
    return submenu;
}
