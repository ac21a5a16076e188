/*
 * Exercises caret moves and deletions around hidden Markdown markers: a text and a selection go
 * in, and the new text, selection and a Boolean are checked. True means the key was dealt with,
 * even if nothing moved or changed; false leaves text and selection alone for the standard
 * handling. The deletions also take a callback that hears of a mark pair which lost its last
 * character. All tests but the last let the fixture style real Markdown; the last sets the hidden
 * attribute by hand on a view that refuses changes.
 */
#include "EditorLayoutFixture.h"
#include "MarkedText.h"

#include "VarneEditorKit/TextView/HiddenMarkEditing.h"
#include "VarneEditorKit/Styling/TypingMarks.h"

#include <gtest/gtest.h>

using namespace HiddenMarkEditing;

namespace {

// Records each report of an emptied pair, so a test can also check that none came. The callback
// keeps a pointer to this object, which must outlive it.
struct Emptied {
    QList<std::pair<InlineMark, qsizetype>> calls;
    EmptiedPair callback()
    {
        return [this](const InlineMark &mark, qsizetype location) { calls.append({mark, location}); };
    }
};

class RefusingEdit : public EditorTextEdit
{
protected:
    bool shouldChangeText(TextRange, const QString &) override { return false; }
};

} // namespace

TEST(HiddenMarkEditing, Arrows)
{
    EditorLayoutFixture f;
    f.setMarkdown(QStringLiteral("abc\n## Head"));
    // Stops the test if the styling left the prefix visible, since the moves below would then be
    // the standard ones.
    ASSERT_TRUE(f.store().has(TextAttributeKey::varneHiddenMarker, 4));

    // The caret is before the H. The hidden prefix takes 4 to 6, so moving left lands on 3, the
    // end of "abc", and moving right makes the same jump back.
    f.edit->setSelectedRange({7, 0});
    EXPECT_TRUE(moveLeft(*f.edit));
    EXPECT_EQ(f.edit->selectedRange(), (TextRange{3, 0}));
    EXPECT_TRUE(moveRight(*f.edit));
    EXPECT_EQ(f.edit->selectedRange(), (TextRange{7, 0}));

    // Nothing hidden near the caret, or a selection: the standard movement.
    f.edit->setSelectedRange({1, 0});
    EXPECT_FALSE(moveRight(*f.edit));
    EXPECT_FALSE(moveLeft(*f.edit));
    f.edit->setSelectedRange({7, 2});
    EXPECT_FALSE(moveLeft(*f.edit));
    EXPECT_EQ(f.edit->selectedRange(), (TextRange{7, 2}));

    // At the start of a text that opens with a hidden heading marker the caret stays put.
    f.setMarkdown(QStringLiteral("## Head"));
    f.edit->setSelectedRange({3, 0});
    EXPECT_TRUE(moveLeft(*f.edit));
    EXPECT_EQ(f.edit->selectedRange(), (TextRange{3, 0}));
}

TEST(HiddenMarkEditing, BackspaceKeepsTheMarkers)
{
    EditorLayoutFixture f;
    f.setMarkdown(QStringLiteral("**bold**"));
    // The caret is behind the closing marks at 6 and 7. Backspace passes over them and takes the d
    // at 5, which leaves the caret inside the pair.
    f.edit->setSelectedRange({8, 0});
    Emptied emptied;
    EXPECT_TRUE(deleteBackward(*f.edit, emptied.callback()));
    EXPECT_EQ(f.edit->text(), QStringLiteral("**bol**"));
    EXPECT_EQ(f.edit->selectedRange(), (TextRange{5, 0}));
    EXPECT_TRUE(emptied.calls.isEmpty());

    // Right after a hidden quote marker Backspace removes the marker and nothing else.
    f.setMarkdown(QStringLiteral("> Quote"));
    f.edit->setSelectedRange({2, 0});
    EXPECT_TRUE(deleteBackward(*f.edit, emptied.callback()));
    EXPECT_EQ(f.edit->text(), QStringLiteral("Quote"));

    // No hidden character before the caret: the standard Backspace.
    f.setMarkdown(QStringLiteral("plain"));
    f.edit->setSelectedRange({3, 0});
    EXPECT_FALSE(deleteBackward(*f.edit, emptied.callback()));
}

TEST(HiddenMarkEditing, EmptiedPairBecomesAPendingMark)
{
    EditorLayoutFixture f;
    f.setMarkdown(QStringLiteral("**a**"));
    // The a is the pair's only content, so its four asterisks go with it, and bold is reported at
    // 0, where the pair began.
    f.edit->setSelectedRange({5, 0});
    TypingMarks pending;
    int calls = 0;
    EXPECT_TRUE(deleteBackward(*f.edit, [&](const InlineMark &mark, qsizetype location) {
        ++calls;
        pending.toggle(mark, location);
    }));
    EXPECT_EQ(f.edit->text(), QString());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(pending.marks(), QList<InlineMark>{InlineMark::bold});
    EXPECT_EQ(pending.location(), 0);
    EXPECT_EQ(f.edit->selectedRange(), (TextRange{0, 0}));
}

TEST(HiddenMarkEditing, ForwardDeleteJoinsTheNextLine)
{
    EditorLayoutFixture f;
    f.setMarkdown(QStringLiteral("a **b**\n- [ ] task"));
    ASSERT_TRUE(f.store().has(TextAttributeKey::varneHiddenMarker, 8)); // the task prefix is hidden
    // The caret is between the b at 4 and its closing marks at 5 and 6. The line break at 7 goes
    // together with the task prefix at 8 to 13, while the closing marks stay.
    f.edit->setSelectedRange({5, 0});
    Emptied emptied;
    EXPECT_TRUE(deleteForward(*f.edit, emptied.callback()));
    EXPECT_EQ(f.edit->text(), QStringLiteral("a **b**task"));
    EXPECT_EQ(f.edit->selectedRange(), (TextRange{5, 0}));

    // Before hidden closing marks and a visible letter: the letter goes, the caret stays.
    f.setMarkdown(QStringLiteral("**bo**!"));
    f.edit->setSelectedRange({4, 0});
    EXPECT_TRUE(deleteForward(*f.edit, emptied.callback()));
    EXPECT_EQ(f.edit->text(), QStringLiteral("**bo**"));
    EXPECT_EQ(f.edit->selectedRange(), (TextRange{4, 0}));

    // A visible last character on the line: the standard forward delete.
    f.setMarkdown(QStringLiteral("ab\ncd"));
    f.edit->setSelectedRange({2, 0});
    EXPECT_FALSE(deleteForward(*f.edit, emptied.callback()));
}

TEST(HiddenMarkEditing, RefusedChangeStillConsumesTheKey)
{
    RefusingEdit edit;
    const MarkedText m = marked(u"⟦**⟧a⟦**⟧");
    edit.setText(m.text);
    // No fixture styles this view, so both marker runs are hidden by hand: 0 and 1 open the pair,
    // 3 and 4 close it.
    edit.attributes().addAttribute(TextAttributeKey::varneHiddenMarker, true, {0, 2});
    edit.attributes().addAttribute(TextAttributeKey::varneHiddenMarker, true, {3, 2});
    edit.setSelectedRange({5, 0});
    int calls = 0;
    // A false result would hand the key to the standard Backspace, which would go for the hidden
    // asterisk before the caret. As no pair was emptied, the callback must stay silent.
    EXPECT_TRUE(deleteBackward(edit, [&](const InlineMark &, qsizetype) { ++calls; }));
    EXPECT_EQ(edit.text(), QStringLiteral("**a**"));
    EXPECT_EQ(calls, 0);
}
