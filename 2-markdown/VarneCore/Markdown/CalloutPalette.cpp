/*
 * Turns the word of a callout into colours and supplies the CSS that goes with them. A word is
 * lower-cased and folded to a kind, the kind is looked up in a table for its light and dark tint,
 * and the tint is written as a hex colour. tint() packs this chain into callbacks for the renderer
 * options, one per appearance or a single one for a page of fixed appearance. The tables and rule
 * texts are constant, so the calls need no order.
 */
#include "VarneCore/Markdown/CalloutPalette.h"

#include "Platform/TextCompare.h"
#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"

namespace CalloutPalette {

namespace {

// Fallback of rgb(). The kind "quote" has no row in the table below, so it gets this grey in both
// appearances, and so does "cite", which folds to it.
constexpr int grey = 0x72727A;

struct TintEntry {
    const char16_t *kind;
    int light;
    int dark;
};

constexpr TintEntry tintTable[] = {
    {u"note", 0x4D6585, 0x889DBA},
    {u"abstract", 0x557094, 0x557094},
    {u"info", 0x557094, 0x557094},
    {u"todo", 0x5B6BC6, 0x5B6BC6},
    {u"question", 0x5B6BC6, 0x5B6BC6},
    {u"tip", 0x177232, 0x3FB950},
    {u"important", 0x7447C6, 0xAB7DF8},
    {u"success", 0x1E9E49, 0x1E9E49},
    {u"warning", 0x865A00, 0xD29922},
    {u"caution", 0xBC202A, 0xF85D56},
    {u"failure", 0xD83A2D, 0xD83A2D},
    {u"danger", 0xD83A2D, 0xD83A2D},
    {u"bug", 0xD83A2D, 0xD83A2D},
    {u"example", 0xC67700, 0xC67700},
};

struct Alias {
    const char16_t *name;
    const char16_t *kind;
};

constexpr Alias aliases[] = {
    {u"summary", u"abstract"}, {u"tldr", u"abstract"}, {u"hint", u"tip"},      {u"check", u"success"},
    {u"done", u"success"},     {u"help", u"question"}, {u"faq", u"question"},  {u"attention", u"warning"},
    {u"fail", u"failure"},     {u"missing", u"failure"}, {u"error", u"danger"}, {u"cite", u"quote"},
};

} // namespace

const QStringList &kinds()
{
    static const QStringList list =
        QStringLiteral("note abstract info todo tip important success question warning caution failure danger bug "
                       "example quote")
            .split(u' ');
    return list;
}

std::optional<QString> kind(QStringView name)
{
    const QString lower = TextCompare::lowercased(name);
    // Aliases come first and yield their kind, so "TLDR" becomes "tldr" and then "abstract".
    for (const Alias &alias : aliases) {
        if (lower == QStringView(alias.name))
            return QString::fromUtf16(alias.kind);
    }
    if (kinds().contains(lower))
        return lower;
    return std::nullopt;
}

Tints rgb(QStringView kind)
{
    for (const TintEntry &entry : tintTable) {
        if (kind == QStringView(entry.kind))
            return {entry.light, entry.dark};
    }
    return {grey, grey};
}

QString hex(int rgb)
{
    // Padding keeps leading zeros: 0xFF gives "ff", then "FF", then "0000FF" and at last
    // "#0000FF".
    return u'#' + QString::number(uint(rgb), 16).toUpper().rightJustified(6, u'0');
}

std::optional<QString> hexForWord(QStringView word, bool dark)
{
    const auto folded = kind(word);
    if (!folded)
        return std::nullopt;
    const Tints tints = rgb(*folded);
    return hex(dark ? tints.dark : tints.light);
}

void tint(MarkdownHTMLRenderer::Options &options, std::optional<bool> darkPage)
{
    if (!darkPage) {
        options.calloutTint = [](const QString &kindName) { return hexForWord(kindName, false); };
        options.calloutTintDark = [](const QString &kindName) { return hexForWord(kindName, true); };
    } else {
        // Captured by value, since the hooks can be called after this function has returned.
        const bool dark = *darkPage;
        options.calloutTint = [dark](const QString &kindName) { return hexForWord(kindName, dark); };
        // Clears a dark hook that an earlier call may have set on the same options.
        options.calloutTintDark = nullptr;
    }
}

const QString &stylesheet()
{
    static const QString text = QStringLiteral(
        ".callout { border-left: 3px solid; padding: 10px 14px; border-radius: 0 8px 8px 0; margin: 0 0 1rem; }\n"
        ".callout-title { font-weight: 600; display: block; margin-bottom: 0.3rem; }\n"
        ".callout p { margin: 0 0 0.5rem; }\n"
        ".callout p:last-child { margin-bottom: 0; }");
    return text;
}

const QString &darkRules()
{
    // The rules need !important because an inline style attribute otherwise outranks a stylesheet;
    // [style] limits them to elements that carry one.
    static const QString text = QStringLiteral(
        ".callout[style] { border-left-color: var(--callout-dark) !important;\n"
        "  background: color-mix(in srgb, var(--callout-dark) 12%, transparent) !important; }\n"
        ".callout-title[style] { color: var(--callout-dark) !important; }");
    return text;
}

} // namespace CalloutPalette
