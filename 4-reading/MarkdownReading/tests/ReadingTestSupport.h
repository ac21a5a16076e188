/*
 * Turns blocks into plain text, so that a test can compare a whole placement with one string.
 * describeBlock appends the lines for one block and calls itself for the children of quotes,
 * details and indented blocks, two spaces deeper each time. The two describe overloads join those
 * lines with newlines; the one for placed blocks also puts id, location and anchors before each
 * top-level block. Tests compare the result character by character, so a change to the format here
 * means changing their expected strings too.
 */
#pragma once

#include "MarkdownReading/MarkdownRenderer.h"

#include <QStringList>

#include <string>

// One line per block, nested blocks indented, to compare placements at a glance.
inline void describeBlock(const MarkdownRenderer::Block &block, const QString &indent, QStringList &out)
{
    using namespace MarkdownRenderer;
    // The cast gives null unless the block holds that type, so at most one branch runs, and a kind
    // without a branch adds no line. Optional values stay visible: a missing image size or PDF
    // page prints as a dash, and a callout with no open state prints as fixed.
    if (const auto *b = block.as<Block::Heading>())
        out << indent + QStringLiteral("heading %1: %2").arg(b->level).arg(b->text.text());
    else if (const auto *b = block.as<Block::Paragraph>())
        out << indent + QStringLiteral("paragraph: ") + b->text.text();
    else if (const auto *b = block.as<Block::ListItem>())
        out << indent + QStringLiteral("listItem %1: %2").arg(b->indent).arg(b->text.text());
    else if (const auto *b = block.as<Block::OrderedItem>())
        out << indent + QStringLiteral("orderedItem %1 #%2: %3").arg(b->indent).arg(b->number).arg(b->text.text());
    else if (const auto *b = block.as<Block::Task>())
        out << indent + QStringLiteral("task %1 %2 line %3: %4")
                            .arg(b->indent)
                            .arg(b->done ? u"done" : u"open")
                            .arg(b->line)
                            .arg(b->text.text());
    else if (const auto *b = block.as<Block::CodeBlock>())
        out << indent + QStringLiteral("code [%1]: %2").arg(b->language, b->code);
    else if (const auto *b = block.as<Callout>())
        out << indent + QStringLiteral("callout %1 \"%2\" %3: %4")
                            .arg(b->kind.rawValue(), b->title,
                                 b->openByDefault ? (*b->openByDefault ? u"open" : u"closed") : u"fixed",
                                 b->body.text());
    else if (const auto *b = block.as<Block::Quote>()) {
        // A quote has no text of its own, so its line is the bare word and the content follows
        // below it, as in a quote line and then an indented paragraph line.
        out << indent + QStringLiteral("quote");
        for (const Block &child : b->blocks)
            describeBlock(child, indent + u"  "_qs, out);
    } else if (const auto *b = block.as<MarkdownTable>())
        out << indent + QStringLiteral("table %1 / %2 rows").arg(b->header.join(u'|')).arg(b->rows.size());
    else if (block.as<NoteQuery>())
        out << indent + QStringLiteral("query");
    else if (const auto *b = block.as<Block::Image>())
        out << indent + QStringLiteral("image %1 alt \"%2\" %3x%4")
                            .arg(b->path, b->alt, b->width ? QString::number(*b->width) : u"-"_qs,
                                 b->height ? QString::number(*b->height) : u"-"_qs);
    else if (const auto *b = block.as<Block::Transclusion>())
        out << indent + QStringLiteral("transclusion %1 #%2").arg(b->target, b->anchor);
    else if (const auto *b = block.as<Block::Pdf>())
        out << indent + QStringLiteral("pdf %1 page %2").arg(b->path, b->page ? QString::number(*b->page) : u"-"_qs);
    else if (const auto *b = block.as<Block::DefinitionTerm>())
        out << indent + QStringLiteral("term: ") + b->text.text();
    else if (const auto *b = block.as<Block::DefinitionDescription>())
        out << indent + QStringLiteral("description: ") + b->text.text();
    else if (const auto *b = block.as<Details>()) {
        // The summary goes on the block's own line; the children follow even when the block is
        // closed.
        out << indent + QStringLiteral("details %1: %2").arg(b->openByDefault ? u"open" : u"closed", b->summary.text());
        for (const Block &child : b->children)
            describeBlock(child, indent + u"  "_qs, out);
    } else if (const auto *b = block.as<Block::Indented>()) {
        out << indent + QStringLiteral("indented %1").arg(b->points);
        for (const Block &child : b->blocks)
            describeBlock(child, indent + u"  "_qs, out);
    } else if (block.kind() == Block::Kind::divider)
        out << indent + QStringLiteral("divider");
}

inline std::string describe(const QList<MarkdownRenderer::Block> &blocks)
{
    QStringList out;
    for (const auto &block : blocks)
        describeBlock(block, QString(), out);
    // No newline at the end, and an empty list gives an empty string. The std::string can be
    // compared directly with a literal.
    return out.join(u'\n').toStdString();
}

inline std::string describe(const QList<MarkdownRenderer::PlacedBlock> &placed)
{
    QStringList out;
    for (const auto &p : placed) {
        // Lines are collected for each block separately, so the prefix goes on its first line only
        // and nested lines keep their plain indent.
        QStringList lines;
        describeBlock(p.block, QString(), lines);
        // Anchors keep their stored order, legacy ones marked name and the others id, as in
        // [id:a,name:b].
        QStringList anchors;
        for (const auto &a : p.anchors)
            anchors << (a.legacy ? u"name:"_qs : u"id:"_qs) + a.name;
        // This needs at least one line, so each block kind that gets placed must have a branch in
        // describeBlock. Anchors and text go in with a single arg call, so a percent sign and
        // digit in an anchor name is not taken for a placeholder. A block with id 17 at 322 reads
        // 17 @322 [id:in] details open: More.
        lines.first() = QStringLiteral("%1 @%2 %3%4")
                            .arg(p.id)
                            .arg(p.location)
                            .arg(anchors.isEmpty() ? QString() : u'[' + anchors.join(u',') + u"] "_qs, lines.first());
        out << lines;
    }
    return out.join(u'\n').toStdString();
}
