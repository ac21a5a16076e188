#pragma once
#include "InterfaceKit/Shared/ToolbarControls.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>

#include <functional>
#include <optional>

class QAction;
class QToolBar;

namespace OrvelKit {

QString rawValue(ToolbarComposerRegion region);
std::optional<ToolbarComposerRegion> toolbarComposerRegionFromRaw(const QString &raw);

// Keeps a centre group of toolbar items centred over the window's content column by giving one
// spacer item (placed after the group) a width. One composition per window; a registry finds it
// again from the window.
//
// How a QToolBar maps: an item is an action, its identifier the action's object name, its view
// the toolbar's widget for it. Unnamed items (separators, flexible spaces) have no view and are
// never measured. The window's toolbar is its first QToolBar; its content view the main
// window's central widget (or the window itself).
class ToolbarComposition : public QObject {
    Q_OBJECT
public:
    using Reading = ToolbarCompositionState::Reading;
    using LiveBase = ToolbarCompositionState::LiveBase;

    static constexpr double itemPadding = 24;
    static constexpr double itemMinimumWidth = 32;
    static constexpr double spacerMinimumGap = 56;

    // Passes run only where the platform composes toolbars this way; off by default here, and
    // switched on by tests and by hosts that want the centring.
    static inline bool composerEnabled = false;
    // When set, replaces every window's own live-resize flag (Qt reports none).
    static inline std::optional<bool> liveResizeOverride;

    // Where deferred work goes: the main queue by default. A test installs a queue it steps by
    // hand; the context is the composition, and work whose context is gone must be dropped.
    using Scheduler = std::function<void(double seconds, QObject *context, std::function<void()> work)>;
    static void setScheduler(Scheduler scheduler); // empty: back to the main queue

    explicit ToolbarComposition(ToolbarCompositionSpec spec, QObject *parent = nullptr);
    ~ToolbarComposition() override;

    std::optional<double> centreSpacer() const { return m_state.centreSpacer; }
    const ToolbarCompositionSpec &spec() const { return m_spec; }
    void setSpec(const ToolbarCompositionSpec &spec) { m_spec = spec; } // starts no pass
    const ToolbarCompositionState &state() const { return m_state; }

    // One composition pass.
    void compose(QWidget *window);
    // Asks this composition for a pass (a live step while resizing).
    void setNeedsCompose(QWidget &window);
    // One live-resize step.
    void composeLive(QWidget *window);

    // Registry side: each does nothing without a window or a live composition for it.
    static void setNeedsCompose(QWidget *window);
    static void liveResizeStarted(QWidget *window);
    static void liveResizeEnded(QWidget *window);
    static ToolbarComposition *composition(const QWidget *window);
    static void registerComposition(ToolbarComposition *composition, QWidget *window);
    // The identity is only compared, never followed: the window may be going away.
    static void anchorLeftWindow(const QWidget *windowIdentity);

    // Measuring and solving; they hold no state.
    static std::optional<Reading> read(QWidget *window, const ToolbarCompositionSpec &spec);
    static std::optional<double> solve(const Reading &reading, const ToolbarCompositionSpec &spec, double windowWidth,
                                       std::optional<double> currentSpacer);
    static std::optional<double> liveSpacer(std::optional<double> baseSpacer, double baseWindowWidth,
                                            double windowWidth);
    static bool isHidden(const QAction *item);

    // The pieces of read.
    static QToolBar *toolbar(const QWidget *window);
    static QWidget *contentView(QWidget *window);
    static QSet<QString> visibleIdentifiers(const QToolBar *toolbar);
    static std::optional<QRect> itemFrame(const QString &identifier, const QToolBar *toolbar,
                                          const QSet<QString> &visible);
    static std::optional<ClosedRange> span(const QStringList &identifiers, const QToolBar *toolbar,
                                           const QSet<QString> &visible);
    static std::optional<ClosedRange> anchor(ToolbarComposerRegion region, QWidget *window);
    static double leadingLimit(QWidget *window, const QToolBar *toolbar, const QSet<QString> &visible,
                               const std::optional<QString> &before);

    static bool isInLiveResize(const QWidget *window);
    // The windows with a registry entry, live or dead; for diagnostics.
    static QList<const QWidget *> registeredWindows();

signals:
    void centreSpacerChanged();

protected:
    // What a pass works from: the reading, and the width the spacer item shows (none when the
    // item is not on screen). A test puts in measurements of its own here.
    struct Measurement {
        Reading reading;
        std::optional<double> spacerWidth;
    };
    virtual std::optional<Measurement> measure(QWidget *window) const;

private:
    void setCentreSpacer(std::optional<double> width);
    // A live resize starts from this width and the spacer shown now.
    void beginLive(double windowWidth);
    void schedule(double seconds, QWidget *window, void (ToolbarComposition::*step)(QWidget *));

    ToolbarCompositionSpec m_spec;
    ToolbarCompositionState m_state;
};

}
