#pragma once
#include "VarneEditorKit/TextView/EditorViewMode.h"

#include <QList>
#include <QWidget>
#include <functional>

class QButtonGroup;
class QHBoxLayout;
class QToolButton;

// The window's mode control in the platform's own look: a segmented row of tool buttons, one per
// mode offered, the current one checked. Source is offered only while the window is in Source.
// A click on another segment reports its mode; the host answers with a new value.
class TolmModeSegments : public QWidget
{
    Q_OBJECT
public:
    struct Value
    {
        EditorViewMode mode;
        bool isEnabled = true;
        std::function<void(EditorViewMode)> select;
    };

    explicit TolmModeSegments(Value value, QWidget *parent = nullptr);

    // Follows a new value: the segments, their labels and tool tips, the checked one and the
    // enabled state, each set only when it differs.
    void setValue(Value value);
    const Value &value() const { return m_value; }

    // The modes offered while the window is in `current`, in order.
    static QList<EditorViewMode> segments(EditorViewMode current);
    static QString label(EditorViewMode mode);
    QList<QToolButton *> buttons() const;
    // The checked segment's index; -1 when none is.
    int selectedSegment() const;

private:
    void clicked(int index);

    Value m_value;
    QButtonGroup *m_group;
    QHBoxLayout *m_row;
};
