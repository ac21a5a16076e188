#include "MarkdownReading/EmbeddedPicture.h"
#include "MarkdownReading/MarkdownPDF.h"
#include "MarkdownReading/NoteHTMLDocument.h"
#include "MarkdownReading/SelfContainedSvg.h"

#include "HostilePictures.h"
#include "PdfProbe.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

// Every address an SVG's bytes still name that is neither a picture inside them nor a part of
// themselves.
QStringList outsideReferences(const QByteArray &svg)
{
    QStringList found;
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    for (auto match = href.globalMatch(QString::fromUtf8(svg)); match.hasNext();) {
        const QString address = match.next().captured(1);
        if (!address.startsWith(u"data:") && !address.startsWith(u'#'))
            found.append(address);
        // A nested picture is held to the same rule.
        if (address.startsWith(u"data:image/svg+xml;base64,"))
            found += outsideReferences(QByteArray::fromBase64(address.sliced(26).toLatin1()));
    }
    return found;
}

QByteArray gzipped(const QByteArray &bytes)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size())) + 32), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

bool isDark(QRgb pixel) { return qAlpha(pixel) > 200 && qGray(pixel) < 80; }

} // namespace

// A picture naming itself, a cycle of two, a FIFO and a device, directly and three pictures deep,
// through a data: address, and a <use> of another file: each is read without following them,
// the picture itself still drawn and its bytes naming nothing outside.
TEST(SelfContainedSvg, PicturesThatNameWhatNoRoadFollowsStayPicturesOfTheirOwn)
{
    const HostilePictures pictures;
    for (const QString &name : HostilePictures::hostile()) {
        SCOPED_TRACE(name.toStdString());
        const std::optional<QImage> image = EmbeddedPicture::image(pictures.path(name));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSize(100, 50));
        EXPECT_TRUE(isDark(image->pixel(25, 25)));
        const std::optional<EmbeddedPicture::File> file = EmbeddedPicture::read(pictures.path(name));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->format, "svg");
        EXPECT_EQ(outsideReferences(file->bytes), QStringList());
    }
    // Compressed, the same: the picture is inflated and read as any other.
    const QString compressed = pictures.path(u"self.svgz"_qs);
    pictures.write(u"self.svgz"_qs, gzipped(HostilePictures::image(compressed)));
    const std::optional<EmbeddedPicture::File> file = EmbeddedPicture::read(compressed);
    ASSERT_TRUE(file);
    EXPECT_EQ(outsideReferences(file->bytes), QStringList());
    EXPECT_TRUE(EmbeddedPicture::image(compressed));
}

// What a picture names that is a picture still shows, carried inside it.
TEST(SelfContainedSvg, APictureNamedBesideItIsCarriedInside)
{
    const HostilePictures pictures;
    const std::optional<QImage> image = EmbeddedPicture::image(pictures.path(u"good.svg"_qs));
    ASSERT_TRUE(image);
    EXPECT_EQ(QColor(image->pixel(80, 20)), QColor(Qt::red));
    const std::optional<EmbeddedPicture::File> file = EmbeddedPicture::read(pictures.path(u"good.svg"_qs));
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->bytes.contains("xlink:href=\"data:image/png;base64,"));
    // Nested pictures resolve to the fourth: a chain of six shows its first four.
    for (int i = 1; i <= 6; ++i)
        pictures.write(QStringLiteral("chain-%1.svg").arg(i), HostilePictures::image(QStringLiteral("chain-%1.svg").arg(i + 1)));
    const std::optional<EmbeddedPicture::File> chain = EmbeddedPicture::read(pictures.path(u"chain-1.svg"_qs));
    ASSERT_TRUE(chain);
    QByteArray inner = chain->bytes;
    int depth = 0;
    for (qsizetype at; (at = inner.indexOf("data:image/svg+xml;base64,")) >= 0; ++depth)
        inner = QByteArray::fromBase64(inner.mid(at + 26, inner.indexOf('"', at) - at - 26));
    EXPECT_EQ(depth, 4);
}

// Pictures that name each other many times over are bounded by what Qt would draw, not by the
// count of their references.
TEST(SelfContainedSvg, RepeatedNestingIsBounded)
{
    const HostilePictures pictures;
    for (int level = 1; level <= 3; ++level) {
        QString inside;
        for (int i = 0; i < 60; ++i)
            inside += QStringLiteral("<image width=\"100\" height=\"50\" xlink:href=\"bomb-%1.svg\"/>").arg(level + 1);
        pictures.write(QStringLiteral("bomb-%1.svg").arg(level), HostilePictures::svg(inside));
    }
    pictures.write(u"bomb-4.svg"_qs, HostilePictures::svg(QString()));
    const std::optional<QByteArray> bytes =
        SelfContainedSvg::resolved(TestSupport::readFile(pictures.path(u"bomb-1.svg"_qs)), pictures.path(u"bomb-1.svg"_qs));
    ASSERT_TRUE(bytes);
    EXPECT_LE(bytes->size(), EmbeddedPicture::maxBytes);
    // Each picture counts every picture inside it each time it is used, so what Qt draws of them
    // stays within the pixel budget (60 * 60 * 60 pictures of 100 x 50 had been named).
    qsizetype kept = 0;
    QList<QByteArray> level{*bytes};
    while (!level.isEmpty()) {
        QList<QByteArray> next;
        for (const QByteArray &svg : std::as_const(level)) {
            for (qsizetype at = svg.indexOf("base64,"); at >= 0; at = svg.indexOf("base64,", at + 1)) {
                ++kept;
                if (kept < 1000)
                    next.append(QByteArray::fromBase64(svg.mid(at + 7, svg.indexOf('"', at) - at - 7)));
            }
        }
        level = next;
    }
    EXPECT_LE(kept * 100 * 50, 2 * EmbeddedPicture::maxPixels);
}

// Neither an outside file nor a broken one reaches Qt's reader: not well-formed XML and elements
// nested past the bound give no picture.
TEST(SelfContainedSvg, MalformedOrTooDeepGivesNone)
{
    EXPECT_FALSE(SelfContainedSvg::resolved("<svg xmlns=\"http://www.w3.org/2000/svg\"><g></svg>", std::nullopt));
    QByteArray deep = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
    deep += QByteArray("<g>").repeated(5000) + QByteArray("</g>").repeated(5000) + "</svg>";
    EXPECT_FALSE(SelfContainedSvg::resolved(deep, std::nullopt));
    EXPECT_TRUE(SelfContainedSvg::resolved(HostilePictures::svg(QString()), std::nullopt));
    EXPECT_TRUE(SelfContainedSvg::isSvg(HostilePictures::svg(QString())));
    EXPECT_FALSE(SelfContainedSvg::isSvg("\x89PNG\r\n\x1a\n"));
}

// The PDF and the notes library's page: every such picture is drawn, none followed.
TEST(SelfContainedSvg, PdfAndNotePageDrawEachPicture)
{
    const HostilePictures pictures;
    QString markdown;
    for (const QString &name : HostilePictures::hostile())
        markdown += u"![p]("_qs + name + u")\n\n"_qs;
    const PdfProbe probe(
        MarkdownPDF::pdf(u"Pictures"_qs, markdown, u"Tolm"_qs, {pictures.dir.path()}, MarkdownPDF::Page::a4()));
    EXPECT_EQ(probe.pictures(), HostilePictures::hostile().size());
    const QString page = NoteHTMLDocument::html(u"Pictures"_qs, {}, markdown, pictures.dir.path(), std::nullopt);
    EXPECT_EQ(page.count(u"src=\"data:image/svg+xml;base64,"_qs), HostilePictures::hostile().size());
}
