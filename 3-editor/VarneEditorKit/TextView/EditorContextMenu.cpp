/*
 * Classifies what a position in Markdown text stands on and builds the context-menu actions for
 * it. target() tests the text in a fixed order and returns one variant; items() turns that into
 * actions, and merge() strings several action lists into one menu. The actions run later, so they
 * hold copies of the callbacks and of the target's data, and a guarded pointer to the view. Ranges
 * are those of the moment of classifying; direct edits go through replace(), which checks them
 * against the text's length.
 */
#include "VarneEditorKit/TextView/EditorContextMenu.h"

#include "VarneEditorKit/TextView/EditorTextEdit.h"

#include "VarneCore/Editing/MarkdownTableEditing.h"

#include "Platform/Regex.h"
#include "Platform/TextLines.h"
#include "UIComponents/SymbolImage.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QPointer>
#include <QUrl>

namespace EditorContextMenu {

namespace {

// Group 1 is the text and group 2 the address, neither empty nor across a line feed: `[a](b)`
// gives a and b. The look-behind rejects a bracket after `!`, which would otherwise let a picture
// pass as a link.
const Regex &linkPattern()
{
    static const Regex pattern = Regex::shared(u"(?<!\\!)\\[([^\\]\\n]+)\\]\\(([^)\\n]+)\\)");
    return pattern;
}

// Unlike a link's text the description may be empty, so `![](a.png)` counts as a picture; the path
// needs at least one character.
const Regex &imagePattern()
{
    static const Regex pattern = Regex::shared(u"!\\[([^\\]\\n]*)\\]\\(([^)\\n]+)\\)");
    return pattern;
}

const QList<std::pair<QString, InlineMark>> &marks()
{
    static const QList<std::pair<QString, InlineMark>> table{
        {QStringLiteral("Bold"), InlineMark::bold},          {QStringLiteral("Italic"), InlineMark::italic},
        {QStringLiteral("Underline"), InlineMark::underline}, {QStringLiteral("Strikethrough"), InlineMark::strikethrough},
        {QStringLiteral("Highlight"), InlineMark::highlight}, {QStringLiteral("Inline Code"), InlineMark::code},
    };
    return table;
}

QAction *item(const QString &title, QObject *owner, std::function<void()> run)
{
    auto *action = new QAction(title, owner);
    // The action is the connection's context object, so the callback's captured copies go when the
    // action does.
    QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] {
        if (run)
            run();
    });
    return action;
}

// The action does not own the menu it shows, which is why newMenu() ties the menu's life to the
// owner.
QAction *submenu(const QString &title, QMenu *menu, QObject *owner)
{
    auto *holder = new QAction(title, owner);
    holder->setMenu(menu);
    return holder;
}

// A submenu that lives as long as the items' owner: its child when the owner is a widget, else
// deleted with it at once (a menu left for later would outlive the owner as a window).
QMenu *newMenu(QObject *owner)
{
    auto *parent = qobject_cast<QWidget *>(owner);
    auto *menu = new QMenu(parent);
    if (!parent) {
        // The guarded pointer turns null if the menu is deleted first, and deleting null does
        // nothing.
        QPointer<QMenu> held(menu);
        QObject::connect(owner, &QObject::destroyed, [held] { delete held.data(); });
    }
    return menu;
}

QString capitalised(const QString &word)
{
    return word.isEmpty() ? word : word.left(1).toUpper() + word.mid(1);
}

// Walks the insert groups and picks a form for an item: a submenu for callouts and tags, a
// template callback where the item has a template, and insertCommand() for the rest. A template's
// second argument says whether it is a block.
QMenu *insertMenu(const Actions &actions, QObject *owner)
{
    QMenu *menu = newMenu(owner);
    bool first = true;
    for (const QList<EditorInsertItem> &group : EditorInsertItem::groups()) {
        if (!first)
            menu->addSeparator();
        first = false;
        for (const EditorInsertItem insert : group) {
            if (insert.vaultOnly() && !actions.vaultItems)
                continue;
            QAction *entry = nullptr;
            if (insert == EditorInsertItem::callout) {
                QMenu *kinds = newMenu(owner);
                for (const char *name : {"note", "info", "tip", "warning", "danger", "quote"}) {
                    const QString kind = QString::fromLatin1(name);
                    // For `tip` this is `> [!tip] Tip` followed by a line `> |`.
                    const QString templ = QStringLiteral("> [!") + kind + QStringLiteral("] ") + capitalised(kind)
                                          + QStringLiteral("\n> |");
                    kinds->addAction(item(capitalised(kind), owner, [actions, templ] { actions.insertTemplate(templ, true); }));
                }
                entry = submenu(insert.title(), kinds, owner);
            } else if (insert == EditorInsertItem::tag) {
                QMenu *tags = newMenu(owner);
                for (const QString &tag : actions.tags.mid(0, 25)) {
                    const QString templ = u'#' + tag + QStringLiteral(" |");
                    tags->addAction(item(u'#' + tag, owner, [actions, templ] { actions.insertTemplate(templ, false); }));
                }
                if (actions.tags.isEmpty())
                    tags->addAction(QStringLiteral("No tags in this vault yet"))->setEnabled(false);
                entry = submenu(insert.title(), tags, owner);
            } else if (insert == EditorInsertItem::todaysDate) {
                // todayTemplate() is called when the item is chosen, not while the menu is built,
                // so a menu left open does not insert an old value.
                entry = item(insert.title(), owner,
                             [actions] { actions.insertTemplate(EditorInsertItem::todayTemplate(), false); });
            } else if (const std::optional<QString> templ = insert.insertionTemplate()) {
                const bool block = insert.isBlock();
                entry = item(insert.title(), owner, [actions, t = *templ, block] { actions.insertTemplate(t, block); });
            } else {
                entry = item(insert.title(), owner, [actions, insert] { actions.insertCommand(insert); });
            }
            if (insert != EditorInsertItem::callout && insert != EditorInsertItem::tag)
                entry->setIcon(QIcon(SymbolImage::pixmap(insert.symbol(), 16, menu->palette().color(QPalette::Text))));
            menu->addAction(entry);
        }
    }
    return menu;
}

QMenu *paragraphMenu(const Actions &actions, QObject *owner)
{
    QMenu *menu = newMenu(owner);
    const auto add = [&](BlockFormat format) {
        menu->addAction(item(format.title(), owner, [actions, format] { actions.applyBlock(format); }));
    };
    for (const BlockFormat &format : BlockFormat::paragraphStyles().mid(0, 4))
        add(format);
    menu->addSeparator();
    for (BlockFormat format : {BlockFormat(BlockFormat::bulletList), BlockFormat(BlockFormat::numberedList),
                               BlockFormat(BlockFormat::task), BlockFormat(BlockFormat::quote),
                               BlockFormat(BlockFormat::codeBlock)})
        add(format);
    return menu;
}

QAction *tableMenu(const Actions &actions, QObject *owner)
{
    QMenu *menu = newMenu(owner);
    menu->addAction(item(QStringLiteral("Format Table"), owner, [actions] { actions.formatTable(); }));
    for (const QList<MarkdownTableCommand> &group : MarkdownTableCommand::groups()) {
        menu->addSeparator();
        for (const MarkdownTableCommand &command : group)
            menu->addAction(item(command.title(), owner, [actions, command] { actions.tableCommand(command); }));
    }
    return submenu(QStringLiteral("Table"), menu, owner);
}

std::optional<QString> ask(const QString &title, const QString &message, const QString &value)
{
    if (asker())
        return asker()(title, message, value);
    bool ok = false;
    const QString answer = QInputDialog::getText(nullptr, title, message, QLineEdit::Normal, value, &ok);
    // An accepted empty answer is a value and can clear a description; cancelling gives none.
    return ok ? std::optional(answer) : std::nullopt;
}

} // namespace

std::function<std::optional<QString>(const QString &, const QString &, const QString &)> &asker()
{
    static std::function<std::optional<QString>(const QString &, const QString &, const QString &)> function;
    return function;
}

std::function<std::optional<QString>()> &fileChooser()
{
    static std::function<std::optional<QString>()> function;
    return function;
}

// The first match wins: the caller's picture, a picture in the text, a link, a table, then
// selection or plain text. A link in a table cell thus gets the link's commands, and a selection
// counts when nothing else matched.
Target target(const QString &text, qsizetype location, TextRange selection,
              const std::optional<ImageSource> &imageSource)
{
    if (imageSource) {
        // The range reported is the caller's, not the match's. Markdown that does not match falls
        // through to the search in the text.
        if (const std::optional<Regex::Match> match = imagePattern().firstMatch(imageSource->markdown))
            return Image{imageSource->range, match->captured(imageSource->markdown, 1).toString(),
                         match->captured(imageSource->markdown, 2).toString()};
    }
    // The clamp keeps a location past the text's end valid for the line lookup. Only that line is
    // searched, as neither pattern crosses a line feed.
    const TextRange line = TextLines::lineRange(text, std::min(location, text.size()));
    const auto hits = [location](const Regex::Match &match) {
        // Both ends count: a link of 6 characters at 10 is hit from 10 to 16, so also just behind
        // its closing bracket.
        return match.range.location <= location && location <= match.range.end();
    };
    for (const Regex::Match &match : imagePattern().matches(text, line)) {
        if (hits(match))
            return Image{match.range, match.captured(text, 1).toString(), match.captured(text, 2).toString()};
    }
    for (const Regex::Match &match : linkPattern().matches(text, line)) {
        if (hits(match))
            return Link{match.range, match.captured(text, 1).toString(), match.captured(text, 2).toString()};
    }
    if (MarkdownTableEditing::availableReorders(text, {location, 0}))
        return Table{};
    return selection.length >= 1 ? Target(Selection{}) : Target(Plain{});
}

// `importFile` and `resolveImage` may be empty, which drops their items. The other callbacks are
// called without a test, so the caller has to set them. The actions are children of `owner`; the
// returned list does not own them.
QList<QAction *> items(const Target &target, EditorTextEdit &view, const Actions &actions, QObject *owner)
{
    QList<QAction *> result;
    QPointer<EditorTextEdit> edited(&view);
    if (const Link *link = std::get_if<Link>(&target)) {
        result << item(QStringLiteral("Open Link"), owner, [actions, url = link->url] { actions.openLink(url); });
        // editLink() is given no range, so the whole link is selected before the call.
        result << item(QStringLiteral("Edit Link…"), owner, [actions, edited, range = link->range] {
            if (edited)
                edited->setSelectedRange(range);
            actions.editLink();
        });
        result << item(QStringLiteral("Remove Link"), owner, [edited, l = *link] {
            if (edited)
                replace(l.range, l.text, *edited);
        });
    } else if (const Image *image = std::get_if<Image>(&target)) {
        result << item(QStringLiteral("Edit Description…"), owner, [edited, i = *image] {
            const std::optional<QString> answer =
                ask(QStringLiteral("Edit Description"),
                    QStringLiteral("What the picture shows, for screen readers and for anyone who cannot see it."),
                    i.description);
            // The dialog runs its own event loop, in which the view can go away, so the pointer is
            // tested after the answer.
            if (answer && edited)
                replace(i.range, QStringLiteral("![") + *answer + QStringLiteral("](") + i.path + u')', *edited);
        });
        if (actions.importFile) {
            result << item(QStringLiteral("Replace…"), owner, [edited, actions, range = image->range] {
                std::optional<QString> file;
                if (fileChooser()) {
                    file = fileChooser()();
                } else {
                    QFileDialog panel;
                    panel.setFileMode(QFileDialog::ExistingFile);
                    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Replace"));
                    if (panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty())
                        file = panel.selectedFiles().first();
                }
                if (!file)
                    return;
                // The returned Markdown takes the place of the whole picture, description
                // included; if none comes back, the text stays as it is.
                if (const std::optional<QString> markdown = actions.importFile(*file); markdown && edited)
                    replace(range, *markdown, *edited);
            });
        }
        // Resolved while the menu is built: a path that resolves to nothing gets no item.
        if (const std::optional<QString> file = actions.resolveImage ? actions.resolveImage(image->path) : std::nullopt) {
            // The folder holding the picture, in the desktop's file manager.
            const QString folder = QUrl::fromLocalFile(*file).adjusted(QUrl::RemoveFilename).toLocalFile();
            result << item(QStringLiteral("Show in Folder"), owner,
                           [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
        }
    } else if (std::holds_alternative<Table>(target)) {
        result << tableMenu(actions, owner);
    } else if (std::holds_alternative<Selection>(target)) {
        QMenu *format = newMenu(owner);
        for (const auto &[title, mark] : marks())
            format->addAction(item(title, owner, [actions, mark] { actions.applyInline(mark); }));
        format->addSeparator();
        format->addAction(item(QStringLiteral("Add Link…"), owner, [actions] { actions.addLink(); }));
        result << submenu(QStringLiteral("Format"), format, owner);
    } else {
        result << submenu(QStringLiteral("Insert"), insertMenu(actions, owner), owner);
        result << submenu(QStringLiteral("Paragraph Style"), paragraphMenu(actions, owner), owner);
    }
    return result;
}

QMenu *merge(const QList<QAction *> &writingAids, const QList<QAction *> &app, const QList<QAction *> &system,
             QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // addActions() takes no ownership: the actions stay with their owner, and deleting this menu
    // leaves them.
    menu->addActions(writingAids);
    if (!writingAids.isEmpty() && !app.isEmpty())
        menu->addSeparator();
    menu->addActions(app);
    // The test looks at both earlier lists, so aids and system items with no application items
    // between still get one separator.
    if ((!writingAids.isEmpty() || !app.isEmpty()) && !system.isEmpty())
        menu->addSeparator();
    menu->addActions(system);
    return menu;
}

void replace(TextRange range, const QString &replacement, EditorTextEdit &view)
{
    // A range recorded earlier may reach past a text that has since become shorter; ending exactly
    // at the text's end is allowed.
    if (view.isReadOnly() || view.text().size() < range.end())
        return;
    view.replace(range, replacement, TextRange{range.location + replacement.size(), 0});
}

} // namespace EditorContextMenu
