/*
 * Checks how a selection in Markdown text is read as one presence for each formatting kind: on,
 * mixed or off. The table texts carry their selection as «» or a caret as |, which marked() splits
 * off before InlineFormattingSelection::read() runs. Further tests cover run(), which finds the
 * stretch of one kind around a location, and the conversions between kinds, marks and raw strings.
 */
#include "EditingTestHelpers.h"

#include "VarneCore/Editing/InlineFormattingState.h"

#include <gtest/gtest.h>

using namespace EditingTestHelpers;
using namespace Qt::StringLiterals;
using FormattingKind = InlineFormattingKind;
using Presence = FormattingPresence;

namespace {

// Every kind's presence as a short string, e.g. "bold:On italic:Mixed"; off kinds are left out.
std::string presences(const QString &markedText)
{
    const MarkedText input = marked(markedText);
    const InlineFormattingSelection state = InlineFormattingSelection::read(input.text, input.selection);
    QStringList parts;
    // The parts follow the order of allCases(), not of the text: "`code` ~~st~~" gives
    // strikethrough before code.
    for (InlineFormattingKind kind : InlineFormattingKind::allCases()) {
        if (state[kind] != FormattingPresence::off)
            parts.append(kind.rawValue() + u':' + state[kind].rawValue());
    }
    return parts.join(u' ').toStdString();
}

} // namespace

TEST(InlineFormattingState, ReadsPresenceFromTheParse)
{
    const QString uuid = u"123e4567-e89b-12d3-a456-426614174000"_s;
    // A kind is mixed when the selection also covers its marks or plain text. A caret right before
    // "**" counts as inside, one right after the closing "**" does not. A highlight followed by a
    // style with a full UUID is not reported as a highlight, but with its last character replaced
    // by "x" it is.
    const struct {
        QString input;
        std::string expected;
    } cases[] = {
        {u"**bo|ld** text"_s, "bold:On"},
        {u"«**bold** text»"_s, "bold:Mixed"},
        {u"a «*it*» b"_s, "italic:On"},
        {u"<u>«under»</u>"_s, "underline:On"},
        {u"«<u>under</u>»"_s, "underline:Mixed"},
        {u"<u>no close «x»"_s, "underline:On"},
        {u"```\n«**x**»\n```"_s, ""},
        {u"[|a](b)"_s, "link:On"},
        {u"![|a](b)"_s, ""},
        {u"==ma|rk=={.style-"_s + uuid + u"}"_s, ""},
        {u"==ma|rk=={.style-"_s + uuid.first(35) + u"x}"_s, "highlight:On"},
        {u"==ma|rk=="_s, "highlight:On"},
        {u"***bo|th***"_s, "bold:On italic:On"},
        {u"|**x**"_s, "bold:On"},
        {u"**x**|."_s, ""},
        {u"`co|de` ~~st~~"_s, "code:On"},
        {u"«`code` ~~st~~»"_s, "strikethrough:Mixed code:Mixed"},
        {u"a **b** c *d*|"_s, ""},
        {u"|"_s, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(presences(c.input), c.expected) << c.input.toStdString();

    // A start past the end, a missing location and a negative length each give the empty state.
    EXPECT_EQ(InlineFormattingSelection::read(u"**x**"_s, {9, 0}), InlineFormattingSelection::empty());
    EXPECT_EQ(InlineFormattingSelection::read(u"**x**"_s, {TextRange::notFound, 0}), InlineFormattingSelection::empty());
    EXPECT_EQ(InlineFormattingSelection::read(u"**x**"_s, {1, -1}), InlineFormattingSelection::empty());
    // A length that runs past the end is accepted, and the part within the text decides.
    EXPECT_EQ(InlineFormattingSelection::read(u"**x**"_s, {1, 99})[FormattingKind::bold], Presence::on);
}

TEST(InlineFormattingState, RunAroundALocation)
{
    const QString text = u"a **b *c* d** e"_s;
    // The run includes its marks: from the "**" at 2 to the end of the closing "**" at 13, so 11
    // units.
    EXPECT_EQ(InlineFormattingSelection::run(FormattingKind::bold, 5, text), (TextRange{2, 11}));
    EXPECT_EQ(InlineFormattingSelection::run(FormattingKind::italic, 7, text), (TextRange{6, 3}));
    // The opening mark itself belongs to the run, while offset 4 is in the bold text but before
    // the italic.
    EXPECT_EQ(InlineFormattingSelection::run(FormattingKind::italic, 6, text), (TextRange{6, 3}));
    EXPECT_EQ(InlineFormattingSelection::run(FormattingKind::italic, 4, text), std::nullopt);
    EXPECT_EQ(InlineFormattingSelection::run(FormattingKind::code, 5, text), std::nullopt);
    // Inside a code span the asterisks are plain text, so no bold run is found.
    EXPECT_EQ(InlineFormattingSelection::run(FormattingKind::bold, 3, u"`**b**`"_s), std::nullopt);
}

TEST(InlineFormattingState, KindsAndPresenceValues)
{
    EXPECT_EQ(FormattingKind::fromMark(InlineMark::bold), FormattingKind::bold);
    EXPECT_EQ(FormattingKind::fromMark(InlineMark::underline), FormattingKind::underline);
    EXPECT_EQ(FormattingKind::fromMark(InlineMark::code), FormattingKind::code);
    // The closing mark has to fit as well as the opening one.
    EXPECT_EQ(FormattingKind::fromMark(InlineMark(u"<u>"_s, u"<u>"_s)), std::nullopt);
    EXPECT_EQ(FormattingKind::fromMark(InlineMark(u"^"_s)), std::nullopt);
    EXPECT_EQ(FormattingKind::fromRaw(u"strikethrough"), FormattingKind::strikethrough);
    // Raw names are case-sensitive: kinds start in lower case, presences with a capital.
    EXPECT_EQ(FormattingKind::fromRaw(u"Bold"), std::nullopt);
    EXPECT_EQ(FormattingKind::allCases().size(), 7);
    EXPECT_EQ(Presence::fromRaw(u"Mixed"), Presence::mixed);
    EXPECT_EQ(Presence::fromRaw(u"on"), std::nullopt);
    EXPECT_EQ(Presence(Presence::off).rawValue(), u"Off"_s);
}
