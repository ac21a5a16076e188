/*
 * Checks that CRLF pairs and lone carriage returns turn into single line feeds while other text is
 * kept.
 */
#include "Platform/LineEndings.h"

#include <gtest/gtest.h>

TEST(LineEndings, CarriageReturnsBecomeLineFeeds)
{
    const struct {
        const char16_t *text;
        const char16_t *expected;
    } cases[] = {
        {u"a\r\nb\rc\n\r\n", u"a\nb\nc\n\n"},
        {u"x\n\ry", u"x\n\ny"},
        {u"\r\r\n", u"\n\n"},
        {u"end\r", u"end\n"},
        // A paragraph separator is text, not a line end of the file.
        {u"a\u2029b", u"a\u2029b"},
    };
    for (const auto &c : cases) {
        // The view and the string overload must agree.
        EXPECT_EQ(LineEndings::withLineFeeds(QStringView(c.text)), QString::fromUtf16(c.expected));
        EXPECT_EQ(LineEndings::withLineFeeds(QString::fromUtf16(c.text)), QString::fromUtf16(c.expected));
    }
    const QString plain = QString::fromLatin1("no\ncarriage returns");
    // Text without a carriage return comes back sharing its buffer, so the common case costs no
    // copy.
    EXPECT_TRUE(LineEndings::withLineFeeds(plain).isSharedWith(plain));
}
