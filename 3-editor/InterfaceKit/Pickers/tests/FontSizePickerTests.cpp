/*
 * Drives a toolbar pop-up of font sizes and an editable size box with simulated keys, then checks
 * what the host received. The pop-up tests pass new options to refresh and read back the menu, the
 * face and the callback that got the choice. The box tests bind to a SizeHost, where a commit
 * shows both as a write to size and as a call of onSizeChange. After a test sets the host's size
 * by hand, it must call refresh before the box can follow.
 */
#include "InterfaceKit/Pickers/FontSizePicker.h"

#include "PinnedDejaVu.h"
#include "InterfaceKit/Pickers/ToolbarPopUpChrome.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QTest>

#include <cmath>

using namespace OrvelKit;

namespace {

// The binding's lambdas hold this, so a host must stay in place and outlive its picker. Its setter
// does not touch reported; the tests fill that from onSizeChange, which keeps writes and reports
// apart.
struct SizeHost {
    double size;
    QList<double> reported = {};
    Binding<double> binding()
    {
        return {[this] { return size; }, [this](const double &value) { size = value; }};
    }
};

QStringList sizeTitles(const QComboBox *button)
{
    return PopUpItems::titles(button);
}

// Types into the box as a person would, then presses Return.
void typeAndReturn(FontSizePicker &picker, const QString &text)
{
    QLineEdit *field = picker.box()->lineEdit();
    // Backspace over the selection empties the box even when no text follows, so the "" case
    // commits an empty field.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

}

TEST(ToolbarFontSizePopUp, Titles)
{
    const std::pair<double, const char *> cases[] = {{12, "12"}, {10.5, "10.5"}, {0.25, "0.25"}, {96, "96"},
                                                     {1000, "1000"}, {12.75, "12.75"}};
    for (const auto &[size, title] : cases)
        EXPECT_EQ(ToolbarFontSizePopUp::title(size), QLatin1String(title)) << size;
}

TEST(ToolbarFontSizePopUp, ItemsSelectionAndChoice)
{
    QList<double> chosen;
    ToolbarFontSizePopUp popUp({10.5, {10, 11, 12}, QStringLiteral("Font Size"), [&](double size) { chosen << size; }});
    FittedPopUpButton *button = popUp.button();
    // A size not offered joins the list in order, and the face shows it.
    EXPECT_EQ(sizeTitles(button), (QStringList{"10", "10.5", "11", "12"}));
    EXPECT_EQ(PopUpItems::selectedTitle(button), QStringLiteral("10.5"));
    EXPECT_EQ(button->displayTitle, QStringLiteral("10.5"));
    EXPECT_TRUE(button->drawsMockFace);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Font Size"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Font Size"));

    // An offered size keeps the given order.
    popUp.refresh({12, {12, 10}, QStringLiteral("Font Size"), [&](double size) { chosen << size; }});
    EXPECT_EQ(sizeTitles(button), (QStringList{"12", "10"}));

    // A choice goes to the newest callback; the host that does not pass it back sees the old
    // size selected again at the next redraw.
    QList<double> newest;
    popUp.refresh({12, {10, 11, 12}, QStringLiteral("Font Size"), [&](double size) { newest << size; }});
    // The expected width is worked out from this same font, so both sides must use it: the advance
    // of "11" rounded up, plus 19.
    button->setFont(dejaVu(13));
    QTest::keyClick(button, Qt::Key_Up);
    EXPECT_EQ(newest, QList<double>{11});
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(fittedWidth(button), std::ceil(QFontMetricsF(dejaVu(13)).horizontalAdvance(QStringLiteral("11"))) + 19);
    popUp.refresh({12, {10, 11, 12}, QStringLiteral("Font Size"), nullptr});
    EXPECT_EQ(PopUpItems::selectedTitle(button), QStringLiteral("12"));
    EXPECT_EQ(button->displayTitle, QStringLiteral("12"));

    // Repeated sizes are held once and do not refill the menu at every redraw.
    popUp.refresh({12, {12, 12, 14}, QString(), nullptr});
    // The refresh above has already filled the menu, so a row inserted from here on is a needless
    // refill. The connection ends when counter is destroyed.
    QObject counter;
    int inserted = 0;
    QObject::connect(button->model(), &QAbstractItemModel::rowsInserted, &counter, [&] { ++inserted; });
    popUp.refresh({12, {12, 12, 14}, QString(), nullptr});
    popUp.refresh({12, {12, 12, 14}, QString(), nullptr});
    EXPECT_EQ(sizeTitles(button), (QStringList{"12", "14"}));
    EXPECT_EQ(inserted, 0);
}

TEST(FontSizePicker, TypedSizes)
{
    // Accepted text is rounded to the nearest half, a tie going up: 12.2 doubles to 24.4 and gives
    // 12, while 12.25 doubles to 24.5 and gives 12.5. Spaces around the number and a tab before it
    // are dropped, but a line feed after it is refused. The ends 1 and 999 pass; 0.5 and 1000 do
    // not.
    const struct {
        const char *typed;
        std::optional<double> size;
    } cases[] = {{"14", 14},          {" 18 ", 18},         {"\t12.3", 12.5},     {"12.2", 12},
                 {"12.25", 12.5},     {"1", 1},             {"999", 999},         {"0.5", std::nullopt},
                 {"1000", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt}, {"0x10", std::nullopt},
                 {"inf", std::nullopt}, {"nan", std::nullopt}, {"12pt", std::nullopt}, {"1,5", std::nullopt},
                 {"+14", std::nullopt}, {"12\n", std::nullopt}};
    for (const auto &c : cases)
        EXPECT_EQ(FontSizePicker::typedSize(QString::fromUtf8(c.typed)), c.size) << c.typed;
}

TEST(FontSizePicker, TypingCommitsOrRefuses)
{
    // Refused text is replaced by the size held before. The 12.2 row is different: it is valid but
    // rounds to the 12 already held, so there is neither a report nor a rewrite of the text.
    const struct {
        const char *typed;
        double before;
        double after;
        const char *shown;
        bool reported;
    } cases[] = {
        {"14", 12, 14, "14", true},
        {" 18 ", 12, 18, "18", true},
        {"12.3", 12, 12.5, "12.5", true},
        {"12.2", 12, 12, "12.2", false}, // within a tenth: nothing changes, the typed text stays
        {"0.5", 12, 12, "12", false},
        {"1000", 12, 12, "12", false},
        {"abc", 10.5, 10.5, "10.5", false},
        {"", 12, 12, "12", false},
        {"0x10", 12, 12, "12", false},
        {"inf", 12, 12, "12", false},
    };
    for (const auto &c : cases) {
        SizeHost host{c.before};
        FontSizePickerOptions options;
        options.onSizeChange = [&](double size) { host.reported << size; };
        FontSizePicker picker(host.binding(), options);
        typeAndReturn(picker, QString::fromUtf8(c.typed));
        EXPECT_EQ(host.size, c.after) << c.typed;
        EXPECT_EQ(picker.box()->currentText(), QString::fromUtf8(c.shown)) << c.typed;
        EXPECT_EQ(host.reported, c.reported ? QList<double>{c.after} : QList<double>{}) << c.typed;
    }
}

TEST(FontSizePicker, AFractionalSizeSurvivesReturnAndRedraws)
{
    SizeHost host{10.5};
    FontSizePicker picker(host.binding(), {});
    QLineEdit *field = picker.box()->lineEdit();
    EXPECT_EQ(field->text(), QStringLiteral("10.5"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(host.size, 10.5);
    picker.refresh();
    EXPECT_EQ(field->text(), QStringLiteral("10.5"));

    // After its commit and after later redraws alike.
    typeAndReturn(picker, QStringLiteral("12.5"));
    EXPECT_EQ(host.size, 12.5);
    picker.refresh();
    EXPECT_EQ(field->text(), QStringLiteral("12.5"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(host.size, 12.5);
    host.size = 9;
    picker.refresh();
    EXPECT_EQ(field->text(), QStringLiteral("9"));
}

TEST(FontSizePicker, ListChoiceEditingAndReentry)
{
    SizeHost host{12};
    QWidget window;
    FontSizePickerOptions options;
    // The callback reads this pointer, which is null until the picker is built, so it must not run
    // during construction. The window is the parent and deletes the picker.
    FontSizePicker *picker = nullptr;
    options.onSizeChange = [&](double size) {
        host.reported << size;
        // A commit asked for from inside a commit is ignored.
        picker->box()->lineEdit()->setText(QStringLiteral("30"));
        // If this nested Return were obeyed, 30 would be reported too and the callback would enter
        // itself again. The checks below want the single report 96, and 96 back in the box.
        QTest::keyClick(picker->box()->lineEdit(), Qt::Key_Return);
    };
    picker = new FontSizePicker(host.binding(), options, &window);
    EXPECT_EQ(picker->box()->count(), 13);
    EXPECT_EQ(picker->box()->size(), QSize(60, 21));
    EXPECT_EQ(picker->box()->lineEdit()->alignment(), Qt::AlignCenter);
    EXPECT_NE(dynamic_cast<TransparentComboBoxCell *>(picker->box()->lineEdit()), nullptr);

    // The list's last entry (reached from the keyboard) commits 96.
    picker->box()->setCurrentIndex(11);
    // With 13 entries, one step down from index 11 reaches the last, 12. Setting index 11 from
    // code must not report anything.
    QTest::keyClick(picker->box(), Qt::Key_Down);
    EXPECT_EQ(host.size, 96);
    EXPECT_EQ(host.reported, QList<double>{96});
    EXPECT_EQ(picker->box()->currentText(), QStringLiteral("96"));

    // A redraw while the box is being edited leaves the typed text alone.
    window.show();
    window.activateWindow();
    // A widget has focus only in an active window, and the redraw below spares the typed 4 only
    // during an edit.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    picker->box()->lineEdit()->setFocus();
    ASSERT_TRUE(picker->box()->lineEdit()->hasFocus());
    picker->box()->lineEdit()->setText(QStringLiteral("4"));
    host.size = 20;
    picker->refresh();
    EXPECT_EQ(picker->box()->currentText(), QStringLiteral("4"));
    // Ending the edit commits what was typed; later redraws show the host's size.
    picker->box()->lineEdit()->clearFocus();
    EXPECT_EQ(host.size, 4);
    host.size = 20;
    picker->refresh();
    EXPECT_EQ(picker->box()->currentText(), QStringLiteral("20"));
}
