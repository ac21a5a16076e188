#pragma once

#include "VarneCore/Markdown/BlockFormat.h"

#include <QPointer>
#include <QToolButton>

#include <functional>
#include <optional>

class EditorFormattingState;
class QMenu;

// A small pop-up menu showing the block format of the caret paragraph ("Body", "Heading 1" ...)
// and switching the paragraph between body text and the six heading levels. It reads and acts
// only through the window's formatting state: it follows the state's block, and a choice calls
// the state's applyParagraphStyle; the block changes when the editor reports the paragraph again.
class ParagraphStylePicker : public QToolButton
{
    Q_OBJECT

public:
    static constexpr int labelWidth = 86;

    explicit ParagraphStylePicker(EditorFormattingState *state, QWidget *parent = nullptr);

    std::optional<BlockFormat> block() const { return m_block; }
    void setTint(const QColor &tint);
    // Fills a menu (a submenu, where the picker stands inside a menu) from the state.
    static void fillMenu(QMenu &menu, const EditorFormattingState *state);

    // "Body" when no block is known.
    static QString label(std::optional<BlockFormat> block);
    static bool isDisabledFor(std::optional<BlockFormat> block);
    // The seven entries, the current one checked; choosing one calls `apply` when set.
    static void fillMenu(QMenu &menu, std::optional<BlockFormat> block, const std::function<void(BlockFormat)> &apply);

    QSize sizeHint() const override;

protected:
    // The label stands at the leading edge of its 86 points.
    void paintEvent(QPaintEvent *event) override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void follow();

    QPointer<EditorFormattingState> m_state;
    QColor m_tint;
    std::optional<BlockFormat> m_block;
};
