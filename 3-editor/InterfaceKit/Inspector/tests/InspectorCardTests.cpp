/*
 * Checks the geometry, colours and mouse behaviour of the inspector's card, and the dividers,
 * heights and label fitting of its grouped rows. The widgets receive their content through factory
 * functions and are given explicit sizes, so the expected rectangles can be written as plain
 * arithmetic. Images are saved only when test artifacts are enabled.
 */
#include "InterfaceKit/Inspector/InspectorCard.h"

#include "Themes/Appearance.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace OrvelKit;

namespace {
QWidget *fixedBox(int height)
{
    auto *box = new QWidget;
    box->setFixedSize(60, height);
    return box;
}
}

TEST(InspectorCard, WidthAndInsetsFollowTheScaleAndTheCardFillsTheHeight)
{
    const struct {
        double scale;
        // At scale 1 the card starts at x = 312 and is 391 high. At 1.5 the trailing and bottom
        // insets grow to 12 and the top inset is a whole 2, which gives x = 168 and a height of
        // 386.
        QRect card; // in a 600 × 400 space
    } cases[] = {{1, QRect(600 - 8 - 280, 1, 280, 400 - 9)}, {1.5, QRect(600 - 12 - 420, 2, 420, 400 - 2 - 12)}};
    for (const auto &c : cases) {
        QWidget host;
        auto *card = new InspectorCard(c.scale, [] { return new QLabel(QStringLiteral("Short content")); }, &host);
        card->setGeometry(0, 0, 600, 400);
        host.show();
        EXPECT_EQ(card->cardRect(), c.card) << c.scale;
        // The content's y is relative to its parent, so the parent's own y is added before
        // comparing with the card's top.
        EXPECT_EQ(card->content()->y() + card->content()->parentWidget()->y(), c.card.top()) << c.scale;
        if (TestSupport::artifactsEnabled())
            card->grab().save(TestSupport::artifactPath(QStringLiteral("inspector-card-%1.png").arg(c.scale)));
    }
    EXPECT_EQ(InspectorCardMetrics::cardWidth + InspectorCardMetrics::trailingInset, InspectorCardMetrics::columnWidth);
}

TEST(InspectorCard, ColoursByAppearanceAndClicksThroughTheRing)
{
    QWidget host;
    QPushButton *button = nullptr;
    // The factory also stores the button in the captured variable, which is how the test reaches
    // it later.
    auto *card = new InspectorCard(1, [&] { return button = new QPushButton(QStringLiteral("Apply")); }, &host);
    card->setGeometry(0, 0, 300, 200);
    host.show();
    AppearanceScope::setExplicitAppearance(&host, Appearance::dark);
    // The appearance is set on the host but resolved on the card, so this also checks that the
    // card inherits it.
    EXPECT_EQ(InspectorCardMetrics::fill().resolved(card), QColor(40, 40, 42));
    EXPECT_EQ(InspectorCardMetrics::ring().resolved(card), QColor::fromRgbF(1, 1, 1, 0.1f));
    AppearanceScope::setExplicitAppearance(&host, Appearance::light);
    EXPECT_EQ(InspectorCardMetrics::fill().resolved(card), QColor(251, 251, 252));
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    const QPoint onRing = card->cardRect().topLeft() + QPoint(button->width() / 2, 0);
    QWidget *hit = card->childAt(onRing);
    // A child that drew the ring and took mouse events would be returned here instead of the
    // button or its container.
    EXPECT_TRUE(hit == button || hit == button->parentWidget()) << (hit ? hit->metaObject()->className() : "none");
    // This click is sent straight to the button and skips hit testing, which is why childAt is
    // checked separately.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST(InspectorGroupBox, DividersBetweenRowsAndRowHeights)
{
    for (const int count : {1, 3}) {
        InspectorGroupBox box;
        for (int i = 0; i < count; ++i)
            box.addRow(new InspectorRow(QStringLiteral("Row %1").arg(i), [] { return fixedBox(20); }));
        box.resize(260, box.sizeHint().height());
        box.show();
        const auto dividers = box.dividerRects();
        // Dividers stand only between rows: none for one row, two for three.
        EXPECT_EQ(dividers.size(), count - 1);
        for (const QRect &divider : dividers) {
            EXPECT_EQ(divider.left(), 10);
            // QRect::right() is the last column inside the rectangle, so 249 leaves the same inset
            // of 10 as on the left.
            EXPECT_EQ(divider.right(), 260 - 11);
        }
    }
    InspectorRow shortRow(QStringLiteral("Size"), [] { return fixedBox(20); });
    InspectorRow tallRow(QStringLiteral("Size"), [] { return fixedBox(40); });
    // A control 20 high leaves the row at its minimum of 34, while one of 40 makes the row grow to
    // 40.
    EXPECT_EQ(shortRow.sizeHint().expandedTo(shortRow.minimumSize()).height(), 34);
    EXPECT_EQ(tallRow.sizeHint().expandedTo(tallRow.minimumSize()).height(), 40);

    // A long label shrinks to 10 points, then is cut; label and control stay apart.
    InspectorRow longRow(QString(60, u'W'), [] { return fixedBox(20); });
    longRow.resize(200, 34);
    longRow.show();
    auto *label = static_cast<QLabel *>(longRow.labelView());
    // Font sizes are held in points of 1/72 inch and lengths here count 96 to the inch, so a label
    // at 10 reports 7.5.
    EXPECT_NEAR(label->font().pointSizeF() / (72.0 / 96.0), 10, 0.01);
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
    EXPECT_GE(longRow.control()->x() - (label->x() + label->width()), 24);
}
