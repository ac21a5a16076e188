/*
 * Pins down how text is measured and wrapped. The first two tests install fixed metrics, under
 * which each character has the same width, so the expected sizes can be worked out by hand. The
 * third uses the bundled face and checks it against the font's own proportions. The last one shows
 * that an installed measurer belongs to one thread and that the bundled face gives equal widths on
 * two threads.
 */
#include "QtPrinting.h"
#include "FixedMeasurer.h"
#include "MermaidReading/MermaidFont.h"
#include "MermaidReading/MermaidText.h"

#include <QThread>
#include <gtest/gtest.h>

#include <cmath>

TEST(MermaidText, SizeCountsLinesAndRoundsWidthUp)
{
    WithFixedMetrics fixed;
    const MermaidFont font = MermaidFont::regular(13);
    // An empty text has no width but still the height of one line.
    EXPECT_EQ(MermaidText::size(u"", font), QSizeF(0, 15));
    EXPECT_EQ(MermaidText::size(u"ab", font), QSizeF(16, 15));          // 15.6 rounded up
    EXPECT_EQ(MermaidText::size(u"one\ntwo", font), QSizeF(24, 30));     // 23.4 rounded up
    EXPECT_EQ(MermaidText::size(u"a\n", font), QSizeF(8, 30));           // a trailing break is a line
    EXPECT_EQ(MermaidText::size(u"ab", MermaidFont::bold(13)).width(), 17); // 16.9
}

TEST(MermaidText, WrapFillsGreedilyByWholeWords)
{
    WithFixedMetrics fixed;
    const MermaidFont font = MermaidFont::regular(10); // 6 per character
    EXPECT_EQ(MermaidText::wrap(u"aa bb cc", font, 30), u"aa bb\ncc"_qs); // "aa bb" is exactly 30
    // "aa bb" needs 30, just over the limit, so each word gets its own line.
    EXPECT_EQ(MermaidText::wrap(u"aa bb cc", font, 29.9), u"aa\nbb\ncc"_qs);
    // Twelve characters are 72 wide against a limit of 10, yet a single word is never cut.
    EXPECT_EQ(MermaidText::wrap(u"overlongword", font, 10), u"overlongword"_qs);
    EXPECT_EQ(MermaidText::wrap(u"a b\n\nc", font, 100), u"a b\n\nc"_qs);
    // Runs of spaces shrink to one, and those at the ends are dropped.
    EXPECT_EQ(MermaidText::wrap(u"  a   b  ", font, 100), u"a b"_qs);
    EXPECT_EQ(MermaidText::wrap(u"", font, 100), u""_qs);
}

TEST(MermaidText, BundledFaceMeasuresInPoints)
{
    EXPECT_EQ(MermaidFont::family(), u"DejaVu Sans"_qs);
    const MermaidFont font = MermaidFont::regular(13);
    const MermaidFontMetrics metrics = MermaidMeasurer::current().metrics(font);
    // DejaVu Sans: ascender 1901, descender -483 of 2048 units per em, no line gap.
    EXPECT_NEAR(metrics.ascender, 13 * 1901.0 / 2048, 0.02);
    EXPECT_NEAR(metrics.descender, -13 * 483.0 / 2048, 0.02);
    EXPECT_EQ(metrics.lineHeight(), 18);
    const QSizeF size = MermaidText::size(u"Dogs  79%\nCats", font);
    // Two lines of 18 give the height of 36.
    EXPECT_EQ(size, QSizeF(71, 36));
    EXPECT_EQ(size.width(), std::ceil(size.width()));
    EXPECT_GT(MermaidText::width(u"Dogs", MermaidFont::bold(13)), MermaidText::width(u"Dogs", font));
    // A font twice the size measures twice as wide, whatever the screen.
    EXPECT_NEAR(MermaidText::width(u"Dogs", MermaidFont::regular(26)), 2 * MermaidText::width(u"Dogs", font), 0.1);
}

TEST(MermaidText, MeasuresTheSameOnAnotherThread)
{
    const MermaidFont font = MermaidFont::regular(13);
    // Measured before the fixed metrics are installed below, so this is the width in the bundled
    // face.
    const double here = MermaidText::width(u"Pets and more", font);
    double there = 0;
    double fixedThere = 0;
    WithFixedMetrics fixed; // installed on this thread only
    QThread *thread = QThread::create([&] {
        there = MermaidText::width(u"Pets and more", font);
        WithFixedMetrics own;
        fixedThere = MermaidText::width(u"ab", font);
    });
    thread->start();
    // The wait makes the values written by the thread ready to read below, and a QThread must have
    // finished before it is deleted.
    thread->wait();
    delete thread;
    EXPECT_EQ(there, here);
    EXPECT_DOUBLE_EQ(fixedThere, 15.6);
    EXPECT_DOUBLE_EQ(MermaidText::width(u"ab", font), 15.6);
}
