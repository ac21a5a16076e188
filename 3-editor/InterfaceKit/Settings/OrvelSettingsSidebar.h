#pragma once
#include "InterfaceKit/Shared/Binding.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace OrvelKit {

// Settings-window lengths, in points.
namespace OrvelSettingsMetrics {
inline constexpr double sidebarWidth = 190;
inline constexpr double topInset = 46;
inline constexpr double rowVerticalPadding = 6;
inline constexpr double floatingInset = 8;
inline constexpr double floatingRadius = 12;
inline constexpr double floatingTopInset = 36;
inline constexpr double floatingRowVerticalPadding = 7;
// The floating card needs a newer system look than this platform has.
inline bool floatingAvailable() { return false; }
inline double headingTopInset() { return 52; }
inline constexpr double floatingToolbarHeight = 52;
inline constexpr double floatingHeadingTopInset = 24;
}

// The settings window's navigation column, drawn row by row; the rows are the main items then
// the footer items. The item type lives in the template below; this part works by position.
class OrvelSettingsSidebarColumn : public QWidget {
public:
    OrvelSettingsSidebarColumn(QColor accent, QColor onAccent, bool floating, QWidget *parent);

    bool floatingRequested() const { return m_floatingRequested; }
    // Whether the floating card is shown: asked for and available on this system.
    bool floatingInUse() const { return m_floatingRequested && OrvelSettingsMetrics::floatingAvailable(); }
    // Steps the selection by `step` rows; stops at both ends and does nothing without a selected row.
    void move(int step);

    // The row of position `index` (main items first, then the footer), in the column's coordinates.
    QRect rowRect(int index) const;
    // What is behind a row: the accent when selected, a faint tint when hovered, else nothing.
    QColor rowFill(int index) const;
    std::optional<int> hovered() const { return m_hovered; }
    // The pointer entering and leaving a row; a late leave of an old row keeps the newer hover.
    void pointerEntered(int index);
    void pointerLeft(int index);
    // The header band and the divider before the footer (empty when there is no footer).
    QRect headerRect() const;
    QRect dividerRect() const;
    int horizontalPadding() const { return hasSymbols() ? 8 : 10; }
    // The selected row's title, or empty; assistive technology reads it as the list's value.
    QString selectedTitle() const;

    QSize sizeHint() const override;

protected:
    virtual int mainCount() const = 0;
    virtual int footerCount() const = 0;
    virtual QString titleAt(int index) const = 0;
    virtual std::optional<QString> symbolAt(int index) const = 0;
    virtual bool hasSymbols() const = 0;
    // The first position holding the selected item, if any.
    virtual std::optional<int> selectedIndex() const = 0;
    virtual bool sameItem(int a, int b) const = 0;
    virtual void select(int index) = 0;

    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int rowHeight() const;
    std::optional<int> rowAt(QPoint point) const;
    bool isSelected(int index) const;

    QColor m_accent;
    QColor m_onAccent;
    bool m_floatingRequested;
    std::optional<int> m_hovered;
};

template <typename Item>
class OrvelSettingsSidebar : public OrvelSettingsSidebarColumn {
public:
    OrvelSettingsSidebar(QList<Item> items, QList<Item> footer, Binding<Item> selection,
                         std::function<QString(const Item &)> title, QColor accent, QColor onAccent,
                         std::function<QString(const Item &)> symbol, bool floating, QWidget *parent = nullptr)
        : OrvelSettingsSidebarColumn(accent, onAccent, floating, parent), items(std::move(items)),
          footer(std::move(footer)), selection(std::move(selection)), title(std::move(title)),
          symbol(std::move(symbol))
    {
    }

    const QList<Item> items;
    const QList<Item> footer;
    const Binding<Item> selection;
    const std::function<QString(const Item &)> title;
    const std::function<QString(const Item &)> symbol;

protected:
    int mainCount() const override { return int(items.size()); }
    int footerCount() const override { return int(footer.size()); }
    QString titleAt(int index) const override { return title(at(index)); }
    std::optional<QString> symbolAt(int index) const override
    {
        return symbol ? std::optional<QString>(symbol(at(index))) : std::nullopt;
    }
    bool hasSymbols() const override { return bool(symbol); }
    std::optional<int> selectedIndex() const override
    {
        const Item current = selection.get();
        for (int i = 0; i < mainCount() + footerCount(); ++i)
            if (at(i) == current)
                return i;
        return std::nullopt;
    }
    bool sameItem(int a, int b) const override { return at(a) == at(b); }
    void select(int index) override
    {
        selection.set(at(index));
        update();
    }

private:
    const Item &at(int index) const { return index < mainCount() ? items[index] : footer[index - mainCount()]; }
};

// Sets up the settings window it is placed in for the settings sidebar: content under a
// transparent title bar whose title is hidden, and for the floating card (where the system look
// has it) an empty toolbar named "orvel.settings.floatingSidebar". It is an empty view; the
// set-up runs one turn after it is made and again after each change of parent or showing, so a
// view not yet in its window tries again later. What it changes stays on the window.
class OrvelSettingsWindowChrome : public QWidget {
public:
    static inline const QString floatingToolbarIdentifier = QStringLiteral("orvel.settings.floatingSidebar");

    explicit OrvelSettingsWindowChrome(bool floatingSidebar, QWidget *parent = nullptr);

    bool floatingSidebar() const { return m_floatingSidebar; }
    // Runs the set-up on the next turn of the main queue, with the window the view is in then.
    void scheduleSetUp();
    // The set-up itself; a window that is not a kit window (or none) is left alone.
    // `floatingAvailable` is whether the system look has the floating card.
    static void apply(QWidget *window, bool floatingSidebar,
                      bool floatingAvailable = OrvelSettingsMetrics::floatingAvailable());

protected:
    bool event(QEvent *event) override;

private:
    bool m_floatingSidebar;
};

}
