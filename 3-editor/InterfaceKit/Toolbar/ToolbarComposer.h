#pragma once
#include "InterfaceKit/Toolbar/ToolbarComposition.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class QToolBar;
class QWidgetAction;

namespace OrvelKit {

class WindowTracker;

// The centre spacer item a host puts between its centre group and the first trailing segment.
namespace ToolbarComposerSpacer {

inline const QString identifierPrefix = QStringLiteral("compose.spacer.");
inline const QString centreIdentifier = QStringLiteral("compose.spacer.centre");

// The width the spacer shows for a composition width: never under the item's minimum.
double drawnWidth(std::optional<double> width);

// An empty block of the drawn width that follows its composition.
class ComposedSpacerView : public QWidget {
public:
    explicit ComposedSpacerView(ToolbarComposition *composition, QWidget *parent = nullptr);
    ToolbarComposition *composition() const { return m_composition; }
    QSize sizeHint() const override;

private:
    void follow();
    QPointer<ToolbarComposition> m_composition;
};

// The spacer item for a toolbar, or null where the composer does not run (no item at all).
QWidgetAction *centre(ToolbarComposition *composition, QObject *parent = nullptr);

}

// An invisible marker laid behind a view (as its lowest child, filling it) that marks the view
// as the content column or the card, and asks its window's composition for a pass when the
// view's width or horizontal place changes, or when it joins or leaves the window (here:
// also when it is shown or hidden, which is how Qt hosts take a card away).
class ToolbarComposerAnchor : public QWidget {
public:
    ToolbarComposerAnchor(ToolbarComposerRegion region, QWidget *marked);
    ~ToolbarComposerAnchor() override;

    ToolbarComposerRegion region() const { return m_region; }
    // Frame changes below half a point are noise.
    static bool changedEnough(double before, double after);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void movedToWindow(QWidget *from, QWidget *to);

    ToolbarComposerRegion m_region;
    WindowTracker *m_tracker = nullptr;
};

// An invisible view placed anywhere in a window: registers the composition for the window it is
// in and turns the window's resizes, split-pane moves and title changes into composition requests.
class ToolbarComposerHost : public QWidget {
public:
    explicit ToolbarComposerHost(ToolbarComposition *composition, QWidget *parent = nullptr);
    ~ToolbarComposerHost() override;

    ToolbarComposition *composition() const { return m_composition; }
    void setComposition(ToolbarComposition *composition);
    // The window whose events are followed now; null between windows.
    QWidget *observedWindow() const { return m_observed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void didMoveToWindow();
    void removeObservers();

    QPointer<ToolbarComposition> m_composition;
    QPointer<QWidget> m_observed;
    QList<QMetaObject::Connection> m_tokens;
    WindowTracker *m_tracker = nullptr;
};

// Keeps the drawn title bar free of the document icon and versions buttons.
namespace DocumentTitleChrome {
inline const QString documentIconButtonName = QStringLiteral("documentIconButton");
inline const QString documentVersionsButtonName = QStringLiteral("documentVersionsButton");
void hideDocumentButtons(QWidget *window);
}

// Hides the toolbar's background band, so the window's background shows behind its items.
namespace NoToolbarBand {
void apply(QToolBar *toolbar);
}

}
