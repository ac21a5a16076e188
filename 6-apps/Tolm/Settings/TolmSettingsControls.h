#pragma once
#include "Tolm/Controls/TolmBinding.h"
#include "Tolm/Preferences/TolmCaret.h"
#include "Tolm/Preferences/TolmCaretMark.h"
#include "Tolm/Preferences/TolmFace.h"
#include "Tolm/Preferences/TolmTheme.h"
#include "Themes/Appearance.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class TolmSwitch;

// The settings window's colours for one appearance.
namespace TolmSettingsColours {
QColor neutral(Appearance appearance);
QColor groupFill(Appearance appearance);
QColor groupEdge(Appearance appearance);
// Text in the primary, secondary and tertiary styles, and the accent of controls.
QColor primary(Appearance appearance);
QColor secondary(Appearance appearance);
QColor tertiary(Appearance appearance);
QColor accent(Appearance appearance);
// The appearance `widget` is drawn in.
Appearance of(const QWidget *widget);
} // namespace TolmSettingsColours

// A text label in a size and style of the settings window.
enum class TolmTextStyle { primary, secondary, tertiary };
QLabel *tolmSettingsLabel(const QString &text, const QFont &font, TolmTextStyle style, QWidget *parent = nullptr);
// Changes the style of a label made by tolmSettingsLabel.
void tolmSetLabelStyle(QLabel *label, TolmTextStyle style);

// A rounded group of rows.
class TolmGroup : public QWidget
{
    Q_OBJECT
public:
    explicit TolmGroup(QWidget *parent = nullptr);
    QVBoxLayout *rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_rows = nullptr;
};

// A titled group: heading row (title, optional note at the right) over a TolmGroup.
class TolmSection : public QWidget
{
    Q_OBJECT
public:
    TolmSection(const QString &title, const std::optional<QString> &note, QWidget *parent = nullptr);
    TolmGroup *group() const { return m_group; }
    QVBoxLayout *rows() const;

private:
    TolmGroup *m_group = nullptr;
};

// A thin line with `inset` left and right.
class TolmSeparator : public QWidget
{
    Q_OBJECT
public:
    explicit TolmSeparator(double inset, QWidget *parent = nullptr);
    double inset() const { return m_inset; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_inset;
};

QWidget *tolmSubheader(const QString &title, const std::optional<QString> &note);

// A row: title (and note under it) at the left, a control at the right; a separator above it when
// `divider` is set.
class TolmRow : public QWidget
{
    Q_OBJECT
public:
    TolmRow(const QString &title, const std::optional<QString> &note, bool divider, double inset, QWidget *trailing,
            QWidget *parent = nullptr);
    QWidget *trailing() const { return m_trailing; }
    bool hasDivider() const { return m_divider; }

private:
    QWidget *m_trailing;
    bool m_divider;
};

// A row with a title, a detail line and a switch bound to a setting.
class TolmSwitchRow : public TolmRow
{
    Q_OBJECT
public:
    TolmSwitchRow(const QString &title, const QString &detail, TolmBinding<bool> isOn, bool divider,
                  bool enabled = true, QWidget *parent = nullptr);
    TolmSwitch *toggle() const;
};

// A row showing a shell line with a Copy button that reads "Copied" for 1.5 s after a press.
class TolmCommandRow : public QWidget
{
    Q_OBJECT
public:
    static inline int copiedMilliseconds = 1500; // tests change it rather than wait


    TolmCommandRow(const QString &title, const std::optional<QString> &note, const QString &command, bool divider,
                   QWidget *parent = nullptr);
    QString command() const { return m_command; }
    bool copied() const { return m_copied; }
    QAbstractButton *button() const { return m_button; }
    // Clears the clipboard, puts the command on it as plain text, and reads "Copied" for 1.5 s.
    void copy();

private:
    void setCopied(bool copied);

    QString m_command;
    bool m_copied = false;
    QAbstractButton *m_button = nullptr;
};

// A value with minus and plus buttons; a direction that cannot be taken is disabled. The keyboard
// stops on the stepper once and steps it with Up and Down; assistive technology sees a spin box
// named by the label, with the value as its value.
class TolmStepper : public QWidget
{
    Q_OBJECT
public:
    TolmStepper(const QString &label, const QString &value, double minWidth, bool canDecrease, bool canIncrease,
                std::function<void()> decrease, std::function<void()> increase, QWidget *parent = nullptr);
    QString value() const;
    QAbstractButton *decreaseButton() const { return m_decrease; }
    QAbstractButton *increaseButton() const { return m_increase; }
    // What a click on a button does, when that direction can be taken.
    void step(bool up);

private:
    QLabel *m_value = nullptr;
    QAbstractButton *m_decrease = nullptr;
    QAbstractButton *m_increase = nullptr;
    std::function<void()> m_decreaseAction;
    std::function<void()> m_increaseAction;
};

// A choosable picture 54 wide: a 40 × 40 rounded picture over its label, ringed in the accent
// when selected.
class TolmTile : public QAbstractButton
{
    Q_OBJECT
public:
    using Content = std::function<void(QPainter &painter, const QRectF &bounds)>;
    TolmTile(const QString &label, bool selected, std::function<void()> action, Content content,
             QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected;
    Content m_content;
};

// The picture of a page theme inside a tile: page colour, two ink bars and the caret mark.
void tolmPaintThemeThumbnail(QPainter &painter, const QRectF &bounds, TolmTheme theme, const TolmCaret &caret);

// Tiles showing "Aa" in each face; the one whose stored name is the selection is selected.
class TolmFontTiles : public QWidget
{
    Q_OBJECT
public:
    TolmFontTiles(const QList<TolmFace> &faces, TolmBinding<QString> selection, QWidget *parent = nullptr);
    static QString label(TolmFace face);
    QList<TolmTile *> tiles() const { return m_tiles; }

private:
    QList<TolmTile *> m_tiles;
};

// An 18-point colour dot with a ring in the accent when selected (the same outer size either way).
class TolmColourDot : public QAbstractButton
{
    Q_OBJECT
public:
    TolmColourDot(const QColor &colour, bool selected, const QString &help, std::function<void()> action,
                  QWidget *parent = nullptr);
    QColor colour() const { return m_colour; }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
    bool m_selected;
};

// A drawn picker bound to a stored string, as segments in a row or as a column of radio buttons;
// a stored string that is no option's tag selects nothing.
class TolmSegmented : public QWidget
{
    Q_OBJECT
public:
    struct Option
    {
        QString title;
        QString tag;
    };
    enum class Style { segmented, radio };
    TolmSegmented(const QString &label, const QList<Option> &options, TolmBinding<QString> selection,
                  bool enabled = true, Style style = Style::segmented, QWidget *parent = nullptr);
    QList<QAbstractButton *> segments() const { return m_segments; }
    // The index of the selected segment, none when the stored string is no tag.
    std::optional<int> selectedIndex() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeTabStop();

    QList<Option> m_options;
    TolmBinding<QString> m_selection;
    QList<QAbstractButton *> m_segments;
};
