// A colour well bound to a colour: the binding follows live, the settled colour is reported once.

#include "KitGallery.h"
#include "InterfaceKit/Pickers/NativeColorWell.h"

#include <QBoxLayout>
#include <QLabel>

using namespace OrvelKit;

namespace {

int colourWellPage(double scale)
{
    KitGallery::Page page = KitGallery::makePage(QStringLiteral("Colour well"), scale);
    QLabel *echo = page.echo;
    // Static, so the binding's getter and setter reach it without a capture and it outlasts this
    // function.
    static QColor colour(52, 120, 246);
    auto *live = new QLabel(page.window);
    auto *settled = new QLabel(QStringLiteral("settled: \u2014"), page.window);
    // One counter on the heap, because the callback below is copied into both wells' options and
    // each copy must raise the same number: a pick in the first well reports 1, a following one in
    // the second reports 2. It is freed with the window.
    int *reports = new int(0);
    QObject::connect(page.window, &QObject::destroyed, [reports] { delete reports; });
    const auto showLive = [live] { live->setText(QStringLiteral("binding: %1").arg(colour.name())); };
    showLive();

    NativeColorWellOptions small;
    small.onColorChange = [settled, reports, echo](const QColor &c) {
        settled->setText(QStringLiteral("settled: %1 (report %2)").arg(c.name()).arg(++*reports));
        echo->setText(QStringLiteral("settled %1").arg(c.name()));
    };
    // Copied after onColorChange is set, so the large well reports through the same callback and
    // differs in size alone.
    NativeColorWellOptions large = small;
    large.width = 40;
    large.height = 24;
    // Both wells show the one colour: a pick in either moves the other.
    static QList<QPointer<NativeColorWell>> wells;
    const Binding<QColor> binding{[] { return colour; }, [showLive](const QColor &c) {
                                      colour = c;
                                      showLive();
                                      // The new colour is stored before this loop, so a well that
                                      // reads the binding while refreshing gets the new value. The
                                      // QPointer entries turn null when a well is destroyed, hence
                                      // the check.
                                      for (const auto &well : wells)
                                          if (well)
                                              well->refresh();
                                  }};
    auto *first = new NativeColorWell(binding, small, page.window);
    auto *second = new NativeColorWell(binding, large, page.window);
    // Filled last, since the wells need the binding to be built. The setter looks the list up when
    // it is called, so it finds both.
    wells = {first, second};

    page.layout->insertLayout(0, KitGallery::captionedRow(12,
                                                          {{first, QStringLiteral("32 \u00d7 22")},
                                                           {second, QStringLiteral("40 \u00d7 24")}},
                                                          page.window));
    page.layout->insertWidget(1, live);
    page.layout->insertWidget(2, settled);
    page.window->resize(int(360 * scale), int(150 * scale));
    return KitGallery::showPage(page.window);
}

// A namespace-scope object: its constructor runs without a call from this function, and carries
// the page's name, description and entry point.
const KitPageRegistration registration("colour-well", "two colour wells sharing one colour, with the settled report",
                                       colourWellPage);

}
