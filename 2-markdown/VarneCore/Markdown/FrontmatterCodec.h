#pragma once

#include "VarneCore/Markdown/VarneFrontmatter.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <iosfwd>
#include <optional>

// A line-based subset of YAML front matter, fenced by "---" lines, read and
// written without a YAML library. Text is cut into lines at "\n" only.
//
// A block whose opening fence is "---\r" (a file with CR LF line ends) is read
// as a block too: its lines are analysed without their "\r", kept byte for byte
// when unchanged, and lines written into it end in "\r" like their neighbours.
// Without this a property edit would put a second block above the first.
namespace FrontmatterCodec {

struct FrontmatterSegment {
    std::optional<QString> key; // none for a line that belongs to no key
    QStringList lines;          // the key line and its continuation lines, unchanged
    bool crlf = false;          // the lines end in "\r" (analysed without it)

    bool operator==(const FrontmatterSegment &) const = default;
};

struct SplitResult {
    VarneFrontmatter frontmatter;
    QString body;
    bool operator==(const SplitResult &) const = default;
};

// ---- Reader

SplitResult split(QStringView text);
SplitResult split(const QString &text);
QStringList orderedKeys(const std::optional<QString> &raw);
std::optional<QStringList> segmentLines(QStringView key, const std::optional<QString> &raw);
QStringList displayOrder(const QStringList &keys, const std::optional<QString> &raw);
QSet<QString> unrepresentableKeys(const std::optional<QString> &raw);

// The lines between the fences; none when the block fails the fence tests.
std::optional<QStringList> innerLines(const std::optional<QString> &raw);
std::optional<QString> topLevelKey(QStringView line);
QList<FrontmatterSegment> segments(const QStringList &innerLines, bool crlf = false);
QStringList listItems(const FrontmatterSegment &segment);
QString foldedValue(const FrontmatterSegment &segment);

// ---- Writer

QString combine(const QMap<QString, QString> &values, const std::optional<QString> &raw, QStringView body);
QString placingSegment(const QStringList &lines, QStringView key, const std::optional<QString> &raw);
QStringList rewrite(const FrontmatterSegment &segment, QStringView value);
QString buildFreshBlock(const QMap<QString, QString> &values, QStringView body);

// ---- Nested values under keys the flat map cannot express

struct Child {
    QString key; // empty for a block-scalar line, a list item or a line without a colon
    QString value;
    bool hasDeeperContent = false;
    QStringList details;

    bool operator==(const Child &) const = default;
};

struct NestedLeaf {
    QStringList path; // top-level key first; at least two keys
    QString value;
    bool isEditable = false;

    QString dottedKey() const { return path.join(u'.'); }
    bool operator==(const NestedLeaf &) const = default;
};

struct NumberedLine {
    qsizetype index = 0; // among the raw block's lines; the opening fence is 0
    QString text;
};

struct LocatedLeaf {
    NestedLeaf leaf;
    qsizetype line = 0; // the line that declares the leaf's last key
    bool operator==(const LocatedLeaf &) const = default;
};

struct Located {
    QStringList blockLines;
    QList<LocatedLeaf> leaves;
};

QList<Child> children(QStringView key, const std::optional<QString> &raw);
QList<NestedLeaf> nestedLeaves(QStringView key, const std::optional<QString> &raw);
std::optional<QString> settingNestedValue(QStringView value, const QStringList &path, const QString &raw);
std::optional<QString> removingNested(const QStringList &path, const QString &raw);

std::optional<Located> located(QStringView key, const std::optional<QString> &raw);
std::optional<QList<LocatedLeaf>> walk(const QList<NumberedLine> &lines, const QStringList &prefix,
                                       bool crlf = false);
std::optional<qsizetype> nestedKeyColon(QStringView line);
qsizetype indentWidth(QStringView line);

} // namespace FrontmatterCodec

void PrintTo(const FrontmatterCodec::Child &child, std::ostream *os);
void PrintTo(const FrontmatterCodec::NestedLeaf &leaf, std::ostream *os);
