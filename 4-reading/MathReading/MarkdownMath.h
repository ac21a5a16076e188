#pragma once

#include "MarkdownSyntax/MarkdownMathSyntax.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextFormat>

#include <memory>
#include <optional>

class QTextDocument;

// The one front to the math typesetter: a formula to a picture, a rich text or an HTML text with
// its math replaced by pictures, and the math spans of a text. Nothing is cached between calls.
namespace MarkdownMath {

struct Rendered {
    QImage image;       // the formula's size in points (device pixel ratio 2), transparent ground
    double descent = 0; // points from the baseline to the bottom of the picture
};

QList<MarkdownMathSyntax::Span> spans(QStringView text);

std::optional<Rendered> rendered(const QString &latex, double fontSize, const QColor &color, bool isDisplay);
std::optional<QImage> image(const QString &latex, double fontSize, const QColor &color, bool isDisplay);

// A character format property set by a caller that found the math spans before the text was
// changed (Markdown eats the backslashes of "\(" and "\\"): each stretch of characters
// carrying one value of it is one span as written, delimiters included.
inline constexpr int sourceProperty = QTextFormat::UserProperty + 0x6D61;

// The text with every math span that renders replaced by an inline picture that keeps the
// paragraph format found at the span; the very same document when the text has no math. The
// spans are the stretches marked with sourceProperty when there are any, else those found in
// the text.
std::shared_ptr<QTextDocument> substituting(const std::shared_ptr<QTextDocument> &text, double fontSize,
                                            const QColor &color);

// One formula typeset into an <img> of PNG data whose alternative text is the LaTeX; none when
// it does not typeset. Nothing of the LaTeX reaches the element but that escaped text. A display
// formula is a centred block when `apart`, else it stands in its line as inline math does.
std::optional<QString> element(const QString &latex, bool isDisplay, double fontSize, const QColor &color,
                               bool apart = true);

// The HTML or Markdown text with every math span that renders replaced by an <img> of PNG data.
QString html(const QString &embedding, double fontSize, const QColor &color);

// The document's characters, one per cursor position: a paragraph end is one "\n".
QString plainCharacters(const QTextDocument &document);

// Whether the math font is in one of the resource folders, decided once per process; the first
// answer of false writes one line to the log.
bool fontsAvailable();

// The check behind fontsAvailable(), over given folders (for tests): the first folder that holds
// the font decides; when none does, the line goes to the log once per checker.
class FontResources
{
public:
    explicit FontResources(QStringList folders);
    bool available();
    static QString missingLine();

private:
    QStringList m_folders;
    std::optional<bool> m_available;
};

} // namespace MarkdownMath
