#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>
#include <variant>

// Text with runs of inline presentation (emphasis, code, …) and link addresses.
struct CardAttributedText {
    enum Intent : quint8 { emphasized = 1, stronglyEmphasized = 2, code = 4, strikethrough = 8 };
    struct Run {
        qsizetype length = 0;
        quint8 intent = 0;
        QString link; // empty: no link
        bool operator==(const Run &) const = default;
    };
    QString text;
    QList<Run> runs; // covering `text` in order

    void append(const QString &piece, quint8 intent = 0, const QString &link = {});
    void append(const CardAttributedText &other);
    bool operator==(const CardAttributedText &) const = default;
};

// The Markdown of a board's text card as display text: block markers turned into bullets and
// boxes, wiki links into "varne-note:" links, bare web addresses into links; plain, attributed,
// split into a title and the rest, or cut to a short preview.
namespace CanvasCardMarkdown {

inline constexpr QStringView noteScheme = u"varne-note:";

struct NoteLink {
    QString name;
    bool operator==(const NoteLink &) const = default;
};
struct WebLink {
    QUrl url;
    bool operator==(const WebLink &) const = default;
};
using Link = std::variant<NoteLink, WebLink>;

struct Line {
    CardAttributedText text;
    bool heading = false;
    bool operator==(const Line &) const = default;
};

QList<Line> lines(const QString &card);
QString plain(const QString &card);
CardAttributedText attributed(const QString &card);
std::pair<QString, QString> split(const QString &card);
QString preview(const QString &title, const QString &body, int maxLines);
// A note link's name or a web address; none for any other scheme. The name is only a name:
// hosts resolve it through the note index, never as a path.
std::optional<Link> link(const QString &address);

} // namespace CanvasCardMarkdown
