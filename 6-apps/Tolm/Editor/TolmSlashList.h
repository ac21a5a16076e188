#pragma once
#include "Tolm/Editor/TolmSlashState.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QTextLayout>
#include <QWidget>
#include <optional>

class QScrollBar;
class TolmSlashRows;

// The slash menu's content: a scrolling list of rows (with group labels while the whole
// catalogue shows) and the preview bar below it. It draws from the state alone and redraws
// whenever the state changes. Hovering a row highlights it; clicking a row highlights it and
// commits.
class TolmSlashList : public QWidget
{
    Q_OBJECT

public:
    // A short styled sample of what an insertion produces. Ranges without a font or colour of
    // their own are drawn in the bar's font and the palette's ink.
    struct Sample
    {
        QString text;
        QList<QTextLayout::FormatRange> formats;
    };
    // What the insertion makes once styled (SlashResultPreview).
    static Sample sample(const QString &readyInsertion);

    explicit TolmSlashList(TolmSlashState &state, QWidget *parent = nullptr);

    TolmSlashState &state() const { return *m_state; }

    // The label above `row`: its group's name for the first row and wherever the group changes,
    // else none. Only drawn while the state shows groups.
    std::optional<QString> groupLabel(int row) const;
    // "3 of 22": the highlighted position (at least 1, at most the count) and the count.
    QString positionText() const;
    // The preview of the highlighted command; empty when nothing is highlighted.
    Sample preview() const;

    // A row's rectangle in the list's own coordinates (label excluded), as currently scrolled.
    QRect rowRect(int row) const;
    // The list area's scroll bar (shown over the rows' right edge while the rows overflow).
    QScrollBar *scrollBar() const { return m_bar; }
    double cornerRadius() const { return m_cornerRadius; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void restyle();
    void relayout();
    void scrollToIndex();

    QPointer<TolmSlashState> m_state;
    // Rounded only where the desktop composites the pop-up's corners.
    double m_cornerRadius = 0;
    TolmSlashRows *m_rows = nullptr;
    QScrollBar *m_bar = nullptr;
};
