/*
 * Keeps one welcome window and hands its place on screen over to a document window. show() builds
 * the window and records when it appeared; that time decides how long foreign open dialogs are
 * cancelled. open() and newDocument() pass through grow(), which animates the window, runs the
 * action and ends in finishGrowing(). All of it shares the single State below without locks, so it
 * must stay on the main thread. The `growing` flag is what stops a second animation and keeps
 * dismissUnlessGrowing() from hiding the window halfway.
 */
#include "Tolm/App/TolmWelcome.h"

#include "Platform/Clock.h"
#include "Platform/MainQueue.h"
#include "Platform/UserDefaults.h"
#include "Themes/AccessibilitySettings.h"
#include "Themes/Animation.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/App/TolmDocumentWindow.h"
#include "Tolm/Files/TolmOpenableTypes.h"
#include "Tolm/Settings/TolmSettingsView.h"
#include "Tolm/Preferences/TolmTheme.h"
#include "Tolm/App/TolmWelcomeView.h"
#include "Tolm/Window/TolmWindowFrame.h"
#include "UIComponents/WindowFrameStore.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace TolmWelcome {
namespace {

// The pointers turn null by themselves when a window or dialog is deleted. `shownAt` is not
// cleared when the window is hidden, so visibility has to be tested separately.
struct State
{
    QPointer<WelcomeWindow> window;
    std::optional<QDateTime> shownAt;
    QPointer<QFileDialog> ownPanel;
    bool growing = false;
    // Not owned: a clock set here must stay alive until setClock() replaces it.
    const Clock *clock = nullptr;
};

State &state()
{
    static State s;
    return s;
}

QDateTime now()
{
    return (state().clock ? *state().clock : Clock::system()).now();
}

QWidget *contentOf(QWidget *window)
{
    return window ? window->findChild<TolmWelcomeView *>() : nullptr;
}

// Ends a growth however it went. The window is hidden before the effect is removed, because
// removing it brings the faded content back to full opacity and would flash it on screen.
void finishGrowing()
{
    state().growing = false;
    if (QWidget *window = state().window) {
        window->hide();
        if (QWidget *content = contentOf(window))
            content->setGraphicsEffect(nullptr);
    }
}

QWidget *newestDocumentWindow()
{
    // Only a visible window that already holds a document counts. Null tells grow() that there is
    // nothing to fade in.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window == state().window || isPanel(window) || !window->isVisible())
            continue;
        if (auto *documentWindow = qobject_cast<TolmDocumentWindow *>(window); documentWindow && documentWindow->document())
            return window;
    }
    return nullptr;
}

} // namespace

// Nothing asks for deletion on close, so a closed welcome window is only hidden and window() still
// returns it until show() replaces it.
WelcomeWindow::WelcomeWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TolmWelcomeWindow"));
}

void show()
{
    if (QWidget *old = state().window) {
        old->hide();
        // Deleted later rather than now, since this call may come from a handler of the old window
        // itself.
        old->deleteLater();
        state().window = nullptr;
    }
    const TolmTheme theme = TolmTheme::stored(UserDefaults::standard());
    const QStringList list = recents(TolmDocumentController::shared().recentDocumentPaths());

    auto *window = new WelcomeWindow;
    // The braces fill the actions by position. The first two have the same signature, so swapping
    // them would still compile.
    auto *view = new TolmWelcomeView(theme, list, {newDocument, openFile, open, [] { TolmSettingsView::showWindow(); }},
                                     window);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // The tips wrap, so the height depends on the width. The size hint serves only when no
    // positive height for the width is given.
    const QSize fitting(TolmWelcomeView::width, view->heightForWidth(TolmWelcomeView::width) > 0
                                                    ? view->heightForWidth(TolmWelcomeView::width)
                                                    : view->sizeHint().height());
    window->setFixedSize(fitting);
    window->setWindowTitle(QStringLiteral("Tolm"));
    window->setPalette(theme.windowPalette());
    window->setAutoFillBackground(true);
    AppearanceScope::setExplicitAppearance(window, theme.appearance());

    // Centred in the area left free by docks and menu bars. For a 400 × 600 window in a 1440 × 875
    // area starting at y 25, x is 520 and y is 25 + 137 = 162.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.x() + (area.width() - fitting.width()) / 2, area.y() + (area.height() - fitting.height()) / 2);
    }
    state().window = window;
    state().shownAt = now();
    window->show();
    window->raise();
    window->activateWindow();
    // Must come last: it reads the window, its visibility and `shownAt`, all set just above.
    cancelForeignOpenPanels(now());
}

QWidget *window()
{
    return state().window;
}

std::optional<QDateTime> shownAt()
{
    return state().shownAt;
}

bool isGrowing()
{
    return state().growing;
}

QFileDialog *ownPanel()
{
    return state().ownPanel;
}

QStringList recents(const QStringList &paths)
{
    QStringList existing;
    for (const QString &path : paths) {
        if (QFileInfo::exists(path))
            existing.append(path);
    }
    // Missing files are dropped before the limit applies: of eight paths with two missing, six
    // remain and the first five are returned.
    if (existing.size() >= 6)
        existing = existing.mid(0, 5);
    return existing;
}

bool isOpenPanel(const QWidget *window)
{
    const auto *dialog = qobject_cast<const QFileDialog *>(window);
    return dialog && dialog->acceptMode() == QFileDialog::AcceptOpen;
}

bool isPanel(const QWidget *window)
{
    if (!window)
        return false;
    // Dialogs are recognised by class, whatever their window flags; everything else by window
    // type, where only a plain window is not a panel.
    if (qobject_cast<const QDialog *>(window))
        return true;
    return window->windowType() != Qt::Window;
}

HideDecision hideLaunchPanelDecision(const std::optional<PanelFacts> &panel, bool hasTolmsOwn, bool stillLaunching,
                                     TolmLaunch door)
{
    // Decides from facts alone and touches no window. Past this line the panel is a foreign or
    // launch open dialog; it is taken on only while launching, and not when the launch setting
    // asks for an open panel. When the delegate's dialog is given, that one is spared as well.
    if (!panel || !panel->isOpenPanel || panel->isWelcomesOwn)
        return HideDecision::leave;
    if (hasTolmsOwn) {
        if (panel->isTolmsOwn || !stillLaunching || door == TolmLaunch::openPanel)
            return HideDecision::leave;
    } else if (!stillLaunching || door == TolmLaunch::openPanel) {
        return HideDecision::leave;
    }
    // A panel at zero opacity was already taken on, so the caller does not queue a second
    // dismissal.
    return panel->alphaIsZero ? HideDecision::alreadyHidden : HideDecision::hide;
}

bool hideLaunchPanel(QWidget *window, bool stillLaunching, QFileDialog *tolmsOwn, TolmLaunch door)
{
    std::optional<PanelFacts> facts;
    if (window) {
        facts = PanelFacts{isOpenPanel(window), window == state().ownPanel.data(), tolmsOwn && window == tolmsOwn,
                           window->windowOpacity() == 0};
    }
    switch (hideLaunchPanelDecision(facts, tolmsOwn != nullptr, stillLaunching, door)) {
    case HideDecision::leave: return false;
    case HideDecision::alreadyHidden: return true;
    case HideDecision::hide: break;
    }
    // `window` is not null here, since no window means no facts and so `leave`. Zero opacity hides
    // the dialog at once; ending it waits for the next turn, when it may already be deleted or
    // closed, hence the two tests there.
    window->setWindowOpacity(0);
    QPointer<QWidget> panel = window;
    MainQueue::async(window, [panel] {
        if (panel && panel->isVisible()) {
            if (auto *dialog = qobject_cast<QDialog *>(panel.data()))
                dialog->reject();
            else
                panel->close();
        }
    });
    return true;
}

bool shouldCancelForeignPanels(bool welcomeVisible, const std::optional<QDateTime> &shownAt, const QDateTime &now)
{
    if (!welcomeVisible || !shownAt)
        return false;
    // In milliseconds: 1999 after showing still cancels, 2000 does not. A clock set back gives a
    // negative difference, which also cancels.
    return shownAt->msecsTo(now) < qint64(foreignPanelWindow * 1000);
}

void cancelForeignOpenPanels(const QDateTime &now)
{
    const bool visible = state().window && state().window->isVisible();
    if (!shouldCancelForeignPanels(visible, state().shownAt, now))
        return;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!isOpenPanel(window) || !window->isVisible() || window == state().ownPanel.data())
            continue;
        // The cast holds because isOpenPanel() has just confirmed the class.
        static_cast<QFileDialog *>(window)->reject();
    }
}

void dismissUnlessGrowing()
{
    if (state().growing)
        return;
    if (QWidget *window = state().window)
        window->hide();
}

QRectF documentFrame(const QWidget *near)
{
    // Placed as the document window will place it, so the window grows to where it opens.
    if (const std::optional<QRectF> stored =
            WindowFrameStore::storedFrame(TolmWindowFrame::key, TolmWindowFrame::minimumSize))
        return WindowFrameStore::placedFrame(stored, std::nullopt, WindowFrameStore::currentScreens(near), {})
            .value_or(*stored);
    QRectF area(0, 0, 1440, 900);
    // A widget has no window handle before its native window exists; the primary screen stands in
    // then.
    QScreen *screen = near && near->windowHandle() ? near->windowHandle()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        area = screen->availableGeometry();
    const QSizeF size = TolmWindowFrame::firstWindowSize;
    // With 860 × 800 in the 1440 × 900 fallback the centre is 720, 450, so the frame starts at
    // 290, 50.
    return WindowFrameStore::fitted(QRectF(area.center().x() - size.width() / 2,
                                           area.center().y() - size.height() / 2, size.width(), size.height()),
                                    area);
}

// Works in three steps: the content fades out while the window grows, the action runs, and the
// document window fades in on the same frame. The action must open its window before returning,
// because the search for it follows at once.
void grow(bool reduced, const std::function<void()> &action)
{
    QPointer<WelcomeWindow> window = state().window;
    // A second opening while the first grows simply opens: the window is already on its way.
    if (reduced || !window || !window->isVisible() || state().growing) {
        action();
        return;
    }
    const QRect target = documentFrame(window).toRect();
    // Set before anything moves, so that a second call or a dismissal sees it from the start.
    state().growing = true;

    QWidget *content = contentOf(window);
    auto *effect = new QGraphicsOpacityEffect;
    effect->setOpacity(1);
    if (content)
        content->setGraphicsEffect(effect);
    // show() fixed the window's size; with those limits in place the resize would have no effect.
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

    const int growMs = int(std::lround(WelcomeWindow::animationResizeTime * 1000));
    const QEasingCurve curve = Animation::easeInOut(WelcomeWindow::animationResizeTime).easingCurve();
    // A child of the window, so deleting the window ends the animation too. Neither animation sets
    // a start value, so each begins from the current opacity or geometry.
    auto *group = new QParallelAnimationGroup(window);
    if (content) {
        auto *fade = new QPropertyAnimation(effect, "opacity");
        fade->setDuration(growMs);
        fade->setEndValue(0.0);
        fade->setEasingCurve(curve);
        group->addAnimation(fade);
    }
    auto *resize = new QPropertyAnimation(window, "geometry");
    resize->setDuration(growMs);
    resize->setEndValue(target);
    resize->setEasingCurve(curve);
    group->addAnimation(resize);

    QObject::connect(group, &QParallelAnimationGroup::finished, window, [window, target, action] {
        action();
        QWidget *document = newestDocumentWindow();
        // Nothing was opened, for example because the file could not be read: the welcome window
        // leaves all the same.
        if (!document) {
            finishGrowing();
            return;
        }
        if (document->geometry() != target)
            document->setGeometry(target);
        // Made transparent first, so the fade starts from nothing. The welcome window stays up
        // until the fade has finished.
        document->setWindowOpacity(0);
        auto *fadeIn = new QPropertyAnimation(document, "windowOpacity", document);
        fadeIn->setDuration(int(std::lround(documentFadeInTime * 1000)));
        fadeIn->setStartValue(0.0);
        fadeIn->setEndValue(1.0);
        fadeIn->setEasingCurve(Animation::easeInOut(documentFadeInTime).easingCurve());
        QObject::connect(fadeIn, &QPropertyAnimation::finished, document, [] { finishGrowing(); });
        // Should the document window go away first, the welcome window still leaves.
        QObject::connect(document, &QObject::destroyed, [] {
            // This connection lasts as long as the document window. The test makes it do nothing
            // when that window is closed long after the growth.
            if (state().growing)
                finishGrowing();
        });
        fadeIn->start(QAbstractAnimation::DeleteWhenStopped);
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void open(const QString &path)
{
    grow(AccessibilitySettings::reduceMotion(),
         [path] { TolmDocumentController::shared().openDocumentPresentingErrors(path); });
}

void newDocument()
{
    grow(AccessibilitySettings::reduceMotion(), [] { TolmDocumentController::shared().newDocument(); });
}

void openFile()
{
    // No growth starts here: `open` is passed on as the callback and grows the window once it is
    // called with a path.
    QFileDialog *panel = TolmOpenableTypes::showOpenPanel(open);
    // Remembered so that cancelForeignOpenPanels() and hideLaunchPanel() leave this dialog alone.
    // `finished` comes on both accepting and cancelling, so it is forgotten either way.
    state().ownPanel = panel;
    QObject::connect(panel, &QDialog::finished, panel, [] { state().ownPanel = nullptr; });
}

void setClock(const Clock *clock)
{
    state().clock = clock;
}

}
