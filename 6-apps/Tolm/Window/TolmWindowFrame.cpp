#include "Tolm/Window/TolmWindowFrame.h"

#include "UIComponents/WindowFrameStore.h"

#include <QEvent>

TolmWindowFrame::TolmWindowFrame(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TolmWindowFrame"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
}

bool TolmWindowFrame::event(QEvent *event)
{
    // Children are shown before their window is mapped, so the frame is set before it appears.
    if (event->type() == QEvent::Show)
        handOver();
    return QWidget::event(event);
}

void TolmWindowFrame::handOver()
{
    QWidget *w = window();
    if (m_adopted || !w || w == this)
        return;
    m_adopted = true;
    if (!WindowFrameStore::storedFrame(key, minimumSize))
        WindowFrameStore::setSizeForNextWindow(firstWindowSize);
    w->setMinimumSize(minimumSize.toSize());
    WindowFrameStore::adopt(w, key, minimumSize);
}
