/*
 * A fixed-height row that centres a bar, puts an exit widget at the right and fades both together
 * with any companion widgets. setFaded() decides the target and starts the animation, and apply()
 * puts each opacity step on all the widgets and hides the contents at the end.
 */
#include "VarneEditorKit/Focus/FocusChromeRow.h"

#include "VarneEditorKit/Focus/FocusViewMetrics.h"

#include "Themes/AccessibilitySettings.h"
#include "Themes/Animation.h"
#include "UIComponents/WidgetOpacity.h"

#include <QEvent>
#include <QVariantAnimation>
#include <algorithm>

FocusChromeRow::FocusChromeRow(QWidget *bar, QWidget *exit, int height, QWidget *parent)
    : QWidget(parent), m_bar(bar), m_exit(exit)
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_bar->setParent(this);
    m_exit->setParent(this);
    place();
}

bool FocusChromeRow::event(QEvent *event)
{
    // The bar asks for another size when its text changes.
    if (event->type() == QEvent::LayoutRequest)
        place();
    return QWidget::event(event);
}

void FocusChromeRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void FocusChromeRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    emit pointerEntered();
}

// The bar gets its wanted width, limited so that a side margin stays free on both sides; a row
// narrower than the margins gives it width 0.
void FocusChromeRow::place()
{
    const int side = int(FocusViewMetrics::chromeLeading);
    const QSize wanted = m_bar->sizeHint();
    const int barWidth = std::clamp(wanted.width(), 0, std::max(0, width() - 2 * side));
    m_bar->setGeometry((width() - barWidth) / 2, 0, barWidth, height());
    const QSize exit = m_exit->sizeHint();
    m_exit->setGeometry(width() - int(FocusViewMetrics::exitTrailing) - exit.width(), (height() - exit.height()) / 2,
                        exit.width(), exit.height());
}

QList<QWidget *> FocusChromeRow::faders() const
{
    QList<QWidget *> widgets{const_cast<FocusChromeRow *>(this)};
    for (const QPointer<QWidget> &companion : m_companions)
        if (companion)
            widgets.append(companion);
    return widgets;
}

void FocusChromeRow::fadeWith(QWidget *companion)
{
    m_companions.append(companion);
    // Brings a companion added late, even during a fade, to the row's current opacity.
    apply(m_opacity);
}

void FocusChromeRow::setFaded(bool faded)
{
    if (faded == m_faded)
        return;
    m_faded = faded;
    // Set as soon as the fade starts, so a row that is fading out no longer takes clicks.
    for (QWidget *widget : faders())
        widget->setAttribute(Qt::WA_TransparentForMouseEvents, faded);
    // Shown again, the contents come back before the fade in; faded, they leave once invisible.
    if (!faded) {
        m_bar->show();
        m_exit->show();
    }
    // Two animations would both drive apply(). The new one starts from the current opacity, so a
    // fade reversed at 0.4 continues from 0.4.
    if (m_animation)
        m_animation->stop();
    const double target = faded ? 0 : 1;
    if (AccessibilitySettings::reduceMotion() || !isVisible()) {
        apply(target);
        return;
    }
    m_animation = WidgetOpacity::animate(this, m_opacity, target, Animation::easeOut(FocusViewMetrics::fadeDuration),
                                         [this](double v) { apply(v); });
}

void FocusChromeRow::apply(double opacity)
{
    m_opacity = opacity;
    for (QWidget *widget : faders())
        WidgetOpacity::set(widget, opacity);
    // The flag is tested as well because a fade in can also pass through opacity 0 and must not
    // hide the contents just shown.
    if (m_faded && opacity <= 0) {
        m_bar->hide();
        m_exit->hide();
    }
}
