// The window's mode control twice: as segments in the platform's own look and as the drawn
// switch of the title bar, both following one mode. Source joins the segments only while it is
// the mode, as when the View menu's shortcut chooses it.

#include "KitGallery.h"

#include "Tolm/Window/TolmModeSegments.h"
#include "Tolm/Window/TolmModeSwitch.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace {

int modeSegmentsPage(double scale)
{
    KitGallery::Page page = KitGallery::makePage(QStringLiteral("Mode segments"), scale);
    static EditorViewMode mode = EditorViewMode::write;
    auto *pane = new QWidget(page.window);
    auto *grid = new QGridLayout(pane);
    auto *enabled = new QCheckBox(QStringLiteral("Enabled (a read-only file turns it off)"), pane);
    enabled->setChecked(true);
    QLabel *echo = page.echo;

    // One road for every change of the mode: the segments, the switch and the shortcut buttons.
    auto choose = std::make_shared<std::function<void(EditorViewMode)>>();
    const auto select = [choose](EditorViewMode chosen) { (*choose)(chosen); };
    auto *segments = new TolmModeSegments({mode, true, select}, pane);
    auto *drawn = new TolmModeSwitch({[] { return mode; }, [select](const EditorViewMode &m) { select(m); }},
                                     TolmTheme::paper, true, pane);
    const auto follow = [=] {
        segments->setValue({mode, enabled->isChecked(), select});
        drawn->setSwitchEnabled(enabled->isChecked());
        drawn->refresh();
    };
    *choose = [=](EditorViewMode chosen) {
        mode = chosen;
        echo->setText(QStringLiteral("select: %1").arg(chosen.rawValue()));
        follow();
    };
    QObject::connect(enabled, &QCheckBox::toggled, pane, [=] { follow(); });
    follow();

    grid->addWidget(new QLabel(QStringLiteral("Platform segments"), pane), 0, 0);
    grid->addWidget(segments, 0, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Drawn switch"), pane), 1, 0);
    grid->addWidget(drawn, 1, 1, Qt::AlignLeft);
    auto *keys = new QHBoxLayout;
    for (EditorViewMode target : EditorViewMode::allCases()) {
        auto *button = new QPushButton(TolmModeSwitch::toolTip(target), pane);
        QObject::connect(button, &QPushButton::clicked, pane, [=] { select(target); });
        keys->addWidget(button);
    }
    grid->addLayout(keys, 2, 0, 1, 2);
    grid->addWidget(enabled, 3, 0, 1, 2);
    grid->setColumnStretch(2, 1);
    page.layout->insertWidget(0, pane);
    page.window->resize(int(460 * scale), int(220 * scale));
    return KitGallery::showPage(page.window);
}

const KitPageRegistration registration("mode-segments",
                                       "the mode control as platform segments beside the drawn switch", modeSegmentsPage);

}
