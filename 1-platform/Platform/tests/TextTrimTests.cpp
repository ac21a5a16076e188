/*
 * Checks trimming of both ends, the start or the end against three character sets, with the
 * copying functions and the view functions held to the same answers.
 */
#include "Platform/TextTrim.h"

#include <gtest/gtest.h>

namespace {

struct TrimCase {
    const char16_t *text;
    TrimSet set;
    const char16_t *both;
    const char16_t *start;
    const char16_t *end;
};

} // namespace

TEST(TextTrim, NamedSets)
{
    // U+00A0 belongs to whitespace but not to spacesAndTabs, and the zero-width U+200B is not in
    // whitespace. Text made up only of trimmed characters comes out empty whichever side is
    // trimmed.
    const std::vector<TrimCase> cases = {
        // Zs + tab: no line breaks, but every space separator.
        {u" \t\u00A0a b\u3000\u2003", TrimSet::whitespace, u"a b", u"a b\u3000\u2003", u" \t\u00A0a b"},
        {u"\na\n", TrimSet::whitespace, u"\na\n", u"\na\n", u"\na\n"},
        {u"\u200Ba\u200B", TrimSet::whitespace, u"\u200Ba\u200B", u"\u200Ba\u200B", u"\u200Ba\u200B"},
        {u"\r\n\u2028 a\v\u0085\u2029", TrimSet::whitespaceAndNewlines, u"a", u"a\v\u0085\u2029", u"\r\n\u2028 a"},
        {u"\u00A0 a\t ", TrimSet::spacesAndTabs, u"\u00A0 a", u"\u00A0 a\t ", u"\u00A0 a"},
        {u" \t ", TrimSet::whitespace, u"", u"", u""},
        {u"", TrimSet::whitespaceAndNewlines, u"", u"", u""},
    };
    for (const TrimCase &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(trimmedView(c.text, c.set), QStringView(c.both));
        EXPECT_EQ(trimmed(c.text, c.set), QString::fromUtf16(c.both));
        EXPECT_EQ(trimmedStart(c.text, c.set), QString::fromUtf16(c.start));
        EXPECT_EQ(trimmedEnd(c.text, c.set), QString::fromUtf16(c.end));
        EXPECT_EQ(trimmedStartView(c.text, c.set), QStringView(c.start));
        EXPECT_EQ(trimmedEndView(c.text, c.set), QStringView(c.end));
    }
}

TEST(TextTrim, DefaultSetIsWhitespaceWithoutNewlines)
{
    // The LF is outside the default set, so it stays and only the leading space goes.
    EXPECT_EQ(trimmed(u" a\n"), u"a\n");
    EXPECT_EQ(TextTrim::trimmed(u"\u00A0a\t"), u"a");
    // Kept in a named string because the view points into its buffer.
    const QString source = u"  kept  "_qs;
    const QStringView view = trimmedView(source);
    EXPECT_EQ(view.data(), source.data() + 2); // a view into the same text
}
