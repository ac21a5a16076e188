/*
 * Checks date patterns in both directions: a moment in seconds since 1970 UTC becomes text in the
 * chosen zone, and the text becomes the moment again. Strict and lenient reading are compared on
 * the same impossible date.
 */
#include "Platform/DateFormat.h"

#include <gtest/gtest.h>

TEST(DateFormat, WritesAndReadsPatternsInItsZone)
{
    const double moment = 1704067200 + 13 * 3600 + 5 * 60; // 2024-01-01 13:05 UTC
    struct Case {
        const char16_t *pattern;
        const char16_t *zone;
        const char16_t *expected;
    };
    // Berlin is one hour ahead of UTC in January, so 13:05 reads 14:05. The quoted T and Z are
    // literal text.
    const Case cases[] = {
        {u"yyyy-MM-dd HH:mm", u"UTC", u"2024-01-01 13:05"},
        {u"yyyy-MM-dd HH:mm", u"Europe/Berlin", u"2024-01-01 14:05"},
        {u"yyyy-MM-dd'T'HH:mm:ss'Z'", u"UTC", u"2024-01-01T13:05:00Z"},
    };
    for (const Case &c : cases) {
        DateFormat::Options options;
        options.timeZone = QString::fromUtf16(c.zone);
        const auto format = DateFormat::make(QString::fromUtf16(c.pattern), options);
        ASSERT_TRUE(format);
        EXPECT_EQ(format->format(moment), QString::fromUtf16(c.expected));
        // The moment falls on a whole minute, so patterns without seconds lose nothing.
        EXPECT_EQ(format->parse(QString::fromUtf16(c.expected)), moment);
    }
}

TEST(DateFormat, ReadsOnlyWholeValidTexts)
{
    const auto strict = DateFormat::make(u"yyyy-MM-dd");
    ASSERT_TRUE(strict);
    EXPECT_TRUE(strict->parse(u"2024-02-29"));
    EXPECT_FALSE(strict->parse(u"2024-02-30"));
    EXPECT_FALSE(strict->parse(u"2024-02-01 and more"));
    EXPECT_FALSE(strict->parse(u""));

    DateFormat::Options options;
    options.lenient = true;
    const auto lenient = DateFormat::make(u"yyyy-MM-dd", options);
    ASSERT_TRUE(lenient);
    // February 2024 has 29 days, so the lenient reader carries the 30th over to March 1.
    EXPECT_EQ(lenient->parse(u"2024-02-30"), strict->parse(u"2024-03-01"));

    const auto named = DateFormat::make(u"EEEE d MMMM yyyy");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->format(1704067200 + 13 * 3600), u"Monday 1 January 2024"_qs);
    // The pattern holds no time, so the 13:00 formatted above reads back as midnight.
    EXPECT_EQ(named->parse(u"Monday 1 January 2024"), 1704067200);
    EXPECT_EQ(strict->format(std::numeric_limits<double>::infinity()), QString());
}
