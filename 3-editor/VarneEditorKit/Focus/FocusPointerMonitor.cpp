#include "VarneEditorKit/Focus/FocusPointerMonitor.h"

#include <QCoreApplication>
#include <QEvent>

FocusPointerMonitor::FocusPointerMonitor(std::function<void()> onPointerMoved, QObject *parent)
    : QObject(parent), m_onPointerMoved(std::move(onPointerMoved))
{
    QCoreApplication::instance()->installEventFilter(this);
}

FocusPointerMonitor::~FocusPointerMonitor()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool FocusPointerMonitor::eventFilter(QObject *watched, QEvent *event)
{
    // A movement reaches the platform window first (widgets without tracking never see it);
    // counting it there counts each movement once.
    if (event->type() == QEvent::MouseMove && watched->isWindowType() && m_onPointerMoved)
        m_onPointerMoved();
    return false;
}
