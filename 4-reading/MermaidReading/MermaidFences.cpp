#include "MermaidReading/MermaidFences.h"

#include "MarkdownSyntax/MarkdownDiagramSyntax.h"
#include "MermaidReading/Mermaid.h"
#include "MermaidReading/MermaidSVG.h"
#include "Platform/Files.h"
#include "Platform/TextTrim.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace MermaidFences {

namespace {

// The line as the fence tests see it: one trailing "\r" belongs to the line end.
QStringView fenceView(QStringView line)
{
    if (line.endsWith(u'\r'))
        line.chop(1);
    return trimmedView(line, TrimSet::whitespace);
}

bool consistsOf(QStringView text, QChar c)
{
    for (const QChar unit : text) {
        if (unit != c)
            return false;
    }
    return true;
}

// A folder descriptor, open only while the folder is a real folder of this user that nobody
// else may enter.
class PrivateFolder
{
public:
    explicit PrivateFolder(const QString &path)
    {
        const QByteArray native = QFile::encodeName(path);
        m_fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info;
        if (m_fd >= 0
            && (::fstat(m_fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()
                || (info.st_mode & 077) != 0)) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~PrivateFolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;

    bool isOpen() const { return m_fd >= 0; }

    bool write(const QString &name, const QByteArray &bytes) const
    {
        const QByteArray native = QFile::encodeName(name);
        const int fd = ::openat(m_fd, native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                                0600);
        if (fd < 0)
            return false;
        const bool complete = Files::writeFully(fd, bytes);
        const bool closed = ::close(fd) == 0;
        if (!complete || !closed) {
            ::unlinkat(m_fd, native.constData(), 0);
            return false;
        }
        return true;
    }

private:
    int m_fd = -1;
};

} // namespace

QString replace(QStringView text, const Transform &transform)
{
    if (!text.contains(u"mermaid", Qt::CaseInsensitive))
        return text.toString();
    const QList<QStringView> lines = text.split(u'\n');
    QStringList output;
    int replaced = 0;
    qsizetype i = 0;
    while (i < lines.size()) {
        const QStringView opening = fenceView(lines[i]);
        QChar fence;
        if (opening.startsWith(u"```"))
            fence = u'`';
        else if (opening.startsWith(u"~~~"))
            fence = u'~';
        if (fence.isNull()) {
            output.append(lines[i].toString());
            ++i;
            continue;
        }
        qsizetype run = 0;
        while (run < opening.size() && opening[run] == fence)
            ++run;
        const QStringView info = opening.mid(run);

        std::optional<qsizetype> closing;
        for (qsizetype j = i + 1; j < lines.size(); ++j) {
            const QStringView candidate = fenceView(lines[j]);
            if (candidate.size() >= run && consistsOf(candidate, fence)) {
                closing = j;
                break;
            }
        }
        if (closing && MarkdownDiagramSyntax::isMermaid(info)) {
            QStringList body;
            for (qsizetype k = i + 1; k < *closing; ++k)
                body.append(lines[k].toString());
            if (const auto replacement = transform(body.join(u'\n'), replaced)) {
                output.append(*replacement);
                ++replaced;
                i = *closing + 1;
                continue;
            }
        }
        // Copied whole: the lines of a block are never taken for fences themselves.
        const qsizetype last = closing.value_or(lines.size() - 1);
        for (qsizetype k = i; k <= last; ++k)
            output.append(lines[k].toString());
        i = last + 1;
    }
    return output.join(u'\n');
}

QString placeholderStem(QStringView base, QStringView text)
{
    // Letters drawn after the text was written: no text, nor what Markdown makes of it, can
    // have spelled them. Drawn again in the unlikely case the text holds them.
    QString stem;
    do {
        stem = base.toString();
        for (int i = 0; i < 16; ++i)
            stem += QChar(char16_t(u'A' + QRandomGenerator::system()->bounded(26)));
    } while (text.contains(stem));
    return stem;
}

Figure figure(const MermaidStyle &style, const QString &figureClass)
{
    return [style, figureClass](const QString &source) -> std::optional<QString> {
        const auto scene = Mermaid::scene(source, style);
        if (!scene)
            return std::nullopt;
        return u"<figure class=\""_qs + MermaidSVG::escaped(figureClass) + u"\">"_qs + scene->svg(style) + u"</figure>"_qs;
    };
}

std::pair<QString, QHash<QString, QString>> tokenised(QStringView markdown, const Figure &figure)
{
    QHash<QString, QString> figures;
    QString stem;
    const QString markup = replace(markdown, [&](const QString &body, int replaced) -> std::optional<QString> {
        std::optional<QString> drawn = figure(body);
        if (!drawn)
            return std::nullopt;
        if (stem.isEmpty())
            stem = placeholderStem(u"MERMAIDDIAGRAM", markdown);
        const QString token = stem + QString::number(replaced) + u'X';
        figures.insert(u"<p>"_qs + token + u"</p>"_qs, std::move(*drawn));
        // Blank lines keep the placeholder a paragraph of its own even when text touches the fence.
        return u'\n' + token + u'\n';
    });
    return {markup, figures};
}

QString substitute(const QHash<QString, QString> &figures, QStringView html)
{
    if (figures.isEmpty())
        return html.toString();
    // Every key is "<p>" + the stem + a number + "X</p>": one pass finds each paragraph that
    // starts with the stem and looks its key up.
    QStringView opening = QStringView(figures.cbegin().key()).chopped(5); // "<p>" and the stem
    while (!opening.isEmpty() && opening.back().isDigit())
        opening.chop(1);
    QString result;
    result.reserve(html.size());
    qsizetype copied = 0;
    for (qsizetype at = html.indexOf(opening); at >= 0; at = html.indexOf(opening, at + 1)) {
        qsizetype end = at + opening.size();
        while (end < html.size() && html[end].isDigit())
            ++end;
        if (!html.sliced(end).startsWith(u"X</p>"))
            continue;
        end += 5;
        const auto figure = figures.constFind(html.sliced(at, end - at).toString());
        if (figure == figures.cend())
            continue;
        result += html.sliced(copied, at - copied);
        result += *figure;
        copied = end;
        at = end - 1;
    }
    result += html.sliced(copied);
    return result;
}

QString pictures(QStringView markdown, const QString &folder, const MermaidStyle &style)
{
    if (!markdown.contains(u"mermaid", Qt::CaseInsensitive))
        return markdown.toString();
    const PrivateFolder target(folder);
    if (!target.isOpen())
        return markdown.toString();
    return replace(markdown, [&](const QString &body, int replaced) -> std::optional<QString> {
        const auto scene = Mermaid::scene(body, style);
        if (!scene)
            return std::nullopt;
        const auto png = scene->png(style, 3);
        if (!png)
            return std::nullopt;
        const QString name = u"mermaid-diagram-"_qs + QString::number(replaced) + u".png"_qs;
        if (!target.write(name, *png))
            return std::nullopt;
        // Blank lines keep each picture a block of its own when text or another fence touches it.
        return u"\n![]("_qs + name + u")\n"_qs;
    });
}

} // namespace MermaidFences
