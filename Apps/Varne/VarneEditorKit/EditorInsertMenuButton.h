#pragma once

#include <QList>
#include <QString>
#include <QToolButton>

#include <functional>

class QMenu;

// A small borderless "plus" button opening a pull-down menu of insertable things. The owner
// hands the entries in groups (a separator falls between groups); every choice goes back to the
// owner through the entry's own callback.
class EditorInsertMenuButton : public QToolButton
{
    Q_OBJECT

public:
    struct Entry {
        Entry() = default;
        Entry(QString title, QString symbol, std::function<void()> choose = {})
            : title(std::move(title)), symbol(std::move(symbol)), choose(std::move(choose))
        {
        }
        static Entry menu(QString title, QString symbol, QList<Entry> submenu = {})
        {
            Entry entry(std::move(title), std::move(symbol));
            entry.submenu = std::move(submenu);
            entry.isSubmenu = true;
            return entry;
        }

        QString title;
        QString symbol;                // a system symbol name; empty for none
        std::function<void()> choose;  // none for a submenu or an inert line
        QList<Entry> submenu;          // non-empty, or isSubmenu, for a submenu
        bool isSubmenu = false;
        bool enabled = true;
    };
    using Groups = QList<QList<Entry>>;

    static constexpr int width = 26;
    static constexpr int height = 24;

    // `groups` is asked each time the menu opens.
    EditorInsertMenuButton(const QColor &tint, std::function<Groups()> groups, QWidget *parent = nullptr);

    static void fill(QMenu &menu, const Groups &groups);
    Groups groups() const { return m_groups ? m_groups() : Groups{}; }

    QSize sizeHint() const override { return {width, height}; }

private:
    std::function<Groups()> m_groups;
};

// Each word's first letter upper-case, the rest lower-case: "note" gives "Note".
QString capitalisedWords(const QString &text);
