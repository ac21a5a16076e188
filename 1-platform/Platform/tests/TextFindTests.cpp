/*
 * Checks indexOf and lastIndexOf against QStringView over 2000 random texts of at most 39 units.
 */
#include "Platform/TextFind.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <iterator>

// Over random texts of few distinct units, the searches answer as Qt's own do.
TEST(TextFind, FindsAsQtsSearchDoes)
{
    // With seven distinct units the short needles turn up often, also in overlapping runs such as
    // three backticks within four.
    const char16_t units[] = {u'a', u'[', u'^', u']', u':', u'\n', u'`'};
    const QStringView needles[] = {u"[^", u"]:", u"\n\n", u"```", u"a", u"^^]"};
    TestSupport::SeededRandom random{5};
    for (int round = 0; round < 2000; ++round) {
        QString text;
        for (std::uint32_t i = random.below(40); i > 0; --i)
            text.append(QChar(units[random.below(std::size(units))]));
        for (const QStringView needle : needles) {
            // Goes up to 44, so some searches start past the end of the text.
            const qsizetype from = qsizetype(random.below(45));
            ASSERT_EQ(TextFind::indexOf(text, needle, from), QStringView(text).indexOf(needle, from))
                << round << ' ' << text.toStdString() << " from " << from;
            ASSERT_EQ(TextFind::lastIndexOf(text, needle), QStringView(text).lastIndexOf(needle))
                << round << ' ' << text.toStdString();
            // The overload for a single unit is checked with the needle's first unit.
            ASSERT_EQ(TextFind::lastIndexOf(text, needle[0].unicode()), QStringView(text).lastIndexOf(needle[0]))
                << round << ' ' << text.toStdString();
        }
    }
}
