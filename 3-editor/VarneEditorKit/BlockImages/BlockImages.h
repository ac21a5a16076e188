#pragma once

#include "VarneEditorKit/BlockImages/BlockImageSource.h"

#include "MarkdownSyntax/MarkdownMathSyntax.h"

#include "Platform/Regex.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

class AttributeStore;
class EditorTextEdit;

// Math formulas, Mermaid fences, note embeds and pictures alone in their paragraph shown as pictures in place of their hidden source:
// the source is flagged hidden and the picture sits on the span's last character (varneBlockImage,
// with varneBlockImageSource beside it), where the layout reserves its width and draws it. The
// pictures come from the callbacks; nothing is rendered here.
namespace BlockImages {

using MathRenderer = std::function<std::optional<QImage>(const QString &latex, bool display)>;
using DiagramRenderer = std::function<std::optional<QImage>(const QString &source)>;
using EmbedRenderer = std::function<std::optional<QImage>(const QString &target)>;
using PictureRenderer = std::function<std::optional<QImage>(const QString &path)>;

// A Markdown picture that is alone in its paragraph: its whole "![…](…)" text and its path as
// written.
struct Picture {
    TextRange span;
    QString path;
};

// What the markings found in the last long line they were asked about, kept while the text
// stays the same (its storage is held, so the same data is the same text) and reset by the
// caller when the renderers may answer otherwise. A long line styled part by part is then read
// once, not once per part; each part marks only the pictures that reach into it.
struct LongLine {
    QString text;
    TextRange line{TextRange::notFound, 0}; // one line: no line break before its end
    std::optional<QList<MarkdownMathSyntax::Span>> math;
    // What the line's formulas ask of its paragraph: taller lines, centred for a display one.
    std::optional<double> mathLineHeight;
    bool displayMath = false;
    bool oneParagraph = true; // no paragraph break before its end, when it has formulas
    std::optional<QList<Regex::Match>> embeds;

    void reset() { *this = LongLine(); }
};

// Each scans the whole text, or the whole lines of `region` (a stretch of whole blocks, or part
// of a long line); `source` is the storage's text. Math and embeds inside a code block stay
// text, and so does a Mermaid fence that lies inside another fence.
void markMath(AttributeStore &storage, const QString &source, const MathRenderer &render,
              std::optional<TextRange> region = {}, LongLine *longLine = nullptr);
void markDiagrams(AttributeStore &storage, const QString &source, const DiagramRenderer &render,
                  std::optional<TextRange> region = {}, LongLine *longLine = nullptr);
void markEmbeds(AttributeStore &storage, const QString &source, const EmbedRenderer &render,
                std::optional<TextRange> region = {}, LongLine *longLine = nullptr);

// Shows each picture the parse found alone in its paragraph as a block picture, hiding its text.
void markPictures(AttributeStore &storage, const QString &source, const PictureRenderer &render,
                  const QList<Picture> &pictures);

// The source of the picture whose anchor character is at `location`, in the text's offsets.
std::optional<BlockImageSource> sourceAt(const AttributeStore &storage, qsizetype location);

// The source of the picture under a point in the editor's viewport coordinates, or none.
std::optional<BlockImageSource> hit(QPointF point, const EditorTextEdit &editor);

// A note embed drawn as a card: the title, then up to eight lines of the note's visible text.
QImage embedCard(const QString &title, const QString &body, double width, const QFont &font,
                 const QColor &ink, const QColor &quiet, const QColor &fill);

// A picture's size in points (device-independent pixels).
QSizeF pointSize(const QImage &image);

} // namespace BlockImages
