#pragma once

#include <QWidget>

#include <functional>

class FormattingOverflowMenu;
class QMenu;

// A row of formatting controls that gives way to a menu as the width runs short: the full row
// when it fits; else the style controls with a "Formatting" menu of the actions 8 points after
// them; else the menu alone, holding the styles and then the actions. Controls move in the two
// groups, never one by one. The row takes the whole width and places the shown arrangement by
// `alignment` (left edge by default).
class AdaptiveFormattingRow : public QWidget
{
    Q_OBJECT

public:
    enum class Arrangement { full, stylesAndMenu, menuOnly };

    struct Parts {
        std::function<QWidget *()> expanded; // every control in full
        std::function<QWidget *()> styles;   // the style controls inline
        std::function<void(QMenu &)> styleItems;
        std::function<void(QMenu &)> actionItems;
    };

    // The builders are called once, here.
    explicit AdaptiveFormattingRow(const Parts &parts, Qt::Alignment alignment = Qt::AlignLeft,
                                   QWidget *parent = nullptr);

    static constexpr int spacing = 8;

    // The first arrangement whose ideal width fits `offered`, else the last.
    static Arrangement choose(double offered, double fullWidth, double stylesWidth, double menuWidth);

    Arrangement arrangement() const { return m_arrangement; }
    QWidget *shownWidget() const;
    FormattingOverflowMenu *actionsMenu() const { return m_actionsMenu; }
    FormattingOverflowMenu *everythingMenu() const { return m_everythingMenu; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();

    Qt::Alignment m_alignment;
    QWidget *m_full = nullptr;
    QWidget *m_stylesRow = nullptr;
    FormattingOverflowMenu *m_actionsMenu = nullptr;
    FormattingOverflowMenu *m_everythingMenu = nullptr;
    Arrangement m_arrangement = Arrangement::full;
};
