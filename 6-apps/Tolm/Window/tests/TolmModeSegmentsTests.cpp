#include "Tolm/App/TolmCommands.h"
#include "Tolm/App/TolmMenuBar.h"
#include "Tolm/Controls/TolmMenuLabel.h"
#include "Tolm/Window/TolmModeSegments.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace {

QStringList labels(const TolmModeSegments &control)
{
    QStringList texts;
    for (QToolButton *button : control.buttons())
        texts << button->text();
    return texts;
}

} // namespace

TEST(TolmModeSegments, SourceIsOfferedOnlyWhileInSourceAndClicksReportOtherModes)
{
    QList<EditorViewMode> picked;
    const auto value = [&](EditorViewMode mode, bool enabled = true) {
        return TolmModeSegments::Value{mode, enabled, [&](EditorViewMode m) { picked << m; }};
    };
    TolmModeSegments control(value(EditorViewMode::write));
    control.show();
    EXPECT_EQ(labels(control), (QStringList{QStringLiteral("Write"), QStringLiteral("Read")}));
    EXPECT_EQ(control.selectedSegment(), 0);
    EXPECT_TRUE(control.buttons()[1]->toolTip().startsWith(QStringLiteral("Read (")));

    // The keyboard shortcut takes the window to Source: a third segment, selected.
    control.setValue(value(EditorViewMode::source));
    EXPECT_EQ(labels(control), (QStringList{QStringLiteral("Write"), QStringLiteral("Read"), QStringLiteral("Source")}));
    EXPECT_EQ(control.selectedSegment(), 2);
    EXPECT_TRUE(control.buttons()[2]->toolTip().startsWith(QStringLiteral("Source (")));
    control.setValue(value(EditorViewMode::read));
    EXPECT_EQ(labels(control).size(), 2);
    EXPECT_EQ(control.selectedSegment(), 1);

    // The selected segment calls nothing; another one reports its mode.
    QTest::mouseClick(control.buttons()[1], Qt::LeftButton);
    EXPECT_TRUE(picked.isEmpty());
    QTest::mouseClick(control.buttons()[0], Qt::LeftButton);
    EXPECT_EQ(picked, QList<EditorViewMode>{EditorViewMode::write});
    // The host kept Read: the next value puts the selection back.
    control.setValue(value(EditorViewMode::read));
    EXPECT_EQ(control.selectedSegment(), 1);

    // Disabled, clicks do nothing; enabled again, the current mode is selected.
    control.setValue(value(EditorViewMode::read, false));
    QTest::mouseClick(control.buttons()[0], Qt::LeftButton);
    EXPECT_EQ(picked.size(), 1);
    control.setValue(value(EditorViewMode::write, true));
    EXPECT_TRUE(control.isEnabled());
    EXPECT_EQ(control.selectedSegment(), 0);
}

TEST(TolmMenuLabel, MenuItemsShowTitlesAloneInThisLook)
{
    TolmMenuBar bar;
    QAction *item = bar.action(QStringLiteral("file.new"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), QStringLiteral("&New"));
    // Insert items have symbols; none shows.
    const TolmCommand *withSymbol = nullptr;
    for (const TolmCommand &command : TolmCommands::table())
        if (command.kind == TolmCommand::Kind::item && !command.symbol.isEmpty())
            withSymbol = &command;
    ASSERT_TRUE(withSymbol);
    EXPECT_TRUE(bar.action(withSymbol->id)->icon().isNull());
    EXPECT_EQ(TolmMenuLabel::plainTitle(bar.action(withSymbol->id)->text()), withSymbol->currentTitle());

    // Where a look shows symbols, the same label carries its image, and takes it away again.
    QMenu menu;
    const TolmMenuLabel label{QStringLiteral("Link"), QStringLiteral("link"), {}, {}};
    QAction *made = label.addItem(&menu);
    EXPECT_EQ(made->text(), QStringLiteral("Link"));
    label.apply(made, true);
    EXPECT_FALSE(made->icon().isNull());
    label.apply(made, false);
    EXPECT_TRUE(made->icon().isNull());
}
