#pragma once

#include "MarkdownReading/AttributedString.h"

#include <QFont>
#include <QString>

#include <memory>
#include <optional>

class QTextDocument;

// The texts of the PDF writer's items: how each block's text is built, styled and indented, and
// how a text is measured and cut across pages. Texts are measured on a PDF device at
// `resolution` dots an inch, where one point of a font size (the application's sizes) is one
// unit; the writer draws with the same resolution, scaled to PDF points.
namespace MarkdownPDFText {

inline constexpr int resolution = 96;

// An empty text measured on the PDF device, without margins.
std::shared_ptr<QTextDocument> newDocument();

QFont systemFont(double points, QFont::Weight weight = QFont::Normal);
QFont footerFont();
double lineWidth(const QString &text, const QFont &font);

// The characters of a text, block ends as "\n".
QString characters(const QTextDocument &document);

// The text builders of one document: its math marked as written while the math hook is set.
class Builders
{
public:
    explicit Builders(bool marksMath) : m_marksMath(marksMath) {}

    std::shared_ptr<QTextDocument> title(const QString &text) const;
    std::shared_ptr<QTextDocument> heading(const AttributedString &text, int level) const;
    // Passes the math hook when it is set; a paragraph of one display formula is centred.
    std::shared_ptr<QTextDocument> body(const AttributedString &text) const;
    std::shared_ptr<QTextDocument> bulleted(const AttributedString &text, int indent, const QString &marker) const;
    std::shared_ptr<QTextDocument> monospaced(const QString &text) const;
    std::shared_ptr<QTextDocument> quoted(const AttributedString &body, const QString &title) const;

private:
    bool m_marksMath = false;
};

// Every paragraph's first-line and head indent increased by `inset` (nothing for 0 or less).
void indented(QTextDocument &document, double inset);

// The paragraph style of every paragraph: line spacing, first-line head indent and head indent
// measured from the column's left edge.
void setParagraphStyle(QTextDocument &document, double lineSpacing, double firstLineHeadIndent, double headIndent);

struct Cut {
    qsizetype visible = 0; // characters of the lines that fit
    double height = 0;     // down to the last of them
};
// The lines, from the first, that end within `room` of the text's top.
Cut cutAt(QTextDocument &document, double room);
// The text from `visible` on: its first paragraph keeps the style of the paragraph it was cut
// from, first-line indent included.
std::shared_ptr<QTextDocument> rest(const QTextDocument &document, qsizetype visible);

} // namespace MarkdownPDFText
