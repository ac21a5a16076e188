/*
 * Checks the Markdown that TolmAttachments::markdown returns and the files it leaves on disk, then
 * the picture limits and the file names it makes. The tests put real files in a temporary folder
 * and compare links as exact text; a refusal is an empty optional. Calls within a test build on
 * each other, since a free name depends on the copies made before, so their order matters.
 */
#include "Tolm/Files/TolmAttachments.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Each test has a folder of its own, which QTemporaryDir deletes with everything in it when the
// test ends.
struct Folder {
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.path() + u'/' + name; }
    // Returns the full path, ready to hand to markdown. The file is closed on return, so its bytes
    // are written out by then. Folders inside the name must already exist.
    QString write(const QString &name, const QByteArray &bytes = "data") const
    {
        QFile file(path(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path(name);
    }
    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        // The marker tells a file that cannot be opened from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

// A BMP header that claims `width` × `height` pixels; its pixels are not there.
QByteArray bmpHeader(qint32 width, qint32 height)
{
    // 14 bytes of file header and 40 of picture header, all zero until set below.
    QByteArray bytes(54, '\0');
    // BMP numbers have their lowest byte first: 10000 is 0x2710 and is stored as 10 27 00 00.
    auto put32 = [&](int at, qint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((value >> (8 * i)) & 0xff);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    // The file size, the offset where pixels would start, and the size of the picture header.
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    // One plane and 24 bits per pixel. Both fields are two bytes wide, and their high bytes stay
    // zero.
    bytes[26] = 1;
    bytes[28] = 24;
    return bytes;
}

} // namespace

TEST(TolmAttachments, CopiesBesideTheDocumentUnderFreeNames)
{
    Folder f;
    const QString essay = f.write(QStringLiteral("Essay.md"));
    const QString photo = f.write(QStringLiteral("photo.jpg"), "jpeg bytes");
    EXPECT_EQ(TolmAttachments::markdown(photo, essay), QStringLiteral("![photo](Essay.assets/photo.jpg)"));
    // The same file again gets a second copy, not a link to the first. The counter starts at 2 and
    // shows in the link text too.
    EXPECT_EQ(TolmAttachments::markdown(photo, essay), QStringLiteral("![photo-2](Essay.assets/photo-2.jpg)"));
    EXPECT_EQ(f.read(QStringLiteral("Essay.assets/photo-2.jpg")), QByteArray("jpeg bytes"));

    const QString readme = f.write(QStringLiteral("README"));
    // Called only to take the name README, so that the next call has to count. Not being a
    // picture, the file gets a link without the exclamation mark.
    TolmAttachments::markdown(readme, essay);
    EXPECT_EQ(TolmAttachments::markdown(readme, essay), QStringLiteral("[README-2](Essay.assets/README-2)"));

    // A document without an extension; a name with spaces is percent-encoded in the link.
    const QString notes = f.write(QStringLiteral("Notes"));
    const QString spaced = f.write(QStringLiteral("my file.pdf"));
    EXPECT_EQ(TolmAttachments::markdown(spaced, notes), QStringLiteral("[my file](Notes.assets/my%20file.pdf)"));

    // Untitled: the file is linked where it is and nothing is copied.
    EXPECT_EQ(TolmAttachments::markdown(spaced, std::nullopt),
              QStringLiteral("[my file](") + QString(f.dir.path()).replace(QStringLiteral(" "), QStringLiteral("%20")) + QStringLiteral("/my%20file.pdf)"));
}

TEST(TolmAttachments, PastedPicturesInTheSameSecond)
{
    Folder f;
    const QString essay = f.write(QStringLiteral("Essay.md"));
    // A fixed time makes the name predictable: 5:06:07 becomes 050607.
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(TolmAttachments::markdown(QByteArray("png"), essay, now),
              QStringLiteral("![Pasted image](Essay.assets/pasted-2026-03-04-050607.png)"));
    EXPECT_EQ(TolmAttachments::markdown(QByteArray("png"), essay, now),
              QStringLiteral("![Pasted image](Essay.assets/pasted-2026-03-04-050607-2.png)"));
    // Bare bytes have no file to link to, and without a document there is no folder to put them
    // in.
    EXPECT_EQ(TolmAttachments::markdown(QByteArray("png"), std::nullopt, now), std::nullopt);
}

TEST(TolmAttachments, NeverWritesThroughALinkOrCopiesAnythingButARegularFile)
{
    Folder f;
    const QString essay = f.write(QStringLiteral("Essay.md"));
    const QString outside = f.write(QStringLiteral("outside.txt"), "keep");
    const QString photo = f.write(QStringLiteral("photo.png"), "new");

    // A link planted at the first name is taken as a clash, never written through.
    QDir(f.dir.path()).mkdir(QStringLiteral("Essay.assets"));
    // Asserted, because without the link the checks after it would pass or fail for the wrong
    // reason.
    ASSERT_TRUE(QFile::link(outside, f.path(QStringLiteral("Essay.assets/photo.png"))));
    EXPECT_EQ(TolmAttachments::markdown(photo, essay), QStringLiteral("![photo-2](Essay.assets/photo-2.png)"));
    EXPECT_EQ(f.read(QStringLiteral("outside.txt")), QByteArray("keep"));

    // An assets folder that is a link is not used.
    const QString other = f.write(QStringLiteral("Other.md"));
    QDir(f.dir.path()).mkdir(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile::link(f.path(QStringLiteral("elsewhere")), f.path(QStringLiteral("Other.assets"))));
    EXPECT_EQ(TolmAttachments::markdown(photo, other), std::nullopt);
    // A refusal alone would not show that nothing was written through the link first.
    EXPECT_TRUE(QDir(f.path(QStringLiteral("elsewhere"))).isEmpty());

    // Folders and FIFOs are not copied.
    EXPECT_EQ(TolmAttachments::markdown(f.path(QStringLiteral("elsewhere")), essay), std::nullopt);
    // Opening a FIFO to read normally waits for a writer, and none comes here, so code that did so
    // would hang the test. The picture extension shows that the name does not decide.
    ASSERT_EQ(::mkfifo(QFile::encodeName(f.path(QStringLiteral("pipe.png"))).constData(), 0600), 0);
    EXPECT_EQ(TolmAttachments::markdown(f.path(QStringLiteral("pipe.png")), essay), std::nullopt);
}

TEST(TolmAttachments, RefusesPicturesOverTheLimits)
{
    Folder f;
    const QString essay = f.write(QStringLiteral("Essay.md"));
    const QString small = f.write(QStringLiteral("small.bmp"), bmpHeader(100, 100));
    const QString huge = f.write(QStringLiteral("huge.bmp"), bmpHeader(10000, 6000)); // 60 megapixels
    // Accepted although the pixels are missing, so the header is enough for the check.
    EXPECT_TRUE(TolmAttachments::markdown(small, essay));
    // 10000 × 6000 is 60,000,000 pixels, over the 50,000,000 that the last lines of this test show
    // as the limit. The next line passes the same picture as bytes.
    EXPECT_EQ(TolmAttachments::markdown(huge, essay), std::nullopt);
    EXPECT_EQ(TolmAttachments::markdown(bmpHeader(10000, 6000), essay), std::nullopt);
    // Both limits are inclusive: the exact values pass, and one byte or one pixel more fails.
    EXPECT_TRUE(TolmAttachments::isAcceptablePicture(TolmAttachments::maxPictureBytes, 50'000'000));
    EXPECT_FALSE(TolmAttachments::isAcceptablePicture(TolmAttachments::maxPictureBytes + 1, 1));
    EXPECT_FALSE(TolmAttachments::isAcceptablePicture(1, 50'000'001));
}

TEST(TolmAttachments, SafeFileNames)
{
    // Only the last path component counts, leading dashes and null characters go, and a name with
    // nothing left becomes "attachment".
    const QList<std::pair<QString, QString>> cases{
        {QStringLiteral("photo.jpg"), QStringLiteral("photo.jpg")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral("-rf.png"), QStringLiteral("rf.png")},
        {QStringLiteral("--"), QStringLiteral("attachment")},
        {QStringLiteral(".."), QStringLiteral("attachment")},
        {QStringLiteral("."), QStringLiteral("attachment")},
        {QString(), QStringLiteral("attachment")},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b.png"), QStringLiteral("ab.png")},
        {QStringLiteral("dir/"), QStringLiteral("attachment")},
        {QStringLiteral("naïve café.png"), QStringLiteral("naïve café.png")},
    };
    for (const auto &[given, safe] : cases)
        EXPECT_EQ(TolmAttachments::safeFileName(given), safe) << given.toStdString();
    // "é" takes two bytes in UTF-8, so this name has 304 characters but 604 bytes. The limit is in
    // encoded bytes, and the cut must spare the extension.
    const QString longName = TolmAttachments::safeFileName(QString(300, u'é') + QStringLiteral(".png"));
    EXPECT_LE(QFile::encodeName(longName).size(), 255);
    EXPECT_TRUE(longName.endsWith(QStringLiteral(".png")));
}
