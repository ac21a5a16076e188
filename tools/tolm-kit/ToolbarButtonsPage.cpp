// Icon and text toolbar buttons with their hover and active looks.

#include "KitGallery.h"
#include "InterfaceKit/Toolbar/ToolbarButtons.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace OrvelKit;

namespace {

int toolbarButtonsPage(double scale)
{
    KitGallery::Page page = KitGallery::makePage(QStringLiteral("Toolbar buttons"), scale);
    QLabel *echo = page.echo;
    auto *strip = new QHBoxLayout;
    strip->setSpacing(4);
    // Bold gets no callback here, since its handler has to call back into the button itself; it is
    // connected below, once the pointer exists.
    auto *bold = new TbHoverButton(QStringLiteral("bold"), QStringLiteral("Bold"), true);
    // Returns a callback that writes one fixed text to the echo. Text and pointer are captured by
    // value, so the callback can outlive this function's locals.
    const auto say = [echo](const QString &what) { return [echo, what] { echo->setText(what); }; };
    strip->addWidget(new TbHoverButton(QStringLiteral("plus"), QStringLiteral("Add"), false, say("add")));
    strip->addWidget(new TbHoverButton(QStringLiteral("eye"), QStringLiteral("Preview"), false, say("preview")));
    strip->addWidget(bold);
    strip->addWidget(new TbHoverButton(QStringLiteral("italic"), QStringLiteral("Italic"), false, say("italic")));
    strip->addSpacing(12);
    strip->addWidget(new TbTextButton(QStringLiteral("B"), QStringLiteral("Bold text"), say("text B")));
    strip->addWidget(new TbTextButton(QStringLiteral("Styles"), QStringLiteral("Paragraph styles"), say("styles")));
    strip->addStretch(1);
    // The active look belongs to the host: a click on Bold turns it on and off.
    QObject::connect(bold, &QAbstractButton::clicked, echo, [bold, echo] {
        // The state is flipped first and read afterwards, so the echo tells the new state: a click
        // on an active button says "bold off".
        bold->setActive(!bold->isActive());
        echo->setText(bold->isActive() ? QStringLiteral("bold on") : QStringLiteral("bold off"));
    });
    // The buttons were made without a parent; inserting their layout into the window's layout
    // makes them the window's children, which are deleted with it.
    page.layout->insertLayout(0, strip);
    page.window->resize(int(360 * scale), int(110 * scale));
    return KitGallery::showPage(page.window);
}

const KitPageRegistration registration("toolbar-buttons", "icon and text toolbar buttons, one of them active",
                                       toolbarButtonsPage);

}
