#pragma once
#include "VarneCore/Editing/InlineFormattingState.h"
#include "VarneCore/Editing/SelectionCount.h"
#include "VarneCore/Markdown/BlockFormat.h"

#include <QObject>
#include <functional>
#include <optional>

// The formatting under one window's caret, for the controls around the editor: the caret
// paragraph's block format, the inline formats over the selection and the selection's count.
// The text view reports as often as it likes; the published values change at most once per turn
// of the main queue, to the latest report, and only when they differ.
class EditorFormattingState : public QObject
{
    Q_OBJECT
public:
    explicit EditorFormattingState(QObject *parent = nullptr);

    std::optional<BlockFormat> block() const { return m_block; }
    const InlineFormattingSelection &inlineState() const { return m_inline; }
    std::optional<SelectionCount> selection() const { return m_selection; }

    void report(std::optional<BlockFormat> block,
                const InlineFormattingSelection &inlineState = InlineFormattingSelection::empty());
    void reportSelection(std::optional<SelectionCount> count);

    // Set by the editor host: applies a block format to the selected lines of its text view.
    std::function<void(BlockFormat)> applyParagraphStyle;

signals:
    void blockChanged();
    void inlineChanged();
    void selectionChanged();

private:
    std::optional<BlockFormat> m_block;
    InlineFormattingSelection m_inline;
    std::optional<SelectionCount> m_selection;

    bool m_hasRequest = false;
    std::optional<BlockFormat> m_requested;
    InlineFormattingSelection m_requestedInline;
    int m_revision = 0;
    bool m_hasSelectionRequest = false;
    std::optional<SelectionCount> m_requestedSelection;
};
