/*
 * Runs the list, paragraph, pairing, block and inline editing rules on random Markdown-like texts
 * with selections that may not fit, and checks that the ranges they answer fit, not that the edits
 * are the right ones. generatedText and generatedSelection draw from one generator with a fixed
 * seed, so a failing round comes back on the next run, while adding or removing a draw changes the
 * rounds after it. Optional edits go through expectValid; the block and inline commands answer
 * results of their own and are checked in the loop.
 */
#include "EditingTestHelpers.h"

#include "VarneCore/Editing/BlockFormatCommand.h"
#include "VarneCore/Editing/DelimiterPairing.h"
#include "VarneCore/Editing/InlineFormattingState.h"
#include "VarneCore/Editing/InlineWrapCommand.h"
#include "VarneCore/Editing/ListEditing.h"
#include "VarneCore/Editing/ParagraphKeys.h"

#include <gtest/gtest.h>

#include <random>

using namespace EditingTestHelpers;
using namespace Qt::StringLiterals;

namespace {

// Subtracts instead of adding location and length, since that sum could overflow for a huge
// length. In a text of 5, {3, 2} and the caret {5, 0} fit, {3, 3} does not.
bool isWithin(TextRange range, qsizetype length)
{
    return range.location >= 0 && range.length >= 0 && range.location <= length && range.length <= length - range.location;
}

// Markdown-ish text from fragments that the rules react to, line endings of every kind and
// characters outside the basic plane included.
QString generatedText(std::mt19937 &random)
{
    // The long number is the largest signed 64-bit integer, so a rule that numbers the next item
    // cannot simply add one.
    static const QStringList fragments = {
        u"- "_s, u"1. "_s, u"9223372036854775807. "_s, u"> "_s, u"  "_s, u"\t"_s, u"\n"_s, u"\r\n"_s, u"\r"_s,
        u"*"_s, u"**"_s, u"_"_s, u"`"_s, u"```"_s, u"~~"_s, u"=="_s, u"$$"_s, u"---"_s, u"==="_s, u"# "_s,
        u"["_s, u"]"_s, u"("_s, u")"_s, u"\""_s, u"a"_s, u"word "_s, u"|"_s, u"\\"_s, u"é"_s,
        u"\U0001F600"_s, u"\u2028"_s, u"- [x] "_s,
    };
    QString text;
    // Zero fragments are possible, so the empty text is tested as well.
    const int count = int(random() % 24);
    for (int i = 0; i < count; ++i)
        text += fragments[random() % fragments.size()];
    return text;
}

TextRange generatedSelection(std::mt19937 &random, qsizetype length)
{
    // One draw in eight has no location, one lies at or just past the limits (location -1 to
    // length + 1, length -1 to 1), and the other six fit the text.
    switch (random() % 8) {
    case 0:
        return {TextRange::notFound, 0};
    case 1:
        return {qsizetype(random() % (length + 3)) - 1, qsizetype(random() % 3) - 1};
    default: {
        // Counts code units, so a location may fall between the halves of a surrogate pair or
        // inside "\r\n".
        const qsizetype location = random() % (length + 1);
        const qsizetype extent = random() % 3 == 0 ? qsizetype(random() % (length - location + 1)) : 0;
        return {location, extent};
    }
    }
}

// No edit means that the rule declines, which is a valid answer. The range is measured against the
// old text, the selection against the text after the edit.
void expectValid(const std::optional<EditorEdit> &edit, const QString &text, const char *rule)
{
    if (!edit)
        return;
    // ASSERT leaves only this helper, before an unfit range is applied; the test itself goes on.
    ASSERT_TRUE(isWithin(edit->range, text.size())) << rule << " on " << text.toStdString();
    const QString after = applied(text, *edit);
    EXPECT_TRUE(isWithin(edit->selection, after.size())) << rule << " on " << text.toStdString();
}

} // namespace

// Every rule answers a value for any text and selection, and its edit fits the text it was given.
TEST(EditingRules, AnswersFitAnyTextAndSelection)
{
    std::mt19937 random(424242);
    for (int round = 0; round < 1500; ++round) {
        const QString text = generatedText(random);
        const TextRange selection = generatedSelection(random, text.size());

        expectValid(ListEditing::newline(text, selection), text, "newline");
        expectValid(ListEditing::backspace(text, selection), text, "list backspace");
        expectValid(ListEditing::indent(text, selection, random() % 2 == 0), text, "indent");
        expectValid(ParagraphEditing::returnKey(text, selection, random() % 2 ? ParagraphEditing::Rule::prose
                                                                             : ParagraphEditing::Rule::verse),
                    text, "return");
        expectValid(ParagraphEditing::lineBreak(text, selection), text, "line break");
        expectValid(ParagraphEditing::backspace(text, selection), text, "paragraph backspace");
        expectValid(ParagraphEditing::deleteForward(text, selection), text, "delete forward");
        expectValid(DelimiterPairing::backspace(text, selection), text, "pair backspace");
        if (const auto outcome = DelimiterPairing::typed(QString(QChar(u"*_`~=([{\")]}"[random() % 12])), text, selection)) {
            // `kind` tells which member holds the answer. A caret move leaves the text alone, so
            // its caret is measured against the old text.
            if (outcome->kind == DelimiterPairing::Outcome::Kind::edit)
                expectValid(outcome->edit, text, "typed");
            else
                EXPECT_TRUE(outcome->caret >= 0 && outcome->caret <= text.size());
        }

        const BlockFormat format = BlockFormat::allCases()[random() % BlockFormat::allCases().size()];
        const auto block = BlockFormatCommand::apply(format, text, selection,
                                                     random() % 2 ? BlockFormatCommand::Mode::set : BlockFormatCommand::Mode::toggle);
        ASSERT_TRUE(isWithin(block.editedRange, text.size())) << text.toStdString();
        // The block command answers both the whole new text and the replaced stretch, and the two
        // must describe the same change.
        EXPECT_EQ(applied(text, block.editedRange, block.replacement), block.text) << text.toStdString();
        EXPECT_TRUE(isWithin(block.selection, block.text.size())) << text.toStdString();
        // The answer is dropped: the call only has to come back for any input, as does the read of
        // the inline state below.
        BlockFormatCommand::currentFormat(text, selection);

        const InlineMark mark = random() % 2 ? InlineMark::bold : InlineMark::underline;
        const auto wrap = InlineWrapCommand::toggle(mark, text, selection);
        ASSERT_TRUE(isWithin(wrap.editedRange, text.size())) << text.toStdString();
        EXPECT_TRUE(isWithin(wrap.selection, applied(text, wrap.editedRange, wrap.replacement).size()));
        InlineFormattingSelection::read(text, selection);
    }
}
