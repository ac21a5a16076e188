/*
 * Provides two combo box pickers, one for font families and one for the styles of a family, both
 * fed by a FontFamilySource, which system() builds on Qt's font database. The family menu is
 * filled once, in the constructor; its refresh only moves the selection and adds a row for a bound
 * name the menu lacks. The variant menu is filled by its refresh, whenever the family's style
 * names differ from the rows held. A user's choice is written to the binding, and the variant
 * picker then calls its callback as well.
 */
#include "InterfaceKit/Pickers/SystemFontPicker.h"

#include "Platform/FontPoints.h"
#include "InterfaceKit/Pickers/ToolbarPopUpChrome.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>
#include <cmath>

namespace OrvelKit {

namespace {
constexpr double familyItemSize = 12;
constexpr double familyLineHeight = 16;
constexpr double memberItemSize = 11;
const QString regular = QStringLiteral("Regular");

// A member's own face; absent when the font database would show another family.
std::optional<QFont> memberFont(const FontFamilySource::Member &member, double points)
{
    const std::optional<QFont> family = KitFonts::installedFamily(member.family, points);
    if (!family)
        return std::nullopt;
    // QFontDatabase::font takes a whole number of points, so the face is fetched at 12 and the
    // wanted size is applied afterwards.
    const QFont font = FontPoints::sized(QFontDatabase::font(member.family, member.styleName, 12), points);
    // Both sides are resolved names, so a family requested under an alias is not rejected just
    // because its real name is spelt differently.
    if (QFontInfo(font).family() != QFontInfo(*family).family())
        return std::nullopt;
    return font;
}
}

FontFamilySource FontFamilySource::system()
{
    FontFamilySource source;
    // Both functions query the database when called, not when the source is made. Families Qt
    // marks as private are left out.
    source.families = [] {
        QStringList result;
        for (const QString &family : QFontDatabase::families())
            if (!QFontDatabase::isPrivateFamily(family))
                result << family;
        return result;
    };
    source.members = [](const QString &family) {
        QList<Member> result;
        // The font database answers a name it does not know with a stand-in's styles.
        if (!KitFonts::installedFamily(family, memberItemSize))
            return result;
        for (const QString &style : QFontDatabase::styles(family))
            result.append({family, style});
        return result;
    };
    return source;
}

// Family picker

QStringList SystemFontPicker::sortedFamilies(QStringList families)
{
    // Orders by code point, so capitals precede small letters ("Z" before "a") whatever the
    // locale. Comparing the QStrings directly would go by UTF-16 units and put characters above
    // U+FFFF, whose surrogates begin at U+D800, before those from U+E000 to U+FFFF.
    std::ranges::sort(families, [](const QString &a, const QString &b) {
        const QList<uint> left = a.toUcs4(), right = b.toUcs4();
        return std::ranges::lexicographical_compare(left, right);
    });
    return families;
}

SystemFontPicker::SystemFontPicker(Binding<QString> selectedFont, const SystemFontPickerOptions &options,
                                   FontFamilySource source, QWidget *parent)
    : QWidget(parent), m_selectedFont(std::move(selectedFont)), m_fitted(!options.width)
{
    m_button = PopUpHost::make(this, options.width, options.chrome);
    if (auto *fitted = dynamic_cast<FittedPopUpButton *>(m_button); fitted && options.titleInItsFace) {
        fitted->drawsTitleInItsFace = true;
        fitted->updateGeometry();
        fitted->update();
    }
    m_button->clear();
    // A source without a families function gives no rows here; the refresh below then adds the
    // bound name as the only one.
    for (const QString &family : sortedFamilies(source.families ? source.families() : QStringList())) {
        PopUpItems::add(m_button, family);
        // A family with no installed face keeps its row, with the title left unstyled.
        if (const std::optional<QFont> face = KitFonts::installedFamily(family, familyItemSize))
            PopUpItems::setStyledTitle(m_button, m_button->count() - 1, *face, familyLineHeight);
    }
    connect(m_button, &QComboBox::activated, this, [this] {
        if (m_button->currentIndex() >= 0)
            m_selectedFont.set(m_button->currentText());
    });
    PopUpItems::select(m_button, m_selectedFont.get());
    refresh();
}

void SystemFontPicker::refresh()
{
    const QString wanted = m_selectedFont.get();
    // The index is tested as well as the text because currentText() is empty when no row is
    // current, and would then pass for an empty bound name.
    if (m_button->currentIndex() < 0 || m_button->currentText() != wanted) {
        PopUpItems::select(m_button, wanted);
        // Still no current row means the menu lacks the name, such as a font missing on this
        // machine. It is added at the end, outside the sorted order, so that the picker shows the
        // host's value.
        if (m_button->currentIndex() < 0) {
            PopUpItems::add(m_button, wanted);
            m_button->setCurrentIndex(m_button->count() - 1);
        }
    }
    if (m_fitted) {
        m_button->updateGeometry();
        updateGeometry();
    }
}

QSize SystemFontPicker::sizeHint() const
{
    return PopUpHost::sizeThatFits(m_button);
}

// Variant picker

FontVariantPicker::FontVariantPicker(const QString &fontFamily, Binding<QString> selectedVariant,
                                     const FontVariantPickerOptions &options, FontFamilySource source, QWidget *parent)
    : QWidget(parent), m_selectedVariant(std::move(selectedVariant)), m_onVariantChange(options.onVariantChange),
      m_source(std::move(source)), m_fitted(!options.width)
{
    m_button = PopUpHost::make(this, options.width, options.chrome);
    connect(m_button, &QComboBox::activated, this, [this] {
        if (m_button->currentIndex() < 0)
            return;
        // Copied before the binding is written: the host may answer that write with a refresh that
        // rebuilds the menu, and the callback must still get the name chosen. The binding goes
        // first, so the callback runs after the host has the new value.
        const QString chosen = m_button->currentText();
        m_selectedVariant.set(chosen);
        if (m_onVariantChange)
            m_onVariantChange(chosen);
    });
    refresh(fontFamily); // builds the menu
}

void FontVariantPicker::populateItems(const QList<FontFamilySource::Member> &members)
{
    ++m_menuBuilds;
    m_button->clear();
    for (const FontFamilySource::Member &member : members) {
        // This filter has to match the one in refresh; if they differed, the rows would not equal
        // the wanted names and each refresh would rebuild the menu.
        if (member.styleName.isEmpty())
            continue;
        PopUpItems::add(m_button, member.styleName);
        if (const std::optional<QFont> font = memberFont(member, memberItemSize))
            PopUpItems::setStyledTitle(m_button, m_button->count() - 1, *font, std::nullopt);
    }
    // A family with no named styles still offers one row, the same "Regular" that refresh expects
    // in that case.
    if (m_button->count() == 0)
        PopUpItems::add(m_button, regular);
    PopUpItems::select(m_button, m_selectedVariant.get());
}

void FontVariantPicker::refresh(const QString &fontFamily)
{
    // Compared as the menu holds them: each title once, and "Regular" standing in for none;
    // otherwise a missing family or a repeated style name would rebuild the menu every time.
    // The family's members are asked for once: the font database is not free.
    const QList<FontFamilySource::Member> members =
        m_source.members ? m_source.members(fontFamily) : QList<FontFamilySource::Member>();
    QStringList names;
    for (const FontFamilySource::Member &member : members)
        if (!member.styleName.isEmpty())
            names << member.styleName;
    QStringList wanted = PopUpItems::heldOnce(names);
    if (wanted.isEmpty())
        wanted << regular;
    if (PopUpItems::titles(m_button) != wanted)
        populateItems(members);
    // The binding is only read here: changing to a family that lacks the bound variant leaves the
    // host's value as it is, and unlike the family picker this one adds no row for it.
    const QString selected = m_selectedVariant.get();
    if (m_button->currentIndex() < 0 || m_button->currentText() != selected)
        PopUpItems::select(m_button, selected);
    if (m_fitted) {
        m_button->updateGeometry();
        updateGeometry();
    }
}

QSize FontVariantPicker::sizeHint() const
{
    return PopUpHost::sizeThatFits(m_button);
}

}
