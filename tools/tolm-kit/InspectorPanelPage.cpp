// The inspector column with collapsible sections beside a stand-in document.

#include "KitGallery.h"

#include "InterfaceKit/Inspector/InspectorPanel.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>

#include <memory>

namespace {

using namespace OrvelKit;

int inspectorPanelPage(double scale)
{
    KitGallery::Page page = KitGallery::makePage(QStringLiteral("Inspector panel"), scale);
    QLabel *echo = page.echo;
    // The host's flags, for as long as the page shows.
    auto flags = std::make_shared<std::array<bool, 4>>(std::array<bool, 4>{true, true, false, false});
    // Makes a binding to one of the flags. Index 0 is the panel itself, 1 to 3 are its sections,
    // so the starting values show the panel with Typography open and Layout and Export closed.
    // Each binding holds a share of the array, which therefore lives as long as the last copy of
    // one.
    auto binding = [flags, echo](int index, const QString &name) {
        return Binding<bool>{[flags, index] { return (*flags)[index]; },
                             [flags, index, echo, name](const bool &value) {
                                 (*flags)[index] = value;
                                 echo->setText(QStringLiteral("%1: %2").arg(name, value ? QStringLiteral("true") : QStringLiteral("false")));
                             }};
    };

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    auto *document = new QWidget;
    auto *documentStack = new QVBoxLayout(document);
    auto *show = new QPushButton(QStringLiteral("Show Inspector"));
    documentStack->addWidget(KitGallery::plainLabel(QStringLiteral("A document would be here.")));
    documentStack->addWidget(show, 0, Qt::AlignLeft);
    documentStack->addStretch(1);
    // The document takes the stretch, so it gets the width the inspector does not use and widens
    // when the inspector hides.
    row->addWidget(document, 1);

    // Breaks a circle: the panel's constructor needs the binding, and the binding's setter needs
    // the panel. The setter keeps this shared holder, which is filled in once the panel exists.
    auto panelRef = std::make_shared<QPointer<InspectorPanel>>();
    Binding<bool> shown = binding(0, QStringLiteral("showInspector"));
    // Wraps the plain setter. The capture copies the old one before the assignment replaces it, so
    // the inner call stores and echoes the flag and does not call itself.
    shown.set = [set = shown.set, panelRef](const bool &value) {
        set(value);
        // Null until the panel is built and again after it is destroyed; in both cases the flag
        // still changes and there is just no panel to move.
        if (*panelRef)
            (*panelRef)->setShown(value);
    };
    // The panel gets a function that makes the sections, not the sections themselves. Every call
    // creates new widgets, but open or closed is kept in the flags, so new accordions start from
    // the same state. The binding helper is captured by value because this function's locals are
    // gone once it returns.
    auto *panel = new InspectorPanel(shown, [binding] {
        return QList<QWidget *>{
            new InspectorAccordion(QStringLiteral("Typography"), binding(1, QStringLiteral("typography")),
                                   [] {
                                       auto *size = new QSlider(Qt::Horizontal);
                                       // The slider has no caption of its own, so this name is
                                       // what a screen reader can announce.
                                       size->setAccessibleName(QStringLiteral("Size"));
                                       size->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                                       return QList<QWidget *>{KitGallery::plainLabel(QStringLiteral("Font: Serif, 15 pt")), size,
                                                               new QCheckBox(QStringLiteral("Hyphenate"))};
                                   }),
            new InspectorAccordion(QStringLiteral("Layout"), binding(2, QStringLiteral("layout")),
                                   [] {
                                       return QList<QWidget *>{KitGallery::plainLabel(QStringLiteral("Margins: 72 pt")),
                                                               KitGallery::plainLabel(QStringLiteral("Columns: 1"))};
                                   }),
            new InspectorAccordion(QStringLiteral("Export"), binding(3, QStringLiteral("export")),
                                   [] { return QList<QWidget *>{new QCheckBox(QStringLiteral("Include notes"))}; }),
        };
    });
    *panelRef = panel;
    row->addWidget(panel);
    // Goes through the binding's setter and not straight to the panel, so the flag, the echo and
    // the panel change together. The panel is the context object, which ends the connection when
    // it is destroyed.
    QObject::connect(show, &QPushButton::clicked, panel, [shown] { shown.set(true); });
    // The column runs the window's height.
    KitGallery::fillWindow(page);
    page.layout->insertLayout(0, row, 1);
    page.window->resize(int(620 * scale), int(420 * scale));
    return KitGallery::showPage(page.window);
}

const KitPageRegistration registration("inspector-panel",
                                       "an inspector column with animated, collapsible sections", inspectorPanelPage);

}
