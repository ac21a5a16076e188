#pragma once

#include "VarneCore/Editing/MarkdownTableCommand.h"

#include "Platform/TextRange.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class EditorTextEdit;
class QMenu;

// A transparent overlay on the editor that gives the pipe table under the caret a handle beside
// the caret's row and one above its column, each opening a menu of row or column commands, and
// the table under the pointer an add-column strip at its right edge and an add-row strip under
// its last row. It never edits text: every command goes out through `perform`. Tables are found
// through the row attribute the styling pass writes; clicks outside the parts reach the text.
class TableChrome : public QWidget
{
    Q_OBJECT

public:
    enum class Part { rowHandle, columnHandle, addColumn, addRow };

    struct Layout {
        struct Row {
            QRectF rect;           // container coordinates
            TextRange line;        // without its line terminator
            QList<TextRange> cells;
            bool operator==(const Row &) const = default;
        };
        QRectF frame; // every laid-out line of the table, the delimiter line included
        QList<Row> rows;
        QList<std::pair<double, double>> columns; // (minX, maxX)
        std::optional<qsizetype> caretRow;
        std::optional<qsizetype> caretColumn;
        bool operator==(const Layout &) const = default;
    };

    struct VisiblePart {
        Part part;
        QRectF rect; // the chrome's (viewport) coordinates
        Layout layout;
    };

    // The chrome of `view`, made and laid over its viewport the first time.
    static TableChrome *install(EditorTextEdit &view);

    // Runs a command; an offset places the caret there first, none means at the selection.
    std::function<void(MarkdownTableCommand, std::optional<qsizetype>)> perform;

    // One refresh on the next turn of the event loop, however often asked.
    void refreshSoon();
    void refresh();

    static std::optional<Layout> layout(qsizetype index, const EditorTextEdit &view, bool forCaret);

    const std::optional<Layout> &caretLayout() const { return m_caretLayout; }
    const std::optional<Layout> &hoverLayout() const { return m_hoverLayout; }
    QList<VisiblePart> visibleParts() const;
    std::optional<VisiblePart> partAt(QPointF point) const;
    // The menus the handles open.
    QMenu *rowMenu(const Layout &layout, QWidget *parent) const;
    QMenu *columnMenu(const Layout &layout, QWidget *parent) const;
    // The pointer moved to `point` (chrome coordinates) or left the view.
    void pointerMoved(QPointF point);
    void pointerLeft();
    // A click on a part (chrome coordinates): opens its menu or runs its add command.
    void click(QPointF point);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    explicit TableChrome(EditorTextEdit &view);
    void partsChanged();
    QAction *item(QMenu *menu, MarkdownTableCommand command, bool enabled) const;

    QPointer<EditorTextEdit> m_view;
    std::optional<Layout> m_caretLayout;
    std::optional<Layout> m_hoverLayout;
    std::optional<Part> m_hoverPart;
    bool m_refreshQueued = false;
};
