/*
 * Checks the theme type from its stored names up to its effect on live widgets. The first tests
 * read values straight from a theme: raw name, appearance, palette and text tiers. The later ones
 * call install() and read the result back, first from the static override in OrvelTheme with no
 * window present, then from two shown windows and a child label. An event filter then shows that
 * installing the same theme twice changes nothing.
 */
#include "Tolm/Preferences/TolmTheme.h"

#include "Platform/UserDefaults.h"
#include "Themes/OrvelTheme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>

namespace {
class TolmThemeTest : public ::testing::Test
{
protected:
    // The override is static and outlives a test, so it is cleared on both sides: a theme
    // installed by one test would otherwise colour the next.
    void SetUp() override { OrvelTheme::setPaletteOverride(std::nullopt); }
    void TearDown() override { OrvelTheme::setPaletteOverride(std::nullopt); }
};

// Counts palette and appearance changes of the objects it watches.
class ChangeCounter : public QObject
{
public:
    int changes = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // setPalette() sends the first kind and setProperty() the second, so a count of zero means
        // that neither had an effect on a watched object.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::DynamicPropertyChange)
            ++changes;
        // False lets the event go on to the widget, so counting does not alter what is being
        // tested.
        return false;
    }
};
}

TEST_F(TolmThemeTest, CasesAndAppearance)
{
    QStringList raws;
    for (TolmTheme theme : TolmTheme::allCases())
        raws << theme.rawValue();
    EXPECT_EQ(raws, (QStringList{"paper", "white", "grey", "black"}));
    // Names match by exact case: "Paper" differs from a valid name in its capital alone and still
    // gives none.
    EXPECT_FALSE(TolmTheme::fromRaw(u"Paper"));
    EXPECT_FALSE(TolmTheme::fromRaw(u"ink"));
    EXPECT_EQ(TolmTheme::fromRaw(u"black"), TolmTheme(TolmTheme::black));

    EXPECT_EQ(TolmTheme(TolmTheme::black).appearance(), Appearance::dark);
    for (TolmTheme light : {TolmTheme::paper, TolmTheme::white, TolmTheme::grey})
        EXPECT_EQ(light.appearance(), Appearance::light) << light.rawValue().toStdString();
    EXPECT_EQ(TolmTheme(TolmTheme::black).palette(), OrvelWritingPalette::inkPalette());

    UserDefaults defaults(QStringLiteral("tolm-theme-test"));
    // Paper is expected both when nothing is stored and when the stored name is not valid, as with
    // "Black" below.
    EXPECT_EQ(TolmTheme::stored(defaults), TolmTheme::paper);
    defaults.setValue(QStringLiteral("tolm.theme"), QStringLiteral("Black"));
    EXPECT_EQ(TolmTheme::stored(defaults), TolmTheme::paper);
    defaults.setValue(QStringLiteral("tolm.theme"), QStringLiteral("grey"));
    EXPECT_EQ(TolmTheme::stored(defaults), TolmTheme::grey);
}

TEST_F(TolmThemeTest, TiersAreThePaletteColoursUnchanged)
{
    const MarkdownHighlighter::Tiers tiers = TolmTheme(TolmTheme::black).tiers();
    EXPECT_EQ(tiers.secondary, QColor(142, 142, 136));
    EXPECT_EQ(tiers.tertiary, QColor(130, 130, 128));
    EXPECT_EQ(tiers.quaternary, QColor(118, 118, 116));
    // Full alpha rules out a tier made by thinning the ink with opacity.
    EXPECT_EQ(tiers.quaternary.alpha(), 255);
}

TEST_F(TolmThemeTest, InstallWithoutWindowsInstallsTheOverride)
{
    // topLevelWidgets() lists hidden windows too. One left over would turn this into the case with
    // windows, so the test stops here.
    ASSERT_TRUE(QApplication::topLevelWidgets().isEmpty());
    TolmTheme(TolmTheme::grey).install();
    const auto o = OrvelTheme::paletteOverride();
    // ASSERT rather than EXPECT, because the lines below dereference the optional.
    ASSERT_TRUE(o);
    const OrvelWritingPalette grey = OrvelWritingPalette::grey();
    EXPECT_EQ(o->windowBg, Color(grey.page));
    EXPECT_EQ(o->canvasBg, Color(grey.page));
    EXPECT_EQ(o->textPrimary, Color(grey.ink));
    EXPECT_EQ(o->textSecondary, Color(grey.secondary));
    EXPECT_EQ(o->dividerColor, Color(grey.divider));
    EXPECT_EQ(o->accent, Color(grey.accent));
    EXPECT_EQ(o->accentLight, Color(grey.accentLight));
    EXPECT_EQ(o->onAccent, Color(grey.onAccent));

    // The paper theme's window background is its page, not its window colour.
    TolmTheme(TolmTheme::paper).install();
    // Resolved for dark although paper is a light theme: the page colour is expected either way.
    EXPECT_EQ(OrvelTheme::windowBg().resolved(Appearance::dark), QColor(247, 241, 229));
}

TEST_F(TolmThemeTest, InstallGivesWindowsTheThemeAndIsIdempotent)
{
    QWidget plain;
    // Declared after its parent, so it is destroyed first and the parent does not try to delete an
    // object on the stack.
    QLabel label(QStringLiteral("text"), &plain);
    QMainWindow main;
    main.setCentralWidget(new QLabel(QStringLiteral("page")));
    // This window starts with an explicit light appearance and the other with none, so the dark
    // expected below covers both replacing a value and setting a first one.
    AppearanceScope::setExplicitAppearance(&main, Appearance::light);
    plain.show();
    main.show();

    TolmTheme(TolmTheme::black).install();
    for (QWidget *window : {static_cast<QWidget *>(&plain), static_cast<QWidget *>(&main)}) {
        EXPECT_EQ(AppearanceScope::explicitAppearance(window), Appearance::dark);
        EXPECT_EQ(window->palette().color(QPalette::Window), QColor(0, 0, 0));
        EXPECT_EQ(window->palette().color(QPalette::WindowText), QColor(237, 237, 232));
    }
    // Children follow their window.
    EXPECT_EQ(AppearanceScope::effective(&label), Appearance::dark);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(237, 237, 232));
    EXPECT_EQ(OrvelTheme::textPrimary().resolved(&label), QColor(237, 237, 232));

    // Watching starts after the first install, whose changes must not count.
    ChangeCounter counter;
    plain.installEventFilter(&counter);
    main.installEventFilter(&counter);
    label.installEventFilter(&counter);
    TolmTheme(TolmTheme::black).install();
    // Delivers posted events, so a change that was queued rather than sent would be counted too.
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.changes, 0);

    // Another theme changes each window once more.
    TolmTheme(TolmTheme::white).install();
    QCoreApplication::processEvents();
    EXPECT_GT(counter.changes, 0);
    EXPECT_EQ(AppearanceScope::explicitAppearance(&main), Appearance::light);
    EXPECT_EQ(main.palette().color(QPalette::Window), QColor(255, 255, 255));
}
