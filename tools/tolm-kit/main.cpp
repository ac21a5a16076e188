// tolm-kit: a gallery of the interface kit for trying its parts by hand.
//
//   tolm-kit --list                      names every page with a line on what it shows.
//   tolm-kit --page NAME [--scale F] [--screenshot FILE.png]
//
// Pages live in this folder's files, each adding itself with a KitPageRegistration.
// The gallery keeps its settings in the "tolm-kit" defaults domain.

#include "Platform/UserDefaults.h"
#include "SpecialCharacterKit/SpecialCharacterStore.h"
#include "SpecialCharacterKit/SpecialCharactersStrings.h"
#include "InterfaceKit/Settings/HoverHighlight.h"
#include "InterfaceKit/Inspector/InspectorCard.h"
#include "InterfaceKit/Inspector/InspectorMockControls.h"
#include "InterfaceKit/Window/KitWindow.h"
#include "InterfaceKit/Inspector/LengthInput.h"
#include "InterfaceKit/Window/SavePanelFormat.h"
#include "InterfaceKit/Input/SecondaryClickCatcher.h"
#include "InterfaceKit/Input/ShortcutKeyLayout.h"
#include "InterfaceKit/Shared/ToolbarControls.h"
#include "InterfaceKit/Settings/OrvelSettingsControls.h"
#include "InterfaceKit/Settings/OrvelSettingsSidebar.h"
#include "InterfaceKit/Settings/OrvelTreeView.h"
#include "InterfaceKit/SpecialCharacters/SpecialCharactersPanelController.h"
#include "KitGallery.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace {

using namespace OrvelKit;
using KitGallery::Page;
using KitGallery::makePage;
using KitGallery::showPage;

// A small swatch standing in for a settings picture.
class Swatch : public QWidget {
public:
    Swatch(QColor colour, QSize size) : m_colour(colour), m_size(size) {}
    // The hint is the size given by the caller, who has already multiplied it by the scale.
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(m_colour);
        // Without this the default pen would draw an outline round the swatch.
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(rect(), 8, 8);
    }

private:
    QColor m_colour;
    QSize m_size;
};

// Lays five picture tiles in a wrapping row. Each tile gets two functions: one that reports a
// click in the echo label and one that makes its Swatch.
int settingsTilesPage(double scale)
{
    Page page = makePage(QStringLiteral("Settings tiles"), scale);
    auto *pane = new QWidget(page.window);
    auto *row = new OrvelSettingsTileRow(14 * scale, 12 * scale, pane);
    // Compared with each name as the tiles are built, so "Light" starts as the chosen one.
    static QString chosen = QStringLiteral("Light");
    const struct {
        const char *name;
        QColor colour;
    } choices[] = {{"Light", QColor(245, 245, 247)}, {"Dark", QColor(40, 40, 44)}, {"Automatic", QColor(150, 150, 160)},
                   {"Paper", QColor(240, 232, 214)}, {"Night", QColor(20, 24, 40)}};
    QList<OrvelSettingsTile *> tiles;
    for (const auto &choice : choices) {
        // The name and colour are copied into locals so that the tile's functions hold their own
        // values and do not refer to the choices array, which ends with this function.
        const QString name = QString::fromLatin1(choice.name);
        const QColor colour = choice.colour;
        auto *tile = new OrvelSettingsTile(
            name, name == chosen, std::nullopt,
            [echo = page.echo, name] { echo->setText(QStringLiteral("action: %1").arg(name)); },
            [=] { return new Swatch(colour, QSize(int(72 * scale), int(48 * scale))); }, pane);
        row->addWidget(tile);
    }
    // Index 0 places the pane above whatever makePage has already put in the layout.
    page.layout->insertWidget(0, pane);
    page.window->resize(int(420 * scale), int(260 * scale));
    return showPage(page.window);
}

// The same tile row as settingsTilesPage, but each picture is an OrvelSettingsThemePicture made
// for its kind. The automatic tile starts as the chosen one, and a click only writes its label to
// the echo.
int themePicturesPage(double scale)
{
    Page page = makePage(QStringLiteral("Theme pictures"), scale);
    auto *pane = new QWidget(page.window);
    auto *row = new OrvelSettingsTileRow(14 * scale, 12 * scale, pane);
    using Kind = OrvelSettingsThemePicture::Kind;
    for (const auto &[name, kind] : {std::pair{"Automatic", Kind::automatic}, std::pair{"Light", Kind::light},
                                     std::pair{"Dark", Kind::dark}}) {
        const QString label = QString::fromLatin1(name);
        row->addWidget(new OrvelSettingsTile(
            label, kind == Kind::automatic, std::nullopt,
            [echo = page.echo, label] { echo->setText(QStringLiteral("action: %1").arg(label)); },
            [kind] { return new OrvelSettingsThemePicture(kind); }, pane));
    }
    page.layout->insertWidget(0, pane);
    page.window->resize(int(380 * scale), int(200 * scale));
    return showPage(page.window);
}

// Keeps the value here and not in the pill: a click changes size, then setValue gives the pill the
// new text and tells it which directions remain open.
int stepperPillPage(double scale)
{
    Page page = makePage(QStringLiteral("Stepper pill"), scale);
    auto *holder = new QWidget(page.window);
    auto *row = new QHBoxLayout(holder);
    // Static, so the text function can read it without capturing it.
    static int size = 12;
    QLabel *echo = page.echo;
    const auto text = [] { return QStringLiteral("%1 pt").arg(size); };
    // The two flags say whether the value may still fall or rise. At 12 both are true; at 8 the
    // first turns false, and at 72 the second does. The steps are wired below through the pill's
    // own buttons.
    auto *pill = new OrvelSettingsStepperPill(text(), size > 8, size < 72, QStringLiteral("Smaller"),
                                              QStringLiteral("Larger"), {}, {}, holder);
    // The pill shows each new value in place, so the pressed chevron keeps the focus.
    const auto step = [=](int by) {
        // There is no clamp at this point, so the range of 8 to 72 rests on the flags. From 9, a
        // step of -1 gives 8, and the call below then passes false for a further decrease.
        size += by;
        echo->setText(QStringLiteral("%1: %2").arg(by < 0 ? QStringLiteral("decrease") : QStringLiteral("increase")).arg(size));
        pill->setValue(text(), size > 8, size < 72);
    };
    // Both buttons go through the same step function, so the value, the echo and the pill always
    // change together.
    QObject::connect(pill->decreaseButton(), &QAbstractButton::clicked, echo, [=] { step(-1); });
    QObject::connect(pill->increaseButton(), &QAbstractButton::clicked, echo, [=] { step(1); });
    row->insertWidget(0, pill);
    row->addStretch(1);
    page.layout->insertWidget(0, holder);
    page.window->resize(int(320 * scale), int(140 * scale));
    return showPage(page.window);
}

// Makes its own KitWindow and echo label, since the sidebar has to fill the content from edge to
// edge. Selection flows from the sidebar through a binding into the static selected, and from
// there to the pane text and the echo.
int settingsSidebarPage(double scale)
{
    // A settings window as a host makes it: a kit window that the window chrome view sets up
    // for the sidebar, its content running under the transparent title bar.
    auto *window = new KitWindow;
    window->setWindowTitle(QStringLiteral("Settings sidebar"));
    // The scale is set on the window before any of the settings controls are made.
    setOrvelSettingsScale(window, {scale, scale});
    QWidget *content = window->contentView();
    // Static, so the reading half of the binding needs no capture. The pane label below also
    // starts from it.
    static QString selected = QStringLiteral("General");
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    // The pane as a settings window sizes it: a fixed width, as tall as its text wants, capped.
    auto *paneHolder = new QWidget(content);
    auto *sizer = new OrvelSettingsPaneSizer(260 * scale, 140 * scale, paneHolder);
    auto *pane = new QLabel(selected, paneHolder);
    pane->setWordWrap(true);
    pane->setAlignment(Qt::AlignCenter);
    sizer->addWidget(pane);
    auto *echo = new QLabel(QStringLiteral("\u2014"), content);
    // The sidebar's symbol function captures a copy of this table. Being const, a lookup of an
    // unknown item gives an empty string and adds nothing.
    const QHash<QString, QString> symbols{{QStringLiteral("General"), QStringLiteral("gearshape")},
                                         {QStringLiteral("Editor"), QStringLiteral("doc.text")},
                                         {QStringLiteral("Themes"), QStringLiteral("paintbrush")},
                                         {QStringLiteral("About"), QStringLiteral("info.circle")}};
    auto *sidebar = new OrvelSettingsSidebar<QString>(
        {QStringLiteral("General"), QStringLiteral("Editor"), QStringLiteral("Themes")}, {QStringLiteral("About")},
        Binding<QString>{[] { return selected; },
                         [=](const QString &item) {
                             // The selection is stored first, so anything that reads the binding
                             // during the later steps gets the new item. "Editor" then becomes
                             // twelve copies joined by spaces, 83 characters, while "General"
                             // stays a single word.
                             selected = item;
                             // A longer text for the lower rows shows the pane growing to its cap.
                             pane->setText(item == u"General" ? item : QStringList(12, item).join(u' '));
                             // Drops the sizes the layout has cached, so the pane is measured
                             // again with its new text.
                             sizer->invalidate();
                             echo->setText(QStringLiteral("selection: %1").arg(item));
                         }},
        [](const QString &item) { return item; }, window->palette().color(QPalette::Highlight),
        window->palette().color(QPalette::HighlightedText), [=](const QString &item) { return symbols[item]; },
        true, content);
    new OrvelSettingsWindowChrome(true, content);
    row->addWidget(sidebar);
    auto *right = new QVBoxLayout;
    // The stretch gives the holder's cell the spare height, and the alignment centres the holder
    // in it without stretching it. The echo stays at the bottom.
    right->addWidget(paneHolder, 1, Qt::AlignCenter);
    right->addWidget(echo);
    row->addLayout(right, 1);
    column->addLayout(row, 1);
    window->resize(560, 360);
    // Focus asked for before the window is shown is kept by Qt and given when the window becomes
    // active, so the keyboard starts in the sidebar.
    sidebar->setFocus();
    return showPage(window);
}

// Shows two things side by side: the highlight on four tool buttons, one of which can hold it in
// the presenting state, and a panel whose maximum height is animated with the timing from
// ChromeMotion.
int hoverHighlightPage(double scale)
{
    Page page = makePage(QStringLiteral("Hover highlight"), scale);
    auto *bar = new QWidget(page.window);
    auto *row = new QHBoxLayout(bar);
    for (const char *name : {"Bold", "Italic", "Link", "Presenting"}) {
        auto *button = new QToolButton(bar);
        button->setText(QString::fromLatin1(name));
        button->setAutoRaise(true);
        row->addWidget(button);
        // The returned object is kept because the click handler below switches its presenting
        // state.
        HoverHighlight *highlight = hoverHighlight(button, 6 * scale);
        QObject::connect(button, &QToolButton::clicked, page.echo, [echo = page.echo, button, highlight] {
            // One handler serves all four buttons and tells them apart by their text, so a change
            // to this label must be made in the list above as well.
            if (button->text() == u"Presenting")
                highlight->setPresenting(!highlight->isPresenting());
            echo->setText(QStringLiteral("clicked: %1").arg(button->text()));
        });
    }
    // A panel that slides open and shut with the chrome's motion.
    auto *panel = new QLabel(QStringLiteral("A chrome panel"), page.window);
    panel->setAlignment(Qt::AlignCenter);
    panel->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 20); border-radius: 6px;"));
    // A maximum height of zero is how the panel is shut, and the toggle handler reads the same
    // value to tell which way to go.
    panel->setMaximumHeight(0);
    // The animation is a child of the panel it moves, so the two are destroyed together.
    auto *motion = new QPropertyAnimation(panel, "maximumHeight", panel);
    const Animation timing = ChromeMotion::panel();
    // The timing is in seconds and Qt wants whole milliseconds: 0.25 s becomes 250. Rounding
    // avoids losing a millisecond to a product that falls just short.
    motion->setDuration(int(std::lround(timing.duration * 1000)));
    motion->setEasingCurve(timing.easingCurve());
    auto *toggle = new QToolButton(bar);
    toggle->setText(QStringLiteral("Panel"));
    toggle->setAutoRaise(true);
    row->addWidget(toggle);
    hoverHighlight(toggle, 6 * scale);
    QObject::connect(toggle, &QToolButton::clicked, page.echo, [echo = page.echo, panel, motion, scale, timing] {
        // Only a fully shut panel opens. A click during the motion finds a height above zero, so
        // it sends the panel to shut from wherever it stands.
        const bool opening = panel->maximumHeight() == 0;
        // Stopping first and starting from the present height lets a click in mid-motion carry on
        // without a jump. At scale 1 the open end is 40.
        motion->stop();
        motion->setStartValue(panel->maximumHeight());
        motion->setEndValue(opening ? int(40 * scale) : 0);
        motion->start();
        echo->setText(QStringLiteral("panel: %1 over %2 s").arg(opening ? QStringLiteral("opens") : QStringLiteral("closes")).arg(timing.duration));
    });
    row->addStretch(1);
    page.layout->insertWidget(0, bar);
    page.layout->insertWidget(1, panel);
    page.window->resize(int(420 * scale), int(200 * scale));
    return showPage(page.window);
}

// The card, its rows and their controls are described by nested functions, each returning a new
// widget for its caller. What the controls change lives in statics, apart from the widgets that
// show it.
int inspectorPage(double scale)
{
    Page page = makePage(QStringLiteral("Inspector"), scale);
    QLabel *echo = page.echo;
    // The echo pointer and the scale are captured by value, since these functions may be called
    // after the statement that makes them has ended.
    auto *card = new InspectorCard(scale, [echo, scale] {
        auto *box = new InspectorGroupBox;
        // Static, so the value does not depend on the life of the control. The getter reads it and
        // the setter writes it, and neither needs to capture it.
        static int alignment = 0;
        box->addRow(new InspectorRow(QStringLiteral("Align"), [echo, scale] {
            return new MockSegmentedControl<int>(
                QStringLiteral("Alignment"), [] { return alignment; },
                [echo](const int &value) {
                    alignment = value;
                    echo->setText(QStringLiteral("alignment: %1").arg(value));
                },
                {{0, QStringLiteral("Left")}, {1, QStringLiteral("Centre")}, {2, QStringLiteral("Right")}}, false, scale);
        }));
        static int spacing = 4;
        box->addRow(new InspectorRow(QStringLiteral("Spacing"), [echo, scale] {
            // Each function changes the value before it builds the text, so the first increase
            // from 4 reports 5.
            return new MockStepperGlyph(
                QStringLiteral("Spacing"), scale,
                [echo] { echo->setText(QStringLiteral("spacing: %1").arg(++spacing)); },
                [echo] { echo->setText(QStringLiteral("spacing: %1").arg(--spacing)); });
        }));
        for (const char *name : {"Width", "Height", "A label long enough to shrink and then be cut"}) {
            const QString label = QString::fromLatin1(name);
            box->addRow(new InspectorRow(label, [echo, label] {
                auto *field = new QLineEdit;
                field->setFixedWidth(90);
                // editingFinished comes on Return or when the field loses focus, so the echo
                // changes once per edit and not with each key.
                QObject::connect(field, &QLineEdit::editingFinished, echo,
                                 [=] { echo->setText(QStringLiteral("%1: %2").arg(label, field->text())); });
                return field;
            }));
        }
        return box;
    }, page.window);
    auto *row = new QHBoxLayout;
    // The stretch in front takes the spare width and holds the card against the right edge.
    row->addStretch(1);
    row->addWidget(card);
    page.layout->insertLayout(0, row, 1);
    page.window->resize(int(520 * scale), int(320 * scale));
    return showPage(page.window);
}

// Parses the field again on every change of its text, and prints the length both in millimetres
// and in points, or says that the text is not a length.
int lengthInputPage(double scale)
{
    Page page = makePage(QStringLiteral("Length input"), scale);
    auto *form = new QFormLayout;
    auto *field = new QLineEdit(page.window);
    field->setPlaceholderText(QStringLiteral("10 cm, 1 in, 12 pt, 3"));
    form->addRow(QStringLiteral("Margin (mm):"), field);
    QLabel *echo = page.echo;
    QObject::connect(field, &QLineEdit::textChanged, echo, [echo](const QString &text) {
        // Points in one millimetre: an inch is 72 points and 25.4 mm, which gives about 2.8346. A
        // length of 3 mm is therefore about 8.504 pt.
        const double mm = 72 / 25.4;
        // Both calls get the same text, factor and unit names, so the two printed figures describe
        // one length.
        const auto value = LengthInput::value(text, mm, {QStringLiteral("mm")});
        const auto points = LengthInput::points(text, mm, {QStringLiteral("mm")});
        // Seventeen significant digits are enough to tell any two doubles apart, so rounding
        // shows: 0.1 prints as 0.10000000000000001. The value decides between figures and message;
        // points are tested on their own, and NaN stands in if they are absent.
        echo->setText(value ? QStringLiteral("%1 mm = %2 pt").arg(*value, 0, 'g', 17).arg(points ? *points : qQNaN(), 0, 'g', 17)
                            : QStringLiteral("not a length"));
    });
    page.layout->insertLayout(0, form);
    page.window->resize(int(380 * scale), int(140 * scale));
    return showPage(page.window);
}

// Counts plain and secondary clicks on one button separately, so the echo tells which of the two
// handlers ran.
int secondaryClickPage(double scale)
{
    Page page = makePage(QStringLiteral("Secondary click"), scale);
    auto *button = new QPushButton(QStringLiteral("Highlight"), page.window);
    QLabel *echo = page.echo;
    // The handlers capture these locals by reference, so they may run only while this function is
    // still in showPage.
    int presses = 0, secondary = 0;
    QObject::connect(button, &QPushButton::clicked, echo,
                     [echo, &presses] { echo->setText(QStringLiteral("pressed %1").arg(++presses)); });
    onSecondaryClick(button, [echo, &secondary] {
        echo->setText(QStringLiteral("secondary click %1").arg(++secondary));
    });
    page.layout->insertWidget(0, button, 0, Qt::AlignLeft);
    page.window->resize(int(320 * scale), int(120 * scale));
    return showPage(page.window);
}

// Fills a table of shortcuts, installs the normalizer over it, and ties a check box to the stored
// preference the normalizer is given. Each shortcut only reports itself in the echo.
int shortcutKeysPage(double scale)
{
    Page page = makePage(QStringLiteral("Shortcut keys"), scale);
    // Static, as is the table below, because the normalizer is given both and they must not end
    // with this function. The check box handler also uses it without a capture.
    static UserDefaults defaults(QStringLiteral("tolm-kit"));
    static ShortcutKeyLayout::ShortcutTable table;
    // The same key goes to the normalizer and to the check box, so the box changes the very
    // setting that the normalizer was given.
    const QString preference = QStringLiteral("ShortcutsByKeyPosition");
    QLabel *echo = page.echo;
    for (const char *keys : {"Ctrl+C", "Ctrl+V", "Ctrl+X", "Ctrl+Z", "Ctrl+Y", "Ctrl+Shift+Z"}) {
        const QKeySequence sequence(QString::fromLatin1(keys));
        // The action holds its own copy of the sequence, since the loop variable is gone by the
        // time a shortcut is pressed.
        table.add(sequence, [echo, sequence] {
            echo->setText(QStringLiteral("shortcut: %1").arg(sequence.toString(QKeySequence::NativeText)));
        });
    }
    ShortcutKeyLayout::installEventNormalizer(defaults, preference, table);
    auto *field = new QLineEdit(page.window);
    field->setPlaceholderText(QStringLiteral("Type Control shortcuts here in any layout"));
    field->setAccessibleName(QStringLiteral("Shortcuts"));
    auto *byPosition = new QCheckBox(QStringLiteral("Follow US key positions"), page.window);
    // The stored choice is loaded before the connection is made, so opening the page does not
    // write it back.
    byPosition->setChecked(defaults.boolValue(preference));
    // No context object is given, so the connection lasts as long as the check box. The key is
    // captured by value because it is a local.
    QObject::connect(byPosition, &QCheckBox::toggled, [preference](bool on) { defaults.setValue(preference, on); });
    page.layout->insertWidget(0, field);
    page.layout->insertWidget(1, byPosition);
    page.window->resize(int(420 * scale), int(160 * scale));
    // Puts the focus in the field, so shortcuts can be typed as soon as the window is active.
    field->setFocus();
    return showPage(page.window);
}

// One row of the tree page. It holds its children by value, so the whole outline is a single
// nested list that can be copied.
struct GalleryNode {
    int id;
    QString title;
    // No value marks a plain row, while an empty list marks a group that has nothing in it. The
    // page has a row of each sort.
    std::optional<QList<GalleryNode>> children;
};

// Gives the tree a nested list, a getter and setter for the selected id, and a function that makes
// a label for a node. The selection lives in this function and not in the nodes.
int treeViewPage(double scale)
{
    Page page = makePage(QStringLiteral("Tree view"), scale);
    // Starts without a value, which means that no row is selected.
    static std::optional<int> selected;
    QLabel *echo = page.echo;
    // The ids are unique over the whole outline and not just within a group, since the selection
    // is stored as an id alone.
    const QList<GalleryNode> nodes{
        {1, QStringLiteral("Inbox"), std::nullopt},
        {2, QStringLiteral("Projects"),
         QList<GalleryNode>{{3, QStringLiteral("Tolm"), std::nullopt}, {4, QStringLiteral("Garden"), std::nullopt}}},
        {5, QStringLiteral("Empty group"), QList<GalleryNode>{}},
    };
    auto *tree = new OrvelTreeView<GalleryNode>(
        nodes, [] { return selected; },
        [echo](std::optional<int> id) {
            // The setter must accept an empty id as well: it is stored as it comes and reported as
            // "none".
            selected = id;
            echo->setText(id ? QStringLiteral("selection: %1").arg(*id) : QStringLiteral("selection: none"));
        },
        [](const GalleryNode &node) { return new QLabel(node.title); });
    tree->setAccessibleName(QStringLiteral("Sidebar"));
    auto *row = new QHBoxLayout;
    row->addWidget(tree);
    row->addWidget(splitColumn(new QLabel(QStringLiteral("A column at least 220 wide")), 220), 1);
    page.layout->insertLayout(0, row, 1);
    page.window->resize(int(560 * scale), int(320 * scale));
    return showPage(page.window);
}

// Sets the two type functions of SavePanelFormat, then builds a fresh save dialog at each click
// and echoes the chosen file with its type filter.
int savePanelPage(double scale)
{
    Page page = makePage(QStringLiteral("Save panel"), scale);
    // These two are settings of SavePanelFormat itself and not of one dialog. They are in place
    // before the button can be clicked, and they capture nothing, so they stay valid after this
    // function returns.
    SavePanelFormat::createdType = [] { return std::optional<QString>(QStringLiteral("text/plain")); };
    SavePanelFormat::preferredNewDocumentType = [] { return std::optional<QString>(QStringLiteral("text/markdown")); };
    auto *button = new QPushButton(QStringLiteral("Save As\u2026"), page.window);
    QLabel *echo = page.echo;
    QObject::connect(button, &QPushButton::clicked, page.window, [=] {
        const SavePanelFormat::Document untitled{QStringLiteral("text/plain"), QString(),
                                                 {QStringLiteral("text/plain"), QStringLiteral("text/markdown"),
                                                  QStringLiteral("text/html")}};
        QFileDialog *dialog = SavePanelFormat::makeSaveDialog(page.window, untitled, {}, QStringLiteral("Untitled.txt"));
        // Each click makes a new dialog, so each must delete itself on closing or they would pile
        // up until the page window goes.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The dialog is the sender, so it still exists when this runs and can be asked for the
        // filter the user picked.
        QObject::connect(dialog, &QFileDialog::fileSelected, echo, [echo, dialog](const QString &file) {
            echo->setText(QStringLiteral("save as %1 (%2)").arg(file, dialog->selectedMimeTypeFilter()));
        });
        // open returns at once and the answer comes through the signal, so the connection has to
        // be made before it.
        dialog->open();
    });
    page.layout->insertWidget(0, button, 0, Qt::AlignLeft);
    page.window->resize(int(360 * scale), int(120 * scale));
    return showPage(page.window);
}

// Default-constructs each options type and prints its fields, so the text follows the defaults in
// the kit and repeats no numbers here.
int toolbarDefaultsPage(double scale)
{
    Page page = makePage(QStringLiteral("Toolbar defaults"), scale);
    const ParagraphStylePickerOptions paragraph;
    const NativeColorWellOptions well;
    const HighlightColorPickerOptions highlight;
    const ZoomControlRange zoom;
    auto *list = new QLabel(page.window);
    // Each arg call fills the lowest place marker left, so the calls must stay in the order of the
    // numbers. The call with two arguments fills %8 and %9 together. The widths read through *
    // must hold a value by default.
    list->setText(QStringLiteral("Paragraph style picker: %1 wide, header \u201c%2\u201d\n"
                                 "System font picker: %3 wide\nFont variant picker: %4 wide\n"
                                 "Font size picker: %5 wide\nColour well: %6 \u00d7 %7\n"
                                 "Highlight: \u201c%8\u201d, \u201c%9\u201d\nZoom: %10 to %11\n"
                                 "Composition gap: %12")
                      .arg(*paragraph.width)
                      .arg(paragraph.documentStylesHeader)
                      .arg(*SystemFontPickerOptions().width)
                      .arg(*FontVariantPickerOptions().width)
                      .arg(FontSizePickerOptions().width)
                      .arg(well.width)
                      .arg(well.height)
                      .arg(highlight.applyHelp, highlight.removeTitle)
                      .arg(zoom.minZoom)
                      .arg(zoom.maxZoom)
                      .arg(ToolbarCompositionSpec().minimumGap));
    page.layout->insertWidget(0, list);
    page.window->resize(int(380 * scale), int(240 * scale));
    return showPage(page.window);
}

// Runs without showPage: it makes a plain document window, shows the panel and enters the event
// loop itself. Changes in the store, edits of the text and beeps all lead to report, which
// rewrites the status line. It takes no scale, so its sizes are fixed.
int specialCharactersPage()
{
    static UserDefaults defaults(QStringLiteral("tolm-kit"));
    // The store and the controller are given the application and not the window, and the
    // controller works on this same store, so the status line can read what the panel did from it.
    auto *store = new SpecialCharacterStore(defaults, qApp);
    auto *controller = new SpecialCharactersPanelController(SpecialCharactersStrings(), *store, qApp);

    auto *window = new QWidget;
    window->setObjectName(QStringLiteral("document"));
    window->setWindowTitle(QStringLiteral("Untitled"));
    auto *layout = new QVBoxLayout(window);
    auto *text = new QTextEdit(window);
    text->setObjectName(QStringLiteral("textView"));
    // Text pasted in arrives without its formatting.
    text->setAcceptRichText(false);
    text->setPlainText(QStringLiteral("Select some text, then click a character in the panel."));
    layout->addWidget(text, 1);
    auto *form = new QFormLayout;
    auto *line = new QLineEdit(window);
    line->setObjectName(QStringLiteral("lineField"));
    auto *password = new QLineEdit(window);
    password->setObjectName(QStringLiteral("passwordField"));
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Line:"), line);
    form->addRow(QStringLiteral("Password:"), password);
    layout->addLayout(form);
    auto *status = new QLabel(window);
    status->setObjectName(QStringLiteral("status"));
    status->setWordWrap(true);
    layout->addWidget(status);
    auto *show = new QPushButton(QStringLiteral("Special Characters\u2026"), window);
    layout->addWidget(show, 0, Qt::AlignLeft);

    // The gallery shows what the panel did, so a screenshot tells the story.
    int beeps = 0;
    // Rebuilds the whole line from the store and the document, so it can be called from any signal
    // in any order. The beep count is a local held by reference, so it must outlive every call.
    const auto report = [=, &beeps] {
        // Each set brings its own leading space, which is why the format has none before %4. A set
        // named Maths with two characters reads " [Maths: ±×]", and with no sets the text is "
        // none".
        QString sets;
        for (const auto &set : store->userSets())
            sets += QStringLiteral(" [%1: %2]").arg(set.name, set.characters.join(QString()));
        // All four texts go in with one arg call, which replaces the markers in a single pass.
        // With chained calls, a set named "%3" would be taken for a marker and filled in.
        status->setText(QStringLiteral("Recently used: %1 \u2022 beeps: %2 \u2022 undo: %3 \u2022 sets:%4")
                            .arg(store->recent().join(u' '), QString::number(beeps),
                                 text->document()->isUndoAvailable() ? QStringLiteral("yes") : QStringLiteral("no"),
                                 sets.isEmpty() ? QStringLiteral(" none") : sets));
    };
    // The count goes up before the report, so the status line already includes this beep. The line
    // on stderr lets a beep be noticed from the terminal too.
    controller->beepHandler = [=, &beeps] {
        ++beeps;
        QApplication::beep();
        std::fprintf(stderr, "tolm-kit: beep\n");
        report();
    };
    // The window is the context of these connections. The store is not tied to it, so this is what
    // stops a report from writing to a status label that has been deleted.
    QObject::connect(store, &SpecialCharacterStore::recentChanged, window, report);
    QObject::connect(store, &SpecialCharacterStore::userSetsChanged, window, report);
    QObject::connect(text, &QTextEdit::textChanged, window, report);
    QObject::connect(show, &QPushButton::clicked, controller, &SpecialCharactersPanelController::showPanel);
    // Fills the status line once at the start, since no signal has come yet.
    report();

    window->resize(640, 420);
    window->move(40, 40);
    window->show();
    window->activateWindow();
    // The document window is shown and its text asks for the focus before the panel is opened.
    text->setFocus();
    controller->showPanel();
    // Blocks until the application quits; the value becomes the exit status of the program.
    const int result = QApplication::exec();
    // The window has no parent, so it is deleted by hand. That also ends the report connections
    // made with it as context while the beep count is still in scope.
    delete window;
    return result;
}

// Pages that stay open for a hand test, not photographed by check-pages.
bool interactiveOnly(const std::string &name)
{
    // The name must match the registration below exactly. Another page that stays open has to be
    // added here, or --list --photographable will offer it.
    return name == "special-characters";
}

// These objects are built before main runs, so the registry is filled by the time main reads it.
// The first text is the name that --page takes, the second the line that --list prints.
const KitPageRegistration settingsTiles("settings-tiles", "a settings pane of picture tiles that wrap as the window narrows", settingsTilesPage);
const KitPageRegistration themePictures("theme-pictures", "the light, dark and automatic pictures as tiles", themePicturesPage);
const KitPageRegistration stepperPill("stepper-pill", "a stepper pill over a value from 8 to 72", stepperPillPage);
const KitPageRegistration settingsSidebar("settings-sidebar", "the settings navigation column beside a pane, in a kit window set up for it", settingsSidebarPage);
// This object has the same name as the hoverHighlight function called in hoverHighlightPage. It
// must stay below that page, because declared above it the object would hide the function.
const KitPageRegistration hoverHighlight("hover-highlight", "toolbar buttons with the hover highlight", hoverHighlightPage);
const KitPageRegistration inspector("inspector", "an inspector card with a group box, a segmented control and a stepper", inspectorPage);
const KitPageRegistration lengthInput("length-input", "a field in millimetres", lengthInputPage);
const KitPageRegistration secondaryClick("secondary-click", "a button that a right, middle or Control-click answers apart", secondaryClickPage);
const KitPageRegistration shortcutKeys("shortcut-keys", "Control shortcuts echoed by the key's place in any layout", shortcutKeysPage);
const KitPageRegistration treeView("tree-view", "a sidebar outline beside a split column of least width 220", treeViewPage);
const KitPageRegistration savePanel("save-panel", "a save-dialog button", savePanelPage);
const KitPageRegistration toolbarDefaults("toolbar-defaults", "the starting values of the toolbar and window controls", toolbarDefaultsPage);
// The page takes no scale, so a small lambda accepts the argument and drops it to fit the
// signature the registry calls.
const KitPageRegistration specialCharacters("special-characters", "a document window and the special-characters panel (stays open)",
                                            [](double) { return specialCharactersPage(); });

}

// Reads the command line, then either lists the pages or runs one. Settings are checked before any
// page is built, and a bad scale or page name returns 2 with a message on stderr. Otherwise the
// exit status is that of the page.
int main(int argc, char **argv)
{
    // Comes first because widgets and the event loop need it. The registrations made before this
    // point hold only names, texts and functions to call later.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tolm-kit"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The interface kit's gallery."));
    parser.addHelpOption();
    const QCommandLineOption page(QStringLiteral("page"), QStringLiteral("The page to show (see --list)."),
                                  QStringLiteral("name"));
    const QCommandLineOption list(QStringLiteral("list"),
                                  QStringLiteral("List the pages (with --photographable: only those check-pages saves)."));
    const QCommandLineOption photographable(QStringLiteral("photographable"),
                                            QStringLiteral("With --list: leave out pages that stay open."));
    // The default is text and goes through the same conversion and range check as a given value.
    const QCommandLineOption scale(QStringLiteral("scale"), QStringLiteral("The kit's scale (default 1)."),
                                   QStringLiteral("factor"), QStringLiteral("1"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save the page as a PNG file and quit."), QStringLiteral("file"));
    const QCommandLineOption walk(QStringLiteral("keyboard-walk"),
                                  QStringLiteral("Walk the page with the keyboard alone, report each control and quit."));
    parser.addOptions({page, list, photographable, scale, screenshot, walk});
    // process ends the program itself on --help or an unknown option, so the lines below see only
    // options that are known.
    parser.process(app);
    // Listing wins over the other options: it returns before the scale and the page name are
    // looked at, so a wrong value there does no harm to it.
    if (parser.isSet(list)) {
        // With --photographable only bare names are printed, one to a line, which suits a script.
        // The description is still passed but the short format ignores it, as printf allows.
        // Otherwise names are padded to 22 columns.
        for (const auto &[name, entry] : KitGallery::registry())
            if (!parser.isSet(photographable) || !interactiveOnly(name))
                std::printf(parser.isSet(photographable) ? "%s\n" : "%-22s %s\n", name.c_str(), entry.description.c_str());
        return 0;
    }
    // A page function receives only the scale, so the screenshot path and the keyboard walk are
    // handed over through these variables. They must be set before the page is shown.
    KitGallery::screenshotPath = parser.value(screenshot);
    KitGallery::keyboardWalk = parser.isSet(walk);
    bool scaleRead = false;
    const double factor = parser.value(scale).toDouble(&scaleRead);
    // Written as a negated range so that NaN, which fails every comparison, is refused too. 4
    // passes, while 0, -1 and 4.5 do not, and text that is not a number is caught by the flag.
    if (!scaleRead || !(factor > 0 && factor <= 4)) {
        std::fprintf(stderr, "tolm-kit: --scale takes a factor above 0, at most 4\n");
        return 2;
    }
    // The name must match in full; there is no search by part of a name.
    const auto found = KitGallery::registry().find(parser.value(page).toStdString());
    if (found == KitGallery::registry().end()) {
        std::fprintf(stderr, "tolm-kit: choose a page with --page NAME; --list names them\n");
        return 2;
    }
    // Builds the page and stays in it until it is done.
    return found->second.show(factor);
}
