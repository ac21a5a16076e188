/*
 * Shows the pop-up faces in a light strip, a dark strip and a mock of the toolbar's text group.
 * popUp builds each button and wires it to the page's one echo label; strip and textGroup arrange
 * those buttons, and the page function stacks the results above the echo. The text group is spaced
 * by the toolbar's metrics times the page scale, so it can be compared with the figures printed
 * beside it.
 */
#include "KitGallery.h"

#include "Themes/Appearance.h"
#include "InterfaceKit/Pickers/ToolbarPopUpChrome.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>

#include <cmath>

namespace {

using namespace OrvelKit;

FittedPopUpButton *popUp(ToolbarPopUpChrome chrome, const QStringList &items, const QString &selected, QLabel *echo,
                         QWidget *parent)
{
    auto *button = new FittedPopUpButton(parent);
    button->setAccessibleName(QStringLiteral("Choice"));
    apply(chrome, button);
    for (const QString &item : items)
        PopUpItems::add(button, item);
    PopUpItems::select(button, selected);
    // activated fires for a user's choice and not for a selection made in code, so the select call
    // above leaves the echo at its dash.
    QObject::connect(button, &QComboBox::activated, button, [button, echo] {
        echo->setText(QStringLiteral("chose: %1").arg(PopUpItems::selectedTitle(button)));
        // The new title may need another width, so the layout is told to ask for the size hint
        // again.
        button->updateGeometry();
    });
    return button;
}

// One strip of pop-ups in one appearance.
QWidget *strip(Appearance appearance, QLabel *echo, QWidget *parent)
{
    auto *row = new QWidget(parent);
    // The appearance is set on the row and not on the window, which lets a light and a dark strip
    // stand in one window.
    AppearanceScope::setExplicitAppearance(row, appearance);
    // A plain child widget does not paint its Window colour by itself; without this the palette
    // set below would not show.
    row->setAutoFillBackground(true);
    QPalette palette = row->palette();
    palette.setColor(QPalette::Window, appearance == Appearance::dark ? QColor(30, 30, 30) : QColor(245, 245, 247));
    row->setPalette(palette);
    auto *layout = new QHBoxLayout(row);
    const QStringList sizes{QStringLiteral("9"), QStringLiteral("12"), QStringLiteral("144")};
    layout->addWidget(popUp(ToolbarPopUpChrome::toolbar, {QStringLiteral("Body"), QStringLiteral("Heading 1")},
                            QStringLiteral("Body"), echo, row));
    layout->addWidget(popUp(ToolbarPopUpChrome::toolbar, sizes, QStringLiteral("12"), echo, row));
    auto *disabled = popUp(ToolbarPopUpChrome::toolbar, {QStringLiteral("Disabled")}, QStringLiteral("Disabled"), echo, row);
    disabled->setEnabled(false);
    layout->addWidget(disabled);
    layout->addWidget(popUp(ToolbarPopUpChrome::toolbar, {QStringLiteral("None")}, QString(), echo, row));
    layout->addSpacing(16);
    layout->addWidget(popUp(ToolbarPopUpChrome::bordered, {QStringLiteral("Bordered"), QStringLiteral("Longer title")},
                            QStringLiteral("Bordered"), echo, row));
    layout->addStretch(1);
    return row;
}

// The toolbar's text group (style, font and size pop-ups) spaced by its metrics, with its rule.
class TextGroupRule : public QWidget {
public:
    explicit TextGroupRule(QWidget *parent) : QWidget(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The rule starts a quarter of the way down and runs for half the height: in a group 40
        // high it covers y 10 to 30. It stays one pixel wide at any scale.
        painter.fillRect(QRect(0, height() / 4, 1, height() / 2), QColor(0, 0, 0, 60));
    }
};

QWidget *textGroup(QLabel *echo, double scale, QWidget *parent)
{
    using namespace ToolbarTextGroupMetrics;
    auto *group = new QWidget(parent);
    auto *layout = new QHBoxLayout(group);
    layout->setContentsMargins(int(std::lround(leadingInset * scale)), 0, int(std::lround(trailingInset * scale)), 0);
    // With no spacing from the layout, the gaps are just the ones added by hand below, and the
    // font and size pop-ups get none.
    layout->setSpacing(0);
    layout->addWidget(popUp(ToolbarPopUpChrome::toolbar, {QStringLiteral("Body"), QStringLiteral("Heading 1")},
                            QStringLiteral("Body"), echo, group));
    layout->addSpacing(int(std::lround(ruleLeading * scale)));
    layout->addWidget(new TextGroupRule(group));
    layout->addSpacing(int(std::lround(ruleTrailing * scale)));
    layout->addWidget(popUp(ToolbarPopUpChrome::toolbar, {QStringLiteral("Serif"), QStringLiteral("Sans")},
                            QStringLiteral("Serif"), echo, group));
    // The platform's size pop-up is pulled towards the font pop-up over its own inner padding;
    // the drawn faces here carry none, so the two only touch, and the pull is named below.
    layout->addWidget(popUp(ToolbarPopUpChrome::toolbar, {QStringLiteral("12"), QStringLiteral("15")},
                            QStringLiteral("15"), echo, group));
    // Rounded to the nearest pixel, where a plain cast would cut down: at scale 1.1 the gap is
    // 17.6, so 18 and not 17.
    layout->addSpacing(int(std::lround(16 * scale)));
    // The figures are the metrics as defined, before scaling, so at scale 2 the gaps on screen are
    // twice what the text says.
    layout->addWidget(KitGallery::plainLabel(
        QStringLiteral("text group: inset %1, rule %2 | %3, size pull %4, trailing %5")
            .arg(leadingInset)
            .arg(ruleLeading)
            .arg(ruleTrailing)
            .arg(sizeLeadingPull)
            .arg(trailingInset)));
    layout->addStretch(1);
    return group;
}

int popUpChromePage(double scale)
{
    KitGallery::Page page = KitGallery::makePage(QStringLiteral("Pop-up chrome"), scale);
    // Indexes 0 to 2 keep the three rows in this order above the frame's stretch and echo.
    page.layout->insertWidget(0, strip(Appearance::light, page.echo, page.window));
    page.layout->insertWidget(1, strip(Appearance::dark, page.echo, page.window));
    page.layout->insertWidget(2, textGroup(page.echo, scale, page.window));
    // The cast drops fractions: scale 1.25 gives 650 by 237.
    page.window->resize(int(520 * scale), int(190 * scale));
    return KitGallery::showPage(page.window);
}

const KitPageRegistration registration("popup-chrome",
                                       "toolbar faces (fitted, disabled, empty) and a bordered pop-up, light and dark",
                                       popUpChromePage);

}
