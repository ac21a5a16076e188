/*
 * Gives combo boxes the manners of a pop-up button: unique titles, a width that follows the
 * current title, and a face drawn as plain text with a chevron pair. PopUpHost::make creates the
 * button and applies the chrome, and items are then added and selected through PopUpItems. For the
 * toolbar face, fittedWidth and paintEvent both take their font from titleFont, so the measured
 * width matches the drawn text; the bordered look measures and draws with the button's own font.
 * The font helpers accept a family only when it resolves to itself and can show its own name, and
 * otherwise the button's base font is used.
 */
#include "InterfaceKit/Pickers/ToolbarPopUpChrome.h"

#include "Platform/FontPoints.h"
#include "Platform/TextTrim.h"
#include "Themes/PlatformFonts.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QRawFont>
#include <QStandardItemModel>

#include <cmath>

namespace OrvelKit {

namespace {
// The platform's standard control text size and the small control's.
constexpr double standardSize = 13;
constexpr double smallSize = 11;
// The face's gap between the title and the chevron column, and that column's width.
constexpr double chevronGap = 4;
constexpr double chevronColumn = 15;
// The bordered look: text inset on the left, chevron column on the right.
constexpr double borderedTextInset = 6;
// The 6-point inset on the left plus 14 points for the chevrons on the right.
constexpr double borderedExtra = 20;

// The combo box's own menu delegate draws its rows by the style's menu metrics and ignores a
// row height the item asks for; this one draws through it and keeps that height.
class LineHeightDelegate : public QAbstractItemDelegate {
public:
    // The inner delegate is held without taking ownership. Once it is deleted the pointer reads
    // null, and each method checks for that.
    LineHeightDelegate(QAbstractItemDelegate *inner, QObject *parent) : QAbstractItemDelegate(parent), m_inner(inner) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (m_inner)
            m_inner->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = m_inner ? m_inner->sizeHint(option, index) : QSize();
        // Only the height is taken from the item; the width stays the inner delegate's. If that
        // answers 90 × 18 and the item asks for 75 × 22, the row is 90 × 22.
        if (const QVariant wanted = index.data(Qt::SizeHintRole); wanted.isValid())
            size.setHeight(wanted.toSize().height());
        return size;
    }
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        return m_inner && m_inner->editorEvent(event, model, option, index);
    }
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        return m_inner && m_inner->helpEvent(event, view, option, index);
    }

private:
    QPointer<QAbstractItemDelegate> m_inner;
};

void keepRowHeights(QComboBox *button)
{
    // setStyledTitle comes here for each item with a line height, so the check keeps the wrapper
    // from being wrapped again.
    if (!dynamic_cast<LineHeightDelegate *>(button->itemDelegate()))
        button->setItemDelegate(new LineHeightDelegate(button->itemDelegate(), button));
}
}

// Items

namespace PopUpItems {

void add(QComboBox *button, const QString &title)
{
    // Removing the earlier item shifts those after it, so an index obtained before this call may
    // be stale. With A, B, C in the menu, adding A gives B, C, A.
    if (const int earlier = find(button, title); earlier >= 0)
        button->removeItem(earlier);
    // A combo box makes the first item added to an empty menu current, so a caller that wants
    // another selection has to select after adding.
    button->addItem(title);
}

void addDisabled(QComboBox *button, const QString &title)
{
    add(button, title);
    // add always appends, so the new item is the last one. Its flags can be cleared only on a
    // standard item model, the kind a combo box has by default.
    if (auto *model = qobject_cast<QStandardItemModel *>(button->model()))
        if (QStandardItem *item = model->item(button->count() - 1))
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
}

void select(QComboBox *button, const QString &title)
{
    // When nothing matches, find gives -1, and setting that index clears the selection.
    button->setCurrentIndex(find(button, title));
}

int find(const QComboBox *button, const QString &title)
{
    // Separators are skipped because their text is empty and would otherwise match a search for an
    // empty title.
    for (int i = 0; i < button->count(); ++i)
        if (!isSeparator(button, i) && button->itemText(i) == title)
            return i;
    return -1;
}

void setStyledTitle(QComboBox *button, int index, const QFont &font, std::optional<double> lineHeight)
{
    button->setItemData(index, font, Qt::FontRole);
    // The colour is resolved to a fixed brush here, so after an appearance change the item has to
    // be styled again.
    button->setItemData(index, QBrush(ToolbarPopUpFace::labelColor().resolved(button)), Qt::ForegroundRole);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(button->itemText(index));
    if (lineHeight) {
        // A title 50.2 wide asks for 51 + 24 = 75. The delegate installed below reads only the
        // height of this size.
        button->setItemData(index, QSize(int(std::ceil(textWidth)) + 24, int(std::ceil(*lineHeight))),
                            Qt::SizeHintRole);
        keepRowHeights(button);
    }
    // The open menu is as wide as the button's own font needs; a title in a larger or wider
    // font would be cut short, so the menu is widened to what the item asks for.
    QAbstractItemView *view = button->view();
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = QRect(0, 0, int(std::ceil(textWidth)), 0);
    // The row's own width, a frame on both sides and room for a scroll bar.
    const int needed = view->itemDelegate()->sizeHint(option, button->model()->index(index, button->modelColumn())).width()
                       + 2 * view->frameWidth() + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    // The minimum only grows: rows that need 120 and then 90 leave it at 120.
    if (needed > view->minimumWidth())
        view->setMinimumWidth(needed);
}

bool isSeparator(const QComboBox *button, int index)
{
    // Qt's insertSeparator marks its items with this description.
    return button->itemData(index, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

QStringList titles(const QComboBox *button)
{
    QStringList result;
    // A separator keeps its slot, so position i in the result is item i of the menu.
    for (int i = 0; i < button->count(); ++i)
        result << (isSeparator(button, i) ? QString() : button->itemText(i));
    return result;
}

QStringList enabledTitles(const QComboBox *button)
{
    QStringList result;
    const auto *model = button->model();
    for (int i = 0; i < button->count(); ++i)
        if (!isSeparator(button, i) && (model->flags(model->index(i, button->modelColumn())) & Qt::ItemIsEnabled))
            result << button->itemText(i);
    return result;
}

QStringList heldOnce(const QStringList &titles)
{
    QStringList result;
    for (const QString &title : titles) {
        // One removal is enough, since the result never holds a title twice. A, B, A becomes B, A,
        // just as repeated calls to add leave the menu.
        result.removeOne(title);
        result << title;
    }
    return result;
}

QString selectedTitle(const QComboBox *button)
{
    return button->currentIndex() < 0 ? QString() : button->currentText();
}

}

// Chrome

void apply(ToolbarPopUpChrome chrome, QComboBox *button)
{
    // Null for a plain combo box of fixed width, which then takes only the font and frame
    // settings.
    auto *fitted = dynamic_cast<FittedPopUpButton *>(button);
    switch (chrome) {
    case ToolbarPopUpChrome::toolbar:
        button->setFont(PlatformFonts::systemFont(standardSize));
        button->setFrame(false);
        if (fitted) {
            // From here on syncTitle fills displayTitle, and drawsMockFace switches both the
            // measuring in fittedWidth and the painting.
            fitted->usesSelectedItemForDisplay = false;
            fitted->drawsMockFace = true;
            fitted->updateGeometry();
            fitted->update();
        }
        break;
    // The fitted flags are left at their defaults, which select the bordered painting. Nothing set
    // by the toolbar case is undone here.
    case ToolbarPopUpChrome::bordered:
        button->setFont(PlatformFonts::systemFont(smallSize));
        button->setFrame(true);
        break;
    }
}

void syncTitle(QComboBox *button)
{
    auto *fitted = dynamic_cast<FittedPopUpButton *>(button);
    if (!fitted || fitted->usesSelectedItemForDisplay)
        return;
    if (const QString title = PopUpItems::selectedTitle(button); fitted->displayTitle != title)
        fitted->displayTitle = title;
}

double fittedWidth(QComboBox *button)
{
    syncTitle(button);
    const QString title = PopUpItems::selectedTitle(button);
    if (auto *fitted = dynamic_cast<FittedPopUpButton *>(button); fitted && fitted->drawsMockFace)
        return ToolbarPopUpFace::width(title, fitted->titleFont(title));
    // A title 40.3 wide needs 41 + 20 = 61.
    return std::ceil(QFontMetricsF(button->font()).horizontalAdvance(title)) + borderedExtra;
}

// Hosting

namespace PopUpHost {

QComboBox *make(QWidget *host, std::optional<double> width, ToolbarPopUpChrome chrome)
{
    // The host must not have a layout yet, as a widget takes only one.
    auto *layout = new QHBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    QComboBox *button = width ? new QComboBox(host) : new FittedPopUpButton(host);
    apply(chrome, button);
    if (width)
        button->setFixedWidth(int(std::lround(*width)));
    layout->addWidget(button);
    host->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

QSize sizeThatFits(QComboBox *button)
{
    // setFixedWidth also sets the minimum width, so that is where the given width is read back.
    // With no minimum set, the size hint stands in.
    if (!dynamic_cast<FittedPopUpButton *>(button)) // its fixed width decides
        return {button->minimumWidth() > 0 ? button->minimumWidth() : button->sizeHint().width(),
                button->sizeHint().height()};
    return {int(std::ceil(fittedWidth(button))), button->sizeHint().height()};
}

}

// Fonts

namespace KitFonts {

// The font database quietly stands another family in for a missing one, so the family it
// resolved to is checked. A " [foundry]" suffix names no family.
std::optional<QFont> installedFamily(const QString &family, double points, QFont::Weight weight, bool italic)
{
    if (family.isEmpty() || !QFontDatabase::hasFamily(family))
        return std::nullopt;
    // The suffix is cut for the comparison only: "Sans [Foo]" is requested in full but compared as
    // "Sans". A name that starts with the bracket is left whole.
    QString bare = family;
    if (bare.endsWith(QLatin1Char(']')))
        if (const qsizetype open = bare.lastIndexOf(QLatin1String(" [")); open > 0)
            bare.truncate(open);
    const QFont font = FontPoints::make(family, points, weight, italic);
    // Case is ignored, so a family requested in other capitals still counts as itself.
    if (QFontInfo(font).family().compare(bare, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return font;
}

}

// Face

namespace ToolbarPopUpFace {

const QSet<QString> &symbolFamilies()
{
    // Built once on first use. Lookups are exact and case-sensitive.
    static const QSet<QString> families{
        QStringLiteral("Webdings"),          QStringLiteral("Wingdings"),         QStringLiteral("Wingdings 2"),
        QStringLiteral("Wingdings 3"),       QStringLiteral("Zapf Dingbats"),     QStringLiteral("Symbol"),
        QStringLiteral("Bodoni Ornaments"),  QStringLiteral("Apple Braille"),     QStringLiteral("Noto Sans Symbols"),
        QStringLiteral("Noto Sans Symbols 2")};
    return families;
}

Color chevronColor()
{
    return Color(QColor(110, 110, 115), QColor(152, 152, 157));
}

Color labelColor()
{
    return Color(QColor(0, 0, 0, 217), QColor(255, 255, 255, 217));
}

Color disabledTextColor()
{
    // An alpha of 63 out of 255 is about a quarter, against about 85% for the enabled label.
    return Color(QColor(0, 0, 0, 63), QColor(255, 255, 255, 63));
}

namespace {
bool isSymbolic(const QString &family)
{
    // Catches symbol families that the fixed list does not name.
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::Symbol);
}
}

bool coversName(const QFont &font, const QString &name)
{
    // A raw font is one physical font, so a glyph that would be borrowed from another family does
    // not count.
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return false;
    // Going by UCS-4 checks a character outside the basic plane as one scalar, not as two
    // surrogates.
    for (const char32_t scalar : name.toUcs4())
        if (scalar != U' ' && !raw.supportsCharacter(scalar))
            return false;
    return true;
}

std::optional<QFont> face(const QString &family, double points)
{
    const QString name = TextTrim::trimmed(family);
    // Known symbol names are turned away before any font lookup.
    if (name.isEmpty() || symbolFamilies().contains(name))
        return std::nullopt;
    std::optional<QFont> font = KitFonts::installedFamily(name, points);
    if (!font) // a font name the platform table knows, set in the family that stands for it
        font = KitFonts::installedFamily(PlatformFonts::familyForFontName(name), points);
    if (!font)
        return std::nullopt;
    // Checked again on the resolved family, because the platform table may have led from an
    // ordinary name to a symbol face. coversName gets the requested name, since that is the text
    // to be drawn.
    const QString resolved = QFontInfo(*font).family();
    if (isSymbolic(resolved) || symbolFamilies().contains(resolved) || !coversName(*font, name))
        return std::nullopt;
    return font;
}

double width(const QString &title, const QFont &font)
{
    // A title 40.3 wide gives 41 + 4 + 15 = 60.
    return std::ceil(QFontMetricsF(font).horizontalAdvance(title)) + chevronGap + chevronColumn;
}

Geometry geometry(const QString &title, const QFont &font, const QRectF &rect, bool flipped)
{
    const QFontMetricsF metrics(font);
    const double middle = rect.center().y();
    // The capitals, not the whole line box, are centred, which keeps them level with the chevrons.
    // With the middle at 12, cap height 10 and ascent 14, the flipped line starts at 12 + 5 - 14 =
    // 3 and its baseline is 17, so capitals fill 7 to 17.
    const double halfCap = metrics.capHeight() / 2;
    // "Up" is towards the top of the view in both systems.
    const double up = flipped ? -1 : 1;
    Geometry result;
    if (flipped) {
        result.textOrigin = {rect.left(), middle + halfCap - metrics.ascent()};
        result.baseline = {rect.left(), result.textOrigin.y() + metrics.ascent()};
    } else {
        result.textOrigin = {rect.left(), middle - halfCap - metrics.descent()};
        result.baseline = {rect.left(), result.textOrigin.y() + metrics.descent()};
    }
    // Uses the same rounded title width as width(), so the pair sits in the middle of its column:
    // 41 + 4 + 7.5 = 52.5 in a face 60 wide.
    const double centre = rect.left() + std::ceil(metrics.horizontalAdvance(title)) + chevronGap + chevronColumn / 2;
    const double halfWidth = 2.15, inner = 2.45, apex = 4.55;
    // The first pass draws the upper chevron and the second mirrors it about the middle. Their
    // open ends are 4.9 apart and the tips 9.1.
    for (const double side : {1.0, -1.0}) {
        result.chevrons.moveTo(centre - halfWidth, middle + side * up * inner);
        result.chevrons.lineTo(centre, middle + side * up * apex);
        result.chevrons.lineTo(centre + halfWidth, middle + side * up * inner);
    }
    return result;
}

void draw(QPainter &painter, const QString &title, const QFont &font, bool enabled, const QRectF &rect, bool flipped,
          const QObject *appearanceContext)
{
    const Geometry parts = geometry(title, font, rect, flipped);
    const QColor text = (enabled ? labelColor() : disabledTextColor()).resolved(appearanceContext);
    const QColor chevrons = (enabled ? chevronColor() : disabledTextColor()).resolved(appearanceContext);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(text);
    if (flipped) {
        painter.drawText(parts.baseline, title);
    } else {
        // Text stays upright: draw it in the flipped system the painter maps y-up onto.
        painter.save();
        // Together with the scale this maps y to top + bottom - y. In a rect from 0 to 24, a
        // baseline of 7 is drawn at 17 and lands back on 7, with the glyphs upright.
        painter.translate(0, rect.top() + rect.bottom());
        painter.scale(1, -1);
        painter.drawText(QPointF(parts.baseline.x(), rect.top() + rect.bottom() - parts.baseline.y()), title);
        // The mirroring must end here, because the chevron path is already in the caller's
        // coordinates.
        painter.restore();
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(chevrons, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(parts.chevrons);
    painter.restore();
}

}

// Button

FittedPopUpButton::FittedPopUpButton(QWidget *parent) : QComboBox(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The button is reached with Tab; clicking it does not take the keyboard focus.
    setFocusPolicy(Qt::TabFocus);
    // A new selection is a new title: the width and the face follow it.
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        updateGeometry();
        update();
    });
    // A font added or removed may change which face a title finds.
    connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this, [this] { m_lastFace.reset(); });
}

QFont FittedPopUpButton::titleFont(const QString &title) const
{
    const QFont base = font();
    // The transform's answer is not cached, so it runs at every size hint and paint of the toolbar
    // face.
    if (titleFontTransform)
        return titleFontTransform(title, base);
    if (!drawsTitleInItsFace)
        return base;
    // A failed lookup is stored too, as an entry with no face, so a title without a usable face is
    // not searched for again. Another title or base font replaces the entry.
    if (!m_lastFace || m_lastFace->title != title || m_lastFace->base != base)
        m_lastFace = FaceLookup{title, base, ToolbarPopUpFace::face(title, FontPoints::points(base))};
    return m_lastFace->face.value_or(base);
}

QSize FittedPopUpButton::sizeHint() const
{
    // fittedWidth may update displayTitle through syncTitle, hence the cast. That only assigns a
    // string and asks for no new layout.
    const int width = int(std::ceil(fittedWidth(const_cast<FittedPopUpButton *>(this))));
    return {width, QComboBox::sizeHint().height()};
}

QSize FittedPopUpButton::minimumSizeHint() const
{
    // The same as the hint, so a layout that respects minimum sizes does not squeeze the title.
    return sizeHint();
}

void FittedPopUpButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!drawsMockFace) {
        paintBordered(painter);
        return;
    }
    syncTitle(this);
    const QString title = PopUpItems::selectedTitle(this);
    ToolbarPopUpFace::draw(painter, title, titleFont(title), isEnabled(), QRectF(rect()), true, this);
}

void FittedPopUpButton::paintBordered(QPainter &painter)
{
    const QString title = usesSelectedItemForDisplay ? PopUpItems::selectedTitle(this) : displayTitle.value_or(QString());
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a point in from each edge keeps the one-point outline inside the widget.
    const QRectF bezel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Color(QColor(0, 0, 0, 46), QColor(255, 255, 255, 46)).resolved(this), 1));
    painter.setBrush(Color(QColor(255, 255, 255), QColor(255, 255, 255, 26)).resolved(this));
    painter.drawRoundedRect(bezel, 5, 5);
    // The title and a chevron pair in the last 14 points, as the toolbar face lays them out.
    const ToolbarPopUpFace::Geometry parts =
        ToolbarPopUpFace::geometry(title, font(), QRectF(rect()).adjusted(borderedTextInset, 0, 0, 0), true);
    const bool enabled = isEnabled();
    painter.setFont(font());
    painter.setPen((enabled ? ToolbarPopUpFace::labelColor() : ToolbarPopUpFace::disabledTextColor()).resolved(this));
    painter.drawText(parts.baseline, title);
    // geometry() places the chevrons right after the title. This moves their centre to (20 - 6) /
    // 2 = 7 points from the right edge whatever the title's length, so at 54 in a button 61 wide.
    const double shift = width() - (borderedExtra - borderedTextInset) / 2 -
                         (parts.chevrons.boundingRect().center().x());
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen((enabled ? ToolbarPopUpFace::chevronColor() : ToolbarPopUpFace::disabledTextColor()).resolved(this),
                        1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(parts.chevrons.translated(shift, 0));
}

}
