#include "tolm-preview/TolmPreviewProvider.h"

#include "MarkdownReading/ProtectedMath.h"
#include "MathReading/MarkdownMath.h"
#include "MermaidReading/Mermaid.h"
#include "VarneCore/Markdown/TableAlignmentStyle.h"
#include "MermaidReading/MermaidFences.h"
#include "MermaidReading/MermaidStyle.h"
#include "Platform/Paths.h"
#include "VarneCore/Editing/ProseExclusions.h"
#include "VarneCore/Markdown/CalloutPalette.h"
#include "VarneCore/Markdown/HighlightColour.h"
#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"
#include "VarneCore/Support/TextFileEncoding.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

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

const MermaidStyle &lightStyle()
{
    static const MermaidStyle style{rgb(42, 36, 24), rgb(110, 100, 80), rgb(247, 241, 229), rgb(138, 90, 59), 13};
    return style;
}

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
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(systemReason(errno));
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(systemReason(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(S_ISDIR(info.st_mode) ? systemReason(EISDIR) : QStringLiteral("Not a regular file"));
    }
    QByteArray bytes;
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
    const bool more = filled > limit;
    if (more)
        bytes.truncate(qsizetype(limit));
    return std::make_pair(bytes, more);
}

QString escapedTitle(QString title)
{
    title.replace(u'&', QStringLiteral("&amp;"));
    title.replace(u'<', QStringLiteral("&lt;"));
    title.replace(u'>', QStringLiteral("&gt;"));
    return title;
}

} // namespace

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
        if (auto decoded = TextFileEncoding::decode(bytes.first(bytes.size() - drop)))
            return std::move(decoded->text);
    }
    return QString::fromLatin1(bytes);
}

QString TolmPreviewProvider::html(const QString &markdown, const QString &name)
{
    return page(renderedBody(markdown), Paths::deletingPathExtension(name));
}

QString TolmPreviewProvider::renderedBody(const QString &markdown)
{
    const QString body = bodyWithoutFrontmatter(markdown);
    QHash<QString, QString> figures;
    int number = 0;
    QString stem;
    const QString replaced = replaceMermaidFences(body, [&](const QString &source) -> std::optional<QString> {
        const auto light = Mermaid::scene(source, lightStyle());
        if (!light)
            return std::nullopt;
        const auto dark = Mermaid::scene(source, darkStyle());
        if (!dark)
            return std::nullopt;
        if (stem.isEmpty())
            stem = MermaidFences::placeholderStem(u"TOLMQLDIAGRAM", body);
        const QString token = stem + QString::number(number++) + u'X';
        figures.insert(QStringLiteral("<p>") + token + QStringLiteral("</p>"),
                       QStringLiteral("<figure class=\"diagram\"><div class=\"light\">") + light->svg(lightStyle())
                           + QStringLiteral("</div><div class=\"dark\">") + dark->svg(darkStyle())
                           + QStringLiteral("</div></figure>"));
        // Blank lines around it make the placeholder a paragraph of its own even when the fence
        // interrupts a paragraph, so it is always swapped back.
        return u'\n' + token + u'\n';
    });

    MarkdownHTMLRenderer renderer(true, true, false);
    renderer.headingLevelOffset = 0;
    renderer.imagePolicy = [](const QString &, const QString &) { return MarkdownHTMLRenderer::ImageOutput::altTextOnly(); };
    CalloutPalette::tint(renderer, std::nullopt);
    // Formulas are taken out before Markdown reads the text, as in every other view, and come back
    // typeset for each colour scheme.
    const ProtectedMath math = ProtectedMath::protect(replaced);
    const QString rendered = renderer.render(math.tree());
    const QString typeset = math.html(rendered, [](const ProtectedMath::Entry &entry) -> std::optional<QString> {
        const MarkdownMathSyntax::Span &span = entry.span;
        const auto light = MarkdownMath::element(span.latex, span.isDisplay, 15, QColor(0x2A, 0x24, 0x18), entry.apart);
        const auto dark = MarkdownMath::element(span.latex, span.isDisplay, 15, QColor(0xED, 0xED, 0xE8), entry.apart);
        if (!light || !dark)
            return std::nullopt;
        return u"<span class=\"math-light\">"_qs + *light + u"</span><span class=\"math-dark\">"_qs + *dark
               + u"</span>"_qs;
    });
    return MermaidFences::substitute(figures, typeset);
}

QString TolmPreviewProvider::bodyWithoutFrontmatter(const QString &text)
{
    const std::optional<TextRange> frontmatter = ProseExclusions::frontmatterRange(text);
    return frontmatter ? text.sliced(std::min(frontmatter->end(), text.size())) : text;
}

QString TolmPreviewProvider::replaceMermaidFences(QStringView text,
                                                  const std::function<std::optional<QString>(const QString &)> &replacement)
{
    return MermaidFences::replace(text, [&](const QString &body, int) { return replacement(body); });
}

QString TolmPreviewProvider::page(const QString &body, const QString &title)
{
    QStringList lines;
    lines << QStringLiteral("<!DOCTYPE html>")
          // No script, nothing fetched from elsewhere: only inline styles and embedded pictures.
          << QStringLiteral("<html><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" content=\"")
                 + MarkdownHTMLRenderer::securityPolicy() + QStringLiteral("\">")
          << QStringLiteral("<title>") + escapedTitle(title) + QStringLiteral("</title>")
          << QStringLiteral("<style>")
          << QStringLiteral(":root { color-scheme: light dark; }")
          << QStringLiteral("body {")
          << QStringLiteral("  font: 15px/1.62 -apple-system, BlinkMacSystemFont, \"Helvetica Neue\", sans-serif;")
          << QStringLiteral("  margin: 0; padding: 36px 28px 48px;")
          << QStringLiteral("  color: #2A2418; background: #F7F1E5;")
          << QStringLiteral("  -webkit-font-smoothing: antialiased;")
          << QStringLiteral("}")
          << QStringLiteral("article { max-width: 34em; margin: 0 auto; }")
          << QStringLiteral("h1, h2, h3, h4 { font-weight: 600; line-height: 1.25; margin: 1.4em 0 .45em; }")
          << QStringLiteral("h1 { font-size: 1.8em; } h2 { font-size: 1.4em; } h3 { font-size: 1.15em; }")
          << QStringLiteral("p, ul, ol, blockquote, pre, table { margin: 0 0 .9em; }")
          << QStringLiteral("a { color: #8A5A3B; text-decoration: none; }")
          << QStringLiteral("code { font: .88em/1.5 ui-monospace, SFMono-Regular, Menlo, monospace;")
          << QStringLiteral("       background: #E2D9C466; padding: .12em .32em; border-radius: 4px; }")
          << QStringLiteral("pre { background: #E2D9C466; padding: 12px 14px; border-radius: 6px; overflow-x: auto; }")
          << QStringLiteral("pre code { background: none; padding: 0; }")
          << QStringLiteral("blockquote { border-left: 3px solid #B08A64; margin-left: 0; padding-left: 14px; color: #6E6450; }")
          << QStringLiteral("table { border-collapse: collapse; }")
          << QStringLiteral("th, td { border-bottom: 1px solid #6E645033; padding: 5px 9px; text-align: left; }")
          << QStringLiteral("th { font-weight: 600; }")
          << TableAlignmentStyle::rules()
          << QStringLiteral("hr { border: 0; border-top: 1px solid #6E645044; margin: 1.8em 0; }")
          << QStringLiteral("img { max-width: 100%; height: auto; }")
          << HighlightColour::css(HighlightColour::yellow, false, u"#F1D98A")
          << QStringLiteral("figure.diagram { margin: .5em 0 1em; overflow-x: auto; }")
          << QStringLiteral("figure.diagram svg { display: block; max-width: 100%; height: auto; }")
          << QStringLiteral(".dark { display: none; }")
          << QStringLiteral(".math-dark { display: none; }")
          << QStringLiteral("sup.footnote-ref { line-height: 0; }")
          << QStringLiteral("section.footnotes { font-size: .88em; }")
          << CalloutPalette::stylesheet()
          << QStringLiteral("@media (prefers-color-scheme: dark) {")
          << QStringLiteral("  ") + CalloutPalette::darkRules()
          << QStringLiteral("  body { color: #EDEDE8; background: #111111; }")
          << QStringLiteral("  a { color: #9DB6D6; }")
          << QStringLiteral("  code, pre { background: #222222; }")
          << QStringLiteral("  blockquote { border-color: #4E4E4C; color: #8E8E88; }")
          << QStringLiteral("  th, td { border-color: #8E8E8833; }")
          << QStringLiteral("  hr { border-color: #8E8E8844; }")
          << QStringLiteral("  .light { display: none; } .dark { display: block; }")
          << QStringLiteral("  .math-light { display: none; } .math-dark { display: inline; }")
          << QStringLiteral("}")
          << QStringLiteral("</style></head><body><article>")
          << body
          << QStringLiteral("</article></body></html>");
    return lines.join(u'\n');
}
