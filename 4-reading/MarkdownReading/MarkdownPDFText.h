#pragma once

#include "MarkdownReading/AttributedString.h"

#include <QFont>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QTextDocument;

// The texts of the PDF writer's items: how each block's text is built, styled and indented, and
// how a text is measured and cut across pages. Texts are measured on a PDF device at
// `resolution` dots an inch, where one point of a font size (the application's sizes) is one
// unit; the writer draws with the same resolution, scaled to PDF points.
namespace MarkdownPDFText {

inline constexpr int resolution = 96;

// An empty text measured on the PDF device, without margins, and not laid out until it is given
// a width (setTextWidth): the runs of a paragraph go in without a layout between them.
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

// A line of a text: its paragraph's number and its number in the paragraph, and its top.
struct Line {
    int block = 0;
    int line = 0;
    double top = 0;
};
// A text holding a word of more than this many characters breaks anywhere: Qt's line breaker
// looks for the end of the word on every line it makes of it, so each line of a long word would
// cost the rest of the word.
inline constexpr qsizetype longestUnbrokenWord = 1000;
// Sets the text to break anywhere when it holds such a word.
void breakLongWordsAnywhere(QTextDocument &document);

struct Cut {
    qsizetype visible = 0; // characters up to the end of the lines that fit
    double height = 0;     // from the first line's top down to the last of them
    int lines = 0;         // how many fit
    bool ended = false;    // no line is left
    Line next;             // the first line that does not fit
};
// The lines, from `from` on, that end within `room` of its top: a text taller than a page is
// drawn a page at a time from where the last page ended, laid out once.
Cut cutAt(const QTextDocument &document, double room, const Line &from = {});
// The lines from `from` on drawn at `at` (where `from` is put), down to `height` below it.
void draw(QPainter &painter, const QTextDocument &document, const Line &from, double height, QPointF at,
          double clipLeft, double clipWidth);

} // namespace MarkdownPDFText
