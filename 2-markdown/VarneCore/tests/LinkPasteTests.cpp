/*
 * Checks pasting a web address over selected words, which turns them into a Markdown link.
 * singleURL() tells whether the pasted text is one http, https or mailto address, and edit() gives
 * the link, or nullopt where none should be made.
 */
#include "VarneCore/Editing/LinkPaste.h"

#include "EditingTestHelpers.h"
#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace EditingTestHelpers;
using namespace Qt::StringLiterals;

namespace {

std::optional<QString> pasted(const std::optional<QString> &pasting, const QString &source)
{
    const MarkedText input = marked(source);
    // A refused edit comes back as nullopt, not as the unchanged text.
    return afterEdit(input.text, LinkPaste::edit(pasting, input.selection, input.text));
}

} // namespace

TEST(LinkPaste, SingleURL)
{
    // White space is trimmed at the ends but refused inside. The scheme may be in any case, and
    // something must follow it.
    const struct {
        std::optional<QString> pasted;
        std::optional<QString> expected;
    } cases[] = {
        {u"  https://example.com/a?b=c#d \n"_s, u"https://example.com/a?b=c#d"_s},
        {u"http://x.org"_s, u"http://x.org"_s},
        {u"MAILTO:a"_s, u"MAILTO:a"_s},
        {u"HTTPS://Example.COM"_s, u"HTTPS://Example.COM"_s}, // as pasted, not normalised
        {u"https://a.org https://b.org"_s, std::nullopt},
        {u"https://a.org\u00A0x"_s, std::nullopt}, // a no-break space is white space too
        {u"https://"_s, std::nullopt},
        {u"https:example.com"_s, std::nullopt},
        {u"mailto:"_s, std::nullopt},
        {u"ftp://x.org/f"_s, std::nullopt},
        {u"www.example.com"_s, std::nullopt},
        {u"javascript:alert(1)"_s, std::nullopt},
        {u"   "_s, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LinkPaste::singleURL(c.pasted), c.expected) << c.pasted.value_or(u"(none)"_s).toStdString();
}

TEST(LinkPaste, LinksTheSelectedWords)
{
    const QString address = u" https://example.com/docs "_s;
    // Refused are a bare caret, a selection over a line break, including U+2028, one with a
    // bracket or overlapping a link or image, and one that is an address itself. The caret ends up
    // after the new link.
    const struct {
        QString input;
        std::optional<QString> expected;
    } cases[] = {
        {u"see «docs» here"_s, u"see [docs](https://example.com/docs)| here"_s},
        {u"see « two words » here"_s, u"see [ two words ](https://example.com/docs)| here"_s},
        {u"[a](b)\n«word»"_s, u"[a](b)\n[word](https://example.com/docs)|"_s}, // a link on another line
        {u"«word» [a](b)"_s, u"[word](https://example.com/docs)| [a](b)"_s},   // touching is not overlapping
        {u"see |docs"_s, std::nullopt},
        {u"«one\ntwo»"_s, std::nullopt},
        {u"«a\u2028b»"_s, std::nullopt},
        {u"«a [b»"_s, std::nullopt},
        {u"[te«x»t](dest)"_s, std::nullopt},
        {u"«pic ![a»lt](pic.png)"_s, std::nullopt},
        {u"«https://old.org»"_s, std::nullopt},
        {u"« Mailto:x@y»"_s, std::nullopt},
        {u"«www.old.org»"_s, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pasted(address, c.input), c.expected) << c.input.toStdString();

    EXPECT_EQ(pasted(u"https://a.org https://b.org"_s, u"see «docs»"_s), std::nullopt);
    // The selection would end at 12 in a text of three units.
    EXPECT_EQ(LinkPaste::markdownLink(address, {2, 10}, u"abc"_s), std::nullopt); // ends past the text
}
