/*
 * Checks the sample text and styling shown for what a slash command would insert. Each case feeds
 * an insertion to SlashResultPreview::make, compares the sample's text, and reduces its first
 * format to one Look, so that a single value stands for the styling. Font sizes are compared
 * separately, for headings only.
 */
#include "VarneEditorKit/Formatting/SlashResultPreview.h"

#include "Themes/PlatformFonts.h"

#include <gtest/gtest.h>

namespace {

enum class Look { plain, bold, semibold, italic, mono, accent, underline, strike, wash };

Look lookOf(const SlashResultPreview::Sample &sample)
{
    if (sample.formats.isEmpty())
        return Look::plain;
    // Only the first format is judged, and the order of the tests decides when several properties
    // are set: a coloured sample counts as accent whatever its font.
    const QTextCharFormat &f = sample.formats.first().format;
    if (f.fontUnderline())
        return Look::underline;
    if (f.fontStrikeOut())
        return Look::strike;
    if (f.background().style() != Qt::NoBrush)
        return Look::wash;
    if (f.foreground().style() != Qt::NoBrush)
        return Look::accent;
    // Where both system fonts resolve to one family, the name cannot tell them apart; without the
    // second condition plain text would count as mono there.
    if (f.font().family() == PlatformFonts::monospacedSystemFont(11).family()
        && f.font().family() != PlatformFonts::systemFont(11).family())
        return Look::mono;
    if (f.font().italic())
        return Look::italic;
    if (f.font().weight() == QFont::DemiBold)
        return Look::semibold;
    return f.font().weight() == QFont::Bold ? Look::bold : Look::plain;
}

} // namespace

TEST(SlashResultPreview, SamplesByHowTheInsertionBegins)
{
    struct Case {
        QString insertion;
        QString sample;
        Look look;
    };
    // Longer markers have to win over their beginnings: "***" is a divider, "**" bold and "*"
    // italic, while "~~~~" opens a code block and "~~x~~" strikes out. Seven hashes are no heading
    // and show as a tag. A blank insertion gives "Body text", but one whose first line is empty
    // before more text gives an empty sample.
    const QList<Case> cases{
        {QString(), "Body text", Look::plain},
        {" \t ", "Body text", Look::plain},
        {"\\", "A line break", Look::plain},
        {"#", "Heading 1", Look::bold},
        {"### ", "Heading 3", Look::bold},
        {"####### word", "#tag", Look::accent},
        {"- [ ] ", "\u2610  Task", Look::plain},
        {"- [x] ", "\u2611  Done", Look::plain},
        {"- ", "\u2022  List item", Look::plain},
        {"10) ", "10.  List item", Look::plain},
        {"> [!tip] Tip\n> ", "\u258E Tip callout", Look::semibold},
        {"> [!tip", "\u258E Quotation", Look::italic},
        {"```mermaid\n\n```", "A diagram, drawn", Look::plain},
        {"```swift\n\n```", "Code block", Look::mono},
        {"$$\n\n$$", "An equation, typeset", Look::italic},
        {"| A | B |", "A table", Look::plain},
        {"***", "A dividing line", Look::plain},
        {"**", "Bold", Look::bold},
        {"*", "Italic", Look::italic},
        {"Term\n: ", "A term and its definition", Look::plain},
        {"\nmore", QString(), Look::plain},
        {"![[", "Another note, shown here", Look::plain},
        {"![]()", "A picture", Look::plain},
        {"[[", "A link to a note", Look::accent},
        {"[^1]", "A numbered footnote", Look::plain},
        {"[]()", "A link", Look::accent},
        {"<u></u>", "Underline", Look::underline},
        {"~~~~", "Code block", Look::mono},
        {"~~x~~", "Strikethrough", Look::strike},
        {"====", "Highlight", Look::wash},
        {"``", "code", Look::mono},
        {"  plain words  \nnext", "plain words", Look::plain},
    };
    for (const Case &c : cases) {
        const SlashResultPreview::Sample sample = SlashResultPreview::make(c.insertion);
        EXPECT_EQ(sample.text, c.sample) << c.insertion.toStdString();
        EXPECT_EQ(lookOf(sample), c.look) << c.insertion.toStdString();
    }
    // Heading sizes grow with the level.
    const auto points = [](const char *insertion) {
        // Taking the first format requires the sample to have one, as headings do.
        return SlashResultPreview::make(QString::fromUtf8(insertion)).formats.first().format.font().pointSizeF();
    };
    EXPECT_GT(points("# "), points("## "));
    EXPECT_GT(points("### "), points("#### "));
    // Sizes stop shrinking at four hashes.
    EXPECT_EQ(points("#### "), points("###### "));
}
