#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class EditorTextEdit;

// The grid inside the table size popup: 8 × 8 cells; moving the pointer or pressing the arrow
// keys selects columns × rows from the top-left corner (at least one column and two rows: a
// header and one body row); a click, Return or Enter chooses, Escape cancels.
class TableSizeGrid : public QWidget
{
    Q_OBJECT

public:
    static constexpr int cell = 18;
    static constexpr int gap = 3;
    static constexpr int margin = 12;
    static constexpr int labelHeight = 20;
    static constexpr int count = 8;
    static constexpr int pitch = cell + gap;
    static constexpr int gridWidth = margin + count * cell + (count - 1) * gap + margin; // 189
    static constexpr int gridHeight = 213;

    explicit TableSizeGrid(QWidget *parent = nullptr);

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    std::function<void(int columns, int rows)> choose;
    std::function<void()> cancel;

    // The selection a point stands for; none outside the cells.
    static std::optional<std::pair<int, int>> cellAt(QPointF point);
    // "3 columns × 3 rows"; "1 column" in the singular.
    static QString label(int columns, int rows);

    QSize sizeHint() const override { return {gridWidth, gridHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void select(int columns, int rows);

    int m_columns = 3;
    int m_rows = 3;
};

// Asks for the size of a new table in a popup under the caret. A view without a visible window
// gets the default 3 × 3 at once. A click elsewhere closes the popup without an answer.
namespace TableSizePicker {

inline constexpr std::pair<int, int> defaultSize{3, 3};

TableSizeGrid *present(EditorTextEdit &view, std::function<void(int columns, int rows)> then);
// Where the popup points, in the view's viewport coordinates: at least 16 points tall.
QRectF caretRect(const EditorTextEdit &view);

} // namespace TableSizePicker
