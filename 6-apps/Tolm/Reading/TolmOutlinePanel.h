#pragma once

#include "Tolm/Preferences/TolmTheme.h"

#include "VarneCore/Markdown/MarkdownOutline.h"

#include <QWidget>

#include <functional>

class QLineEdit;
class QScrollArea;

// The heading outline over the document window: a search field that filters the headings as
// the writer types, and the list of matches, one picked with Return or a click. It knows nothing
// of modes or editors: the pick goes to `onPick`, Escape to `onClose`. Main thread.
class TolmOutlinePanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr double panelWidth = 340;
    static constexpr double rowHeight = 25;
    static constexpr double maxListHeight = 320;
    // Room around the card for its shadow.
    static constexpr int shadowMargin = 22;

    TolmOutlinePanel(QList<MarkdownOutlineItem> items, TolmTheme theme,
                     std::function<void(const MarkdownOutlineItem &)> onPick, std::function<void()> onClose,
                     QWidget *parent = nullptr);

    const QList<MarkdownOutlineItem> &items() const { return m_items; }
    QString query() const;
    void setQuery(const QString &query);
    int highlighted() const { return m_highlighted; }
    // The items whose title holds the trimmed query, ignoring case and diacritics.
    QList<MarkdownOutlineItem> visibleRows() const;
    int baseLevel() const;

    void pick();
    void move(int step);

    // The title with the first match of the query in the accent colour and bold: the range
    // marked, or none.
    std::optional<std::pair<qsizetype, qsizetype>> marked(const QString &title) const;
    QString placeholder() const;
    QLineEdit *field() const { return m_field; }
    // The list's height (0 when no row is visible).
    int listHeight() const;
    // Insets of a row's text, its font weight and colour.
    double rowIndent(const MarkdownOutlineItem &item) const;
    bool rowIsSemibold(const MarkdownOutlineItem &item) const;
    QColor rowColour(const MarkdownOutlineItem &item) const;

    QSize sizeHint() const override;

    // The drawn rows (read out one by one as buttons).
    class RowList;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class AccessibleRows;
    void refresh();
    void scrollToHighlighted();

    QList<MarkdownOutlineItem> m_items;
    TolmTheme m_theme;
    std::function<void(const MarkdownOutlineItem &)> m_onPick;
    std::function<void()> m_onClose;
    int m_highlighted = 0;
    QLineEdit *m_field = nullptr;
    QWidget *m_divider = nullptr;
    QScrollArea *m_scroll = nullptr;
    RowList *m_list = nullptr;
    QList<MarkdownOutlineItem> m_visible;
    int m_baseLevel = 1;
};
