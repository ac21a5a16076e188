#pragma once
#include "InterfaceKit/Shared/Binding.h"
#include "InterfaceKit/Shared/ToolbarControls.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>

#include <optional>

namespace OrvelKit {

class ToolbarSwatchIcon;

// Chooses the highlight colour of text, as a split button (apply | chevron) or as one toolbar
// button; both open a popover of eight presets, "Custom Colour…", "No Highlight" and, on the
// toolbar, the last colour applied. The host owns the colour (absent: no highlight) and hears of
// every pick; the picker remembers only its last preset and whether its popover is open.
class HighlightColorPicker : public QWidget {
public:
    struct Preset {
        QString name;
        QColor color;
    };
    struct Strings {
        QStringList colourNames;
        QString customColour;
        QString noHighlight;
        QString lastUsed;
        friend bool operator==(const Strings &, const Strings &) = default;
    };

    static const QList<Preset> &presetColors();
    // The picker's texts, shared by every picker and read each time a popover is built.
    static Strings &strings();
    // The toolbar glyph's tint when there is no colour at all.
    static QColor toolbarDefault();
    // Whether `candidate` is the current colour: red, green and blue each within 0.05 in sRGB
    // (alpha ignored). Nothing matches an absent or invalid colour.
    static bool colorMatches(const std::optional<QColor> &current, const QColor &candidate);
    // The preset's name as shown: the host's name at that position, else the table's.
    static QString shownName(int index);

    HighlightColorPicker(Binding<std::optional<QColor>> color, HighlightColorPickerOptions options = {},
                         QWidget *parent = nullptr);
    ~HighlightColorPicker() override;

    std::optional<QColor> color() const;
    const HighlightColorPickerOptions &options() const { return m_options; }
    bool showPopover() const { return m_state.showPopover; }
    void setShowPopover(bool show);
    std::optional<QColor> lastAppliedColor() const { return m_state.lastAppliedColor; }
    // The toolbar glyph's bar colour: the current colour, else the last applied, else the default.
    QColor toolbarTint() const;
    // The bordered face's swatch: the current colour, the last applied one at 40 % opacity, or
    // absent for the dashed empty outline.
    std::optional<QColor> swatchFill() const;

    // The actions behind the controls.
    void apply();
    void pickPreset(int index);
    void pickLastUsed();
    void requestCustomColour();
    void removeHighlight();

    // The host's colour changed: redraws the faces and the open popover's marks.
    void refresh();

    // The controls, for hosts that place or inspect them; the bordered face's are null on the
    // toolbar face and the other way round.
    QAbstractButton *applyButton() const { return m_applyButton; }
    QAbstractButton *chevronButton() const { return m_chevronButton; }
    QAbstractButton *toolbarButton() const { return m_toolbarButton; }
    ToolbarSwatchIcon *toolbarIcon() const { return m_toolbarIcon; }
    // The popover while it is shown.
    QFrame *popover() const { return m_popover; }

private:
    void presentPopover();
    void dismissPopover();
    void changed(const std::optional<QColor> &colour);

    Binding<std::optional<QColor>> m_color;
    HighlightColorPickerOptions m_options;
    HighlightColorPickerState m_state;
    QAbstractButton *m_applyButton = nullptr;
    QAbstractButton *m_chevronButton = nullptr;
    QAbstractButton *m_toolbarButton = nullptr;
    ToolbarSwatchIcon *m_toolbarIcon = nullptr;
    QPointer<QFrame> m_popover;
};

// One preset of the popover's grid: a colour disc, with a check mark when it is the current
// colour.
class HighlightPresetCell : public QAbstractButton {
public:
    // The popover's grid is this many cells wide.
    static constexpr int columns = 4;

    HighlightPresetCell(int index, QWidget *parent);
    int index() const { return m_index; }
    // "checkmark.circle.fill" when selected, else "circle.fill".
    QString symbolName() const;
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *) override;
    // The arrows move through the grid, from a row's end to the next row's start and round.
    void keyPressEvent(QKeyEvent *event) override;
    // Its mark shows whether it matches the host's colour; a click does not toggle it.
    void nextCheckState() override {}

private:
    int m_index;
};

}
