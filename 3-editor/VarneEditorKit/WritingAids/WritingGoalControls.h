#pragma once

#include "VarneCore/Editing/WritingSprint.h"

#include "Platform/Clock.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The goal popover's content: the document's word goal, and the start and end of a timed
// writing sprint. It keeps nothing but the text typed into its fields; the host decides what
// setting a goal and running a sprint mean.
class WritingGoalControls : public QWidget
{
    Q_OBJECT

public:
    WritingGoalControls(std::optional<qint64> goal, qint64 current, std::optional<WritingSprint> sprint,
                        std::function<void(std::optional<qint64>)> setGoal,
                        std::function<void(qint64 minutes, qint64 words)> startSprint, std::function<void()> endSprint,
                        Clock &clock = Clock::system(), QWidget *parent = nullptr);

    // The minutes a text reads as: its numerals as a decimal number; none without one or when
    // it does not fit.
    static std::optional<qint64> minutes(QStringView text);

    QLineEdit *goalField() const { return m_goalField; }
    QLineEdit *minutesField() const { return m_minutesField; }
    QLineEdit *sprintWordsField() const { return m_wordsField; }
    QPushButton *setButton() const { return m_setButton; }
    QPushButton *clearButton() const { return m_clearButton; }
    QPushButton *sprintButton() const { return m_sprintButton; }
    QLabel *progressLabel() const { return m_progressLabel; }
    QLabel *sprintLine() const { return m_sprintLine; }

    void applyGoal();
    void startSprintNow();
    // Redraws the sprint line for the clock's now (once a second while a sprint shows).
    void tick();

private:
    void updateButtons();

    std::optional<qint64> m_goal;
    qint64 m_current;
    std::optional<WritingSprint> m_sprint;
    std::function<void(std::optional<qint64>)> m_setGoal;
    std::function<void(qint64, qint64)> m_startSprint;
    std::function<void()> m_endSprint;
    Clock &m_clock;
    QLineEdit *m_goalField = nullptr;
    QLineEdit *m_minutesField = nullptr;
    QLineEdit *m_wordsField = nullptr;
    QPushButton *m_setButton = nullptr;
    QPushButton *m_clearButton = nullptr;
    QPushButton *m_sprintButton = nullptr;
    QLabel *m_progressLabel = nullptr;
    QLabel *m_sprintLine = nullptr;
    QTimer *m_timer = nullptr;
};
