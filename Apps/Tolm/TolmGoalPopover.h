#pragma once
#include "Tolm/TolmTheme.h"
#include "VarneCore/Editing/WritingSprint.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;

// The writing-goal panel: a word goal to set or clear with its progress, and a writing sprint to
// start (minutes, then words) or end. It keeps no state: the window builds it afresh each time it
// opens and handles the three requests.
class TolmGoalPopover : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        TolmTheme theme;
        std::optional<qint64> goal;
        qint64 current = 0;
        std::optional<WritingSprint> sprint;
        std::function<void(std::optional<qint64>)> setGoal;
        std::function<void(qint64 minutes, qint64 words)> startSprint;
        std::function<void()> endSprint;
    };

    explicit TolmGoalPopover(Inputs inputs, QWidget *parent = nullptr);
    // In its drawn card, as the drop-down panel shows it.
    static QWidget *inCard(Inputs inputs);

    QLineEdit *goalField() const { return m_goalField; }
    QLineEdit *minutesField() const { return m_minutesField; }
    QLineEdit *wordsField() const { return m_wordsField; }

    // The controls' actions, as their buttons run them.
    void commitGoal();
    void clearGoal();
    void startSprint();

private:
    Inputs m_inputs;
    QLineEdit *m_goalField = nullptr;
    QLineEdit *m_minutesField = nullptr;
    QLineEdit *m_wordsField = nullptr;
};
