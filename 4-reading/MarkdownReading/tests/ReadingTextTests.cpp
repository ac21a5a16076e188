/*
 * Checks a text widget, the view that adds clickable links to it, and the attributed string both
 * are given, by measuring, drawing into images and sending synthetic mouse, key and menu events.
 * Widget tests mostly build the text, size it with heightForWidth for a chosen width, then read
 * pixels or ask about positions, lines and selections, so the resize has to come before the
 * drawing or the events. The long-text test compares a widget laid out in steps with one forced to
 * finish at once, line by line and pixel by pixel. Expected positions are derived from font
 * metrics and picture sizes or given a few pixels of tolerance.
 */
#include "MarkdownReading/MarkdownLinkText.h"
#include "MarkdownReading/ReadingText.h"

#include "Platform/FontPoints.h"

#include "TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Black text and blue links on the white ground that grab() fills keep glyphs, links and
// background apart in the pixel checks.
ReadingText::Style style(Qt::Alignment alignment = Qt::AlignLeft)
{
    ReadingText::Style s;
    s.font = FontPoints::make(QStringLiteral("DejaVu Sans"), 15);
    s.textColor = Qt::black;
    s.linkColor = Qt::blue;
    s.alignment = alignment;
    return s;
}

ReadingAttributes linked(const QString &url)
{
    ReadingAttributes a;
    a.link = QUrl(url);
    return a;
}

// The image keeps a pixel ratio of 1, so a pixel's coordinates are the widget's own and tests can
// index it with widget positions.
QImage grab(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

// The leftmost and rightmost columns holding a dark pixel; (-1, -1) for none.
std::pair<int, int> inkColumns(const QImage &image, QRgb (*test)(QRgb) = nullptr)
{
    // Scans columns from left to right and leaves a column at its first inked pixel. The first
    // such column fixes left, each later one moves right on, and a blank image leaves both at -1.
    int left = -1, right = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            const bool inked = test ? test(c.rgb()) != 0 : c.lightness() < 128;
            if (inked) {
                if (left < 0)
                    left = x;
                right = x;
                break;
            }
        }
    }
    return {left, right};
}

} // namespace

// The image has columns 0 to 299, so the limits allow a few columns for the side bearings of the
// glyphs: ink starts before 5, ends after 294, or has its middle within 4 of 150.
TEST(ReadingText, DrawsAtEachAlignment)
{
    for (const Qt::Alignment alignment : {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight}) {
        ReadingText text(AttributedString(QStringLiteral("word")), style(alignment));
        text.resize(300, text.heightForWidth(300));
        const auto [left, right] = inkColumns(grab(text));
        ASSERT_GE(left, 0) << int(alignment);
        if (alignment == Qt::AlignLeft)
            EXPECT_LT(left, 5);
        else if (alignment == Qt::AlignRight)
            EXPECT_GT(right, 294);
        else
            EXPECT_NEAR((left + right) / 2.0, 150, 4);
    }
}

TEST(ReadingText, SelectionSurvivesOnlyAttributeChanges)
{
    ReadingText text(AttributedString(QStringLiteral("select me")), style());
    // The range runs from 0 up to but not including 6, which is the word "select".
    text.setSelection(0, 6);
    ReadingText::Style recoloured = style();
    recoloured.textColor = Qt::darkGray;
    // The same characters come back with a strikethrough and another colour, so the selected range
    // still means the same text and has to stay.
    text.setContent(AttributedString(QStringLiteral("select me"), [] {
        ReadingAttributes a;
        a.strikethrough = true;
        return a;
    }()), recoloured);
    EXPECT_EQ(text.selectedText(), QStringLiteral("select"));
    // The first six characters are still "select", yet the selection goes: what counts is whether
    // the whole string is equal, not just the selected part.
    text.setContent(AttributedString(QStringLiteral("select you")), recoloured);
    EXPECT_EQ(text.selectedText(), QString());
}

TEST(ReadingText, SelectsByDraggingAndCopies)
{
    // Line feeds are shown as line breaks but copied as line feeds.
    ReadingText text(AttributedString(QStringLiteral("first line\nsecond")), style());
    text.resize(300, text.heightForWidth(300));
    text.show();
    // Four pixels above the bottom lies in the second line. The drag starts at the left edge of
    // the first line and ends far right of the last letter, so it takes in both lines and the
    // break.
    const int y = text.height() - 4;
    QTest::mousePress(&text, Qt::LeftButton, {}, QPoint(1, 4));
    QTest::mouseMove(&text, QPoint(299, y));
    QTest::mouseRelease(&text, Qt::LeftButton, {}, QPoint(299, y));
    EXPECT_EQ(text.selectedText(), QStringLiteral("first line\nsecond"));
    // Emptied first, so that text left on the clipboard by something else cannot satisfy the check
    // after the key press.
    QApplication::clipboard()->clear();
    QTest::keyClick(&text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("first line\nsecond"));
    // Two lines have to measure taller than one, which shows that the line feed really breaks the
    // line.
    EXPECT_GT(text.heightForWidth(300), ReadingText::heightOf(AttributedString(QStringLiteral("one")), style(), 300));
}

// The page may go from inside the text's own context menu (a key the menu passed on switched the
// mode): the menu goes with it, once, and the event that opened it returns.
TEST(ReadingText, MayGoWhileItsContextMenuRuns)
{
    auto text = std::make_unique<ReadingText>(AttributedString(QStringLiteral("Some words")), style());
    text->resize(300, text->heightForWidth(300));
    text->show();
    // A QPointer turns null when its object is destroyed, so it can be asked about the menu after
    // the text has gone.
    QPointer<QMenu> menu;
    // Queued before the event is sent, because sendEvent does not return while the menu is open.
    // The timer fires in the menu's own event loop and destroys the text while its handler is
    // still on the stack.
    QTimer::singleShot(0, [&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        text.reset();
    });
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), text->mapToGlobal(QPoint(5, 5)));
    // The raw pointer passed here is dead once the call returns, so only the emptied unique_ptr is
    // looked at below. Finding it empty also proves the timer ran inside the call.
    QApplication::sendEvent(text.get(), &event);
    EXPECT_FALSE(text);
    EXPECT_FALSE(menu);
    EXPECT_FALSE(QApplication::activePopupWidget());
}

TEST(ReadingText, NarrowWidthsMeasureAtOnePoint)
{
    const AttributedString word(QStringLiteral("abc"));
    // Widths of 0 and -20 have to give the height for a width of 1. There "abc" must break into
    // several lines, so it is taller than at 300, where it fits on one.
    EXPECT_EQ(ReadingText::heightOf(word, style(), 0), ReadingText::heightOf(word, style(), 1));
    EXPECT_EQ(ReadingText::heightOf(word, style(), -20), ReadingText::heightOf(word, style(), 1));
    EXPECT_GT(ReadingText::heightOf(word, style(), 1), ReadingText::heightOf(word, style(), 300));
}

TEST(MarkdownLinkText, MeasuringWidth)
{
    // A proposed width counts only when it is finite and above zero, and then it beats the current
    // one: 320 wins over 100. Otherwise a current width above zero is kept, as with infinity and
    // 120 giving 120. With neither, the answer is 400.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::optional<double> proposed;
        double current;
        double expected;
    } cases[] = {
        {std::nullopt, 0, 400}, {0.0, 0, 400},     {-5.0, 250, 250}, {inf, 0, 400},
        {inf, 120, 120},        {std::nan(""), 0, 400}, {320.0, 100, 320}, {std::nullopt, 90, 90},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MarkdownLinkText::measuringWidth(c.proposed, c.current), c.expected);
}

TEST(MarkdownLinkText, ClickedLinksGoToOnOpenOnly)
{
    AttributedString text;
    text.append(u"go ");
    text.append(u"there", linked(QStringLiteral("https://example.org")));
    QList<QUrl> opened;
    MarkdownLinkText view(text, std::nullopt, style(), [&](const QUrl &url) { opened.append(url); });
    view.resize(300, view.heightForWidth(300));
    view.show();
    const QFontMetrics metrics(style().font);
    // Five pixels past the advance of "go " falls inside the linked word, and half the height
    // falls on the single line. Measuring with the view's own font keeps the point right whatever
    // the font's widths are.
    const QPoint onLink(metrics.horizontalAdvance(QStringLiteral("go ")) + 5, view.height() / 2);
    const QPoint onPlain(3, view.height() / 2);
    // The plain click comes first, so the list must still be empty; the single entry after the
    // second click can then only come from the link.
    QTest::mouseClick(&view, Qt::LeftButton, {}, onPlain);
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseClick(&view, Qt::LeftButton, {}, onLink);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(QStringLiteral("https://example.org")));
    EXPECT_EQ(view.linkAt(onLink), QUrl(QStringLiteral("https://example.org")));
    // A link value that does not form a URL is not handed on.
    EXPECT_FALSE(view.open(QUrl(QStringLiteral("http://[bad"))));
    // The count is still 1, so the refused URL did not reach the callback either.
    EXPECT_EQ(opened.size(), 1);
}

TEST(MarkdownLinkText, LinksTakeTheLinkColourAndOwnColoursStay)
{
    AttributedString text;
    text.append(u"AAAA", linked(QStringLiteral("https://example.org")));
    text.append(u"BBBB", [] {
        ReadingAttributes a;
        a.foreground = Color(QColor(Qt::red));
        return a;
    }());
    text.append(u"CCCC");
    ReadingText::Style s = style();
    // The larger size gives strokes wide enough to hold pixels of the full colour, not only
    // blended edges.
    s.font = FontPoints::make(QStringLiteral("DejaVu Sans"), 30);
    s.textColor = Qt::green;
    MarkdownLinkText view(text, std::nullopt, s, {});
    view.resize(600, view.heightForWidth(600));
    const QImage image = grab(view);
    // Counts the clearly blue, red and green pixels between two columns, returned in that order.
    // Pixels with a lightness above 200 are the white ground or faint edges and are passed over;
    // the pure colours have a lightness of about half the range.
    auto dominant = [&](int from, int to) {
        int blue = 0, red = 0, green = 0;
        for (int x = from; x < to; ++x) {
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                if (c.lightness() > 200)
                    continue;
                blue += c.blue() > 150 && c.red() < 100;
                red += c.red() > 150 && c.blue() < 100 && c.green() < 100;
                green += c.green() > 100 && c.red() < 100 && c.blue() < 100;
            }
        }
        return std::array{blue, red, green};
    };
    // The width of "AAAA" stands in for the width of each run, and two pixels are trimmed at both
    // sides to keep a neighbour's ink out. The windows for the later runs are therefore
    // approximate, and only the link's window has to be free of the other colours.
    const int quarter = QFontMetrics(s.font).horizontalAdvance(QStringLiteral("AAAA"));
    const auto link = dominant(2, quarter - 2);
    const auto own = dominant(quarter + 2, 2 * quarter - 2);
    const auto plain = dominant(2 * quarter + 2, 3 * quarter - 2);
    EXPECT_GT(link[0], 20);
    EXPECT_EQ(link[1] + link[2], 0);
    EXPECT_GT(own[1], 20);
    EXPECT_GT(plain[2], 20);
}

TEST(ReadingText, PicturesTakeTheirRoomAndCopyAsTheirSource)
{
    QImage tall(120, 160, QImage::Format_ARGB32); // 60 x 80 points
    tall.setDevicePixelRatio(2);
    tall.fill(Qt::red);
    // Two characters in all: the placeholder at 0, which the picture replaces on screen, and the
    // letter at 1.
    const QString shown = QString(QChar(ReadingText::placeholder)) + QStringLiteral("x");
    // The picture belongs to character 0, reaches 10 points below the baseline and is copied as
    // its source text. Being 80 points high, it rises 70 above the baseline.
    const QList<ReadingText::InlinePicture> pictures{{0, tall, 10, QStringLiteral("$$t$$")}};
    ReadingText text(AttributedString(shown), style());
    // Measured before the pictures are handed over, as the height to beat once the line has to
    // make room for one.
    const int plain = text.heightForWidth(300);
    text.setContent(AttributedString(shown), style(), pictures);
    text.resize(300, text.heightForWidth(300));
    EXPECT_GE(text.height(), 80);
    EXPECT_GT(text.height(), plain);
    // The letter after the picture starts where the picture ends.
    EXPECT_EQ(text.characterAt(QPointF(62, text.firstBaseline() - 3)), 1);
    // The picture is 60 points wide, so x = 62 is already in the letter and x = 30 is in the
    // picture.
    EXPECT_EQ(text.characterAt(QPointF(30, text.firstBaseline() - 3)), 0);
    // Drawn above the baseline by its height less its descent.
    const QImage image = grab(text);
    // With 70 points above the baseline and 10 below, both 40 above and 5 below are inside the
    // picture.
    EXPECT_EQ(image.pixelColor(30, int(text.firstBaseline() - 40)), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(30, int(text.firstBaseline() + 5)), QColor(Qt::red));
    // The selection covers both characters, and the placeholder comes out as the picture's source,
    // not as itself.
    text.setSelection(0, 2);
    EXPECT_EQ(text.selectedText(), QStringLiteral("$$t$$x"));
}

// Find over a long paragraph: a paint draws the boxes of the matches on the lines it exposes and
// no others, each on its match, behind the text even in a run with a background of its own.
TEST(ReadingText, MatchesArePaintedAsBoxesOnTheExposedLines)
{
    ReadingAttributes washed;
    washed.background = Color(QColor(255, 255, 0));
    // Makes 3000 copies of "tree ", 15000 characters, of which only the first five carry the
    // yellow background.
    AttributedString paragraph(QStringLiteral("tree "), washed);
    for (int i = 1; i < 3000; ++i)
        paragraph.append(u"tree ");
    ReadingText text(paragraph, style());
    text.resize(400, text.heightForWidth(400));
    QList<ReadingText::Found> found;
    // Marks "ree" in each word, at 1, 6, 11 and so on; the second match, at 6, is the current one.
    for (qsizetype at = 1; at < paragraph.size(); at += 5)
        found.append({at, 3, at == 6});
    // Handed over out of order, painted in order.
    std::reverse(found.begin(), found.end());
    text.setFound(found, QColor(255, 0, 0), QColor(0, 0, 255));
    // Exposing the whole widget gives one box for each match, so none is lost or split. The counts
    // per line below rely on that.
    ASSERT_EQ(text.foundBoxes(text.rect()).size(), found.size());

    const QRectF lastLine = text.lineRect(paragraph.size() - 1);
    // Exposes the whole first line, a strip two pixels high just inside the last line and a single
    // pixel row halfway down, so both ends and the middle of the search for exposed lines are
    // tried.
    for (const QRectF exposed : {text.lineRect(0), QRectF(0, lastLine.top() + 1, 400, 2), QRectF(0, text.height() / 2.0, 400, 1)}) {
        const QList<ReadingText::FoundBox> boxes = text.foundBoxes(exposed);
        ASSERT_FALSE(boxes.isEmpty());
        qsizetype onThoseLines = 0;
        // Counts the expected boxes the slow way, by asking for the line of each match,
        // independently of how foundBoxes picks its lines.
        for (const ReadingText::Found &f : found)
            onThoseLines += text.lineRect(f.location).intersects(exposed) ? 1 : 0;
        EXPECT_EQ(boxes.size(), onThoseLines) << exposed.top();
        for (const ReadingText::FoundBox &box : boxes) {
            EXPECT_TRUE(box.rect.intersects(exposed));
            EXPECT_GT(box.rect.width(), 0);
        }
    }
    const QList<ReadingText::FoundBox> first = text.foundBoxes(text.lineRect(0));
    // The matches were handed over reversed, so finding the current one second shows the boxes
    // come in text order.
    EXPECT_FALSE(first[0].current);
    EXPECT_TRUE(first[1].current);

    // The first match lies in the washed run: its box shows over the wash, not under it.
    const QImage image = grab(text);
    // Rounding out to whole pixels may step past the image's edge, hence the intersection before
    // pixels are read.
    const QRect box = first[0].rect.toAlignedRect().intersected(image.rect());
    int red = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            red += image.pixelColor(x, y) == QColor(255, 0, 0) ? 1 : 0;
    // The glyphs are drawn over the box and hide part of it, so a quarter of its area in pure red
    // is enough.
    EXPECT_GT(red, box.width() * box.height() / 4);
}

namespace {

// A long paragraph of runs in several fonts, a washed run and pictures of several heights.
struct LongParagraph {
    AttributedString text;
    QList<ReadingText::InlinePicture> pictures;
};

// Builds the same paragraph for the same length, with no randomness, so two widgets can be
// compared. It stops after the first word that reaches the length and may run slightly over it.
LongParagraph longParagraph(qsizetype length)
{
    static const QStringList words{u"river"_qs, u"of"_qs, u"stone"_qs, u"and"_qs, u"a"_qs, u"lantern"_qs,
                                   u"quietly"_qs, u"unbroken"_qs};
    LongParagraph paragraph;
    QImage tall(40, 70, QImage::Format_ARGB32);
    tall.fill(Qt::red);
    for (int i = 0; paragraph.text.size() < length; ++i) {
        ReadingAttributes a;
        // The periods of 7, 11 and 97 share no factor, so the features fall together in varying
        // ways: word 38 has both the larger font and the background.
        if (i % 7 == 3)
            a.font = FontPoints::make(QStringLiteral("DejaVu Sans"), 22);
        if (i % 11 == 5)
            a.background = Color(QColor(255, 255, 0));
        if (i % 97 == 40) {
            // The position is taken before the placeholder is appended, so it is the placeholder's
            // own index. The descent varies with the word: 10 for word 40, 20 for word 137 and 0
            // for word 234.
            paragraph.pictures.append({paragraph.text.size(), tall, double(i % 3) * 10, u"$x$"_qs});
            paragraph.text.append(QString(QChar(ReadingText::placeholder)), a);
        } else {
            paragraph.text.append(words[(i * 5 + i / 3) % words.size()], a);
        }
        paragraph.text.append(u" ");
    }
    return paragraph;
}

// The region's top left corner lands at the image's origin, so grabs of the same region from two
// widgets can be compared directly.
QImage grabRegion(QWidget &widget, const QRect &region)
{
    QImage image(region.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(region));
    return image;
}

} // namespace

// A long text is laid out in steps, what a paint or a query reaches first and the rest on later
// turns; every line lands where one pass puts it, and the exact height then reaches the parent.
TEST(ReadingText, LongTextsAreLaidOutInStepsAsInOnePass)
{
    // Five times the step length, so that the layout cannot be finished in a single step.
    const LongParagraph paragraph = longParagraph(5 * ReadingText::stepLength);
    const int width = 420;
    const double exact = ReadingText::heightOf(paragraph.text, style(), width, paragraph.pictures);

    // The reference: laid out in one go, by asking for the last line at once.
    ReadingText whole;
    whole.setContent(paragraph.text, style(), paragraph.pictures);
    whole.resize(width, 100);
    whole.lineRect(paragraph.text.size());
    ASSERT_TRUE(whole.isLaidOut());
    EXPECT_EQ(whole.heightForWidth(width), int(exact));
    whole.resize(width, int(exact));

    QWidget parent;
    int layoutRequests = 0;
    // Counts the layout requests the parent receives and returns false, so the parent still
    // handles each of them.
    struct Counter : QObject {
        int *count;
        explicit Counter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            *count += event->type() == QEvent::LayoutRequest;
            return false;
        }
    } counter(&layoutRequests);
    parent.installEventFilter(&counter);
    auto *stepped = new ReadingText(&parent);
    stepped->setContent(paragraph.text, style(), paragraph.pictures);
    parent.show();
    // A first width laid out in part and left, then the real one: only what is asked for is laid out.
    stepped->heightForWidth(300);
    const int estimate = stepped->heightForWidth(width);
    EXPECT_FALSE(stepped->isLaidOut());
    stepped->resize(width, estimate);
    // Showing and resizing may have posted requests of their own. They are delivered before the
    // count is reset, so that only later ones are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    layoutRequests = 0;

    // A paint far down before the steps reach it draws what the one pass draws there.
    const QRect middle(0, int(exact / 2), width, 200);
    // The stepped widget is only as high as its estimate, so the comparison is made only when the
    // whole region lies inside it.
    if (middle.bottom() < estimate) {
        EXPECT_EQ(grabRegion(*stepped, middle), grabRegion(whole, middle));
    }
    for (const qsizetype at : {qsizetype(0), paragraph.text.size() / 3, paragraph.text.size() / 2})
        EXPECT_EQ(stepped->lineRect(at), whole.lineRect(at)) << at;

    ASSERT_TRUE(TestSupport::waitUntil([&] { return stepped->isLaidOut(); })) << "the steps never reached the end";
    EXPECT_EQ(stepped->heightForWidth(width), int(exact));
    // A posted request is not counted until it is delivered, so the queue is flushed before the
    // count is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // An estimate that happens to be exact leaves no new height to report, so no request is
    // demanded then.
    if (estimate != int(exact)) {
        EXPECT_GE(layoutRequests, 1) << "the parent never heard of the exact height";
    }
    stepped->resize(width, int(exact));
    for (qsizetype at = 0; at <= paragraph.text.size(); at += 997)
        ASSERT_EQ(stepped->lineRect(at), whole.lineRect(at)) << at;
    const QRect end(0, int(exact) - 300, width, 300);
    EXPECT_EQ(grabRegion(*stepped, end), grabRegion(whole, end));
    const QRect start(0, 0, width, 300);
    EXPECT_EQ(grabRegion(*stepped, start), grabRegion(whole, start));
    // A width laid out to the end before answers at once, exactly, and lays nothing out again.
    stepped->resize(300, 100);
    stepped->lineRect(paragraph.text.size());
    ASSERT_TRUE(stepped->isLaidOut());
    EXPECT_EQ(stepped->heightForWidth(width), int(exact));
    EXPECT_TRUE(stepped->isLaidOut());
}

// Attribute look-ups and slices over many runs, at and across their edges.
TEST(AttributedString, SlicesAndLooksUpAcrossRuns)
{
    AttributedString text;
    ReadingAttributes bold, linked;
    bold.intent = ReadingAttributes::stronglyEmphasized;
    linked.link = QUrl(u"https://example.org"_qs);
    // The runs cover 0 to 3, 3 to 6 and 6 to 8, each end being the start of the next run.
    text.append(u"abc");
    text.append(u"DEF", bold);
    text.append(u"gh", linked);
    const struct {
        qsizetype from, to;
        QString text;
        qsizetype runs;
    } slices[] = {{0, 8, u"abcDEFgh"_qs, 3}, {2, 4, u"cD"_qs, 2}, {3, 6, u"DEF"_qs, 1}, {5, 7, u"Fg"_qs, 2},
                  {4, 4, QString(), 0},     {7, 20, u"h"_qs, 1},     {-3, 1, u"a"_qs, 1}};
    for (const auto &c : slices) {
        const AttributedString slice = text.slice(c.from, c.to);
        EXPECT_EQ(slice.text(), c.text) << c.from << "-" << c.to;
        EXPECT_EQ(slice.runs().size(), c.runs) << c.from << "-" << c.to;
    }
    // This slice is "cDEFg", so its middle run is the bold one, whole.
    EXPECT_EQ(text.slice(2, 7).runs()[1].attributes, bold);
    EXPECT_EQ(text.attributesAt(0), ReadingAttributes());
    EXPECT_EQ(text.attributesAt(3), bold);
    // Position 5 is the last bold character and 6 the first linked one. The text's length, 8, and
    // -1 lie outside and give default attributes.
    EXPECT_EQ(text.attributesAt(5), bold);
    EXPECT_EQ(text.attributesAt(6), linked);
    EXPECT_EQ(text.attributesAt(8), ReadingAttributes());
    EXPECT_EQ(text.attributesAt(-1), ReadingAttributes());
}
