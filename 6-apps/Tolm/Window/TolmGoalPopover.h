#pragma once
#include "Tolm/Preferences/TolmTheme.h"
#include "VarneCore/Editing/WritingSprint.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class WritingGoalControls;

// The writing-goal panel: the goal and sprint controls under the panel's title, in the theme's
// colours. It keeps no state: the window builds it afresh each time it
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

    QLineEdit *goalField() const;
    // None while a sprint runs.
    QLineEdit *minutesField() const;
    QLineEdit *wordsField() const;
    WritingGoalControls *controls() const { return m_controls; }

    // The controls' actions, as their buttons run them.
    void commitGoal();
    void startSprint();

private:
    Inputs m_inputs;
    WritingGoalControls *m_controls = nullptr;
};
