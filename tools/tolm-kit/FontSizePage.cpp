/*
 * Puts a toolbar font-size pop-up and a font-size box over one static size. A choice in either
 * stores the size and calls a redraw, which waits for the event loop and then refreshes both
 * controls. The two are fed differently: the pop-up receives a whole new set of values each time,
 * the box reads the size through a binding.
 */
#include "KitGallery.h"

#include "InterfaceKit/Pickers/FontSizePicker.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QTimer>

namespace {

using namespace OrvelKit;

int fontSizePage(double scale)
{
    KitGallery::Page page = KitGallery::makePage(QStringLiteral("Font size"), scale);
    QLabel *echo = page.echo;
    // One size shared by the pop-up and the box; 10.5 is not among the pop-up's sizes.
    static double size = 10.5;
    // Both pointers stay null until the controls are built below. redraw reads them when its timer
    // fires, and it is first called from a pick, by which time both are set.
    static ToolbarFontSizePopUp *popUp = nullptr;
    static FontSizePicker *box = nullptr;
    // A named std::function and not auto, because the callback inside calls redraw again. Being
    // static, it needs no capture, so callbacks can go on using it after this function returns.
    static const std::function<void()> redraw = [] {
        QTimer::singleShot(0, qApp, [] {
            // The pop-up holds no binding, so size, list, title and callback are all passed again.
            // Without the callback here, picks after the first refresh would have nothing to call.
            popUp->refresh({size, {9, 10, 11, 12, 14, 18, 24}, QStringLiteral("Font Size"),
                            [](double chosen) {
                                size = chosen;
                                redraw();
                            }});
            box->refresh();
        });
    };
    popUp = new ToolbarFontSizePopUp({size, {9, 10, 11, 12, 14, 18, 24}, QStringLiteral("Font Size"),
                                      [](double chosen) {
                                          size = chosen;
                                          redraw();
                                      }},
                                     page.window);
    FontSizePickerOptions options;
    // The box alone is given an echo message; the pop-up's callback just stores the size and
    // redraws.
    options.onSizeChange = [echo](double chosen) { echo->setText(QStringLiteral("size: %1").arg(chosen)); };
    box = new FontSizePicker({[] { return size; },
                              [](const double &chosen) {
                                  size = chosen;
                                  redraw();
                              }},
                             options, page.window);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Toolbar pop-up"), popUp);
    form->addRow(QStringLiteral("Size box"), box);
    page.layout->insertLayout(0, form);
    page.window->resize(int(300 * scale), int(130 * scale));
    return KitGallery::showPage(page.window);
}

const KitPageRegistration registration("font-size", "a toolbar font-size pop-up and a font-size box sharing 10.5 points",
                                       fontSizePage);

}
