#pragma once

#include "VarneEditorKit/Styling/HeadingStyle.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "VarneCore/Markdown/HighlightColour.h"
#include "VarneCore/Markdown/MarkdownNode.h"

#include "Themes/Appearance.h"
#include "Themes/Color.h"

#include "Platform/TextRange.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class AttributeStore;
namespace BlockImages {
struct LongLine;
}

// The look a host gives a named highlight ("==text=={.name}").
struct NamedHighlightLook {
    QColor color;
    int underlineStyle = 0; // an underline style mask; 0: none
    bool operator==(const NamedHighlightLook &) const = default;
};

// The look a host gives a named text style (a highlight with a name suffix).
struct NamedTextStyleLook {
    QFont font;
    double tracking = 0; // kerning
    std::optional<QColor> color;
    bool operator==(const NamedTextStyleLook &) const = default;
};

// The first styling pass of the editor: fonts, colours, paragraph styles and the custom text
// attributes that show a parsed Markdown tree as a styled page with its markers hidden. It only
// adds attributes; the caller resets the restyled range before and runs the later passes after.
namespace MarkdownHighlighter {

// Marker colours by prominence.
struct Tiers {
    QColor secondary;  // quiet text: comments, quotes, checked tasks, strike-through, table header rule
    QColor tertiary;   // the faintest markers: hashes, quote markers, anchors, rules
    QColor quaternary; // fills: code backgrounds, table lines

    // The platform's secondary, tertiary and quaternary label colours.
    static Tiers system();
    bool operator==(const Tiers &) const = default;
};

// Fields in the order of the memberwise initialiser, so designated initialisers read naturally.
struct Options {
    // True: markers, setext underlines, thematic breaks, empty headings and trailing block anchors
    // are hidden, tables become grids and block pictures are made.
    bool renderMarkdown = true;
    // True: links, wiki links and tags carry a link attribute.
    bool linkAttributesAreSafe = false;
    // True: the link attribute is only `true`, and a link's address is styled again when asked
    // (`linkAt`). A long text holds tens of thousands of addresses, each of which would make
    // attribute sets of its own.
    bool linkAddressesOnDemand = false;
    QColor accent;
    Tiers tiers = Tiers::system();
    // Heading sizes and spacings when not following the body family; spacings before always.
    HeadingStyle heading = HeadingStyle::standard();
    QFont bodyFont;
    // True: the base family is the body font's, and heading sizes and line spacing follow its size.
    bool followsBodyFamily = false;
    // A link's destination text to the link attribute's address.
    std::function<std::optional<QUrl>(const QString &)> link;
    std::function<bool(const QString &)> wikiIsResolved;
    bool wikiLinkMarks = false;
    bool solidLinkMarks = false;
    std::function<std::optional<NamedHighlightLook>(const QString &)> namedHighlight;
    std::function<std::optional<NamedTextStyleLook>(const QString &)> namedTextStyle;
    // Only used to defer a setext heading whose underline the caret stands on, and to show a
    // break backslash the caret stands right after (the writer is still typing it).
    std::optional<qsizetype> caret;
    // Told the underline line's range (with its line ending) when a setext heading is deferred.
    std::function<void(TextRange)> onSetextDeferral;
    // True: every font that is not monospaced is the body face at the wanted size.
    bool typesetInBodyFace = false;
    // Marks wiki links whose target does not resolve.
    std::function<bool(const QString &)> wikilinkResolves;
    // Colour of link text; absent: the accent.
    std::optional<QColor> linkInk;
    // With renderMarkdown: tables are laid out as grids within this width.
    std::optional<double> tableWidthLimit;
    // With renderMarkdown: math blocks, embed lines and Mermaid fences become pictures. An absent
    // callback leaves its kind as text.
    std::function<std::optional<QImage>(const QString &latex, bool display)> mathImage;
    std::function<std::optional<QImage>(const QString &target)> embedImage;
    std::function<std::optional<QImage>(const QString &source)> diagramImage;
    // With renderMarkdown: a Markdown picture alone in its paragraph, by its path as written.
    std::function<std::optional<QImage>(const QString &path)> pictureImage;
    // What the pictures' markings keep of a long line between passes over its parts, when the
    // host keeps it (and resets it when the callbacks may answer otherwise).
    BlockImages::LongLine *longLine = nullptr;
    // Colour of a highlight without a colour mark.
    std::optional<HighlightColour> highlightColour;
    // The appearance the text is drawn in, which picks the light or dark highlight washes;
    // absent: the application's.
    std::optional<Appearance> appearance;
};

inline const QString &wavyUnderlineKey = TextAttributeKey::wavyUnderline;
inline constexpr double highlightWashAlpha = 0.22;

enum class FontDesign { standard, serif };

// Styles the tree into `storage`. `source` is the storage's text; node ranges index it.
void apply(const MarkdownNode &root, AttributeStore &storage, const QString &source, const Options &options);

// The link attribute `apply` gives the character at `location` with link addresses kept: the
// address of a link styled with `linkAddressesOnDemand`. Invalid where there is no link.
// `root` may cover only the blocks around the location.
QVariant linkAt(const MarkdownNode &root, const QString &source, Options options, qsizetype location);

// Serif when the font's family name contains "Serif".
FontDesign design(const QFont &font);

// The wash of a highlight colour, light and dark; none for a colour without a wash.
std::optional<Color> highlightWash(HighlightColour colour);

} // namespace MarkdownHighlighter
