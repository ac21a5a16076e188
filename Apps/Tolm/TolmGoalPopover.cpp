/*
 * Builds a small settings panel for a word goal and a timed writing sprint, and turns its buttons
 * into calls on the callbacks it was given. The constructor lays out the whole panel from one
 * snapshot of inputs, so which fields and buttons exist depends on whether a goal and a sprint
 * were set at that moment. The commit and start actions read the fields back, parse them and pass
 * the result on, but they do not rebuild the panel.
 */
#include "Tolm/TolmGoalPopover.h"

#include "Platform/Clock.h"
#include "Themes/PlatformFonts.h"
#include "Tolm/TolmPagePanel.h"
#include "Tolm/TolmPanelRows.h"
#include "VarneCore/Editing/WritingGoals.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One arg call fills the numbered places in a single pass, so each colour can be reused across the
// rules. HexArgb writes alpha first, the order style sheets read, which keeps the wash and border
// translucent.
QString styleFor(const OrvelWritingPalette &palette)
{
    QColor wash = palette.ink;
    wash.setAlphaF(0.07);
    QColor border = palette.ink;
    border.setAlphaF(0.18);
    return QStringLiteral(
               "QLabel { color: %1; background: transparent; }"
               "QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 4px; padding: 1px 4px;"
               " selection-background-color: %4; }"
               "QPushButton { color: %4; background: %2; border: none; border-radius: 4px; padding: 2px 8px; }"
               "QPushButton:pressed { background: %3; }")
        .arg(palette.ink.name(QColor::HexArgb), wash.name(QColor::HexArgb), border.name(QColor::HexArgb),
             palette.accent.name(QColor::HexArgb));
}

// The title doubles as the object name, so rewording a button also changes the name it is found
// by.
QPushButton *button(const QString &title, QWidget *parent)
{
    auto *b = new QPushButton(title, parent);
    b->setObjectName(title);
    b->setFont(PlatformFonts::systemFont(11, QFont::DemiBold));
    b->setCursor(Qt::ArrowCursor);
    // A click leaves the keyboard focus in the text field being edited.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QLabel *text(const QString &value, QWidget *parent, double points = 11, QFont::Weight weight = QFont::Normal)
{
    auto *l = new QLabel(value, parent);
    l->setFont(PlatformFonts::systemFont(points, weight));
    return l;
}

} // namespace

TolmGoalPopover::TolmGoalPopover(Inputs inputs, QWidget *parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("goalPopover"));
    setCursor(Qt::ArrowCursor);
    const OrvelWritingPalette palette = m_inputs.theme.palette();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(TolmPanelRows{m_inputs.theme}.title(QStringLiteral("Writing goal")));

    auto *controls = new QWidget(this);
    controls->setStyleSheet(styleFor(palette));
    auto *body = new QVBoxLayout(controls);
    body->setContentsMargins(11, 0, 11, 11);
    body->setSpacing(6);

    body->addWidget(text(QStringLiteral("Goal"), controls, 11, QFont::DemiBold));
    auto *goalRow = new QHBoxLayout;
    goalRow->setSpacing(6);
    goalRow->addWidget(text(QStringLiteral("Words"), controls));
    m_goalField = new QLineEdit(controls);
    m_goalField->setObjectName(QStringLiteral("goalField"));
    m_goalField->setFont(PlatformFonts::systemFont(11));
    if (m_inputs.goal)
        m_goalField->setText(QString::number(*m_inputs.goal));
    connect(m_goalField, &QLineEdit::returnPressed, this, &TolmGoalPopover::commitGoal);
    goalRow->addWidget(m_goalField, 1);
    QPushButton *set = button(QStringLiteral("Set"), controls);
    connect(set, &QPushButton::clicked, this, &TolmGoalPopover::commitGoal);
    goalRow->addWidget(set);
    if (m_inputs.goal) {
        QPushButton *clear = button(QStringLiteral("Clear"), controls);
        connect(clear, &QPushButton::clicked, this, &TolmGoalPopover::clearGoal);
        goalRow->addWidget(clear);
    }
    body->addLayout(goalRow);
    if (m_inputs.goal)
        body->addWidget(text(WritingGoals::progress(m_inputs.current, *m_inputs.goal).label(), controls));

    body->addSpacing(4);
    body->addWidget(text(QStringLiteral("Sprint"), controls, 11, QFont::DemiBold));
    // With a sprint present the minutes and words fields are not created and both pointers stay
    // null, which is why startSprint checks before reading them.
    if (m_inputs.sprint) {
        // One clock reading serves the label and the button title, so both describe the same
        // instant.
        const QDateTime now = Clock::system().now();
        QLabel *running = text(m_inputs.sprint->label(m_inputs.current, now), controls);
        running->setObjectName(QStringLiteral("sprintLabel"));
        body->addWidget(running);
        QPushButton *end =
            button(m_inputs.sprint->isOver(now) ? QStringLiteral("Done") : QStringLiteral("End Sprint"), controls);
        connect(end, &QPushButton::clicked, this, [this] {
            if (m_inputs.endSprint)
                m_inputs.endSprint();
        });
        body->addWidget(end, 0, Qt::AlignLeft);
    } else {
        auto *sprintRow = new QHBoxLayout;
        sprintRow->setSpacing(4);
        m_minutesField = new QLineEdit(QStringLiteral("25"), controls);
        m_minutesField->setObjectName(QStringLiteral("minutesField"));
        m_minutesField->setFixedWidth(36);
        sprintRow->addWidget(m_minutesField);
        sprintRow->addWidget(text(QStringLiteral("min,"), controls));
        m_wordsField = new QLineEdit(QStringLiteral("500"), controls);
        m_wordsField->setObjectName(QStringLiteral("wordsField"));
        m_wordsField->setFixedWidth(48);
        sprintRow->addWidget(m_wordsField);
        sprintRow->addWidget(text(QStringLiteral("words"), controls));
        sprintRow->addStretch(1);
        body->addLayout(sprintRow);
        QPushButton *start = button(QStringLiteral("Start Sprint"), controls);
        connect(start, &QPushButton::clicked, this, &TolmGoalPopover::startSprint);
        body->addWidget(start, 0, Qt::AlignLeft);
    }
    column->addWidget(controls);
}

QWidget *TolmGoalPopover::inCard(Inputs inputs)
{
    // The theme is copied first because inputs is moved from in the next statement, where the
    // evaluation order of the arguments is not fixed.
    const TolmTheme theme = inputs.theme;
    return drawnPanelCard(theme, new TolmGoalPopover(std::move(inputs)));
}

// Runs for Return in the field as well as for Set. Text that does not parse ends here, leaving the
// goal and the typed text as they were.
void TolmGoalPopover::commitGoal()
{
    const std::optional<qint64> goal = WritingGoals::parse(m_goalField->text());
    if (!goal)
        return;
    if (m_inputs.setGoal)
        m_inputs.setGoal(goal);
}

void TolmGoalPopover::clearGoal()
{
    m_goalField->clear();
    // An empty optional is the request to remove the goal.
    if (m_inputs.setGoal)
        m_inputs.setGoal(std::nullopt);
}

void TolmGoalPopover::startSprint()
{
    if (!m_minutesField || !m_inputs.startSprint)
        return;
    // Keeps the digits 0 to 9 alone, so "25 min" reads as 25 and "1h30" as 130. Cutting to six
    // digits caps the value at 999999, so the conversion cannot overflow and fails only when the
    // field holds no digit; 25 minutes are used then.
    QString digits;
    for (QChar c : m_minutesField->text()) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    bool ok = false;
    qint64 minutes = digits.left(6).toLongLong(&ok);
    if (!ok)
        minutes = 25;
    // A word target that does not parse is sent as 0 and the sprint still starts.
    m_inputs.startSprint(minutes, WritingGoals::parse(m_wordsField->text()).value_or(0));
}
