/*
 * Shows three paragraph-style pickers with different options in a form, and plays the host that
 * owns the chosen style. A choice travels from the picker's callback to the echo label, then back
 * into the same picker through refresh on a later turn of the event loop.
 */
#include "KitGallery.h"

#include "InterfaceKit/Pickers/ParagraphStylePicker.h"

#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace {

using namespace OrvelKit;

int paragraphStylePopUpPage(double scale)
{
    KitGallery::Page page = KitGallery::makePage(QStringLiteral("Paragraph-style pop-up"), scale);
    auto *form = new QFormLayout;
    QLabel *echo = page.echo;

    ParagraphStylePickerOptions bordered;
    bordered.documentStyles = {QStringLiteral("Intro"), QStringLiteral("Aside")};

    ParagraphStylePickerOptions toolbar;
    // With no width set the picker is fitted to its content, as in the third row.
    toolbar.width = std::nullopt;
    toolbar.chrome = ToolbarPopUpChrome::toolbar;
    toolbar.titleInStyle = true;

    ParagraphStylePickerOptions reordered;
    reordered.width = std::nullopt;
    reordered.builtInOrder = QStringList{QStringLiteral("Quote"), QStringLiteral("Term")};

    const struct {
        const char *label;
        ParagraphStylePickerOptions options;
        QString selected;
    } rows[] = {{"Bordered, 110 wide", bordered, QStringLiteral("Intro")},
                {"Toolbar, title in style", toolbar, QStringLiteral("Quote")},
                {"Fitted, host order", reordered, QStringLiteral("Heading 2")}};
    for (const auto &row : rows) {
        // The host owns the style: it takes the choice and passes it back in at the next turn.
        auto self = std::make_shared<QPointer<ParagraphStylePicker>>();
        // The callback needs the picker it is being passed to, which does not exist yet. It
        // therefore holds a shared pointer that is filled in straight after construction.
        auto *picker = new ParagraphStylePicker(
            row.selected, row.options,
            [echo, self, options = row.options](const QString &name) {
                echo->setText(QStringLiteral("style: %1").arg(name));
                // Waiting one turn lets the picker finish its own callback before refresh changes
                // it. The check inside covers a picker destroyed in the meantime.
                QTimer::singleShot(0, *self, [self, name, options] {
                    if (*self)
                        (*self)->refresh(name, options);
                });
            },
            page.window);
        *self = picker;
        form->addRow(QString::fromLatin1(row.label), picker);
    }
    // Index 0 puts the form above the frame's stretch and echo.
    page.layout->insertLayout(0, form);
    page.window->resize(int(420 * scale), int(170 * scale));
    return KitGallery::showPage(page.window);
}

const KitPageRegistration registration("paragraph-style-popup",
                                       "paragraph-style pop-ups: bordered with document styles, toolbar face, host order",
                                       paragraphStylePopUpPage);

}
