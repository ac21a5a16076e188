#pragma once
#include "InterfaceKit/Shared/Binding.h"
#include "InterfaceKit/Shared/ToolbarControls.h"

#include <QComboBox>
#include <QWidget>

#include <functional>

namespace OrvelKit {

// Where the font pickers learn the installed families and a family's members (its styles).
struct FontFamilySource {
    struct Member {
        QString family;
        QString styleName; // empty: the member has no style name and is not listed
        friend bool operator==(const Member &, const Member &) = default;
    };
    std::function<QStringList()> families;
    // A family's members in the font database's order; none when the family is not installed.
    std::function<QList<Member>(const QString &family)> members;

    // The font database's families (private ones left out) and members.
    static FontFamilySource system();
};

// A pop-up of every installed font family, each shown in its own face. The choice is written
// into the host's binding.
class SystemFontPicker : public QWidget {
public:
    SystemFontPicker(Binding<QString> selectedFont, const SystemFontPickerOptions &options = {},
                     FontFamilySource source = FontFamilySource::system(), QWidget *parent = nullptr);

    // A redraw: selects the bound family, adding it to the menu's end when the menu lacks it.
    void refresh();

    QComboBox *button() const { return m_button; }
    QSize sizeHint() const override;

    // Families sorted by code point, case-sensitive, without the locale.
    static QStringList sortedFamilies(QStringList families);

private:
    QComboBox *m_button;
    const Binding<QString> m_selectedFont;
    const bool m_fitted;
};

// A pop-up of one family's members, each shown in its own face; "Regular" alone when the family
// has none. The choice is written into the binding, then passed to the callback.
class FontVariantPicker : public QWidget {
public:
    FontVariantPicker(const QString &fontFamily, Binding<QString> selectedVariant,
                      const FontVariantPickerOptions &options = {},
                      FontFamilySource source = FontFamilySource::system(), QWidget *parent = nullptr);

    // A redraw for `fontFamily`: rebuilds the menu when the family's members changed and
    // selects the bound style.
    void refresh(const QString &fontFamily);

    QComboBox *button() const { return m_button; }
    // How many times the menu has been built.
    int menuBuilds() const { return m_menuBuilds; }
    QSize sizeHint() const override;

private:
    void populateItems(const QList<FontFamilySource::Member> &members);

    QComboBox *m_button;
    const Binding<QString> m_selectedVariant;
    const std::function<void(const QString &)> m_onVariantChange;
    const FontFamilySource m_source;
    const bool m_fitted;
    int m_menuBuilds = 0;
};

}
