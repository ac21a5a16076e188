/*
 * Drives the slash-command state object with no editor or menu around it. Queries go in through
 * update(), the chosen row moves through move() and highlight(), and the tests read back the list,
 * the index and the emitted signals. Within a test the index carries over from step to step, so
 * the order of the calls matters.
 */
#include "Tolm/Editor/TolmSlashState.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(TolmSlashState, StartsWithTheWholeCatalogue)
{
    TolmSlashState state;
    EXPECT_EQ(state.commands().size(), 22);
    EXPECT_TRUE(state.showsGroups());
    EXPECT_EQ(state.index(), 0);
    EXPECT_EQ(state.theme(), TolmTheme::paper);
    EXPECT_FALSE(state.onCommit);
    EXPECT_EQ(state.highlighted()->title, QStringLiteral("Heading 1"));
}

TEST(TolmSlashState, IndexIsKeptAndClampedAcrossQueries)
{
    TolmSlashState state;
    // Row 5 does not exist among three matches, so the index drops to 3 - 1 = 2; the 5 is not
    // remembered when the full list returns.
    state.highlight(5);
    state.update(u"heading"); // three matches
    EXPECT_EQ(state.commands().size(), 3);
    EXPECT_FALSE(state.showsGroups());
    EXPECT_EQ(state.index(), 2); // the last row, not the first
    state.update(u"");
    EXPECT_TRUE(state.showsGroups());
    EXPECT_EQ(state.index(), 2); // not reset to the first row
    state.update(u"zz");
    EXPECT_TRUE(state.commands().isEmpty());
    EXPECT_EQ(state.index(), 0);
    EXPECT_FALSE(state.highlighted());
}

TEST(TolmSlashState, MovingAndHighlightingStayInsideTheList)
{
    TolmSlashState state;
    state.move(-1);
    EXPECT_EQ(state.index(), 0);
    state.move(1);
    state.move(1);
    EXPECT_EQ(state.index(), 2);
    state.move(100);
    EXPECT_EQ(state.index(), 21);
    state.move(1);
    EXPECT_EQ(state.index(), 21);
    EXPECT_EQ(state.highlighted()->title, QStringLiteral("Callout: Danger"));
    state.move(-1000);
    EXPECT_EQ(state.index(), 0);

    state.highlight(7);
    // Unlike move(), which stops at the nearest end, highlight() ignores a row outside 0 to 21, so
    // 7 survives.
    state.highlight(22);
    state.highlight(-1);
    EXPECT_EQ(state.index(), 7);

    state.update(u"zz");
    state.move(1);
    state.highlight(0);
    EXPECT_EQ(state.index(), 0);
}

TEST(TolmSlashState, SignalsOnlyOnChange)
{
    TolmSlashState state;
    QSignalSpy commands(&state, &TolmSlashState::commandsChanged);
    QSignalSpy groups(&state, &TolmSlashState::showsGroupsChanged);
    QSignalSpy index(&state, &TolmSlashState::indexChanged);
    QSignalSpy theme(&state, &TolmSlashState::themeChanged);
    // These three calls ask for what a fresh state already holds.
    state.update(u"");
    state.move(-1);
    state.setTheme(TolmTheme::paper);
    EXPECT_EQ(commands.count() + groups.count() + index.count() + theme.count(), 0);
    state.update(u"list");
    state.update(u"list");
    EXPECT_EQ(commands.count(), 1);
    EXPECT_EQ(groups.count(), 1);
    // The count of 1 also shows that update() left the index signal silent, the index having
    // stayed at 0.
    state.move(1);
    EXPECT_EQ(index.count(), 1);
    state.setTheme(TolmTheme::black);
    EXPECT_EQ(theme.count(), 1);
}
