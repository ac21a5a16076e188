#pragma once

#include "MarkdownReading/ProtectedMath.h"
#include "MermaidReading/MermaidFences.h"
#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A Markdown text as one self-contained HTML page: diagrams drawn as inline figures, formulas
// typeset, pictures as the page allows, one inline stylesheet and a policy that forbids scripts
// and loads nothing but the pictures' own origins. The HTML export, the preview program and the
// notes library's note page each configure it.
namespace MarkdownHTMLPage {

// How a Markdown text becomes the page's body.
struct Body {
    // The figure of each diagram; a fence it draws nothing for stays as it is.
    MermaidFences::Figure diagram;
    int headingLevelOffset = 0;
    // The callouts' tints: for a light or a dark page, or both for a page that follows the system.
    std::optional<bool> darkCallouts;
    // A picture's address and alternative text as written (formulas in them given back).
    std::function<MarkdownHTMLRenderer::ImageOutput(const QString &address, const QString &alt)> picture;
    // A formula's markup; none writes its source escaped.
    std::function<std::optional<QString>(const ProtectedMath::Entry &)> formula;
};

// The rendered body: diagrams first, then math kept whole through the Markdown step; the
// formulas go in before the figures, so text inside a diagram's SVG is never taken for math.
QString body(const QString &markdown, const Body &body);

// Each formula typeset into an embedded picture of one size and colour.
std::function<std::optional<QString>(const ProtectedMath::Entry &)> typeset(double fontSize, const QColor &colour);

enum class Layout {
    // Each element of the head on a line of its own, with the page's language and viewport.
    lines,
    // The head on one line and the stylesheet's rules on lines of their own; the title escaped as
    // text, its quotes as they are.
    compact,
};

struct Page {
    QString title; // plain text
    QString stylesheet;
    QString body; // HTML
    // The web origins pictures are loaded from; none but embedded pictures without them.
    QStringList pictureOrigins = {};
    Layout layout = Layout::lines;
};

QString html(const Page &page);

} // namespace MarkdownHTMLPage
