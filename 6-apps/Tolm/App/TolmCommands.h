#pragma once
#include "Tolm/Controls/TolmMenuLabel.h"
#include "VarneEditorKit/TextView/EditorViewMode.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;
class TolmContentView;

// One entry of the application's menus: an item, a separator or a submenu (whose own items name
// it in their path). Titles, check marks and enabled states are read again whenever a setting
// or the editor menu state changes.
struct TolmCommand
{
    enum class Kind { item, separator, submenu };
    Kind kind = Kind::item;
    // The menu titles from the menu bar down: {"Format"} or {"Format", "More Headings"}.
    QStringList menu;
    // Stable name, also the action's object name.
    QString id;
    QString title;
    // A title that names the opposite state; overrides `title` when set.
    std::function<QString()> titleFor;
    // The symbol image's name; whether it shows is the label's to say.
    QString symbol;
    // The colour the item stands for, drawn as a dot beside it.
    QColor dot;
    QKeySequence key;
    // Further keys that choose the item; the menu shows only `key`.
    QList<QKeySequence> alternateKeys;
    std::function<void()> run;
    // Run in place of `run` when the item's key chose it, with that key press.
    std::function<void(const QKeyEvent *)> runFromKey;
    // None: always enabled.
    std::function<bool()> enabled;
    // None: no check mark.
    std::function<bool()> checked;
    // The mnemonic an item keeps whatever its title says now (one that names either of two
    // states); null: the menu bar chooses one from the title.
    QChar mnemonic;
    // A submenu whose entries are made afresh each time it opens (the recent documents).
    std::function<QList<TolmCommand>()> entries;

    QString currentTitle() const { return titleFor ? titleFor() : title; }
    // What the item shows now.
    TolmMenuLabel label() const { return {currentTitle(), symbol, dot, {}}; }
};

// The application's menus, one table for every document window, and what their items act on:
// the settings shared by all windows, the key (active) window's content view, and the text
// view that has the focus.
namespace TolmCommands {

// The settings the menus read and write, with the defaults every reader shares.
struct Setting
{
    QString key;
    QVariant fallback;
};
const QList<Setting> &settings();
QVariant setting(const QString &key);

QString storedMode();
// "tolm.mode" read exactly; any other value counts as Write.
EditorViewMode mode();
bool showMarkdownSyntax();
bool formatBar();
bool lineNumbers();
double fontSize();
// Source mode with line numbers on.
bool showingNumbers();

// The active document window's content view; none when another window is active.
TolmContentView *activeContentView();
// Brings a visible document window forward, else restores a minimised one, else shows the
// welcome window.
void showMainWindow();
// Switches every window's mode through the active document window's crossfade.
void switchMode(const QString &rawMode);

// The whole table, menus in menu-bar order, items in menu order.
const QList<TolmCommand> &table();
// The entry with that id; none when there is none.
const TolmCommand *command(const QString &id);

// The callout kinds in menu order: raw value and title.
QList<std::pair<QString, QString>> calloutKinds();

// A key that shows the writer its shortcut text ("Ctrl+Shift+S" in the system's words).
QString shortcutText(const QKeySequence &key);

} // namespace TolmCommands
