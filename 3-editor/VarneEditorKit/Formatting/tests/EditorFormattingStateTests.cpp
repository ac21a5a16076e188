#include "VarneEditorKit/Formatting/EditorFormattingState.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>

namespace {

void runMainQueue()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

InlineFormattingSelection boldSelection()
{
    return InlineFormattingSelection::read(QStringLiteral("**bold**"), {2, 4});
}

} // namespace

TEST(EditorFormattingState, PublishesTheLatestReportOncePerTurn)
{
    EditorFormattingState state;
    QSignalSpy blocks(&state, &EditorFormattingState::blockChanged);
    QSignalSpy inlines(&state, &EditorFormattingState::inlineChanged);

    state.report(BlockFormat::heading1);
    state.report(BlockFormat::quote, boldSelection());
    EXPECT_FALSE(state.block()); // nothing before the main queue runs
    runMainQueue();
    EXPECT_EQ(state.block(), BlockFormat(BlockFormat::quote));
    EXPECT_EQ(state.inlineState(), boldSelection());
    EXPECT_EQ(blocks.count(), 1);
    EXPECT_EQ(inlines.count(), 1);

    // A superseded report in between and a final one equal to what is shown: nothing changes.
    state.report(BlockFormat::heading2);
    state.report(BlockFormat::quote, boldSelection());
    runMainQueue();
    EXPECT_EQ(blocks.count(), 1);
    EXPECT_EQ(inlines.count(), 1);

    // The same report twice in a row schedules nothing the second time.
    state.report(BlockFormat::task);
    state.report(BlockFormat::task);
    runMainQueue();
    EXPECT_EQ(state.block(), BlockFormat(BlockFormat::task));
    EXPECT_EQ(blocks.count(), 2);
}

TEST(EditorFormattingState, SelectionReportsByValue)
{
    EditorFormattingState state;
    QSignalSpy spy(&state, &EditorFormattingState::selectionChanged);
    state.reportSelection(std::nullopt); // first report: scheduled, but equal to what is shown
    runMainQueue();
    EXPECT_EQ(spy.count(), 0);

    state.reportSelection(SelectionCount{2, 9});
    state.reportSelection(SelectionCount{3, 12});
    runMainQueue();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(state.selection(), (SelectionCount{3, 12}));
}

TEST(EditorFormattingState, ReleasedBeforeTheQueueRuns)
{
    auto *state = new EditorFormattingState;
    state->report(BlockFormat::heading1);
    state->reportSelection(SelectionCount{1, 1});
    delete state;
    runMainQueue(); // nothing runs on the released state

    EditorFormattingState other;
    EXPECT_FALSE(other.applyParagraphStyle);
}
