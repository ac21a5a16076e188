/*
 * Builds the pages of the settings window out of stored values and replaces a page's controls when
 * one of those values changes. A control writes to the store through its binding or action, the
 * store's change signal reaches the handler set up in start(), and that queues rebuildNow(), which
 * calls the page's build() to make new controls from the current values. The controls are
 * therefore snapshots, and build() is the place where their state is decided. A rebuild waits
 * while a text control on the page has the keyboard, with m_pending remembering that one is owed.
 * Each page's constructor must set whatever its build() reads before it calls start().
 */
#include "Tolm/Settings/TolmSettingsPanes.h"

#include "Platform/MainQueue.h"
#include "Platform/UserDefaults.h"
#include "Themes/PlatformFonts.h"
#include "Tolm/Controls/TolmDrawnButton.h"
#include "Tolm/Preferences/TolmLaunch.h"
#include "Tolm/Preferences/TolmMeasure.h"
#include "Tolm/Settings/TolmSettingsControls.h"
#include "Tolm/Settings/TolmSettingsPreview.h"
#include "Tolm/Preferences/TolmType.h"
#include "UIComponents/KeyboardAccess.h"
#include "UIComponents/SymbolImage.h"
#include "VarneCore/Markdown/HighlightColour.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

using namespace TolmSettingsKeys;

// The column of controls has the stretch, so it takes any extra width while the preview stays 260
// wide at the top right. Without a preview, m_preview is not set here and the column has the whole
// row.
TolmSettingsColumns::TolmSettingsColumns(bool showPreview, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 18, 20, 20);
    row->setSpacing(18);
    m_column = new QVBoxLayout;
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);
    row->addLayout(m_column, 1);
    if (showPreview) {
        m_preview = new TolmSettingsPreview(this);
        m_preview->setFixedWidth(260);
        row->addWidget(m_preview, 0, Qt::AlignTop);
    }
    // A fixed vertical policy holds the columns at their hinted height. In a taller pane the spare
    // room stays below them instead of spreading the groups apart.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// A scrollHeight above 0 puts the columns in a scroll area with that minimum height; 0 or less
// places them directly in the pane with a stretch below. The columns are made without a parent
// because the two branches give them different owners.
TolmSettingsPane::TolmSettingsPane(bool showPreview, QWidget *parent, int scrollHeight) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_columns = new TolmSettingsColumns(showPreview);
    if (scrollHeight > 0) {
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("paneScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // At least its own height, and all of a taller window's page rather than a band in its middle.
        scroll->setMinimumHeight(scrollHeight);
        // Ignored leaves the scroll area's own height hint out of the layout, so the minimum
        // height set above is the one that counts and the area can still grow with the window.
        scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
        scroll->setWidget(m_columns);
        // Neither the viewport nor the page fills its background, so what lies behind shows
        // through. The call on the page has to follow setWidget(), which switches that widget's
        // filling on.
        scroll->viewport()->setAutoFillBackground(false);
        m_columns->setAutoFillBackground(false);
        layout->addWidget(scroll);
    } else {
        m_columns->setParent(this);
        layout->addWidget(m_columns);
        layout->addStretch(1);
    }
}

// Connects the change handlers and builds the first controls. It is kept out of the base
// constructor because rebuildNow() calls build(), and a derived override cannot be reached until
// the derived constructor is running. Call it once per pane, as a second call would connect the
// handlers twice.
void TolmSettingsPane::start()
{
    // followChange() sees every changed key, even one that causes no rebuild. The m_pending test
    // comes after it and folds several changes into one rebuild: three keys written in one turn
    // queue a single call.
    connect(&m_store.defaults(), &UserDefaults::changed, this, [this](const QString &key) {
        followChange(key);
        if (!rebuildsOn(key) || m_pending)
            return;
        // The control that wrote the key may still be running: rebuild on the next turn.
        m_pending = true;
        // Both conditions are tested again when the call runs. Another rebuild may have cleared
        // m_pending by then, or the keyboard may have entered a text control, in which case
        // m_pending stays set and the focus handler below takes over.
        MainQueue::async(this, [this] {
            if (m_pending && !isEditing())
                rebuildNow();
        });
    });
    // A rebuild put off while the writer typed happens once the text control lets go.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        // The signal covers the whole application, so most focus moves stop at this test. The
        // rebuild is queued because focus may go straight to another text control, which the
        // second test catches. If several moves queue calls, the first rebuild clears m_pending
        // and the others do nothing.
        if (m_pending && !isEditing())
            MainQueue::async(this, [this] {
                if (m_pending && !isEditing())
                    rebuildNow();
            });
    });
    rebuildNow();
}

// A key counts when the store has a field for it. Other keys in the same defaults leave the
// controls as they are.
bool TolmSettingsPane::rebuildsOn(const QString &key) const
{
    return TolmSettingsStore::field(key) != nullptr;
}

// True only while the focus widget lies inside the current controls and accepts input method text,
// which is how a text control is told from a button. Replacing the controls then would take the
// field away in the middle of typing. Before the first build m_controls is null and the answer is
// false.
bool TolmSettingsPane::isEditing() const
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && m_controls && m_controls->isAncestorOf(focus) && focus->testAttribute(Qt::WA_InputMethodEnabled);
}

// Makes a full new set of controls, puts it where the old set was and returns the keyboard to the
// matching control. It runs at once, so code called from a control's own signal should queue it.
// The focus place must be taken before the swap, while the old controls still hold the focus.
void TolmSettingsPane::rebuildNow()
{
    // Cleared before building, so a queued rebuild that has been overtaken by this one finds
    // nothing to do, and a change made during build() can queue a new one.
    m_pending = false;
    // The keyboard stays on the control it was on, as it stands in the rebuilt controls.
    const QWidget *focus = QApplication::focusWidget();
    const OrvelKit::ControlPlace focused =
        m_controls && m_controls->isAncestorOf(focus) ? OrvelKit::placeOf(m_controls, focus) : OrvelKit::ControlPlace();
    // The new controls have no parent while build() fills them, so they are not on screen half
    // finished. Adding them to the column's layout below gives them their parent.
    auto *fresh = new QWidget;
    auto *column = new QVBoxLayout(fresh);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    build(column);
    if (m_controls) {
        // replaceWidget() keeps the position in the column but leaves the old widget alive as a
        // child of the columns. It is hidden so that it does not show over the new one, and
        // deleted later because one of its controls may still be handling an event.
        m_columns->column()->replaceWidget(m_controls, fresh);
        m_controls->hide();
        m_controls->deleteLater();
    } else {
        m_columns->column()->addWidget(fresh);
    }
    m_controls = fresh;
    // The place is not valid when the focus was outside these controls, and then the focus is left
    // alone. The lookup can also come back empty, for example when the row that had the keyboard
    // is not built this time.
    if (focused.isValid())
        // After the layout has shown the fresh controls.
        MainQueue::async(fresh, [fresh, focused] {
            QWidget *again = OrvelKit::controlAt(fresh, focused);
            if (again)
                again->setFocus(Qt::OtherFocusReason);
        });
}

namespace {

// Starts with no margins, so nested rows add no space of their own; a caller that needs padding
// sets it afterwards, as the theme tiles do. The layout has no owner until it is given to a widget
// or another layout.
QHBoxLayout *hbox(int spacing)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// For places that accept a widget but not a layout, such as a row's trailing control. The new
// widget takes over the layout and becomes the parent of the widgets in it.
QWidget *inWidget(QLayout *layout)
{
    auto *w = new QWidget;
    w->setLayout(layout);
    return w;
}

// Store and key are captured by value, so the binding still works after build() and its local
// variables are gone. Reading asks the store each time, and writing goes through the store, which
// is what sets off the rebuild.
TolmBinding<QString> stringBinding(const TolmSettingsStore &store, const QString &key)
{
    return {[store, key] { return store.string(key); }, [store, key](const QString &v) { store.setValue(key, v); }};
}

TolmBinding<bool> boolBinding(const TolmSettingsStore &store, const QString &key)
{
    return {[store, key] { return store.boolean(key); }, [store, key](const bool &v) { store.setValue(key, v); }};
}

// The components are fractions from 0 to 1, and leaving out the alpha argument makes the colour
// fully opaque.
QColor opaque(const HighlightColour::RGB &rgb)
{
    return QColor::fromRgbF(float(rgb.red), float(rgb.green), float(rgb.blue));
}

// The Caret group's own disclosure control: a chevron and the title.
class Disclosure : public TolmDrawnButton
{
public:
    // The button only shows whether the group is open. Its checked state drives the description
    // given to assistive technology and the direction of the chevron, while the rows themselves
    // depend on the page's m_caretExpanded. The painter captures nothing and reads the button
    // passed to it, so it draws the state at the time of painting.
    Disclosure(const QString &title, bool open)
    {
        OrvelKit::describeAsDisclosure(this, [this] { return isChecked(); });
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setChecked(open);
        setFont(PlatformFonts::systemFont(13));
        setFixedHint(QSize(200, 22));
        OrvelKit::takeKeyboardFocus(this, 4, Qt::TabFocus);
        setPainter([](QPainter &p, const QRectF &r, const TolmDrawnButton &b) {
            const Appearance a = TolmSettingsColours::of(&b);
            const QPixmap chevron =
                SymbolImage::pixmap(b.isChecked() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                    10, TolmSettingsColours::secondary(a), b.devicePixelRatioF());
            // The chevron is 10 high, so starting 5 above the centre line centres it. The title
            // starts 18 from the left edge to clear it.
            p.drawPixmap(QPointF(r.left(), r.center().y() - 5), chevron);
            p.setFont(b.font());
            p.setPen(TolmSettingsColours::primary(a));
            p.drawText(r.adjusted(18, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, b.text());
        });
    }
};

} // namespace

// The height of 1 is there to select the scrolling layout; the real minimum is set once start()
// has built the page and its hint is known. m_caretExpanded is initialised first because build()
// reads it.
TolmAppearanceTab::TolmAppearanceTab(bool caretExpanded, QWidget *parent)
    : TolmSettingsPane(true, parent, 1), m_caretExpanded(caretExpanded)
{
    setObjectName(QStringLiteral("appearanceTab"));
    start();
    // The page as first built decides the pane's height; an opened Caret group scrolls within it
    // rather than squeezing the rows above.
    if (auto *scroll = findChild<QScrollArea *>(QStringLiteral("paneScroll")))
        scroll->setMinimumHeight(columns()->sizeHint().height());
}

// The open state is not a stored setting, so no change signal follows and the rebuild is made here
// directly. Setting the same value again does nothing and so keeps the existing controls.
void TolmAppearanceTab::setCaretExpanded(bool expanded)
{
    if (m_caretExpanded == expanded)
        return;
    m_caretExpanded = expanded;
    rebuildNow();
}

// Rounds to the nearest whole number, so 17.4 reads "17" and 15.5 reads "16". The range test also
// keeps the conversion to qint64 within what that type can hold.
QString TolmAppearanceTab::sizeText(double storedSize)
{
    const double rounded = std::round(storedSize);
    // Only ladder sizes are ever written; anything that is no whole number shows the default.
    if (!std::isfinite(rounded) || rounded < -1e9 || rounded > 1e9)
        return QStringLiteral("15");
    return QString::number(qint64(rounded));
}

// A direction is available when a step lands somewhere other than the stored size held to 13 to
// 32. Clamping matters for values outside that range: with 40 stored, a step up that gives 32
// equals the clamped 32, so plus is disabled rather than appearing to have somewhere to go.
bool TolmAppearanceTab::canStepSize(double storedSize, int direction)
{
    return TolmType::step(storedSize, direction) != std::clamp(storedSize, 13.0, 32.0);
}

// A stored string that names no measure reads as "Normal". The full case leaves the switch so that
// the final return covers it.
QString TolmAppearanceTab::measureText(const QString &storedMeasure)
{
    switch (TolmMeasure::fromRaw(storedMeasure).value_or(TolmMeasure::normal).value) {
    case TolmMeasure::narrow: return QStringLiteral("Narrow");
    case TolmMeasure::normal: return QStringLiteral("Normal");
    case TolmMeasure::wide: return QStringLiteral("Wide");
    case TolmMeasure::full: break;
    }
    return QStringLiteral("Full");
}

// Moves one place through the list of measures, starting from normal when the stored string is
// unknown. Clamping the index makes a step past either end return the end itself: index 0 with -1
// gives 0.
QString TolmAppearanceTab::steppedMeasure(const QString &storedMeasure, int direction)
{
    const QList<TolmMeasure> all = TolmMeasure::allCases();
    const int index = int(all.indexOf(TolmMeasure::fromRaw(storedMeasure).value_or(TolmMeasure::normal)));
    return all[std::clamp(index + direction, 0, int(all.size()) - 1)].rawValue();
}

// Uses the enumerator's number, while steppedMeasure() uses the position in allCases(). The two
// agree only while those orders match and there are four measures, so a new measure means changing
// the 3 here.
bool TolmAppearanceTab::canStepMeasure(const QString &storedMeasure, int direction)
{
    const int index = int(TolmMeasure::fromRaw(storedMeasure).value_or(TolmMeasure::normal).value);
    return direction < 0 ? index > 0 : index < 3;
}

// Steps by 10 and holds the result to 60 to 1000: 238 goes up to 248, 65 goes down to 60, and 995
// goes up to 1000. A result of 0 or less gives 238 instead, so that test must come before the one
// for 60, which would otherwise catch it.
qint64 TolmAppearanceTab::steppedReadingSpeed(qint64 stored, int direction)
{
    const qint64 result = stored + (direction < 0 ? -10 : 10);
    if (result <= 0)
        return 238;
    if (result <= 60)
        return 60;
    if (result >= 1000)
        return 1000;
    return result;
}

// The limits are those of steppedReadingSpeed(), so a button is disabled once its step would not
// move on. A stored 20 can only go up, to 60, and a stored 1200 can only go down, to 1000.
bool TolmAppearanceTab::canStepReadingSpeed(qint64 stored, int direction)
{
    return direction < 0 ? stored > 60 : stored < 1000;
}

// Reads the settings once and builds the three groups from them. The actions capture the store and
// these values by copy because they run long after this function returns; after a write, the
// rebuild makes new actions from the new values.
void TolmAppearanceTab::build(QVBoxLayout *column)
{
    const TolmSettingsStore store = m_store;
    const TolmTheme theme = TolmTheme::stored(store.defaults());
    const TolmCaret caret = store.caret();
    // An unknown stored name falls back to yellow, so the label and the selected dot still agree.
    const HighlightColour highlight = HighlightColour::fromRaw(store.string(highlightColour)).value_or(HighlightColour::yellow);

    // Page.
    auto *page = new TolmSection(QStringLiteral("Page"), std::nullopt);
    QHBoxLayout *tiles = hbox(10);
    tiles->setContentsMargins(12, 12, 12, 12);
    for (const TolmTheme t : TolmTheme::allCases()) {
        // The key is written with its namespace because the local variable theme hides it here.
        // The caret is captured for the thumbnail, which is drawn later, so a changed caret
        // appears in the tiles through the rebuild.
        auto *tile = new TolmTile(
            t.label(), t == theme, [store, t] { store.setValue(TolmSettingsKeys::theme, t.rawValue()); },
            [t, caret](QPainter &p, const QRectF &r) { tolmPaintThemeThumbnail(p, r, t, caret); });
        tile->setObjectName(t.rawValue());
        tiles->addWidget(tile);
    }
    tiles->addStretch(1);
    page->rows()->addWidget(inWidget(tiles));
    page->rows()->addWidget(new TolmSwitchRow(QStringLiteral("Match system appearance"), QString(),
                                              boolBinding(store, matchSystem), true));
    QHBoxLayout *highlightRow = hbox(10);
    QLabel *highlightName = tolmSettingsLabel(highlight.label(), PlatformFonts::systemFont(12), TolmTextStyle::secondary);
    highlightName->setObjectName(QStringLiteral("highlightLabel"));
    highlightRow->addWidget(highlightName);
    QHBoxLayout *dots = hbox(4);
    for (const HighlightColour h : HighlightColour::allCases()) {
        const std::optional<HighlightColour::RGB> swatch = h.swatch();
        // A highlight without a swatch of its own is shown in the current theme's accent, so its
        // dot changes with the theme.
        auto *dot = new TolmColourDot(swatch ? opaque(*swatch) : theme.palette().accent, h == highlight, h.label(),
                                      [store, h] { store.setValue(highlightColour, h.rawValue()); });
        dot->setObjectName(h.rawValue());
        dots->addWidget(dot);
    }
    highlightRow->addLayout(dots);
    page->rows()->addWidget(new TolmRow(QStringLiteral("Highlight"), std::nullopt, true, 12, inWidget(highlightRow)));
    column->addWidget(page);

    // Typography.
    auto *type = new TolmSection(QStringLiteral("Typography"), std::nullopt);
    const double size = store.number(fontSize);
    // The label is rounded but the steps start from the stored size: with 15.5 stored the row
    // reads 16, and plus steps from 15.5.
    auto *sizeStepper = new TolmStepper(
        QStringLiteral("Type size"), sizeText(size), 44, canStepSize(size, -1), canStepSize(size, 1),
        [store, size] { store.setValue(fontSize, TolmType::step(size, -1)); },
        [store, size] { store.setValue(fontSize, TolmType::step(size, 1)); });
    sizeStepper->setObjectName(QStringLiteral("typeSize"));
    type->rows()->addWidget(new TolmRow(QStringLiteral("Type size"), std::nullopt, false, 12, sizeStepper));
    const QString m = store.string(measure);
    auto *measureStepper = new TolmStepper(
        QStringLiteral("Line width"), measureText(m), 64, canStepMeasure(m, -1), canStepMeasure(m, 1),
        [store, m] { store.setValue(measure, steppedMeasure(m, -1)); },
        [store, m] { store.setValue(measure, steppedMeasure(m, 1)); });
    measureStepper->setObjectName(QStringLiteral("lineWidth"));
    type->rows()->addWidget(new TolmRow(QStringLiteral("Line width"), std::nullopt, true, 12, measureStepper));
    const qint64 speed = store.integer(readingSpeed);
    auto *speedStepper = new TolmStepper(
        QStringLiteral("Reading speed"), QString::number(speed), 52, canStepReadingSpeed(speed, -1),
        canStepReadingSpeed(speed, 1), [store, speed] { store.setValue(readingSpeed, steppedReadingSpeed(speed, -1)); },
        [store, speed] { store.setValue(readingSpeed, steppedReadingSpeed(speed, 1)); });
    speedStepper->setObjectName(QStringLiteral("readingSpeed"));
    type->rows()->addWidget(new TolmRow(QStringLiteral("Reading speed"),
                                        QStringLiteral("Words a minute, for the reading time in the status bar."), true,
                                        12, speedStepper));
    type->rows()->addWidget(new TolmSeparator(12));
    type->rows()->addWidget(tolmSubheader(QStringLiteral("Writing font"), QStringLiteral("While you draft")));
    // The writing and reading fonts are stored under separate keys. Sans and serif are offered in
    // both lists, and choosing one here leaves the reading font as it is.
    auto *writing = new TolmFontTiles({TolmFace::duo, TolmFace::mono, TolmFace::sans, TolmFace::serif},
                                      stringBinding(store, writingFace));
    writing->setObjectName(QStringLiteral("writingFaces"));
    type->rows()->addWidget(writing);
    type->rows()->addWidget(new TolmSeparator(12));
    type->rows()->addWidget(tolmSubheader(QStringLiteral("Reading font"), QStringLiteral("In Read view")));
    auto *reading = new TolmFontTiles({TolmFace::charter, TolmFace::serif, TolmFace::iowan, TolmFace::sans},
                                      stringBinding(store, readingFace));
    reading->setObjectName(QStringLiteral("readingFaces"));
    type->rows()->addWidget(reading);
    column->addWidget(type);

    // Caret.
    auto *caretGroup = new TolmGroup;
    // This layout supplies the 12 at each side for the whole group, which is why the rows added to
    // it below have an inset of 0 where the other groups use 12.
    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(12, 10, 12, 10);
    inner->setSpacing(0);
    auto *disclosure = new Disclosure(QStringLiteral("Caret"), m_caretExpanded);
    disclosure->setObjectName(QStringLiteral("caretDisclosure"));
    // The new state is the opposite of m_caretExpanded, not the button's own checked state. Two
    // presses handled before the queued calls run therefore cancel out.
    connect(disclosure, &QAbstractButton::clicked, this, [this] {
        // Rebuilding deletes the button that was pressed: on the next turn.
        MainQueue::async(this, [this] { setCaretExpanded(!m_caretExpanded); });
    });
    inner->addWidget(disclosure);
    if (m_caretExpanded) {
        QList<TolmSegmented::Option> shapes, weights, blinks;
        for (const auto s : EditorCaretStyle::allShapes())
            shapes.append({EditorCaretStyle::label(s), EditorCaretStyle::rawValue(s)});
        for (const auto w : EditorCaretStyle::allWeights())
            weights.append({EditorCaretStyle::label(w), EditorCaretStyle::rawValue(w)});
        for (const auto b : EditorCaretStyle::allBlinks())
            blinks.append({EditorCaretStyle::label(b), EditorCaretStyle::rawValue(b)});
        auto *shape = new TolmSegmented(QStringLiteral("Caret shape"), shapes, stringBinding(store, caretShape));
        shape->setObjectName(QStringLiteral("caretShape"));
        inner->addWidget(new TolmRow(QStringLiteral("Shape"), std::nullopt, true, 0, shape));
        // Thickness can be changed for every shape but block. Choosing another shape rebuilds the
        // page, which works this out again.
        auto *weight = new TolmSegmented(QStringLiteral("Caret thickness"), weights, stringBinding(store, caretWeight),
                                         caret.shape != EditorCaretStyle::Shape::block);
        weight->setObjectName(QStringLiteral("caretWeight"));
        inner->addWidget(new TolmRow(QStringLiteral("Thickness"), std::nullopt, true, 0, weight));
        auto *blink = new TolmSegmented(QStringLiteral("Caret blink"), blinks, stringBinding(store, caretBlink));
        blink->setObjectName(QStringLiteral("caretBlink"));
        blink->setToolTip(
            QStringLiteral("Smooth fades the caret in and out. With Reduce Motion on, it blinks as the system does."));
        inner->addWidget(new TolmRow(QStringLiteral("Blink"), std::nullopt, true, 0, blink));
        QHBoxLayout *colourRow = hbox(10);
        QLabel *colourName =
            tolmSettingsLabel(caret.colour.label(theme), PlatformFonts::systemFont(12), TolmTextStyle::secondary);
        colourName->setObjectName(QStringLiteral("caretColourLabel"));
        colourRow->addWidget(colourName);
        QHBoxLayout *caretDots = hbox(4);
        // The choices, their labels and their resolved colours all depend on the theme, so
        // changing the theme rebuilds this row as well. If the stored colour is not among the
        // choices, no dot is ringed, though the label still names it.
        for (const TolmCaret::Colour k : TolmCaret::Colour::choices(theme)) {
            auto *dot = new TolmColourDot(k.resolve(theme), caret.colour == k, k.label(theme),
                                          [store, k] { store.setValue(caretColour, k.rawValue()); });
            dot->setObjectName(k.rawValue());
            caretDots->addWidget(dot);
        }
        colourRow->addLayout(caretDots);
        auto *colours = inWidget(colourRow);
        colours->setObjectName(QStringLiteral("caretColours"));
        inner->addWidget(new TolmRow(QStringLiteral("Colour"), std::nullopt, true, 0, colours));
    }
    caretGroup->rows()->addLayout(inner);
    column->addWidget(caretGroup);
}

TolmWritingTab::TolmWritingTab(QWidget *parent) : TolmSettingsPane(true, parent)
{
    setObjectName(QStringLiteral("writingTab"));
    start();
}

void TolmWritingTab::build(QVBoxLayout *column)
{
    const TolmSettingsStore store = m_store;
    struct Switch
    {
        // The titles and details are plain pointers that must stay valid until section() has
        // turned them into QStrings.
        const char *title;
        const char *detail;
        QString key;
    };
    // Adds the switches in order, with a divider above each but the first, so three rows get two
    // lines between them. The setting's key also serves as the row's object name, so renaming a
    // key changes both.
    auto section = [&](TolmGroup *group, std::initializer_list<Switch> rows) {
        bool first = true;
        for (const Switch &s : rows) {
            auto *row = new TolmSwitchRow(QString::fromUtf8(s.title), QString::fromUtf8(s.detail),
                                          boolBinding(store, s.key), !first);
            row->setObjectName(s.key);
            group->rows()->addWidget(row);
            first = false;
        }
    };
    auto *writing = new TolmSection(QStringLiteral("While you write"), std::nullopt);
    section(writing->group(),
            {{"Dim other sentences", "Dim everything except the sentence you are writing.", focusMode},
             {"Typewriter scrolling", "Keep the current line fixed in the middle of the window.", typewriterMode},
             {"Fade chrome while typing",
              "Title bar and word count fade out, and return when you move the pointer.", fadeChrome}});
    auto *focus = new TolmGroup;
    section(focus, {{"Dim in Focus", "Dim the other sentences while in Focus.", focusDim},
                    {"Typewriter in Focus", "Keep the line in the middle while in Focus.", focusTypewriter}});
    // The Focus group sits 6 closer to the section above it than the column's spacing.
    auto *pair = new QVBoxLayout;
    // rebuildNow() gives the column a spacing of 16, so the gap here is 10.
    pair->setSpacing(column->spacing() - 6);
    pair->addWidget(writing);
    pair->addWidget(focus);
    column->addLayout(pair);
    auto *editor = new TolmSection(QStringLiteral("Editor"), std::nullopt);
    // NativeText writes the shortcut in the platform's own form. This is only text for the row and
    // does not register the shortcut.
    const QString syntaxDetail =
        QStringLiteral("Every mark stays visible, styled, for writers who would rather see the Markdown. %1.")
            .arg(QKeySequence(QStringLiteral("Ctrl+Alt+E")).toString(QKeySequence::NativeText));
    // Holds the bytes that the row's detail points to, so it must live until section() returns.
    // UTF-8 matches the decoding done there, and the native shortcut text may hold characters
    // outside ASCII.
    const QByteArray syntax = syntaxDetail.toUtf8();
    section(editor->group(),
            {{"Smart quotes and dashes",
              "Curly quotes, apostrophes and typographic dashes as you type. Existing source is never rewritten.",
              smartPunctuation},
             {"Formatting bar", "Bold, italic, headings and links below the page.", formatBar},
             {"Show Markdown syntax in Write", syntax.constData(), showMarkdownSyntax},
             {"Line numbers in Source view", "Only shown when editing raw Markdown.", lineNumbers},
             {"Pair marks and brackets as you type",
              "Typing *, _, a backtick, brackets or a quote writes the closing one too. Type the closer to step over "
              "it; Backspace takes an empty pair away.",
              autoPair}});
    column->addWidget(editor);
}

TolmGeneralTab::TolmGeneralTab(QWidget *parent) : TolmSettingsPane(false, parent)
{
    setObjectName(QStringLiteral("generalTab"));
    start();
}

// Returns the text as one word for a POSIX-style shell. Text made only of the listed characters is
// left as it is; anything else, such as a space, $ or ~, is put in single quotes.
QString TolmGeneralTab::shellWord(const QString &text)
{
    static const QString safe = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./+:,@%");
    // all_of is true for an empty range, so empty text is tested separately. It has to become ''
    // because a bare empty word would vanish from the command line.
    if (!text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return safe.contains(c); }))
        return text;
    QString quoted = text;
    // A single quote cannot appear inside single quotes, so each one closes the quoting, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The alias needs quoting twice because the shell reads its text once when defining it and again
// when running it. For /opt/my app/tolm the open line starts with '/opt/my app/tolm', and the
// alias line is alias tolm=''\''/opt/my app/tolm'\'''. A path that needs no quoting gives simply
// alias tolm='/usr/bin/tolm'.
TolmGeneralTab::CommandLines TolmGeneralTab::commandLines(const QString &executablePath)
{
    const QString program = shellWord(executablePath);
    // The alias's value is itself a shell word holding the quoted program.
    QString value = program;
    value.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return {program + QStringLiteral(" README.md"), QStringLiteral("alias tolm='") + value + QLatin1Char('\'')};
}

void TolmGeneralTab::build(QVBoxLayout *column)
{
    const TolmSettingsStore store = m_store;
    auto *documents = new TolmSection(QStringLiteral("New documents"), std::nullopt);
    // The second string of each option is what gets stored, so changing one would leave values
    // saved earlier with no segment selected. The titles can be reworded freely.
    auto *format = new TolmSegmented(QString(),
                                     {{QStringLiteral("Markdown (.md)"), QStringLiteral("markdown")},
                                      {QStringLiteral("Plain text (.txt)"), QStringLiteral("text")}},
                                     stringBinding(store, saveFormat));
    format->setObjectName(QStringLiteral("saveFormat"));
    documents->rows()->addWidget(new TolmRow(QStringLiteral("Default format"),
                                             QStringLiteral("Existing files keep their format."), false, 12, format));
    column->addWidget(documents);

    auto *keyboard = new TolmSection(QStringLiteral("Keyboard"), std::nullopt);
    auto *vim = new TolmSwitchRow(
        QStringLiteral("Vim key bindings"),
        QStringLiteral("Normal, insert and visual modes: h j k l w b e, d c y, dd yy p, u, dot to repeat. Escape "
                       "leaves insert. The mode shows in the status bar. This computer's shortcuts keep working."),
        boolBinding(store, vimKeys), false);
    vim->setObjectName(vimKeys);
    keyboard->rows()->addWidget(vim);
    column->addWidget(keyboard);

    auto *launchSection = new TolmSection(QStringLiteral("When no document is open"), std::nullopt);
    auto *launchPicker = new TolmSegmented(QString(),
                                           {{QStringLiteral("Show the welcome screen"), QStringLiteral("welcome")},
                                            {QStringLiteral("Start a new document"), QStringLiteral("newDocument")},
                                            {QStringLiteral("Ask for a file"), QStringLiteral("openPanel")}},
                                           stringBinding(store, launch), true, TolmSegmented::Style::radio);
    launchPicker->setObjectName(QStringLiteral("launch"));
    // The radio column is placed in the group without a TolmRow, so its padding of 12 has to come
    // from this layout.
    auto *padded = new QVBoxLayout;
    padded->setContentsMargins(12, 12, 12, 12);
    padded->addWidget(launchPicker);
    launchSection->rows()->addLayout(padded);
    column->addWidget(launchSection);

    auto *commands = new TolmSection(QStringLiteral("Command line"), std::nullopt);
    // Uses the path of the running program, so both lines start this very executable and do not
    // depend on the shell's search path.
    const CommandLines lines = commandLines(QCoreApplication::applicationFilePath());
    auto *openRow = new TolmCommandRow(QStringLiteral("Open a file in Tolm"), std::nullopt, lines.open, false);
    openRow->setObjectName(QStringLiteral("openCommand"));
    commands->rows()->addWidget(openRow);
    auto *aliasRow = new TolmCommandRow(QStringLiteral("Add a tolm command"),
                                        QStringLiteral("Paste into ~/.bashrc, then: tolm notes.md"), lines.alias, true);
    aliasRow->setObjectName(QStringLiteral("aliasCommand"));
    commands->rows()->addWidget(aliasRow);
    column->addWidget(commands);
}
