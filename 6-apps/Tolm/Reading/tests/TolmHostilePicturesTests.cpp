#include "Tolm/App/TolmExport.h"
#include "Tolm/Editor/TolmBlockPictures.h"
#include "Tolm/Files/TolmAttachments.h"
#include "Tolm/Files/TolmFolderAccess.h"
#include "Tolm/Reading/TolmInlineImage.h"

#include "HostilePictures.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

// Every road that shows a picture reads an SVG that names itself, its partner in a cycle, a FIFO
// or a device (directly or three pictures deep) as a picture of its own: Read mode, Write mode,
// the HTML export and a dropped picture. Following one crashes or blocks for good, so a fault
// shows as the test never finishing.
TEST(HostilePictures, EveryRoadShowsThePictureAndFollowsNothing)
{
    const HostilePictures pictures;
    TolmFolderAccess access;
    QString markdown;
    for (const QString &name : HostilePictures::hostile()) {
        SCOPED_TRACE(name.toStdString());
        markdown += u"![p]("_qs + name + u")\n\n"_qs;

        TolmInlineImage read(name, u"p"_qs, TolmTheme(), pictures.dir.path(), access);
        EXPECT_TRUE(read.showsPicture());

        const std::optional<QImage> written =
            TolmBlockPictures::shownPicture(name, pictures.dir.path(), 600, 1);
        ASSERT_TRUE(written);
        EXPECT_EQ(written->size(), QSize(100, 50));

        const std::optional<QString> attached =
            TolmAttachments::markdown(pictures.path(name), pictures.path(u"note.md"_qs));
        EXPECT_TRUE(attached);
    }
    const QString page = TolmExport::html(markdown, u"Pictures"_qs, TolmTheme(), pictures.path(u"note.md"_qs));
    EXPECT_EQ(page.count(u"src=\"data:image/svg+xml;base64,"_qs), HostilePictures::hostile().size());
}

// A picture named two hundred times is read once for the page, and is in it each time.
TEST(HostilePictures, ARepeatedPictureIsInThePageEachTime)
{
    const HostilePictures pictures;
    QString markdown;
    for (int i = 0; i < 200; ++i)
        markdown += u"![d](good.svg) "_qs;
    const QString page = TolmExport::html(markdown, u"Same"_qs, TolmTheme(), pictures.path(u"note.md"_qs));
    EXPECT_EQ(page.count(u"src=\"data:image/svg+xml;base64,"_qs), 200);
}
