/*
 * Checks that well-formed text passes through without a copy and that each unpaired surrogate
 * becomes U+FFFD.
 */
#include "Platform/NativeText.h"

#include <gtest/gtest.h>

TEST(NativeText, ContiguousKeepsWellFormedTextAndReplacesLoneSurrogates)
{
    for (const char *utf8 : {"", "plain", "é 😀 日本", "😀x"}) {
        const QString text = QString::fromUtf8(utf8);
        const QString out = NativeText::contiguous(text);
        EXPECT_EQ(out, text);
        EXPECT_EQ(out.constData(), text.constData()); // no copy
    }

    const char16_t lone[] = {u'a', 0xD83D, u'b', 0xDE00};
    // The array has no terminator, so the length is passed. Both a high surrogate before b and a
    // low one at the end are replaced.
    EXPECT_EQ(NativeText::contiguous(QString(reinterpret_cast<const QChar *>(lone), 4)),
              QString::fromUtf16(u"a\uFFFDb\uFFFD"));
    const char16_t trailing[] = {u'a', 0xD83D};
    EXPECT_EQ(NativeText::contiguous(QString(reinterpret_cast<const QChar *>(trailing), 2)),
              QString::fromUtf16(u"a\uFFFD"));
}
