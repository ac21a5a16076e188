/*
 * Loads a note file into memory, answers questions about it and writes it back. load() reads the
 * bytes, decodes them and splits the text into front matter and body, remembering the encoding.
 * fileContents() joins the parts again, and save() writes them in that encoding. Paths are
 * compared after resolving symbolic links, so that a note's relative path does not depend on the
 * route by which its vault was reached.
 */
#include "VarneNotes/Vault/VarneNote.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "Platform/TextTrim.h"
#include "Platform/TextCompare.h"
#include "VarneCore/Markdown/FrontmatterCodec.h"
#include "VarneNotes/Vault/VaultLimits.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <climits>
#include <cstdlib>
#include <ostream>

namespace {

// Links resolved as far as the path exists, then standardized.
QString resolvedPath(const QString &path)
{
    const QString absolute = Paths::standardized(QFileInfo(path).absoluteFilePath());
    char buffer[PATH_MAX];
    // realpath() fails when any part of the path is missing. For a file that does not exist, the
    // links of its folder are resolved instead and the name is added back. If the folder is
    // missing too, the standardized path has to do.
    if (::realpath(QFile::encodeName(absolute).constData(), buffer))
        return QFile::decodeName(buffer);
    const QString parent = Paths::deletingLastPathComponent(absolute);
    if (parent != absolute && ::realpath(QFile::encodeName(parent).constData(), buffer))
        return Paths::appendingPathComponent(QFile::decodeName(buffer), Paths::lastPathComponent(absolute));
    return absolute;
}

} // namespace

QString VarneNote::title() const
{
    return Paths::deletingPathExtension(Paths::lastPathComponent(fileURL));
}

bool VarneNote::isCanvas() const
{
    return TextCompare::lowercased(Paths::pathExtension(fileURL)) == u"canvas";
}

QString VarneNote::indexedText() const
{
    // load() does not set the digest, and without one a board has no text to index.
    if (isCanvas())
        return canvasDigest ? canvasDigest->text : QString();
    return body;
}

std::optional<DocumentFileKind> VarneNote::documentKind() const
{
    return DocumentFileKind::fromPathExtension(Paths::pathExtension(fileURL));
}

std::expected<VarneNote, TextFileError> VarneNote::load(const QString &filePath, const QString &vaultRoot)
{
    const auto bytes = Files::readRegularFile(filePath, VaultLimits::maxFileBytes);
    if (!bytes)
        return std::unexpected(TextFileError{TextFileError::fileReadUnknown, filePath, bytes.error().message});
    auto decoded = TextFileEncoding::decode(*bytes);
    // Undecodable bytes are an error here and not a note with replaced characters, which a later
    // save would write over the original.
    if (!decoded)
        return std::unexpected(TextFileError{
            TextFileError::fileReadInapplicableStringEncoding, filePath,
            QStringLiteral("The file \u201C%1\u201D couldn\u2019t be opened because the text encoding of its "
                           "contents can\u2019t be determined.")
                .arg(Paths::lastPathComponent(filePath))});
    FrontmatterCodec::SplitResult split = FrontmatterCodec::split(decoded->text);

    VarneNote note;
    note.relativePath = relativePathOf(filePath, vaultRoot);
    note.fileURL = filePath;
    note.frontmatter = std::move(split.frontmatter.values);
    note.body = std::move(split.body);
    // The raw block is kept beside the parsed values because fileContents() needs both to put the
    // file together again.
    note.frontmatterRaw = std::move(split.frontmatter.raw);
    note.loadedModificationDate = Files::modificationDate(filePath);
    note.fileIdentity = FileIdentity::of(filePath);
    note.encoding = decoded->encoding;
    return note;
}

QString VarneNote::relativePathOf(const QString &filePath, const QString &vaultRoot)
{
    const QStringList file = Paths::pathComponents(resolvedPath(filePath));
    const QStringList root = Paths::pathComponents(resolvedPath(vaultRoot));
    // Whole components are compared, so "/vault2/a.md" does not count as inside "/vault". For
    // "/vault/sub/a.md" the rest is "sub/a.md". The size check comes first because std::equal()
    // reads as many components of the file as the root has.
    if (root.size() < file.size() && std::equal(root.begin(), root.end(), file.begin()))
        return file.mid(root.size()).join(u'/');
    // A file outside the vault, or the root itself, is known by its last component alone.
    return Paths::lastPathComponent(filePath);
}

QString VarneNote::fileContents() const
{
    return FrontmatterCodec::combine(frontmatter, frontmatterRaw, body);
}

std::expected<void, VarneNote::SaveError> VarneNote::save() const
{
    // Documents and boards are refused before anything is written, since this method can only
    // write front matter and body.
    if (isDocument() || isCanvas())
        return std::unexpected(DocumentNotWritable{Paths::lastPathComponent(fileURL)});
    if (auto written = encoding.write(fileContents(), fileURL); !written)
        return std::unexpected(written.error());
    return {};
}

QString VarneNote::describe(const SaveError &error)
{
    if (const auto *document = std::get_if<DocumentNotWritable>(&error))
        return document->description();
    // std::get() throws if the error holds another type, so a further kind of error needs its own
    // branch above.
    return std::get<TextFileError>(error).message;
}

VarneNote VarneNote::removingTag(QStringView tag) const
{
    // Works on a copy and writes nothing. Only the parsed values change in it, while its raw block
    // stays the old one.
    VarneNote copy = *this;
    const QString value = frontmatter.value(u"tags"_qs);
    // Takes "[a, b]" and "a, b" alike, since the brackets are trimmed before the split.
    const QStringView inner = trimmedOfCharacters(value, u"[] ");
    const QString unwanted = TextCompare::lowercased(tag);
    QStringList kept;
    for (QStringView piece : inner.split(u',', Qt::SkipEmptyParts)) {
        const QStringView cleaned = trimmedOfCharacters(piece, u" \"'");
        // Letter case is ignored and quotes are not carried over: removing "home" from [work,
        // "Home"] leaves [work].
        if (!cleaned.isEmpty() && TextCompare::lowercased(cleaned) != unwanted)
            kept.append(cleaned.toString());
    }
    // With no tag left the key goes too, so no empty list remains.
    if (kept.isEmpty())
        copy.frontmatter.remove(u"tags"_qs);
    else
        copy.frontmatter.insert(u"tags"_qs, u'[' + kept.join(u", "_qs) + u']');
    return copy;
}

QSet<QString> VarneNote::unrepresentablePropertyKeys() const
{
    if (!frontmatterRaw)
        return {};
    return FrontmatterCodec::unrepresentableKeys(frontmatterRaw);
}

void PrintTo(const VarneNote &note, std::ostream *os)
{
    *os << "VarneNote{" << note.relativePath.toStdString() << ", body " << note.body.size() << " units, "
        << note.encoding.rawValue().toStdString() << "}";
}
