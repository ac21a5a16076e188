/*
 * Classifies a path by its extension alone and derives from that kind what a board card shows for
 * it. One static table, indexed by the enum value, feeds the lookup, the symbol and the label,
 * while the text helpers work purely on strings. Only openableFile asks the file system: it
 * expands the path, resolves links and then tests the result.
 */
#include "VarneNotes/Links/CanvasFileKind.h"

#include "Platform/Paths.h"
#include "Platform/TextCompare.h"

#include <QFileInfo>

#include <array>
#include <initializer_list>

namespace {

struct Entry {
    CanvasFileKind::Case kind;
    const char16_t *symbol;
    const char16_t *label;
    std::initializer_list<const char16_t *> extensions;
};

// The order of the rows must match the order of CanvasFileKind::Case, because symbol() and label()
// index the table by the enum value. A new kind needs its row at the same position and a larger
// array size.
const std::array<Entry, 12> &table()
{
    static const std::array<Entry, 12> entries{{
        {CanvasFileKind::markdown, u"doc.text", u"Markdown", {u"md", u"markdown", u"mdown", u"mkd"}},
        {CanvasFileKind::richText, u"doc.richtext", u"Document", {u"doc", u"docx", u"rtf", u"rtfd", u"odt", u"pages"}},
        {CanvasFileKind::spreadsheet, u"tablecells", u"Spreadsheet", {u"xls", u"xlsx", u"csv", u"tsv", u"numbers", u"ods"}},
        {CanvasFileKind::presentation, u"rectangle.on.rectangle", u"Presentation", {u"ppt", u"pptx", u"key", u"odp"}},
        {CanvasFileKind::pdf, u"doc.richtext", u"PDF", {u"pdf"}},
        {CanvasFileKind::image, u"photo", u"Image",
         {u"png", u"jpg", u"jpeg", u"gif", u"heic", u"heif", u"webp", u"tiff", u"tif", u"bmp", u"svg"}},
        {CanvasFileKind::video, u"film", u"Video", {u"mp4", u"mov", u"m4v", u"avi", u"mkv", u"webm"}},
        {CanvasFileKind::audio, u"music.note", u"Audio", {u"mp3", u"m4a", u"wav", u"aiff", u"aif", u"flac", u"aac"}},
        {CanvasFileKind::archive, u"archivebox", u"Archive", {u"zip", u"gz", u"tgz", u"bz2", u"7z", u"rar", u"dmg"}},
        {CanvasFileKind::code, u"chevron.left.forwardslash.chevron.right", u"Code",
         {u"swift", u"js", u"ts", u"tsx", u"jsx", u"py", u"rb", u"go", u"rs", u"c", u"h", u"cpp", u"hpp", u"m", u"mm",
          u"java", u"kt", u"sh", u"json", u"yaml", u"yml", u"toml", u"html", u"css", u"xml"}},
        {CanvasFileKind::plain, u"doc.text", u"Plain text", {u"txt", u"text", u"log"}},
        {CanvasFileKind::other, u"doc", u"File", {}},
    }};
    return entries;
}

bool isAbsolute(const QString &path)
{
    return path.startsWith(u'/') || path.startsWith(u'~');
}

} // namespace

// Comparison is on the lowercased extension, so "A.PDF" gives pdf. A path without an extension, or
// with one that no row lists, ends as other.
CanvasFileKind CanvasFileKind::of(const QString &path)
{
    const QString extension = TextCompare::lowercased(Paths::pathExtension(path));
    if (!extension.isEmpty()) {
        for (const Entry &entry : table()) {
            for (const char16_t *candidate : entry.extensions) {
                if (extension == QStringView(candidate))
                    return entry.kind;
            }
        }
    }
    return other;
}

QString CanvasFileKind::symbol() const
{
    return QString::fromUtf16(table()[m_case].symbol);
}

QString CanvasFileKind::label() const
{
    return QString::fromUtf16(table()[m_case].label);
}

// A relative name without an extension also counts as a file path, since of() answers other for
// it: "a.md" gives false, while "a" and "/a.md" give true.
bool CanvasFileKind::isFilePath(const QString &path)
{
    return isAbsolute(path) || of(path) != markdown;
}

QString CanvasFileKind::cardBody(const QString &path, bool found, bool compact)
{
    const QString label = of(path).label();
    if (!found)
        return label + (compact ? u"\nNot where the board expects it"_qs : u"\n\nThis file is no longer where the board expects it."_qs);
    const QString folder = Paths::deletingLastPathComponent(path);
    // An empty folder means a relative path with no directory part, hence the vault itself. So
    // "docs/a.pdf" reads "PDF in docs" and "a.pdf" reads "PDF in the vault".
    const QString place = folder.isEmpty() ? u"the vault"_qs : folder == u"/" ? u"/"_qs : Paths::lastPathComponent(folder);
    return label + u" in "_qs + place + (compact ? QString() : u"\n\nDouble-click to open"_qs);
}

QString CanvasFileKind::displayPath(const QString &path, const std::optional<QString> &home)
{
    if (!isAbsolute(path))
        return path;
    // An empty home or "/" is passed over, as it would otherwise shorten unrelated absolute paths.
    if (home && !home->isEmpty() && *home != u"/") {
        if (path == *home)
            return u"~"_qs;
        // The added slash keeps a sibling folder whose name merely begins with the home folder's
        // name from matching.
        if (path.startsWith(*home + u'/'))
            return u"~"_qs + path.mid(home->size());
    }
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    if (pieces.size() >= 2 && pieces[0] == u"Users") {
        const qsizetype users = path.indexOf(u"/Users/"_qs);
        // The 7 is the length of "/Users/": for "/Users/ab/x.pdf" the cut falls at 0 + 7 + 2 = 9,
        // which leaves "~/x.pdf".
        if (users >= 0)
            return u"~"_qs + path.mid(users + 7 + pieces[1].size());
    }
    return path;
}

std::optional<QString> CanvasFileKind::openableFile(const QString &path, const QString &vaultRoot, const QString &home)
{
    if (path.isEmpty())
        return std::nullopt;
    QString full;
    // Dropping only the tilde keeps the slash that joins the rest to home; a lone "~" becomes home
    // itself.
    if (path == u"~" || path.startsWith(u"~/"_qs))
        full = home + path.mid(1);
    else if (path.startsWith(u'/'))
        full = path;
    else if (path.startsWith(u'~'))
        return std::nullopt; // another user's "~name"
    else
        full = vaultRoot + u'/' + path;
    const QFileInfo info(full);
    // canonicalFilePath() resolves symbolic links and "..", and is empty when the file does not
    // exist. The tests below must use this result, so that they judge the real target and not a
    // link's name.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    const QFileInfo target(canonical);
    if (!target.isFile() || target.isExecutable() || canonical.endsWith(u".desktop"_qs, Qt::CaseInsensitive))
        return std::nullopt;
    // A relative path stays inside the vault, links resolved.
    if (!path.startsWith(u'/') && !path.startsWith(u'~')) {
        const QString root = QFileInfo(vaultRoot).canonicalFilePath();
        // The slash after the root makes the match end at a folder boundary: with root "/v",
        // "/v2/a.pdf" is refused.
        if (root.isEmpty() || !canonical.startsWith(root + u'/'))
            return std::nullopt;
    }
    return canonical;
}
