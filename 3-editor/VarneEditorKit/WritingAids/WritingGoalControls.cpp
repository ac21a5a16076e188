/*
 * Builds the goal and sprint controls once, in the constructor, from the goal and sprint handed
 * in, and turns clicks and typing into calls to the host's three callbacks. Without a sprint the
 * lower half holds two entry fields and a start button; with one it holds a status line that a
 * timer refreshes each second, and an end button. The widgets of the other case stay null, and the
 * later methods test those pointers to tell the cases apart. Typed text is parsed twice: once to
 * enable a button, and again when the action runs.
 */
#include "VarneEditorKit/WritingAids/WritingGoalControls.h"

#include "VarneCore/Editing/WritingGoals.h"

#include "Platform/CharacterClass.h"
#include "Platform/FontPoints.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The colour is set as a palette role rather than a fixed value, so the heading follows a change
// of palette.
QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = FontPoints::sized(parent->font(), 11);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLineEdit *field(const QString &placeholder, int width, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setFixedWidth(width);
    return edit;
}

} // namespace

// Characters that are not numbers are skipped, so "25 min" gives 25 and "1 000" gives 1000. A
// number character outside 0 to 9 rejects the whole text instead of being skipped, since dropping
// it would change the value without notice. A minus sign is skipped too, so the result is never
// negative.
std::optional<qint64> WritingGoalControls::minutes(QStringView text)
{
    qint64 value = 0;
    bool any = false;
    // Steps by code point, not by UTF-16 unit, so a numeral stored as a surrogate pair is judged
    // whole.
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = CharacterClass::codePointAt(text, i);
        i += CharacterClass::utf16Length(c);
        if (!CharacterClass::isNumber(c))
            continue;
        // Only what reads as a decimal number.
        if (c < '0' || c > '9')
            return std::nullopt;
        any = true;
        // Tests before multiplying, because signed overflow is undefined. The largest qint64 ends
        // in 7: after 922337203685477580 a 7 still fits, but an 8 lowers the limit to
        // 922337203685477579 and is refused.
        if (value > (std::numeric_limits<qint64>::max() - qint64(c - '0')) / 10)
            return std::nullopt;
        value = value * 10 + qint64(c - '0');
    }
    return any ? std::optional<qint64>(value) : std::nullopt;
}

// The layout is settled here for good: a goal or sprint that begins or ends later needs a new
// widget to show its other controls. The clock is kept by reference and read on each tick, so it
// must outlive this widget. Any of the three callbacks may be empty.
WritingGoalControls::WritingGoalControls(std::optional<qint64> goal, qint64 current, std::optional<WritingSprint> sprint,
                                         std::function<void(std::optional<qint64>)> setGoal,
                                         std::function<void(qint64, qint64)> startSprint, std::function<void()> endSprint,
                                         Clock &clock, QWidget *parent)
    : QWidget(parent), m_goal(goal), m_current(current), m_sprint(sprint), m_setGoal(std::move(setGoal)),
      m_startSprint(std::move(startSprint)), m_endSprint(std::move(endSprint)), m_clock(clock)
{
    auto *column = new QVBoxLayout(this);
    column->setSpacing(12);

    auto *goalSection = new QVBoxLayout;
    goalSection->setSpacing(6);
    goalSection->addWidget(heading(QStringLiteral("Goal"), this));
    auto *goalRow = new QHBoxLayout;
    goalRow->setSpacing(8);
    m_goalField = field(QStringLiteral("Words"), 90, this);
    m_goalField->setText(goal ? QString::number(*goal) : QString());
    m_setButton = new QPushButton(QStringLiteral("Set"), this);
    goalRow->addWidget(m_goalField);
    goalRow->addWidget(m_setButton);
    if (goal) {
        m_clearButton = new QPushButton(QStringLiteral("Clear"), this);
        goalRow->addWidget(m_clearButton);
        // An empty optional tells the host that the goal is gone, as distinct from a goal of some
        // number. The callback comes last, after the field has been emptied.
        connect(m_clearButton, &QPushButton::clicked, this, [this] {
            m_goalField->clear();
            if (m_setGoal)
                m_setGoal(std::nullopt);
        });
    }
    goalRow->addStretch();
    goalSection->addLayout(goalRow);
    if (goal) {
        m_progressLabel = new QLabel(WritingGoalProgress(current, *goal).label(), this);
        m_progressLabel->setFont(FontPoints::sized(font(), 11));
        m_progressLabel->setForegroundRole(QPalette::PlaceholderText);
        goalSection->addWidget(m_progressLabel);
    }
    column->addLayout(goalSection);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    // A hairline that reads on light and dark pages alike.
    divider->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 90);"));
    column->addWidget(divider);

    auto *sprintSection = new QVBoxLayout;
    sprintSection->setSpacing(6);
    sprintSection->addWidget(heading(QStringLiteral("Sprint"), this));
    if (!sprint) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        m_minutesField = field(QStringLiteral("Minutes"), 52, this);
        m_minutesField->setText(QStringLiteral("25"));
        m_wordsField = field(QStringLiteral("Words"), 64, this);
        m_wordsField->setText(QStringLiteral("500"));
        row->addWidget(m_minutesField);
        row->addWidget(new QLabel(QStringLiteral("min"), this));
        row->addWidget(m_wordsField);
        row->addWidget(new QLabel(QStringLiteral("words"), this));
        row->addStretch();
        sprintSection->addLayout(row);
        m_sprintButton = new QPushButton(QStringLiteral("Start Sprint"), this);
        connect(m_sprintButton, &QPushButton::clicked, this, &WritingGoalControls::startSprintNow);
        // Connected after the default texts are set and the sprint button exists, because
        // updateButtons() uses that button as soon as m_minutesField is set. The call at the end
        // of the constructor gives the buttons their first state.
        connect(m_minutesField, &QLineEdit::textChanged, this, &WritingGoalControls::updateButtons);
    } else {
        m_sprintLine = new QLabel(this);
        // The system face's digits are of one width already.
        QFont mono = FontPoints::sized(font(), 12);
        m_sprintLine->setFont(mono);
        sprintSection->addWidget(m_sprintLine);
        m_sprintButton = new QPushButton(sprint->isOver(clock.now()) ? QStringLiteral("Done") : QStringLiteral("End Sprint"), this);
        connect(m_sprintButton, &QPushButton::clicked, this, [this] {
            if (m_endSprint)
                m_endSprint();
        });
        m_timer = new QTimer(this);
        m_timer->setInterval(1000);
        connect(m_timer, &QTimer::timeout, this, &WritingGoalControls::tick);
        m_timer->start();
        // Fills the line at once; the timer's first timeout is a second away.
        tick();
    }
    sprintSection->addWidget(m_sprintButton, 0, Qt::AlignLeft);
    column->addLayout(sprintSection);

    connect(m_goalField, &QLineEdit::returnPressed, this, &WritingGoalControls::applyGoal);
    connect(m_setButton, &QPushButton::clicked, this, &WritingGoalControls::applyGoal);
    connect(m_goalField, &QLineEdit::textChanged, this, &WritingGoalControls::updateButtons);
    updateButtons();
}

void WritingGoalControls::updateButtons()
{
    m_setButton->setEnabled(WritingGoals::parse(m_goalField->text()).has_value());
    // While a sprint is shown there is no minutes field, so its end button stays enabled. The
    // words field has no say, since a sprint can start without a word count.
    if (m_minutesField)
        m_sprintButton->setEnabled(minutes(m_minutesField->text()).value_or(0) >= 1);
}

// Parses again because Return in the field arrives here even when the Set button is disabled. The
// field is rewritten with the parsed number, so it shows what the host is given.
void WritingGoalControls::applyGoal()
{
    const std::optional<qint64> value = WritingGoals::parse(m_goalField->text());
    if (!value)
        return;
    m_goalField->setText(QString::number(*value));
    if (m_setGoal)
        m_setGoal(*value);
}

void WritingGoalControls::startSprintNow()
{
    // This method is public, so it can be called while a sprint is shown and the fields do not
    // exist.
    if (!m_minutesField)
        return;
    const std::optional<qint64> count = minutes(m_minutesField->text());
    if (!count || *count < 1)
        return;
    // Words that do not parse count as 0 and do not stop the sprint, unlike the minutes, which
    // must be at least 1.
    const qint64 words = WritingGoals::parse(m_wordsField->text()).value_or(0);
    if (m_startSprint)
        m_startSprint(*count, words);
}

// The word count is the one given to the constructor; between ticks just the clock's time moves
// on. Without a sprint this does nothing.
void WritingGoalControls::tick()
{
    if (m_sprint && m_sprintLine)
        m_sprintLine->setText(m_sprint->label(m_current, m_clock.now()));
}
