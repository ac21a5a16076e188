/*
 * Hosts the widget the factory returns in a margin-free layout; without a factory, an empty widget
 * keeps strip() non-null.
 */
#include "VarneEditorKit/Formatting/FormattingCapsule.h"

#include <QVBoxLayout>

FormattingCapsule::FormattingCapsule(const std::function<QWidget *()> &strip, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_strip = strip ? strip() : new QWidget;
    layout->addWidget(m_strip);
}
