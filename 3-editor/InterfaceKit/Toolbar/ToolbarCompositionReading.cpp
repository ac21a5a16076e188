// Measuring a window's toolbar and solving for the centre spacer's width.
#include "InterfaceKit/Toolbar/ToolbarComposition.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QToolBar>

#include <algorithm>
#include <cmath>

namespace OrvelKit {

// These strings form part of the markers' object names. ToolbarComposerAnchor and anchor() both
// build the name from here, so the two cannot drift apart.
QString rawValue(ToolbarComposerRegion region)
{
    switch (region) {
    case ToolbarComposerRegion::content:
        return QStringLiteral("content");
    case ToolbarComposerRegion::card:
        return QStringLiteral("card");
    }
    return {};
}

std::optional<ToolbarComposerRegion> toolbarComposerRegionFromRaw(const QString &raw)
{
    // Compares against rawValue itself, so there is one table of names. Text that matches no
    // region, the empty string included, gives none.
    for (auto region : {ToolbarComposerRegion::content, ToolbarComposerRegion::card})
        if (rawValue(region) == raw)
            return region;
    return std::nullopt;
}

namespace {

// A top-level window counts as shown here: only hidden views between it and the widget matter.
bool hiddenOrHasHiddenAncestor(const QWidget *view)
{
    return !view->isWindow() && !view->isVisibleTo(view->window());
}

// Toolbar items and region markers sit in different parents; window coordinates make their
// positions comparable.
QRect inWindow(const QWidget *view)
{
    return QRect(view->mapTo(view->window(), QPoint(0, 0)), view->size());
}

// The edge just past the rectangle: x 10 with width 20 gives 30, where QRect::right() gives 29.
// Two touching frames therefore have a gap of 0.
double right(const QRect &rect)
{
    return double(rect.x()) + rect.width(); // QRect::right() is one short
}

const QWidget *itemView(const QAction *item, const QToolBar *toolbar)
{
    if (item->objectName().isEmpty() || item->isSeparator())
        return nullptr; // spaces and separators have no view of their own
    // widgetForAction takes a non-const pointer but only looks the action up.
    return toolbar->widgetForAction(const_cast<QAction *>(item));
}

std::optional<QRect> onScreenFrame(const QAction *item, const QToolBar *toolbar)
{
    const QWidget *view = itemView(item, toolbar);
    // A view at most one pixel wide is treated as collapsed and does not count as on screen.
    if (!view || view->isWindow() || hiddenOrHasHiddenAncestor(view) || view->width() <= 1)
        return std::nullopt;
    return inWindow(view);
}

const QAction *firstItem(const QString &identifier, const QToolBar *toolbar)
{
    // When several items share a name, the first in toolbar order is the one measured.
    for (const QAction *item : toolbar->actions())
        if (item->objectName() == identifier)
            return item;
    return nullptr;
}

// Visits a view before its children and stops at the first visit that returns true. Child windows
// such as dialogs are passed over with everything in them, as their coordinates belong to another
// window.
template <typename Visit>
bool walk(QWidget *view, const Visit &visit)
{
    if (visit(view))
        return true;
    for (QWidget *child : view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && walk(child, visit))
            return true;
    return false;
}

}

QToolBar *ToolbarComposition::toolbar(const QWidget *window)
{
    if (!window)
        return nullptr;
    auto bars = window->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly);
    if (bars.isEmpty())
        bars = window->findChildren<QToolBar *>();
    // A floating toolbar is a window of its own, outside this window's coordinates.
    for (QToolBar *bar : bars)
        if (bar->window() == window)
            return bar;
    return nullptr;
}

QWidget *ToolbarComposition::contentView(QWidget *window)
{
    // Null for a main window without a central widget; compose then makes no pass.
    if (auto *main = qobject_cast<QMainWindow *>(window))
        return main->centralWidget();
    return window;
}

bool ToolbarComposition::isHidden(const QAction *item)
{
    return item && !item->isVisible();
}

QSet<QString> ToolbarComposition::visibleIdentifiers(const QToolBar *toolbar)
{
    // The toolbar hides the widgets of items it moved into its extension menu.
    QSet<QString> visible;
    // An action can be visible while its widget is hidden, which is the case for items moved into
    // the extension menu. Both must be shown for the name to count.
    for (const QAction *item : toolbar->actions()) {
        const QWidget *view = itemView(item, toolbar);
        if (view && item->isVisible() && !view->isHidden())
            visible.insert(item->objectName());
    }
    return visible;
}

std::optional<QRect> ToolbarComposition::itemFrame(const QString &identifier, const QToolBar *toolbar,
                                                   const QSet<QString> &visible)
{
    if (!visible.contains(identifier))
        return std::nullopt;
    const QAction *item = firstItem(identifier, toolbar);
    return item ? onScreenFrame(item, toolbar) : std::nullopt;
}

std::optional<ClosedRange> ToolbarComposition::span(const QStringList &identifiers, const QToolBar *toolbar,
                                                    const QSet<QString> &visible)
{
    std::optional<ClosedRange> range;
    // Missing or hidden items are skipped, and the range runs from the leftmost to the rightmost
    // edge found: 100 to 130 and 140 to 180 give 100 to 180. None if no item is shown.
    for (const QString &identifier : identifiers) {
        const auto frame = itemFrame(identifier, toolbar, visible);
        if (!frame)
            continue;
        const ClosedRange item{double(frame->x()), right(*frame)};
        range = range ? ClosedRange{std::min(range->lower, item.lower), std::max(range->upper, item.upper)} : item;
    }
    return range;
}

std::optional<ClosedRange> ToolbarComposition::anchor(ToolbarComposerRegion region, QWidget *window)
{
    QWidget *content = contentView(window);
    if (!content)
        return std::nullopt;
    // A main window's docks hold content beside its central widget, so the whole window is searched.
    QWidget *root = qobject_cast<QMainWindow *>(window) ? window : content;
    // Must match the object name set in ToolbarComposerAnchor's constructor. The first visible
    // match in tree order wins.
    const QString wanted = QStringLiteral("toolbarComposer.") + rawValue(region);
    std::optional<ClosedRange> found;
    walk(root, [&](QWidget *view) {
        // A failing match is passed over; its subviews are still searched.
        if (view->objectName() != wanted || hiddenOrHasHiddenAncestor(view) || view->width() <= 1)
            return false;
        const QRect frame = inWindow(view);
        found = ClosedRange{double(frame.x()), right(frame)};
        return true;
    });
    return found;
}

// The x position up to which the leading side is taken, by the title or by items before the centre
// group. It is 0 when nothing is there.
double ToolbarComposition::leadingLimit(QWidget *window, const QToolBar *toolbar, const QSet<QString> &visible,
                                        const std::optional<QString> &before)
{
    double limit = 0;
    QWidget *content = contentView(window);
    // A main window's central widget has a parent to search. A plain top-level window is its own
    // content view, so without a parent the title search is skipped.
    if (QWidget *frameView = content ? content->parentWidget() : nullptr) {
        walk(frameView, [&](QWidget *view) {
            if (hiddenOrHasHiddenAncestor(view))
                return false;
            const QString className = QString::fromLatin1(view->metaObject()->className());
            const bool textField = qobject_cast<QLabel *>(view) || qobject_cast<QLineEdit *>(view);
            const QRect frame = inWindow(view);
            // Counts only the part the text needs: at x 80 with a size hint of 90 and a frame of
            // 300 the limit is 170, not 380.
            if (className.contains(QLatin1String("TitleField")) && textField)
                limit = std::max(limit, frame.x() + double(std::min(view->sizeHint().width(), frame.width())));
            // Uses a fixed 164 from the left edge, whatever the view's own width: at x 80 the
            // limit becomes 244.
            if (className == QLatin1String("NSToolbarTitleView"))
                limit = std::max(limit, frame.x() + 164.0);
            // Never ends the walk, because the limit is the largest edge among all matching views.
            return false;
        });
    }
    for (const QAction *item : toolbar->actions()) {
        // Items from the centre group onwards do not limit it. With no centre item visible there
        // is nothing to stop at, and every visible named item counts.
        if (before && item->objectName() == *before)
            break;
        if (item->objectName().isEmpty())
            continue;
        if (const auto frame = itemFrame(item->objectName(), toolbar, visible))
            limit = std::max(limit, right(*frame));
    }
    return limit;
}

// Gives none only when the window has no visible toolbar. A missing group, segment or region
// leaves its own field empty, and solve decides what that means.
std::optional<ToolbarComposition::Reading> ToolbarComposition::read(QWidget *window,
                                                                    const ToolbarCompositionSpec &spec)
{
    QToolBar *bar = toolbar(window);
    if (!bar || !bar->isVisibleTo(window))
        return std::nullopt;
    const QSet<QString> visible = visibleIdentifiers(bar);

    Reading reading;
    // Every item the toolbar moved into its menu counts, named or not; items the host hides do not.
    for (const QAction *item : bar->actions()) {
        if (item->isSeparator() || isHidden(item))
            continue;
        const bool named = !item->objectName().isEmpty();
        const QWidget *view = bar->widgetForAction(const_cast<QAction *>(item));
        // A named item overflows when its name is not in the visible set, an unnamed one when it
        // has a widget and that widget is hidden. An unnamed item without a widget cannot tell and
        // is ignored.
        if (named ? !visible.contains(item->objectName()) : view && view->isHidden()) {
            reading.overflowing = true;
            break;
        }
    }
    if (spec.fixedGapPair) {
        // The empty space between the two items: a first item ending at 130 and a second starting
        // at 142 give 12. Stays unset unless both are on screen.
        const auto first = itemFrame(spec.fixedGapPair->first, bar, visible);
        const auto second = itemFrame(spec.fixedGapPair->second, bar, visible);
        if (first && second)
            reading.fixedGap = second->x() - right(*first);
    }
    std::optional<QString> before;
    // The first visible name in the order of spec.centre marks where the leading items end.
    for (const QString &identifier : spec.centre) {
        if (visible.contains(identifier)) {
            before = identifier;
            break;
        }
    }
    reading.centre = span(spec.centre, bar, visible);
    // Segments with nothing on screen are left out, so the first entry in the reading is the first
    // segment actually shown.
    for (const QStringList &segment : spec.segments)
        if (const auto range = span(segment, bar, visible))
            reading.segments.append(*range);
    reading.content = anchor(ToolbarComposerRegion::content, window);
    reading.card = anchor(ToolbarComposerRegion::card, window);
    reading.leadingLimit = leadingLimit(window, bar, visible, before);
    return reading;
}

// Example: group 400 to 600, content 200 to 1000, first segment at 900, leading limit 150, minimum
// gap 12 and no card. The middle is 600, so the group should start at 500 and end at 700. That
// leaves 900 - 700 - 24 = 176 for the spacer.
std::optional<double> ToolbarComposition::solve(const Reading &reading, const ToolbarCompositionSpec &spec,
                                                double windowWidth, std::optional<double> currentSpacer)
{
    // While items are in the menu the positions do not describe the full toolbar, and without a
    // group or a following segment there is no gap to fill.
    if (reading.overflowing || !reading.centre || reading.segments.isEmpty())
        return std::nullopt;
    const double width = reading.centre->upper - reading.centre->lower;
    const double following = reading.segments.first().lower;
    const double left = reading.content ? reading.content->lower : reading.leadingLimit;
    // The card, when shown, ends the usable column at its left edge; otherwise the content's right
    // edge does, and failing that the window's.
    const double rightEdge = reading.card ? reading.card->lower : reading.content ? reading.content->upper : windowWidth;
    const double target = (left + rightEdge) * 0.5 - 0.5 * width;
    // The group may not start closer than the minimum gap to the leading items. In the example the
    // floor is 162, so a centred start of 100 would move to 162 and the group would sit off
    // centre.
    const double floor = reading.leadingLimit + spec.minimumGap;
    const double start = target <= floor ? floor : target;
    const double raw = std::round(following - (start + width) - itemPadding);
    // Below 32 the item could not be drawn at the solved width, so the answer is no spacer. The
    // negated comparison also turns a NaN into none.
    if (!(raw >= itemMinimumWidth))
        return std::nullopt;
    // Without a published width there is nothing to compare the toolbar's spacing with, so no
    // correction is made.
    if (!currentSpacer)
        return raw;
    // What the current spacer should leave after the group against what the toolbar shows.
    const double drift = (following - reading.centre->upper) - std::max(*currentSpacer, itemMinimumWidth) - itemPadding;
    // Takes off what the toolbar adds beyond spacer and padding. With a current spacer of 276 and
    // a gap of 304 the drift is 304 - 276 - 24 = 4, so 176 becomes 172. The clamp limits the
    // correction to 6 either way, so one odd measurement cannot throw the width far off.
    const double result = std::round(raw - std::clamp(drift, -6.0, 6.0));
    if (!(result >= itemMinimumWidth))
        return std::nullopt;
    return result;
}

std::optional<double> ToolbarComposition::liveSpacer(std::optional<double> baseSpacer, double baseWindowWidth,
                                                     double windowWidth)
{
    if (!baseSpacer)
        return std::nullopt;
    // Widening gives the spacer half of the new room; narrowing takes all of the lost room.
    const double change = windowWidth - baseWindowWidth;
    // From a base of 120 at window width 1000, 1100 gives 170 and 950 gives 70. At 900 the value
    // is 20, under the minimum, so the result is none and composeLive drops the spacer for the
    // rest of the drag.
    const double value = std::round(*baseSpacer + (change >= 0 ? 0.5 * change : change));
    if (!(value >= itemMinimumWidth))
        return std::nullopt;
    return value;
}

}
