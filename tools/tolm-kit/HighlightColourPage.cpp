// The highlight-colour picker in both faces over one host colour.

#include "KitGallery.h"
#include "InterfaceKit/Pickers/HighlightColorPicker.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace OrvelKit;

namespace {

int highlightColourPage(double scale)
{
    KitGallery::Page page = KitGallery::makePage(QStringLiteral("Highlight colour"), scale);
    QLabel *echo = page.echo;
    // An empty optional means no highlight, which the label shows as "none".
    static std::optional<QColor> colour;
    static QList<QPointer<HighlightColorPicker>> pickers;
    auto *state = new QLabel(page.window);
    // Brings everything visible in line with colour: first the label, then each picker still
    // alive. Callers must store the new colour before calling it.
    const auto show = [state] {
        state->setText(QStringLiteral("host colour: %1").arg(colour ? colour->name() : QStringLiteral("none")));
        for (const auto &picker : pickers)
            if (picker)
                picker->refresh();
    };
    const Binding<std::optional<QColor>> binding{[] { return colour; }, [show](const std::optional<QColor> &c) {
                                                     colour = c;
                                                     show();
                                                 }};
    // Builds the options for one face. It is called once per picker, so the two share their
    // behaviour and differ in chrome alone.
    const auto options = [echo, show](ToolbarPopUpChrome chrome) {
        HighlightColorPickerOptions o;
        o.chrome = chrome;
        // The host applies every pick: an absent colour removes the highlight.
        o.onColorChange = [echo, show](const std::optional<QColor> &c) {
            // Stores the colour as the binding's setter does, so the page is right whichever of
            // the two routes a pick takes. Doing both does no harm, as the same value is written
            // twice.
            colour = c;
            show();
            echo->setText(c ? QStringLiteral("apply %1").arg(c->name()) : QStringLiteral("remove highlight"));
        };
        // Reports the request and leaves the colour as it is; no chooser opens from this page.
        o.onCustomColourRequested = [echo] { echo->setText(QStringLiteral("host's own colour chooser asked for")); };
        return o;
    };
    auto *bordered = new HighlightColorPicker(binding, options(ToolbarPopUpChrome::bordered), page.window);
    auto *toolbar = new HighlightColorPicker(binding, options(ToolbarPopUpChrome::toolbar), page.window);
    // Assigned once both pickers exist, as they need the binding first. Until then show() would
    // loop over an empty list.
    pickers = {bordered, toolbar};

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(new QLabel(QStringLiteral("Bordered"), page.window));
    row->addWidget(bordered);
    row->addSpacing(24);
    row->addWidget(new QLabel(QStringLiteral("Toolbar"), page.window));
    row->addWidget(toolbar);
    row->addStretch(1);
    page.layout->insertLayout(0, row);
    page.layout->insertWidget(1, state);
    auto *hint = new QLabel(QStringLiteral("Right-click or Ctrl-click the toolbar face to open its popover."),
                            page.window);
    page.layout->insertWidget(2, hint);
    // The label was created without text, so this first call gives it "host colour: none" before
    // any pick.
    show();
    page.window->resize(int(420 * scale), int(150 * scale));
    return KitGallery::showPage(page.window);
}

const KitPageRegistration registration("highlight-colour", "the highlight-colour picker's bordered and toolbar faces",
                                       highlightColourPage);

}
