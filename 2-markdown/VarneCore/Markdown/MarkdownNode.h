#pragma once

#include "Platform/TextRange.h"

#include <QList>
#include <QString>

#include <iosfwd>
#include <memory>
#include <optional>

// The one document tree of the system. A node is a plain value: copies are
// cheap (strings and the children list are implicitly shared, copy-on-write),
// so a cached tree can be handed out by value in O(1). No node knows its parent.
//
// Ranges are UTF-16 offsets into the exact text that was parsed.
class MarkdownNode
{
public:
    // What a node is. The first thirteen carry data (see Kind's accessors).
    enum class Type : quint8 {
        list,                  // ordered, start, tight
        taskItem,              // checked
        codeBlock,             // info; the code is the literal
        heading,               // level
        link,                  // url, title; link text in the children
        image,                 // url, title; alternative text in the children
        table,                 // columns, alignments
        tableRow,              // isHeader
        wikilink,              // target, display, heading, isEmbed
        tag,                   // name (without "#")
        callout,               // calloutKind, title, folded
        query,                 // source
        unknown,               // typeName (the parser's type name)
        document,
        blockQuote,
        item,
        htmlBlock,
        customBlock,
        paragraph,
        thematicBreak,
        footnoteDefinition,
        text,
        softBreak,
        lineBreak,
        code,
        htmlInline,
        customInline,
        emphasis,
        strong,
        strikethrough,
        footnoteReference,
        tableCell,
        highlight,
        definitionList,
        definitionTerm,
        definitionDescription,
    };

    enum class TableAlignment : quint8 { none, left, center, right };

    // The node's type with its data. Equal when the type and every data value
    // are equal. Data accessors answer the default ("" / 0 / false / empty /
    // nullopt) for types that do not carry that value.
    class Kind
    {
    public:
        // Implicit, for the types without data: MarkdownNode::Type::paragraph.
        Kind(Type type = Type::document) : m_type(type) {}

        static Kind makeList(bool ordered, int start, bool tight);
        static Kind makeTaskItem(bool checked);
        static Kind makeCodeBlock(const QString &info);
        static Kind makeHeading(int level);
        static Kind makeLink(const QString &url, const QString &title);
        static Kind makeImage(const QString &url, const QString &title);
        static Kind makeTable(int columns, const QList<TableAlignment> &alignments);
        static Kind makeTableRow(bool isHeader);
        static Kind makeWikilink(const QString &target, const QString &display,
                                 const QString &heading, bool isEmbed);
        static Kind makeTag(const QString &name);
        static Kind makeCallout(const QString &kind, const QString &title,
                                std::optional<bool> folded);
        static Kind makeQuery(const QString &source);
        static Kind makeUnknown(const QString &typeName);

        Type type() const { return m_type; }
        bool is(Type type) const { return m_type == type; }

        // list
        bool ordered() const;
        int start() const;
        bool tight() const;
        // taskItem
        bool checked() const;
        // codeBlock
        const QString &info() const;
        // heading
        int level() const;
        // link, image
        const QString &url() const;
        // link, image, callout
        const QString &title() const;
        // table
        int columns() const;
        const QList<TableAlignment> &alignments() const;
        // tableRow
        bool isHeader() const;
        // wikilink
        const QString &target() const;
        const QString &display() const;
        const QString &heading() const;
        bool isEmbed() const;
        // tag
        const QString &name() const;
        // callout (the callout's own kind word, e.g. "warning")
        const QString &calloutKind() const;
        std::optional<bool> folded() const;
        // query
        const QString &source() const;
        // unknown
        const QString &typeName() const;

        bool operator==(const Kind &other) const;

        // Debug form, e.g. heading(level: 2), tag(name: "x").
        QString description() const;

    private:
        struct Payload;
        Kind(Type type, std::shared_ptr<const Payload> payload)
            : m_type(type), m_payload(std::move(payload)) {}
        const Payload *payload() const { return m_payload.get(); }

        Type m_type;
        std::shared_ptr<const Payload> m_payload;
    };

    using Children = QList<MarkdownNode>;

    MarkdownNode() = default;
    MarkdownNode(Kind kind, QString literal, TextRange range, Children children = {})
        : kind(std::move(kind)), literal(std::move(literal)), range(range),
          children(std::move(children)) {}

    Kind kind;
    QString literal;   // the node's own text where the parser gives one; empty otherwise
    TextRange range;
    Children children;

    Type type() const { return kind.type(); }
    bool is(Type type) const { return kind.type() == type; }

    // From the first child's location to the last child's end; nullopt without
    // children or when that end lies before the first child's location.
    std::optional<TextRange> innerRange() const;

    // Pre-order, depth first: this node, then each child's subtree in order.
    template <typename Body>
    void forEachNode(Body &&body) const
    {
        body(*this);
        for (const MarkdownNode &child : children)
            child.forEachNode(body);
    }

    // This node and all descendants in forEachNode order.
    QList<MarkdownNode> flattened() const;

    // The subtree with every location moved by offset.
    MarkdownNode shifted(qsizetype offset) const;

    // The readable text of the subtree (tags as "#name", breaks as " ",
    // wiki links as their display).
    QString plainText() const;

    // The subtree one node a line, depth first: the kind's description indented two spaces a
    // level, [location, length], and the literal quoted (escapes as in C) when there is one.
    QString outline() const;

    bool operator==(const MarkdownNode &other) const;

    static QString typeName(Type type);
};

// gtest printing.
void PrintTo(const MarkdownNode &node, std::ostream *os);
void PrintTo(const MarkdownNode::Kind &kind, std::ostream *os);
void PrintTo(MarkdownNode::Type type, std::ostream *os);
