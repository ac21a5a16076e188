/*
 * Checks how a selection is wrapped in inline marks and unwrapped again. toggle() removes marks
 * that already enclose the selection, or that it includes at both ends, and otherwise adds them;
 * apply() adds them in each case. Both return a replacement, the range it replaces and the new
 * selection, which run() turns back into marked text. Two random tests then check that toggling
 * twice changes nothing, and that the parser sees the wrapped words as formatted.
 */
#include "EditingTestHelpers.h"

#include "VarneCore/Editing/InlineFormattingState.h"
#include "VarneCore/Editing/InlineWrapCommand.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include <gtest/gtest.h>

#include <random>

using namespace EditingTestHelpers;
using namespace Qt::StringLiterals;

namespace {

QString run(const InlineMark &mark, const QString &markedText, bool toggle = true)
{
    const MarkedText input = marked(markedText);
    const InlineWrapCommand::Result result = toggle ? InlineWrapCommand::toggle(mark, input.text, input.selection)
                                                    : InlineWrapCommand::apply(mark, input.text, input.selection);
    // The edited range counts in the old text and the selection in the new one, so the edit is
    // applied before the selection is drawn.
    return showingSelection(applied(input.text, result.editedRange, result.replacement), result.selection);
}

} // namespace

TEST(InlineWrapCommand, TogglesMarks)
{
    // Spaces at the edges and list or quote prefixes stay outside the marks. Runs of asterisks are
    // read as a whole: three hold both bold and italic, so either can be taken off, but two are
    // bold only, so italic is added. Marks on one side only, or runs of unequal length as in
    // "**«text»***", are not removed, and a new pair is added.
    const struct {
        const InlineMark *mark;
        const char16_t *input;
        const char16_t *expected;
    } cases[] = {
        {&InlineMark::bold, u"hello «world»", u"hello **«world»**"},
        {&InlineMark::bold, u"hello« world »", u"hello **«world»** "},
        {&InlineMark::italic, u"«- item»", u"- *«item»*"},
        {&InlineMark::bold, u"**«word»**", u"«word»"},
        {&InlineMark::bold, u"«**word**»", u"«word»"},
        {&InlineMark::underline, u"<u>«x»</u>", u"«x»"},
        {&InlineMark::underline, u"«x»", u"<u>«x»</u>"},
        {&InlineMark::bold, u"***«a»***", u"*«a»*"},
        {&InlineMark::italic, u"***«a»***", u"**«a»**"},
        {&InlineMark::italic, u"*«text»*", u"«text»"},
        {&InlineMark::italic, u"**«text»**", u"***«text»***"},
        {&InlineMark::bold, u"**«text»***", u"****«text»*****"},
        {&InlineMark::bold, u"ab|cd", u"ab**|**cd"},
        {&InlineMark::bold, u"**«te»xt**", u"****«te»**xt**"},
        {&InlineMark::bold, u"«**te»xt**", u"**«**te»**xt**"},
        {&InlineMark::code, u"a «b» c", u"a `«b»` c"},
        {&InlineMark::strikethrough, u"~~«gone»~~", u"«gone»"},
        {&InlineMark::highlight, u"«> - note»", u"> - ==«note»=="},
        {&InlineMark::bold, u"ab« \n »cd", u"ab \n **|**cd"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run(*c.mark, QString::fromUtf16(c.input)), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.input).toStdString() << " with " << c.mark->opening.toStdString();
}

TEST(InlineWrapCommand, ApplyAlwaysWraps)
{
    // toggle() would remove these marks; apply() puts a second pair inside them.
    EXPECT_EQ(run(InlineMark::bold, u"**«word»**"_s, false), u"****«word»****"_s);
    // With only spaces selected the marks go after them, with the caret in between.
    EXPECT_EQ(run(InlineMark::bold, u"a«   »b"_s, false), u"a   **|**b"_s);
    // A plain string serves as both opening and closing mark. The selection moves from 0 to 2,
    // past the opening "==".
    const auto marker = InlineWrapCommand::apply(u"=="_s, u"x"_s, {0, 1});
    EXPECT_EQ(marker, (InlineWrapCommand::Result{u"==x=="_s, {0, 1}, {2, 1}}));
}

TEST(InlineWrapCommand, WrapRangeNarrowsTheSelection)
{
    // Only a prefix at the start of the selection is cut: "> > - " takes six units off, while the
    // "- " on the second line of "a\n- b" stays. A caret inside a prefix is not moved. A start
    // that is past the end or not found becomes a caret at the end of the text, and a selection of
    // spaces becomes a caret after them.
    const struct {
        const char16_t *text;
        TextRange selection;
        TextRange expected;
    } cases[] = {
        {u"- item", {0, 6}, {2, 4}},
        {u"- item", {1, 0}, {1, 0}},
        {u"- item", {1, 2}, {2, 1}},
        {u"text", {9, 0}, {4, 0}},
        {u"text", {TextRange::notFound, 5}, {4, 0}},
        {u"ab  cd", {2, 2}, {4, 0}},
        {u"> > - x y", {0, 9}, {6, 3}},
        {u"a\n- b", {0, 5}, {0, 5}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InlineWrapCommand::wrapRange(QStringView(c.text), c.selection), c.expected)
            << QString::fromUtf16(c.text).toStdString();
}

TEST(InlineWrapCommand, RunLength)
{
    // Counts in both directions, so an index in the middle of the run still gives all three.
    EXPECT_EQ(InlineWrapCommand::runLength(u"a***b", 2, u'*'), 3);
    EXPECT_EQ(InlineWrapCommand::runLength(u"a***b", 0, u'*'), 0);
    EXPECT_EQ(InlineWrapCommand::runLength(u"**", 1, u'*'), 2);
    // An index before the start or at the end of the text gives 0 and reads nothing.
    EXPECT_EQ(InlineWrapCommand::runLength(u"**", -1, u'*'), 0);
    EXPECT_EQ(InlineWrapCommand::runLength(u"**", 2, u'*'), 0);
}

namespace {

// A text of words over a few lines and a selection from the start of one word to the end of a
// later word on the same line.
struct Sample {
    QString text;
    TextRange selection;
};

Sample sample(std::mt19937 &random)
{
    // The words hold no mark characters, so a wrap in a sample cannot meet marks that were there
    // before.
    static const QStringList words = {u"alpha"_s, u"be"_s, u"gamma"_s, u"d"_s, u"épsilon"_s, u"zeta42"_s, u"eta"_s};
    QStringList lines;
    const int lineCount = 1 + int(random() % 3);
    for (int i = 0; i < lineCount; ++i) {
        QStringList line;
        const int wordCount = 1 + int(random() % 5);
        for (int w = 0; w < wordCount; ++w)
            line.append(words[random() % words.size()]);
        lines.append(line.join(u' '));
    }
    const int lineIndex = int(random() % lineCount);
    qsizetype lineStart = 0;
    // The two added units are the "\n\n" that joins the lines below and makes each its own
    // paragraph.
    for (int i = 0; i < lineIndex; ++i)
        lineStart += lines[i].size() + 2;
    const QStringList lineWords = lines[lineIndex].split(u' ');
    const int first = int(random() % lineWords.size());
    // Lies between the first word and the last one of the line, so at least one word is selected.
    const int last = first + int(random() % (lineWords.size() - first));
    qsizetype start = lineStart;
    for (int i = 0; i < first; ++i)
        start += lineWords[i].size() + 1;
    // Spaces between the words count, but none after the last. In "alpha be d" with words 1 to 2
    // the start is 6 and the end 6 + 3 + 1 = 10, so "be d" is selected.
    qsizetype end = start;
    for (int i = first; i <= last; ++i)
        end += lineWords[i].size() + (i < last ? 1 : 0);
    return {lines.join(u"\n\n"_s), {start, end - start}};
}

MarkdownNode::Type nodeType(InlineFormattingKind kind)
{
    switch (kind) {
    case InlineFormattingKind::bold:
        return MarkdownNode::Type::strong;
    case InlineFormattingKind::italic:
        return MarkdownNode::Type::emphasis;
    case InlineFormattingKind::strikethrough:
        return MarkdownNode::Type::strikethrough;
    case InlineFormattingKind::highlight:
        return MarkdownNode::Type::highlight;
    case InlineFormattingKind::code:
        return MarkdownNode::Type::code;
    // Reached for underline, whose marks are HTML tags; link would land here too but is not in
    // allMarks.
    default:
        return MarkdownNode::Type::htmlInline;
    }
}

const InlineMark *const allMarks[] = {&InlineMark::bold,          &InlineMark::italic,    &InlineMark::underline,
                                      &InlineMark::strikethrough, &InlineMark::highlight, &InlineMark::code};

} // namespace

TEST(InlineWrapCommand, TogglingTwiceRestoresTextAndSelection)
{
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        const Sample s = sample(random);
        const InlineMark &mark = *allMarks[random() % std::size(allMarks)];
        const auto first = InlineWrapCommand::toggle(mark, s.text, s.selection);
        const QString wrapped = applied(s.text, first.editedRange, first.replacement);
        // The first result's selection lies just inside the new marks, which is what makes the
        // second call remove them. With the old selection it would look in the wrong place.
        const auto second = InlineWrapCommand::toggle(mark, wrapped, first.selection);
        EXPECT_EQ(applied(wrapped, second.editedRange, second.replacement), s.text) << wrapped.toStdString();
        EXPECT_EQ(second.selection, s.selection) << wrapped.toStdString();
    }
}

TEST(InlineWrapCommand, AWrapParsesAsTheMatchingNodeOverTheSelection)
{
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        const Sample s = sample(random);
        const InlineMark &mark = *allMarks[random() % std::size(allMarks)];
        // Dereferenced unchecked, so each mark added to allMarks must map to a kind.
        const InlineFormattingKind kind = *InlineFormattingKind::fromMark(mark);
        const auto result = InlineWrapCommand::toggle(mark, s.text, s.selection);
        const QString wrapped = applied(s.text, result.editedRange, result.replacement);
        // The selection covers only the words. For "==x==" it is {2, 1}, and stepping back over
        // the opening mark and adding both marks gives {0, 5}.
        const TextRange withMarks{result.selection.location - mark.opening.size(),
                                  result.selection.length + mark.opening.size() + mark.closing.size()};

        EXPECT_EQ(InlineFormattingSelection::read(wrapped, result.selection)[kind], FormattingPresence::on)
            << wrapped.toStdString() << " " << kind.rawValue().toStdString();
        // CommonMark reads <u> and </u> as two separate pieces of inline HTML, so no single node
        // has to cover the words; the check through read() above must do.
        if (kind == InlineFormattingKind::underline)
            continue;
        // The walk visits all nodes, so a hit is kept while later nodes fail to match.
        bool found = false;
        VarneMarkdown::parse(wrapped).forEachNode([&](const MarkdownNode &node) {
            // A code span's range is its content; the other runs cover their marks too.
            found = found || (node.is(nodeType(kind)) && (node.range == withMarks || (kind == InlineFormattingKind::code && node.range == result.selection)));
        });
        EXPECT_TRUE(found) << wrapped.toStdString() << " " << kind.rawValue().toStdString();
    }
}
