// A document window whose toolbar keeps its formatting group centred over the content column,
// beside an inspector card that the toolbar's checkbox shows and hides.
#include "KitGallery.h"

#include "Themes/OrvelTheme.h"
#include "InterfaceKit/Inspector/InspectorCard.h"
#include "InterfaceKit/Toolbar/ToolbarComposer.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPainter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

using namespace OrvelKit;

// The content column, with a dashed line down its middle to judge the centring by eye.
class ColumnView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(255, 255, 255));
        QPen pen(QColor(0, 122, 255));
        pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        // Whole-pixel division: a column 601 wide gets its line at x 300, so the line can be half
        // a pixel off the true middle.
        const int middle = width() / 2;
        painter.drawLine(middle, 0, middle, height());
    }
};

// Puts a widget on the bar under a name. The identifier becomes the action's object name, and the
// bar is its parent, which is how report finds the format buttons again. The action takes
// ownership of the view.
QAction *addView(QToolBar *bar, const QString &identifier, QWidget *view)
{
    auto *item = new QWidgetAction(bar);
    item->setObjectName(identifier);
    item->setDefaultWidget(view);
    bar->addAction(item);
    return item;
}

QToolButton *button(const QString &text, double scale)
{
    auto *button = new QToolButton;
    button->setText(text);
    // A format toggle: it shows whether it is on.
    button->setCheckable(true);
    // Fractions are dropped: scale 1.25 gives 42 by 32.
    button->setFixedSize(int(34 * scale), int(26 * scale));
    return button;
}

int toolbarComposerPage(double scale)
{
    // A static flag, so it holds for the whole process and not just for this window. It is set
    // before the composition is made.
    ToolbarComposition::composerEnabled = true;
    auto *window = new QMainWindow;
    window->setWindowTitle(QStringLiteral("Toolbar composer"));
    // The identifiers are the same strings that name the toolbar actions below; a name changed in
    // one place has to change in the other. The three format names form the group to be centred.
    auto *composition = new ToolbarComposition(
        ToolbarCompositionSpec{{QStringLiteral("format.bold"), QStringLiteral("format.italic"), QStringLiteral("format.underline")},
                               {{QStringLiteral("inspector")}},
                               std::nullopt},
        window);

    auto *bar = new QToolBar;
    bar->setMovable(false);
    // Twelve points on each side of an item: the padding the composer counts around its spacer.
    bar->layout()->setSpacing(12);
    window->addToolBar(bar);
    // No band behind the items: the window's own background shows through, as the host asks.
    NoToolbarBand::apply(bar);
    addView(bar, QStringLiteral("sidebar"), button(QStringLiteral("\u2630"), scale));
    // An expanding blank between the sidebar button and the format group; it takes up free width
    // ahead of the group.
    auto *flexible = new QWidget;
    flexible->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addView(bar, QString(), flexible);
    for (const auto &[identifier, text] : {std::pair{"format.bold", "B"}, {"format.italic", "I"}, {"format.underline", "U"}})
        addView(bar, QString::fromLatin1(identifier), button(QString::fromLatin1(text), scale));
    // The spacer has to be added at this point, after the format group and before the inspector
    // checkbox, as the order of actions is the order on the bar. Nothing is added when centre
    // returns null.
    if (QWidgetAction *spacer = ToolbarComposerSpacer::centre(composition, bar))
        bar->addAction(spacer);
    auto *toggle = new QCheckBox(QStringLiteral("Inspector"));
    toggle->setChecked(true);
    addView(bar, QStringLiteral("inspector"), toggle);

    auto *central = new QWidget;
    auto *row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *column = new ColumnView;
    new ToolbarComposerAnchor(ToolbarComposerRegion::content, column);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->addStretch(1);
    auto *status = new QLabel(column);
    status->setAlignment(Qt::AlignCenter);
    columnLayout->addWidget(status);
    // The column takes all the width the card leaves. Hiding the card therefore widens the column
    // and moves its middle, which is the change the centred group has to follow.
    row->addWidget(column, 1);
    // The card is given a function that builds its content, and each row in turn a function that
    // builds its value label.
    auto *card = new InspectorCard(scale, [] {
        auto *box = new InspectorGroupBox;
        box->addRow(new InspectorRow(QStringLiteral("Style"), [] { return new QLabel(QStringLiteral("Body")); }));
        box->addRow(new InspectorRow(QStringLiteral("Size"), [] { return new QLabel(QStringLiteral("13 pt")); }));
        return box;
    });
    row->addWidget(card);
    new ToolbarComposerHost(composition, central);
    window->setCentralWidget(central);
    // Connected before report, so on a toggle the card is shown or hidden first and the measuring
    // comes after.
    QObject::connect(toggle, &QCheckBox::toggled, card, &QWidget::setVisible);

    // Says where the group sits against the column once the toolbar has laid the spacer out.
    const auto report = [=] {
        // The zero timer puts the measuring off to a later turn of the event loop, when pending
        // layout work has had its chance to run. With status as the context, nothing runs once the
        // label is gone.
        QTimer::singleShot(0, status, [=] {
            // Averages the left edge of the first widget and the right edge of the last, both in
            // window coordinates so that toolbar and column can be compared. Edges at 300 and 426
            // give 363; dividing by 2.0 keeps half pixels.
            const auto middleOf = [window](QWidget *first, QWidget *last) {
                return (first->mapTo(window, QPoint()).x() + last->mapTo(window, QPoint(last->width(), 0)).x()) / 2.0;
            };
            // The lookup goes by the object name set in addView, and the result is used directly,
            // so these two actions must stay on the bar under these names.
            QWidget *bold = bar->widgetForAction(bar->findChild<QAction *>(QStringLiteral("format.bold")));
            QWidget *underline = bar->widgetForAction(bar->findChild<QAction *>(QStringLiteral("format.underline")));
            // An optional: without a value the status line says "none" in place of a width.
            const auto spacer = composition->centreSpacer();
            status->setText(QStringLiteral("spacer %1 \u2022 group centre %2 \u2022 column centre %3")
                                .arg(spacer ? QString::number(*spacer) : QStringLiteral("none"))
                                .arg(middleOf(bold, underline))
                                .arg(middleOf(column, column)));
        });
    };
    // report is not called directly, so the status label stays empty until the spacer changes or
    // the checkbox is toggled.
    QObject::connect(composition, &ToolbarComposition::centreSpacerChanged, status, report);
    QObject::connect(toggle, &QCheckBox::toggled, status, report);

    window->resize(int(900 * scale), int(420 * scale));
    return KitGallery::showPage(window);
}

const KitPageRegistration page("toolbar-composer",
                               "a toolbar whose centre group stays centred over the content column beside an inspector "
                               "that a checkbox shows and hides",
                               toolbarComposerPage);

}
