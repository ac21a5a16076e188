#include "Tolm/Files/TolmTransientBar.h"
#include "Tolm/Files/TolmWarningBar.h"

#include <QAbstractButton>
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
        EXPECT_EQ(bar.isVisibleTo(nullptr), c.condition != Condition::fine);
    }
    bar.display(Condition::changedOnDisk, TolmTheme::paper, false, true);
    EXPECT_TRUE(bar.message().contains(QStringLiteral("couldn't be kept aside")));
    EXPECT_EQ(bar.buttonTitles(), (QStringList{"Reload", "Keep mine"}));

    // A file that can no longer be read: the system's reason, and what the writer can do.
    using Error = TolmDocument::Error;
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
    TolmWarningBar bar({[&] { called << "show"; }, [&] { called << "reload"; }, [&] { called << "keep"; },
                        [&] { called << "save as"; }, [&] { called << "unlock"; }, [&] { called << "copy"; }});
    bar.display(Condition::changedOnDisk, TolmTheme::paper, true);
    for (QAbstractButton *button : bar.buttons())
        button->click();
    bar.display(Condition::deleted, TolmTheme::paper, false);
    bar.button(QStringLiteral("Save as\u2026"))->click();
    bar.display(Condition::readOnly, TolmTheme::paper, false);
    bar.button(QStringLiteral("Unlock"))->click();
    // A read-only file system: what can work instead of unlocking.
    TolmWarningBar::Keeping readOnly{};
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
    TolmTransientBar notice;
    notice.setMessage(QStringLiteral("Changed on disk by another app. Reloaded."));
    EXPECT_EQ(notice.height(), 34);
    EXPECT_TRUE(notice.buttons().isEmpty());
}

TEST(TolmWarningBar, ALongMessageNeverWidensANarrowWindow)
{
    TolmWarningBar bar({});
    bar.display(Condition::changedOnDisk, TolmTheme::paper, true, true);
    // The least window is 480 wide; the message gives way to the buttons.
    EXPECT_LE(bar.minimumSizeHint().width(), 480);
}
