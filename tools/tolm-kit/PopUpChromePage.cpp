#include "KitGallery.h"

#include "Themes/Appearance.h"
#include "UIComponents/Kit/ToolbarPopUpChrome.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>

namespace {

using namespace OrvelKit;

FittedPopUpButton *popUp(ToolbarPopUpChrome chrome, const QStringList &items, const QString &selected, QLabel *echo,
                         QWidget *parent)
{
    auto *button = new FittedPopUpButton(parent);
    button->setAccessibleName(QStringLiteral("Choice"));
    apply(chrome, button);
    for (const QString &item : items)
        PopUpItems::add(button, item);
    PopUpItems::select(button, selected);
    QObject::connect(button, &QComboBox::activated, button, [button, echo] {
        echo->setText(QStringLiteral("chose: %1").arg(PopUpItems::selectedTitle(button)));
        button->updateGeometry();
    });
    return button;
}

// One strip of pop-ups in one appearance.
QWidget *strip(Appearance appearance, QLabel *echo, QWidget *parent)
{
    auto *row = new QWidget(parent);
    AppearanceScope::setExplicitAppearance(row, appearance);
    row->setAutoFillBackground(true);
    QPalette palette = row->palette();
    palette.setColor(QPalette::Window, appearance == Appearance::dark ? QColor(30, 30, 30) : QColor(245, 245, 247));
    row->setPalette(palette);
    auto *layout = new QHBoxLayout(row);
    const QStringList sizes{QStringLiteral("9"), QStringLiteral("12"), QStringLiteral("144")};
    layout->addWidget(popUp(ToolbarPopUpChrome::toolbar, {QStringLiteral("Body"), QStringLiteral("Heading 1")},
                            QStringLiteral("Body"), echo, row));
    layout->addWidget(popUp(ToolbarPopUpChrome::toolbar, sizes, QStringLiteral("12"), echo, row));
    auto *disabled = popUp(ToolbarPopUpChrome::toolbar, {QStringLiteral("Disabled")}, QStringLiteral("Disabled"), echo, row);
    disabled->setEnabled(false);
    layout->addWidget(disabled);
    layout->addWidget(popUp(ToolbarPopUpChrome::toolbar, {QStringLiteral("None")}, QString(), echo, row));
    layout->addSpacing(16);
    layout->addWidget(popUp(ToolbarPopUpChrome::bordered, {QStringLiteral("Bordered"), QStringLiteral("Longer title")},
                            QStringLiteral("Bordered"), echo, row));
    layout->addStretch(1);
    return row;
}

int popUpChromePage(double scale)
{
    KitGallery::Page page = KitGallery::makePage(QStringLiteral("Pop-up chrome"), scale);
    page.layout->insertWidget(0, strip(Appearance::light, page.echo, page.window));
    page.layout->insertWidget(1, strip(Appearance::dark, page.echo, page.window));
    page.window->resize(int(520 * scale), int(150 * scale));
    return KitGallery::showPage(page.window);
}

const KitPageRegistration registration("popup-chrome",
                                       "toolbar faces (fitted, disabled, empty) and a bordered pop-up, light and dark",
                                       popUpChromePage);

}
