/*
 * Exercises the paragraph style pop-up from the host's side: each test builds a picker from a
 * current style, an options value and a callback, then reads its combo box through PopUpItems. The
 * host's direction is refresh, which passes in style and options again; the user's direction is a
 * key press, which comes back through the callback. The tests cover menu layout, row fonts,
 * selection, how often the menu is rebuilt, and the widths of button and open menu. Tests that
 * measure text on a fitted button set the pinned DejaVu font first.
 */
#include "InterfaceKit/Pickers/ParagraphStylePicker.h"

#include "PinnedDejaVu.h"
#include "Platform/FontPoints.h"
#include "InterfaceKit/Pickers/ToolbarPopUpChrome.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QTest>

#include <cmath>

using namespace OrvelKit;

namespace {

// Empty strings are separators, as PopUpItems::titles reports them. They take up rows of their
// own, so Heading 4 is row 5, a separator row 6 and Caption row 7.
const QStringList standardMenu{"Body", "Title", "Heading 1", "Heading 2", "Heading 3", "Heading 4", "",
                               "Caption", "Quote", "", "Term", "Definition"};

// Leaving out the order passes no value at all, which is distinct from passing an empty list.
ParagraphStylePickerOptions options(QStringList documentStyles = {}, std::optional<QStringList> order = {})
{
    ParagraphStylePickerOptions result;
    result.documentStyles = std::move(documentStyles);
    result.builtInOrder = std::move(order);
    return result;
}

// Asks the model, since QComboBox itself has no accessor for an item's flags.
bool enabled(const QComboBox *button, int index)
{
    return button->model()->flags(button->model()->index(index, 0)) & Qt::ItemIsEnabled;
}

}

// Document styles come first, under a heading and followed by a separator, then the built-in
// names. A custom order puts its names in front, lets the remaining names follow in their usual
// order and drops the separators.
TEST(ParagraphStylePicker, MenuLayouts)
{
    // The ten names of standardMenu without its separators. Given as an order they change nothing,
    // so the separators stay; any order that moves a name loses them.
    const QStringList unordered{"Body", "Title", "Heading 1", "Heading 2", "Heading 3", "Heading 4",
                                "Caption", "Quote", "Term", "Definition"};
    const struct {
        const char *name;
        ParagraphStylePickerOptions options;
        QStringList menu;
    } cases[] = {
        {"defaults", options(), standardMenu},
        {"document styles", options({"Intro", "Aside"}), QStringList{"In This Document", "Intro", "Aside", ""} + standardMenu},
        {"custom order", options({}, QStringList{"Quote", "Body"}),
         {"Quote", "Body", "Title", "Heading 1", "Heading 2", "Heading 3", "Heading 4", "Caption", "Term", "Definition"}},
        {"the table's own order", options({}, unordered), standardMenu},
        {"only unknown names", options({}, QStringList{"Lead", "Aside"}), standardMenu},
        // The menu holds a title once: the built-in item replaces the document's.
        {"a document style named like a built-in one", options({"Body"}), QStringList{"In This Document", ""} + standardMenu},
    };
    for (const auto &c : cases) {
        ParagraphStylePicker picker(QStringLiteral("Body"), c.options, [](const QString &) {});
        EXPECT_EQ(PopUpItems::titles(picker.button()), c.menu) << c.name;
        if (!c.options.documentStyles.isEmpty()) {
            // Row 0 is the "In This Document" heading, which must not be selectable. It stays even
            // when its only document style gives way to a built-in name.
            EXPECT_FALSE(enabled(picker.button(), 0)) << c.name;
        }
    }
    // menuTitles lists just the titles that can be chosen: no heading and no separators. Term
    // moves to the front of the built-in names and Definition, its usual neighbour, stays last.
    EXPECT_EQ(ParagraphStylePicker::menuTitles({"Intro"}, QStringList{"Term"}),
              (QStringList{"Intro", "Term", "Body", "Title", "Heading 1", "Heading 2", "Heading 3", "Heading 4",
                           "Caption", "Quote", "Definition"}));
    // An empty list counts as no order, while a single known name is enough to make one.
    EXPECT_FALSE(ParagraphStylePicker::isCustomOrder(QStringList{}));
    EXPECT_TRUE(ParagraphStylePicker::isCustomOrder(QStringList{"Term"}));
}

TEST(ParagraphStylePicker, ItemsShowTheirTypographyUpTo14Points)
{
    ParagraphStylePicker picker(QString(), options(), [](const QString &) {});
    const struct {
        QString name;
        double size;
        bool bold, italic;
    } cases[] = {{"Title", 14, true, false},  {"Heading 1", 14, true, false}, {"Heading 3", 13, true, false},
                 {"Caption", 10, false, true}, {"Quote", 12, false, true},     {"Body", 12, false, false}};
    // Title and Heading 1 both stop at the limit of 14, while Heading 3 at 13 and the smaller
    // styles lie under it and keep their own size.
    for (const auto &c : cases) {
        const QFont font = picker.button()->itemData(PopUpItems::find(picker.button(), c.name), Qt::FontRole).value<QFont>();
        EXPECT_DOUBLE_EQ(FontPoints::points(font), c.size) << c.name.toStdString();
        EXPECT_EQ(font.bold(), c.bold) << c.name.toStdString();
        EXPECT_EQ(font.italic(), c.italic) << c.name.toStdString();
    }
}

TEST(ParagraphStylePicker, SelectionAndChoice)
{
    // Declared before the picker because the callback holds a reference to it; it must outlive the
    // picker.
    QStringList reported;
    ParagraphStylePicker picker(QString(), options(), [&](const QString &name) { reported << name; });
    QComboBox *button = picker.button();
    // An empty style selects Body, at creation and at every refresh.
    EXPECT_EQ(PopUpItems::selectedTitle(button), QStringLiteral("Body"));
    picker.refresh(QStringLiteral("Quote"), options());
    EXPECT_EQ(PopUpItems::selectedTitle(button), QStringLiteral("Quote"));
    picker.refresh(QString(), options());
    EXPECT_EQ(PopUpItems::selectedTitle(button), QStringLiteral("Body"));

    // A name no item has is not added, and nothing is selected.
    picker.refresh(QStringLiteral("Lead"), options());
    EXPECT_EQ(button->currentIndex(), -1);
    EXPECT_EQ(PopUpItems::find(button, QStringLiteral("Lead")), -1);

    // A choice (the keyboard's next item) reports once and does not select for the host; the
    // next refresh with the old style selects it again.
    picker.refresh(QStringLiteral("Heading 4"), options());
    QTest::keyClick(button, Qt::Key_Down); // over the separator
    // Caption is the sole entry, so the refreshes above, which changed the selection several
    // times, reported nothing. Only a user's choice may reach the callback, or a host that
    // refreshes in response would be called for its own update.
    EXPECT_EQ(reported, QStringList{QStringLiteral("Caption")});
    // The arguments equal those of the previous refresh, yet the selection has to move back from
    // Caption. A refresh that returned early on unchanged arguments would leave the button showing
    // a style the host never accepted.
    picker.refresh(QStringLiteral("Heading 4"), options());
    EXPECT_EQ(PopUpItems::selectedTitle(button), QStringLiteral("Heading 4"));
    EXPECT_EQ(reported.size(), 1);
}

TEST(ParagraphStylePicker, TheMenuIsBuiltOncePerChange)
{
    ParagraphStylePicker picker(QStringLiteral("Body"), options({"Body", "Intro"}), [](const QString &) {});
    // Creating the picker counts as the first build.
    ASSERT_EQ(picker.menuBuilds(), 1);
    for (int i = 0; i < 3; ++i)
        picker.refresh(QStringLiteral("Intro"), options({"Body", "Intro"}));
    // Moving from Body to Intro changes the selection only, so the count stays at 1 although the
    // style differs from the one given at creation.
    EXPECT_EQ(picker.menuBuilds(), 1);
    EXPECT_EQ(PopUpItems::selectedTitle(picker.button()), QStringLiteral("Intro"));

    picker.refresh(QStringLiteral("Intro"), options({"Intro", "Aside"}));
    EXPECT_EQ(picker.menuBuilds(), 2);
    picker.refresh(QStringLiteral("Intro"), options({"Intro", "Aside"}));
    picker.refresh(QStringLiteral("Intro"), options({"Intro", "Aside"}, QStringList{"Quote"}));
    // Of the three refreshes since the count of 1, the first changes the document styles (2), the
    // second changes nothing, and the third changes just the order (3). Both lists therefore have
    // to take part in the comparison that decides on a rebuild.
    EXPECT_EQ(picker.menuBuilds(), 3);
    EXPECT_EQ(PopUpItems::titles(picker.button()).mid(0, 5),
              (QStringList{"In This Document", "Intro", "Aside", "", "Quote"}));
}

TEST(ParagraphStylePicker, ToolbarTitleDrawnInTheChosenStyle)
{
    ParagraphStylePickerOptions toolbar;
    // No width means fitted to the title, which is what makes the picker create a
    // FittedPopUpButton.
    toolbar.width = std::nullopt;
    toolbar.chrome = ToolbarPopUpChrome::toolbar;
    toolbar.titleInStyle = true;
    ParagraphStylePicker picker(QStringLiteral("Quote"), toolbar, [](const QString &) {});
    auto *button = dynamic_cast<FittedPopUpButton *>(picker.button());
    ASSERT_NE(button, nullptr);
    // Set after creation, because the toolbar look brings its own font. The text measured below
    // then comes from a known face.
    button->setFont(dejaVu(13));

    const QFont quote = button->titleFont(QStringLiteral("Quote"));
    EXPECT_DOUBLE_EQ(FontPoints::points(quote), 13); // the button's size, not the row's
    // Slanted when the system family has a slanted face (DejaVu Sans has an oblique one).
    const QString system = QFontInfo(button->titleFont(QStringLiteral("Body"))).family();
    // The expected slant is worked out from the installed faces, because a family without a
    // slanted face cannot give an italic title. The style name is searched as well, for faces
    // called oblique that the database does not report as italic.
    const bool slantable = std::ranges::any_of(QFontDatabase::styles(system), [&](const QString &style) {
        return QFontDatabase::italic(system, style) || style.contains(QLatin1String("Oblique"));
    });
    EXPECT_EQ(quote.italic(), slantable) << system.toStdString();
    EXPECT_EQ(quote.weight(), QFont::Normal);
    EXPECT_EQ(button->titleFont(QStringLiteral("Title")).weight(), QFont::DemiBold);
    // A title that is no known style keeps the button's own font unchanged.
    EXPECT_EQ(button->titleFont(QStringLiteral("Lead")), button->font());

    // The title's width rounded up, then 4 of gap and 15 for the chevrons. The sum is a whole
    // number, so the int conversion below loses nothing.
    const double width = std::ceil(QFontMetricsF(quote).horizontalAdvance(QStringLiteral("Quote"))) + 19;
    EXPECT_EQ(fittedWidth(button), width);
    EXPECT_EQ(picker.sizeHint().width(), int(width));

    // With a width the button is a plain pop-up of that width.
    ParagraphStylePicker fixed(QStringLiteral("Quote"), ParagraphStylePickerOptions{}, [](const QString &) {});
    EXPECT_EQ(dynamic_cast<FittedPopUpButton *>(fixed.button()), nullptr);
    // 110 is the width that default options carry.
    EXPECT_EQ(fixed.button()->width(), 110);
}

TEST(ParagraphStylePicker, OpenMenuShowsEveryStyledTitleWholeOnEvenRows)
{
    // A fitted button is as narrow as its title; its open menu must still be as wide as its
    // largest styled title, or the menu cuts "Heading 1" short.
    ParagraphStylePickerOptions fitted;
    fitted.width = std::nullopt;
    fitted.chrome = ToolbarPopUpChrome::toolbar;
    ParagraphStylePicker picker(QStringLiteral("Body"), fitted, [](const QString &) {});
    // The picker has to be on screen before its popup can open and be laid out.
    picker.show();
    QComboBox *button = picker.button();
    button->showPopup();
    QAbstractItemView *view = button->view();
    ASSERT_TRUE(view->isVisible());
    QStyleOptionViewItem option;
    // Takes palette, font and state from the view, so the delegate answers as it would when
    // painting.
    option.initFrom(view);
    for (int i = 0; i < button->count(); ++i) {
        if (PopUpItems::isSeparator(button, i))
            continue;
        // What a menu asks for the title in its own font: the text and the style's margins.
        const QModelIndex index = button->model()->index(i, 0);
        // The title is measured in the row's own font. Measured in the view's font, a 14 point
        // bold heading would seem narrower than it is drawn.
        option.rect = QRect(0, 0, QFontMetrics(index.data(Qt::FontRole).value<QFont>()).horizontalAdvance(button->itemText(i)), 18);
        const int needed = view->itemDelegate()->sizeHint(option, index).width();
        // The viewport is compared rather than the view, since only its width is left for rows
        // once frame and scroll bar are taken off.
        EXPECT_GE(view->viewport()->width(), needed) << button->itemText(i).toStdString();
        // Every style's row is 18 points high, whatever its size.
        EXPECT_EQ(view->visualRect(index).height(), 18) << button->itemText(i).toStdString();
    }
    button->hidePopup();
}
