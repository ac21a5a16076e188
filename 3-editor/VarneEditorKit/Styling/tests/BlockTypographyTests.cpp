/*
 * Tests the pass that draws block typography into an attribute store: footnotes, quotes, lists,
 * definitions, callouts, scene breaks and folded notes. Most tests build a TypedText, mark by hand
 * the blocks the Markdown styling pass would have marked, run apply() and compare a dump or single
 * attributes at fixed UTF-16 offsets. Others edit the text and its store together, restyle only a
 * scope and check whether the result asks for a wider run. The last groups compare incremental
 * work with work done afresh: a followed note index against a new scan, and a paragraph styled in
 * parts against one styled whole.
 */
#include "AttributeDump.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Styling/BlockTypography.h"
#include "VarneEditorKit/Styling/MarkdownHighlighter.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Themes/PlatformFonts.h"

#include "Platform/FontPoints.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace Key = TextAttributeKey;
using BlockTypography::Profile;

// The four colours differ from one another, so the dump can name each one and a colour used in the
// wrong role shows up in the goldens.
const QColor bar(10, 10, 10);
const QColor accentColour(20, 20, 20);
const QColor quiet(30, 30, 30);
const QColor ink(40, 40, 40);

QFont typographyBody()
{
    // The expected numbers belong to this family and size. At 15 points, references come out at 10
    // and notes at 12; notes and definitions are indented by 27, first-level list items by 33 and
    // quotes by 39, with 24 above the first note.
    return FontPoints::make(QStringLiteral("DejaVu Sans"), 15);
}

// A text with the block keys the Markdown styling pass would have put on it, marked by hand so
// these tests see this pass alone.
struct TypedText {
    // Both are public because tests change them directly. They must keep the same length, since
    // attribute ranges index the text; edit() below changes the two together.
    QString text;
    AttributeStore store;

    explicit TypedText(const QString &text) : text(text), store(text.size()) {}

    // Marks the `occurrence`-th copy of `needle` with key = value.
    TypedText &mark(const QString &key, const QVariant &value, const QString &needle, int occurrence = 0)
    {
        // Starting at -1 makes the first search begin at 0, and each further one begins a single
        // character after the last hit. For the needle "[^1]" in "a[^1] b[^1]", occurrence 0 is at
        // 1 and occurrence 1 at 7.
        qsizetype at = -1;
        for (int i = 0; i <= occurrence; ++i)
            at = text.indexOf(needle, at + 1);
        EXPECT_GE(at, 0) << needle.toStdString();
        store.addAttribute(key, value, {at, needle.size()});
        return *this;
    }

    // The default profile draws only those quotes and list items that carry a mark, so tests that
    // want them recognised from the text alone pass Profile::manuscript. Without a scope the whole
    // text is styled.
    BlockTypography::Result apply(Profile profile = Profile::markdownEditor, bool foldsNotes = false,
                                  std::optional<TextRange> scope = {})
    {
        return BlockTypography::apply(store, text, scope.value_or(TextRange{0, text.size()}), typographyBody(), bar, accentColour,
                                      quiet, ink, foldsNotes, profile);
    }

    QString dump() const
    {
        AttributeDump::Options options;
        // These keys are the input that mark() puts in. Leaving them out keeps the goldens to what
        // the pass itself wrote.
        options.ignoredKeys = {Key::varneQuoteBlock, Key::varneListItem, Key::varneCalloutKind,
                               Key::varneTaskChecked, Key::varneDefinitionDescription, Key::varneBlockBackground};
        options.colourNames = {{bar, "bar"}, {accentColour, "accent"}, {quiet, "quiet"}, {ink, "ink"}};
        return AttributeDump::dump(store, text, options);
    }
};

} // namespace

TEST(BlockTypography, NumbersNotesInOrderOfFirstReference)
{
    // y is defined first, x referred to first; z is never referred to.
    const auto numbering = BlockTypography::footnoteNumbering(u"a[^x] b[^y]\n\n[^y]: Y\n[^x]: X see [^y]\n[^z]: Z\n");
    // x takes 1 and y takes 2 from the first line, whatever the order of the definitions. z still
    // gets a number, after all notes that are referred to.
    EXPECT_EQ(numbering, (BlockTypography::FootnoteNumbering{{"x", 1}, {"y", 2}, {"z", 3}}));

    // Endnotes are counted apart; the ordinary notes keep 1, 2 without gaps.
    const auto mixed = BlockTypography::footnoteNumbering(u"a[^1] b[^en1] c[^2] d[^en2] e[^en1]");
    // The second reference to en1 at the end takes no new number: a label keeps the one from its
    // first reference.
    EXPECT_EQ(mixed, (BlockTypography::FootnoteNumbering{{"1", 1}, {"en1", 1}, {"2", 2}, {"en2", 2}}));

    // A definition's own marker is no reference; a reference in fenced code still counts.
    EXPECT_EQ(BlockTypography::footnoteNumbering(u"[^b]: B\n```\n[^a]\n```\n"),
              (BlockTypography::FootnoteNumbering{{"a", 1}, {"b", 2}}));
    // A label that is empty or contains a space makes no note.
    EXPECT_TRUE(BlockTypography::footnoteNumbering(u"no notes [^] [^a b]").isEmpty());
}

TEST(BlockTypography, GlyphsAndEndnoteLabels)
{
    // Rows hold label, number and expected glyph. Only a lowercase "en" followed by nothing but
    // digits gives roman numerals, and the number decides the value, not the label: en12 with 9 is
    // ix. 1994 is m + cm + xc + iv, and 3999 is the largest roman one; 4000 falls back to digits.
    // Numbers below 1 read "1", for endnotes too, not "i".
    const struct {
        const char16_t *label;
        int number;
        const char16_t *glyph;
    } cases[] = {
        {u"1", 3, u"3"},       {u"x", 0, u"1"},        {u"x", -2, u"1"},         {u"en1", 1, u"i"},
        {u"en2", 4, u"iv"},    {u"en3", 14, u"xiv"},   {u"en4", 1994, u"mcmxciv"}, {u"en5", 3999, u"mmmcmxcix"},
        {u"en6", 4000, u"4000"}, {u"en7", 0, u"1"},    {u"en", 2, u"2"},         {u"ena", 2, u"2"},
        {u"en1a", 2, u"2"},    {u"EN1", 2, u"2"},      {u"en12", 9, u"ix"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BlockTypography::glyph(c.label, c.number), QString::fromUtf16(c.glyph)) << QString::fromUtf16(c.label).toStdString();
    // The digits may be several, but there must be at least one and nothing may follow them.
    EXPECT_TRUE(BlockTypography::isEndnote(u"en1"));
    EXPECT_TRUE(BlockTypography::isEndnote(u"en12"));
    EXPECT_FALSE(BlockTypography::isEndnote(u"en"));
    EXPECT_FALSE(BlockTypography::isEndnote(u"ena"));
    EXPECT_FALSE(BlockTypography::isEndnote(u"en1a"));
    EXPECT_FALSE(BlockTypography::isEndnote(u"en\u0661")); // not an ASCII digit
}

TEST(BlockTypography, FootnotesGolden)
{
    TypedText s(QStringLiteral("a[^x] b[^y][^en1]\n\n[^y]: Y\n[^x]: X [^y]\n[^z]:\n[^en1]: E\n"));
    // An empty result means that nothing needs a wider restyle. Here the scope is the whole text,
    // so no attribute outside it could be stale.
    EXPECT_EQ(s.apply(), BlockTypography::Result{});
    // x, y, z number 1, 2, 3; the endnote reads «i», after a comma and a thin space.
    EXPECT_EQ(s.dump().toStdString(), R"dump([1,4) "[^x" varneHiddenMarker=true
[4,5) "]" NSColor=accent; NSFont=DejaVu Sans 10pt; varneFootnoteLabel="x"; varneFootnoteReferenceGlyph="1"; varneHiddenMarker=true
[7,10) "[^y" varneHiddenMarker=true
[10,11) "]" NSColor=accent; NSFont=DejaVu Sans 10pt; varneFootnoteLabel="y"; varneFootnoteReferenceGlyph="2"; varneHiddenMarker=true
[11,16) "[^en1" varneHiddenMarker=true
[16,17) "]" NSColor=accent; NSFont=DejaVu Sans 10pt; varneFootnoteLabel="en1"; varneFootnoteReferenceGlyph=", i"; varneHiddenMarker=true
[19,20) "[" NSColor=quiet; NSFont=DejaVu Sans 12pt; NSParagraphStyle={firstLineHeadIndent 27, headIndent 27, before 24}; varneFootnoteRule=quiet; varneHiddenMarker=true
[20,25) "^y]: " NSColor=quiet; NSFont=DejaVu Sans 12pt; NSParagraphStyle={firstLineHeadIndent 27, headIndent 27, before 24}; varneHiddenMarker=true
[25,26) "Y" NSColor=quiet; NSFont=DejaVu Sans 12pt; NSParagraphStyle={firstLineHeadIndent 27, headIndent 27, before 24}; varneFootnoteNoteLabel="y"; varneListGlyph="2"
[26,27) "⏎" NSColor=quiet; NSFont=DejaVu Sans 12pt; NSParagraphStyle={firstLineHeadIndent 27, headIndent 27, before 24}
[27,33) "[^x]: " NSColor=quiet; NSFont=DejaVu Sans 12pt; NSParagraphStyle={firstLineHeadIndent 27, headIndent 27}; varneHiddenMarker=true
[33,34) "X" NSColor=quiet; NSFont=DejaVu Sans 12pt; NSParagraphStyle={firstLineHeadIndent 27, headIndent 27}; varneFootnoteNoteLabel="x"; varneListGlyph="1"
[34,40) " [^y]⏎" NSColor=quiet; NSFont=DejaVu Sans 12pt; NSParagraphStyle={firstLineHeadIndent 27, headIndent 27}
[40,44) "[^z]" NSColor=quiet; NSFont=DejaVu Sans 12pt; NSParagraphStyle={firstLineHeadIndent 27, headIndent 27}; varneHiddenMarker=true
[44,45) ":" NSColor=quiet; NSFont=DejaVu Sans 12pt; NSParagraphStyle={firstLineHeadIndent 27, headIndent 27}; varneEmptyBlockAnchor=true; varneFootnoteNoteLabel="z"; varneHiddenMarker=true; varneListGlyph="3"
[45,46) "⏎" NSColor=quiet; NSFont=DejaVu Sans 12pt; NSParagraphStyle={firstLineHeadIndent 27, headIndent 27}
[46,54) "[^en1]: " NSColor=quiet; NSFont=DejaVu Sans 12pt; NSParagraphStyle={firstLineHeadIndent 27, headIndent 27}; varneHiddenMarker=true
[54,55) "E" NSColor=quiet; NSFont=DejaVu Sans 12pt; NSParagraphStyle={firstLineHeadIndent 27, headIndent 27}; varneFootnoteNoteLabel="en1"; varneListGlyph="i"
[55,56) "⏎" NSColor=quiet; NSFont=DejaVu Sans 12pt; NSParagraphStyle={firstLineHeadIndent 27, headIndent 27}
)dump");
}

TEST(BlockTypography, QuotesListsAndTasksGolden)
{
    // The manuscript profile finds the quotes and list items here from the text, so none of them
    // is marked; only the task lines are.
    TypedText s(QStringLiteral("> quote\nlazy\n> > nested\n>\n\n- a\n  - b\n\t- c\n3) d\n- [x] done\n- [ ] open\n- [ ]\n"));
    // The line break in the last needle tells the bare "- [ ]" from "- [ ] open", which comes
    // first in the text.
    s.mark(Key::varneTaskChecked, true, "- [x] done")
        .mark(Key::varneTaskChecked, false, "- [ ] open")
        .mark(Key::varneTaskChecked, false, "- [ ]\n");
    s.apply(Profile::manuscript);
    // The lazy line keeps the bar although it has no marker to hide, and the nested quote gets the
    // same single indent of 39. Each list level adds 21 to 33: two spaces give 54, and a tab
    // counts as two levels and gives 75, with the bullets alternating. The last item has nothing
    // after its box, so it is no task in spite of its mark: it gets a bullet, and the brackets
    // stay visible.
    EXPECT_EQ(s.dump().toStdString(), R"dump([0,2) "> " NSColor=ink; NSParagraphStyle={firstLineHeadIndent 39, headIndent 39}; varneHiddenMarker=true; varneQuoteBar=bar; varneQuoteBarIndent=39
[2,13) "quote⏎lazy⏎" NSColor=ink; NSParagraphStyle={firstLineHeadIndent 39, headIndent 39}; varneQuoteBar=bar; varneQuoteBarIndent=39
[13,17) "> > " NSColor=ink; NSParagraphStyle={firstLineHeadIndent 39, headIndent 39}; varneHiddenMarker=true; varneQuoteBar=bar; varneQuoteBarIndent=39
[17,24) "nested⏎" NSColor=ink; NSParagraphStyle={firstLineHeadIndent 39, headIndent 39}; varneQuoteBar=bar; varneQuoteBarIndent=39
[24,25) ">" NSColor=ink; NSParagraphStyle={firstLineHeadIndent 39, headIndent 39}; varneEmptyBlockAnchor=true; varneHiddenMarker=true; varneQuoteBar=bar; varneQuoteBarIndent=39
[25,26) "⏎" NSColor=ink; NSParagraphStyle={firstLineHeadIndent 39, headIndent 39}; varneQuoteBar=bar; varneQuoteBarIndent=39
[27,29) "- " NSParagraphStyle={firstLineHeadIndent 33, headIndent 33}; varneHiddenMarker=true
[29,30) "a" NSParagraphStyle={firstLineHeadIndent 33, headIndent 33}; varneListGlyph="•"
[30,31) "⏎" NSParagraphStyle={firstLineHeadIndent 33, headIndent 33}
[31,35) "  - " NSParagraphStyle={firstLineHeadIndent 54, headIndent 54}; varneHiddenMarker=true
[35,36) "b" NSParagraphStyle={firstLineHeadIndent 54, headIndent 54}; varneListGlyph="◦"
[36,37) "⏎" NSParagraphStyle={firstLineHeadIndent 54, headIndent 54}
[37,40) "⇥- " NSParagraphStyle={firstLineHeadIndent 75, headIndent 75}; varneHiddenMarker=true
[40,41) "c" NSParagraphStyle={firstLineHeadIndent 75, headIndent 75}; varneListGlyph="•"
[41,42) "⏎" NSParagraphStyle={firstLineHeadIndent 75, headIndent 75}
[42,45) "3) " NSParagraphStyle={firstLineHeadIndent 33, headIndent 33}; varneHiddenMarker=true
[45,46) "d" NSParagraphStyle={firstLineHeadIndent 33, headIndent 33}; varneListGlyph="3)"
[46,47) "⏎" NSParagraphStyle={firstLineHeadIndent 33, headIndent 33}
[47,53) "- [x] " NSParagraphStyle={firstLineHeadIndent 33, headIndent 33}; varneHiddenMarker=true
[53,54) "d" NSParagraphStyle={firstLineHeadIndent 33, headIndent 33}; varneListGlyph="☑"
[54,58) "one⏎" NSParagraphStyle={firstLineHeadIndent 33, headIndent 33}
[58,64) "- [ ] " NSParagraphStyle={firstLineHeadIndent 33, headIndent 33}; varneHiddenMarker=true
[64,65) "o" NSParagraphStyle={firstLineHeadIndent 33, headIndent 33}; varneListGlyph="☐"
[65,69) "pen⏎" NSParagraphStyle={firstLineHeadIndent 33, headIndent 33}
[69,71) "- " NSParagraphStyle={firstLineHeadIndent 33, headIndent 33}; varneHiddenMarker=true
[71,72) "[" NSParagraphStyle={firstLineHeadIndent 33, headIndent 33}; varneListGlyph="•"
[72,75) " ]⏎" NSParagraphStyle={firstLineHeadIndent 33, headIndent 33}
)dump");
}

TEST(BlockTypography, DefinitionsSceneBreaksHeadingsAndFencesGolden)
{
    TypedText s(QStringLiteral("Term\n: desc[^1]\n:\n\n* * *\n\n## \n\n```text\ncode [^1]\n```\n\n[^1]: n\n"));
    s.mark(Key::varneDefinitionDescription, true, ": desc[^1]\n:")
        .mark(Key::varneBlockBackground, QColor(Qt::gray), "```text\ncode [^1]\n```");
    // In the golden, [23,24) has the scene break glyph and no varneThematicRule: in this profile
    // the glyph takes the place of the rule.
    s.store.addAttribute(Key::varneThematicRule, quiet, {23, 1}); // on the rule's last character
    s.apply(Profile::manuscript);
    // The [^1] in the description is raised, while the one in the fence at [44,48) gets no
    // attributes; only the fence lines around it are hidden. A heading with no text hides its
    // hashes and is anchored on its last character, the space at 28. The bare colon at 16 gets
    // nothing, although the mark covers it.
    EXPECT_EQ(s.dump().toStdString(), R"dump([5,7) ": " NSParagraphStyle={firstLineHeadIndent 27, headIndent 27}; varneHiddenMarker=true
[7,11) "desc" NSParagraphStyle={firstLineHeadIndent 27, headIndent 27}
[11,14) "[^1" NSParagraphStyle={firstLineHeadIndent 27, headIndent 27}; varneHiddenMarker=true
[14,15) "]" NSColor=accent; NSFont=DejaVu Sans 10pt; NSParagraphStyle={firstLineHeadIndent 27, headIndent 27}; varneFootnoteLabel="1"; varneFootnoteReferenceGlyph="1"; varneHiddenMarker=true
[15,16) "⏎" NSParagraphStyle={firstLineHeadIndent 27, headIndent 27}
[19,23) "* * " varneHiddenMarker=true; varneSceneBreakGlyph=quiet
[23,24) "*" varneEmptyBlockAnchor=true; varneHiddenMarker=true; varneSceneBreakGlyph=quiet
[26,28) "##" varneHiddenMarker=true
[28,29) " " varneEmptyBlockAnchor=true; varneHiddenMarker=true
[31,38) "```text" varneHiddenMarker=true
[49,52) "```" varneHiddenMarker=true
[54,55) "[" NSColor=quiet; NSFont=DejaVu Sans 12pt; NSParagraphStyle={firstLineHeadIndent 27, headIndent 27, before 24}; varneFootnoteRule=quiet; varneHiddenMarker=true
[55,60) "^1]: " NSColor=quiet; NSFont=DejaVu Sans 12pt; NSParagraphStyle={firstLineHeadIndent 27, headIndent 27, before 24}; varneHiddenMarker=true
[60,61) "n" NSColor=quiet; NSFont=DejaVu Sans 12pt; NSParagraphStyle={firstLineHeadIndent 27, headIndent 27, before 24}; varneFootnoteNoteLabel="1"; varneListGlyph="1"
[61,62) "⏎" NSColor=quiet; NSFont=DejaVu Sans 12pt; NSParagraphStyle={firstLineHeadIndent 27, headIndent 27, before 24}
)dump");
}

TEST(BlockTypography, EditorProfileTrustsTheStylingPass)
{
    // Without the styling pass's marks a quote or list line is plain; scene breaks and empty
    // headings are left to the styling pass.
    TypedText plain(QStringLiteral("> q\nlazy\n- a\n* * *\n## \n"));
    plain.apply(Profile::markdownEditor);
    EXPECT_EQ(plain.dump().toStdString(), "");

    // The first mark spans the lazy line and the second stops after "r", so the line "not quoted"
    // tests that the pass follows the mark and not its own reading of lazy continuation.
    TypedText marked(QStringLiteral("> q\nlazy\n\n> r\nnot quoted\n\n  - a\n"));
    marked.mark(Key::varneQuoteBlock, true, "> q\nlazy")
        .mark(Key::varneQuoteBlock, true, "> r")
        .mark(Key::varneListItem, true, "- a"); // at the marker, after the indentation
    marked.apply(Profile::markdownEditor);
    // The bar covers [0,9) and [10,14) and stops before "not quoted" at 14. The list mark starts
    // at 28, yet the whole line from 26 is indented and its leading spaces are hidden. Unlike the
    // manuscript goldens, quotes get no ink colour here.
    EXPECT_EQ(marked.dump().toStdString(), R"dump([0,2) "> " NSParagraphStyle={firstLineHeadIndent 39, headIndent 39}; varneHiddenMarker=true; varneQuoteBar=bar; varneQuoteBarIndent=39
[2,9) "q⏎lazy⏎" NSParagraphStyle={firstLineHeadIndent 39, headIndent 39}; varneQuoteBar=bar; varneQuoteBarIndent=39
[10,12) "> " NSParagraphStyle={firstLineHeadIndent 39, headIndent 39}; varneHiddenMarker=true; varneQuoteBar=bar; varneQuoteBarIndent=39
[12,14) "r⏎" NSParagraphStyle={firstLineHeadIndent 39, headIndent 39}; varneQuoteBar=bar; varneQuoteBarIndent=39
[26,30) "  - " NSParagraphStyle={firstLineHeadIndent 54, headIndent 54}; varneHiddenMarker=true
[30,31) "a" NSParagraphStyle={firstLineHeadIndent 54, headIndent 54}; varneListGlyph="◦"
[31,32) "⏎" NSParagraphStyle={firstLineHeadIndent 54, headIndent 54}
)dump");
}

TEST(BlockTypography, Callouts)
{
    // Offsets used below: "Read this" starts at 9, the second line at 19 and the third at 26, with
    // its space at 27. The second callout starts at 30, and its trailing minus is at 44.
    TypedText s(QStringLiteral("> [!tip] Read this\n> more\n> \n\n> [!read-more]-\n"));
    s.mark(Key::varneCalloutKind, QStringLiteral("tip"), "> [!tip] Read this\n> more\n> ")
        .mark(Key::varneCalloutKind, QStringLiteral("read-more"), "> [!read-more]-");
    s.apply(Profile::manuscript);

    // The indent is the quote indent, the width of the title in 12 point demi-bold and a gap of
    // 0.55 × 15 = 8.25. A title 20 wide would give 39 + 20 + 8.25 = 67.25. The checks compare
    // doubles exactly, so this sum has to follow the same steps as the pass, with the same font.
    const auto textIndent = [](const QString &title) {
        const QFont font = PlatformFonts::systemFont(12, QFont::DemiBold);
        return 39 + QFontMetricsF(font).horizontalAdvance(title) + 0.55 * 15;
    };
    // The title is drawn on the first character after the marker; every line of the callout
    // gets the text indent that clears it, the bar at the quote indent.
    EXPECT_EQ(s.store.string(Key::varneCalloutGlyph, 9), QStringLiteral("Tip"));
    // The starts of the callout's three lines. The later ones have no title of their own but take
    // the same indent, so the body lines up with the text beside the title.
    for (qsizetype at : {0, 19, 26}) {
        EXPECT_EQ(s.store.paragraphStyle(at)->headIndent, textIndent("Tip")) << at;
        EXPECT_EQ(s.store.paragraphStyle(at)->firstLineHeadIndent, textIndent("Tip")) << at;
        EXPECT_EQ(s.store.number(Key::varneQuoteBarIndent, at), 39);
        EXPECT_EQ(s.store.color(Key::varneQuoteBar, at), accentColour);
        EXPECT_EQ(s.store.color(AttributeKey::foregroundColor, at), ink);
    }
    // Markers and the bracketed kind are hidden, but line breaks never are: the callouts' two
    // empty lines, and the blank line between them, remain as the breaks at the end.
    EXPECT_EQ(AttributeDump::visibleText(s.store, s.text), QStringLiteral("Read this\nmore\n\n\n\n"));
    // A later line of nothing but its marker is anchored; so is a callout line without a title.
    EXPECT_TRUE(s.store.has(Key::varneEmptyBlockAnchor, 27));
    // The title comes from the kind, with the hyphen turned into a space and each word
    // capitalised. With no text on the line, the glyph sits on the last hidden character.
    EXPECT_EQ(s.store.string(Key::varneCalloutGlyph, 44), QStringLiteral("Read More"));
    EXPECT_TRUE(s.store.has(Key::varneEmptyBlockAnchor, 44));
    EXPECT_EQ(s.store.paragraphStyle(30)->headIndent, textIndent("Read More"));
}

TEST(BlockTypography, ScopeAndQuoteContinuation)
{
    // An empty source writes nothing; a scope past the end is clamped.
    TypedText empty(QString{});
    EXPECT_EQ(empty.apply(Profile::manuscript, false, TextRange{3, 4}), BlockTypography::Result{});

    // A scope that starts on a lazy line still treats it as part of the quote.
    TypedText s(QStringLiteral("> a\nb\nc\n\nd\n"));
    // The scope starts at "b" and runs far past the end at 11. The pass has to look back to "> a"
    // to know that "b" is quoted, but must write nothing there, as the check at 0 shows.
    s.apply(Profile::manuscript, false, TextRange{4, 100});
    EXPECT_FALSE(s.store.has(Key::varneQuoteBar, 0));
    EXPECT_EQ(s.store.color(Key::varneQuoteBar, 4), bar);
    EXPECT_EQ(s.store.color(Key::varneQuoteBar, 6), bar);
    // The blank line at 8 ends the quote, so "d" is an ordinary paragraph.
    EXPECT_FALSE(s.store.has(Key::varneQuoteBar, 9));
    EXPECT_FALSE(s.store.has(Key::varneHiddenMarker, 4));

    // A heading, list item, fence or scene break ends the quote.
    for (const char *next : {"# b", "- b", "```", "* * *"}) {
        // "> a" and its line break take four characters, so offset 4 is the first character of the
        // line that must not continue the quote.
        TypedText t(QStringLiteral("> a\n") + QString::fromUtf8(next));
        t.apply(Profile::manuscript);
        EXPECT_FALSE(t.store.has(Key::varneQuoteBar, 4)) << next;
    }
}

TEST(BlockTypography, AdjacentReferencesAndCodeSpans)
{
    TypedText s(QStringLiteral("a[^1] [^2] `[^3]`\n"));
    s.apply();
    // The glyph sits on the closing brackets, at 4, 9 and 15. The space between the first two
    // references is enough to drop the comma: the second reads "2", not ", 2" as it does directly
    // after another.
    EXPECT_EQ(s.store.string(Key::varneFootnoteReferenceGlyph, 4), QStringLiteral("1"));
    EXPECT_EQ(s.store.string(Key::varneFootnoteReferenceGlyph, 9), QStringLiteral("2"));
    // Inside a code span the reference is raised all the same.
    EXPECT_EQ(s.store.string(Key::varneFootnoteReferenceGlyph, 15), QStringLiteral("3"));
    EXPECT_EQ(AttributeDump::visibleText(s.store, s.text), QStringLiteral("a  ``\n"));
}

TEST(BlockTypography, FoldedNotesGolden)
{
    TypedText s(QStringLiteral("Text[^1][^2].\n\n[^1]: a\n[^2]: b\n    second paragraph\n"));
    s.apply(Profile::manuscript, true);
    // With folding on, the first note's line keeps its size, rule and space above, but its text is
    // hidden and the count "2 notes" stands on it. The next note is squeezed to a 1 point font and
    // a line height of 1, so it takes up almost no room. The references in the text look the same
    // as without folding.
    EXPECT_EQ(s.dump().toStdString(), R"dump([4,7) "[^1" varneHiddenMarker=true
[7,8) "]" NSColor=accent; NSFont=DejaVu Sans 10pt; varneFootnoteLabel="1"; varneFootnoteReferenceGlyph="1"; varneHiddenMarker=true
[8,11) "[^2" varneHiddenMarker=true
[11,12) "]" NSColor=accent; NSFont=DejaVu Sans 10pt; varneFootnoteLabel="2"; varneFootnoteReferenceGlyph=", 2"; varneHiddenMarker=true
[15,16) "[" NSColor=quiet; NSFont=DejaVu Sans 12pt; NSParagraphStyle={before 24}; varneFootnoteRule=quiet; varneHiddenMarker=true
[16,21) "^1]: " NSColor=quiet; NSFont=DejaVu Sans 12pt; NSParagraphStyle={before 24}; varneHiddenMarker=true
[21,22) "a" NSColor=quiet; NSFont=DejaVu Sans 12pt; NSParagraphStyle={before 24}; varneEmptyBlockAnchor=true; varneFootnoteLabel=""; varneHiddenMarker=true; varneNotesSummary="2 notes"
[22,23) "⏎" NSColor=quiet; NSFont=DejaVu Sans 12pt; NSParagraphStyle={before 24}
[23,29) "[^2]: " NSColor=quiet; NSFont=DejaVu Sans 1pt; NSParagraphStyle={minimumLineHeight 1, maximumLineHeight 1}; varneHiddenMarker=true
[29,30) "b" NSColor=quiet; NSFont=DejaVu Sans 1pt; NSParagraphStyle={minimumLineHeight 1, maximumLineHeight 1}; varneEmptyBlockAnchor=true; varneHiddenMarker=true
[30,31) "⏎" NSColor=quiet; NSFont=DejaVu Sans 1pt; NSParagraphStyle={minimumLineHeight 1, maximumLineHeight 1}
)dump");
}

// The host's side of one styling run: reset the scope, then run the pass over it.
BlockTypography::Result restyle(TypedText &s, TextRange scope)
{
    // What lies outside the scope stays as earlier runs left it. The tests below rely on that to
    // see stale numbers and rules.
    s.store.setAttributes({}, scope);
    return s.apply(Profile::markdownEditor, false, scope);
}

// Replaces `range` of the text, moving the attributes along as the text storage does.
void edit(TypedText &s, TextRange range, const QString &replacement)
{
    s.text.replace(range.location, range.length, replacement);
    // The store holds no text, so it is told only the length of the replacement. Without this call
    // every attribute after the edit would sit on the wrong characters.
    s.store.replaceCharacters(range, replacement.size());
}

TEST(BlockTypography, NumberingChangeOutsideTheScopeAsksForAFullRestyle)
{
    TypedText s(QStringLiteral("a[^x] b[^y]\n\n[^x]: X\n[^y]: Y\n"));
    // This first run over the whole text gives the later edits a styled state that can become
    // stale.
    ASSERT_EQ(s.apply(), BlockTypography::Result{});

    // Typing inside a paragraph that changes no number: the scope is enough.
    edit(s, {1, 0}, "a");
    EXPECT_EQ(restyle(s, {0, 13}), BlockTypography::Result{});

    // A new first paragraph refers to y first: x and y swap numbers, both outside the scope.
    edit(s, {0, 0}, "New[^y].\n\n");
    const TextRange scope{0, 9};
    const BlockTypography::Result result = restyle(s, scope);
    // Fatal on failure, because the optional range is dereferenced further down. The old numbers
    // were x 1 and y 2; the new first paragraph makes them y 1 and x 2.
    ASSERT_EQ(result.restyleRange, (TextRange{0, s.text.size()}));
    EXPECT_EQ(s.store.string(Key::varneFootnoteReferenceGlyph, 6), QStringLiteral("1"));
    // The scope ends at 9, so the reference to x at 15 still shows its old number until the wider
    // run.
    EXPECT_EQ(s.store.string(Key::varneFootnoteReferenceGlyph, 15), QStringLiteral("1")); // stale x

    // The run over the requested range must ask for nothing more; otherwise a host that follows
    // each request would never finish.
    EXPECT_EQ(restyle(s, *result.restyleRange), BlockTypography::Result{});
    EXPECT_EQ(s.store.string(Key::varneFootnoteReferenceGlyph, 15), QStringLiteral("2"));
    EXPECT_EQ(s.store.string(Key::varneFootnoteReferenceGlyph, 21), QStringLiteral("1"));
    EXPECT_EQ(s.store.string(Key::varneListGlyph, 30), QStringLiteral("2")); // x's note
    EXPECT_EQ(s.store.string(Key::varneListGlyph, 38), QStringLiteral("1")); // y's note

    // Deleting that paragraph again: the notes outside the scope are stale now.
    edit(s, {0, 10}, "");
    // x is 1 and y is 2 again. The references lie inside this scope and are right at once, but the
    // notes from 14 on still show the swapped numbers.
    const BlockTypography::Result again = restyle(s, {0, 13});
    EXPECT_EQ(s.store.string(Key::varneFootnoteReferenceGlyph, 5), QStringLiteral("1"));
    ASSERT_EQ(again.restyleRange, (TextRange{0, s.text.size()}));
    restyle(s, *again.restyleRange);
    EXPECT_EQ(s.store.string(Key::varneListGlyph, 20), QStringLiteral("1"));
}

TEST(BlockTypography, RuleStandsAboveTheFirstNoteOfTheWholeText)
{
    TypedText s(QStringLiteral("[^a]: A\n\nText[^a][^b].\n\n[^b]: B\n"));
    ASSERT_EQ(s.apply(), BlockTypography::Result{});
    EXPECT_TRUE(s.store.has(Key::varneFootnoteRule, 0));
    EXPECT_FALSE(s.store.has(Key::varneFootnoteRule, 24));

    // A run over the later group alone gives it no rule and no space above.
    EXPECT_EQ(restyle(s, {24, 7}), BlockTypography::Result{});
    EXPECT_FALSE(s.store.has(Key::varneFootnoteRule, 24));
    EXPECT_EQ(s.store.paragraphStyle(24)->paragraphSpacingBefore, 0);

    // A definition in fenced code is not a note: the rule goes to the first real one.
    TypedText code(QStringLiteral("```\n[^a]: example\n```\n\n[^b]: B\n"));
    code.mark(Key::varneBlockBackground, QColor(Qt::gray), "```\n[^a]: example\n```");
    code.apply();
    // The fenced block ends at 21 and the note starts at 23. Taking the fenced line for a note
    // would have put the rule at 4.
    EXPECT_TRUE(code.store.has(Key::varneFootnoteRule, 23));
    EXPECT_EQ(code.store.paragraphStyle(23)->paragraphSpacingBefore, 24);

    // A new note before the first one moves the rule: the old first note, outside the scope,
    // is stale.
    edit(s, {0, 0}, "[^c]: C\n");
    // Nothing refers to c, so it is numbered 3 and a and b keep 1 and 2. The request for a wider
    // run therefore comes from the rule alone, which the old first note, now at 8, still carries.
    const BlockTypography::Result result = restyle(s, {0, 8});
    EXPECT_TRUE(s.store.has(Key::varneFootnoteRule, 0));
    ASSERT_EQ(result.restyleRange, (TextRange{0, s.text.size()}));
    EXPECT_TRUE(s.store.has(Key::varneFootnoteRule, 8));
    EXPECT_EQ(restyle(s, *result.restyleRange), BlockTypography::Result{});
    EXPECT_FALSE(s.store.has(Key::varneFootnoteRule, 8));

    // Removing the first note hands the rule to the next one, outside the scope (the host
    // restyles the blank line left behind).
    TypedText t(QStringLiteral("Intro[^b].\n\n[^a]: A\n\n[^b]: B\n"));
    t.apply();
    EXPECT_TRUE(t.store.has(Key::varneFootnoteRule, 12));
    edit(t, {12, 8}, "");
    // Removing eight characters leaves a line break at 12 and moves [^b] to 13. b was already
    // number 1, as the only note referred to, so again only the rule has changed hands.
    const BlockTypography::Result removed = restyle(t, {12, 1});
    ASSERT_EQ(removed.restyleRange, (TextRange{0, t.text.size()}));
    restyle(t, *removed.restyleRange);
    EXPECT_TRUE(t.store.has(Key::varneFootnoteRule, 13));
}

TEST(BlockTypography, AfterTheStylingPass)
{
    // The editor's chain: the Markdown styling pass marks the blocks, this pass draws them.
    const QString text = QStringLiteral(
        "> quote[^1]\n"
        "\n"
        "> [!warning] Careful\n"
        "> body\n"
        "\n"
        "- item\n"
        "  - nested\n"
        "- [x] done\n"
        "\n"
        "1. first\n"
        "\n"
        "Term\n"
        ": meaning\n"
        "\n"
        "```\n"
        "- not a list\n"
        "```\n"
        "\n"
        "[^1]: The note.\n");
    AttributeStore store(text.size());
    MarkdownHighlighter::Options options;
    options.renderMarkdown = true;
    options.accent = accentColour;
    options.bodyFont = typographyBody();
    options.followsBodyFamily = true;
    options.link = [](const QString &) { return std::optional<QUrl>(); };
    // This has to run first. With the editor profile the next pass draws quotes and list items
    // only where it finds marks, so in the other order they would come out plain.
    MarkdownHighlighter::apply(VarneMarkdown::parse(text), store, text, options);
    EXPECT_EQ(BlockTypography::apply(store, text, {0, text.size()}, typographyBody(), bar, accentColour, quiet, ink, false,
                                     Profile::markdownEditor),
              BlockTypography::Result{});

    // Both passes hide characters, and this is what remains: the fences leave only their line
    // breaks, and the line in the code block keeps its hyphen because it is no list item.
    EXPECT_EQ(AttributeDump::visibleText(store, text).toStdString(),
              "quote\n\nCareful\nbody\n\nitem\nnested\ndone\n\nfirst\n\nTerm\nmeaning\n\n\n- not a list\n\n\nThe note.\n");
    // Reads the attribute on the first character of the needle's first occurrence. The reference
    // needle therefore starts with the closing bracket, where the glyph sits. The "(none)" makes a
    // missing attribute readable in a failure.
    const auto glyphAt = [&](const QString &key, const char *needle) {
        return store.string(key, text.indexOf(QString::fromUtf8(needle))).value_or(QStringLiteral("(none)"));
    };
    EXPECT_EQ(glyphAt(Key::varneFootnoteReferenceGlyph, "]\n\n> [!"), QStringLiteral("1"));
    EXPECT_EQ(glyphAt(Key::varneCalloutGlyph, "Careful"), QStringLiteral("Warning"));
    EXPECT_EQ(glyphAt(Key::varneListGlyph, "item"), QStringLiteral("•"));
    EXPECT_EQ(glyphAt(Key::varneListGlyph, "nested"), QStringLiteral("◦"));
    EXPECT_EQ(glyphAt(Key::varneListGlyph, "done"), QStringLiteral("☑"));
    EXPECT_EQ(glyphAt(Key::varneListGlyph, "first"), QStringLiteral("1."));
    EXPECT_EQ(glyphAt(Key::varneListGlyph, "The note"), QStringLiteral("1"));
    EXPECT_EQ(store.color(Key::varneQuoteBar, 0), bar);
    EXPECT_EQ(store.number(Key::varneQuoteBarIndent, 0), 39);
    EXPECT_EQ(store.paragraphStyle(text.indexOf(u": meaning"))->headIndent, 27);
    EXPECT_TRUE(store.has(Key::varneFootnoteRule, text.indexOf(u"[^1]:")));
}

// The note index follows edits from the touched lines; a fresh scan of the same text agrees.
TEST(BlockTypographyNoteIndex, FollowsEditsLikeAFreshScan)
{
    // Some pieces end in a line break and some do not, so definitions land at line starts as well
    // as in the middle of lines, and edits can cut or join them.
    const QStringList pieces = {"[^a]", "[^b]", "[^en1]", "[^a]: note\n", "[^b]: other\n", "text ", "\n", "\n\n", "x"};
    uint seed = 11;
    // A small generator with a fixed seed, so a failing round comes back the same on every run.
    // The unsigned product wraps by definition, and the upper bits are used because the low bits
    // of such a generator repeat quickly. The bound must be above 0.
    auto next = [&](int bound) {
        seed = seed * 1103515245 + 12345;
        return int((seed >> 16) % uint(bound));
    };
    for (int round = 0; round < 40; ++round) {
        QString text;
        for (int i = 0; i < 30; ++i)
            text += pieces[next(pieces.size())];
        BlockTypography::NoteIndex index;
        // Gives the index a first text to follow from; each later call then sees the text one edit
        // further on.
        index.notesFor(text);
        for (int step = 0; step < 60; ++step) {
            // The bound is one more than the size, so edits also happen at the very end, and an
            // empty text still gives a valid bound of 1. The length is cut to what is left after
            // the position.
            const int at = next(int(text.size()) + 1);
            const int length = std::min<int>(next(6), int(text.size()) - at);
            text.replace(at, length, next(2) ? pieces[next(pieces.size())] : QString());
            const BlockTypography::Notes &followed = index.notesFor(text);
            // A new index has no earlier text to follow, so it must scan everything and serves as
            // the reference. The checks are fatal because the followed index carries its state on,
            // and one mistake would spoil the steps after it.
            BlockTypography::NoteIndex fresh;
            const BlockTypography::Notes &scanned = fresh.notesFor(text);
            ASSERT_EQ(followed.definitions, scanned.definitions) << qPrintable(text);
            ASSERT_EQ(followed.references, scanned.references) << qPrintable(text);
            ASSERT_EQ(followed.numbering, scanned.numbering) << qPrintable(text);
        }
    }
}

// In one long line an edit is followed from the words around it, not the whole line, and the notes
// agree with a fresh scan: references cut or joined by the edit, a definition at the line's start
// whose spaces grow or shrink, line breaks typed and removed.
TEST(BlockTypographyNoteIndex, FollowsEditsInALongLineFromTheWordsAround)
{
    const QStringList pieces = {"[^a]", "[^b]", "[^", "]", "a", " ", "\t", "  ", "[^a]:", "[^en1]", ":", "\n", "x"};
    uint seed = 5;
    auto next = [&](int bound) {
        seed = seed * 1103515245 + 12345;
        return int((seed >> 16) % uint(bound));
    };
    for (int round = 0; round < 30; ++round) {
        // With 400 words and 45 references the line starts out 3321 characters long, so a reading
        // of the whole line would clearly break the limit of 200 below.
        QString text = QStringLiteral("[^a]: ");
        for (int i = 0; i < 400; ++i)
            text += QStringLiteral("word%1 ").arg(i) + (i % 9 == 0 ? QStringLiteral("[^b] ") : QString());
        BlockTypography::NoteIndex index;
        index.notesFor(text);
        for (int step = 0; step < 40; ++step) {
            // Every fourth edit falls within the first 12 characters, around the definition
            // marker, which random positions would seldom hit. At most 3 characters go per step,
            // so the text stays above 3200 and these positions always exist.
            const int at = step % 4 == 0 ? next(12) : next(int(text.size()) + 1);
            const int length = std::min<int>(next(4), int(text.size()) - at);
            // Joins none, one or two pieces, so a step may only delete, change nothing at all, or
            // build a reference from halves such as "[^" and "]".
            QString piece;
            for (int count = next(3); count > 0; --count)
                piece += pieces[next(pieces.size())];
            text.replace(at, length, piece);
            const BlockTypography::Notes &followed = index.notesFor(text);
            EXPECT_LT(index.lastRead(), 200) << qPrintable(piece);
            BlockTypography::NoteIndex fresh;
            const BlockTypography::Notes &scanned = fresh.notesFor(text);
            ASSERT_EQ(followed.definitions, scanned.definitions) << qPrintable(text);
            ASSERT_EQ(followed.references, scanned.references) << qPrintable(text);
            ASSERT_EQ(followed.numbering, scanned.numbering) << qPrintable(text);
        }
        // The one whole scan is the first call before the loop; no edit, not even a typed or
        // removed line break, may fall back to another.
        EXPECT_EQ(index.wholeScans(), 1);
    }
}

// A long paragraph styled part by part, as a whole styling of a long line goes, ends as one
// styling of the whole paragraph: references cut by a part's ends, side by side at a cut, and
// the list marker at the paragraph's start.
TEST(BlockTypography, AParagraphStyledInPartsEndsAsStyledWhole)
{
    QString text = QStringLiteral("- ");
    // Every word has a reference after it, and every fifth is followed by a pair side by side,
    // whose second needs the comma even when a part's end separates the two.
    for (int i = 0; i < 120; ++i)
        text += QStringLiteral("word%1[^n%2] ").arg(i).arg(i % 7) + (i % 5 == 0 ? QStringLiteral("[^x][^y] ") : QString());
    text += QStringLiteral("\n\n[^x]: note\n");
    // Each run needs a store of its own, as the pass writes into it. Only the list marker is
    // marked, which is enough for the whole paragraph to be indented.
    const auto typed = [&] {
        auto t = std::make_unique<TypedText>(text);
        t->mark(Key::varneListItem, true, QStringLiteral("- "));
        return t;
    };
    const auto whole = typed();
    whole->apply();
    // The text has 1681 characters. Parts of 1 cut every reference into single characters, 5 is
    // the length of one such as [^n3], and 1000 gives just two parts.
    for (const qsizetype part : {1, 5, 7, 64, 1000}) {
        const auto parts = typed();
        // One index serves all parts of a run, since the text does not change between them. The
        // results of the calls are ignored: the parts must add up to the whole styling in a single
        // sweep, without a wider restyle.
        BlockTypography::NoteIndex index;
        for (qsizetype at = 0; at < text.size(); at += part)
            BlockTypography::apply(parts->store, text, {at, std::min(part, text.size() - at)}, typographyBody(), bar,
                                   accentColour, quiet, ink, false, Profile::markdownEditor, &index);
        EXPECT_EQ(parts->dump().toStdString(), whole->dump().toStdString()) << part;
    }
}
