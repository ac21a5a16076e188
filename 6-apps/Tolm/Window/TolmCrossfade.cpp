/*
 * Covers a sudden change of a window's look with a picture of how it looked before. storeMode()
 * and storeTheme() pass the stored and the new value to store(), which drops an equal value and
 * otherwise hands the settings write to perform() for the window that documentWindow() finds.
 * perform() has to grab and show the picture before it runs the change, and starts the fade after
 * it. The picture owns its resize filter, opacity effect and animation, so deleting it when the
 * fade finishes takes all three away.
 */
#include "Tolm/Window/TolmCrossfade.h"

#include "Platform/UserDefaults.h"
#include "Themes/AccessibilitySettings.h"
#include "Themes/Animation.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

namespace TolmCrossfade {
namespace {

// Keeps the picture covering the content below the live strip as the window resizes, so the
// picture stretches with the window.
class Stretcher : public QObject
{
public:
    Stretcher(PassthroughImageView *image, double keepingTop) : QObject(image), m_image(image), m_top(keepingTop) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            // perform() installs this filter on the window it fades, so the watched object is a
            // QWidget and the cast holds.
            auto *window = static_cast<QWidget *>(watched);
            const int top = int(m_top);
            m_image->setGeometry(0, top, window->width(), std::max(window->height() - top, 0));
        }
        return false;
    }

private:
    PassthroughImageView *m_image;
    double m_top;
};

constexpr const char *documentWindowProperty = "tolm.crossfadeDocumentWindow";

bool isDocumentWindow(QWidget *window)
{
    // A window without the property gives an invalid QVariant, which toBool() turns into false, so
    // unmarked windows are passed over.
    return window->property(documentWindowProperty).toBool();
}

} // namespace

PassthroughImageView::PassthroughImageView(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("crossfadePicture"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setScaledContents(true);
    setFocusPolicy(Qt::NoFocus);
}

void markDocumentWindow(QWidget *window)
{
    window->setProperty(documentWindowProperty, true);
}

QWidget *documentWindow()
{
    if (QWidget *active = QApplication::activeWindow(); active && isDocumentWindow(active))
        return active;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && isDocumentWindow(window))
            return window;
    }
    return nullptr;
}

void perform(QWidget *window, double duration, double keepingTop, bool reduced, const std::function<void()> &change)
{
    if (!window || reduced) {
        change();
        return;
    }
    const QRect bounds = window->rect();
    // A window of 800 by 600 with keepingTop 46 gives a picture at (0, 46) of 800 by 554. A window
    // 46 high or lower leaves no height, and the change then runs without a fade.
    const QRect pictureRect(bounds.x(), bounds.y() + int(keepingTop), bounds.width(),
                            std::max(bounds.height() - int(keepingTop), 0));
    if (pictureRect.width() <= 0 || pictureRect.height() <= 0) {
        change();
        return;
    }
    const QPixmap picture = window->grab(pictureRect);
    if (picture.isNull()) {
        change();
        return;
    }
    auto *image = new PassthroughImageView(window);
    image->setPixmap(picture);
    image->setGeometry(pictureRect);
    window->installEventFilter(new Stretcher(image, keepingTop));
    image->raise();
    image->show();

    change();

    auto *effect = new QGraphicsOpacityEffect(image);
    effect->setOpacity(1);
    image->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", image);
    // The animation takes whole milliseconds: 0.28 seconds becomes 280, and the lower bound of 1
    // covers a duration that rounds to zero.
    fade->setDuration(std::max(1, int(std::lround(duration * 1000))));
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(Animation::easeInOut(duration).easingCurve());
    QObject::connect(fade, &QPropertyAnimation::finished, image, &QObject::deleteLater);
    fade->start();
}

namespace {

void store(const QString &key, const QString &current, const QString &rawValue, double duration, double keepingTop)
{
    if (current == rawValue)
        return;
    // Capturing by reference works because perform() runs the change before it returns.
    perform(documentWindow(), duration, keepingTop, AccessibilitySettings::reduceMotion(),
            [&] { UserDefaults::standard().setValue(key, rawValue); });
}

} // namespace

void storeMode(const QString &rawValue)
{
    const QString key = QStringLiteral("tolm.mode");
    store(key, UserDefaults::standard().stringValue(key, QStringLiteral("write")), rawValue, modeDuration, modeKeepingTop);
}

void storeTheme(const QString &rawValue)
{
    const QString key = QStringLiteral("tolm.theme");
    store(key, UserDefaults::standard().stringValue(key, QStringLiteral("paper")), rawValue, themeDuration, 0);
}

}
