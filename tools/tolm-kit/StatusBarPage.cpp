// An empty-state view over two status bars: one spread by a spacer, one hugging its items.

#include "KitGallery.h"

#include "UIComponents/Kit/EmptyStateView.h"
#include "UIComponents/Kit/OrvelStatusBar.h"

#include <QBoxLayout>
#include <QLabel>

namespace {

using namespace OrvelKit;

QLabel *item(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

int statusBarPage(double scale)
{
    KitGallery::Page page = KitGallery::makePage(QStringLiteral("Status bar"), scale);
    delete page.layout->takeAt(0);
    page.layout->setContentsMargins(0, 0, 0, 0);
    page.layout->setSpacing(0);
    page.layout->insertWidget(0, new EmptyStateView(QStringLiteral("doc.text"), QStringLiteral("No Document Open"),
                                                    QStringLiteral("Choose a file or start a new one.")),
                              1);
    page.layout->insertWidget(1, new OrvelStatusBar([] {
        auto *spacer = new QWidget;
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return QList<QWidget *>{item(QStringLiteral("1,204 words")), item(QStringLiteral("6 min read")), spacer,
                                item(QStringLiteral("Saved"))};
    }));
    page.layout->insertWidget(2, new OrvelStatusBar([] {
        return QList<QWidget *>{item(QStringLiteral("Line 12")), item(QStringLiteral("Column 4"))};
    }), 0, Qt::AlignLeft);
    page.window->resize(int(480 * scale), int(320 * scale));
    return KitGallery::showPage(page.window);
}

const KitPageRegistration registration("status-bar", "an empty-state view over a spread and a hugging status bar",
                                       statusBarPage);

}
