/*
 * Passes each change of the well to the host twice: at once through the binding, and later, when
 * changes pause, through the callback. The well's action hands over to the coordinator, which owns
 * the one live report; refresh carries colours the other way, from binding to well.
 */
#include "InterfaceKit/Pickers/NativeColorWell.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>

namespace OrvelKit {

NativeColorWell::Scheduler &NativeColorWell::scheduler()
{
    static Scheduler schedule = [](int ms, std::function<void()> work) {
        QTimer::singleShot(ms, QCoreApplication::instance(), std::move(work));
    };
    return schedule;
}

NativeColorWell::Coordinator::Coordinator(Binding<QColor> color, NativeColorWellOptions options)
    : color(std::move(color)), options(std::move(options))
{
}

void NativeColorWell::Coordinator::colorChanged(ColorWell *sender)
{
    if (color.set)
        color.set(sender->color());
    // The old timer still fires but finds its item flagged. Changes at 0, 100 and 150 ms give one
    // report, at 350 ms.
    if (pendingCommit)
        pendingCommit->cancelled = true;
    auto item = std::make_shared<WorkItem>();
    // Holds the colour by value and the coordinator weakly, so a timer that outlives the well
    // reports nothing.
    item->work = [self = QPointer<Coordinator>(this), settled = sender->color()] {
        if (self && self->options.onColorChange)
            self->options.onColorChange(settled);
    };
    pendingCommit = item;
    scheduler()(settleDelayMs, [item] {
        if (!item->cancelled)
            item->work();
    });
}

NativeColorWell::NativeColorWell(Binding<QColor> color, NativeColorWellOptions options, QWidget *parent)
    : ColorWell(parent)
{
    // Taken before options is moved into the coordinator.
    const QSize size(int(std::lround(options.width)), int(std::lround(options.height)));
    m_coordinator = new Coordinator(color, std::move(options));
    m_coordinator->setParent(this);
    if (color.get)
        setColor(color.get());
    setFixedSize(size);
    action = [coordinator = m_coordinator](ColorWell *sender) {
        if (coordinator)
            coordinator->colorChanged(sender);
    };
}

void NativeColorWell::refresh()
{
    if (!m_coordinator || !m_coordinator->color.get)
        return;
    // No write back while the user drags: the binding then already holds the well's colour.
    const QColor bound = m_coordinator->color.get();
    if (bound != color())
        setColor(bound);
}

}
