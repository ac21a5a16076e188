#include "AttributeDump.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Styling/BookParagraphs.h"
#include "VarneEditorKit/Focus/EditorFocusPainter.h"

#include "Platform/FontPoints.h"

#include <gtest/gtest.h>

namespace {

QFont body(double points = 15)
{
    return FontPoints::make(QStringLiteral("DejaVu Sans"), points);
}

constexpr double pitch = 20;

// The paragraph style each paragraph ends with, one line per paragraph as the dump shows it.
QString bookStyled(const QString &text, bool indentFirst = false, std::optional<TextRange> scope = {})
{
    AttributeStore store(text.size());
    BookParagraphs::apply(store, text, scope.value_or(TextRange{0, text.size()}), body(), indentFirst, pitch);
    return AttributeDump::dump(store, text);
}

} // namespace

TEST(BookParagraphs, TwoProseParagraphsGolden)
{
    EXPECT_EQ(bookStyled("First one.\n\nSecond one.\n").toStdString(),
              "[0,11) \"First one.⏎\" NSParagraphStyle={}\n"
              "[11,12) \"⏎\" NSParagraphStyle={firstLineHeadIndent 23, minimumLineHeight 4, maximumLineHeight 4}\n"
              "[12,24) \"Second one.⏎\" NSParagraphStyle={firstLineHeadIndent 23}\n");
}

TEST(BookParagraphs, IndentFollowsProse)
{
    // Not after a heading, a list, a quote or a scene break; not after a hard line break.
    EXPECT_EQ(bookStyled("# Title\n\nText.\n").toStdString(),
              "[8,9) \"⏎\" NSParagraphStyle={minimumLineHeight 4, maximumLineHeight 4}\n"
              "[9,15) \"Text.⏎\" NSParagraphStyle={}\n");
    for (const char *before : {"- item\n\n", "1. item\n\n", "> quote\n\n", "* * *\n\n", "Line  \n", "Line\\\n",
                               "Line  \n\n"}) {
        const QString text = QString::fromUtf8(before) + QStringLiteral("Text.");
        AttributeStore store(text.size());
        BookParagraphs::apply(store, text, {0, text.size()}, body(), false, pitch);
        EXPECT_EQ(store.paragraphStyle(text.size() - 1).value_or(ParagraphStyle{}).firstLineHeadIndent, 0) << before;
    }
    // With indentFirst every prose paragraph is indented, except after a hard break.
    for (const char *before : {"", "# Title\n\n", "- item\n\n", "* * *\n\n"}) {
        const QString text = QString::fromUtf8(before) + QStringLiteral("Text.");
        AttributeStore store(text.size());
        BookParagraphs::apply(store, text, {0, text.size()}, body(), true, pitch);
        EXPECT_EQ(store.paragraphStyle(text.size() - 1)->firstLineHeadIndent, 23) << before;
    }
    EXPECT_EQ(BookParagraphs::indent(6, u"Line\\\nText", body(), true), 0);
    // Blank paragraphs between prose get the indent too, so a line typed there starts right.
    EXPECT_EQ(BookParagraphs::indent(6, u"Prose\n", body()), 23);
    EXPECT_EQ(BookParagraphs::indent(6, u"Prose\n", body(16)), 24);
    EXPECT_EQ(BookParagraphs::indent(7, u"Prose\n\n", body()), 23);
    EXPECT_EQ(BookParagraphs::indent(0, u"", body()), 0);
}

TEST(BookParagraphs, SceneBreakIsCentredWithSpace)
{
    // Alignment 2 is centred.
    EXPECT_EQ(bookStyled("Text.\n\n*  * *\n\nMore.").toStdString(),
              "[0,6) \"Text.⏎\" NSParagraphStyle={}\n"
              "[6,7) \"⏎\" NSParagraphStyle={firstLineHeadIndent 23, minimumLineHeight 4, maximumLineHeight 4}\n"
              "[7,14) \"*  * *⏎\" NSParagraphStyle={before 20, after 20, alignment 2}\n"
              "[14,15) \"⏎\" NSParagraphStyle={minimumLineHeight 4, maximumLineHeight 4}\n"
              "[15,20) \"More.\" NSParagraphStyle={}\n");
    const struct {
        const char16_t *text;
        bool isSceneBreak;
    } cases[] = {{u"***", true}, {u"* * *", true}, {u"___", true}, {u"###", true}, {u"\t*\t*  *", true},
                 {u"**", false}, {u"---", false}, {u"**_", false}, {u"", false}, {u"*** a", false}};
    for (const auto &c : cases)
        EXPECT_EQ(BookParagraphs::isSceneBreak(c.text), c.isSceneBreak) << QString::fromUtf16(c.text).toStdString();
}

TEST(BookParagraphs, BlankLines)
{
    // Four empty lines: the first and the last collapse, the inner ones keep a full line. Blank
    // lines after prose carry the indent, so a line typed there starts indented.
    EXPECT_EQ(bookStyled("A.\n\n\n\n\nB.").toStdString(),
              "[0,3) \"A.⏎\" NSParagraphStyle={}\n"
              "[3,4) \"⏎\" NSParagraphStyle={firstLineHeadIndent 23, minimumLineHeight 4, maximumLineHeight 4}\n"
              "[4,6) \"⏎⏎\" NSParagraphStyle={firstLineHeadIndent 23}\n"
              "[6,7) \"⏎\" NSParagraphStyle={firstLineHeadIndent 23, minimumLineHeight 4, maximumLineHeight 4}\n"
              "[7,9) \"B.\" NSParagraphStyle={firstLineHeadIndent 23}\n");
    // An empty line right after a hard-break backslash keeps its height; the last paragraph of
    // the text is never collapsed, and collapsing clears the spacings a blank line carried.
    const QString text = QStringLiteral("A\\\n\nB.\n\n");
    AttributeStore store(text.size());
    ParagraphStyle spaced;
    spaced.lineSpacing = 3;
    spaced.paragraphSpacing = 6;
    store.addAttribute(AttributeKey::paragraphStyle, QVariant::fromValue(spaced), {0, text.size()});
    BookParagraphs::apply(store, text, {0, text.size()}, body(), false, pitch);
    EXPECT_EQ(store.paragraphStyle(3)->maximumLineHeight, 0); // after the backslash
    EXPECT_EQ(store.paragraphStyle(3)->lineSpacing, 3);
    EXPECT_EQ(store.paragraphStyle(7)->maximumLineHeight, 0); // the text's last paragraph
    EXPECT_TRUE(BookParagraphs::holdsALine({3, 1}, text));
    EXPECT_FALSE(BookParagraphs::holdsALine({0, 1}, u"\nA"));

    const QString two = QStringLiteral("A.\n\nB.\n\nC.");
    AttributeStore collapsed(two.size());
    collapsed.addAttribute(AttributeKey::paragraphStyle, QVariant::fromValue(spaced), {0, two.size()});
    BookParagraphs::apply(collapsed, two, {0, two.size()}, body(), false, pitch);
    ParagraphStyle sliver = spaced;
    sliver.firstLineHeadIndent = 23;
    sliver.lineSpacing = 0;
    sliver.paragraphSpacing = 0;
    sliver.minimumLineHeight = 4;
    sliver.maximumLineHeight = 4;
    EXPECT_EQ(collapsed.paragraphStyle(3), sliver);

    // resetBlankLines gives blank paragraphs the base style back and leaves the others alone.
    ParagraphStyle base;
    base.lineSpacing = 2;
    BookParagraphs::resetBlankLines({0, two.size()}, two, collapsed, base);
    EXPECT_EQ(collapsed.paragraphStyle(3), base);
    EXPECT_EQ(collapsed.paragraphStyle(7), base);
    EXPECT_EQ(collapsed.paragraphStyle(4)->firstLineHeadIndent, 23);
}

TEST(BookParagraphs, ScopeAndReach)
{
    // Only the paragraphs the scope touches are written, the one holding its start first.
    EXPECT_EQ(bookStyled("A.\n\nB.\n\nC.", false, TextRange{5, 1}).toStdString(),
              "[4,7) \"B.⏎\" NSParagraphStyle={firstLineHeadIndent 23}\n");

    const QString text = QStringLiteral("A.\n\n\nB.\n\n\nC.\nD.");
    // After two empty lines: the start goes back to the first of them, the end passes the empty
    // lines after the range and the paragraph that follows them.
    EXPECT_EQ(BookParagraphs::reach({5, 3}, text), (TextRange{3, 10}));
    // Inside a non-empty paragraph the start stays.
    EXPECT_EQ(BookParagraphs::reach({6, 1}, text), (TextRange{6, 2}));
    EXPECT_EQ(BookParagraphs::reach({14, 0}, text), (TextRange{14, 1}));
    EXPECT_EQ(BookParagraphs::reach({40, 5}, text), (TextRange{15, 0}));
    EXPECT_EQ(BookParagraphs::reach({0, 0}, u""), (TextRange{0, 0}));
}

TEST(BookParagraphs, BlankTest)
{
    EXPECT_TRUE(BookParagraphs::isBlank(u""));
    EXPECT_TRUE(BookParagraphs::isBlank(u" \t\r\n"));
    EXPECT_FALSE(BookParagraphs::isBlank(u"\u00a0"));
    EXPECT_FALSE(BookParagraphs::isBlank(u" x "));
}

TEST(EditorFocusPainter, ProseTest)
{
    const struct {
        const char16_t *paragraph;
        bool prose;
    } cases[] = {
        {u"Plain text.\n", true},
        {u"1. item", false},
        {u"12) item", false},
        {u"1.", false},
        {u"1.5 litres of water", true},
        {u"1999", true},
        {u"1999 was a year", true},
        {u"- item", false},
        {u"-", false},
        {u"-3 degrees", true},
        {u"*emphasis* first", true},
        {u"+\titem", false},
        {u"> quote", false},
        {u"   # heading", false},
        {u"| a | b |", false},
        {u"```swift", false},
        {u"~~~", false},
        {u"    code", false},
        {u"\tcode", false},
        {u"   text after three spaces", true},
        {u"", false},
        {u"   ", false},
        {u"\n", false},
        {u"  \u2028", false},
        {u"\u0663. Arabic-Indic item", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EditorFocusPainter::isProse(c.paragraph), c.prose) << QString::fromUtf16(c.paragraph).toStdString();
}
