// The right-click menu: the editor's items for what was clicked, merged with the text items.
#include "Tolm/Editor/TolmTextView.h"
#include "Tolm/App/TolmMenuLabel.h"

#include "Tolm/Files/TolmAttachments.h"

#include "VarneEditorKit/Spelling/EditorSpellChecker.h"
#include "VarneEditorKit/TextView/EditorContextMenu.h"
#include "VarneEditorKit/WritingAids/WritingAidsController.h"
#include "VarneEditorKit/Formatting/HighlightColourDots.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMenu>
#include <QTextDocument>

// Builds the context menu in layers: a plain menu of text commands comes first, then spelling and
// writing-aid items and the editor's own items are merged with it if there are any.
// contextMenuActions supplies the callbacks behind the editor's items, and most of them lead back
// to perform, so a menu item and a menu-bar action run the same code. makeContextMenu only builds;
// showContextMenuAtCaret also shows the menu and deletes it. The spell checker and the writing
// aids are optional, and a null pointer simply leaves their items out.
WritingAidsController *TolmTextView::writingAids() const
{
    return m_writingAids;
}

void TolmTextView::setWritingAids(WritingAidsController *aids)
{
    m_writingAids = aids;
}

EditorSpellChecker *TolmTextView::spellChecker() const
{
    return m_spellChecker;
}

void TolmTextView::setSpellChecker(EditorSpellChecker *checker)
{
    m_spellChecker = checker;
}

EditorContextMenu::Actions TolmTextView::contextMenuActions()
{
    // QPointer turns null when the view is destroyed, so a callback that outlives the view does
    // nothing instead of reaching into freed memory.
    QPointer<TolmTextView> self(this);
    // Each item acts on this view while it lives, through the menus' own actions.
    const auto run = [self](TolmTextAction action, const TolmTextActionArgument &argument = {}) {
        if (self)
            self->perform(action, argument);
    };
    EditorContextMenu::Actions actions;
    actions.applyInline = [run](InlineMark mark) { run(TolmTextAction::applyInlineMark, mark); };
    actions.addLink = [run] { run(TolmTextAction::insertLink); };
    actions.editLink = actions.addLink;
    // Sends setBlockFormat, not applyBlockFormat, so perform runs the block rule in set mode and
    // not in toggle mode.
    actions.applyBlock = [run](BlockFormat format) { run(TolmTextAction::setBlockFormat, format); };
    actions.insertCommand = [self, run](EditorInsertItem item) {
        switch (item.value()) {
        case EditorInsertItem::link: run(TolmTextAction::insertLink); break;
        case EditorInsertItem::imageOrFile: run(TolmTextAction::insertImageOrFile); break;
        case EditorInsertItem::footnote: run(TolmTextAction::footnote); break;
        case EditorInsertItem::table:
            // The format is wrapped in an explicit BlockFormat so that the argument holds the very
            // type perform looks for.
            if (self && self->isEditable())
                run(TolmTextAction::setBlockFormat, BlockFormat(BlockFormat::table));
            break;
        default: break;
        }
    };
    actions.insertTemplate = [run](const QString &templ, bool isBlock) {
        run(TolmTextAction::insertTemplate, TolmTemplateInsertion{templ, isBlock});
    };
    actions.tableCommand = [run](MarkdownTableCommand command) { run(TolmTextAction::tableCommand, command); };
    actions.formatTable = [run] { run(TolmTextAction::formatTable); };
    // The link rule of every other click on a link.
    actions.openLink = [self](const QString &url) {
        if (self && self->m_setup.clickedOnLink)
            self->m_setup.clickedOnLink(QVariant(url), -1);
    };
    actions.resolveImage = [self](const QString &path) -> std::optional<QString> {
        // A relative path needs a document location to start from, so a document without one
        // resolves nothing, and neither does a web address.
        if (!self || path.startsWith(QStringLiteral("http")) || !self->documentURL())
            return std::nullopt;
        // A path that does not decode is used as written. Beside a document at /notes/a.md,
        // "my%20pic.png" becomes /notes/my pic.png, which is returned only if it exists.
        const QString decoded = Files::percentDecodedStrict(path).value_or(path);
        const QString file = Paths::appendingPathComponent(Paths::deletingLastPathComponent(*self->documentURL()), decoded);
        return QFileInfo::exists(file) ? std::optional(file) : std::nullopt;
    };
    actions.importFile = [self](const QString &file) -> std::optional<QString> {
        return self ? TolmAttachments::markdown(file, self->documentURL()) : std::nullopt;
    };
    return actions;
}

void TolmTextView::showContextMenuAtCaret()
{
    // Scrolling comes first because the caret's place on screen, read next, depends on it.
    ensureCursorVisible();
    const QRectF caret = caretRectOnScreen();
    // makeContextMenu expects viewport coordinates, so the caret's centre is mapped back from the
    // screen. The QPointer matters because exec runs its own event loop: if the view goes away
    // meanwhile, it takes its child menu along, and the delete below then gets a harmless null.
    const QPointer<QMenu> menu = makeContextMenu(viewport()->mapFromGlobal(caret.center().toPoint()), true);
    menu->exec(QPointF(caret.left(), caret.bottom()).toPoint());
    delete menu.data();
}

QMenu *TolmTextView::makeContextMenu(QPoint viewportPoint, bool atCaret)
{
    auto *platform = new QMenu(this);
    const bool editable = isEditable();
    const bool selected = selectedRange().length > 0;
    // Enabled states are fixed when the menu is built, so a menu has to be made afresh for each
    // showing. Copy needs only a selection and stays usable in a read-only view.
    platform->addAction(tr("Undo"), this, &TolmTextView::performUndo)->setEnabled(editable && document()->isUndoAvailable());
    platform->addAction(tr("Redo"), this, &TolmTextView::performRedo)->setEnabled(editable && document()->isRedoAvailable());
    platform->addSeparator();
    platform->addAction(tr("Cut"), this, &TolmTextView::cutSelection)->setEnabled(editable && selected);
    platform->addAction(tr("Copy"), this, &TolmTextView::copySelection)->setEnabled(selected);
    platform->addAction(tr("Paste"), this, &TolmTextView::pasteFromClipboard)->setEnabled(editable);
    platform->addAction(tr("Delete"), this, &TolmTextView::deleteSelection)->setEnabled(editable && selected);
    platform->addSeparator();
    platform->addAction(tr("Select All"), this, &QTextEdit::selectAll);

    // The spelling items for the word there come first of all, then the writing aids' own. From
    // the keys, the word is the caret's.
    const qsizetype word = atCaret ? textCursor().position() : cursorForPosition(viewportPoint).position();
    QList<QAction *> aids = m_spellChecker ? m_spellChecker->menuItems(word, platform) : QList<QAction *>();
    const QList<QAction *> own = !m_writingAids ? QList<QAction *>()
                                 : atCaret    ? m_writingAids->menuItemsAtCaret(platform)
                                              : m_writingAids->menuItems(QPointF(viewportPoint), platform);
    if (!own.isEmpty()) {
        // The separator is added only between two filled groups, so neither group brings a stray
        // line when it stands alone.
        if (!aids.isEmpty()) {
            auto *line = new QAction(platform);
            line->setSeparator(true);
            aids += line;
        }
        aids += own;
    }
    QList<QAction *> app;
    if (editable) {
        // This position comes from the point even when the menu is opened from the keys, which
        // works because the point passed then is the caret's centre.
        const qsizetype at = cursorForPosition(viewportPoint).position();
        const EditorContextMenu::Target target = EditorContextMenu::target(text(), at, selectedRange());
        // The highlight colours of the run under the pointer come first.
        QPointer<TolmTextView> self(this);
        app = EditorContextMenu::highlightItems(
            text(), at, this,
            [self](const HighlightPick &pick) {
                if (self)
                    self->perform(TolmTextAction::highlightColour, pick);
            },
            platform);
        app += EditorContextMenu::items(target, *this, contextMenuActions(), platform);
    }
    // With nothing to merge, for example in a read-only view without aids, the plain menu itself
    // is returned.
    if (aids.isEmpty() && app.isEmpty()) {
        TolmMenuLabel::markMnemonics(platform);
        return platform;
    }
    QMenu *merged = EditorContextMenu::merge(aids, app, platform->actions(), this);
    // The merged menu shows actions that platform owns, so platform must live as long as it does;
    // as a child it is also deleted with it. The window flags are passed again because setParent
    // with a parent alone would clear them and turn the popup into an embedded widget.
    platform->setParent(merged, platform->windowFlags()); // the items' owner goes with the menu
    // Every item is chosen by a letter, as in the menu bar's menus.
    TolmMenuLabel::markMnemonics(merged);
    return merged;
}
