/*
 * Turns a file or pasted PNG data into Markdown that refers to a copy kept next to the document.
 * Both `markdown` overloads run the same course: check the sizes first, let `createIn` claim a
 * free name and fill it, then build the link from the name really used. Nothing is created on disk
 * until the size checks have passed, and a copy that fails halfway is unlinked before the failure
 * is reported. No state is kept between calls; descriptors close when they go out of scope.
 */
#include "Tolm/Files/TolmAttachments.h"

#include "VarneCore/Editing/MarkdownFileLink.h"
#include "VarneCore/Support/ImageFiles.h"

#include "MarkdownReading/EmbeddedPicture.h"
#include "Platform/Files.h"
#include "Platform/Paths.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TolmAttachments {

namespace {

// Tries 0 to 9999, so the last name tried for "Photo.png" is "Photo-10000.png".
constexpr int attempts = 10000;

// Owns one file descriptor and closes it on every way out of a function. Copying is forbidden
// because two owners would close the same number twice, perhaps after the system had given it to
// another file. A negative value stands for a failed open, which callers test through `get()`.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The pixels a picture's header gives; an SVG is read as every picture road reads it, its
// references followed only to regular files.
qint64 pixelsOf(const QByteArray &bytes, const std::optional<QString> &file)
{
    const std::optional<QSize> size = EmbeddedPicture::headerSize(bytes, file);
    // Widened to 64 bits before multiplying: 100000 by 100000 would overflow an int. When no size
    // can be read the answer is 0, which leaves the byte limit to decide alone.
    return size ? qint64(size->width()) * size->height() : 0;
}

// The whole file behind a descriptor already found to be a regular file, from its start.
QByteArray contents(int fd, qint64 size)
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        // `pread` leaves the descriptor's own offset at 0. The copy in `markdown` later reads the
        // same descriptor with plain `read` and relies on starting at the first byte.
        const ssize_t got = ::pread(fd, bytes.data() + filled, size_t(bytes.size() - filled), off_t(filled));
        if (got < 0 && errno == EINTR)
            continue;
        // An error or an early end, as when the file shrank after its size was taken; the bytes
        // read so far are returned, cut to their true length.
        if (got <= 0)
            break;
        filled += got;
    }
    bytes.truncate(filled);
    return bytes;
}

// Creates the first free name in the folder exclusively and fills it through `write`; a file
// that could not be filled is removed again. Answers the name used.
std::optional<QString> createIn(const QString &folderPath, const QString &name,
                                const std::function<bool(int fd)> &write)
{
    if (!Files::makeFolderNoFollow(folderPath))
        return std::nullopt;
    // The folder is held open and names are created and removed relative to it, so renaming or
    // swapping the path meanwhile cannot send the file elsewhere.
    const Descriptor directory(::open(QFile::encodeName(folderPath).constData(),
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (directory.get() < 0)
        return std::nullopt;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const QString chosen = candidate(name, attempt);
        const QByteArray encoded = QFile::encodeName(chosen);
        // O_EXCL: an existing entry, a symbolic link included, is never opened or replaced.
        const Descriptor file(::openat(directory.get(), encoded.constData(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (file.get() < 0) {
            // Only a taken name is worth another try; a full disk or a missing permission would
            // fail the same way for the next one.
            if (errno == EEXIST)
                continue;
            return std::nullopt;
        }
        // The name is answered only after the data is flushed to disk, so the Markdown does not
        // refer to a file whose write failed late.
        if (write(file.get()) && ::fsync(file.get()) == 0)
            return chosen;
        ::unlinkat(directory.get(), encoded.constData(), 0);
        return std::nullopt;
    }
    return std::nullopt;
}

QString baseName(const QString &name)
{
    return Paths::deletingPathExtension(name);
}

} // namespace

QString folder(const QString &document)
{
    return Paths::deletingPathExtension(document) + QStringLiteral(".assets");
}

QString safeFileName(const QString &name)
{
    // "a/b.png" gives "b.png"; a name ending in a slash gives an empty string, which becomes
    // "attachment" below.
    QString last = name.section(u'/', -1);
    QString cleaned;
    cleaned.reserve(last.size());
    for (const QChar c : last) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            continue;
        cleaned.append(c);
    }
    qsizetype dashes = 0;
    while (dashes < cleaned.size() && cleaned.at(dashes) == u'-')
        ++dashes;
    // Dashes go before the test for dot names, so that "-.." is first cut to ".." and then caught.
    cleaned.remove(0, dashes);
    if (cleaned.isEmpty() || cleaned == u"." || cleaned == u"..")
        return QStringLiteral("attachment");
    // A name the file system takes: at most 255 bytes, the extension kept.
    while (QFile::encodeName(cleaned).size() > 255) {
        // The limit counts encoded bytes, not characters: 200 times "é" is 400 bytes in UTF-8. The
        // extension is set aside and only the base is shortened.
        const QString extension = Paths::pathExtension(cleaned);
        QString base = baseName(cleaned);
        if (base.size() <= 1)
            return QStringLiteral("attachment");
        // Steps of 8 while the base is long, then single characters, so the base never runs empty:
        // 17 becomes 9, then 8. If one character is still too long with its extension, the fixed
        // name is used.
        base.chop(base.size() > 16 ? 8 : 1);
        cleaned = extension.isEmpty() ? base : base + u'.' + extension;
    }
    return cleaned;
}

QString candidate(const QString &name, int attempt)
{
    if (attempt == 0)
        return name;
    // The number goes before the extension so the type stays recognisable: try 1 of "Photo.png" is
    // "Photo-2.png".
    const QString extension = Paths::pathExtension(name);
    const QString numbered = baseName(name) + u'-' + QString::number(attempt + 1);
    return extension.isEmpty() ? numbered : numbered + u'.' + extension;
}

bool isAcceptablePicture(qint64 bytes, qint64 pixels)
{
    return bytes <= maxPictureBytes && pixels <= maxPicturePixels;
}

std::optional<QString> markdown(const QString &file, const std::optional<QString> &document)
{
    const QString name = safeFileName(Paths::lastPathComponent(file));
    // Without a document there is no folder to copy into, so the file is linked without being
    // opened or measured.
    if (!document)
        return MarkdownFileLink::markdown(file, baseName(Paths::lastPathComponent(file)));

    // Only a regular file is copied (a link to one is followed at the source, never at the copy).
    const Descriptor source(::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    // The check is made on the open descriptor, not the path, so the file examined is the one
    // copied. `O_NONBLOCK` keeps the open from waiting for a writer when the path is a named pipe,
    // which is then refused here.
    if (source.get() < 0 || ::fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const bool picture = ImageFiles::isImage(name);
    // Comes before the picture is loaded, since `contents` allocates the whole reported size.
    if (info.st_size > (picture ? maxPictureBytes : maxFileBytes))
        return std::nullopt;
    if (picture && !isAcceptablePicture(info.st_size, pixelsOf(contents(source.get(), info.st_size), file)))
        return std::nullopt;
    // Non-blocking mode was wanted for the open alone; the loop below treats any read error but an
    // interruption as a failure.
    const int flags = ::fcntl(source.get(), F_GETFL);
    ::fcntl(source.get(), F_SETFL, flags & ~O_NONBLOCK);

    const QString assets = folder(*document);
    const std::optional<QString> copied = createIn(assets, name, [&](int fd) {
        QByteArray buffer(1 << 16, Qt::Uninitialized);
        qint64 total = 0;
        for (;;) {
            const ssize_t got = ::read(source.get(), buffer.data(), size_t(buffer.size()));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return false;
            if (got == 0)
                return true;
            // The earlier check saw the size at one moment. Counting the bytes again stops a file
            // that keeps growing, and answering false makes `createIn` remove the partial copy.
            total += got;
            if (total > (picture ? maxPictureBytes : maxFileBytes))
                return false; // grew while being copied
            if (!Files::writeFully(fd, QByteArray::fromRawData(buffer.constData(), qsizetype(got))))
                return false;
        }
    });
    if (!copied)
        return std::nullopt;
    // The link holds just the folder's name and the copy's, such as "Essay.assets/Photo-2.png", so
    // it still holds when document and folder move together.
    return MarkdownFileLink::markdown(Paths::lastPathComponent(assets) + u'/' + *copied, baseName(*copied));
}

std::optional<QString> markdown(const QByteArray &png, const std::optional<QString> &document, const QDateTime &now)
{
    if (!document)
        return std::nullopt;
    if (!isAcceptablePicture(png.size(), pixelsOf(png, std::nullopt)))
        return std::nullopt;
    // The stamp is exact to the second; a second paste within it finds the name taken and is saved
    // with "-2" before ".png".
    const QString name = QStringLiteral("pasted-") + now.toString(QStringLiteral("yyyy-MM-dd-HHmmss")) + QStringLiteral(".png");
    const QString assets = folder(*document);
    const std::optional<QString> saved = createIn(assets, name, [&](int fd) { return Files::writeFully(fd, png); });
    if (!saved)
        return std::nullopt;
    return MarkdownFileLink::markdown(Paths::lastPathComponent(assets) + u'/' + *saved, QStringLiteral("Pasted image"));
}

}
