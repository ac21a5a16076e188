/*
 * Turns a Markdown file, or Markdown text handed in directly, into one HTML page for a preview.
 * For a file, the bytes are read up to a limit, decoded to text, rendered to a body and wrapped in
 * a page with the stylesheet; text handed in joins at the rendering step. Diagrams and formulas
 * are put into the page in a light and a dark version, and the stylesheet's media query picks
 * which one shows. The C++ colours and the CSS class names therefore have to agree with the
 * stylesheet at the end.
 */
#include "tolm-preview/TolmPreviewProvider.h"

#include "MarkdownReading/MarkdownHTMLPage.h"
#include "MathReading/MarkdownMath.h"
#include "MermaidReading/Mermaid.h"
#include "VarneCore/Markdown/TableAlignmentStyle.h"
#include "MermaidReading/MermaidStyle.h"
#include "Platform/Paths.h"
#include "VarneCore/Editing/ProseExclusions.h"
#include "VarneCore/Markdown/CalloutPalette.h"
#include "VarneCore/Markdown/HighlightColour.h"
#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"
#include "VarneCore/Support/TextFileEncoding.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <expected>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

MermaidColour rgb(int r, int g, int b)
{
    return {r / 255.0, g / 255.0, b / 255.0, 1};
}

// These are the stylesheet's light colours in decimal: 42, 36, 24 is the text's #2A2418 and 247,
// 241, 229 the background's #F7F1E5. Change both places together, or diagrams stop matching the
// page.
const MermaidStyle &lightStyle()
{
    static const MermaidStyle style{rgb(42, 36, 24), rgb(110, 100, 80), rgb(247, 241, 229), rgb(138, 90, 59), 13};
    return style;
}

// Counterpart of lightStyle for the rules in the dark media query: 237, 237, 232 is #EDEDE8 and
// 17, 17, 17 is #111111.
const MermaidStyle &darkStyle()
{
    static const MermaidStyle style{rgb(237, 237, 232), rgb(142, 142, 136), rgb(17, 17, 17), rgb(157, 182, 214), 13};
    return style;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The beginning of a regular file (links followed), at most `limit` bytes, and whether more
// follows; or why it cannot be read. Anything but a regular file is not read, so a FIFO never
// blocks the preview.
std::expected<std::pair<QByteArray, bool>, QString> readBeginning(const QString &path, qint64 limit)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so the type check below
    // is reached. O_NOCTTY keeps a terminal device from becoming the controlling terminal.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(systemReason(errno));
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return std::unexpected(systemReason(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        // A directory can be opened read-only, so it gets this far and is given the system's own
        // wording for EISDIR.
        return std::unexpected(S_ISDIR(info.st_mode) ? systemReason(EISDIR) : QStringLiteral("Not a regular file"));
    }
    QByteArray bytes;
    // One byte more than expected: for a 10-byte file the buffer holds 11, so the read that
    // returns 0 confirms the end without growing it. For a file over the limit, the extra byte is
    // what proves that more follows.
    bytes.resize(qsizetype(std::min<qint64>(info.st_size, limit) + 1));
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return std::unexpected(systemReason(error));
        }
        if (n == 0)
            break;
        filled += n;
        // The file may have grown since fstat: look one byte past the limit at most.
        if (filled == bytes.size() && filled <= limit)
            bytes.resize(std::min<qsizetype>(limit + 1, bytes.size() * 2));
    }
    ::close(fd);
    bytes.resize(filled);
    // The buffer never exceeds limit + 1 bytes, so this is true just when that last byte was
    // filled; it is then cut off again.
    const bool more = filled > limit;
    if (more)
        bytes.truncate(qsizetype(limit));
    return std::make_pair(bytes, more);
}

} // namespace

// A failed read still yields a page: the error is set, the Markdown stays empty and the title
// comes from the path. The note is added after rendering because it is HTML already, and its "20
// MB" is fixed text that must follow maxFileBytes.
TolmPreviewReply TolmPreviewProvider::providePreview(const QString &path)
{
    TolmPreviewReply reply;
    const QString name = Paths::lastPathComponent(path);
    reply.title = Paths::deletingPathExtension(name);
    QString markdown;
    QString note;
    if (const auto read = readBeginning(path, maxFileBytes)) {
        markdown = decodedText(read->first, read->second);
        if (read->second)
            note = QStringLiteral("\n<p><em>This preview shows the first 20 MB of the file.</em></p>");
    } else {
        reply.error = read.error();
    }
    reply.data = page(renderedBody(markdown) + note, reply.title).toUtf8();
    return reply;
}

QString TolmPreviewProvider::decodedText(const QByteArray &bytes, bool cut)
{
    // A cut file may end inside a character: up to three bytes of it go.
    for (qsizetype drop = 0; drop <= (cut ? 3 : 0) && drop <= bytes.size(); ++drop) {
        // With a cut after two of the three bytes of "€", dropping 2 leaves whole characters
        // again. An uncut file gets a single try with all its bytes.
        if (auto decoded = TextFileEncoding::decode(bytes.first(bytes.size() - drop)))
            return std::move(decoded->text);
    }
    // Latin-1 maps every byte to a character, so undecodable bytes still give some text.
    return QString::fromLatin1(bytes);
}

// The same page as providePreview makes, without reading a file; the name serves just for the
// title, minus its extension.
QString TolmPreviewProvider::html(const QString &markdown, const QString &name)
{
    return page(renderedBody(markdown), Paths::deletingPathExtension(name));
}

QString TolmPreviewProvider::renderedBody(const QString &markdown)
{
    MarkdownHTMLPage::Body body;
    // Each diagram drawn twice; the page's colour scheme shows one.
    body.diagram = [](const QString &source) -> std::optional<QString> {
        const auto light = Mermaid::scene(source, lightStyle());
        if (!light)
            return std::nullopt;
        // Both versions must succeed: with one missing, the figure would be blank in that colour
        // scheme.
        const auto dark = Mermaid::scene(source, darkStyle());
        if (!dark)
            return std::nullopt;
        return u"<figure class=\"diagram\"><div class=\"light\">"_qs + light->svg(lightStyle())
               + u"</div><div class=\"dark\">"_qs + dark->svg(darkStyle()) + u"</div></figure>"_qs;
    };
    // Both arguments are ignored, so pictures are shown by their alternative text.
    body.picture = [](const QString &, const QString &) { return MarkdownHTMLRenderer::ImageOutput::altTextOnly(); };
    // Formulas come back typeset for each colour scheme.
    body.formula = [](const ProtectedMath::Entry &entry) -> std::optional<QString> {
        const MarkdownMathSyntax::Span &span = entry.span;
        // Size 15 and the two colours repeat the body's font size and text colours in the
        // stylesheet, so formulas blend into the line.
        const auto light = MarkdownMath::element(span.latex, span.isDisplay, 15, QColor(0x2A, 0x24, 0x18), entry.apart);
        const auto dark = MarkdownMath::element(span.latex, span.isDisplay, 15, QColor(0xED, 0xED, 0xE8), entry.apart);
        if (!light || !dark)
            return std::nullopt;
        return u"<span class=\"math-light\">"_qs + *light + u"</span><span class=\"math-dark\">"_qs + *dark
               + u"</span>"_qs;
    };
    // Front matter is taken off first, so it isn't rendered as part of the text.
    return MarkdownHTMLPage::body(ProseExclusions::withoutFrontmatter(markdown), body);
}

QString TolmPreviewProvider::page(const QString &body, const QString &title)
{
    // No script, nothing fetched from elsewhere: only inline styles and embedded pictures.
    return MarkdownHTMLPage::html({.title = title, .stylesheet = stylesheet(), .body = body,
                                   .layout = MarkdownHTMLPage::Layout::compact});
}

// Order matters: the dark rules have the same specificity as the light ones they replace, so the
// media query has to come after them. "pre code" is more specific than "code, pre" and keeps its
// clear background in the dark too. Dark diagrams are shown as blocks, dark formulas inline, since
// they sit within sentences.
QString TolmPreviewProvider::stylesheet()
{
    const QStringList rules{
        u":root { color-scheme: light dark; }"_qs,
        u"body {"_qs,
        u"  font: 15px/1.62 -apple-system, BlinkMacSystemFont, \"Helvetica Neue\", sans-serif;"_qs,
        u"  margin: 0; padding: 36px 28px 48px;"_qs,
        u"  color: #2A2418; background: #F7F1E5;"_qs,
        u"  -webkit-font-smoothing: antialiased;"_qs,
        u"}"_qs,
        u"article { max-width: 34em; margin: 0 auto; }"_qs,
        u"h1, h2, h3, h4 { font-weight: 600; line-height: 1.25; margin: 1.4em 0 .45em; }"_qs,
        u"h1 { font-size: 1.8em; } h2 { font-size: 1.4em; } h3 { font-size: 1.15em; }"_qs,
        u"p, ul, ol, blockquote, pre, table { margin: 0 0 .9em; }"_qs,
        u"a { color: #8A5A3B; text-decoration: none; }"_qs,
        u"code { font: .88em/1.5 ui-monospace, SFMono-Regular, Menlo, monospace;"_qs,
        u"       background: #E2D9C466; padding: .12em .32em; border-radius: 4px; }"_qs,
        u"pre { background: #E2D9C466; padding: 12px 14px; border-radius: 6px; overflow-x: auto; }"_qs,
        u"pre code { background: none; padding: 0; }"_qs,
        u"blockquote { border-left: 3px solid #B08A64; margin-left: 0; padding-left: 14px; color: #6E6450; }"_qs,
        u"table { border-collapse: collapse; }"_qs,
        u"th, td { border-bottom: 1px solid #6E645033; padding: 5px 9px; text-align: left; }"_qs,
        u"th { font-weight: 600; }"_qs,
        TableAlignmentStyle::rules().join(u'\n'),
        u"hr { border: 0; border-top: 1px solid #6E645044; margin: 1.8em 0; }"_qs,
        u"img { max-width: 100%; height: auto; }"_qs,
        HighlightColour::css(HighlightColour::yellow, false, u"#F1D98A"),
        u"figure.diagram { margin: .5em 0 1em; overflow-x: auto; }"_qs,
        u"figure.diagram svg { display: block; max-width: 100%; height: auto; }"_qs,
        u".dark { display: none; }"_qs,
        u".math-dark { display: none; }"_qs,
        u"sup.footnote-ref { line-height: 0; }"_qs,
        u"section.footnotes { font-size: .88em; }"_qs,
        CalloutPalette::stylesheet(),
        u"@media (prefers-color-scheme: dark) {"_qs,
        u"  "_qs + CalloutPalette::darkRules(),
        u"  body { color: #EDEDE8; background: #111111; }"_qs,
        u"  a { color: #9DB6D6; }"_qs,
        u"  code, pre { background: #222222; }"_qs,
        u"  blockquote { border-color: #4E4E4C; color: #8E8E88; }"_qs,
        u"  th, td { border-color: #8E8E8833; }"_qs,
        u"  hr { border-color: #8E8E8844; }"_qs,
        u"  .light { display: none; } .dark { display: block; }"_qs,
        u"  .math-light { display: none; } .math-dark { display: inline; }"_qs,
        u"}"_qs,
    };
    return rules.join(u'\n');
}
