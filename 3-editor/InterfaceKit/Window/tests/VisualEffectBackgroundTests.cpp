/*
 * Checks that a window background can be built once and then changed in place, that its fill is
 * opaque in the test environment, and that one shared undo object serves callers on several
 * threads. The first test takes a single view through makeView, updateView and a resize, so its
 * later expectations rest on the values set earlier in it.
 */
#include "InterfaceKit/Window/UndoBox.h"
#include "InterfaceKit/Window/VisualEffectBackground.h"

#include "Themes/OrvelTheme.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>

#include <thread>

using namespace OrvelKit;
using Material = LiquidGlassView::Material;
using Blending = LiquidGlassView::BlendingMode;
using State = LiquidGlassView::State;

TEST(VisualEffectBackground, RebuiltWithOtherValuesUpdatesTheSameViewAndKeepsItsEmphasis)
{
    QWidget host;
    auto *content = new QLabel(QStringLiteral("Settings"), &host);
    host.resize(200, 120);
    // The label exists before the view, and Qt stacks a newer sibling on top, so the childAt check
    // below holds only if the view goes underneath or lets the mouse through.
    VisualEffectView *view = VisualEffectBackground{Material::sidebar, Blending::behindWindow, State::active}.makeView(&host);
    host.show();
    EXPECT_EQ(view->material(), Material::sidebar);
    EXPECT_EQ(view->blendingMode(), Blending::behindWindow);
    EXPECT_EQ(view->state(), State::active);
    EXPECT_TRUE(view->isEmphasized());
    EXPECT_EQ(view->geometry(), QRect(0, 0, 200, 120));
    EXPECT_EQ(host.childAt(5, 5), content); // behind the content, and no target for clicks

    // Emphasis is not among the three values the background carries, so it is changed on the view
    // itself to show that updateView leaves it alone.
    view->setEmphasized(false);
    VisualEffectBackground{Material::menu, Blending::withinWindow, State::inactive}.updateView(view);
    EXPECT_EQ(host.findChildren<VisualEffectView *>().size(), 1);
    EXPECT_EQ(view->material(), Material::menu);
    EXPECT_EQ(view->blendingMode(), Blending::withinWindow);
    EXPECT_EQ(view->state(), State::inactive);
    EXPECT_FALSE(view->isEmphasized());

    // No update follows this resize: the view has to follow its host by itself.
    host.resize(300, 90);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 300, 90));
}

TEST(VisualEffectBackground, NoBlurHereSoTheFillIsOpaque)
{
    QWidget host;
    VisualEffectView *view = VisualEffectBackground{Material::sidebar, Blending::behindWindow,
                                                    State::followsWindowActiveState}.makeView(&host);
    host.resize(40, 40);
    EXPECT_EQ(view->opaqueFill(), OrvelTheme::baseWindowBg().resolved(view));
    EXPECT_EQ(view->grab().toImage().pixelColor(20, 20), OrvelTheme::baseWindowBg().resolved(view));
}

TEST(UndoBox, OneInstanceForEveryCaller)
{
    // Each thread writes its own element and both are joined before the reads, so no lock is
    // needed.
    UndoBox *fromThreads[2] = {};
    std::thread first([&] { fromThreads[0] = UndoBox::shared(); });
    std::thread second([&] { fromThreads[1] = UndoBox::shared(); });
    first.join();
    second.join();
    EXPECT_NE(UndoBox::shared(), nullptr);
    EXPECT_EQ(fromThreads[0], UndoBox::shared());
    EXPECT_EQ(fromThreads[1], UndoBox::shared());
    // Qt delivers queued calls and events on an object's own thread, so the object must belong to
    // the application's thread even when a worker asks for it first.
    EXPECT_EQ(UndoBox::shared()->thread(), QCoreApplication::instance()->thread());
}
