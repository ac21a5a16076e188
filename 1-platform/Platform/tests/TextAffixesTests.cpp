/*
 * Checks the lengths of the common prefix and suffix of a 10000-unit text and a copy with one unit
 * inserted or removed against plain loops.
 */
#include "Platform/TextAffixes.h"

#include <QString>

#include <gtest/gtest.h>

// Against a unit-by-unit count, with the difference on both sides of the memcmp blocks.
TEST(TextAffixes, MatchAUnitByUnitCountAcrossBlocks)
{
    const QString base = [] {
        QString text;
        // Neighbouring letters differ and X never occurs, so a change at `at` gives a prefix of
        // exactly `at` units.
        for (int i = 0; i < 10000; ++i)
            text += QChar(u'a' + i % 26);
        return text;
    }();
    for (const qsizetype at : {qsizetype(0), qsizetype(1), qsizetype(4095), qsizetype(4096), qsizetype(4097),
                               qsizetype(8192), qsizetype(9999)}) {
        for (const QString &insert : {QStringLiteral("X"), QString()}) {
            QString changed = base;
            if (insert.isEmpty())
                changed.remove(at, 1);
            else
                changed.insert(at, insert);
            const char16_t *a = QStringView(base).utf16();
            const char16_t *b = QStringView(changed).utf16();
            const qsizetype shorter = std::min(base.size(), changed.size());
            qsizetype prefix = 0;
            while (prefix < shorter && a[prefix] == b[prefix])
                ++prefix;
            qsizetype suffix = 0;
            // The suffix may use only units the prefix left over, so the two never overlap. With
            // unit 4096 removed, shorter is 9999, the prefix 4096 and the suffix 5903.
            while (suffix < shorter - prefix && a[base.size() - 1 - suffix] == b[changed.size() - 1 - suffix])
                ++suffix;
            const qsizetype fastPrefix = TextAffixes::commonPrefixLength(a, b, shorter);
            EXPECT_EQ(fastPrefix, prefix) << at;
            EXPECT_EQ(TextAffixes::commonSuffixLength(a, base.size(), b, changed.size(), shorter - fastPrefix), suffix)
                << at;
        }
    }
}
