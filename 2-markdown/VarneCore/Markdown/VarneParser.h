#pragma once

#include "Platform/TextRange.h"
#include "VarneCore/Markdown/FrontmatterCodec.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <iosfwd>
#include <optional>

// The notes layer's reading of a note's text without a document tree: wiki
// links and embeds, tags, headings, and front matter split and joined.
namespace VarneParser {

inline constexpr QStringView tagPatternSource = u"(?<=^|\\s)#([\\p{L}0-9_][\\p{L}0-9_/-]*)";
inline constexpr QStringView tagPatternBody = u"(?<=^|\\s)#[\\p{L}0-9_][\\p{L}0-9_/-]*";
inline constexpr QStringView imagePatternSource = u"!\\[([^\\]\\n]*)\\]\\(([^)\\n]+)\\)|!\\[\\[([^\\]\\n]+)\\]\\]";

// One wiki link or embed: [[target]], [[target|display]], [[target#heading]] or ![[target]].
struct LinkNode {
    enum class Kind : quint8 { wikilink, aliasedLink, anchoredLink, embed };
    Kind kind = Kind::wikilink;
    QString target;  // trimmed
    QString display; // aliasedLink only
    QString heading; // anchoredLink only
    TextRange range; // the whole link, brackets and "!" included

    static LinkNode wikilink(QString target, TextRange range) { return {Kind::wikilink, std::move(target), {}, {}, range}; }
    static LinkNode aliasedLink(QString target, QString display, TextRange range)
    {
        return {Kind::aliasedLink, std::move(target), std::move(display), {}, range};
    }
    static LinkNode anchoredLink(QString target, QString heading, TextRange range)
    {
        return {Kind::anchoredLink, std::move(target), {}, std::move(heading), range};
    }
    static LinkNode embed(QString target, TextRange range) { return {Kind::embed, std::move(target), {}, {}, range}; }

    qsizetype rangeLowerBound(QStringView) const { return range.location; }
    // Both non-empty and each starting before the other ends.
    bool overlaps(TextRange other) const;

    bool operator==(const LinkNode &) const = default;
};

struct Heading {
    int level = 1;
    QString title;
    bool operator==(const Heading &) const = default;
};

FrontmatterCodec::SplitResult parseFrontmatter(QStringView text);
std::pair<QMap<QString, QString>, QString> splitFrontmatter(QStringView text);
QString combineFrontmatter(const QMap<QString, QString> &values, const std::optional<QString> &raw, QStringView body);
QString combineFrontmatter(const QMap<QString, QString> &values, QStringView body);

// One shape of wiki link, as its pattern reads it (the classes run over line ends):
//   embed     !\[\[([^\]|#]+)\]\]
//   anchored  (?<!!)\[\[([^\]|#]+)#([^\]|]+)\]\]
//   aliased   (?<!!)\[\[([^\]|#]+)\|([^\]]+)\]\]
//   plain     (?<!!)\[\[([^\]|#]+)\]\]
enum class WikiLinkShape : quint8 { embed, anchored, aliased, plain };

struct WikiLinkMatch {
    TextRange range;
    TextRange target;
    TextRange second; // the heading or the display text; empty for embed and plain
    bool operator==(const WikiLinkMatch &) const = default;
};

// Every match of the shape's pattern, each search going on after the previous match, in time
// linear in the text.
QList<WikiLinkMatch> wikiLinkMatches(QStringView text, WikiLinkShape shape);

QList<LinkNode> findLinks(QStringView text);
QStringList findTags(QStringView text);
QStringList noteTags(const std::optional<QString> &frontmatterTags, QStringView body);
bool isTagName(QStringView name);
QString renameTag(QStringView from, QStringView to, QStringView text);
QList<Heading> findHeadings(const QString &text);

} // namespace VarneParser

void PrintTo(const VarneParser::LinkNode &link, std::ostream *os);
