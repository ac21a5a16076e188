#include "EditorLayoutFixture.h"

#include "VarneEditorKit/TextView/LineNumberGutter.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QScrollBar>

namespace {

struct GutterFixture : EditorLayoutFixture {
    explicit GutterFixture(const QString &text, double containerWidth = 400) : EditorLayoutFixture(QSize(700, 500))
    {
        layout().setContainerWidth(containerWidth);
        setPlain(text);
        gutter = new LineNumberGutter(edit->viewport());
        gutter->textView = edit.get();
        gutter->setGeometry(0, 0, 40, 500);
        gutter->textDidChange(text);
    }
    QStringList numbers()
    {
        QStringList shown;
        for (const LineNumberGutter::Label &label : gutter->labels(QRectF(0, 0, 40, 500)))
            shown << label.text;
        return shown;
    }
    LineNumberGutter *gutter = nullptr;
};

} // namespace

TEST(LineNumberGutter, NumbersFileLines)
{
    struct Case {
        QString text;
        QStringList numbers;
    };
    const QList<Case> cases{
        {QString(), {"1"}},
        {QStringLiteral("a"), {"1"}},
        {QStringLiteral("a\n"), {"1", "2"}},
        {QStringLiteral("a\nb\n\n"), {"1", "2", "3", "4"}},
    };
    for (const Case &c : cases) {
        GutterFixture f(c.text);
        EXPECT_EQ(f.numbers(), c.numbers) << c.text.toStdString();
    }
}

TEST(LineNumberGutter, LineStartsKnowEveryLineEnd)
{
    LineNumberGutter gutter;
    gutter.textDidChange(QStringLiteral("a\r\nb\rc\nd\u2028e\n"));
    EXPECT_EQ(gutter.lineStarts(), (QList<qsizetype>{0, 3, 5, 7, 9}));
    EXPECT_EQ(gutter.lineNumber(0), 1);
    EXPECT_EQ(gutter.lineNumber(2), 1);
    EXPECT_EQ(gutter.lineNumber(3), 2);
    EXPECT_EQ(gutter.lineNumber(9), 5);
    EXPECT_EQ(gutter.lineNumber(500), 5); // past the end: the last line
}

TEST(LineNumberGutter, AdoptsAnotherGuttersLineStarts)
{
    // The view shows "a\nb\n" but its gutter was last told an empty text: adopting the starts of
    // a gutter told the view's text numbers every line, the empty last one included.
    const QString text = QStringLiteral("a\nb\n");
    GutterFixture f(text);
    f.gutter->textDidChange(QString());
    ASSERT_EQ(f.numbers(), (QStringList{"1", "1"})); // the empty last line numbered as the only one
    LineNumberGutter told;
    told.textDidChange(text);
    f.gutter->adoptLineStarts(told);
    EXPECT_EQ(f.gutter->lineStarts(), told.lineStarts());
    EXPECT_EQ(f.numbers(), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(f.gutter->lineNumber(2), 2);
}

TEST(LineNumberGutter, WrappedLinesCountOnceOrPerFragment)
{
    const QString words = QStringLiteral("word ").repeated(60) + QStringLiteral("\nnext");
    GutterFixture f(words, 200);
    EXPECT_EQ(f.numbers(), (QStringList{"1", "2"}));
    const QList<LineNumberGutter::Label> labels = f.gutter->labels(QRectF(0, 0, 40, 500));
    ASSERT_EQ(labels.size(), 2);
    EXPECT_GT(labels[1].fragment.top() - labels[0].fragment.top(), 2 * labels[0].fragment.height());

    f.gutter->counting = LineNumberGutter::Counting::laidOutLines;
    f.gutter->firstNumber = 10;
    const QStringList all = f.numbers();
    ASSERT_GE(all.size(), 4);
    EXPECT_EQ(all.first(), QStringLiteral("10"));
    EXPECT_EQ(all.last(), QString::number(10 + all.size() - 1));
}

TEST(LineNumberGutter, WidthFollowsTheLargestNumberWithTwoDigitsAtLeast)
{
    LineNumberGutter gutter;
    const QFontMetricsF metrics(gutter.font);
    const auto lines = [](int n) { return QStringLiteral("x\n").repeated(n - 1) + u'x'; };
    gutter.textDidChange(lines(1));
    EXPECT_EQ(gutter.requiredWidth(), metrics.horizontalAdvance(QStringLiteral("00")));
    gutter.textDidChange(lines(99));
    EXPECT_EQ(gutter.requiredWidth(), metrics.horizontalAdvance(QStringLiteral("00")));
    gutter.textDidChange(lines(100));
    EXPECT_EQ(gutter.requiredWidth(), metrics.horizontalAdvance(QStringLiteral("000")));
    gutter.textDidChange(lines(5));
    gutter.setLineOffset(100);
    EXPECT_EQ(gutter.requiredWidth(), metrics.horizontalAdvance(QStringLiteral("000")));
}

TEST(LineNumberGutter, OffsetAndScrolledView)
{
    GutterFixture f(QStringLiteral("line\n").repeated(200));
    f.gutter->show();
    f.gutter->setLineOffset(100);
    QStringList shown = f.numbers();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(), QStringLiteral("101"));
    // Only the lines in view are numbered, and those scrolled past are not.
    EXPECT_LT(shown.size(), 100);
    f.gutter->setLineOffset(0);
    f.layout().ensureLayout();
    QApplication::processEvents();
    f.edit->verticalScrollBar()->setValue(f.edit->verticalScrollBar()->maximum());
    shown = f.numbers();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), QStringLiteral("201"));
    EXPECT_NE(shown.first(), QStringLiteral("1"));
    // Scrolling the viewport moves its children; the gutter stays at its top, so the numbers it
    // draws sit beside the lines shown, each centred on its line's glyphs.
    EXPECT_EQ(f.gutter->pos(), QPoint(0, 0));
    for (const LineNumberGutter::Label &label : f.gutter->labels(QRectF(0, 0, 40, 500))) {
        EXPECT_GE(label.glyphs.top(), label.fragment.top());
        EXPECT_LE(label.glyphs.bottom(), label.fragment.bottom());
    }
    // Without a text view nothing is drawn.
    f.gutter->textView = nullptr;
    EXPECT_TRUE(f.numbers().isEmpty());
}
