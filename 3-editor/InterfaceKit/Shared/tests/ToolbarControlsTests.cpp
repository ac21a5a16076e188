/*
 * Pins the defaults of the toolbar option types, so a changed default fails here, and checks that
 * two window accessor coordinators start clean and share no dimming.
 */
#include "InterfaceKit/Shared/ToolbarControls.h"
#include "InterfaceKit/Window/WindowAccessor.h"

#include <gtest/gtest.h>

using namespace OrvelKit;

TEST(ToolbarControls, StartingValues)
{
    // Each accessor has a dimming of its own.
    WindowAccessorCoordinator first, second;
    EXPECT_NE(first.dimming.get(), second.dimming.get());
    // One check for three values: it fails as soon as one of them is set at the start.
    EXPECT_FALSE(first.dimming->isDimmed() || first.dimming->isHovering() || first.announcedWindow);

    EXPECT_EQ(ParagraphStylePickerOptions().width, 110);
    EXPECT_EQ(SystemFontPickerOptions().width, 160);
    EXPECT_EQ(FontVariantPickerOptions().width, 100);
    EXPECT_EQ(FontSizePickerOptions().width, 60);
    EXPECT_EQ(NativeColorWellOptions().width, 32);
    EXPECT_EQ(NativeColorWellOptions().height, 22);
    EXPECT_EQ(ToolbarCompositionSpec().minimumGap, 8);
    EXPECT_EQ(ParagraphStylePickerOptions().documentStylesHeader, QStringLiteral("In This Document"));
    EXPECT_EQ(ZoomControlRange().minZoom, 0.25);
    EXPECT_EQ(ZoomControlRange().maxZoom, 4);
}
