/*
 * Keeps the requested values apart from the published ones and moves them across on the main
 * queue. A report equal to the last request queues nothing, and a queued call whose values are out
 * of date drops out.
 */
#include "VarneEditorKit/Formatting/EditorFormattingState.h"

#include "Platform/MainQueue.h"

EditorFormattingState::EditorFormattingState(QObject *parent) : QObject(parent) {}

void EditorFormattingState::report(std::optional<BlockFormat> block, const InlineFormattingSelection &inlineState)
{
    if (m_hasRequest && block == m_requested && inlineState == m_requestedInline)
        return;
    m_hasRequest = true;
    m_requested = block;
    m_requestedInline = inlineState;
    const int revision = ++m_revision;
    // The context drops the call when the state is gone first.
    MainQueue::async(this, [this, revision, block, inlineState] {
        // After reports A, B, A only the third call goes on; the first two carry old revisions.
        if (revision != m_revision)
            return;
        const bool blockDiffers = block != m_block;
        const bool inlineDiffers = !(inlineState == m_inline);
        if (!blockDiffers && !inlineDiffers)
            return;
        // Both are stored before either signal, so a slot for one already reads the other's new
        // value.
        m_block = block;
        m_inline = inlineState;
        if (blockDiffers)
            emit blockChanged();
        if (inlineDiffers)
            emit inlineChanged();
    });
}

void EditorFormattingState::reportSelection(std::optional<SelectionCount> count)
{
    if (m_hasSelectionRequest && count == m_requestedSelection)
        return;
    m_hasSelectionRequest = true;
    m_requestedSelection = count;
    MainQueue::async(this, [this, count] {
        // Compared by value: after A, B, A the first call publishes A and the third finds nothing
        // to change.
        if (m_requestedSelection != count)
            return;
        if (m_selection != count) {
            m_selection = count;
            emit selectionChanged();
        }
    });
}
