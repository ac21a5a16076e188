#pragma once

#include "VarneCore/Editing/HighlightColourCommand.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QAction;
class QMenu;
class QTextEdit;

// A row of colour dots: the default colour, the six named colours and "Remove". The dot of the
// pick in force carries a ring; every choice goes to `pick`, the controls never edit text.
class HighlightColourDots : public QWidget
{
    Q_OBJECT

public:
    HighlightColourDots(std::optional<HighlightPick> current, bool canRemove,
                        std::function<void(const HighlightPick &)> pick, QWidget *parent = nullptr);

    // The dots in order, then the "Remove" button.
    QList<QAbstractButton *> buttons() const;
};

// The dots in a transient popup next to a view, for the highlight state of a selection. At most
// one is open in the process: showing another closes the previous one, a pick closes it.
namespace HighlightColourPopover {

QWidget *show(QWidget *view, const QString &text, TextRange selection, std::function<void(const HighlightPick &)> pick);
QWidget *open();

} // namespace HighlightColourPopover

// The highlight items of the editor's context menu for a click at `location`: "Highlight Colour"
// (a submenu of the default and the named colours, the current one checked) and "Remove
// Highlight"; none when the click is in no highlight. A pick acts on the highlight that was
// clicked: when the selection lies in another one, the caret moves to the click first.
namespace EditorContextMenu {

QList<QAction *> highlightItems(const QString &text, qsizetype location, QTextEdit *textView,
                                std::function<void(const HighlightPick &)> apply, QMenu *parent);

} // namespace EditorContextMenu
