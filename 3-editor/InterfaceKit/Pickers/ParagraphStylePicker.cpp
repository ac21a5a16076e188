/*
 * Builds a combo box menu from the document's style names and a fixed table of built-in styles,
 * and keeps it in step with the host. The constructor and refresh share populate, which fills the
 * menu, and select, which sets the current row; refresh fills it again only when the titles
 * differ. orderedStyles gives the order both for the rows and for the titles refresh compares them
 * with, so the two have to agree. A choice leaves through the combo box's activated signal, which
 * Qt sends for the user's choices and not for selections made in code.
 */
#include "InterfaceKit/Pickers/ParagraphStylePicker.h"

#include "Platform/FontPoints.h"
#include "Themes/PlatformFonts.h"
#include "InterfaceKit/Pickers/ToolbarPopUpChrome.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>
#include <cmath>

namespace OrvelKit {

namespace {
constexpr double largestMenuSize = 14;
constexpr double menuLineHeight = 18;
const QString body = QStringLiteral("Body");

// The font slanted, when its family has an italic or oblique face; upright otherwise.
QFont slanted(const QFont &font)
{
    // QFontInfo names the family really matched, which can differ from the one requested, so the
    // faces looked up are those that will be drawn.
    const QString family = QFontInfo(font).family();
    const QStringList styles = QFontDatabase::styles(family);
    const bool hasSlant = std::ranges::any_of(styles, [&](const QString &style) {
        return QFontDatabase::italic(family, style) || style.contains(QLatin1String("Oblique"), Qt::CaseInsensitive);
    });
    QFont result = font;
    result.setItalic(hasSlant);
    return result;
}
}

const QList<ParagraphStylePicker::Style> &ParagraphStylePicker::styles()
{
    // The row order matters: it is the menu's order when the host gives none, it settles ties in a
    // partial order, and the separators in populate are placed by it.
    static const QList<Style> table{
        {QStringLiteral("Body"), 12, false, false},      {QStringLiteral("Title"), 18, true, false},
        {QStringLiteral("Heading 1"), 16, true, false},  {QStringLiteral("Heading 2"), 14, true, false},
        {QStringLiteral("Heading 3"), 13, true, false},  {QStringLiteral("Heading 4"), 12, true, false},
        {QStringLiteral("Caption"), 10, false, true},    {QStringLiteral("Quote"), 12, false, true},
        {QStringLiteral("Term"), 12, true, false},       {QStringLiteral("Definition"), 12, false, false}};
    return table;
}

QList<ParagraphStylePicker::Style> ParagraphStylePicker::orderedStyles(const std::optional<QStringList> &order)
{
    if (!order || order->isEmpty())
        return styles();
    // Each style is ranked by the index of its name in the order, or by the order's size when it
    // is not named. With the order Quote, Title, Quote gets 0, Title 1 and the other eight 2.
    // Names that match no built-in style add nothing, and a repeated name counts at its first
    // place.
    QList<std::pair<qsizetype, Style>> ranked;
    for (const Style &style : styles()) {
        const qsizetype place = order->indexOf(style.name);
        ranked.append({place < 0 ? order->size() : place, style});
    }
    // The sort has to be stable: the unnamed styles share one rank and keep their table order only
    // because of it.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<Style> result;
    for (const auto &[rank, style] : ranked)
        result << style;
    return result;
}

bool ParagraphStylePicker::isCustomOrder(const std::optional<QStringList> &order)
{
    // Compares the outcome, not the request: the order Body, Title leaves the table's sequence as
    // it was and so is not custom.
    return orderedStyles(order) != styles();
}

QStringList ParagraphStylePicker::menuTitles(const QStringList &documentStyles,
                                             const std::optional<QStringList> &builtInOrder)
{
    QStringList titles = documentStyles;
    for (const Style &style : orderedStyles(builtInOrder))
        titles << style.name;
    return titles;
}

QFont ParagraphStylePicker::toolbarTitleFont(const QString &title, const QFont &base)
{
    const auto row = std::ranges::find(styles(), title, &Style::name);
    if (row == styles().end())
        return base;
    // Only weight and slant come from the table; the size stays that of the base font, so Title
    // does not grow to 18 points on the toolbar.
    const double points = FontPoints::points(base);
    const QFont upright = PlatformFonts::systemFont(points, row->bold ? QFont::DemiBold : QFont::Normal);
    return row->italic ? slanted(upright) : upright;
}

ParagraphStylePicker::ParagraphStylePicker(const QString &selectedStyle, const ParagraphStylePickerOptions &options,
                                           std::function<void(const QString &)> onStyleChange, QWidget *parent)
    : QWidget(parent), m_onStyleChange(std::move(onStyleChange)), m_fitted(!options.width)
{
    m_button = PopUpHost::make(this, options.width, options.chrome);
    if (auto *fitted = dynamic_cast<FittedPopUpButton *>(m_button); fitted && options.titleInStyle) {
        fitted->titleFontTransform = &ParagraphStylePicker::toolbarTitleFont;
        fitted->updateGeometry();
        fitted->update();
    }
    m_button->clear();
    populate(options);
    connect(m_button, &QComboBox::activated, this, [this] {
        if (m_button->currentIndex() >= 0 && m_onStyleChange)
            m_onStyleChange(m_button->currentText());
    });
    select(selectedStyle);
}

// Appends to whatever the menu holds, so callers clear it first.
void ParagraphStylePicker::populate(const ParagraphStylePickerOptions &options)
{
    ++m_menuBuilds;
    if (!options.documentStyles.isEmpty()) {
        PopUpItems::addDisabled(m_button, options.documentStylesHeader);
        for (const QString &style : options.documentStyles)
            PopUpItems::add(m_button, style);
        m_button->insertSeparator(m_button->count());
    }
    // The separators after Heading 4 and Quote mark off groups that exist only in the standard
    // order; in a custom order those two names can stand anywhere.
    const bool separated = !isCustomOrder(options.builtInOrder);
    for (const Style &style : orderedStyles(options.builtInOrder)) {
        PopUpItems::add(m_button, style.name);
        // Caps the large styles to fit the fixed line height: Title (18) and Heading 1 (16) are
        // both shown at 14, while Caption keeps its 10.
        const double size = std::min(style.size, largestMenuSize);
        const QString family = QFontInfo(PlatformFonts::systemFont(size)).family();
        const QFont font = KitFonts::installedFamily(family, size, style.bold ? QFont::Bold : QFont::Normal, style.italic)
                               .value_or(PlatformFonts::systemFont(size));
        PopUpItems::setStyledTitle(m_button, m_button->count() - 1, font, menuLineHeight);
        if (separated && (style.name == QLatin1String("Heading 4") || style.name == QLatin1String("Quote")))
            m_button->insertSeparator(m_button->count());
    }
}

void ParagraphStylePicker::select(const QString &selectedStyle)
{
    // An empty name stands for Body, so wanted is never empty.
    const QString wanted = selectedStyle.isEmpty() ? body : selectedStyle;
    if (m_button->currentIndex() < 0 || m_button->currentText() != wanted)
        PopUpItems::select(m_button, wanted);
}

void ParagraphStylePicker::refresh(const QString &selectedStyle, const ParagraphStylePickerOptions &options)
{
    // The menu holds each title once, so a document style named like a built-in one is compared
    // as the menu holds it; otherwise every refresh would rebuild the menu.
    const QStringList wanted = PopUpItems::heldOnce(menuTitles(options.documentStyles, options.builtInOrder));
    if (PopUpItems::enabledTitles(m_button) != wanted) {
        m_button->clear();
        populate(options);
    }
    select(selectedStyle);
    // Without a fixed width the size hint can change with the title shown, so the layouts are told
    // after the selection has been made.
    if (m_fitted) {
        m_button->updateGeometry();
        updateGeometry();
    }
}

QSize ParagraphStylePicker::sizeHint() const
{
    return PopUpHost::sizeThatFits(m_button);
}

}
