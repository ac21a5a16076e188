// A settings-like sidebar on the visual-effect background; its material changes in place.

#include "KitGallery.h"

#include "InterfaceKit/Window/UndoBox.h"
#include "InterfaceKit/Window/VisualEffectBackground.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace {

using namespace OrvelKit;
using Material = LiquidGlassView::Material;

int effectBackgroundPage(double scale)
{
    KitGallery::Page page = KitGallery::makePage(QStringLiteral("Visual-effect background"), scale);
    QLabel *echo = page.echo;
    auto *row = new QHBoxLayout;
    row->setSpacing(0);

    auto *sidebar = new QWidget;
    sidebar->setFixedWidth(int(180 * scale));
    // Shared with the click handler below, which outlives this function. The handler edits this
    // one description and applies it again, so the current material is remembered between clicks.
    auto background = std::make_shared<VisualEffectBackground>(VisualEffectBackground{
        Material::sidebar, LiquidGlassView::BlendingMode::behindWindow, LiquidGlassView::State::followsWindowActiveState});
    // Made before the labels: Qt stacks later siblings on top, so the labels stay in front of the
    // background.
    VisualEffectView *view = background->makeView(sidebar);
    auto *items = new QVBoxLayout(sidebar);
    for (const char *name : {"General", "Editor", "Themes", "Export"})
        items->addWidget(new QLabel(QString::fromLatin1(name)));
    items->addStretch(1);
    row->addWidget(sidebar);

    auto *pane = new QWidget;
    auto *paneStack = new QVBoxLayout(pane);
    auto *swap = new QPushButton(QStringLiteral("Sidebar \u2194 Menu material"));
    paneStack->addWidget(new QLabel(QStringLiteral("The sidebar sits on the window's material.")));
    paneStack->addWidget(swap, 0, Qt::AlignLeft);
    paneStack->addStretch(1);
    // The pane alone has a stretch factor, so extra window width goes to it while the sidebar
    // keeps its 180 * scale.
    row->addWidget(pane, 1);
    // The view is the connection's context object, so the connection ends with it and the handler
    // never runs with a dead view pointer.
    QObject::connect(swap, &QPushButton::clicked, view, [background, view, echo] {
        // Flips between the two materials: the first click goes from sidebar to menu, the second
        // back again. updateView() then applies the change to the existing view.
        background->material = background->material == Material::sidebar ? Material::menu : Material::sidebar;
        background->updateView(view);
        // The echo shows whether the view was kept: exactly one effect view under the parent
        // prints "yes", while a second one left beside it would print "no". The undo box is
        // printed as its address in hexadecimal, so an unchanged number across clicks means the
        // same object.
        echo->setText(QStringLiteral("material: %1, same view: %2, undo box: %3")
                          .arg(background->material == Material::sidebar ? QStringLiteral("sidebar")
                                                                         : QStringLiteral("menu"))
                          .arg(view->parentWidget()->findChildren<VisualEffectView *>().size() == 1
                                   ? QStringLiteral("yes")
                                   : QStringLiteral("no"))
                          .arg(quintptr(UndoBox::shared()), 0, 16));
    });
    KitGallery::fillWindow(page);
    page.layout->insertLayout(0, row, 1);
    page.window->resize(int(460 * scale), int(260 * scale));
    return KitGallery::showPage(page.window);
}

const KitPageRegistration registration("effect-background",
                                       "a sidebar on the visual-effect background, its material changed in place",
                                       effectBackgroundPage);

}
