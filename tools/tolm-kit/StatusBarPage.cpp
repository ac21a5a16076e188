// An empty-state view over two status bars: one spread by a spacer, one hugging its items.

#include "KitGallery.h"

#include "InterfaceKit/Window/EmptyStateView.h"
#include "InterfaceKit/Window/OrvelStatusBar.h"

#include <QBoxLayout>
#include <QLabel>

namespace {

using namespace OrvelKit;

int statusBarPage(double scale)
{
    KitGallery::Page page = KitGallery::makePage(QStringLiteral("Status bar"), scale);
    // Called before anything is inserted, because it deletes whatever item stands first in the
    // layout.
    KitGallery::fillWindow(page);
    page.layout->setSpacing(0);
    // The stretch of 1 gives this view the spare height, so the bars below stay at the window's
    // bottom edge.
    page.layout->insertWidget(0, new EmptyStateView(QStringLiteral("doc.text"), QStringLiteral("No Document Open"),
                                                    QStringLiteral("Choose a file or start a new one.")),
                              1);
    // The bar takes a function that makes its items, with new widgets on each call. The expanding
    // spacer takes the spare width and pushes "Saved" to the far end.
    page.layout->insertWidget(1, new OrvelStatusBar([] {
        auto *spacer = new QWidget;
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return QList<QWidget *>{KitGallery::plainLabel(QStringLiteral("1,204 words")), KitGallery::plainLabel(QStringLiteral("6 min read")), spacer,
                                KitGallery::plainLabel(QStringLiteral("Saved"))};
    }));
    // The left alignment keeps this bar at its own preferred width; without it the layout would
    // stretch the bar across the window.
    page.layout->insertWidget(2, new OrvelStatusBar([] {
        return QList<QWidget *>{KitGallery::plainLabel(QStringLiteral("Line 12")), KitGallery::plainLabel(QStringLiteral("Column 4"))};
    }), 0, Qt::AlignLeft);
    page.window->resize(int(480 * scale), int(320 * scale));
    return KitGallery::showPage(page.window);
}

const KitPageRegistration registration("status-bar", "an empty-state view over a spread and a hugging status bar",
                                       statusBarPage);

}
