/*
 * Drives the settings sidebar and the window chrome through direct calls, simulated input and the
 * event loop, then checks selection, geometry and window state. The sidebar holds no selection of
 * its own here: it reads and writes a string in the fixture through a binding, so the tests look
 * at that string to see what a step, key or click did. Rows are numbered through the main items
 * first and on into the footer. The chrome tests cover both the deferred route, where a widget
 * finds its window, and direct calls to `apply`.
 */
#include "InterfaceKit/Settings/OrvelSettingsSidebar.h"

#include "Themes/OrvelTheme.h"
#include "InterfaceKit/Window/KitWindow.h"
#include "UIComponents/SymbolImage.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QToolBar>

using namespace OrvelKit;

namespace {
// Plays the host: `selected` is the state and the sidebar reaches it through lambdas that capture
// `this`, so a fixture has to stay where it was built. Declared after `selected`, the sidebar is
// destroyed first and its binding does not outlive the string.
struct SidebarFixture {
    QString selected;
    std::unique_ptr<OrvelSettingsSidebar<QString>> sidebar;

    SidebarFixture(QStringList items, QStringList footer, QString start, bool symbols = true) : selected(std::move(start))
    {
        // Stays an empty function when `symbols` is false, which is how a sidebar without symbols
        // is requested.
        std::function<QString(const QString &)> symbol;
        if (symbols)
            symbol = [](const QString &) { return QStringLiteral("gearshape"); };
        sidebar = std::make_unique<OrvelSettingsSidebar<QString>>(
            items, footer, Binding<QString>{[this] { return selected; }, [this](const QString &s) { selected = s; }},
            [](const QString &s) { return s; }, QColor(10, 100, 220), Qt::white, symbol, true);
    }
};
}

TEST(OrvelSettingsSidebar, StepsThroughMainAndFooterRowsWithoutWrapping)
{
    const QStringList items{QStringLiteral("General"), QStringLiteral("Editor"), QStringLiteral("Themes")};
    const QStringList footer{QStringLiteral("About"), QStringLiteral("Updates")};
    const struct {
        QStringList footer;
        const char *start;
        int step;
        const char *after;
    } cases[] = {
        {footer, "Themes", +1, "About"},   // last main row to the first footer row
        {footer, "About", -1, "Themes"},   // and back
        {footer, "General", -1, "General"},
        {footer, "Updates", +1, "Updates"},
        {{}, "Themes", +1, "Themes"},      // no footer: the main rows only
        {footer, "Elsewhere", +1, "Elsewhere"},
        {{QStringLiteral("Editor")}, "Editor", +1, "Themes"}, // the first place of an item counts
    };
    for (const auto &c : cases) {
        SidebarFixture f(items, c.footer, QString::fromLatin1(c.start));
        // With the full footer the order is General 0, Editor 1, Themes 2, About 3, Updates 4, and
        // a step past either end keeps the selection. In the last case Editor sits at 1 and again
        // at 3: stepping from 1 gives Themes, while stepping from 3 would stay on Editor. An
        // unknown selection has no place to step from and is kept.
        f.sidebar->move(c.step);
        EXPECT_EQ(f.selected, QString::fromLatin1(c.after)) << c.start << " " << c.step;
    }
}

TEST(OrvelSettingsSidebar, KeysClicksAndHover)
{
    SidebarFixture f({QStringLiteral("General"), QStringLiteral("Editor")}, {QStringLiteral("About")},
                     QStringLiteral("Nowhere"));
    auto &sidebar = *f.sidebar;
    sidebar.resize(sidebar.sizeHint());
    EXPECT_FALSE(sidebar.floatingInUse()); // asked for, but this system draws the rail
    // Clicks just inside the row's top right corner, so the row must react over its full width and
    // not just on its title.
    QTest::mouseClick(&sidebar, Qt::LeftButton, {}, sidebar.rowRect(1).topRight() + QPoint(-2, 2));
    EXPECT_EQ(f.selected, QStringLiteral("Editor"));
    QTest::keyClick(&sidebar, Qt::Key_Down);
    EXPECT_EQ(f.selected, QStringLiteral("About"));
    // Left must not move the selection: had it stepped back from About to Editor, the Up that
    // follows would end on General.
    QTest::keyClick(&sidebar, Qt::Key_Left);
    QTest::keyClick(&sidebar, Qt::Key_Up);
    EXPECT_EQ(f.selected, QStringLiteral("Editor"));

    // A late leave of the old row keeps the new row hovered; selection wins over hover.
    sidebar.pointerEntered(0);
    sidebar.pointerEntered(1);
    sidebar.pointerLeft(0);
    EXPECT_EQ(sidebar.hovered(), 1);
    EXPECT_EQ(sidebar.rowFill(1), QColor(10, 100, 220));
    sidebar.pointerLeft(1);
    sidebar.pointerEntered(0);
    // The expected hover fill is the primary text colour at 6% of its own alpha; multiplying keeps
    // any transparency the theme colour already has.
    QColor tint = OrvelTheme::textPrimary().resolved(&sidebar);
    tint.setAlphaF(tint.alphaF() * 0.06f);
    EXPECT_EQ(sidebar.rowFill(0), tint);
    EXPECT_EQ(sidebar.rowFill(2), QColor(Qt::transparent));
}

TEST(OrvelSettingsSidebar, RailGeometry)
{
    SidebarFixture withSymbols({QStringLiteral("General"), QStringLiteral("Editor")}, {QStringLiteral("About")},
                               QStringLiteral("General"));
    SidebarFixture plain({QStringLiteral("General")}, {}, QStringLiteral("General"), false);
    auto &s = *withSymbols.sidebar;
    EXPECT_EQ(s.sizeHint().width(), 190);
    EXPECT_EQ(s.rowRect(0).top(), 47);                 // below the 46-point header and 1 point of spacing
    EXPECT_EQ(s.rowRect(0).left(), 8);
    EXPECT_EQ(s.rowRect(0).width(), 190 - 16);
    // QRect::bottom() is the last line inside the rectangle, so + 2 leaves one empty line. With a
    // row 29 high, row 0 covers 47 to 75 and row 1 starts at 77.
    EXPECT_EQ(s.rowRect(1).top(), s.rowRect(0).bottom() + 2);
    EXPECT_EQ(s.dividerRect().top(), s.rowRect(1).bottom() + 2 + 7);
    EXPECT_EQ(s.rowRect(2).top(), s.dividerRect().bottom() + 1 + 7 + 1);
    EXPECT_GE(s.rowRect(0).height(), 17 + 12);
    EXPECT_EQ(s.horizontalPadding(), 8);
    // Without symbols the horizontal padding is 10 instead of 8.
    EXPECT_EQ(plain.sidebar->horizontalPadding(), 10);
    EXPECT_TRUE(plain.sidebar->dividerRect().isNull());
    // bottom() + 1 is the first line below the row; 10 more points close the rail.
    EXPECT_EQ(plain.sidebar->sizeHint().height(), plain.sidebar->rowRect(0).bottom() + 1 + 10);

    if (TestSupport::artifactsEnabled()) {
        s.resize(190, 260);
        s.pointerEntered(1);
        EXPECT_TRUE(s.grab().save(TestSupport::artifactPath(QStringLiteral("settings-sidebar-1.png"))));
    }
}

TEST(OrvelSettingsWindowChrome, SetsUpTheWindowItLandsIn)
{
    KitWindow window;
    ASSERT_FALSE(window.styleMask() & KitWindow::fullSizeContentView);
    // Still outside any window when the deferred work runs: nothing changes until it is placed.
    auto *chrome = new OrvelSettingsWindowChrome(true);
    // Lets the deferred work run while the chrome has no parent, so the later change can come only
    // from being placed.
    QCoreApplication::processEvents();
    chrome->setParent(window.contentView());
    EXPECT_FALSE(window.styleMask() & KitWindow::fullSizeContentView);
    // Placing the chrome merely queues the work again, which is why the flag is still clear above
    // and set after this pass of the event loop.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.styleMask() & KitWindow::fullSizeContentView);
    EXPECT_TRUE(window.styleMask() & KitWindow::closable); // the other flags stay
    EXPECT_TRUE(window.titlebarAppearsTransparent());
    EXPECT_FALSE(window.isTitleVisible());
    // This system look has no floating card, so no toolbar comes with it.
    EXPECT_EQ(window.toolbar(), nullptr);
    // The chrome takes no room in the content it is placed in.
    EXPECT_EQ(chrome->size(), QSize(0, 0));
}

TEST(OrvelSettingsWindowChrome, FloatingToolbarIsInstalledOnceAndReplacesAnother)
{
    KitWindow window;
    OrvelSettingsWindowChrome::apply(&window, false, true);
    EXPECT_EQ(window.toolbar(), nullptr); // no floating wish, no toolbar
    window.setToolbar(new QToolBar(QStringLiteral("Other")));
    OrvelSettingsWindowChrome::apply(&window, true, true);
    QToolBar *floating = window.toolbar();
    ASSERT_TRUE(floating);
    EXPECT_EQ(floating->objectName(), OrvelSettingsWindowChrome::floatingToolbarIdentifier);
    EXPECT_TRUE(floating->actions().isEmpty());
    for (int i = 0; i < 3; ++i)
        OrvelSettingsWindowChrome::apply(&window, true, true);
    EXPECT_EQ(window.toolbar(), floating);
    // A count of 1 shows that the toolbar named Other was removed from the window's children, not
    // just hidden, and that the repeated calls added none.
    EXPECT_EQ(window.findChildren<QToolBar *>().size(), 1);
    // Turning the wish off later leaves the toolbar in place; a plain window is left alone.
    OrvelSettingsWindowChrome::apply(&window, false, true);
    EXPECT_EQ(window.toolbar(), floating);
    QWidget plain;
    // These two calls have no result to check; the test passes if they return without crashing.
    OrvelSettingsWindowChrome::apply(&plain, true, true);
    OrvelSettingsWindowChrome::apply(nullptr, true, true);
}

// Every symbol a settings sidebar asks for is drawn, from the icon theme or painted here.
TEST(OrvelSettingsSidebar, EverySidebarSymbolDraws)
{
    for (const char *name : {"gearshape", "doc.text", "paintbrush", "info.circle", "textformat", "paragraphsign"}) {
        const QImage image = SymbolImage::pixmap(QString::fromLatin1(name), 16, Qt::black, 2).toImage();
        int inked = 0;
        // Counts pixels with some opacity. A null or blank image gives 0 and fails, as does a
        // stray mark of up to 20 pixels.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(inked, 20) << name;
    }
}
