#include "UIComponents/WidgetRetirement.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace WidgetRetirement {

namespace {

// Across windows: a popup or dialog is a window of its own, which QWidget::isAncestorOf stops at.
bool owns(const QWidget *widget, const QWidget *other)
{
    for (; other; other = other->parentWidget())
        if (other == widget)
            return true;
    return false;
}

} // namespace

bool closeOwned(QWidget *widget)
{
    const QPointer<QWidget> guard(widget);
    // The popups stand on one another, the newest on top.
    while (QWidget *popup = QApplication::activePopupWidget()) {
        if (!owns(widget, popup))
            break;
        popup->close();
        if (!guard)
            return false;
    }
    // Watched: rejecting one dialog may delete another.
    const QList<QDialog *> dialogs = widget->findChildren<QDialog *>();
    for (const QPointer<QDialog> dialog : dialogs) {
        if (dialog && dialog->isVisible())
            dialog->reject();
        if (!guard)
            return false;
    }
    return true;
}

void retire(QWidget *widget)
{
    if (!widget || !closeOwned(widget))
        return;
    widget->hide();
    widget->deleteLater();
}

} // namespace WidgetRetirement
