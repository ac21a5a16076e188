/*
 * Checks when TolmInlineImage shows a picture and what stands in its place otherwise. The fixture
 * writes real image files into a temporary folder, and each test builds images from a written
 * path, an alternative text and an optional base folder. A refused read is staged through the
 * TolmFileProbe hook, which is shared by the whole process and so is reset after each test.
 */
#include "Tolm/Files/TolmFileProbe.h"
#include "Tolm/Files/TolmFolderAccess.h"
#include "Tolm/Reading/TolmInlineImage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <cerrno>

namespace {

class InlineImage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(dir.path()).mkpath(u"doc/pics"_qs);
        folder = dir.path() + u"/doc"_qs;
        // The pixels are left unfilled because the tests look at sizes alone.
        QImage(300, 150, QImage::Format_RGB32).save(folder + u"/my pic.png"_qs);
        QImage(1200, 600, QImage::Format_RGB32).save(dir.path() + u"/wide.png"_qs);
    }
    // The hook set below captures a local path by reference, so it must not outlive its test.
    void TearDown() override { TolmFileProbe::setForTesting({}); }

    QTemporaryDir dir;
    QString folder;
    TolmFolderAccess access;
};

TEST_F(InlineImage, ResolvesAndFitsPictures)
{
    TolmInlineImage spaced(u"my%20pic.png"_qs, u"alt"_qs, TolmTheme(), folder, access);
    EXPECT_TRUE(spaced.showsPicture());
    EXPECT_EQ(spaced.pictureRect(512), QRect(0, 0, 300, 150));

    TolmInlineImage up(u"../wide.png"_qs, QString(), TolmTheme(), folder, access);
    ASSERT_TRUE(up.showsPicture());
    // Twice as wide as high, so 1200 by 600 shrinks to 512 by 256. The smaller picture above is
    // not enlarged to the column.
    EXPECT_EQ(up.pictureRect(512), QRect(0, 0, 512, 256));
    EXPECT_EQ(up.heightForWidth(512), 256);

    // An absolute path needs no base folder.
    TolmInlineImage absolute(dir.path() + u"/wide.png"_qs, QString(), TolmTheme(), std::nullopt, access);
    EXPECT_TRUE(absolute.showsPicture());
}

TEST_F(InlineImage, PlaceholdersForWhatCannotBeShown)
{
    struct Case {
        QString path;
        QString alt;
        std::optional<QString> base;
        QString label;
    };
    // A name that merely begins with "http" is still a file name. In the last case the file
    // exists, but without a base a relative path leads nowhere, and the label keeps the path as
    // written, "%20" included.
    const Case cases[] = {
        {u"https://example.org/a.png"_qs, u"Web"_qs, folder, u"Web (https://example.org/a.png)"_qs},
        {u"httpish.png"_qs, QString(), folder, u"httpish.png"_qs},
        {u"missing.png"_qs, u"Gone"_qs, folder, u"Gone (missing.png)"_qs},
        {u"my%20pic.png"_qs, QString(), std::nullopt, u"my%20pic.png"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        TolmInlineImage image(c.path, c.alt, TolmTheme(), c.base, access);
        EXPECT_FALSE(image.showsPicture());
        EXPECT_EQ(image.placeholderLabel(), c.label);
        EXPECT_EQ(image.accessButton(), nullptr);
        EXPECT_EQ(image.blocked(), std::nullopt);
    }
}

TEST_F(InlineImage, RefusedPictureSaysWhyAndShowsItsFolder)
{
    const QString path = folder + u"/pics/locked.png"_qs;
    QImage(40, 20, QImage::Format_RGB32).save(path);
    // The file itself is readable; the refusal is faked for this one path, so the result does not
    // depend on the rights of the user running the test.
    TolmFileProbe::setForTesting([&](const QString &p) {
        if (p == path)
            return TolmFileProbe::Outcome{EACCES, false, false};
        return TolmFileProbe::Outcome{0, true, false};
    });
    QStringList shown;
    // Records the folder instead of opening a file manager.
    access.setFolderOpener([&](const QString &f) { shown.append(f); });

    TolmInlineImage image(u"pics/locked.png"_qs, u"Locked"_qs, TolmTheme(), folder, access);
    EXPECT_FALSE(image.showsPicture());
    EXPECT_EQ(image.blocked(), QUrl::fromLocalFile(path));
    QPushButton *button = image.accessButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), u"Show the Folder in the File Manager"_qs);
    button->click();
    EXPECT_EQ(shown, QStringList{folder + u"/pics"_qs});
    EXPECT_FALSE(image.showsPicture()) << "nothing is granted";

    // The two lines of the label and the button all fit, however narrow the column.
    QLabel *label = image.findChild<QLabel *>();
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->text().endsWith(u"“pics” can't be read because of the folder's permissions."_qs));
    for (const int width : {160, 240, 600}) {
        image.resize(width, image.heightForWidth(width));
        image.show();
        // Layouts are redone through posted events, so these must be delivered before the
        // positions are read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QRect labelRect(label->mapTo(&image, QPoint(0, 0)), label->size());
        const QRect buttonRect(button->mapTo(&image, QPoint(0, 0)), button->size());
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << width;
        EXPECT_LE(buttonRect.bottom(), image.height()) << width;
        EXPECT_LE(labelRect.bottom(), buttonRect.top()) << width;
    }
}

} // namespace
