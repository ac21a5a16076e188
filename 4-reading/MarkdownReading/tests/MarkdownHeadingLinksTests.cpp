/*
 * Checks how headings become link targets, which block a fragment leads to when slugs and anchors
 * compete, and when opening a link publishes a request or goes to the fallback.
 */
#include "MarkdownReading/MarkdownHeadingLinks.h"

#include <gtest/gtest.h>

using namespace MarkdownRenderer;

namespace {

TEST(HeadingLinks, Slugs)
{
    // Punctuation goes and each space inside becomes its own hyphen, with no merging: dropping the
    // plus from Q&A + Notes leaves two spaces, hence qa--notes. Spaces at the ends are trimmed.
    const struct {
        const char *heading;
        const char *slug;
    } cases[] = {
        {"Hello, World!", "hello-world"},
        {"  A  B  ", "a--b"},
        {"Ça va?", "ça-va"},
        {"Q&A + Notes", "qa--notes"},
        {"snake_case-name", "snake_case-name"},
        {"Étape 2", "étape-2"},
        {"Emoji 🎉 end", "emoji--end"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MarkdownHeadingLinks::slug(QString::fromUtf8(c.heading)), QString::fromUtf8(c.slug)) << c.heading;
}

TEST(HeadingLinks, Destinations)
{
    clearPlacedBlockCacheForTesting();
    // The anchors take no ids of their own and lead to the block after them. So the five headings
    // are 0 to 4, the second Intro anchor leads to Text, which is 5, and the quote follows.
    const QList<PlacedBlock> blocks = placedBlocks(
        u"# Setup\n\n# Setup-1\n\n# Setup\n\n# Hello, World!\n\n<a name=\"Intro\"></a>\n\n# Intro\n\n"
        "<a id=\"Intro\"></a>\n\nText\n\n> # Setup\n"_qs,
        true);
    const struct {
        const char *link;
        std::optional<int> id;
    } cases[] = {
        {"#setup", 0},
        {"#setup-1", 1},
        {"#setup-2", 2}, // pushed past the heading whose own slug is setup-1
        {"#setup-3", {}}, // a heading inside a quote is not counted
        {"#Hello-World", 3},
        {"#hello%20world", {}},
        {"#Intro", 5}, // the id anchor wins over the earlier name anchor
        {"#intro", 4},
        {"#", {}},
        {"#nothing", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MarkdownHeadingLinks::destination(QUrl(QString::fromUtf8(c.link)), blocks), c.id) << c.link;
}

TEST(HeadingLinks, OpenPublishesOrFallsBack)
{
    MarkdownHeadingLinks links;
    int evaluated = 0;
    QList<QUrl> fellBack;
    int changes = 0;
    QObject::connect(&links, &MarkdownHeadingLinks::requestChanged, [&] { ++changes; });
    const auto blocks = [&] {
        ++evaluated;
        return placedBlocks(u"# Top\n"_qs, true);
    };
    const auto fallback = [&](const QUrl &url) { fellBack.append(url); };

    links.open(QUrl(u"https://example.org/#top"_qs), blocks, fallback);
    links.open(QUrl(u"other.md#top"_qs), blocks, fallback);
    // Links to another document go to the fallback without the blocks being asked for, as making
    // them means parsing the text.
    EXPECT_EQ(evaluated, 0);
    EXPECT_EQ(fellBack, (QList<QUrl>{QUrl(u"https://example.org/#top"_qs), QUrl(u"other.md#top"_qs)}));

    links.open(QUrl(u"#top"_qs), blocks, fallback);
    ASSERT_TRUE(links.request());
    const auto first = *links.request();
    links.open(QUrl(u"#top"_qs), blocks, fallback);
    EXPECT_EQ(links.request()->blockID, first.blockID);
    // Opening the same heading twice gives the same block but a new token, so the second request
    // can be told from the first.
    EXPECT_NE(links.request()->token, first.token);
    EXPECT_EQ(changes, 2);

    // A fragment that matches nothing is swallowed: no request, and no fallback either.
    links.open(QUrl(u"#missing"_qs), blocks, fallback);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(fellBack.size(), 2);
}

} // namespace
