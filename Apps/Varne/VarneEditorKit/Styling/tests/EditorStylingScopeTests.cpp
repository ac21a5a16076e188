#include "VarneEditorKit/Styling/EditorStylingScope.h"

#include "VarneCore/Editing/ProseExclusions.h"

#include <gtest/gtest.h>

// While a long text is styled in slices, each edit is parsed with the definitions and note
// references found by their lines. Followed from the lines an edit touches, they must parse every
// stretch as a fresh look at the whole text does, through random edits that make and break
// definitions, references and lines.
TEST(EditorStylingScope, AFollowedGuessParsesAsAFreshOne)
{
    QString text = QStringLiteral("---\ntitle: x\n---\n");
    for (int i = 0; i < 30; ++i) {
        text += QStringLiteral("Para %1 with [link%2] and a note[^n%2] and [^n%3].\n\n").arg(i).arg(i % 5).arg(i % 3);
        if (i % 4 == 0)
            text += QStringLiteral("[link%1]: http://example.com/%1\n[^n%1]: The note %1.\n\n").arg(i % 5);
    }
    const qsizetype parseStart = text.indexOf(u"---\n", 3) + 4;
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
