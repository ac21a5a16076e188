/*
 * Checks the bar a window shows when its file is changed, deleted, locked or unreadable: the
 * message and buttons for each condition, what a click calls, and how long text fits. Several
 * tests send one bar through display() repeatedly, so each call has to replace what the last one
 * left. Much of the wording is compared whole, so rewording a message means editing it here too.
 * Widgets are built, so a QApplication must exist before the tests run.
 */
#include "Tolm/Files/TolmTransientBar.h"
#include "Tolm/Files/TolmWarningBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using Condition = TolmFileState::Condition;

TEST(TolmWarningBar, ShowsTheConditionWithTheButtonsThatFit)
{
    struct Case
    {
        Condition condition;
        bool keptAside;
        const char *message;
        QStringList buttons;
    };
    // The two changedOnDisk rows differ only in keptAside: when it is true the message speaks of
    // both versions, and a third button opens the other one. Button order counts, since whole
    // lists are compared.
    const Case cases[] = {
        {Condition::fine, false, "", {}},
        {Condition::changedOnDisk, false, "Changed on disk by another app. Your typing is kept aside.", {"Reload", "Keep mine"}},
        {Condition::changedOnDisk, true, "Changed on disk by another app. Its version and your typing are kept aside.",
         {"Reload", "Keep mine", "Show other version"}},
        {Condition::deleted, false, "This window holds the only copy", {QStringLiteral("Save as\u2026")}},
        {Condition::readOnly, false, "This file is locked", {"Unlock"}},
        {Condition::unreadable, false, "Couldn't read the file on disk", {QStringLiteral("Save as\u2026")}},
    };
    TolmWarningBar bar({});
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.condition));
        bar.display(c.condition, TolmTheme::paper, c.keptAside);
        EXPECT_EQ(bar.message(), QString::fromUtf8(c.message));
        EXPECT_EQ(bar.buttonTitles(), c.buttons);
        // With a null ancestor this is the same as isVisible(). The test never calls show(), so
        // display() itself must show the bar for a trouble and leave it hidden for fine.
        EXPECT_EQ(bar.isVisibleTo(nullptr), c.condition != Condition::fine);
    }
    // The fourth argument says that keeping aside failed, so the message admits it and no button
    // offers another version.
    bar.display(Condition::changedOnDisk, TolmTheme::paper, false, true);
    EXPECT_TRUE(bar.message().contains(QStringLiteral("couldn't be kept aside")));
    EXPECT_EQ(bar.buttonTitles(), (QStringList{"Reload", "Keep mine"}));

    // A file that can no longer be read: the system's reason, and what the writer can do.
    using Error = TolmDocument::Error;
    // The expected reason comes from strerror() at run time, so it matches the system's own
    // wording. Only noPermission advises regaining read access; the encoding error carries no
    // errno and has a fixed phrase instead.
    const struct
    {
        Error error;
        QString message;
    } unreadable[] = {
        {{Error::noPermission, QStringLiteral("/d/a.md"), EACCES},
         QStringLiteral("Couldn't read the file on disk: %1. Give yourself read access to it again, or keep your text "
                        "with Save as\u2026")
             .arg(QString::fromLocal8Bit(std::strerror(EACCES)))},
        {{Error::unknown, QStringLiteral("/d/a.md"), EIO},
         QStringLiteral("Couldn't read the file on disk: %1. Your text is safe here: keep it with Save as\u2026")
             .arg(QString::fromLocal8Bit(std::strerror(EIO)))},
        {{Error::inapplicableStringEncoding, QStringLiteral("/d/a.md")},
         QStringLiteral("Couldn't read the file on disk: the text encoding of its contents can\u2019t be determined. "
                        "Your text is safe here: keep it with Save as\u2026")},
    };
    for (const auto &c : unreadable) {
        bar.display(Condition::unreadable, TolmTheme::paper, false, false, c.error);
        EXPECT_EQ(bar.message(), c.message);
        EXPECT_EQ(bar.buttonTitles(), QStringList{QStringLiteral("Save as\u2026")});
    }
}

TEST(TolmWarningBar, EveryButtonCallsItsAction)
{
    QStringList called;
    // The actions are given by position, and that order is not the buttons' order: "show" comes
    // first here, but its button stands last in the bar.
    TolmWarningBar bar({[&] { called << "show"; }, [&] { called << "reload"; }, [&] { called << "keep"; },
                        [&] { called << "save as"; }, [&] { called << "unlock"; }, [&] { called << "copy"; }});
    bar.display(Condition::changedOnDisk, TolmTheme::paper, true);
    // The actions only append to a list and never call display(), so the set of buttons does not
    // change while the loop clicks through it.
    for (QAbstractButton *button : bar.buttons())
        button->click();
    bar.display(Condition::deleted, TolmTheme::paper, false);
    bar.button(QStringLiteral("Save as\u2026"))->click();
    bar.display(Condition::readOnly, TolmTheme::paper, false);
    bar.button(QStringLiteral("Unlock"))->click();
    // A read-only file system: what can work instead of unlocking.
    TolmWarningBar::Keeping readOnly{};
    // The condition stays readOnly, but this flag swaps Unlock for two other buttons, which give
    // the last "save as" and "copy" below.
    readOnly.readOnlyFileSystem = true;
    bar.display(Condition::readOnly, TolmTheme::paper, false, false, std::nullopt, readOnly);
    for (QAbstractButton *button : bar.buttons())
        button->click();
    EXPECT_EQ(called, (QStringList{"reload", "keep", "show", "save as", "unlock", "save as", "copy"}));
}

TEST(TolmWarningBar, CautionIsLighterOnBlack)
{
    EXPECT_EQ(TolmBarRow::caution(TolmTheme::black), QColor(198, 139, 94));
    for (TolmTheme theme : {TolmTheme::paper, TolmTheme::white, TolmTheme::grey})
        EXPECT_EQ(TolmBarRow::caution(theme), QColor(138, 90, 59));
    // A notice without buttons is 34 high, the same height the wrapping test below starts from.
    TolmTransientBar notice;
    notice.setMessage(QStringLiteral("Changed on disk by another app. Reloaded."));
    EXPECT_EQ(notice.height(), 34);
    EXPECT_TRUE(notice.buttons().isEmpty());
}

TEST(TolmWarningBar, ALongMessageNeverWidensANarrowWindow)
{
    TolmWarningBar bar({});
    // Both flags are on. A layout respects the minimum size hint, so a hint above 480 could force
    // the window wider.
    bar.display(Condition::changedOnDisk, TolmTheme::paper, true, true);
    // The least window is 480 wide; the message gives way to the buttons.
    EXPECT_LE(bar.minimumSizeHint().width(), 480);
}

// A deleted file's bar says where the typing is once it is kept aside (only the window holds it
// before that), and a message longer than the bar's room wraps so that it is read whole.
TEST(TolmWarningBar, WhatTheBarSaysOfTheTypingIsTrueAndReadWhole)
{
    // messageFor() needs no widget. The same struct is filled step by step, so each check adds one
    // fact to those before it.
    TolmWarningBar::Keeping keeping{};
    EXPECT_EQ(TolmWarningBar::messageFor(Condition::deleted, false, false, std::nullopt, keeping),
              QStringLiteral("This window holds the only copy"));
    keeping.yoursCopy = QStringLiteral("/home/w/.local/share/tolm/other-versions/0a/2026-01-02 030405 yours.md");
    EXPECT_EQ(TolmWarningBar::messageFor(Condition::deleted, false, false, std::nullopt, keeping),
              QStringLiteral("The file is gone. Your typing is kept in \u201C%1\u201D.").arg(keeping.yoursCopy));
    // yoursCopy is still set from the step before, so a failure has to be told even when a copy is
    // already named.
    keeping.yoursFailure = QString::fromLocal8Bit(std::strerror(ENOSPC));
    EXPECT_TRUE(TolmWarningBar::messageFor(Condition::deleted, false, false, std::nullopt, keeping)
                    .contains(QStringLiteral("could not be kept aside (%1)").arg(keeping.yoursFailure)));

    TolmWarningBar::Keeping elsewhere{};
    elsewhere.theirsElsewhere = QStringLiteral("/home/writer/some/deep/folder/2026-01-02 030405 conf theirs.md");
    elsewhere.yoursElsewhere = QStringLiteral("/home/writer/some/deep/folder/2026-01-02 030405 conf yours.md");
    QWidget window;
    window.resize(640, 200);
    // The bar is placed by hand in a window without a layout, so nothing but the bar itself can
    // make it taller than 34.
    TolmWarningBar bar({}, &window);
    bar.setGeometry(0, 0, 640, 34);
    window.show();
    bar.display(Condition::changedOnDisk, TolmTheme::paper, true, false, std::nullopt, elsewhere);
    // Pending layout and resize events must run before the heights are measured.
    QApplication::processEvents();
    QLabel *message = nullptr;
    for (QLabel *label : bar.findChildren<QLabel *>()) {
        // "conf" occurs in both paths, which picks the message label out from the bar's other
        // labels.
        if (label->text().contains(QStringLiteral("conf")))
            message = label;
    }
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(bar.message().contains(elsewhere.yoursElsewhere));
    EXPECT_GT(bar.height(), 34);
    // Being taller than 34 is not enough, as the last line could still be cut off; the label needs
    // the full height its text takes at its actual width.
    EXPECT_GE(message->height(), message->heightForWidth(message->width()));
}
