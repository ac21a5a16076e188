// Composition passes, live resizing and the window registry.
#include "InterfaceKit/Toolbar/ToolbarComposition.h"

#include "Platform/MainQueue.h"
#include "InterfaceKit/Toolbar/ToolbarComposer.h"

#include <QToolBar>

#include <cmath>
#include <map>

namespace OrvelKit {

namespace {

// In seconds. With 20 settle retries a pass waits about one second in all for the toolbar to show
// a published width.
constexpr double followUpDelay = 0.05;
constexpr int settleRetries = 20;
constexpr int changeLimit = 12;
constexpr double overflowStep = 40;

ToolbarComposition::Scheduler &scheduler()
{
    static ToolbarComposition::Scheduler installed;
    return installed;
}

void post(double seconds, QObject *context, std::function<void()> work)
{
    // An empty scheduler means the main queue, which takes whole milliseconds: 0.05 becomes 50.
    if (scheduler())
        scheduler()(seconds, context, std::move(work));
    else
        MainQueue::after(int(std::lround(seconds * 1000)), context, std::move(work));
}

// The registry keeps neither windows nor compositions alive. An entry whose composition or
// window is gone is dead, so a later window at the same address never finds a stale composition.
struct WeakBox {
    QPointer<ToolbarComposition> value;
    QPointer<QWidget> window;
    bool live() const { return value && window; }
};

std::map<const QWidget *, WeakBox> &registry()
{
    static std::map<const QWidget *, WeakBox> entries;
    return entries;
}

}

void ToolbarComposition::setScheduler(Scheduler installed)
{
    scheduler() = std::move(installed);
}

ToolbarComposition::ToolbarComposition(ToolbarCompositionSpec spec, QObject *parent)
    : QObject(parent), m_spec(std::move(spec))
{
}

ToolbarComposition::~ToolbarComposition() = default;

bool ToolbarComposition::isInLiveResize(const QWidget *)
{
    // Qt tells nobody about an interactive resize, so only the override can say yes.
    return liveResizeOverride.value_or(false);
}

void ToolbarComposition::setCentreSpacer(std::optional<double> width)
{
    // Without this check every equal result would emit the signal and lay out the toolbar again.
    // The value is stored before the signal because the spacer view reads centreSpacer() in its
    // slot.
    if (m_state.centreSpacer == width)
        return;
    m_state.centreSpacer = width;
    emit centreSpacerChanged();
}

void ToolbarComposition::schedule(double seconds, QWidget *window, void (ToolbarComposition::*step)(QWidget *))
{
    post(seconds, this, [self = QPointer(this), weakWindow = QPointer(window), step] {
        // Either object may be destroyed during the delay, so both are checked before the step
        // runs.
        if (self && weakWindow)
            (self->*step)(weakWindow);
    });
}

// Measures, waits until the toolbar shows the width last published, solves for a new width,
// publishes it and schedules itself again. The chain ends when a pass finds nothing to change, or
// at one of the limits below.
void ToolbarComposition::compose(QWidget *window)
{
    if (!composerEnabled || !window)
        return;
    // During a live resize composeLive sets the width. Clearing the counters gives the first pass
    // after the drag its full allowance.
    if (isInLiveResize(window)) {
        m_state.pending = 0;
        m_state.passes = 0;
        return;
    }
    if (!window->isVisible() || !contentView(window) || !toolbar(window))
        return;
    const auto measured = measure(window);
    if (!measured)
        return;
    const Reading *reading = &measured->reading;

    // Settled when the spacer item shows the width last published.
    const auto &spacerWidth = measured->spacerWidth;
    // With 120 published and 32 on screen the layout has not caught up, and solving from those
    // positions would give a wrong width. With nothing published, 32 on screen is settled. A
    // spacer that is not on screen is settled only if no width is published.
    const bool settled = spacerWidth
        ? std::abs(*spacerWidth - ToolbarComposerSpacer::drawnWidth(m_state.centreSpacer)) < 0.5
        : !m_state.centreSpacer;
    if (!settled) {
        // Resetting the count lets a later request wait its full 20 tries again.
        if (m_state.pending >= settleRetries) {
            m_state.pending = 0; // give up, width unchanged
            return;
        }
        ++m_state.pending;
        schedule(followUpDelay, window, &ToolbarComposition::compose);
        return;
    }
    m_state.pending = 0;
    // Remembers that the current width was too much. If 120 overflows, the ceiling becomes 80 and
    // this pass publishes no width, so the items can come back. The next pass may solve 120 again
    // but is held to 80.
    if (reading->overflowing && m_state.centreSpacer)
        m_state.ceiling = std::max(*m_state.centreSpacer - overflowStep, 0.0);

    std::optional<double> target;
    if (!reading->overflowing)
        target = solve(*reading, m_spec, window->width(), m_state.centreSpacer);
    // A ceiling under 32 cannot be shown as a spacer, so the result is then no width at all.
    if (const auto ceiling = m_state.ceiling; ceiling && target && *target > *ceiling)
        target = *ceiling >= itemMinimumWidth ? ceiling : std::nullopt;

    const auto &current = m_state.centreSpacer;
    // Gaining or losing a width is always a change; between two widths, up to half a point is
    // ignored so that the chain can end.
    const bool changes = target.has_value() != current.has_value()
        || (target && current && std::abs(*target - *current) > 0.5);
    if (!changes) {
        m_state.passes = 0;
        return;
    }
    if (m_state.passes >= changeLimit) {
        m_state.passes = 0; // stop a chain that keeps changing its mind
        return;
    }
    ++m_state.passes;
    setCentreSpacer(target);
    // The new width moves the items, so another pass measures them again and corrects what is
    // left.
    schedule(followUpDelay, window, &ToolbarComposition::compose);
}

// The spacer's width is none when its item is hidden or was moved into the toolbar's menu, which
// compose treats differently from a width of 0.
auto ToolbarComposition::measure(QWidget *window) const -> std::optional<Measurement>
{
    auto reading = read(window, m_spec);
    if (!reading)
        return std::nullopt;
    const QToolBar *bar = toolbar(window);
    const auto frame = itemFrame(ToolbarComposerSpacer::centreIdentifier, bar, visibleIdentifiers(bar));
    return Measurement{std::move(*reading), frame ? std::optional<double>(frame->width()) : std::nullopt};
}

void ToolbarComposition::setNeedsCompose(QWidget &window)
{
    if (isInLiveResize(&window)) {
        composeLive(&window);
        return;
    }
    // An outside request starts a new chain: the change count and the overflow ceiling belonged to
    // the old layout. Follow-up passes go through schedule directly and so keep both.
    m_state.passes = 0;
    m_state.ceiling.reset();
    schedule(0, &window, &ToolbarComposition::compose);
}

void ToolbarComposition::beginLive(double windowWidth)
{
    // Live steps are all worked out from this one base, so rounding does not add up over a long
    // drag.
    m_state.liveBase = LiveBase{windowWidth, m_state.centreSpacer};
    // A drag that begins without a width goes through without one; the full pass at the end may
    // bring it back.
    m_state.liveDroppedToFlexible = !m_state.centreSpacer;
}

void ToolbarComposition::composeLive(QWidget *window)
{
    if (!window)
        return;
    const double width = window->width();
    // The first step only records the base; widths change from the second step on.
    if (!m_state.liveBase) {
        beginLive(width);
        return;
    }
    if (m_state.liveDroppedToFlexible)
        return;
    std::optional<double> next;
    if (m_state.liveBase->spacer)
        next = liveSpacer(m_state.liveBase->spacer, m_state.liveBase->width, width);
    // Lasts until liveResizeEnded, so the spacer does not flicker in and out when the pointer
    // moves back and forth around the limit.
    if (!next)
        m_state.liveDroppedToFlexible = true; // the drag goes on without a spacer
    if (next == m_state.centreSpacer)
        return;
    // Posted so that the toolbar is not laid out again inside the resize event that led here. The
    // second comparison drops a step whose width is already in place.
    post(0, this, [self = QPointer(this), next] {
        if (self && self->m_state.centreSpacer != next)
            self->setCentreSpacer(next);
    });
}

void ToolbarComposition::setNeedsCompose(QWidget *window)
{
    if (ToolbarComposition *found = composition(window))
        found->setNeedsCompose(*window);
}

void ToolbarComposition::liveResizeStarted(QWidget *window)
{
    ToolbarComposition *found = composition(window);
    if (!found)
        return;
    found->beginLive(window->width());
}

void ToolbarComposition::liveResizeEnded(QWidget *window)
{
    ToolbarComposition *found = composition(window);
    if (!found)
        return;
    // Clearing the base makes the next drag record its own. isInLiveResize must already answer no
    // at this point, or the request below becomes a live step and no full pass runs.
    found->m_state.liveBase.reset();
    found->m_state.liveDroppedToFlexible = false;
    found->setNeedsCompose(*window);
}

ToolbarComposition *ToolbarComposition::composition(const QWidget *window)
{
    if (!window)
        return nullptr;
    const auto entry = registry().find(window);
    return entry != registry().end() && entry->second.live() ? entry->second.value.data() : nullptr;
}

void ToolbarComposition::registerComposition(ToolbarComposition *composition, QWidget *window)
{
    if (!composition || !window)
        return;
    // Dead entries are removed only here, so the registry may hold some until the next
    // registration; lookups treat them as absent.
    std::erase_if(registry(), [](const auto &entry) { return !entry.second.live(); });
    registry()[window] = WeakBox{composition, window};
    composition->m_state.registeredWindow = window;
}

QList<const QWidget *> ToolbarComposition::registeredWindows()
{
    QList<const QWidget *> windows;
    for (const auto &entry : registry())
        windows.append(entry.first);
    return windows;
}

void ToolbarComposition::anchorLeftWindow(const QWidget *windowIdentity)
{
    ToolbarComposition *found = composition(windowIdentity);
    if (!found)
        return;
    // Deferred so that the marker has finished leaving before anything is measured. The window is
    // then taken from the weak registeredWindow, because windowIdentity may no longer point to a
    // live widget.
    post(0, found, [self = QPointer(found)] {
        if (!self)
            return;
        QWidget *window = self->m_state.registeredWindow;
        if (window && window->isVisible())
            self->setNeedsCompose(*window);
    });
}

}
