#pragma once
#include "InterfaceKit/Shared/ToolbarControls.h"

#include <QComboBox>
#include <QFont>
#include <QWidget>

#include <functional>
#include <optional>

namespace OrvelKit {

// A pop-up for choosing a paragraph style by name: the document's own styles under a disabled
// header, then the built-in styles, each shown in its own typography. The host owns the chosen
// style: the picker shows the name it is given and reports a choice through the callback.
class ParagraphStylePicker : public QWidget {
public:
    struct Style {
        QString name;
        double size;
        bool bold;
        bool italic;
        friend bool operator==(const Style &, const Style &) = default;
    };
    // The built-in styles in their standard order.
    static const QList<Style> &styles();

    // The callback, the width and the chrome are taken here once; later refreshes do not change them.
    ParagraphStylePicker(const QString &selectedStyle, const ParagraphStylePickerOptions &options,
                         std::function<void(const QString &)> onStyleChange, QWidget *parent = nullptr);

    // The host's newer values: rebuilds the menu when its styles changed and selects the style.
    void refresh(const QString &selectedStyle, const ParagraphStylePickerOptions &options);

    QComboBox *button() const { return m_button; }
    // How many times the menu has been built.
    int menuBuilds() const { return m_menuBuilds; }
    QSize sizeHint() const override;

    // The document styles followed by the built-in names in menu order; the header is not a title.
    static QStringList menuTitles(const QStringList &documentStyles,
                                  const std::optional<QStringList> &builtInOrder = std::nullopt);
    // The font the toolbar face draws `title` in when the title is drawn in its style.
    static QFont toolbarTitleFont(const QString &title, const QFont &base);
    // The built-in styles in menu order: by the first place the order names them, the rest after.
    static QList<Style> orderedStyles(const std::optional<QStringList> &order);
    static bool isCustomOrder(const std::optional<QStringList> &order);

private:
    void populate(const ParagraphStylePickerOptions &options);
    void select(const QString &selectedStyle);

    QComboBox *m_button;
    const std::function<void(const QString &)> m_onStyleChange;
    const bool m_fitted;
    int m_menuBuilds = 0;
};

}
