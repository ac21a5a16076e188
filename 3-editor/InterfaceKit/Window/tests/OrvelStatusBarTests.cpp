/*
 * Checks the layout of OrvelStatusBar and EmptyStateView in shown windows of known size, by the
 * geometry of their children and, for the bar, by pixels of a grabbed picture. Each layout is
 * activated by hand after show, so the sizes are settled before they are read. The bar takes its
 * items from a callback, which it calls again on refresh. Pictures are saved only when artifacts
 * are enabled.
 */
#include "InterfaceKit/Window/EmptyStateView.h"
#include "InterfaceKit/Window/OrvelStatusBar.h"

#include "Themes/OrvelTheme.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QLabel>

using namespace OrvelKit;

namespace {

QWidget *fixedView(int width, int height)
{
    auto *view = new QWidget;
    // The fixed size keeps the layout from stretching the item, so the expected positions can be
    // worked out from these numbers.
    view->setFixedSize(width, height);
    return view;
}

QWidget *spacer()
{
    auto *view = new QWidget;
    // Expanding makes the spacer claim the width that the fixed items leave over.
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    view->setMinimumWidth(0);
    return view;
}

// A window that offers the bar 400 points of width, the bar along its bottom.
struct BarHost {
    QWidget window;
    // Adding the bar to the layout makes it a child of window, which deletes it.
    OrvelStatusBar *bar;
    explicit BarHost(KitViews content)
    {
        auto *stack = new QVBoxLayout(&window);
        stack->setContentsMargins(0, 0, 0, 0);
        // The stretch takes up the height above the bar and so holds it at the bottom edge.
        stack->addStretch(1);
        bar = new OrvelStatusBar(std::move(content));
        stack->addWidget(bar);
        window.resize(400, 200);
        window.show();
        stack->activate();
    }
};

}

TEST(OrvelStatusBar, ASpacerSpreadsTheItemsToThePaddedEnds)
{
    BarHost host([] { return QList<QWidget *>{fixedView(50, 14), spacer(), fixedView(70, 20)}; });
    const QList<QWidget *> items = host.bar->items();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(host.bar->geometry(), QRect(0, 200 - 28, 400, 28)); // the tallest item and 4 + 4
    EXPECT_EQ(items[0]->x(), 12);
    // QRect::right() is the last column inside the item, so 387 leaves columns 388 to 399, the 12
    // points of padding.
    EXPECT_EQ(items[2]->geometry().right(), 400 - 12 - 1);
    // The padding is 4, and an item 14 high in a row 20 high has (20 - 14) / 2 = 3 above it.
    EXPECT_EQ(items[0]->y(), 4 + 3); // centred in the row
    if (TestSupport::artifactsEnabled())
        host.window.grab().save(TestSupport::artifactPath(QStringLiteral("status-bar.png")));
}

TEST(OrvelStatusBar, WithoutASpacerTheBarHugsItsItemsUnderAFullLengthHairline)
{
    BarHost host([] { return QList<QWidget *>{fixedView(50, 14), fixedView(70, 20)}; });
    const QList<QWidget *> items = host.bar->items();
    // With nothing to expand, the width is the sum of paddings, items and gap, 160, although the
    // window offers 400.
    EXPECT_EQ(host.bar->size(), QSize(12 + 50 + 16 + 70 + 12, 28));
    EXPECT_EQ(items[1]->x() - items[0]->geometry().right() - 1, 16);
    const QImage picture = host.bar->grab().toImage();
    const QColor divider = OrvelTheme::dividerColor().resolved(host.bar);
    // Row 0 must be divider from the first column to the last. The point at x = 6 in row 1 lies in
    // the left padding, before the first item at 12, so it shows the bare background.
    EXPECT_EQ(picture.pixelColor(0, 0), divider);
    EXPECT_EQ(picture.pixelColor(host.bar->width() - 1, 0), divider);
    EXPECT_EQ(picture.pixelColor(6, 1), OrvelTheme::windowBg().resolved(host.bar));

    // Built anew from the content.
    host.bar->refresh();
    EXPECT_EQ(host.bar->items().size(), 2);
    EXPECT_NE(host.bar->items()[0], items[0]);
}

TEST(EmptyStateView, CentredInItsAreaWithOrWithoutASymbol)
{
    // The first name has a picture and the second has none; the texts must show and the block must
    // be centred either way.
    for (const QString &icon : {QStringLiteral("doc.text"), QStringLiteral("no.such.symbol")}) {
        QWidget window;
        auto *stack = new QVBoxLayout(&window);
        stack->setContentsMargins(0, 0, 0, 0);
        auto *view = new EmptyStateView(icon, QStringLiteral("No Document"), QStringLiteral("Open a file to begin."));
        stack->addWidget(view);
        window.resize(600, 400);
        window.show();
        stack->activate();
        const bool symbol = icon == QStringLiteral("doc.text");
        EXPECT_EQ(view->size(), QSize(600, 400));
        EXPECT_EQ(view->symbolView()->isVisible(), symbol) << icon.toStdString();
        EXPECT_TRUE(view->titleView()->isVisible());
        EXPECT_TRUE(view->subtitleView()->isVisible());
        const QRect lines = view->stack()->geometry();
        // The middle of 600 x 400 is (300, 200); one point of rounding is allowed.
        EXPECT_LE(std::abs(lines.center().x() - 300), 1);
        EXPECT_LE(std::abs(lines.center().y() - 200), 1);
        // bottom() is the last row inside the title, hence the further 1 taken off to get the gap.
        EXPECT_EQ(view->subtitleView()->y() - view->titleView()->geometry().bottom() - 1, 12);
        // A line that fits stays one line.
        EXPECT_LT(view->subtitleView()->height(), 2 * view->subtitleView()->fontMetrics().lineSpacing());
        if (symbol) {
            EXPECT_EQ(view->titleView()->y() - view->symbolView()->geometry().bottom() - 1, 12);
            // The device-independent size is 48 whatever the screen's pixel ratio.
            EXPECT_EQ(view->symbolView()->pixmap().deviceIndependentSize(), QSizeF(48, 48));
        }
        EXPECT_EQ(view->titleView()->palette().color(QPalette::WindowText), OrvelTheme::textPrimary().resolved(view));
        EXPECT_EQ(view->subtitleView()->palette().color(QPalette::WindowText),
                  OrvelTheme::textSecondary().resolved(view));
        // The flag becomes 1 or 0 in the file name, so the two rounds write separate pictures.
        if (TestSupport::artifactsEnabled())
            window.grab().save(TestSupport::artifactPath(QStringLiteral("empty-state-%1.png").arg(symbol)));
    }
}
