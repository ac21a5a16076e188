/*
 * Turns the text a slash-menu entry would insert into a short sample by testing its trimmed first
 * line against a chain of Markdown markers. The first match returns, so a longer marker has to be
 * tested before a shorter one it begins with. Samples that need a font, colour or line get one
 * format range from the helpers at the top; the others carry an empty list. Text that matches no
 * marker comes back as its own trimmed first line.
 */
#include "VarneEditorKit/Formatting/SlashResultPreview.h"

#include "Platform/CharacterClass.h"
#include "Platform/TextTrim.h"
#include "Themes/PlatformFonts.h"

namespace SlashResultPreview {

namespace {

// The range runs from 0 to the text's size in UTF-16 units, the unit QTextLayout counts in, so the
// format covers the sample to its end.
Sample styled(const QString &text, const QTextCharFormat &format)
{
    QTextLayout::FormatRange range;
    range.start = 0;
    range.length = int(text.size());
    range.format = format;
    return {text, {range}};
}

QTextCharFormat fontFormat(const QFont &font)
{
    QTextCharFormat format;
    format.setFont(font);
    return format;
}

QTextCharFormat italic(double size)
{
    QFont font = PlatformFonts::systemFont(size);
    font.setItalic(true);
    return fontFormat(font);
}

QTextCharFormat foreground(const QColor &colour)
{
    QTextCharFormat format;
    format.setForeground(colour);
    return format;
}

} // namespace

Sample make(const QString &insertion, double size, const QColor &accent)
{
    // indexOf gives -1 when there is no line feed, and the whole insertion then counts as the
    // first line.
    const qsizetype lineEnd = insertion.indexOf(u'\n');
    const QStringView firstLine = lineEnd < 0 ? QStringView(insertion) : QStringView(insertion).left(lineEnd);
    const QString t = TextTrim::trimmedView(firstLine, TextTrim::TrimSet::whitespace).toString();
    // An empty first line with more text below it is not body text: "\n: meaning" goes on and is
    // caught by the definition test further down.
    if (insertion.isEmpty() || (t.isEmpty() && lineEnd < 0))
        return {QStringLiteral("Body text"), {}};

    if (t == u"\\")
        return {QStringLiteral("A line break"), {}};
    // "## Plan" counts 2 and gets size + 2. Trimming turns "# " into "#", so hashes reaching the
    // end of the text also make a heading. "#plan" and a run of seven hashes fall through to the
    // tag test at the end.
    qsizetype hashes = 0;
    while (hashes < t.size() && t.at(hashes) == u'#')
        ++hashes;
    if (hashes >= 1 && hashes <= 6 && (hashes == t.size() || t.at(hashes) == u' ')) {
        const double grow = hashes == 1 ? 3 : hashes == 2 ? 2 : hashes == 3 ? 1 : 0;
        return styled(QStringLiteral("Heading ") + QString::number(hashes),
                      fontFormat(PlatformFonts::systemFont(size + grow, QFont::Bold)));
    }
    // Tasks come before list items because "- [ ]" also starts with "- ".
    if (t.startsWith(u"- [ ]") || t.startsWith(u"* [ ]"))
        return {QStringLiteral("\u2610  Task"), {}};
    if (t.startsWith(u"- [x]"))
        return {QStringLiteral("\u2611  Done"), {}};
    // Trimming leaves only "-" of an insertion "- ", hence the comparison with the bare dash.
    if (t.startsWith(u"- ") || t.startsWith(u"* ") || t == u"-")
        return {QStringLiteral("\u2022  List item"), {}};
    {
        // Looks for a number before the first '.' or ')': "12) x" stops at 2 and gives "12.  List
        // item", while "e.g." stops at 1 on a letter and falls through. Requiring stop > 0 matters
        // because allNumbers starts out true and would accept an empty prefix.
        qsizetype stop = 0;
        while (stop < t.size() && t.at(stop) != u'.' && t.at(stop) != u')')
            ++stop;
        if (stop < t.size() && stop > 0) {
            const QString digits = t.left(stop);
            bool allNumbers = true;
            for (const char32_t c : digits.toUcs4())
                allNumbers = allNumbers && CharacterClass::isNumber(c);
            if (allNumbers)
                return {digits + QStringLiteral(".  List item"), {}};
        }
    }
    if (t.startsWith(u"> [!")) {
        // The kind starts after the four characters "> [!". For "> [!tip]" the bracket is at 7, so
        // three characters are taken and shown as "Tip callout". Without a closing bracket the
        // text falls through to the quotation.
        const qsizetype close = t.indexOf(u']', 4);
        if (close >= 0) {
            QString kind = t.mid(4, close - 4);
            if (!kind.isEmpty())
                kind = kind.left(1).toUpper() + kind.mid(1);
            return styled(QStringLiteral("\u258E ") + kind + QStringLiteral(" callout"),
                          fontFormat(PlatformFonts::systemFont(size, QFont::DemiBold)));
        }
    }
    if (t.startsWith(u'>'))
        return styled(QStringLiteral("\u258E Quotation"), italic(size));
    // The two fences with a known language come before the plain fence, which would match them
    // too.
    if (t.startsWith(u"```mermaid"))
        return {QStringLiteral("A diagram, drawn"), {}};
    if (t.startsWith(u"```varne"))
        return {QStringLiteral("A live list of notes"), {}};
    if (t.startsWith(u"```") || t.startsWith(u"~~~"))
        return styled(QStringLiteral("Code block"), fontFormat(PlatformFonts::monospacedSystemFont(size)));
    if (t.startsWith(u"$$"))
        return styled(QStringLiteral("An equation, typeset"), italic(size));
    if (t.startsWith(u'|'))
        return {QStringLiteral("A table"), {}};
    // Has to precede the bold test, since "***" also starts with "**".
    if (t == u"---" || t == u"***")
        return {QStringLiteral("A dividing line"), {}};
    // Searches the whole insertion, because the colon of "Term\n: meaning" stands on the second
    // line.
    if (insertion.contains(QStringLiteral("\n: ")) || t.startsWith(u": "))
        return {QStringLiteral("A term and its definition"), {}};
    // The bracket markers go from longest to shortest: "![[" before "![", then "[[" and "[^"
    // before the lone "[".
    if (t.startsWith(u"![["))
        return {QStringLiteral("Another note, shown here"), {}};
    if (t.startsWith(u"!["))
        return {QStringLiteral("A picture"), {}};
    if (t.startsWith(u"[["))
        return styled(QStringLiteral("A link to a note"), foreground(accent));
    if (t.startsWith(u"[^"))
        return {QStringLiteral("A numbered footnote"), {}};
    if (t.startsWith(u'['))
        return styled(QStringLiteral("A link"), foreground(accent));
    if (t.startsWith(u"**"))
        return styled(QStringLiteral("Bold"), fontFormat(PlatformFonts::systemFont(size, QFont::Bold)));
    if (t.startsWith(u'*') || t.startsWith(u'_'))
        return styled(QStringLiteral("Italic"), italic(size));
    if (t.startsWith(u"<u>")) {
        QTextCharFormat format;
        format.setFontUnderline(true);
        return styled(QStringLiteral("Underline"), format);
    }
    if (t.startsWith(u"~~")) {
        QTextCharFormat format;
        format.setFontStrikeOut(true);
        return styled(QStringLiteral("Strikethrough"), format);
    }
    if (t.startsWith(u"==")) {
        // Works on a copy, so only the background turns translucent and the accent passed in keeps
        // its opacity.
        QColor wash = accent;
        wash.setAlphaF(0.25f);
        QTextCharFormat format;
        format.setBackground(wash);
        return styled(QStringLiteral("Highlight"), format);
    }
    if (t.startsWith(u'`'))
        return styled(QStringLiteral("code"), fontFormat(PlatformFonts::monospacedSystemFont(size)));
    if (t.startsWith(u'#'))
        return styled(QStringLiteral("#tag"), foreground(accent));
    return {t, {}};
}

} // namespace SlashResultPreview
