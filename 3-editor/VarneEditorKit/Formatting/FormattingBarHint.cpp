/*
 * Watches a bar through an event filter and puts a label over its window when the bar is shown, as
 * long as the stored count allows it. The label follows the bar's moves and resizes, goes away
 * when the bar hides, and otherwise is counted and faded out by a timer. m_label is the state that
 * ties these together: while it is set, no second label is made.
 */
#include "VarneEditorKit/Formatting/FormattingBarHint.h"

#include "Platform/UserDefaults.h"
#include "Themes/PlatformFonts.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>

FormattingBarHint::FormattingBarHint(QWidget *view, const QString &text) : QObject(view), m_view(view), m_text(text)
{
    view->installEventFilter(this);
}

FormattingBarHint *formattingBarHint(QWidget *view, const QString &text)
{
    return new FormattingBarHint(view, text);
}

bool FormattingBarHint::hasShowingsLeft(const UserDefaults &defaults)
{
    return defaults.integerValue(countKey, 0) < showings;
}

void FormattingBarHint::countShowing(UserDefaults &defaults)
{
    defaults.setValue(countKey, defaults.integerValue(countKey, 0) + 1);
}

bool FormattingBarHint::isVisible() const
{
    return m_label && m_label->isVisible();
}

bool FormattingBarHint::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view) {
        if (event->type() == QEvent::Show)
            appeared();
        else if (event->type() == QEvent::Hide && m_label) {
            // Goes with the bar; the next appearance shows it anew.
            m_label->deleteLater();
            // deleteLater() acts only on a later turn; clearing the pointer now lets a Show that
            // comes before then build a new label.
            m_label = nullptr;
        }
        else if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            place();
    }
    return QObject::eventFilter(watched, event);
}

void FormattingBarHint::appeared()
{
    if (!m_view || m_label || !hasShowingsLeft(UserDefaults::standard()))
        return;
    // Drawn over the bar's window so that it can stand above the bar's top edge.
    QWidget *host = m_view->window();
    m_label = new QLabel(m_text, host);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setAccessibleName({});
    const QFont font = PlatformFonts::systemFont(10);
    m_label->setFont(font);
    const QPalette palette = m_view->palette();
    // The radius is half the label's height, the text plus 4 px of padding above and below, giving
    // round ends: a font height of 12 gives (12 + 8) / 2 = 10.
    m_label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; padding: 4px 10px; }")
                               .arg(palette.color(QPalette::PlaceholderText).name(QColor::HexArgb),
                                    palette.color(QPalette::Window).darker(104).name(QColor::HexArgb))
                               .arg((QFontMetrics(font).height() + 8) / 2));
    // The size must be settled after font and style and before place(), which centres by the
    // label's width.
    m_label->adjustSize();
    place();
    m_label->show();
    m_label->raise();
    QPointer<QLabel> label = m_label;
    // The label is the timer's context, so if the bar hides within the time, the label's deletion
    // cancels the call and no showing is counted.
    QTimer::singleShot(int(seconds * 1000), label, [label] {
        if (label->isVisible())
            countShowing(UserDefaults::standard());
        auto *effect = new QGraphicsOpacityEffect(label);
        label->setGraphicsEffect(effect);
        auto *fade = new QPropertyAnimation(effect, "opacity", label);
        fade->setDuration(fadeMilliseconds);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        // Deleting the label also clears m_label, a QPointer, so the next Show can bring a new
        // hint.
        QObject::connect(fade, &QPropertyAnimation::finished, label, &QLabel::deleteLater);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void FormattingBarHint::place()
{
    if (!m_label || !m_view)
        return;
    const QPoint topLeft = m_view->mapTo(m_label->parentWidget(), QPoint(0, 0));
    // Centred on the bar: a bar 400 wide at x 100 with a label 200 wide gives 200. The label sits
    // 24 above the bar's top, or at 0 when the bar is itself the window and has nothing above it.
    const int x = topLeft.x() + (m_view->width() - m_label->width()) / 2;
    const int y = m_view->isWindow() ? 0 : topLeft.y() - 24;
    m_label->move(x, y);
    m_label->raise();
}
