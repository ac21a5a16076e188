/*
 * Declares plain values that toolbar controls start from: choices, option bundles with their
 * defaults, and small records of state. Nothing here draws or computes. The callbacks are
 * std::function members that stay empty until the caller sets them, and calling an empty one
 * throws, so test each before use. Where a member is optional, absent is a state of its own and
 * not the same as zero or an empty list.
 */
#pragma once
#include "Themes/Appearance.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

// The kit's toolbar and window controls as they start: composer, buttons, pickers, colour
// controls and the window accessor. Named inside the kit's namespace, apart from the
// application's own pickers.
namespace OrvelKit {

enum class ToolbarComposerRegion { content, card };
enum class ToolbarPopUpChrome { bordered, toolbar };
enum class ZoomFit { none, width, page };

// The bounds have no defaults, so a bare declaration leaves them unset while braces give 0 to 0.
// Equality is exact, with no tolerance for rounding.
struct ClosedRange {
    double lower, upper;
    friend bool operator==(const ClosedRange &, const ClosedRange &) = default;
};

struct ToolbarCompositionSpec {
    QStringList centre;
    QList<QStringList> segments;
    std::optional<std::pair<QString, QString>> fixedGapPair;
    double minimumGap = 8;
    friend bool operator==(const ToolbarCompositionSpec &, const ToolbarCompositionSpec &) = default;
};

struct ToolbarCompositionState {
    // Compared member by member, so a difference in the last bit of one double already makes two
    // readings unequal.
    struct Reading {
        std::optional<ClosedRange> centre;
        QList<ClosedRange> segments;
        std::optional<ClosedRange> content;
        std::optional<ClosedRange> card;
        double leadingLimit = 0;
        std::optional<double> fixedGap;
        bool overflowing = false;
        friend bool operator==(const Reading &, const Reading &) = default;
    };
    // The width has no default and must be given on creation; the spacer may be absent.
    struct LiveBase {
        double width;
        std::optional<double> spacer;
    };
    std::optional<double> centreSpacer;
    int pending = 0;
    int passes = 0;
    std::optional<double> ceiling;
    std::optional<LiveBase> liveBase;
    bool liveDroppedToFlexible = false;
    // Turns null by itself when the window is destroyed, so test it before use.
    QPointer<QWidget> registeredWindow;
};

struct TbHoverButtonState {
    bool isActive = false;
    bool isHovering = false;
};

struct TbTextButtonState {
    bool isHovering = false;
};

struct ZoomControlRange {
    double minZoom = 0.25;
    double maxZoom = 4;
};

struct ZoomMenuOptions {
    std::function<bool()> twoPages; // absent: no two-page choice
    std::function<ZoomFit()> fit;   // absent: no fit choices
    std::function<void(bool)> setTwoPages;
    std::function<void(ZoomFit)> setFit;
};

struct ParagraphStylePickerOptions {
    std::optional<double> width = 110;
    ToolbarPopUpChrome chrome = ToolbarPopUpChrome::bordered;
    QStringList documentStyles;
    QString documentStylesHeader = QStringLiteral("In This Document");
    // Absent differs from an empty list: the first gives no order, the second an order with
    // nothing in it.
    std::optional<QStringList> builtInOrder;
    bool titleInStyle = false;
};

struct SystemFontPickerOptions {
    std::optional<double> width = 160;
    ToolbarPopUpChrome chrome = ToolbarPopUpChrome::bordered;
    bool titleInItsFace = false;
};

struct FontVariantPickerOptions {
    std::function<void(const QString &)> onVariantChange;
    std::optional<double> width = 100;
    ToolbarPopUpChrome chrome = ToolbarPopUpChrome::bordered;
};

struct FontSizePickerOptions {
    std::function<void(double)> onSizeChange;
    double width = 60;
};

struct NativeColorWellOptions {
    std::function<void(const QColor &)> onColorChange;
    double width = 32;
    double height = 22;
};

struct HighlightColorPickerOptions {
    // Takes an optional colour, so a handler must cope with none as well as with a colour.
    std::function<void(const std::optional<QColor> &)> onColorChange;
    std::function<void()> onCustomColourRequested;
    QString applyHelp = QStringLiteral("Apply Highlight");
    QString chooseHelp = QStringLiteral("Choose Highlight Color");
    ToolbarPopUpChrome chrome = ToolbarPopUpChrome::bordered;
    QString removeTitle = QStringLiteral("Remove Highlight");
};

struct HighlightColorPickerState {
    bool showPopover = false;
    std::optional<QColor> lastAppliedColor;
};

struct ToolbarColorButtonOptions {
    std::optional<QColor> displayColor;
    std::function<void(const QColor &)> onColorChange;
    std::function<void()> onOpenPicker;
};

struct WindowAccessorOptions {
    // Absent means no override was asked for; a transparent colour would still count as one.
    std::optional<QColor> overrideBackgroundColor;
    std::optional<Appearance> overrideAppearance;
    std::function<void(QWidget *)> onWindowAvailable;
    bool titleVisible = true;
    std::optional<double> trafficLightCenterFromTop;
    bool dimsTrafficLights = false;
};

}
