// The window accessor in a frameless kit window: the drawn buttons rest dimmed and brighten
// under the pointer, and a colour lies under the title bar's content.

#include "KitGallery.h"

#include "Themes/OrvelTheme.h"
#include "InterfaceKit/Window/KitWindow.h"
#include "InterfaceKit/Window/WindowAccessor.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using namespace OrvelKit;

// Builds the window by hand instead of through makePage, then joins four check boxes to one
// WindowAccessor. The boxes are the only state: every toggle reads all four again and hands the
// accessor a whole new set of options. The exit value is whatever showPage returns.
int windowAccessorPage(double scale)
{
    auto *window = new KitWindow;
    window->setWindowTitle(QStringLiteral("Window accessor"));
    window->resize(int(460 * scale), int(280 * scale));

    // The content paints its own page, so the colour shows where the overlay lies: under the
    // title bar's buttons and title.
    auto *content = window->contentView();
    content->setAutoFillBackground(true);
    QPalette page = content->palette();
    page.setColor(QPalette::Window, OrvelTheme::baseCanvasBg().resolved(content));
    content->setPalette(page);
    auto *layout = new QVBoxLayout(content);
    // The content runs under the title bar, so the top margin of 56 keeps the note clear of it.
    layout->setContentsMargins(20, 56, 20, 16);
    auto *note = new QLabel(QStringLiteral("Move the pointer over the window buttons: they rest at 35 % and come back "
                                           "to full opacity while the pointer is near."),
                            content);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *colour = new QCheckBox(QStringLiteral("Colour under the title bar"), content);
    auto *dim = new QCheckBox(QStringLiteral("Dim the window buttons"), content);
    auto *title = new QCheckBox(QStringLiteral("Show the title"), content);
    auto *centre = new QCheckBox(QStringLiteral("Buttons 20 points from the top (else 14)"), content);
    // The boxes are ticked before any signal is connected, so this sets the starting state without
    // calling the accessor.
    for (QCheckBox *box : {colour, dim, title, centre}) {
        box->setChecked(true);
        layout->addWidget(box);
    }
    layout->addStretch(1);
    auto *echo = new QLabel(QStringLiteral("\u2014"), content);
    layout->addWidget(echo);

    // The capture copies the box pointers and not their states, so each call sees the boxes as
    // they are at that moment.
    const auto options = [=] {
        WindowAccessorOptions o;
        // With the box clear the field keeps its default, so no colour of the page's own is
        // passed.
        if (colour->isChecked())
            o.overrideBackgroundColor = QColor(214, 232, 236);
        o.titleVisible = title->isChecked();
        o.trafficLightCenterFromTop = centre->isChecked() ? 20 : 14;
        o.dimsTrafficLights = dim->isChecked();
        o.onWindowAvailable = [echo](QWidget *w) { echo->setText(QStringLiteral("window: ") + w->windowTitle()); };
        return o;
    };
    // The first options are taken here, after the boxes are ticked: title shown, buttons dimmed,
    // centre at 20.
    auto *accessor = new WindowAccessor(options(), content);
    // The accessor is the context object of each connection, so no toggle can reach it once it is
    // destroyed.
    for (QCheckBox *box : {colour, dim, title, centre})
        QObject::connect(box, &QCheckBox::toggled, accessor, [=] { accessor->setOptions(options()); });
    return KitGallery::showPage(window);
}

const KitPageRegistration page("window-accessor",
                               "a frameless kit window whose drawn buttons dim, with a title-bar colour",
                               windowAccessorPage);

}
