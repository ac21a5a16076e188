/*
 * Tests the command that finds, adds, recolours and removes ==highlights== at a selection. The
 * source strings carry the selection themselves, "|" for a caret and "«»" around a range; marked
 * splits them into text and selection, the command answers with an edit, and afterCommand applies
 * it and draws the new selection in the same notation. One expected string therefore checks the
 * text and the selection together. A nullopt means that the command declines to edit.
 */
#include "VarneCore/Editing/HighlightColourCommand.h"

#include "EditingTestHelpers.h"
#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace EditingTestHelpers;
using namespace Qt::StringLiterals;
using State = HighlightColourCommand::State;

namespace {

// These emoji lie outside the basic plane and take two UTF-16 units each, the unit in which the
// ranges below count.
const QString red = u"\U0001F534"_s;
const QString blue = u"\U0001F535"_s;
const QString yellow = u"\U0001F7E1"_s;

// Draws the selection into the text after the edit, so the command has to give it in positions of
// the new text, not the old.
std::optional<QString> afterCommand(const QString &text, const std::optional<InlineWrapCommand::Result> &result)
{
    if (!result)
        return std::nullopt;
    return showingSelection(applied(text, result->editedRange, result->replacement), result->selection);
}

std::optional<QString> applying(std::optional<HighlightColour> colour, const QString &source)
{
    const MarkedText input = marked(source);
    return afterCommand(input.text, HighlightColourCommand::apply(colour, input.text, input.selection));
}

// Mind the argument order: state and highlight take the selection first, while apply, remove and
// perform take the text first.
State stateOf(const QString &source)
{
    const MarkedText input = marked(source);
    return HighlightColourCommand::state(input.selection, input.text);
}

} // namespace

TEST(HighlightColourCommand, FindsTheHighlightAroundTheSelection)
{
    const MarkedText plain = marked(u"a ==wo|rd== b"_s);
    // Found holds the whole highlight with its marks, the content between them, the emoji's range
    // and the colour. The text is "a ==word== b", so the whole is 2 + 4 + 2 = 8 units from 2 and
    // the content 4 units from 4.
    EXPECT_EQ(HighlightColourCommand::highlight(plain.selection, plain.text),
              (HighlightColourCommand::Found{{2, 8}, {4, 4}, std::nullopt, std::nullopt}));
    const MarkedText coloured = marked(u"=="_s + red + u"wo|rd=="_s);
    // The content range includes the emoji: two units for it and four for "word" make {2, 6}.
    EXPECT_EQ(HighlightColourCommand::highlight(coloured.selection, coloured.text),
              (HighlightColourCommand::Found{{0, 10}, {2, 6}, TextRange{2, 2}, HighlightColour::red}));

    // Around these cases a highlight counts only if it is a real one holding the whole selection:
    // "==" in a code span does not, and a lone "{" after the marks is no attribute block, so that
    // case stays plain.
    const struct {
        QString input;
        State expected;
    } cases[] = {
        {u"a ==wo|rd== b"_s, State::plain()},
        {u"=="_s + red + u"wo|rd=="_s, State::coloured(HighlightColour::red)},
        {u"==*"_s + red + u" x|*=="_s, State::plain()}, // the emoji is not right after "=="
        {u"==wo|rd=={.style-x}"_s, State::none()},   // an attribute block follows
        {u"==wo|rd=={"_s, State::plain()},
        {u"plain te|xt"_s, State::none()},
        {u"`==co|de==`"_s, State::none()},
        {u"«a ==word== b»"_s, State::none()}, // the selection is wider than the highlight
    };
    for (const auto &c : cases)
        EXPECT_EQ(stateOf(c.input), c.expected) << c.input.toStdString();

    EXPECT_FALSE(HighlightColourCommand::highlight(TextRange::notFoundRange(), u"==a=="_s));
    // The text has 5 units and the selection would end at 13. Looking up gives nothing here,
    // whereas apply cuts such a selection to the text.
    EXPECT_FALSE(HighlightColourCommand::highlight({3, 10}, u"==a=="_s));
}

TEST(HighlightColourCommand, RecoloursAHighlight)
{
    // Only the head, "==" with its emoji if there is one, is replaced. Red on red, or no colour on
    // a plain highlight, gives no edit at all; theme has no emoji but still returns an edit, which
    // leaves the text as it was.
    const struct {
        std::optional<HighlightColour> colour;
        QString input;
        std::optional<QString> expected;
    } cases[] = {
        {HighlightColour::red, u"a ==wo|rd== b"_s, u"a =="_s + red + u"wo|rd== b"_s},
        {HighlightColour::red, u"a =|=word== b"_s, u"a =="_s + red + u"|word== b"_s}, // inside the old head
        {HighlightColour::red, u"a| ==word== b"_s, std::nullopt},                // not in the highlight
        {HighlightColour::blue, u"=="_s + red + u"wo|rd=="_s, u"=="_s + blue + u"wo|rd=="_s},
        {std::nullopt, u"=="_s + red + u"wo|rd=="_s, u"==wo|rd=="_s},
        {std::nullopt, u"«=="_s + red + u"word==»"_s, u"«==word==»"_s},
        {HighlightColour::red, u"=="_s + red + u"wo|rd=="_s, std::nullopt},
        {std::nullopt, u"==wo|rd=="_s, std::nullopt},
        {HighlightColour::theme, u"==wo|rd=="_s, u"==wo|rd=="_s}, // "==" replaced by "=="
    };
    for (const auto &c : cases)
        EXPECT_EQ(applying(c.colour, c.input), c.expected) << c.input.toStdString();
}

TEST(HighlightColourCommand, HighlightsASelection)
{
    // The marks go around the trimmed selection: from "«- item »" the list marker and the last
    // blank stay outside. A caret, a blank selection or one that touches an existing highlight
    // gives no edit.
    const struct {
        std::optional<HighlightColour> colour;
        QString input;
        std::optional<QString> expected;
    } cases[] = {
        {HighlightColour::yellow, u"plain «text»"_s, u"plain =="_s + yellow + u"«text»=="_s},
        {std::nullopt, u"plain «text»"_s, u"plain ==«text»=="_s},
        {HighlightColour::theme, u"«- item »"_s, u"- ==«item»== "_s},
        {HighlightColour::yellow, u"plain |text"_s, std::nullopt},
        {HighlightColour::yellow, u"a«  »b"_s, std::nullopt},               // only blanks
        {HighlightColour::yellow, u"pl«ain ==te»xt=="_s, std::nullopt},    // runs into a highlight
        {HighlightColour::yellow, u"«a ==b== c»"_s, std::nullopt},         // holds one
    };
    for (const auto &c : cases)
        EXPECT_EQ(applying(c.colour, c.input), c.expected) << c.input.toStdString();

    // A selection running past the end of the text is held to it.
    const QString text = u"ab"_s;
    // From position 1 only one unit is left, so the length is cut to 1 and just "b" is marked.
    EXPECT_EQ(afterCommand(text, HighlightColourCommand::apply(HighlightColour::red, text, {1, TextRange::notFound})),
              u"a=="_s + red + u"«b»=="_s);
}

TEST(HighlightColourCommand, RemovesAndPerformsPicks)
{
    const MarkedText coloured = marked(u"x =="_s + red + u"wo|rd== y"_s);
    // Removing drops both marks and the emoji and selects the whole former content, even though
    // the input held only a caret.
    EXPECT_EQ(afterCommand(coloured.text, HighlightColourCommand::remove(coloured.text, coloured.selection)), u"x «word» y"_s);
    EXPECT_EQ(afterCommand(coloured.text, HighlightColourCommand::perform(HighlightPick::remove(), coloured.text, coloured.selection)),
              u"x «word» y"_s);
    EXPECT_EQ(afterCommand(coloured.text, HighlightColourCommand::perform(HighlightPick::colour(HighlightColour::blue),
                                                                           coloured.text, coloured.selection)),
              u"x =="_s + blue + u"wo|rd== y"_s);
    const MarkedText plain = marked(u"==wo|rd=="_s);
    EXPECT_EQ(afterCommand(plain.text, HighlightColourCommand::remove(plain.text, plain.selection)), u"«word»"_s);
    const MarkedText none = marked(u"wo|rd"_s);
    EXPECT_FALSE(HighlightColourCommand::remove(none.text, none.selection));

    // A plain highlight gives a pick with no colour, while no highlight gives no pick; callers
    // have to keep the two apart.
    EXPECT_EQ(State::coloured(HighlightColour::green).pick(), HighlightPick::colour(HighlightColour::green));
    EXPECT_EQ(State::plain().pick(), HighlightPick::colour(std::nullopt));
    EXPECT_EQ(State::none().pick(), std::nullopt);
}
