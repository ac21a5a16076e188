/*
 * Builds a complete HTML page from a note's title, properties and Markdown body. html sets up the
 * callbacks for diagrams, pictures and formulas, has the body rendered with them, then puts the
 * title and the property list in front and adds the stylesheet. For each picture the callback
 * resolves the address to a local file, reads it and embeds its bytes as a data URI; if either
 * step fails, the alternative text stands in. One read cache is shared by all pictures of a call.
 */
#include "MarkdownReading/NoteHTMLDocument.h"

#include "MarkdownReading/EmbeddedPicture.h"
#include "MarkdownReading/MarkdownHTMLPage.h"
#include "MarkdownReading/MarkdownRenderer.h"

#include "VarneCore/Markdown/TableAlignmentStyle.h"
#include "MermaidReading/MermaidStyle.h"
#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "VarneCore/Markdown/CalloutPalette.h"
#include "VarneCore/Markdown/HighlightColour.h"
#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"

#include <QFileInfo>
#include <QStringList>

namespace NoteHTMLDocument {

namespace {

// The title heading and the property list are put together by hand in this code, so their text has
// to pass through here before it is joined to markup. The rendered body is already HTML and must
// not.
QString escaped(const QString &text)
{
    return MarkdownHTMLRenderer::escapeHTML(text);
}

QString renderProperties(const QMap<QString, QString> &properties)
{
    // A note without properties gets no list at all, rather than an empty element that would still
    // take up its margin.
    if (properties.isEmpty())
        return {};
    // QMap orders its keys by UTF-16 code units, which for these texts is code-point order.
    QString entries;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        entries += u"<div><dt>"_qs + escaped(it.key()) + u"</dt><dd>"_qs + escaped(it.value()) + u"</dd></div>"_qs;
    return u"<dl class=\"properties\">"_qs + entries + u"</dl>"_qs;
}

// The picture rule: an embedded source with the size the alternative text asks for, or none.
MarkdownHTMLRenderer::ImageOutput picture(const QString &address, const QString &alt, const QString &noteFolder,
                                          const std::optional<QString> &vaultRoot, EmbeddedPicture::ReadOnce &files)
{
    // The last bar counts: "Chart|300" and "300" both reach the size grammar as "|300". The bar is
    // put back in front because splitSize looks for one; only the size it returns is used here.
    const qsizetype bar = alt.lastIndexOf(u'|');
    // The size grammar reads what follows a bar.
    const MarkdownRenderer::EmbedSize size =
        MarkdownRenderer::splitSize(u'|' + (bar >= 0 ? alt.mid(bar + 1) : alt)).second;
    // No file comes back for a web address, for a missing file or for one outside the boundary.
    // The page then shows the alternative text and holds no reference to the address.
    const std::optional<QString> file = resolveImage(address, noteFolder, vaultRoot);
    if (!file)
        return MarkdownHTMLRenderer::ImageOutput::altTextOnly();
    // A file that resolved can still fail to read, so this is a separate case with the same
    // fallback.
    const std::optional<EmbeddedPicture::File> read = files.read(*file);
    if (!read)
        return MarkdownHTMLRenderer::ImageOutput::altTextOnly();
    // The media type comes from the file name, not from the bytes: "photo.PNG" is embedded as
    // image/png.
    return MarkdownHTMLRenderer::ImageOutput::makeSource(
        EmbeddedPicture::dataURI(read->bytes, mimeType(Paths::pathExtension(*file).toLower())), size.width,
        size.height);
}

} // namespace

std::optional<QString> resolveImage(const QString &path, const QString &noteFolder,
                                    const std::optional<QString> &vaultRoot)
{
    // Web addresses are turned away before any path is built from them; otherwise they would be
    // appended to the folders like a file name.
    if (path.startsWith(u"http://") || path.startsWith(u"https://"))
        return std::nullopt;
    // "my%20photo.png" is looked up as "my photo.png". An address that does not decode is used as
    // it is written.
    const QString decoded = Files::percentDecodedStrict(path).value_or(path);
    // The order decides which file wins when the same name exists in several places: beside the
    // note first, then the vault root, then its attachments folder.
    QStringList candidates{Paths::appendingPathComponent(noteFolder, decoded)};
    if (vaultRoot) {
        candidates << Paths::appendingPathComponent(*vaultRoot, decoded)
                   << Paths::appendingPathComponent(Paths::appendingPathComponent(*vaultRoot, u"attachments"), decoded);
    }
    // Links resolved, a picture stays inside the vault (or the note's folder, for a note in
    // none): "../" or a link cannot reach the rest of the disk.
    const QString boundary = Files::realPath(vaultRoot.value_or(noteFolder));
    for (const QString &candidate : candidates) {
        if (!QFileInfo::exists(candidate))
            continue;
        // Both sides are compared with links resolved. Comparing the plain paths would let a link
        // inside the vault lead out, and would turn away pictures of a vault that is itself
        // reached through a link.
        const QString real = Files::realPath(candidate);
        // An empty path on either side counts as outside. A candidate that fails does not end the
        // search, and the later folders still get their turn. The path returned is the candidate,
        // not its resolved form, so the extension read from it is that of the name in the vault.
        if (!boundary.isEmpty() && !real.isEmpty() && Files::isInside(real, boundary))
            return candidate;
    }
    return std::nullopt;
}

QString mimeType(const QString &extension)
{
    static const QHash<QString, QString> types{
        {u"png"_qs, u"image/png"_qs},   {u"gif"_qs, u"image/gif"_qs},   {u"svg"_qs, u"image/svg+xml"_qs},
        {u"webp"_qs, u"image/webp"_qs}, {u"heic"_qs, u"image/heic"_qs},
    };
    // "jpg" and "jpeg" are not in the table and get their type from this default, as does any
    // other extension it lacks.
    return types.value(extension.toLower(), u"image/jpeg"_qs);
}

// The order of the rules matters, since at equal specificity the later one wins. The table
// alignment rules follow the general "th, td" rule with its left alignment, the dark block follows
// the light colours it replaces, and the print block comes last so that its white page and black
// text hold even when the reader prefers dark.
QString stylesheet()
{
    // Read once, so the light and the dark rule of one page are made from the same highlight
    // colour even if the setting changes.
    const HighlightColour chosen = HighlightColour::current();
    // The two media blocks are opened and closed by entries of their own. A rule added between
    // "@media" and its "}" applies only under that condition, and a lost brace would change the
    // meaning of everything after it.
    QStringList rules{
        u":root { color-scheme: light dark; }"_qs,
        u"body { margin: 0; padding: 48px 24px 96px; background: #ffffff; color: #1d1d1f; font: 16px/1.62 -apple-system, BlinkMacSystemFont, \"SF Pro Text\", \"Helvetica Neue\", sans-serif; -webkit-font-smoothing: antialiased; }"_qs,
        u"article { max-width: 700px; margin: 0 auto; }"_qs,
        u".note-title { font-size: 2rem; font-weight: 600; letter-spacing: -0.01em; margin: 0 0 1.4rem; }"_qs,
        u"h1, h2, h3, h4, h5, h6 { font-weight: 600; line-height: 1.3; margin: 2rem 0 0.6rem; }"_qs,
        u"h2 { font-size: 1.45rem; }"_qs,
        u"h3 { font-size: 1.2rem; }"_qs,
        u"h4 { font-size: 1.05rem; }"_qs,
        u"p { margin: 0 0 1rem; }"_qs,
        u"ul { margin: 0 0 1rem; padding-left: 1.3rem; }"_qs,
        u"li { margin: 0.2rem 0; }"_qs,
        u"hr { border: 0; border-top: 1px solid rgba(0,0,0,0.12); margin: 2rem 0; }"_qs,
        u"a { color: #567195; text-decoration: none; }"_qs,
        u"code { font: 0.88em/1.5 ui-monospace, SFMono-Regular, Menlo, monospace; background: rgba(0,0,0,0.055); padding: 0.12em 0.35em; border-radius: 4px; }"_qs,
        u"pre { background: rgba(0,0,0,0.045); padding: 14px 16px; border-radius: 8px; overflow-x: auto; margin: 0 0 1rem; }"_qs,
        u"pre code { background: none; padding: 0; }"_qs,
        u".tok-comment { color: #7c7c84; font-style: italic; }"_qs,
        u".tok-string { color: #2a7d3f; }"_qs,
        u".tok-number { color: #a3641a; }"_qs,
        u".tok-keyword { color: #7a3fa3; }"_qs,
        u".tok-type { color: #1f6f78; }"_qs,
        HighlightColour::css(chosen, false, u"rgba(86, 113, 149, 0.22)"),
        u"del { color: #8a8172; }"_qs,
        u"img { max-width: 100%; height: auto; border-radius: 6px; margin: 0.5rem 0; }"_qs,
        u"sup.footnote-ref { line-height: 0; }"_qs,
        u"section.footnotes { font-size: 0.88em; }"_qs,
        u".wikilink { color: #567195; border-bottom: 1px solid rgba(86,113,149,0.3); }"_qs,
        u".tag { color: #567195; background: rgba(86,113,149,0.1); padding: 0.1em 0.45em; border-radius: 999px; font-size: 0.85em; }"_qs,
        u".callout { border-left: 3px solid #567195; background: rgba(86,113,149,0.08); padding: 10px 14px; border-radius: 0 8px 8px 0; margin: 0 0 1rem; }"_qs,
        u".callout-title { font-weight: 600; display: block; margin-bottom: 0.3rem; }"_qs,
        u".callout p { margin: 0 0 0.5rem; }"_qs,
        u".callout p:last-child { margin-bottom: 0; }"_qs,
        u"blockquote { margin: 0 0 1rem; padding: 2px 0 2px 16px; border-left: 3px solid rgba(0,0,0,0.14); color: rgba(0,0,0,0.62); font-style: italic; }"_qs,
        u"blockquote p:last-child { margin-bottom: 0; }"_qs,
        u"table { border-collapse: collapse; margin: 0 0 1.2rem; width: 100%; font-size: 0.95em; }"_qs,
        u"th, td { padding: 7px 12px; text-align: left; vertical-align: top; }"_qs,
        u"th { font-weight: 600; border-bottom: 1.5px solid rgba(0,0,0,0.22); }"_qs,
        TableAlignmentStyle::rules().join(u'\n'),
        u"td { border-bottom: 1px solid rgba(0,0,0,0.08); }"_qs,
        u".properties { margin: 0 0 1.6rem; font-size: 0.9rem; }"_qs,
        u".properties div { display: flex; gap: 10px; padding: 3px 0; }"_qs,
        u".properties dt { min-width: 120px; color: rgba(0,0,0,0.5); }"_qs,
        u"@media (prefers-color-scheme: dark) {"_qs,
        u"  body { background: #1e1e1e; color: #e8e8ea; }"_qs,
        u"  code, pre { background: rgba(255,255,255,0.07); }"_qs,
        u"  hr { border-color: rgba(255,255,255,0.14); }"_qs,
        u"  a, .wikilink, .tag { color: #889DBA; }"_qs,
        u"  .tok-comment { color: #9b9ba3; }"_qs,
        u"  .tok-string { color: #7ec98f; }"_qs,
        u"  .tok-number { color: #e0a45e; }"_qs,
        u"  .tok-keyword { color: #c496e3; }"_qs,
        u"  .tok-type { color: #6fc7d1; }"_qs,
        u"  .properties dt { color: rgba(255,255,255,0.5); }"_qs,
        u"  blockquote { border-left-color: rgba(255,255,255,0.18); color: rgba(255,255,255,0.62); }"_qs,
        u"  th { border-bottom-color: rgba(255,255,255,0.3); }"_qs,
        u"  td { border-bottom-color: rgba(255,255,255,0.12); }"_qs,
        CalloutPalette::darkRules(),
        HighlightColour::css(chosen, true, u"rgba(137, 157, 186, 0.28)"),
        u"}"_qs,
        u"@media print {"_qs,
        u"  body { padding: 0; background: #fff; color: #000; }"_qs,
        u"  article { max-width: none; }"_qs,
        u"  h1, h2, h3, h4 { break-after: avoid; }"_qs,
        u"  pre, img, .callout { break-inside: avoid; }"_qs,
        u"}"_qs,
    };
    return rules.join(u'\n');
}

QString html(const QString &title, const QMap<QString, QString> &frontmatter, const QString &body,
             const QString &noteFolder, const std::optional<QString> &vaultRoot)
{
    MarkdownHTMLPage::Body config;
    config.diagram = MermaidFences::figure(MermaidStyle::print(), u"varne-diagram"_qs);
    // The note's title takes the page's h1, so headings in the body move down a level and a "#"
    // heading becomes an h2.
    config.headingLevelOffset = 1;
    // A picture named many times is read and decoded once.
    EmbeddedPicture::ReadOnce files;
    // The callback holds references to the cache and to this function's parameters, so the
    // configuration must not be kept after this call returns.
    config.picture = [&](const QString &address, const QString &alt) {
        return picture(address, alt, noteFolder, vaultRoot, files);
    };
    // Size and colour go with the stylesheet's light theme: its body text is 16px, and these
    // fractions come within a step of its #1d1d1f.
    config.formula = MarkdownHTMLPage::typeset(16, QColor::fromRgbF(0.11f, 0.11f, 0.12f, 1));
    // All callbacks have to be set before this call, as it is what renders the body with them.
    const QString rendered = MarkdownHTMLPage::body(body, config);
    return MarkdownHTMLPage::html({.title = title,
                                   .stylesheet = stylesheet(),
                                   .body = u"<h1 class=\"note-title\">"_qs + escaped(title) + u"</h1>\n"_qs
                                           + renderProperties(frontmatter) + u"\n"_qs + rendered});
}

} // namespace NoteHTMLDocument
