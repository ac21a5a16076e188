#pragma once

#include "VarneEditorKit/TextView/EditorInsertItem.h"

#include "VarneCore/Editing/MarkdownTableCommand.h"
#include "VarneCore/Markdown/BlockFormat.h"
#include "VarneCore/Markdown/InlineMark.h"

#include "Platform/TextRange.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

class EditorTextEdit;
class QAction;
class QMenu;
class QObject;

// What a right-click in the Markdown editor is aimed at, and the menu items for it: link and
// picture commands on a link or picture, the table submenu inside a pipe table, formats over a
// selection, insert and paragraph-style submenus elsewhere. The work is done by the caller's
// callbacks, except removing a link, rewriting a picture's description or path, and showing a
// picture's file in its folder.
namespace EditorContextMenu {

struct Link {
    TextRange range;
    QString text;
    QString url;
    bool operator==(const Link &) const = default;
};
struct Image {
    TextRange range;
    QString description;
    QString path;
    bool operator==(const Image &) const = default;
};
struct Table {
    bool operator==(const Table &) const = default;
};
struct Selection {
    bool operator==(const Selection &) const = default;
};
struct Plain {
    bool operator==(const Plain &) const = default;
};
using Target = std::variant<Link, Image, Table, Selection, Plain>;

struct ImageSource {
    TextRange range;
    QString markdown;
};

struct Actions {
    std::function<void(InlineMark)> applyInline;
    std::function<void()> addLink;
    std::function<void(BlockFormat)> applyBlock;
    std::function<void(EditorInsertItem)> insertCommand;
    std::function<void(const QString &templ, bool isBlock)> insertTemplate;
    std::function<void(MarkdownTableCommand)> tableCommand;
    std::function<void()> formatTable;
    std::function<void(const QString &url)> openLink;
    std::function<void()> editLink;
    std::function<std::optional<QString>(const QString &path)> resolveImage;
    std::function<std::optional<QString>(const QString &file)> importFile;
    bool vaultItems = false;
    QStringList tags;
};

Target target(const QString &text, qsizetype location, TextRange selection,
              const std::optional<ImageSource> &imageSource = std::nullopt);
// The items for a target, in menu order; `owner` keeps them and their submenus.
QList<QAction *> items(const Target &target, EditorTextEdit &view, const Actions &actions, QObject *owner);
// One new menu: writing-aid items, a separator, the application's, a separator, the system's;
// no separator at either end or twice in a row.
QMenu *merge(const QList<QAction *> &writingAids, const QList<QAction *> &app, const QList<QAction *> &system,
             QWidget *parent = nullptr);
// Replaces `range` through the view's change check, caret after the replacement; nothing when
// the view is not editable or the text no longer reaches the range's end.
void replace(TextRange range, const QString &replacement, EditorTextEdit &view);

// Hands the picture questions to the caller (tests answer them): the description asked for, and
// the file chosen to replace a picture. Empty functions ask the writer.
std::function<std::optional<QString>(const QString &title, const QString &message, const QString &value)> &asker();
std::function<std::optional<QString>()> &fileChooser();

} // namespace EditorContextMenu
