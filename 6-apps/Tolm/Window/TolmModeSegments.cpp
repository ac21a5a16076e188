/*
 * Shows the modes on offer as a row of exclusive tool buttons and reports the one clicked.
 * setValue() is the single place that adds, removes, labels and checks buttons, and the
 * constructor uses it for the first fill. A button's id in the group equals its place in
 * segments(), and clicked() relies on this to turn an id back into a mode. A click goes out
 * through the value's callback, and the host's answer comes back through setValue().
 */
#include "Tolm/Window/TolmModeSegments.h"

#include "Tolm/Window/TolmModeSwitch.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

TolmModeSegments::TolmModeSegments(Value value, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("modeSegments"));
    // Always its own size: the segments decide their widths.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, &TolmModeSegments::clicked);
    setValue(std::move(value));
}

QList<EditorViewMode> TolmModeSegments::segments(EditorViewMode current)
{
    if (current == EditorViewMode::source)
        return {EditorViewMode::write, EditorViewMode::read, EditorViewMode::source};
    return {EditorViewMode::write, EditorViewMode::read};
}

QString TolmModeSegments::label(EditorViewMode mode)
{
    if (mode == EditorViewMode::read)
        return QStringLiteral("Read");
    if (mode == EditorViewMode::source)
        return QStringLiteral("Source");
    return QStringLiteral("Write");
}

QList<QToolButton *> TolmModeSegments::buttons() const
{
    QList<QToolButton *> list;
    for (QAbstractButton *button : m_group->buttons())
        list.append(static_cast<QToolButton *>(button));
    // Sorted by id, so that the list index and the id agree, as setValue() needs when it pairs
    // buttons with modes.
    std::sort(list.begin(), list.end(),
              [this](QToolButton *a, QToolButton *b) { return m_group->id(a) < m_group->id(b); });
    return list;
}

int TolmModeSegments::selectedSegment() const
{
    return m_group->checkedId();
}

void TolmModeSegments::setValue(Value value)
{
    m_value = std::move(value);
    const QList<EditorViewMode> list = segments(m_value.mode);
    // Buttons are added and removed only at the end, which keeps the ids running from 0 without
    // gaps. Entering Source adds a button with id 2, and leaving it removes that same button.
    while (m_group->buttons().size() < list.size()) {
        auto *button = new QToolButton(this);
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setFocusPolicy(Qt::TabFocus);
        m_group->addButton(button, int(m_group->buttons().size()));
        m_row->addWidget(button);
    }
    while (m_group->buttons().size() > list.size()) {
        QAbstractButton *last = m_group->button(int(m_group->buttons().size()) - 1);
        m_group->removeButton(last);
        delete last;
    }
    const QList<QToolButton *> shown = buttons();
    for (int i = 0; i < list.size(); ++i) {
        if (shown[i]->text() != label(list[i]))
            shown[i]->setText(label(list[i]));
        // The tool tips come from TolmModeSwitch, so both mode controls name the same shortcuts.
        shown[i]->setToolTip(TolmModeSwitch::toolTip(list[i]));
    }
    // indexOf() gives -1 for a mode that is not on offer, and the lower bound turns that into the
    // first segment.
    const int selected = std::max<int>(0, int(list.indexOf(m_value.mode)));
    // setChecked() does not emit idClicked, so following a new value never calls back to the host.
    if (m_group->checkedId() != selected)
        shown[selected]->setChecked(true);
    if (isEnabled() != m_value.isEnabled)
        setEnabled(m_value.isEnabled);
    updateGeometry();
}

void TolmModeSegments::clicked(int index)
{
    const QList<EditorViewMode> list = segments(m_value.mode);
    if (index < 0 || index >= list.size())
        return;
    // The group lets the current segment be clicked again; that is no change, so nothing is
    // reported.
    if (list[index] == m_value.mode)
        return;
    // The host may answer with a new value, replacing this callback while it runs.
    if (const auto select = m_value.select)
        select(list[index]);
}
