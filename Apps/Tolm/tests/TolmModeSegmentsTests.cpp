/*
 * Checks which segments the mode switch offers, which is selected, and which choices reach its
 * callback. The picked modes are collected in a list, so an ignored choice shows as a list that
 * did not grow.
 */
#include "Tolm/TolmModeSegments.h"

#include <gtest/gtest.h>

TEST(TolmModeSegments, SourceIsOfferedOnlyWhileInSource)
{
    QList<EditorViewMode> picked;
    TolmModeSegments segments{EditorViewMode::write, true, [&](EditorViewMode m) { picked << m; }};
    EXPECT_EQ(TolmModeSegments::segments(EditorViewMode::write),
              (QList<EditorViewMode>{EditorViewMode::write, EditorViewMode::read}));
    EXPECT_EQ(TolmModeSegments::segments(EditorViewMode::source).size(), 3);
    EXPECT_EQ(segments.selectedIndex(), 0);

    segments.choose(0); // the selected segment again: nothing
    segments.choose(2); // no such segment outside Source
    segments.choose(1);
    EXPECT_EQ(picked, QList<EditorViewMode>{EditorViewMode::read});

    // Source adds a third segment, so index 2, refused above, is now the selected one.
    segments.mode = EditorViewMode::source;
    EXPECT_EQ(segments.selectedIndex(), 2);
    segments.isEnabled = false;
    segments.choose(0);
    EXPECT_EQ(picked.size(), 1);

    EXPECT_EQ(TolmModeSegments::tooltip(EditorViewMode::read), QStringLiteral("Read (Ctrl+2)"));
    EXPECT_EQ(TolmModeSegments::tooltip(EditorViewMode::source), QStringLiteral("Source (Ctrl+3)"));
}
