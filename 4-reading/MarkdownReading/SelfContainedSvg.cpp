/*
 * Rewrites an SVG token by token into a copy that carries its pictures as data: addresses.
 * resolved() finds the folder and starts the chain of open files, then one Resolver goes round in
 * a circle: document() reads the XML, keptAttributes() judges each element, inlinedPicture()
 * charges the budgets, picture() finds the bytes, and encoded() wraps them, going back to
 * document() when they are SVG themselves. The budgets and the table of pictures already made are
 * shared by that whole descent. A nested picture that fails costs the element naming it; a failure
 * of the outermost document gives no result.
 */
#include "MarkdownReading/SelfContainedSvg.h"

#include "MarkdownReading/EmbeddedPicture.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <zlib.h>

namespace SelfContainedSvg {

namespace {

// References followed inside references: a picture, its pictures, theirs and theirs again.
constexpr int maxNesting = 4;
// Qt draws nested elements recursively.
constexpr int maxElementDepth = 512;
// Each nested picture counts at least this many pixels, so thousands of tiny ones add up.
constexpr qint64 leastPixelsPerPicture = 1024;

// Judges by the content, not by a file name or a declared media type. Empty when no reader
// recognises the bytes, which isSvgFormat() then answers with false.
QByteArray formatOf(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return QImageReader::imageFormat(&buffer).toLower();
}

bool isSvgFormat(const QByteArray &format) { return format == "svg" || format == "svgz"; }

// Inflates one gzip stream in steps of 64 KiB and stops at EmbeddedPicture::maxBytes, so a small
// file that expands enormously costs no more than that bound. Success needs the stream's own end:
// truncated input ends in an error status, a stream still running when the output is full leaves
// the loop as Z_OK, and both give none.
std::optional<QByteArray> gunzipped(const QByteArray &bytes)
{
    z_stream stream{};
    // 15 is zlib's largest window, and the added 16 makes it accept a gzip header alone: a bare
    // zlib stream is refused.
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    QByteArray out;
    int status = Z_OK;
    while (status == Z_OK) {
        if (out.size() >= EmbeddedPicture::maxBytes)
            break;
        const qsizetype had = out.size();
        out.resize(std::min<qint64>(EmbeddedPicture::maxBytes, had + (1 << 16)));
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + had);
        stream.avail_out = uInt(out.size() - had);
        status = inflate(&stream, Z_NO_FLUSH);
        // inflate() may fill less than it was offered. Cutting the unused tail keeps the size
        // equal to the bytes written, which is where the next turn goes on.
        out.resize(out.size() - qsizetype(stream.avail_out));
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

// Expects an address starting with data:, which the caller has checked. That prefix is the 5
// skipped here, and as it holds no comma, comma - 5 is not negative. In data:image/png;base64,AAAA
// the comma is at 21, so meta is the 16 characters image/png;base64. The media type itself is not
// used, since encoded() looks at the bytes.
std::optional<QByteArray> dataBytes(QStringView address)
{
    const qsizetype comma = address.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    const QStringView meta = address.sliced(5, comma - 5);
    const QByteArray payload = address.sliced(comma + 1).toLatin1();
    if (meta.endsWith(u";base64", Qt::CaseInsensitive)) {
        QByteArray compact = payload;
        // Base64 in an attribute may be wrapped over lines, and the strict decoding below would
        // refuse the blanks.
        compact.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; });
        auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return std::move(*decoded);
    }
    return QByteArray::fromPercentEncoding(payload);
}

bool hasScheme(QStringView address)
{
    const auto letter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (address.isEmpty() || !letter(address[0]))
        return false;
    for (qsizetype i = 1; i < address.size(); ++i) {
        const QChar c = address[i];
        if (c == u':')
            return true;
        if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return false;
    }
    return false;
}

QStringView localName(QStringView qualified) { return qualified.sliced(qualified.lastIndexOf(u':') + 1); }

class Resolver
{
public:
    std::optional<QByteArray> document(const QByteArray &svg, const std::optional<QString> &folder, int nesting,
                                       const QStringList &chain)
    {
        const QByteArray format = formatOf(svg);
        if (!isSvgFormat(format))
            return std::nullopt;
        std::optional<QByteArray> plain = format == "svgz" ? gunzipped(svg) : std::optional(svg);
        if (!plain)
            return std::nullopt;
        QXmlStreamReader reader(*plain);
        // With namespaces off, xmlns declarations arrive as plain attributes and prefixed names
        // stay whole, so copying the qualified names writes them back as they were.
        reader.setNamespaceProcessing(false);
        QByteArray out;
        QXmlStreamWriter writer(&out);
        int depth = 0;
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::StartElement: {
                if (depth + 1 > maxElementDepth)
                    return std::nullopt;
                const std::optional<QXmlStreamAttributes> kept =
                    keptAttributes(localName(reader.qualifiedName()), reader.attributes(), folder, nesting, chain);
                // A picture or a use whose reference went draws nothing: it goes whole.
                if (!kept) {
                    // Reads through the matching end tag, so the EndElement branch does not see
                    // it, and depth, not yet raised for this element, stays right.
                    reader.skipCurrentElement();
                    break;
                }
                ++depth;
                writer.writeStartElement(reader.qualifiedName().toString());
                for (const QXmlStreamAttribute &attribute : *kept)
                    writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
                break;
            }
            case QXmlStreamReader::EndElement:
                --depth;
                writer.writeEndElement();
                break;
            case QXmlStreamReader::Characters:
                if (reader.isCDATA())
                    writer.writeCDATA(reader.text().toString());
                else
                    writer.writeCharacters(reader.text().toString());
                break;
            default:
                break; // the document type, comments, processing instructions: nothing Qt draws
            }
            // Checked after each token, as inlined pictures and expanded entities can make the
            // output far larger than the input.
            if (out.size() > EmbeddedPicture::maxBytes)
                return std::nullopt;
        }
        // atEnd() is also true after an error, so malformed or cut-off XML leaves the loop like a
        // finished document. This tells the two apart.
        if (reader.hasError())
            return std::nullopt;
        return out;
    }

private:
    // The element's attributes with its references resolved; none when an <image> or a <use>
    // loses the one it draws.
    std::optional<QXmlStreamAttributes> keptAttributes(QStringView element, const QXmlStreamAttributes &attributes,
                                                       const std::optional<QString> &folder, int nesting,
                                                       const QStringList &chain)
    {
        const bool image = element.compare(u"image", Qt::CaseInsensitive) == 0;
        const bool drawsReference = image || element.compare(u"use", Qt::CaseInsensitive) == 0;
        QXmlStreamAttributes kept;
        bool referenceKept = false;
        for (const QXmlStreamAttribute &attribute : attributes) {
            const QString name = attribute.qualifiedName().toString();
            QString value = attribute.value().toString();
            // Takes href and xlink:href alike. An element may carry both, and one that survives is
            // enough to keep it.
            if (localName(name).compare(u"href", Qt::CaseInsensitive) == 0) {
                if (image) {
                    const std::optional<QString> inlined = inlinedPicture(value.trimmed(), folder, nesting, chain);
                    if (!inlined)
                        continue;
                    value = *inlined;
                } else if (!value.trimmed().startsWith(u'#')) {
                    continue; // only a part of this document: not <use> of another file, nor a link
                }
                referenceKept = true;
            }
            kept.append(name, value);
        }
        if (drawsReference && !referenceKept)
            return std::nullopt;
        return kept;
    }

    // The picture an <image> names as a data: address, charged to the budgets each time it is
    // used, as Qt decodes it each time.
    std::optional<QString> inlinedPicture(const QString &address, const std::optional<QString> &folder, int nesting,
                                          const QStringList &chain)
    {
        // The outermost document asks at nesting 0 and each SVG inside adds one, so pictures are
        // followed at 0 to 3 and refused at 4.
        if (nesting >= maxNesting)
            return std::nullopt;
        // The same address can mean another file in another folder, and the chain decides whether
        // it closes a cycle, so both belong to the key. Failures are remembered too.
        const QString key = address + u'\n' + folder.value_or(QString()) + u'\n' + chain.join(u'\n');
        auto found = m_pictures.find(key);
        if (found == m_pictures.end())
            found = m_pictures.insert(key, picture(address, folder, nesting, chain));
        const std::optional<Picture> &picture = *found;
        if (!picture)
            return std::nullopt;
        const qint64 pixels = std::max(picture->pixels, leastPixelsPerPicture);
        if (pixels > m_pixels || picture->address.size() > m_bytes)
            return std::nullopt;
        m_pixels -= pixels;
        m_bytes -= picture->address.size();
        return picture->address;
    }

    struct Picture {
        QString address;
        qint64 pixels = 0; // its own and those of every picture inside it
    };

    std::optional<Picture> picture(const QString &address, const std::optional<QString> &folder, int nesting,
                                   const QStringList &chain)
    {
        if (address.startsWith(u"data:", Qt::CaseInsensitive)) {
            const std::optional<QByteArray> bytes = dataBytes(address);
            if (!bytes)
                return std::nullopt;
            // A data: picture has no folder, so relative addresses inside it are dropped. The
            // chain goes on, so it cannot lead back to a file still being resolved.
            return encoded(*bytes, std::nullopt, nesting, chain);
        }
        // Another scheme (http:, file:) names nothing to read here.
        if (address.isEmpty() || hasScheme(address))
            return std::nullopt;
        QString path = address;
        if (!path.startsWith(u'/')) {
            if (!folder)
                return std::nullopt;
            path = Paths::appendingPathComponent(*folder, path);
        }
        const QString real = Files::realPath(path);
        if (real.isEmpty() || chain.contains(real))
            return std::nullopt;
        // Reading is held to what is left of the byte budget, and the bytes read are charged even
        // when the picture is dropped afterwards.
        auto bytes = Files::readRegularFile(real, std::min(EmbeddedPicture::maxBytes, m_bytes));
        if (!bytes)
            return std::nullopt;
        m_bytes -= bytes->size();
        return encoded(*bytes, Paths::deletingLastPathComponent(real), nesting, chain + QStringList{real});
    }

    std::optional<Picture> encoded(const QByteArray &bytes, const std::optional<QString> &folder, int nesting,
                                   const QStringList &chain)
    {
        QByteArray format = formatOf(bytes);
        QByteArray content = bytes;
        // What Qt draws for a nested SVG includes every picture inside it, each time it is used.
        qint64 inside = 0;
        if (isSvgFormat(format)) {
            const qint64 left = m_pixels;
            std::optional<QByteArray> inner = document(bytes, folder, nesting + 1, chain);
            if (!inner)
                return std::nullopt;
            // document() has charged the pictures inside while resolving them. Their sum goes into
            // the stored Picture, because a later use comes from the table without resolving them
            // again and must still pay for them.
            inside = left - m_pixels;
            content = std::move(*inner);
            format = "svg";
        }
        const std::optional<QString> type = EmbeddedPicture::mimeType(format);
        if (!type)
            return std::nullopt;
        QBuffer buffer;
        buffer.setData(content);
        if (!buffer.open(QIODevice::ReadOnly))
            return std::nullopt;
        QImageReader reader(&buffer, format);
        const QSize size = reader.size();
        if (!size.isValid() || size.isEmpty())
            return std::nullopt;
        // Widened before multiplying: 65,536 x 65,536 would overflow an int.
        const qint64 pixels = qint64(size.width()) * size.height();
        if (pixels > EmbeddedPicture::maxPixels)
            return std::nullopt;
        return Picture{EmbeddedPicture::dataURI(content, *type), pixels + inside};
    }

    qint64 m_bytes = 2 * EmbeddedPicture::maxBytes;
    qint64 m_pixels = EmbeddedPicture::maxPixels;
    QHash<QString, std::optional<Picture>> m_pictures;
};

} // namespace

bool isSvg(const QByteArray &bytes)
{
    return isSvgFormat(formatOf(bytes));
}

std::optional<QByteArray> resolved(const QByteArray &svg, const std::optional<QString> &file)
{
    if (svg.size() > EmbeddedPicture::maxBytes)
        return std::nullopt;
    std::optional<QString> folder;
    QStringList chain;
    if (file) {
        const QString real = Files::realPath(*file);
        folder = Paths::deletingLastPathComponent(real.isEmpty() ? *file : real);
        // The chain starts with the picture's own file, so a picture naming itself is dropped at
        // the first step.
        if (!real.isEmpty())
            chain.append(real);
    }
    Resolver resolver;
    return resolver.document(svg, folder, 0, chain);
}

} // namespace SelfContainedSvg
