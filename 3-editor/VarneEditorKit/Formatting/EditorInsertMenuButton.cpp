/*
 * Offers an insert menu on a small plus button and turns each choice into a callback. The menu is
 * emptied and filled anew from the stored parameters whenever it is about to show. Entries with a
 * template text go to insertTemplate with a flag for block or inline text, the rest to command.
 * Either callback may be empty, and then the choice does nothing.
 */
#include "VarneEditorKit/Formatting/EditorInsertMenuButton.h"

#include "UIComponents/SymbolImage.h"

#include <QMenu>

EditorInsertMenuButton::EditorInsertMenuButton(Parameters parameters, QWidget *parent)
    : QToolButton(parent), m_parameters(std::move(parameters))
{
    setFixedSize(width, height);
    setIcon(QIcon(SymbolImage::pixmap(QStringLiteral("plus"), 13, m_parameters.tint, 2)));
    setIconSize(QSize(13, 13));
    setAutoRaise(true);
    // Without this a click could move keyboard focus onto the button.
    setFocusPolicy(Qt::NoFocus);
    setPopupMode(QToolButton::InstantPopup);
    setToolTip(tr("Insert"));
    setAccessibleName(tr("Insert"));
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"
                                 "QToolButton::menu-indicator { image: none; width: 0; }"));
    auto *menu = new QMenu(this);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // Without clearing, each opening would append another set of entries.
        menu->clear();
        fill(*menu);
    });
    setMenu(menu);
}

QStringList EditorInsertMenuButton::defaultCalloutKinds()
{
    return {QStringLiteral("note"), QStringLiteral("info"), QStringLiteral("tip"),
            QStringLiteral("warning"), QStringLiteral("danger"), QStringLiteral("quote")};
}

void EditorInsertMenuButton::fill(QMenu &menu) const
{
    const QColor ink = menu.palette().color(QPalette::Text);
    const auto icon = [&](const QString &symbol) { return QIcon(SymbolImage::pixmap(symbol, 13, ink, 2)); };
    const Parameters &p = m_parameters;
    // The slot runs after fill() has returned, so the command, text and flag are captured by
    // value, not through `p` or a loop variable.
    const auto templ = [command = p.insertTemplate](const QString &text, bool isBlock) {
        return [command, text, isBlock] {
            if (command)
                command(text, isBlock);
        };
    };
    bool first = true;
    for (const QList<EditorInsertItem> &group : EditorInsertItem::groups()) {
        // A group whose items were all skipped leaves two separators together; QMenu collapses
        // such runs by default.
        if (!first)
            menu.addSeparator();
        first = false;
        for (const EditorInsertItem item : group) {
            if (item.vaultOnly() && !p.vaultItems)
                continue;
            switch (item) {
            case EditorInsertItem::tag: {
                QMenu *tags = menu.addMenu(icon(QStringLiteral("number")), tr("Tag"));
                if (p.tags.isEmpty())
                    tags->addAction(tr("No tags in this vault yet"))->setEnabled(false);
                // mid() copes with a list shorter than the limit. The label carries a #, while
                // tagTemplate() gets the tag as stored.
                for (const QString &tag : p.tags.mid(0, tagLimit))
                    connect(tags->addAction(u'#' + tag), &QAction::triggered, tags,
                            templ(EditorInsertItem::tagTemplate(tag), false));
                break;
            }
            case EditorInsertItem::callout: {
                QMenu *callouts = menu.addMenu(icon(QStringLiteral("exclamationmark.bubble")), tr("Callout"));
                // Only the label is capitalised; the template gets the kind as it was given.
                for (const QString &kind : p.calloutKinds)
                    connect(callouts->addAction(capitalisedWords(kind)), &QAction::triggered, callouts,
                            templ(EditorInsertItem::calloutTemplate(kind), true));
                break;
            }
            case EditorInsertItem::todaysDate:
                // The date is read when the entry is chosen, not when the menu is filled, so a
                // menu left open past midnight inserts the new day.
                connect(menu.addAction(icon(item.symbol()), item.title()), &QAction::triggered, &menu,
                        [command = p.insertTemplate] {
                            if (command)
                                command(EditorInsertItem::todayTemplate(QDateTime::currentDateTime()), false);
                        });
                break;
            default:
                if (const std::optional<QString> text = item.insertionTemplate()) {
                    connect(menu.addAction(icon(item.symbol()), item.title()), &QAction::triggered, &menu,
                            templ(*text, item.isBlock()));
                } else {
                    connect(menu.addAction(icon(item.symbol()), item.title()), &QAction::triggered, &menu,
                            [command = p.command, item] {
                                if (command)
                                    command(item);
                            });
                }
                break;
            }
        }
    }
}

// Lowers everything, then raises the first character after each run of white space: "hello WORLD"
// becomes "Hello World". Nothing else starts a word, so "to-do list" becomes "To-do List".
QString capitalisedWords(const QString &text)
{
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar &c : result) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return result;
}
