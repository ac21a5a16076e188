#pragma once
#include "InterfaceKit/Shared/Binding.h"
#include "InterfaceKit/Shared/ToolbarControls.h"

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

namespace OrvelKit {

class FittedPopUpButton;

// A toolbar pop-up of given sizes with the toolbar face. It shows the current size even when
// that size is not offered, and reports a choice through the callback; the host passes the
// new size back in.
class ToolbarFontSizePopUp : public QWidget {
public:
    struct Values {
        double size = 12;
        QList<double> sizes;
        QString accessibilityName;
        std::function<void(double)> onChange;
    };

    explicit ToolbarFontSizePopUp(Values values, QWidget *parent = nullptr);
    // A redraw with the host's newer values, the callback included.
    void refresh(Values values);

    // A size's title: a whole number without a decimal point, else the shortest "%g" form (10.5).
    static QString title(double size);

    FittedPopUpButton *button() const { return m_button; }
    QSize sizeHint() const override;

private:
    void fill();

    FittedPopUpButton *m_button;
    Values m_values;
};

// The box's text field: while the box is not being edited it draws its text centred, with no
// background, bezel or selection; while editing it is an ordinary field on no background.
class TransparentComboBoxCell : public QLineEdit {
public:
    explicit TransparentComboBoxCell(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// An editable combo box whose text is drawn centred with no background.
class FontSizeComboBox : public QComboBox {
public:
    explicit FontSizeComboBox(QWidget *parent = nullptr);

private:
    void installTransparentCell();
};

// A font-size box: thirteen standard sizes in its list, any size from 1 to 999 points typed,
// typed sizes rounded to half points. Writes the host's binding and reports through the callback.
class FontSizePicker : public QWidget {
public:
    static constexpr std::array<double, 13> standardSizes{9, 10, 11, 12, 13, 14, 18, 24, 36, 48, 64, 72, 96};

    // The binding, the callback and the width are taken once.
    FontSizePicker(Binding<double> fontSize, const FontSizePickerOptions &options = {}, QWidget *parent = nullptr);

    // A redraw: shows the bound size unless the box is being edited.
    void refresh();

    FontSizeComboBox *box() const { return m_box; }

    // A typed size: the whole text (white space around it aside) a plain decimal number from 1
    // to 999, rounded to the nearest half point; absent otherwise.
    static std::optional<double> typedSize(const QString &text);

private:
    bool isEditing() const;
    void applyValue();
    void commitSize(double size);
    void showSize(double size);

    FontSizeComboBox *m_box;
    const Binding<double> m_fontSize;
    const std::function<void(double)> m_onSizeChange;
    bool m_isUpdating = false;
};

}
