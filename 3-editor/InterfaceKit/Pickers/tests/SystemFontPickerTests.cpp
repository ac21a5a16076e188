/*
 * Exercises the font family pop-up and the variant pop-up that lists one family's styles. Both
 * read their menu from a FontFamilySource and their selection from a binding, so the tests supply
 * a fixed source and a small host value that logs its writes. A host change reaches a picker
 * through refresh, and a user's choice goes back through the binding. One test asks the system
 * source instead, to check which names it accepts as families.
 */
#include "InterfaceKit/Pickers/SystemFontPicker.h"

#include "PinnedDejaVu.h"
#include "Platform/FontPoints.h"
#include "InterfaceKit/Pickers/ToolbarPopUpChrome.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QTest>

#include <cmath>

using namespace OrvelKit;

namespace {

// A fixed set of families: the pinned DejaVu face among names no machine has installed.
FontFamilySource fixedSource()
{
    // The names are deliberately out of order, so a sorted menu shows that the picker sorts. Each
    // lambda calls pinnedDejaVu afresh, and its static value keeps the answers equal.
    FontFamilySource source;
    source.families = [] {
        return QStringList{QStringLiteral("Zeta"), QStringLiteral("alpha"), pinnedDejaVu(), QStringLiteral("Symbol"),
                           QStringLiteral("\u00C9mile"), QStringLiteral("Beta")};
    };
    source.members = [](const QString &family) -> QList<FontFamilySource::Member> {
        if (family == pinnedDejaVu())
            return {{family, QStringLiteral("Book")}, {family, QStringLiteral("Bold")}};
        if (family == QLatin1String("Zeta")) // a style without a name and a repeated one
            return {{family, QStringLiteral("Light")}, {family, QString()}, {family, QStringLiteral("Heavy")},
                    {family, QStringLiteral("Light")}};
        if (family == QLatin1String("Beta"))
            return {{family, QStringLiteral("Light")}, {family, QStringLiteral("Heavy")}};
        return {};
    };
    return source;
}

// Stands for the host's state. The binding's lambdas capture this object's address, so it must
// outlive the picker and must not be moved; each test declares it before the picker.
struct Bound {
    QString value;
    QStringList events = {};
    Binding<QString> binding()
    {
        return {[this] { return value; },
                [this](const QString &v) {
                    value = v;
                    // Logged after the value is stored, so a test can read the order of writes and
                    // callbacks from one list.
                    events << QStringLiteral("set ") + v;
                }};
    }
};

}

TEST(SystemFontPicker, FamilyMenu)
{
    Bound font{QStringLiteral("Qzx Missing")};
    SystemFontPicker picker(font.binding(), {}, fixedSource());
    QComboBox *button = picker.button();
    const QStringList sorted{"Beta", pinnedDejaVu(), "Symbol", "Zeta", "alpha", "\u00C9mile"};
    // The missing family is added once, plainly, at the end, and selected.
    EXPECT_EQ(PopUpItems::titles(button), sorted + QStringList{"Qzx Missing"});
    EXPECT_EQ(PopUpItems::selectedTitle(button), QStringLiteral("Qzx Missing"));
    for (int i = 0; i < 3; ++i)
        picker.refresh();
    // Six families and the one added item make 7 however often the host refreshes.
    EXPECT_EQ(button->count(), sorted.size() + 1);
    EXPECT_FALSE(button->itemData(button->count() - 1, Qt::FontRole).isValid());

    // An installed family shows in its own face at 12 points on a 16-point line; the others keep
    // plain titles.
    const int dejaVuItem = PopUpItems::find(button, pinnedDejaVu());
    const QFont face = button->itemData(dejaVuItem, Qt::FontRole).value<QFont>();
    EXPECT_EQ(QFontInfo(face).family(), pinnedDejaVu());
    EXPECT_DOUBLE_EQ(FontPoints::points(face), 12);
    EXPECT_EQ(button->itemData(dejaVuItem, Qt::SizeHintRole).toSize().height(), 16);
    // Beta is in the source but not installed, so it has no face to be shown in.
    EXPECT_FALSE(button->itemData(PopUpItems::find(button, QStringLiteral("Beta")), Qt::FontRole).isValid());

    // A family the host switches to is selected without touching the menu.
    font.value = QStringLiteral("Zeta");
    picker.refresh();
    EXPECT_EQ(PopUpItems::selectedTitle(button), QStringLiteral("Zeta"));
    // Still 7: the item added for the missing family stays although it is no longer selected.
    EXPECT_EQ(button->count(), sorted.size() + 1);

    // A choice writes the binding and nothing else.
    QTest::keyClick(button, Qt::Key_Down);
    // The row after Zeta is alpha. The single entry also shows that the refreshes above wrote
    // nothing back.
    EXPECT_EQ(font.events, QStringList{QStringLiteral("set alpha")});
    EXPECT_EQ(button->width(), 160);
}

TEST(SystemFontPicker, ToolbarTitleInItsFace)
{
    Bound font{pinnedDejaVu()};
    SystemFontPickerOptions options;
    options.width = std::nullopt;
    options.chrome = ToolbarPopUpChrome::toolbar;
    options.titleInItsFace = true;
    SystemFontPicker picker(font.binding(), options, fixedSource());
    auto *button = dynamic_cast<FittedPopUpButton *>(picker.button());
    ASSERT_NE(button, nullptr);
    // A base font unlike DejaVu Sans, so that a title drawn in its own face can be told from one
    // that is not.
    button->setFont(FontPoints::make(QStringLiteral("monospace"), 13));
    const QFont base = button->font();

    const QFont own = button->titleFont(pinnedDejaVu());
    EXPECT_EQ(QFontInfo(own).family(), pinnedDejaVu());
    EXPECT_EQ(picker.sizeHint().width(),
              int(std::ceil(QFontMetricsF(own).horizontalAdvance(pinnedDejaVu())) + 19));

    font.value = QStringLiteral("Symbol");
    picker.refresh();
    // Symbol keeps the base font, and the width below is measured in that same font; drawing and
    // measuring must agree or the title would be cut or padded.
    EXPECT_EQ(button->titleFont(QStringLiteral("Symbol")), base);
    EXPECT_EQ(picker.sizeHint().width(),
              int(std::ceil(QFontMetricsF(base).horizontalAdvance(QStringLiteral("Symbol"))) + 19));
}

TEST(SystemFontPicker, SystemSourceRejectsStandIns)
{
    const FontFamilySource source = FontFamilySource::system();
    EXPECT_TRUE(source.families().contains(pinnedDejaVu()));
    // A generic name is answered by the font system with some real face, so getting a font back
    // does not prove that the family exists. Such names must yield no members.
    EXPECT_TRUE(source.members(QStringLiteral("sans-serif")).isEmpty());
    EXPECT_TRUE(source.members(QStringLiteral("Qzx Missing")).isEmpty());
    EXPECT_FALSE(source.members(pinnedDejaVu()).isEmpty());
    EXPECT_EQ(SystemFontPicker::sortedFamilies({"b", "B", "\u00E9", "a"}), (QStringList{"B", "a", "b", "\u00E9"}));
}

TEST(FontVariantPicker, MenusAndRebuilds)
{
    // Zeta's members arrive as Light, unnamed, Heavy, Light and the menu reads Heavy, Light: a
    // repeated name takes the place of its last occurrence. It is not sorting, since Beta keeps
    // Light before Heavy.
    Bound variant{QStringLiteral("Heavy")};
    FontVariantPicker picker(QStringLiteral("Zeta"), variant.binding(), {}, fixedSource());
    QComboBox *button = picker.button();
    // No item for a member without a style name; a repeated name is held once.
    EXPECT_EQ(PopUpItems::titles(button), (QStringList{"Heavy", "Light"}));
    EXPECT_EQ(PopUpItems::selectedTitle(button), QStringLiteral("Heavy"));
    EXPECT_EQ(button->width(), 100);

    // The steps share one picker, so their order matters and builds is a running total. The
    // binding holds Heavy throughout, which is why Heavy is selected again at Beta after two steps
    // with nothing selected.
    const struct {
        QString family;
        QStringList menu;
        QString selected;
        int builds; // built once per change of menu, however often the host redraws
    } steps[] = {
        {"Zeta", {"Heavy", "Light"}, "Heavy", 1},
        {"Qzx Missing", {"Regular"}, "", 2}, // not installed: the one fallback item, "Heavy" not added
        {"alpha", {"Regular"}, "", 2},       // a family without members: the same menu
        {"Beta", {"Light", "Heavy"}, "Heavy", 3},
        {pinnedDejaVu(), {"Book", "Bold"}, "", 4},
    };
    for (const auto &step : steps) {
        for (int i = 0; i < 3; ++i)
            picker.refresh(step.family);
        EXPECT_EQ(PopUpItems::titles(button), step.menu) << step.family.toStdString();
        EXPECT_EQ(PopUpItems::selectedTitle(button), step.selected) << step.family.toStdString();
        EXPECT_EQ(picker.menuBuilds(), step.builds) << step.family.toStdString();
    }

    // Members that exist are shown in their own face at 11 points.
    const QFont bold = button->itemData(PopUpItems::find(button, QStringLiteral("Bold")), Qt::FontRole).value<QFont>();
    // The last step left the DejaVu menu in place, so its Bold item can be looked up here.
    EXPECT_EQ(QFontInfo(bold).family(), pinnedDejaVu());
    EXPECT_TRUE(QFontInfo(bold).bold());
    EXPECT_DOUBLE_EQ(FontPoints::points(bold), 11);
    // Variant rows carry no height of their own, unlike the 16 point rows of the family menu.
    EXPECT_FALSE(button->itemData(0, Qt::SizeHintRole).isValid());
}

TEST(FontVariantPicker, AChoiceWritesTheBindingThenCalls)
{
    Bound variant{QStringLiteral("Light")};
    FontVariantPickerOptions options;
    // Records the bound value at the moment of the call. "call Heavy with Heavy" can only appear
    // if the binding was written first; the other order would log "with Light".
    options.onVariantChange = [&](const QString &style) {
        variant.events << QStringLiteral("call ") + style + QStringLiteral(" with ") + variant.value;
    };
    FontVariantPicker picker(QStringLiteral("Beta"), variant.binding(), options, fixedSource());
    QTest::keyClick(picker.button(), Qt::Key_Down);
    EXPECT_EQ(variant.events, (QStringList{"set Heavy", "call Heavy with Heavy"}));
}
