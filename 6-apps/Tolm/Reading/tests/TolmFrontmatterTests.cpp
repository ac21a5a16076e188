/*
 * Checks how TolmFrontmatter cuts the leading metadata block out of a Markdown text and how it
 * reads a title from that block. Both tests run a table of whole texts, so title() is tested
 * together with the detection of the block and not on lines cut beforehand.
 */
#include "Tolm/Reading/TolmFrontmatter.h"

#include <gtest/gtest.h>

namespace {

TEST(TolmFrontmatter, LinesAsWritten)
{
    struct Case {
        const char *text;
        QStringList lines;
    };
    // Blank and whitespace-only lines are dropped, while the spaces around a kept line stay. A
    // block that is never closed counts as no block and gives an empty list.
    const Case cases[] = {
        {"No front matter\n", {}},
        {"---\ntitle: Notes\ntags: a\n---\nBody\n", {u"title: Notes"_qs, u"tags: a"_qs}},
        {"---\r\ntitle: Notes\r\n\r\n   \r\n  indented: yes  \r\n---\r\nBody", {u"title: Notes"_qs, u"  indented: yes  "_qs}},
        {"---\na: 1\n...\n", {u"a: 1"_qs}},
        {"---\na: 1\n---", {u"a: 1"_qs}},
        // The closing line is dropped however the detector accepted it.
        {"+++\ntitle = \"T\"\n+++\nBody\n", {u"title = \"T\""_qs}},
        {"+++\na = 1\n+++  \nBody\n", {u"a = 1"_qs}},
        {"---\na: 1\n---  \nBody\n", {u"a: 1"_qs}},
        // A "+++" block is closed only by "+++": a "---" line inside it is content.
        {"+++\n---\nb = 2\n+++\n", {u"---"_qs, u"b = 2"_qs}},
        {"---\na: 1\n", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TolmFrontmatter::lines(QString::fromUtf8(c.text)), c.lines);
    }
}

TEST(TolmFrontmatter, Title)
{
    struct Case {
        const char *text;
        std::optional<QString> title;
    };
    // Quotes come off as a matching pair; a lone quote cannot be both ends, so it stays. The first
    // title line decides even when empty: "Later" is not used.
    const Case cases[] = {
        {"---\ntitle: Notes\ntags: a\n---\n", u"Notes"_qs},
        {"---\ntitle: \"Quoted\"\n---\n", u"Quoted"_qs},
        {"---\ntitle: 'Single'\n---\n", u"Single"_qs},
        {"---\ntitle: \"Mixed'\n---\n", u"\"Mixed'"_qs},
        {"---\ntitle: \"\"\n---\n", std::nullopt},
        {"---\ntitle: \"\n---\n", u"\""_qs},
        {"---\ntitle:\ntitle: Later\n---\n", std::nullopt},
        {"---\nTitle: Capital\n---\n", std::nullopt},
        {"---\n  title: Indented\n---\n", std::nullopt},
        {"No front matter\n", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TolmFrontmatter::title(QString::fromUtf8(c.text)), c.title);
    }
}

} // namespace
