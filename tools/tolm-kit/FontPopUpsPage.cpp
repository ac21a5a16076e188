/*
 * Shows two rows of font family and variant pop-ups that edit one shared family and variant. A
 * pick goes through a binding's setter, which stores the value and queues a redraw; the redraw
 * then refreshes the pickers of both rows, so they stay in step. The values and the picker lists
 * are static, which lets the queued work reach them after the page function has moved on.
 */
#include "KitGallery.h"

#include "InterfaceKit/Pickers/SystemFontPicker.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace {

using namespace OrvelKit;

int fontPopUpsPage(double scale)
{
    KitGallery::Page page = KitGallery::makePage(QStringLiteral("Font pop-ups"), scale);
    QLabel *echo = page.echo;
    // The host's values, shared by both rows.
    static QString family = QStringLiteral("DejaVu Sans");
    static QString variant = QStringLiteral("Bold");
    static QList<SystemFontPicker *> families;
    static QList<FontVariantPicker *> variants;
    // The zero timer puts the refresh off until control is back in the event loop, so a picker is
    // not refreshed from inside its own setter call. The lists are read at that point, not when
    // the lambda is made, so pickers added further down are included.
    const auto redraw = [] {
        QTimer::singleShot(0, qApp, [] {
            for (SystemFontPicker *picker : families)
                picker->refresh();
            // A variant picker is handed the family as a plain value, not through a binding, so
            // each refresh must pass the current one or it would stay on the old family.
            for (FontVariantPicker *picker : variants)
                picker->refresh(family);
        });
    };
    const Binding<QString> familyBinding{[] { return family; },
                                         [echo, redraw](const QString &value) {
                                             family = value;
                                             echo->setText(QStringLiteral("family: %1").arg(value));
                                             redraw();
                                         }};
    // No echo here: the variant's message comes from onVariantChange, set in the options below,
    // while the family's setter writes its own.
    const Binding<QString> variantBinding{[] { return variant; }, [redraw](const QString &value) {
                                              variant = value;
                                              redraw();
                                          }};
    FontVariantPickerOptions bordered;
    bordered.onVariantChange = [echo](const QString &style) { echo->setText(QStringLiteral("variant: %1").arg(style)); };

    auto *form = new QFormLayout;
    auto *borderedRow = new QHBoxLayout;
    // Each new picker is appended to its list and then placed through back(), so the list that
    // redraw walks and the row hold the same widget.
    families << new SystemFontPicker(familyBinding, {}, FontFamilySource::system(), page.window);
    variants << new FontVariantPicker(family, variantBinding, bordered, FontFamilySource::system(), page.window);
    borderedRow->addWidget(families.back());
    borderedRow->addWidget(variants.back());
    borderedRow->addStretch(1);
    form->addRow(QStringLiteral("Bordered, fixed widths"), borderedRow);

    auto *toolbar = new QHBoxLayout;
    SystemFontPickerOptions familyOptions;
    // An absent width lifts the fixed width that the first row gets from the default options.
    familyOptions.width = std::nullopt;
    familyOptions.chrome = ToolbarPopUpChrome::toolbar;
    familyOptions.titleInItsFace = true;
    // Starts from the bordered options to carry over the onVariantChange callback; width and
    // chrome are then replaced.
    FontVariantPickerOptions variantOptions = bordered;
    variantOptions.width = std::nullopt;
    variantOptions.chrome = ToolbarPopUpChrome::toolbar;
    // The second row takes the same two bindings as the first, so a pick in either row changes the
    // value both of them read.
    families << new SystemFontPicker(familyBinding, familyOptions, FontFamilySource::system(), page.window);
    variants << new FontVariantPicker(family, variantBinding, variantOptions, FontFamilySource::system(), page.window);
    toolbar->addWidget(families.back());
    toolbar->addWidget(variants.back());
    toolbar->addStretch(1);
    form->addRow(QStringLiteral("Toolbar, title in its face"), toolbar);

    page.layout->insertLayout(0, form);
    page.window->resize(int(460 * scale), int(140 * scale));
    return KitGallery::showPage(page.window);
}

const KitPageRegistration registration("font-popups",
                                       "font family and variant pop-ups, bordered and with the toolbar face",
                                       fontPopUpsPage);

}
