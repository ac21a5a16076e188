#pragma once
#include "InterfaceKit/Shared/KitViews.h"
#include "InterfaceKit/Shared/Binding.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QVariantAnimation;

namespace OrvelKit {

class RevealClip;

// Lengths of the inspector, in points.
namespace InspectorMetrics {
inline constexpr double sidePadding = 12;         // left and right of a section and of the header
inline constexpr double titleRowPadding = 8;      // above and below a section's title row
inline constexpr double chevronFrame = 12;        // the chevron's column
inline constexpr double chevronPointSize = 9;
inline constexpr double contentTopPadding = 4;
inline constexpr double contentBottomPadding = 8;
inline constexpr double contentSpacing = 8;
inline constexpr double headerVerticalPadding = 8;
inline constexpr double hideSymbolPointSize = 12;
inline constexpr double rowSpacing = 8;           // the platform's default spacing in a row
}

// One collapsible section: a title row with a chevron that shows or hides the host's content.
// The host owns the flag; a click on the row flips it inside an ease-in-out animation of
// accordionDuration (none under reduced motion).
class InspectorAccordion : public QWidget {
    Q_OBJECT
public:
    InspectorAccordion(const QString &title, Binding<bool> isExpanded, KitViews content, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    // Follows the host's flag: animated inside an AnimatedChange, at once otherwise.
    void refresh();

    QAbstractButton *titleRow() const { return m_row; }
    // What the section shows: its content (true) or only its title row.
    bool isExpanded() const { return m_shownExpanded; }
    // "chevron.down" while expanded, "chevron.right" while collapsed.
    QString chevronSymbol() const;
    // The stack that holds the content; null while collapsed.
    QWidget *contentStack() const { return m_stack; }
    // How much of the content shows: 0 collapsed, 1 expanded, between while animating.
    double reveal() const;
    bool isAnimating() const;

private:
    void toggle();
    void buildContent();
    void dropContent();

    QString m_title;
    Binding<bool> m_isExpanded;
    KitViews m_content;
    QAbstractButton *m_row;
    QLabel *m_chevron;
    RevealClip *m_clip;
    QWidget *m_stack = nullptr;
    QVariantAnimation *m_animation;
    bool m_shownExpanded = false;
};

// The inspector column: a header with the caption "INSPECTOR" and a hide button, a divider and
// the host's content scrolling beneath, inspectorWidth wide on the window background. The hide
// button only ever writes false to the host's flag, inside an ease-in-out animation of
// panelDuration (none under reduced motion).
class InspectorPanel : public QWidget {
    Q_OBJECT
public:
    InspectorPanel(Binding<bool> showInspector, KitViews content, QWidget *parent = nullptr);

    QWidget *header() const { return m_header; }
    QAbstractButton *hideButton() const { return m_hide; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The column of fixed width that the panel clips while it slides.
    QWidget *column() const { return m_column; }

    // For the host that follows the flag: slides the panel in or out of its layout inside an
    // AnimatedChange, shows or hides it at once otherwise.
    void setShown(bool shown);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    Binding<bool> m_showInspector;
    QWidget *m_column;
    QWidget *m_header;
    QAbstractButton *m_hide;
    QScrollArea *m_scroll;
    QVariantAnimation *m_slide;
    double m_shownWidth;
};

}
