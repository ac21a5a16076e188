/*
 * Puts the shared goal and sprint controls under a panel title and dresses them in the theme's
 * colours. The constructor hands the goal, count, sprint and three callbacks from its inputs to
 * WritingGoalControls, which the field getters and the two actions then forward to. inCard() is
 * the way to get the same widget already wrapped in the panel's card.
 */
#include "Tolm/Window/TolmGoalPopover.h"

#include "Platform/Clock.h"
#include "Themes/PlatformFonts.h"
#include "Tolm/Window/TolmPagePanel.h"
#include "Tolm/Window/TolmPanelRows.h"
#include "VarneEditorKit/WritingAids/WritingGoalControls.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Four colours fill the numbered places, several of them more than once: %1 ink, %2 the 7 % wash,
// %3 the 18 % border and %4 accent. HexArgb keeps the alpha of the wash and the border.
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
               "QPushButton:pressed { background: %3; }"
               "QPushButton:disabled { color: %3; }")
        .arg(palette.ink.name(QColor::HexArgb), wash.name(QColor::HexArgb), border.name(QColor::HexArgb),
             palette.accent.name(QColor::HexArgb));
}

} // namespace

TolmGoalPopover::TolmGoalPopover(Inputs inputs, QWidget *parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("goalPopover"));
    setCursor(Qt::ArrowCursor);
    // The parameter has been moved into m_inputs by now, so everything from here on reads the
    // member.
    const OrvelWritingPalette palette = m_inputs.theme.palette();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(TolmPanelRows{m_inputs.theme}.title(QStringLiteral("Writing goal")));

    m_controls = new WritingGoalControls(m_inputs.goal, m_inputs.current, m_inputs.sprint, m_inputs.setGoal,
                                         m_inputs.startSprint, m_inputs.endSprint, Clock::system(), this);
    m_controls->setStyleSheet(styleFor(palette));
    m_controls->layout()->setContentsMargins(11, 0, 11, 11);
    m_controls->setFont(PlatformFonts::systemFont(11));
    // Without a focus policy a click on a button leaves the keyboard focus where it was, for
    // example in a field. The loop reaches the buttons that exist at this moment.
    for (QPushButton *b : m_controls->findChildren<QPushButton *>()) {
        b->setCursor(Qt::ArrowCursor);
        b->setFocusPolicy(Qt::NoFocus);
    }
    column->addWidget(m_controls);
}

QLineEdit *TolmGoalPopover::goalField() const { return m_controls->goalField(); }
QLineEdit *TolmGoalPopover::minutesField() const { return m_controls->minutesField(); }
QLineEdit *TolmGoalPopover::wordsField() const { return m_controls->sprintWordsField(); }

QWidget *TolmGoalPopover::inCard(Inputs inputs)
{
    // The theme is copied first because the order in which call arguments are evaluated is not
    // fixed, and the move could otherwise empty the inputs before the theme is read.
    const TolmTheme theme = inputs.theme;
    return drawnPanelCard(theme, new TolmGoalPopover(std::move(inputs)));
}

void TolmGoalPopover::commitGoal() { m_controls->applyGoal(); }

void TolmGoalPopover::startSprint() { m_controls->startSprintNow(); }
