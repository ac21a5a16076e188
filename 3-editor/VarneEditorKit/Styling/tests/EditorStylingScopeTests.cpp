#include "VarneEditorKit/Styling/EditorStylingScope.h"

#include "VarneCore/Editing/ProseExclusions.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include <gtest/gtest.h>

// While a long text is styled in slices, each edit is parsed with the definitions and note
// references found by their lines. Followed from the lines an edit touches, they must parse every
// stretch as a fresh look at the whole text does, through random edits that make and break
// definitions, references and lines.
TEST(EditorStylingScope, AFollowedGuessParsesAsAFreshOne)
{
    // With front matter, and without (where edits in the first line are followed too).
    for (const bool frontMatter : {true, false}) {
    SCOPED_TRACE(frontMatter);
    QString text = frontMatter ? QStringLiteral("---\ntitle: x\n---\n") : QString();
    for (int i = 0; i < 30; ++i) {
        text += QStringLiteral("Para %1 with [link%2] and a note[^n%2] and [^n%3].\n\n").arg(i).arg(i % 5).arg(i % 3);
        if (i % 4 == 0)
            text += QStringLiteral("[link%1]: http://example.com/%1\n[^n%1]: The note %1.\n\n").arg(i % 5);
    }
    const qsizetype parseStart = frontMatter ? text.indexOf(u"---\n", 3) + 4 : 0;
    const QString pieces[] = {QStringLiteral("["), QStringLiteral("]"), QStringLiteral("^"), QStringLiteral(":"),
                              QStringLiteral("\n"), QStringLiteral(" "), QStringLiteral("n1"), QStringLiteral("]: x"),
                              QStringLiteral("[^n2]"), QStringLiteral("\n[link3]: http://y\n")};
    uint seed = 7;
    auto next = [&](int bound) {
        seed = seed * 1103515245 + 12345;
        return int((seed >> 16) % uint(bound));
    };
    EditorStylingScope guess = EditorStylingScope::guessed(text, parseStart);
    int followed = 0;
    for (int step = 0; step < 400; ++step) {
        const qsizetype at = parseStart + next(int(text.size() - parseStart));
        const qsizetype length = std::min<qsizetype>(next(4), text.size() - at);
        const QString inserted = next(3) ? pieces[next(std::size(pieces))] : QString();
        QString edited = text;
        edited.replace(at, length, inserted);
        if (guess.followGuess(text, edited, {text, at, length, inserted.size()}, parseStart))
            ++followed;
        else
            guess = EditorStylingScope::guessed(edited, parseStart);
        text = edited;
        for (const qsizetype around : {at, qsizetype(parseStart + next(int(text.size() - parseStart)))}) {
            const EditorStylingScope::Local fresh = EditorStylingScope::around(text, {around, 0}, parseStart);
            const EditorStylingScope::Local kept = EditorStylingScope::around(text, {around, 0}, parseStart, guess);
            ASSERT_EQ(kept.range, fresh.range) << step;
            ASSERT_TRUE(kept.tree == fresh.tree) << step << " at " << around;
        }
    }
    EXPECT_GT(followed, 300);
    }
}

// Closing an open front matter moves the parse's start past it: the definitions inside it no
// longer count, so a link that named one is no link any more.
TEST(EditorStylingScope, AGuessFollowsNoEditThatMovesTheParseStart)
{
    QString text = QStringLiteral("---\ntitle: x\n[a]: http://example.com\n\n");
    for (int i = 0; i < 20; ++i)
        text += QStringLiteral("Para %1 with [a].\n\n").arg(i);
    ASSERT_FALSE(ProseExclusions::frontmatterRange(text));
    EditorStylingScope guess = EditorStylingScope::guessed(text, 0);
    const qsizetype at = text.indexOf(u"\n\n") + 1;
    QString edited = text;
    edited.insert(at, QStringLiteral("---\n"));
    const std::optional<TextRange> frontmatter = ProseExclusions::frontmatterRange(edited);
    ASSERT_TRUE(frontmatter);
    const qsizetype parseStart = frontmatter->end();
    if (!guess.followGuess(text, edited, {text, at, 0, 4}, parseStart))
        guess = EditorStylingScope::guessed(edited, parseStart);
    const qsizetype link = edited.lastIndexOf(u"[a]");
    const EditorStylingScope::Local fresh = EditorStylingScope::around(edited, {link, 0}, parseStart);
    const EditorStylingScope::Local kept = EditorStylingScope::around(edited, {link, 0}, parseStart, guess);
    EXPECT_EQ(kept.range, fresh.range);
    EXPECT_TRUE(kept.tree == fresh.tree);
}

// A key within the text of a top-level bullet item restyles that item's lines, not all of a long
// list; lines only the list can place (nested items, numbered items, lines a table may take) and
// keys that touch the marker or break the line restyle the list as before.
TEST(EditorStylingScope, AKeyInABulletItemRestylesItsLines)
{
    QString text = QStringLiteral("# Changes\n\n");
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("- item %1 with *words*\n  - nested %1\n").arg(i);
    text += QStringLiteral("1. one\n2. two [x][r] | pipe\n\n[r]: https://example.org\n");
    struct Case {
        QString line;     // the line typed in
        qsizetype column; // where in it
        QString typed;
        bool itemAlone;
    };
    const Case cases[] = {
        {QStringLiteral("- item 200 with"), 6, QStringLiteral("x"), true},
        {QStringLiteral("- item 200 with"), 2, QStringLiteral("x"), true},
        {QStringLiteral("- item 200 with"), 1, QStringLiteral("x"), false}, // between marker and space
        {QStringLiteral("- item 200 with"), 6, QStringLiteral("\n"), false},
        {QStringLiteral("  - nested 200"), 6, QStringLiteral("x"), false},
        {QStringLiteral("2. two"), 4, QStringLiteral("x"), false},
    };
    for (const Case &c : cases) {
        EditorStylingScope scope;
        scope.rebuild(text, VarneMarkdown::parse(text), 0);
        const qsizetype at = text.indexOf(c.line) + c.column;
        QString edited = text;
        edited.insert(at, c.typed);
        const std::optional<EditorStylingScope::Local> local = scope.afterEdit(text, edited, 0, {{text, at, 0, c.typed.size()}});
        ASSERT_TRUE(local) << c.line.toStdString();
        const qsizetype line = text.indexOf(c.line);
        const TextRange item{line, edited.indexOf(u'\n', line) - line};
        if (c.itemAlone)
            EXPECT_EQ(local->range, item) << c.line.toStdString();
        else
            EXPECT_GT(local->range.length, item.length + 40) << c.line.toStdString();
        // The scope holds the blocks of the new text, as one made afresh from it does.
        EditorStylingScope fresh;
        fresh.rebuild(edited, VarneMarkdown::parse(edited), 0);
        for (const QString &near : {QStringLiteral("[r]:"), QStringLiteral("- item 399"), c.line}) {
            const std::optional<EditorStylingScope::Local> kept = scope.blocksAround(edited, {edited.indexOf(near), 0});
            const std::optional<EditorStylingScope::Local> made = fresh.blocksAround(edited, {edited.indexOf(near), 0});
            ASSERT_TRUE(kept && made);
            EXPECT_EQ(kept->range, made->range) << c.line.toStdString() << " near " << near.toStdString();
        }
    }
}

namespace {

// Away from the stretch's ends, `local` holds the same inline nodes as a whole parse of `edited`,
// and the scope, which took the edit in, holds the blocks a fresh one makes of `edited`.
void expectStretchReadsAsWhole(const EditorStylingScope &scope, const QString &edited,
                               const EditorStylingScope::Local &local, const QStringList &nearby)
{
    const MarkdownNode whole = VarneMarkdown::parse(edited);
    const TextRange inner{local.range.location + 300, local.range.length - 600};
    const auto inlines = [&](const MarkdownNode &tree) {
        QList<std::pair<int, TextRange>> found;
        tree.forEachNode([&](const MarkdownNode &node) {
            if (node.range.location >= inner.location && node.range.end() <= inner.end()
                && !node.is(MarkdownNode::Type::paragraph) && !node.is(MarkdownNode::Type::document)
                && !node.is(MarkdownNode::Type::list) && !node.is(MarkdownNode::Type::item)
                && !node.is(MarkdownNode::Type::blockQuote))
                found.append({int(node.type()), node.range});
        });
        return found;
    };
    EXPECT_EQ(inlines(local.tree), inlines(whole));
    EXPECT_GT(inlines(whole).size(), 20);
    EditorStylingScope fresh;
    fresh.rebuild(edited, whole, 0);
    for (const QString &near : nearby) {
        const std::optional<EditorStylingScope::Local> kept = scope.blocksAround(edited, {edited.indexOf(near), 0});
        const std::optional<EditorStylingScope::Local> made = fresh.blocksAround(edited, {edited.indexOf(near), 0});
        ASSERT_TRUE(kept && made);
        EXPECT_EQ(kept->range, made->range) << near.toStdString();
    }
}

QString longProse(const QString &lineBreak)
{
    QString paragraph;
    for (int i = 0; paragraph.size() < 3 * EditorStylingScope::longParagraph; ++i)
        paragraph += QStringLiteral("w%1 *em %1* and **strong** [link](u) `c` ==hi== ").arg(i)
                     + (i % 40 == 39 ? lineBreak : QString());
    return paragraph;
}

} // namespace

// A key in a paragraph far longer than a page restyles the stretch around it, which reads as the
// whole paragraph does away from the stretch's ends; a line it turns into a block of its own, or
// a key near the paragraph's start, is parsed as before.
TEST(EditorStylingScope, AKeyInALongParagraphRestylesTheStretchAroundIt)
{
    const QString paragraph = longProse(QStringLiteral("\n"));
    const QString text = QStringLiteral("# Title\n\n") + paragraph + QStringLiteral("\n\nAfter *x*\n");
    const qsizetype middle = text.indexOf(u'\n', text.size() / 2) + 1; // a continuation line's start
    struct Case {
        qsizetype at;
        QString typed;
        bool windowed;
    };
    const Case cases[] = {
        {middle + 3, QStringLiteral("k"), true},
        {middle + 3, QStringLiteral("*"), true},
        {middle, QStringLiteral("- "), false}, // a list item now
        {middle, QStringLiteral("k"), true},
        {text.indexOf(u"w3 ") + 1, QStringLiteral("k"), true}, // the stretch starts at the paragraph
        {middle + 3, QStringLiteral("\n"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.at);
        SCOPED_TRACE(c.typed.toStdString());
        EditorStylingScope scope;
        scope.rebuild(text, VarneMarkdown::parse(text), 0);
        QString edited = text;
        edited.insert(c.at, c.typed);
        const std::optional<EditorStylingScope::Local> local =
            scope.afterEdit(text, edited, 0, {{text, c.at, 0, c.typed.size()}});
        ASSERT_TRUE(local);
        EXPECT_EQ(local->range.length < paragraph.size() / 2, c.windowed);
        expectStretchReadsAsWhole(scope, edited, *local,
                                  {QStringLiteral("After"), QStringLiteral("w3 "), QStringLiteral("# Title")});
    }
}

// A long paragraph in a list item or a quote is restyled around a key as a top-level one is: read
// with the markers that open its first line, over a stretch of one long line or of many lines.
// Where those markers alone do not make the containers the whole parse has (an item whose text
// starts on the line after its marker, a task), the key restyles the whole item as before.
TEST(EditorStylingScope, AKeyInALongListItemOrQuoteRestylesTheStretchAroundIt)
{
    struct Case {
        const char *name;
        QString opening;   // before the paragraph's first line
        QString lineBreak; // between its lines
        bool windowed;
    };
    const Case cases[] = {
        {"an ordered item of one line", QStringLiteral("1. "), QString(), true},
        {"a bullet item of one line", QStringLiteral("- "), QString(), true},
        {"a nested item", QStringLiteral("- one\n  - "), QString(), true},
        {"a quote of one line", QStringLiteral("> "), QString(), true},
        {"a quote in an item", QStringLiteral("- > "), QString(), true},
        {"a quote of many lines", QStringLiteral("> "), QStringLiteral("\n> "), true},
        {"an item of many lines", QStringLiteral("10. "), QStringLiteral("\n    "), true},
        {"an item of lazy lines", QStringLiteral("2) "), QStringLiteral("\n"), true},
        {"a quote of lazy lines", QStringLiteral("> "), QStringLiteral("\n"), true},
        {"an item whose text starts on the next line", QStringLiteral("-\n  "), QString(), false},
        {"a task", QStringLiteral("- [ ] "), QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString paragraph = longProse(c.lineBreak);
        const QString text = QStringLiteral("# Title\n\n") + c.opening + paragraph + QStringLiteral("\n\nAfter *x*\n");
        EditorStylingScope scope;
        scope.rebuild(text, VarneMarkdown::parse(text), 0);
        const qsizetype at = text.indexOf(u' ', text.size() / 2) + 1;
        QString edited = text;
        edited.insert(at, QStringLiteral("k"));
        const std::optional<EditorStylingScope::Local> local = scope.afterEdit(text, edited, 0, {{text, at, 0, 1}});
        ASSERT_TRUE(local);
        EXPECT_EQ(local->range.length < paragraph.size() / 2, c.windowed);
        expectStretchReadsAsWhole(scope, edited, *local, {QStringLiteral("After"), QStringLiteral("# Title")});
        // A second key, from what the first left in the scope.
        QString again = edited;
        again.insert(at + 1, QStringLiteral("j"));
        const std::optional<EditorStylingScope::Local> next = scope.afterEdit(edited, again, 0, {{edited, at + 1, 0, 1}});
        ASSERT_TRUE(next);
        EXPECT_EQ(next->range.length < paragraph.size() / 2, c.windowed);
        expectStretchReadsAsWhole(scope, again, *next, {QStringLiteral("After"), QStringLiteral("# Title")});
    }
}

// A key after a closed fence restyles from its own block: nothing after a closed fence reaches
// into it, however long. A fence left open, or closed by a line that cannot close it, holds the
// key's line and is restyled with it.
TEST(EditorStylingScope, AKeyAfterAClosedFenceLeavesTheFenceAlone)
{
    QString code;
    while (code.size() < 100000)
        code += QStringLiteral("let value = compute(item); // code\n");
    struct Case {
        const char *name;
        QString open;
        QString close; // the line after the code, then "After text."
        bool fenceLeftAlone;
    };
    const Case cases[] = {
        {"backticks and a blank line", QStringLiteral("```"), QStringLiteral("```\n\n"), true},
        {"the paragraph right after the fence", QStringLiteral("```js"), QStringLiteral("```\n"), true},
        {"a longer closing fence with blanks after", QStringLiteral("  ~~~~"), QStringLiteral(" ~~~~~~  \n\n"), true},
        {"a shorter closing fence", QStringLiteral("````"), QStringLiteral("```\n\n"), false},
        {"another unit", QStringLiteral("```"), QStringLiteral("~~~\n\n"), false},
        {"a closing line with words", QStringLiteral("```"), QStringLiteral("``` js\n\n"), false},
        // Where the restyle stepped back past the fence before, it still does: a fence right
        // under a line (a formula's "$$" there reaches past it), or one holding a formula's mark.
        {"a fence right under a line", QStringLiteral("$$\n```"), QStringLiteral("```\n\n"), false},
        {"a formula's mark in the fence", QStringLiteral("```"), QStringLiteral("$$\n```\n\n"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QStringLiteral("# Title\n\n") + c.open + u'\n' + code + c.close + QStringLiteral("After text.\n");
        EditorStylingScope scope;
        scope.rebuild(text, VarneMarkdown::parse(text), 0);
        const qsizetype at = text.indexOf(u"text.");
        QString edited = text;
        edited.insert(at, QStringLiteral("k"));
        const std::optional<EditorStylingScope::Local> local = scope.afterEdit(text, edited, 0, {{text, at, 0, 1}});
        ASSERT_TRUE(local);
        EXPECT_EQ(local->range.location > text.indexOf(u"let "), c.fenceLeftAlone);
        EditorStylingScope fresh;
        fresh.rebuild(edited, VarneMarkdown::parse(edited), 0);
        for (const QString &near : {QStringLiteral("After"), QStringLiteral("# Title"), QStringLiteral("let ")}) {
            const auto kept = scope.blocksAround(edited, {edited.indexOf(near), 0});
            const auto made = fresh.blocksAround(edited, {edited.indexOf(near), 0});
            ASSERT_TRUE(kept && made);
            EXPECT_EQ(kept->range, made->range) << near.toStdString();
        }
    }
}

// A long paragraph with no white space is cut between two different units, never inside a run
// of one marker ("==", "**"), whose halves a stretch read on its own would show as text; a run
// longer than the search is cut where asked.
TEST(EditorStylingScope, AStretchWithoutBlanksIsNotCutInsideAMarker)
{
    for (const QString &unit : {QStringLiteral("==a"), QStringLiteral("*a**b***"), QStringLiteral("~~x")}) {
        const QString text = unit.repeated(4000);
        for (qsizetype at = 1000; at < 1000 + 3 * unit.size(); ++at) {
            const qsizetype cut = EditorStylingScope::nearBlank(text, at, 0, text.size());
            EXPECT_NE(text[cut - 1], text[cut]) << unit.toStdString() << " at " << at;
            EXPECT_LE(std::abs(cut - at), 3);
        }
    }
    const QString stars(5000, u'*');
    EXPECT_EQ(EditorStylingScope::nearBlank(stars, 2000, 0, stars.size()), 2000);
}
