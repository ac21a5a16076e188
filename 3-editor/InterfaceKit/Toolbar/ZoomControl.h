#pragma once
#include "InterfaceKit/Shared/Binding.h"
#include "InterfaceKit/Shared/ToolbarControls.h"

#include <QToolButton>
#include <QWidget>

#include <array>
#include <optional>

class QLabel;
class QMenu;
class QSlider;

namespace OrvelKit {

namespace ZoomFits {
QString rawValue(ZoomFit fit);
std::optional<ZoomFit> fromRaw(QStringView raw); // exact, case-sensitive
const QList<ZoomFit> &allCases();
}

// A compact zoom slider with a percentage read-out. The host owns the zoom factor (1 is 100 %);
// the slider writes it while dragged, continuously over the range.
class ZoomControl : public QWidget {
    Q_OBJECT
public:
    static constexpr double sliderWidth = 80;
    static constexpr double readoutWidth = 36;
    static constexpr double spacing = 4;
    static constexpr double readoutPointSize = 11;

    ZoomControl(Binding<double> zoom, ZoomControlRange range = {}, QWidget *parent = nullptr);

    // Page Up and Down move this many of the arrows' steps.
    static constexpr int pageSteps = 3;
    // The zoom an arrow key moves to: the next of the menu's zoom steps (the range's ends
    // included) above or below `zoom`; by a page, pageSteps of them.
    static double keyStep(double zoom, int direction, bool page, ZoomControlRange range);

    // zoom × 100 with its fraction dropped, then "%": 0.125 reads "12%".
    static QString readout(double zoom);

    const ZoomControlRange range;
    QSlider *slider() const { return m_slider; }
    QLabel *readoutLabel() const { return m_readout; }
    // Follows the host's zoom factor (a change from elsewhere) without writing it back.
    void refresh();

private:
    Binding<double> m_zoom;
    QSlider *m_slider;
    QLabel *m_readout;
};

// A borderless pull-down that shows the zoom as a percentage and offers one or two pages, the
// presets within `range` and the two fit modes. It records choices in the host's bindings; the
// host computes a fitted factor itself and writes it into the zoom.
class ZoomMenu : public QToolButton {
    Q_OBJECT
public:
    struct Labels {
        QString onePage, twoPages, fitWidth, fitPage;
        friend bool operator==(const Labels &, const Labels &) = default;
    };
    static constexpr std::array<double, 9> presets{0.25, 0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4};
    static constexpr double titlePointSize = 11; // the small control size

    // Whether the preset's item shows on: the zoom within 0.001 of it and no fit mode.
    static bool ticks(double preset, double zoom, ZoomFit fit);
    // zoom × 100 rounded, halves away from zero, then "%": 0.125 reads "13%".
    static QString percent(double zoom);

    ZoomMenu(Binding<double> zoom, ClosedRange range, const QString &accessibilityName, ZoomMenuOptions options,
             Labels labels, QWidget *parent = nullptr);

    const ClosedRange range;
    const Labels labels;
    QString title() const;
    // Builds the items from the bindings as they are now; done each time the menu opens.
    void prepareMenu();
    // Follows the host's zoom factor: title and accessibility value.
    void refresh();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool hasTwoPages() const { return m_options.twoPages && m_options.setTwoPages; }
    bool hasFit() const { return m_options.fit && m_options.setFit; }

    Binding<double> m_zoom;
    ZoomMenuOptions m_options;
    QMenu *m_menu;
};

}
