/*
 * Checks how the text of the custom patterns field is sorted, line by line, into phrases,
 * exceptions, expressions and rejected lines. The tests cover input that yields nothing, one text
 * with the different kinds of line, the accepted line breaks, and random text.
 */
#include "WritingAids/WritingAidsCustomPatterns.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

TEST(CustomPatterns, NothingToUse)
{
    // Comment lines count as nothing even when indented or without a space after the sign. A dash
    // with no word behind it and a lone slash are dropped silently and not rejected.
    for (const QString &text : {QString(), u"\n\n  \n"_qs, u"# one\n  # two\n#word"_qs, u"-\n--\n/"_qs}) {
        const WritingAidsCustomPatterns p = WritingAidsCustomPatterns::parsing(text);
        EXPECT_EQ(p, WritingAidsCustomPatterns::none()) << text.toStdString();
        EXPECT_TRUE(p.isEmpty());
    }
}

TEST(CustomPatterns, LinesSortedIntoPhrasesExceptionsAndExpressions)
{
    const QString body120 = QString(120, u'a');
    const QString body121 = QString(121, u'a');
    // The bodies of 120 and 121 letters sit on either side of the length limit for an expression.
    // A line with just an opening slash is a phrase, and the second "very good" is kept, so
    // duplicates are not removed at this stage.
    const QString text = u"Very  GOOD,\n- Actually \n/colou?r/   \n//\n/[unclosed/\n/"_qs + body120 + u"/\n/"_qs + body121
                         + u"/\n/starts only\nvery good\n\u2028\tat the end\u00A0"_qs;
    const WritingAidsCustomPatterns p = WritingAidsCustomPatterns::parsing(text);
    EXPECT_EQ(p.phrases, (QStringList{u"very good"_qs, u"starts only"_qs, u"very good"_qs, u"at the end"_qs}));
    EXPECT_EQ(p.exceptions, QSet<QString>{u"actually"_qs});
    EXPECT_EQ(p.regexSources, (QStringList{u"colou?r"_qs, body120}));
    EXPECT_EQ(p.rejected, (QStringList{u"//"_qs, u"/[unclosed/"_qs, u"/"_qs + body121 + u"/"_qs}));
    EXPECT_FALSE(p.isEmpty());
}

TEST(CustomPatterns, LineBreakKindsAgree)
{
    const QString lf = u"one\n- two\n/three/"_qs;
    EXPECT_EQ(WritingAidsCustomPatterns::parsing(lf), WritingAidsCustomPatterns::parsing(u"one\r\n- two\r\n/three/"_qs));
    EXPECT_EQ(WritingAidsCustomPatterns::parsing(lf), WritingAidsCustomPatterns::parsing(u"one\u2029- two\u0085/three/"_qs));
}

TEST(CustomPatterns, RandomTextNeverFailsAndStaysBounded)
{
    const QList<QString> pieces{u"/"_qs, u"#"_qs, u"-"_qs, u"a"_qs, u"("_qs, u"["_qs, u"*"_qs, u" "_qs, u"\n"_qs, u"\r"_qs};
    // The fixed seed gives the same 500 texts on each run, so a failure can be repeated.
    QRandomGenerator random(112);
    for (int round = 0; round < 500; ++round) {
        QString text;
        for (int i = random.bounded(80); i > 0; --i)
            text += pieces[random.bounded(int(pieces.size()))];
        const WritingAidsCustomPatterns p = WritingAidsCustomPatterns::parsing(text);
        // One line yields at most one item. A "\r\n" pair is counted twice here, which only
        // loosens the upper bound.
        const qsizetype lines = text.count(u'\n') + text.count(u'\r') + 1;
        EXPECT_LE(p.phrases.size() + p.exceptions.size() + p.regexSources.size() + p.rejected.size(), lines);
    }
}
