// Toolbar colour buttons: one opens the desktop's chooser from its strip, one asks the host.

#include "KitGallery.h"
#include "InterfaceKit/Pickers/ToolbarColorButton.h"

#include "Themes/PlatformFonts.h"

#include <QBoxLayout>
#include <QLabel>

using namespace OrvelKit;

namespace {

int toolbarColourButtonPage(double scale)
{
    KitGallery::Page page = KitGallery::makePage(QStringLiteral("Toolbar colour button"), scale);
    QLabel *echo = page.echo;
    // Both colours are static, so the accessors below can reach them without a capture and a
    // picked colour lasts beyond this function call.
    static QColor text(200, 30, 40);
    static QColor highlight(255, 214, 0);

    // The host shows each pick: the button reads the bound colour again.
    static QPointer<ToolbarColorButton> shown;
    ToolbarColorButtonOptions textOptions;
    // Runs for a pick on the text button. The echo shows the colour as hex: the starting value
    // 200, 30, 40 would read #c81e28.
    textOptions.onColorChange = [echo](const QColor &c) {
        echo->setText(QStringLiteral("text colour %1").arg(c.name()));
        if (shown)
            shown->refresh(std::nullopt, false);
    };
    // The pair of functions is the binding: the first reads the colour and the second stores a
    // pick, so the button and the page work on one value.
    auto *textButton = new ToolbarColorButton(QStringLiteral("A"), PlatformFonts::systemFont(13, QFont::Bold),
                                              {[] { return text; }, [](const QColor &c) { text = c; }}, false,
                                              textOptions, page.window);

    ToolbarColorButtonOptions highlightOptions;
    highlightOptions.displayColor = highlight;
    highlightOptions.onColorChange = [echo](const QColor &c) {
        echo->setText(QStringLiteral("highlight %1").arg(c.name()));
    };
    // Set for this button alone. The text button leaves it unset and opens the desktop's chooser,
    // while here the request is just echoed and no colour changes.
    highlightOptions.onOpenPicker = [echo] { echo->setText(QStringLiteral("host's own chooser asked for")); };
    auto *highlightButton = new ToolbarColorButton(
        QStringLiteral("ab"), PlatformFonts::systemFont(12, QFont::DemiBold),
        {[] { return highlight; }, [](const QColor &c) { highlight = c; }}, true, highlightOptions, page.window);
    // The callback was written before the button existed, so it goes through this pointer and
    // skips the refresh while it is null. It turns null again when the window deletes the button.
    shown = textButton;

    // The row goes in at index 0 and the hint at index 1, both above the frame's stretch.
    page.layout->insertLayout(0, KitGallery::captionedRow(8,
                                                          {{textButton, QStringLiteral("text colour: desktop chooser")},
                                                           {highlightButton, QStringLiteral("highlight: host's chooser")}},
                                                          page.window));
    page.layout->insertWidget(
        1, new QLabel(QStringLiteral("Click the letters to apply; click the bottom strip to choose."), page.window));
    page.window->resize(int(460 * scale), int(120 * scale));
    return KitGallery::showPage(page.window);
}

const KitPageRegistration registration("toolbar-colour-button",
                                       "toolbar colour buttons: text colour with the well, highlight with the host's chooser",
                                       toolbarColourButtonPage);

}
