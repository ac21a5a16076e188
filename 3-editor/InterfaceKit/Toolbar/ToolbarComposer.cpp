/*
 * Ties widgets and windows to the composition that sizes a toolbar's centre spacer. Anchors and
 * hosts each own a WindowTracker, which tells them when they change window: an anchor then asks
 * the window's composition for a pass, while a host registers its composition there and filters
 * the window's events. The composition answers with centreSpacerChanged, on which the spacer view
 * takes its new width. An anchor's request finds nothing until a host has registered, but
 * registering ends in a request of its own, so anchors may come first. Separate helpers hide
 * document buttons and stop a toolbar painting its band.
 */
#include "InterfaceKit/Toolbar/ToolbarComposer.h"

#include "Platform/MainQueue.h"

#include <QEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QSplitter>
#include <QToolBar>
#include <QWidgetAction>

#include <cmath>
#include <functional>

namespace OrvelKit {

// Follows which window a widget is in. Qt tells a widget when its own parent changes but not
// when an ancestor's does, so every ancestor is watched too.
class WindowTracker : public QObject {
public:
    using Moved = std::function<void(QWidget *from, QWidget *to)>;

    // Makes no callback for the window found here. The owner's callback may read the tracker
    // through a member that is still null during this constructor, so the owner calls announce()
    // once it has stored the pointer.
    WindowTracker(QWidget *watched, Moved moved) : QObject(watched), m_watched(watched), m_moved(std::move(moved))
    {
        m_window = windowOf(watched);
        watchChain();
    }

    QWidget *window() const { return m_window; }

    // Tells the owner about the window it is in now, as a first move from no window.
    void announce()
    {
        if (m_window)
            m_moved(nullptr, m_window);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The tracker is a child of the watched widget and can still receive events while that
        // widget is being destroyed; m_watched is null by then.
        if (event->type() == QEvent::ParentChange && m_watched)
            recheck();
        // False lets the event go on to the widget; the tracker only listens.
        return false;
    }

private:
    static QWidget *windowOf(QWidget *widget)
    {
        // A widget without a parent is its own window() in Qt. That counts as being in no window,
        // so a loose marker reports null and not itself.
        QWidget *top = widget->window();
        return top == widget ? nullptr : top;
    }

    void watchChain()
    {
        // The old filters go first, because after a reparent some of these widgets are no longer
        // ancestors. Links deleted since then are null and are skipped.
        for (const auto &link : std::as_const(m_chain))
            if (link)
                link->removeEventFilter(this);
        m_chain.clear();
        for (QWidget *link = m_watched; link; link = link->parentWidget()) {
            link->installEventFilter(this);
            m_chain.append(link);
        }
    }

    void recheck()
    {
        // The chain is rebuilt even when the window turns out to be the same, since a move within
        // one window can bring in new ancestors to watch.
        watchChain();
        QWidget *now = windowOf(m_watched);
        if (now == m_window)
            return;
        // m_window changes before the callback runs, because ToolbarComposerHost::didMoveToWindow
        // ignores the arguments and asks window() instead.
        QPointer<QWidget> from = m_window;
        m_window = now;
        m_moved(from, now);
    }

    QPointer<QWidget> m_watched;
    Moved m_moved;
    QPointer<QWidget> m_window;
    QList<QPointer<QWidget>> m_chain;
};

namespace ToolbarComposerSpacer {

double drawnWidth(std::optional<double> width)
{
    // No width and a width of 10 both give 32, while 120 stays 120. ToolbarComposition::compose
    // compares the shown width with this same function, so a rule added only in the view would
    // keep it from ever settling.
    return width ? std::max(*width, ToolbarComposition::itemMinimumWidth) : ToolbarComposition::itemMinimumWidth;
}

ComposedSpacerView::ComposedSpacerView(ToolbarComposition *composition, QWidget *parent)
    : QWidget(parent), m_composition(composition)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    if (composition)
        connect(composition, &ToolbarComposition::centreSpacerChanged, this, &ComposedSpacerView::follow);
    // Takes the width the composition has already published, as the signal only tells of later
    // changes. Without a composition the block stays at the minimum.
    follow();
}

QSize ComposedSpacerView::sizeHint() const
{
    return {width(), 1};
}

void ComposedSpacerView::follow()
{
    const auto width = m_composition ? m_composition->centreSpacer() : std::nullopt;
    setFixedWidth(int(std::lround(drawnWidth(width))));
}

QWidgetAction *centre(ToolbarComposition *composition, QObject *parent)
{
    if (!ToolbarComposition::composerEnabled)
        return nullptr;
    auto *item = new QWidgetAction(parent);
    // ToolbarComposition::measure finds the spacer by this object name; unnamed items are never
    // measured.
    item->setObjectName(centreIdentifier);
    // The action takes ownership of its default widget, so the view needs no parent here.
    item->setDefaultWidget(new ComposedSpacerView(composition));
    return item;
}

}

ToolbarComposerAnchor::ToolbarComposerAnchor(ToolbarComposerRegion region, QWidget *marked)
    : QWidget(marked), m_region(region)
{
    // ToolbarComposition::anchor searches the window for exactly this name, for example
    // "toolbarComposer.card".
    setObjectName(QStringLiteral("toolbarComposer.") + rawValue(region));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    if (marked) {
        setGeometry(marked->rect());
        lower();
        marked->installEventFilter(this);
    }
    // The tracker must exist before show() below, because a Show event makes event() dereference
    // m_tracker.
    m_tracker = new WindowTracker(this, [this](QWidget *from, QWidget *to) { movedToWindow(from, to); });
    m_tracker->announce();
    if (marked)
        show(); // a child made after its parent was shown would stay hidden
}

ToolbarComposerAnchor::~ToolbarComposerAnchor()
{
    // The tracker is a child object, so it is still alive in this destructor. The request is only
    // posted, and the pass runs when this marker can no longer be found.
    if (QWidget *window = m_tracker->window())
        ToolbarComposition::anchorLeftWindow(window);
}

bool ToolbarComposerAnchor::changedEnough(double before, double after)
{
    // Widths and positions arrive as whole pixels, so 300 to 301 counts and 300 to 300 does not.
    // That drops resizes that change only the height and moves that are only vertical.
    return std::abs(after - before) > 0.5;
}

void ToolbarComposerAnchor::movedToWindow(QWidget *from, QWidget *to)
{
    // Both windows need a pass: the old one has lost a region to centre over, the new one has
    // gained one.
    if (from)
        ToolbarComposition::anchorLeftWindow(from);
    if (to)
        ToolbarComposition::setNeedsCompose(to);
}

bool ToolbarComposerAnchor::eventFilter(QObject *watched, QEvent *event)
{
    // The marked view's frame is this marker's frame.
    if (watched == parent()) {
        if (event->type() == QEvent::Resize) {
            const auto *resize = static_cast<QResizeEvent *>(event);
            setGeometry(QRect(QPoint(0, 0), resize->size()));
            if (changedEnough(resize->oldSize().width(), resize->size().width()))
                ToolbarComposition::setNeedsCompose(m_tracker->window());
        } else if (event->type() == QEvent::Move) {
            // The marker stays at (0, 0) inside its parent, so a sideways move shows only in the
            // parent's own move event.
            const auto *move = static_cast<QMoveEvent *>(event);
            if (changedEnough(move->oldPos().x(), move->pos().x()))
                ToolbarComposition::setNeedsCompose(m_tracker->window());
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ToolbarComposerAnchor::event(QEvent *event)
{
    // A hidden card is a card gone from the window; one shown again has come back.
    if (event->type() == QEvent::Hide) {
        // Hiding the whole window also sends Hide to its children. The visibility check leaves
        // that case out, as there is nothing to compose.
        if (QWidget *window = m_tracker->window(); window && window->isVisible())
            ToolbarComposition::anchorLeftWindow(window);
    } else if (event->type() == QEvent::Show) {
        ToolbarComposition::setNeedsCompose(m_tracker->window());
    }
    return QWidget::event(event);
}

ToolbarComposerHost::ToolbarComposerHost(ToolbarComposition *composition, QWidget *parent)
    : QWidget(parent), m_composition(composition)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(0, 0);
    m_tracker = new WindowTracker(this, [this](QWidget *, QWidget *) { didMoveToWindow(); });
    m_tracker->announce();
}

ToolbarComposerHost::~ToolbarComposerHost()
{
    removeObservers();
}

void ToolbarComposerHost::setComposition(ToolbarComposition *composition)
{
    m_composition = composition;
}

void ToolbarComposerHost::removeObservers()
{
    // Repeated calls do no harm: a destroyed window has already cleared m_observed, and the token
    // list is emptied after use.
    if (m_observed)
        m_observed->removeEventFilter(this);
    m_observed = nullptr;
    for (const auto &token : std::as_const(m_tokens))
        disconnect(token);
    m_tokens.clear();
}

void ToolbarComposerHost::didMoveToWindow()
{
    // Comes before the early return, so a host taken out of its window stops following it even
    // when there is no new one.
    removeObservers();
    QWidget *window = m_tracker->window();
    if (!window || !m_composition)
        return;
    // Registration has to precede the lookup at the end, which finds the composition through the
    // registry.
    ToolbarComposition::registerComposition(m_composition, window);
    m_observed = window;
    window->installEventFilter(this);
    DocumentTitleChrome::hideDocumentButtons(window);
    // Panes moving in this window's split views change the content column.
    for (QSplitter *splitter : window->findChildren<QSplitter *>()) {
        m_tokens.append(connect(splitter, &QSplitter::splitterMoved, this, [weak = QPointer(window)] {
            ToolbarComposition::setNeedsCompose(weak);
        }));
    }
    if (ToolbarComposition *composition = ToolbarComposition::composition(window))
        composition->setNeedsCompose(*window);
}

bool ToolbarComposerHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_observed) {
        QWidget *window = m_observed;
        switch (event->type()) {
        case QEvent::Resize:
            ToolbarComposition::setNeedsCompose(window);
            break;
        case QEvent::Show:
        case QEvent::WindowActivate:
            DocumentTitleChrome::hideDocumentButtons(window);
            break;
        // The window may be gone when the queued work runs; the weak pointer is then null, which
        // hideDocumentButtons accepts.
        case QEvent::WindowTitleChange:
            // The title bar may redraw its document buttons for the new file.
            MainQueue::async(this, [weak = QPointer(window)] { DocumentTitleChrome::hideDocumentButtons(weak); });
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DocumentTitleChrome::hideDocumentButtons(QWidget *window)
{
    if (!window)
        return;
    // The buttons are looked up by name at any depth, and a missing one is skipped. This runs on
    // every show, activation and title change, so a button already hidden is left alone.
    for (const QString &name : {documentIconButtonName, documentVersionsButtonName})
        if (auto *button = window->findChild<QWidget *>(name); button && !button->isHidden())
            button->hide();
}

namespace {
// Swallows the toolbar's own painting (the band); its items paint as before.
class BandRemover : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // True ends the toolbar's Paint event here. Item widgets receive Paint events of their
        // own, which this filter does not see.
        return watched == parent() && event->type() == QEvent::Paint;
    }
};
}

void NoToolbarBand::apply(QToolBar *toolbar)
{
    const QString name = QStringLiteral("noToolbarBand");
    // The named child marks a toolbar already treated, so applying twice installs one filter.
    // Being a child, the filter also goes away with the toolbar.
    if (!toolbar || toolbar->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *remover = new BandRemover(toolbar);
    remover->setObjectName(name);
    toolbar->installEventFilter(remover);
    // Requests a repaint so that a band already drawn disappears now.
    toolbar->update();
}

}
