// The zoom slider and the zoom menu driving one stand-in page view, with its fit modes.

#include "KitGallery.h"

#include "InterfaceKit/Toolbar/ZoomControl.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <memory>

namespace {

using namespace OrvelKit;

// The host's zoomable view: one or two A4-shaped pages at the zoom, fitted when a fit mode is set.
class PageView : public QWidget {
public:
    // Page sizes are for zoom 1. The gap and margin are not multiplied by the zoom, which is why
    // applyFit subtracts them before it divides.
    static constexpr double pageWidth = 120, pageHeight = 170, gap = 8, margin = 12;

    // The one copy of the zoom: the menu and the slider both read and write it through the binding
    // made in zoomControlsPage.
    double zoom = 1;
    bool twoPages = false;
    ZoomFit fit = ZoomFit::none;
    // Empty until the page has made its controls, so callers test it before the call.
    std::function<void()> changed;

    // The host, not the menu, derives the factor that fits.
    void applyFit()
    {
        // Without a fit mode the zoom stays as it was last set, whatever the size of the view.
        if (fit == ZoomFit::none)
            return;
        const double pages = twoPages ? 2 : 1;
        // For a view 420 wide, one page gives (420 - 24) / 120 = 3.3, and two give (420 - 24 - 8)
        // / 240, about 1.62.
        const double across = (width() - 2 * margin - (pages - 1) * gap) / (pages * pageWidth);
        const double down = (height() - 2 * margin) / pageHeight;
        // Fit to width ignores the height; the other mode takes the smaller factor so that the
        // whole page shows. The floor keeps the zoom positive when the view is smaller than its
        // margins: a width of 20 would give -4 / 120.
        zoom = std::max(0.05, fit == ZoomFit::width ? across : std::min(across, down));
        if (changed)
            changed();
        update();
    }

protected:
    // A fitted page follows every change of size, and the controls hear of the new factor through
    // changed.
    void resizeEvent(QResizeEvent *) override { applyFit(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(214, 214, 218));
        const QSizeF page(pageWidth * zoom, pageHeight * zoom);
        const int count = twoPages ? 2 : 1;
        const double total = count * page.width() + (count - 1) * gap;
        // Two pages at zoom 1 take 248, so in a view 420 wide the first starts at 86 and the
        // second at 214. Pages wider than the view give a negative start and are cut equally on
        // both sides.
        double x = (width() - total) / 2;
        for (int i = 0; i < count; ++i) {
            const QRectF sheet(x, margin, page.width(), page.height());
            // The shadow goes down before the sheet, which covers all of it but a strip 2 high at
            // the bottom.
            painter.fillRect(sheet.translated(0, 2), QColor(0, 0, 0, 30));
            painter.fillRect(sheet, Qt::white);
            painter.setPen(QColor(120, 120, 125));
            painter.drawText(sheet, Qt::AlignCenter, QStringLiteral("Page %1").arg(i + 1));
            x += page.width() + gap;
        }
    }
};

int zoomControlsPage(double scale)
{
    KitGallery::Page page = KitGallery::makePage(QStringLiteral("Zoom controls"), scale);
    QLabel *echo = page.echo;
    auto *view = new PageView;
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    ZoomMenuOptions options;
    options.twoPages = [view] { return view->twoPages; };
    options.setTwoPages = [view, echo](bool value) {
        view->twoPages = value;
        echo->setText(QStringLiteral("twoPages: %1").arg(value ? QStringLiteral("true") : QStringLiteral("false")));
        // applyFit returns early when no fit mode is set, so the update after it is what repaints
        // the new page count in that case.
        view->applyFit();
        view->update();
    };
    options.fit = [view] { return view->fit; };
    options.setFit = [view, echo](ZoomFit value) {
        view->fit = value;
        echo->setText(QStringLiteral("fit: ") + ZoomFits::rawValue(value));
        view->applyFit();
    };
    // Both controls share this binding. A write from either one ends in changed, which refreshes
    // both, so they cannot drift apart.
    const Binding<double> zoom{[view] { return view->zoom; },
                               [view, echo](const double &value) {
                                   view->zoom = value;
                                   echo->setText(QStringLiteral("zoom: %1").arg(value));
                                   view->update();
                                   if (view->changed)
                                       view->changed();
                               }};
    auto *menu = new ZoomMenu(zoom, {0.25, 4}, QStringLiteral("Zoom"), options,
                              {QStringLiteral("Single Page"), QStringLiteral("Two Pages"), QStringLiteral("Fit Width"),
                               QStringLiteral("Fit Page")});
    auto *slider = new ZoomControl(zoom);
    // Set only now because it captures both controls by value, and they must exist first.
    view->changed = [menu, slider] {
        menu->refresh();
        slider->refresh();
    };

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Zoom:")));
    bar->addWidget(menu);
    bar->addStretch(1);
    bar->addWidget(slider);
    // takeAt takes the item out of the layout and leaves its deletion to the caller. It must come
    // before the insertions below, or index 0 would be the new bar.
    delete page.layout->takeAt(0);
    page.layout->insertLayout(0, bar);
    // The stretch of 1 gives the view the spare height, so resizing the window resizes the pages
    // in a fit mode.
    page.layout->insertWidget(1, view, 1);
    page.window->resize(int(420 * scale), int(300 * scale));
    return KitGallery::showPage(page.window);
}

const KitPageRegistration registration("zoom-controls", "a zoom slider and a zoom menu with fit modes over a page view",
                                       zoomControlsPage);

}
