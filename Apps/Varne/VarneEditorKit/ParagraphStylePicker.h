#pragma once

#include "VarneCore/Markdown/BlockFormat.h"

#include <QToolButton>

#include <functional>
#include <optional>

class QMenu;

// A small pop-up menu showing the block format of the caret paragraph ("Body", "Heading 1" ...)
// and switching the paragraph between body text and the six heading levels. It never changes
// its own block: the editor applies the style and reports the paragraph again.
class ParagraphStylePicker : public QToolButton
{
    Q_OBJECT

public:
    static constexpr int labelWidth = 86;

    explicit ParagraphStylePicker(QWidget *parent = nullptr);

    std::optional<BlockFormat> block() const { return m_block; }
    void setBlock(std::optional<BlockFormat> block);
    void setTint(const QColor &tint);
    // Applies a paragraph style to the editor; nothing happens while unset.
    std::function<void(BlockFormat)> applyParagraphStyle;

    // "Body" when no block is known.
    static QString label(std::optional<BlockFormat> block);
    static bool isDisabledFor(std::optional<BlockFormat> block);
    // The seven entries, the current one checked; choosing one calls `apply` when set.
    static void fillMenu(QMenu &menu, std::optional<BlockFormat> block, const std::function<void(BlockFormat)> &apply);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    std::optional<BlockFormat> m_block;
};
