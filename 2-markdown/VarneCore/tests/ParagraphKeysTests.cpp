/*
 * Runs the editing keys on small documents and compares text and caret afterwards. A case marks
 * the caret with "|" or a selection with "«" and "»"; press splits the marks from the text, calls
 * the function for the key and applies the resulting edit. An expected std::nullopt means the
 * function returned no edit for that place. The last test covers plain text being turned into
 * paragraphs.
 */
#include "EditingTestHelpers.h"

#include "VarneCore/Editing/ParagraphKeys.h"

#include <gtest/gtest.h>

using namespace EditingTestHelpers;
using namespace Qt::StringLiterals;

namespace {

enum class ParagraphKey { prose, verse, lineBreak, backspace, deleteForward };

// Prose and verse share returnKey and differ in the rule passed; prose is its default.
std::optional<QString> press(ParagraphKey key, const QString &markedText)
{
    const MarkedText input = marked(markedText);
    switch (key) {
    case ParagraphKey::prose:
        return afterEdit(input.text, ParagraphEditing::returnKey(input.text, input.selection));
    case ParagraphKey::verse:
        return afterEdit(input.text, ParagraphEditing::returnKey(input.text, input.selection, ParagraphEditing::Rule::verse));
    case ParagraphKey::lineBreak:
        return afterEdit(input.text, ParagraphEditing::lineBreak(input.text, input.selection));
    case ParagraphKey::backspace:
        return afterEdit(input.text, ParagraphEditing::backspace(input.text, input.selection));
    case ParagraphKey::deleteForward:
        return afterEdit(input.text, ParagraphEditing::deleteForward(input.text, input.selection));
    }
    // Reached only with a value outside the enum, since each enumerator returns from its own case.
    return std::nullopt;
}

void check(ParagraphKey key, std::initializer_list<KeyCase> cases)
{
    for (const KeyCase &c : cases)
        EXPECT_EQ(press(key, QString::fromUtf16(c.input)), c.expected) << QString::fromUtf16(c.input).toStdString();
}

} // namespace

TEST(ParagraphKeys, ReturnInProse)
{
    // A span cut by the caret is closed before the break and reopened after it, nested ones
    // included; at the edge of a span the caret steps outside the marks instead of leaving an
    // empty pair. A lone line ending at the caret becomes a full paragraph break, and a hard
    // break's backslash is dropped as it does so. Inserted endings follow the document, hence the
    // CR LF results. Lists, code and front matter yield no edit.
    check(ParagraphKey::prose, {
        {u"Alpha beta|", u"Alpha beta\n\n|"_s},
        {u"Alpha| beta\nNext", u"Alpha\n\n| beta\nNext"_s},
        {u"Alpha|\nBeta", u"Alpha\n\n|\n\nBeta"_s},
        {u"**bold te|xt** more", u"**bold te**\n\n**|xt** more"_s},
        {u"**bold text|** more", u"**bold text**\n\n| more"_s},
        {u"**|bold** more", u"\n\n|**bold** more"_s},
        {u"**bold *ita|lic***", u"**bold *ita***\n\n***|lic***"_s},
        {u"a *b |c* d", u"a *b*\n\n*|c* d"_s},
        {u"Alpha\\\n|", u"Alpha\n\n|"_s},
        {u"Alpha\\\n|Beta", u"Alpha\n\n|Beta"_s},
        {u"Alpha\n|Beta", u"Alpha\n\n|Beta"_s},
        {u"Alpha\n\n|Beta", u"Alpha\n\n\n\n|Beta"_s},
        {u"Al«ph»a", u"Al\n\n|a"_s},
        {u"Alpha beta|\r\nNext", u"Alpha beta\r\n\r\n|\r\n\r\nNext"_s},
        {u"**bold te|xt**\r\n", u"**bold te**\r\n\r\n**|xt**\r\n"_s},
        {u"- item|", std::nullopt},
        {u"```\ncode|\n```", std::nullopt},
        {u"---\ntitle: x|\n---\nText", std::nullopt},
    });
    // A selection outside the text is refused, not clamped: the text has one unit, so location 2
    // is already past its end.
    EXPECT_EQ(ParagraphEditing::returnKey(u"a"_s, {2, 0}), std::nullopt);
    EXPECT_EQ(ParagraphEditing::returnKey(u"a"_s, {-1, 0}), std::nullopt);
    EXPECT_EQ(ParagraphEditing::returnKey(u"a"_s, {0, TextRange::notFound}), std::nullopt);
}

TEST(ParagraphKeys, ReturnInVerse)
{
    // The first Return writes a hard break with a backslash. On the empty line after that break a
    // second one turns it into a paragraph break, removing the backslash. A heading can't contain
    // a hard break, so it gets a paragraph at once.
    check(ParagraphKey::verse, {
        {u"Roses are red|", u"Roses are red\\\n|"_s},
        {u"Alpha\n|", std::nullopt},
        {u"Alpha\\\n|", u"Alpha\n\n|"_s},
        {u"# Title|", u"# Title\n\n|"_s},
        {u"Roses|\r\nare", u"Roses\\\r\n|\r\nare"_s},
    });
}

TEST(ParagraphKeys, LineBreak)
{
    // Existing breaks are converted before new ones are added: a plain ending before the caret
    // gains a backslash, an empty last paragraph shrinks back to a hard break, and a hard break
    // grows to a paragraph break. A heading is split into paragraphs.
    check(ParagraphKey::lineBreak, {
        {u"Alpha\n|Beta", u"Alpha\\\n|Beta"_s},
        {u"Alpha\n\n|", u"Alpha\\\n|"_s},
        {u"Alpha be|ta", u"Alpha be\\\n|ta"_s},
        {u"Alpha\\\n|Beta", u"Alpha\n\n|Beta"_s},
        {u"Alpha\n\n|Beta", u"Alpha\n\n\n\n|Beta"_s},
        {u"# Ti|tle", u"# Ti\n\n|tle"_s},
    });
}

TEST(ParagraphKeys, BackspaceAndDeleteForwardJoin)
{
    // Joining takes a hard break with its marker, either backslash or blanks, or a paragraph break
    // of two endings. A single plain ending gives no edit. With a break on both sides of the
    // caret, only the one before it goes. A list item or heading after the caret isn't pulled into
    // the paragraph.
    check(ParagraphKey::backspace, {
        {u"Alpha\\\n|Beta", u"Alpha|Beta"_s},
        {u"Alpha  \n|Beta", u"Alpha|Beta"_s},
        {u"Alpha\n|Beta", std::nullopt},
        {u"Alpha\n\n|Beta", u"Alpha|Beta"_s},
        {u"Alpha\n\n|\n\nBeta", u"Alpha|\n\nBeta"_s},
        {u"Alpha\n\n|\nBeta", std::nullopt},
        {u"Alpha\n\n|- item", std::nullopt},
        {u"Alpha\n\n|# Heading", std::nullopt},
        {u"Al|pha", std::nullopt},
        {u"|Alpha", std::nullopt},
        {u"```\nAlpha\n\n|Beta\n```", std::nullopt},
    });
    // The mirror image of Backspace, working on the break after the caret. For a hard break the
    // caret may stand on either side of the backslash. A break with nothing after it gives no
    // edit.
    check(ParagraphKey::deleteForward, {
        {u"Alpha|\\\nBeta", u"Alpha|Beta"_s},
        {u"Alpha\\|\nBeta", u"Alpha|Beta"_s},
        {u"Alpha|\nBeta", std::nullopt},
        {u"Alpha|\n\nBeta", u"Alpha|Beta"_s},
        {u"Al|pha\n\nBeta", std::nullopt},
        {u"|\n\nBeta", u"|Beta"_s},
        {u"Alpha\n|\n\nBeta", std::nullopt},
        {u"Alpha\n\n|\n\nBeta", u"Alpha\n\n|Beta"_s},
        {u"Alpha|\n\n", std::nullopt},
        {u"Alpha|\n\n- item", std::nullopt},
        {u"$$\nx|\n\ny\n$$", std::nullopt},
    });
}

TEST(ParagraphKeys, PastedPlainText)
{
    // The ending between the lines is doubled, but the final one stays single so that no empty
    // paragraph follows. CR LF and lone CR come out as line feeds.
    EXPECT_EQ(ParagraphEditing::paragraphs(u"One\r\nTwo\r\n"_s), u"One\n\nTwo\n"_s);
    EXPECT_EQ(ParagraphEditing::paragraphs(u"One\rTwo\nThree"_s), u"One\n\nTwo\n\nThree"_s);
    // Text that already has blank lines or list markers, or consists of one line, is left alone,
    // reported as std::nullopt.
    EXPECT_EQ(ParagraphEditing::paragraphs(u"One\n\nTwo"_s), std::nullopt);
    EXPECT_EQ(ParagraphEditing::paragraphs(u"- a\n- b"_s), std::nullopt);
    EXPECT_EQ(ParagraphEditing::paragraphs(u"One"_s), std::nullopt);
    EXPECT_EQ(ParagraphEditing::paragraphs(u"One\n\n\n"_s), std::nullopt);
}
