// The context menu of the writing text view.
#include "VarneEditorKit/WritingView/WritingTextView.h"

#include "VarneEditorKit/WritingView/WritingUndoManager.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>

QMenu *WritingTextView::makeContextMenu()
{
    // Built here rather than taken from the platform, whose items edit the document around the
    // change road and the undo history.
    auto *menu = new QMenu(this);
    const TextRange selection = selectedRange();
    const bool editable = isEditable();
    const auto named = [](const QString &verb, const QString &name) {
        return name.isEmpty() ? verb : verb + u' ' + name;
    };
    WritingUndoManager *undo = undoManager();
    QAction *undoItem = menu->addAction(named(tr("Undo"), undo->undoActionName()), this, [this] { performUndo(); });
    undoItem->setEnabled(editable && undo->canUndo());
    QAction *redoItem = menu->addAction(named(tr("Redo"), undo->redoActionName()), this, [this] { performRedo(); });
    redoItem->setEnabled(editable && undo->canRedo());
    menu->addSeparator();
    menu->addAction(tr("Cut"), this, [this] { cutSelection(); })->setEnabled(editable && selection.length > 0);
    menu->addAction(tr("Copy"), this, [this] { copySelection(); })->setEnabled(selection.length > 0);
    const QMimeData *clipboard = QApplication::clipboard()->mimeData();
    menu->addAction(tr("Paste"), this, [this] { pasteFromClipboard(); })
        ->setEnabled(editable && clipboard && canInsertFromMimeData(clipboard));
    menu->addAction(tr("Delete"), this, [this] { deleteSelection(); })->setEnabled(editable && selection.length > 0);
    menu->addSeparator();
    menu->addAction(tr("Select All"), this, [this] { selectAll(); })->setEnabled(!text().isEmpty());
    return menu;
}

void WritingTextView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    // Watched, not owned here: a key the menu passes on may take the view, and the menu, away.
    QPointer<QMenu> menu = makeContextMenu();
    if (m_delegate)
        m_delegate->fillContextMenu(menu, event);
    if (!menu->isEmpty())
        menu->exec(event->globalPos());
    delete menu.data();
}
