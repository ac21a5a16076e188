#pragma once
#include "Themes/Color.h"
#include "InterfaceKit/Shared/ToolbarControls.h"

#include <QComboBox>
#include <QFont>
#include <QPainterPath>
#include <QSet>

#include <functional>
#include <optional>

class QPainter;

namespace OrvelKit {

// The kit's pop-up buttons are combo boxes. These follow the platform pop-up's item rules: a
// title is held once (adding it again drops the earlier item), and selecting a title that no
// item has leaves nothing selected.
namespace PopUpItems {
// Appends an item titled `title`, removing an earlier item of that title first.
void add(QComboBox *button, const QString &title);
// Appends a disabled item that nothing can choose.
void addDisabled(QComboBox *button, const QString &title);
// Selects the item titled `title` exactly; nothing is selected when there is none.
void select(QComboBox *button, const QString &title);
// The index of the item titled `title` exactly (never a separator); -1 when there is none.
int find(const QComboBox *button, const QString &title);
// Shows an item's title in `font` and the label colour, with a fixed line height when given.
void setStyledTitle(QComboBox *button, int index, const QFont &font, std::optional<double> lineHeight);
// Every item's title in menu order, separators included as empty titles.
QStringList titles(const QComboBox *button);
// The titles of the enabled items that are not separators.
QStringList enabledTitles(const QComboBox *button);
// The titles as a menu holds them once added one by one: a repeated title keeps its last place.
QStringList heldOnce(const QStringList &titles);
// The selected item's title; empty when nothing is selected.
QString selectedTitle(const QComboBox *button);
bool isSeparator(const QComboBox *button, int index);
}

// Sets a pop-up up for the chrome. Called once, right after the button is made and before its
// items are added.
void apply(ToolbarPopUpChrome chrome, QComboBox *button);
// Brings a fitted button's own display title up to date with its selected item. Buttons that
// display their selected item (every bordered one, every plain combo box) are left alone.
void syncTitle(QComboBox *button);
// The width the button needs for its current title.
double fittedWidth(QComboBox *button);

namespace KitFonts {
// A font of exactly that family, at `points`; absent when the font database would stand
// another family in for it.
std::optional<QFont> installedFamily(const QString &family, double points, QFont::Weight weight = QFont::Normal,
                                     bool italic = false);
}

// How the pickers host their pop-up: a fitted button when no width is given, else a plain
// pop-up of that width, filling the picker.
namespace PopUpHost {
QComboBox *make(QWidget *host, std::optional<double> width, ToolbarPopUpChrome chrome);
// A fitted button's fitted width by its own height; a plain pop-up's own size.
QSize sizeThatFits(QComboBox *button);
}

// The toolbar face: the title as plain text and an up-and-down chevron pair, no bezel.
namespace ToolbarPopUpFace {
// Families whose faces show symbols rather than letters; a title is never drawn in them.
const QSet<QString> &symbolFamilies();
// The chevrons' colour, per appearance.
Color chevronColor();
// The platform's label colour and its disabled-control text colour.
Color labelColor();
Color disabledTextColor();

// The font that shows `family` in its own face at `points`, when that is sensible: not a
// symbol face, installed as itself (not a stand-in the font database picked) and able to show
// every letter of its own name.
std::optional<QFont> face(const QString &family, double points);
// Whether `font` itself (not a fallback) has a glyph for every scalar of `name` but the space.
bool coversName(const QFont &font, const QString &name);
// The width of the drawn face: the title rounded up to a whole point, a 4-point gap and the
// 15-point chevron column.
double width(const QString &title, const QFont &font);

// Where the face puts its parts inside `rect`, in the rectangle's own coordinates: y grows
// downwards when `flipped`, upwards otherwise.
struct Geometry {
    QPointF textOrigin; // the top-left (flipped) or bottom-left (unflipped) of the title's line
    QPointF baseline;   // the title's baseline start
    QPainterPath chevrons;
};
Geometry geometry(const QString &title, const QFont &font, const QRectF &rect, bool flipped);
// Draws the face. Widgets draw with y growing downwards: `flipped` is true for them.
void draw(QPainter &painter, const QString &title, const QFont &font, bool enabled, const QRectF &rect,
          bool flipped, const QObject *appearanceContext);
}

// Spacing of a toolbar group of text controls (style, font and size pop-ups) and its rule.
namespace ToolbarTextGroupMetrics {
inline constexpr double leadingInset = 14;
inline constexpr double ruleLeading = 9;
inline constexpr double ruleTrailing = 10.5;
inline constexpr double sizeLeadingPull = 13;
inline constexpr double trailingInset = 10;
}

// A pop-up button as wide as its current title needs. With the toolbar chrome it draws the
// toolbar face; with the bordered chrome a small bordered look with the same fitted width.
class FittedPopUpButton : public QComboBox {
public:
    using TitleFontTransform = std::function<QFont(const QString &title, const QFont &base)>;

    explicit FittedPopUpButton(QWidget *parent = nullptr);

    bool drawsMockFace = false;
    // The title is drawn in the family it names.
    bool drawsTitleInItsFace = false;
    // Decides the title's font; wins over drawsTitleInItsFace.
    TitleFontTransform titleFontTransform;

    // Whether the button displays its selected item; when not, it shows its own display title,
    // which syncTitle keeps current.
    bool usesSelectedItemForDisplay = true;
    std::optional<QString> displayTitle;

    // The font the face draws `title` in.
    QFont titleFont(const QString &title) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintBordered(QPainter &painter);

    // The last face looked up for a title: the lookup asks the font database and the font's
    // glyphs, and every size hint and paint asks again for the same title.
    struct FaceLookup {
        QString title;
        QFont base;
        std::optional<QFont> face;
    };
    mutable std::optional<FaceLookup> m_lastFace;
};

}
