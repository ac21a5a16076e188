/*
 * Builds the menus from the command table and keeps their titles, letters, enabled states and
 * check marks in step with the editor. Construction maps menu paths to menus and actions to table
 * entries; refresh() later walks those maps, called by changes of settings, editor state and
 * focus, and before a menu opens. A shortcut passes through eventFilter() first, which notes the
 * action and key for the triggered handler that follows. Because the bar can take the focus
 * itself, it remembers the widget that had it, so commands still act there.
 */
#include "Tolm/App/TolmMenuBar.h"

#include "Tolm/App/TolmCommands.h"

#include "VarneEditorKit/Formatting/EditorMenuState.h"

#include "Platform/MainQueue.h"
#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShortcutEvent>
#include <QMenu>
#include <QPalette>
#include <QShortcut>

namespace {

QString pathKey(const QStringList &path)
{
    // The separator is a control character that menu titles do not contain, so two different paths
    // do not run together into one key.
    return path.join(QChar(0x1F));
}

QColor mixed(const QColor &from, const QColor &to, double amount)
{
    // Amount 0 gives `from` and 1 gives `to`: black mixed toward white by 0.12 has 0.12 in its
    // three channels.
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * amount,
                            from.greenF() + (to.greenF() - from.greenF()) * amount,
                            from.blueF() + (to.blueF() - from.blueF()) * amount);
}

// A menu stands one step off the page, so it shows on a black page too.
void lift(QMenu *menu, const QPalette &windowPalette)
{
    QPalette palette = windowPalette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor page = windowPalette.color(group, QPalette::Window);
        // Taken from the active group for the three groups, so a paler disabled text does not
        // change how far the menu is raised.
        const QColor ink = windowPalette.color(QPalette::Active, QPalette::WindowText);
        // A dark page needs the larger step to show a difference: black rises to 0.12, while white
        // with black ink sinks to 0.97.
        const QColor raised = mixed(page, ink, page.lightnessF() < 0.5 ? 0.12 : 0.03);
        palette.setColor(group, QPalette::Window, raised);
        palette.setColor(group, QPalette::Base, raised);
        palette.setColor(group, QPalette::Button, raised);
    }
    // Setting a palette makes Qt send change events and repaint, so an equal one is left alone.
    if (menu->palette() != palette)
        menu->setPalette(palette);
}

} // namespace

TolmMenuBar::TolmMenuBar(QWidget *parent) : QMenuBar(parent)
{
    setObjectName(QStringLiteral("TolmMenuBar"));
    // The bar belongs to its window, never to a desktop-wide menu.
    setNativeMenuBar(false);
    // Pointers to the entries are kept in the maps and handlers, so the table must stay in place
    // as long as the bar lives.
    for (const TolmCommand &command : TolmCommands::table()) {
        // A submenu's entry must come before the entries inside it. Otherwise their path is not
        // found here and a new top-level menu is made for them.
        QMenu *parentMenu = m_menus.value(pathKey(command.menu));
        if (!parentMenu) {
            // A top-level menu appears at its first entry.
            parentMenu = addMenu(command.menu.first());
            parentMenu->setObjectName(command.menu.first());
            m_menus.insert(pathKey(command.menu), parentMenu);
            connect(parentMenu, &QMenu::aboutToShow, this, [this, parentMenu] { aboutToShow(parentMenu); });
        }
        switch (command.kind) {
        case TolmCommand::Kind::separator:
            parentMenu->addSeparator();
            break;
        case TolmCommand::Kind::submenu: {
            QMenu *submenu = command.label().addSubmenu(parentMenu);
            submenu->setObjectName(command.id);
            m_menus.insert(pathKey(command.menu + QStringList{command.title}), submenu);
            // Registered by its menu action, so refreshMenu() treats a submenu's title like that
            // of an item.
            m_commands.insert(submenu->menuAction(), &command);
            m_byId.insert(command.id, submenu->menuAction());
            const TolmCommand *entry = &command;
            connect(submenu, &QMenu::aboutToShow, this, [this, submenu, entry] {
                // A submenu with an `entries` function is built afresh at each opening; the others
                // keep the items the table gave them.
                if (entry->entries)
                    fill(submenu, *entry);
                aboutToShow(submenu);
            });
            break;
        }
        case TolmCommand::Kind::item: {
            QAction *action = command.label().addItem(parentMenu);
            action->setObjectName(command.id);
            action->setShortcuts(QList<QKeySequence>{command.key} + command.alternateKeys);
            action->setCheckable(bool(command.checked));
            // The filter sees the shortcut event before the action handles it, which is how the
            // handler below can tell a key from a click.
            action->installEventFilter(this);
            const TolmCommand *entry = &command;
            connect(action, &QAction::triggered, this, [this, action, entry] {
                // Chosen from menus the keys opened: the item acts where the keys came from.
                if (hasFocus() && m_keysCameFrom)
                    m_keysCameFrom->setFocus(Qt::MenuBarFocusReason);
                const bool byKey = m_shortcutAction == action;
                // Cleared at once, so a later click on the same item is not taken for a key press.
                m_shortcutAction = nullptr;
                if (byKey && entry->runFromKey) {
                    // An action can have several shortcuts, so the key that was really pressed
                    // goes first and the entry's main key is the fallback. Of a sequence with
                    // several strokes the first is sent.
                    const QKeySequence key = m_shortcutKey.isEmpty() ? entry->key : m_shortcutKey;
                    const QKeyCombination combination = key.isEmpty() ? QKeyCombination() : key[0];
                    QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
                    entry->runFromKey(&press);
                } else if (entry->run) {
                    entry->run();
                }
                // A check mark shows the setting, not the click.
                refresh();
            });
            m_commands.insert(action, entry);
            m_byId.insert(command.id, action);
            break;
        }
        }
    }
    // The bar's titles never change: their mnemonics are chosen once.
    QList<TolmMenuLabel::Entry> titles;
    for (QAction *action : actions())
        titles.append({action->text(), {}});
    // The titles are handed over together, so that letters can be chosen with the whole bar in
    // view.
    const QList<QChar> letters = TolmMenuLabel::mnemonics(titles);
    for (qsizetype i = 0; i < titles.size(); ++i)
        actions()[i]->setText(TolmMenuLabel{titles[i].title, {}, {}, letters[i]}.markedTitle());
    // F10 opens the first menu, as on this platform's desktops.
    auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] {
        if (!actions().isEmpty())
            setActiveAction(actions().first());
    });
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, &TolmMenuBar::refresh);
    connect(&EditorMenuState::shared(), &EditorMenuState::changed, this, [this] {
        // A refresh announces up to four changes; one read of the table answers them.
        if (m_refreshPending)
            return;
        m_refreshPending = true;
        MainQueue::async(this, [this] {
            m_refreshPending = false;
            refresh();
        });
    });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // Focus coming from another window is not remembered, since commands must act in the bar's
        // own window.
        if (now == this && old && old->window() == window())
            m_keysCameFrom = old;
    });
    // Connected after the handler above, and Qt calls them in that order, so the refresh already
    // finds the remembered widget.
    connect(qApp, &QApplication::focusChanged, this, &TolmMenuBar::refresh);
    refresh();
}

QWidget *TolmMenuBar::keysFrom(QWidget *focus)
{
    auto *bar = qobject_cast<TolmMenuBar *>(focus);
    // The remembered widget may have been destroyed; the bar itself is then returned. A focus that
    // is not this kind of bar, null included, comes back unchanged.
    return bar && bar->m_keysCameFrom ? bar->m_keysCameFrom.data() : focus;
}

QMenu *TolmMenuBar::menu(const QStringList &path) const
{
    return m_menus.value(pathKey(path));
}

void TolmMenuBar::refresh()
{
    for (QMenu *menu : std::as_const(m_menus))
        refreshMenu(menu);
}

void TolmMenuBar::refreshMenu(QMenu *menu)
{
    QList<QAction *> items;
    QList<TolmMenuLabel::Entry> entries;
    QStringList titles;
    for (QAction *action : menu->actions()) {
        // Separators and the items made by fill() have no entry in the map and are passed over.
        const TolmCommand *command = m_commands.value(action);
        if (!command)
            continue;
        items.append(action);
        entries.append({command->currentTitle(), command->mnemonic});
        titles.append(entries.last().title);
    }
    // Letters are chosen again only when a title changed, so they stay put while the menu is open.
    if (m_mnemonicTitles.value(menu) != titles || !m_mnemonicTitles.contains(menu)) {
        const QList<QChar> letters = TolmMenuLabel::mnemonics(entries);
        for (qsizetype i = 0; i < items.size(); ++i)
            m_mnemonics.insert(items[i], letters[i]);
        m_mnemonicTitles.insert(menu, titles);
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        QAction *action = items[i];
        const TolmCommand *command = m_commands.value(action);
        TolmMenuLabel label = command->label();
        label.mnemonic = m_mnemonics.value(action);
        label.apply(action);
        // An entry without an `enabled` function counts as enabled.
        action->setEnabled(!command->enabled || command->enabled());
        if (command->checked)
            action->setChecked(command->checked());
    }
}

void TolmMenuBar::fill(QMenu *menu, const TolmCommand &command)
{
    // The old items are removed first, or a second opening would show them twice.
    menu->clear();
    const QList<TolmCommand> entries = command.entries();
    QList<TolmMenuLabel::Entry> titles;
    for (const TolmCommand &entry : entries)
        if (entry.kind == TolmCommand::Kind::item)
            titles.append({entry.currentTitle(), entry.mnemonic});
    const QList<QChar> letters = TolmMenuLabel::mnemonics(titles);
    // Counts items alone, because separators have no letter: for item, separator, item the letters
    // used are 0 and 1.
    qsizetype next = 0;
    for (const TolmCommand &entry : entries) {
        if (entry.kind != TolmCommand::Kind::item) {
            menu->addSeparator();
            continue;
        }
        TolmMenuLabel label = entry.label();
        label.mnemonic = letters[next++];
        QAction *action = label.addItem(menu);
        action->setObjectName(entry.id);
        action->setEnabled(!entry.enabled || entry.enabled());
        // The list of entries ends with this function, so the handler copies `run` and keeps no
        // pointer to the entry.
        connect(action, &QAction::triggered, this, [run = entry.run] {
            if (run)
                run();
        });
    }
}

void TolmMenuBar::aboutToShow(QMenu *menu)
{
    // Moving between menus by the arrows hands the focus to the bar; the items still act on the
    // widget that had it when the first menu opened.
    if (QWidget *focus = window()->focusWidget(); focus && focus != this)
        m_keysCameFrom = focus;
    // Done at each opening, so the menu follows a theme that changed since the last one.
    lift(menu, window()->palette());
    refresh();
}

bool TolmMenuBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Shortcut) {
        m_shortcutAction = qobject_cast<QAction *>(watched);
        // Noted and passed on: the event still reaches the action, whose triggered signal then
        // uses both values.
        m_shortcutKey = static_cast<QShortcutEvent *>(event)->key();
    }
    return QMenuBar::eventFilter(watched, event);
}
