/*
 * Shows the selected character set as a scrolling grid or list of tiles, with a set chooser above
 * and a status line and add row below. The store holds the sets, the selection and the display
 * mode. Input here changes the store or asks the controller, and the store's signals then lead
 * back to rebuildHeader and rebuildContent, so the widgets follow the store and are not updated by
 * hand. A content rebuild derives the entries and their keys, layoutTiles computes a frame for
 * each entry, and buildVisibleTiles creates tiles for the frames near the viewport. Hover lives in
 * the shared view state, which drives both tile highlights and the status line.
 */
#include "InterfaceKit/SpecialCharacters/SpecialCharactersView.h"

#include "SpecialCharacterKit/SpecialCharacterInfo.h"
#include "SpecialCharacterKit/SpecialCharacterText.h"
#include "Platform/FontPoints.h"
#include "Themes/AccessibilitySettings.h"
#include "Themes/OrvelTheme.h"
#include "InterfaceKit/SpecialCharacters/SpecialCharactersPanelController.h"
#include "UIComponents/SymbolImage.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Column width varies between these two bounds to fill the viewport, while tile height stays
// fixed. layoutTiles does the arithmetic.
constexpr int gridMinimumColumn = 38;
constexpr int gridMaximumColumn = 52;
constexpr int gridSpacing = 2;
constexpr int gridInset = 6;
constexpr int gridTileHeight = 38;
constexpr int listInset = 4;
constexpr int rowHeight = 34;
constexpr int footerHeight = 22;

QFrame *separatorLine(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(1);
    return line;
}

// The two header symbols the icon theme may lack, drawn here in the same 16-point box.
QPixmap paintedSymbol(const QString &symbol, const QColor &colour, double ratio)
{
    // The pixmap is allocated in device pixels, then given its ratio so that the painter works in
    // 16-point coordinates. At ratio 2 it is 32 by 32 pixels, and a point at 8 still lands in the
    // middle.
    QPixmap pixmap(QSize(16, 16) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.3));
    if (symbol == u"square.grid.2x2") {
        for (double x : {2.5, 9.0})
            for (double y : {2.5, 9.0})
                painter.drawRoundedRect(QRectF(x, y, 4.5, 4.5), 1, 1);
    } else if (symbol == u"ellipsis.circle") {
        painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        for (double x : {5.0, 8.0, 11.0})
            painter.drawEllipse(QPointF(x, 8), 0.9, 0.9);
    }
    // A symbol matching neither branch comes back as a fully transparent pixmap, so a new fallback
    // symbol needs its own branch above.
    return pixmap;
}

// Prefers the symbol image and falls back to the painted one. The palette colour and device pixel
// ratio are read at the time of the call and baked into the pixels.
QIcon symbolIcon(const QString &symbol, const QWidget *widget)
{
    const QColor colour = widget->palette().color(QPalette::ButtonText);
    if (!SymbolImage::isAvailable(symbol))
        return QIcon(paintedSymbol(symbol, colour, widget->devicePixelRatioF()));
    return QIcon(SymbolImage::pixmap(symbol, 16, colour, widget->devicePixelRatioF()));
}

// Tiles are keyed by entry and occurrence, so stored duplicates keep a tile each.
QString tileKey(const QString &entry, int occurrence)
{
    // The null character keeps the entry and the number apart. Without it, entry "1" at occurrence
    // 11 and entry "11" at occurrence 1 would both give "111".
    return entry + QChar(0) + QString::number(occurrence);
}

}

// Builds the fixed widgets first, then connects the signals, then fills everything once by hand,
// since the store's signals report only later changes. The store is held by reference and must
// outlive the view; the view state and controller may be null, and their uses are guarded.
SpecialCharactersView::SpecialCharactersView(SpecialCharacterStore &store, SpecialCharactersViewState *viewState,
                                             const SpecialCharactersStrings &strings,
                                             SpecialCharactersPanelController *controller, QWidget *parent)
    : QWidget(parent), m_store(store), m_viewState(viewState), m_strings(strings), m_controller(controller)
{
    setMinimumSize(240, 260);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header: set chooser, display switch, set actions.
    auto *header = new QWidget(this);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(8, 6, 8, 6);
    headerLayout->setSpacing(6);
    m_setChooser = new QComboBox(header);
    m_setChooser->setAccessibleName(m_strings.chooseSet);
    // Sizes the chooser by the minimum length set below instead of by its longest item, so a long
    // set name does not force the panel wider.
    m_setChooser->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_setChooser->setMinimumContentsLength(6);
    headerLayout->addWidget(m_setChooser, 1);
    // A button group is exclusive by default, so checking one mode unchecks the other.
    // rebuildHeader sets the checked state from the store.
    auto *modes = new QButtonGroup(header);
    const auto modeButton = [&](const QString &symbol, const QString &text) {
        auto *button = new QToolButton(header);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setToolTip(text);
        button->setAccessibleName(text);
        button->setIcon(symbolIcon(symbol, button));
        modes->addButton(button);
        headerLayout->addWidget(button);
        return button;
    };
    m_gridButton = modeButton(QStringLiteral("square.grid.2x2"), m_strings.grid);
    m_listButton = modeButton(QStringLiteral("list.bullet"), m_strings.list);
    m_gridButton->setProperty("accessibleGroupName", m_strings.viewMode);
    m_setActions = new QToolButton(header);
    m_setActions->setAutoRaise(true);
    m_setActions->setPopupMode(QToolButton::InstantPopup);
    m_setActions->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_setActions->setToolTip(m_strings.setActions);
    m_setActions->setAccessibleName(m_strings.setActions);
    m_setActions->setIcon(symbolIcon(QStringLiteral("ellipsis.circle"), m_setActions));
    auto *actions = new QMenu(m_setActions);
    connect(actions->addAction(m_strings.newSet), &QAction::triggered, this, [this] {
        if (m_controller)
            m_controller->promptForNewSet();
    });
    actions->addSeparator();
    m_renameAction = actions->addAction(m_strings.renameSet);
    m_deleteAction = actions->addAction(m_strings.deleteSet);
    // The set is looked up when the action fires, so it applies to the selection at that moment
    // and not to the one present when the menu was built.
    connect(m_renameAction, &QAction::triggered, this, [this] {
        if (m_controller)
            m_controller->promptToRename(selectedSetID());
    });
    connect(m_deleteAction, &QAction::triggered, this, [this] {
        if (m_controller)
            m_controller->confirmDelete(selectedSetID());
    });
    m_setActions->setMenu(actions);
    headerLayout->addWidget(m_setActions);
    layout->addWidget(header);
    layout->addWidget(separatorLine(this));

    // Content.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // layoutTiles sizes the content widget itself. With automatic resizing on, the scroll area
    // would compete with it over that size.
    m_scroll->setWidgetResizable(false);
    // Created without a parent because setWidget hands ownership to the scroll area.
    m_content = new QWidget;
    m_scroll->setWidget(m_content);
    m_empty = new QLabel(m_content);
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    // The viewport, not this widget, gives the width available to tiles, and it also changes when
    // the vertical scroll bar appears. eventFilter lays the tiles out again on its resize.
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildVisibleTiles(); });
    layout->addWidget(m_scroll, 1);
    layout->addWidget(separatorLine(this));

    // Status line.
    auto *footer = new QWidget(this);
    footer->setFixedHeight(footerHeight);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(10, 0, 10, 0);
    footerLayout->setSpacing(8);
    QFont caption = FontPoints::sized(font(), 10);
    m_footerName = new QLabel(QStringLiteral(" "), footer);
    m_footerName->setFont(caption);
    // Names may hold text that looks like markup; plain format shows it literally.
    m_footerName->setTextFormat(Qt::PlainText);
    // Ignoring the text's own width leaves the label's size to the layout. updateFooter elides to
    // that size, so the text must not influence it in turn.
    m_footerName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_footerCodePoints = new QLabel(footer);
    m_footerCodePoints->setFont(caption);
    m_footerCodePoints->setForegroundRole(QPalette::PlaceholderText);
    footerLayout->addWidget(m_footerName, 1);
    footerLayout->addSpacing(4);
    footerLayout->addWidget(m_footerCodePoints);
    layout->addWidget(footer);

    // Add row, for the user's own sets.
    m_addSeparator = separatorLine(this);
    layout->addWidget(m_addSeparator);
    m_addRow = new QWidget(this);
    auto *addLayout = new QVBoxLayout(m_addRow);
    addLayout->setContentsMargins(8, 8, 8, 8);
    addLayout->setSpacing(6);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(6);
    m_addField = new QLineEdit(m_addRow);
    m_addField->setPlaceholderText(m_strings.addFieldPlaceholder);
    m_addButton = new QToolButton(m_addRow);
    m_addButton->setText(m_strings.add);
    m_addButton->setPopupMode(QToolButton::MenuButtonPopup);
    auto *addMenu = new QMenu(m_addButton);
    m_addAsOneAction = addMenu->addAction(m_strings.addAsOne);
    m_addButton->setMenu(addMenu);
    fieldRow->addWidget(m_addField, 1);
    fieldRow->addWidget(m_addButton);
    addLayout->addLayout(fieldRow);
    m_addSelection = new QPushButton(m_strings.addSelection, m_addRow);
    // Clicking the button leaves the keyboard focus where it was.
    m_addSelection->setFocusPolicy(Qt::NoFocus);
    addLayout->addWidget(m_addSelection, 0, Qt::AlignLeft);
    layout->addWidget(m_addRow);

    // The activated signal comes from a user's choice, not from setCurrentIndex, so rebuilding the
    // chooser does not write back to the store. An item without an ID is ignored.
    connect(m_setChooser, &QComboBox::activated, this, [this](int index) {
        const QString id = m_setChooser->itemData(index).toString();
        if (!id.isEmpty())
            m_store.setSelectedSetID(id);
    });
    connect(m_gridButton, &QToolButton::clicked, this,
            [this] { m_store.setDisplayMode(SpecialCharacterStore::DisplayMode::grid); });
    connect(m_listButton, &QToolButton::clicked, this,
            [this] { m_store.setDisplayMode(SpecialCharacterStore::DisplayMode::list); });
    connect(m_addField, &QLineEdit::returnPressed, this, &SpecialCharactersView::addTyped);
    connect(m_addField, &QLineEdit::textChanged, this, &SpecialCharactersView::updateAddRow);
    connect(m_addButton, &QToolButton::clicked, this, &SpecialCharactersView::addTyped);
    connect(m_addAsOneAction, &QAction::triggered, this, &SpecialCharactersView::addAsOne);
    connect(m_addSelection, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->addSelection(selectedSetID());
    });

    // A change to the user sets can alter the chooser's names as well as the entries on show, so
    // both parts are rebuilt.
    connect(&m_store, &SpecialCharacterStore::userSetsChanged, this, [this] {
        rebuildHeader();
        rebuildContent();
    });
    // Recent characters matter to the content only while the recent set is on show; other sets
    // skip the rebuild.
    connect(&m_store, &SpecialCharacterStore::recentChanged, this, [this] {
        if (SpecialCharacterBuiltIns::fromSetID(selectedSetID()) == SpecialCharacterBuiltIn::recent)
            rebuildContent();
    });
    connect(&m_store, &SpecialCharacterStore::selectedSetIDChanged, this, [this] {
        rebuildHeader();
        rebuildContent();
    });
    connect(&m_store, &SpecialCharacterStore::displayModeChanged, this, [this] {
        rebuildHeader();
        rebuildContent();
    });
    // Without a view state the view still works, but has no hover highlight and an empty status
    // line.
    if (m_viewState)
        connect(m_viewState, &SpecialCharactersViewState::hoveredChanged, this, [this] {
            updateHover();
            updateFooter();
        });

    rebuildHeader();
    rebuildContent();
    updateFooter();
}

QString SpecialCharactersView::selectedSetID() const
{
    return m_store.selectedSetID();
}

bool SpecialCharactersView::selectedIsUserSet() const
{
    return m_store.isUserSet(selectedSetID());
}

// Refills the chooser from the store and brings the mode buttons, set actions and add row in line
// with the selection. Renaming, deleting and adding are offered for user sets alone.
void SpecialCharactersView::rebuildHeader()
{
    // Clearing and refilling moves the current index through passing values; the blocker keeps
    // those from being signalled.
    const QSignalBlocker blocker(m_setChooser);
    m_setChooser->clear();
    m_setChooser->addItem(m_strings.name(SpecialCharacterBuiltIn::recent),
                          SpecialCharacterBuiltIns::setID(SpecialCharacterBuiltIn::recent));
    m_setChooser->insertSeparator(m_setChooser->count());
    for (SpecialCharacterBuiltIn set : SpecialCharacterBuiltIns::allCases()) {
        if (set != SpecialCharacterBuiltIn::recent)
            m_setChooser->addItem(m_strings.name(set), SpecialCharacterBuiltIns::setID(set));
    }
    if (!m_store.userSets().isEmpty()) {
        m_setChooser->insertSeparator(m_setChooser->count());
        for (const auto &set : m_store.userSets())
            m_setChooser->addItem(set.name, set.id);
    }
    // An ID that is not in the chooser gives index -1, which leaves it with no current item.
    m_setChooser->setCurrentIndex(m_setChooser->findData(selectedSetID()));
    const bool list = m_store.displayMode() == SpecialCharacterStore::DisplayMode::list;
    m_gridButton->setChecked(!list);
    m_listButton->setChecked(list);
    const bool user = selectedIsUserSet();
    m_renameAction->setEnabled(user);
    m_deleteAction->setEnabled(user);
    m_addSeparator->setVisible(user);
    m_addRow->setVisible(user);
    updateAddRow();
}

// Runs on each edit of the field and after a header rebuild. The test is the one addTyped makes,
// so the button is enabled exactly when a typed addition would go ahead.
void SpecialCharactersView::updateAddRow()
{
    const bool addable = !SpecialCharacterStore::charactersIn(m_addField->text()).isEmpty();
    m_addButton->setEnabled(addable);
    m_addAsOneAction->setEnabled(addable);
}

// Made afresh for each drag event, so it carries no state of its own between them. The drag in
// progress is shared through the pointer to m_dragging.
TileDropDelegate SpecialCharactersView::dropDelegate(const QString &target)
{
    TileDropDelegate delegate{target, selectedSetID(), &m_store, &m_dragging, {}};
    // The property is a flag that rebuildContent reads while move() runs, through the store's
    // signals. It is cleared straight afterwards, so a later, unrelated rebuild places its tiles
    // without a slide.
    delegate.animated = [this](const std::function<void()> &move) {
        setProperty("animateNextLayout", !AccessibilitySettings::reduceMotion());
        move();
        setProperty("animateNextLayout", false);
    };
    return delegate;
}

// Does the wiring that lasts for a tile's whole life; fillTile supplies what depends on the entry.
// The parent must be m_content, because tileAt recognises tiles by it.
SpecialCharacterTile *SpecialCharactersView::makeTile()
{
    auto *tile = new SpecialCharacterTile(m_content);
    tile->installEventFilter(this);
    // Read the entry when called: a kept tile may stand at another position by then.
    tile->action = [this, tile] {
        if (m_controller)
            m_controller->insert(tile->content().character);
    };
    // Leaving clears the hover only if it still names this entry. If the next tile has already
    // reported the pointer, a late leave from this one must not wipe that out.
    tile->onHover = [this, tile](bool inside) {
        if (!m_viewState)
            return;
        const QString entry = tile->content().character;
        if (inside)
            m_viewState->setHovered(entry);
        else if (m_viewState->hovered() == entry)
            m_viewState->setHovered(std::nullopt);
    };
    tile->onDragStart = [this, tile] { startDrag(tile); };
    connect(tile, &QWidget::customContextMenuRequested, this, [this, tile](const QPoint &at) {
        QMenu *menu = contextMenu(tile->content().character, tile->property("entryIndex").toLongLong());
        // popup returns at once while the menu stays open, so the menu has to free itself when it
        // closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(tile->mapToGlobal(at));
    });
    return tile;
}

// Serves new tiles and kept ones alike. The index must be valid in m_entries, and everything that
// depends on position or selected set is written again here.
void SpecialCharactersView::fillTile(SpecialCharacterTile *tile, qsizetype index)
{
    const QString &entry = m_entries[index];
    const QString setID = selectedSetID();
    const auto style = m_store.displayMode() == SpecialCharacterStore::DisplayMode::list
                           ? SpecialCharacterTile::Style::row
                           : SpecialCharacterTile::Style::tile;
    tile->setContent({entry, SpecialCharacterInfo::name(entry), m_store.customName(entry, setID),
                      SpecialCharacterInfo::codePoints(entry), SpecialCharacterInfo::invisibleLabel(entry), style});
    // Only user sets take drops, and eventFilter relies on this flag to decide whether drag events
    // on a tile concern it.
    tile->setAcceptDrops(m_store.isUserSet(setID));
    // The context menu needs the position to remove the right one of several equal entries. Kept
    // tiles can move, so the number is refreshed on each fill.
    tile->setProperty("entryIndex", index);
    const std::optional<QString> hovered = m_viewState ? m_viewState->hovered() : std::nullopt;
    // Hover is matched by entry, not by position, so stored duplicates light up together.
    tile->setHovered(hovered && *hovered == entry);
}

// Matches the store's entries to existing tiles by key, reuses those that still fit, discards the
// rest and lays out again. Entries without a tile get one later in buildVisibleTiles, if they are
// near enough to the visible part.
void SpecialCharactersView::rebuildContent()
{
    const QString setID = selectedSetID();
    // Keys do not include the set, so a character present in both sets would otherwise carry its
    // tile over. Switching sets starts with fresh tiles instead.
    if (setID != m_shownSetID) {
        for (SpecialCharacterTile *tile : std::as_const(m_tiles)) {
            // Deletion waits for the event loop, so a tile whose own event led here outlives that
            // event. Hiding it takes it off the screen meanwhile.
            tile->hide();
            tile->deleteLater();
        }
        m_tiles.clear();
        m_shownSetID = setID;
    }
    m_entries = m_store.characters(setID);
    m_keys.clear();
    // A missing count starts at zero, so the entries a, b, a get occurrences 0, 0 and 1.
    QHash<QString, int> occurrences;
    for (const QString &entry : std::as_const(m_entries))
        m_keys.append(tileKey(entry, occurrences[entry]++));
    // Tiles keep their identity when their entry moves; the others go.
    QHash<QString, SpecialCharacterTile *> kept;
    for (qsizetype index = 0; index < m_keys.size(); ++index) {
        // take removes each reused tile from m_tiles, so whatever remains after this loop has no
        // entry any more and is discarded below.
        if (SpecialCharacterTile *tile = m_tiles.take(m_keys[index])) {
            fillTile(tile, index);
            kept.insert(m_keys[index], tile);
        }
    }
    for (SpecialCharacterTile *tile : std::as_const(m_tiles)) {
        tile->hide();
        tile->deleteLater();
    }
    m_tiles = kept;
    if (m_entries.isEmpty()) {
        const bool recent = SpecialCharacterBuiltIns::fromSetID(setID) == SpecialCharacterBuiltIn::recent;
        m_empty->setText(recent ? m_strings.emptyRecent : m_strings.emptySet);
    }
    m_empty->setVisible(m_entries.isEmpty());
    layoutTiles(property("animateNextLayout").toBool());
    updateFooter();
}

// Walks the keys because the hash has no order of its own. Entries scrolled far away may have no
// tile yet and are left out.
QList<SpecialCharacterTile *> SpecialCharactersView::tiles() const
{
    QList<SpecialCharacterTile *> ordered;
    for (const QString &key : m_keys) {
        if (SpecialCharacterTile *tile = m_tiles.value(key))
            ordered.append(tile);
    }
    return ordered;
}

// Finds the first occurrence of the entry; the result is null if the set lacks it or its tile has
// not been built.
SpecialCharacterTile *SpecialCharactersView::tileFor(const QString &entry) const
{
    return m_tiles.value(tileKey(entry, 0));
}

// Computes a frame for every entry, built or not, so the content height and scroll range are right
// before all tiles exist. It then moves the tiles that do exist and builds those now needed.
void SpecialCharactersView::layoutTiles(bool animate)
{
    const int width = m_scroll->viewport()->width();
    m_frames.clear();
    int height = 0;
    if (m_entries.isEmpty()) {
        const int labelWidth = std::max(0, width - 40);
        m_empty->setGeometry(20, 20, labelWidth, m_empty->heightForWidth(labelWidth));
        height = m_empty->geometry().bottom() + 20;
    } else if (m_store.displayMode() == SpecialCharacterStore::DisplayMode::list) {
        for (qsizetype i = 0; i < m_entries.size(); ++i)
            m_frames.append(QRect(listInset, listInset + int(i) * rowHeight, std::max(0, width - 2 * listInset), rowHeight));
        height = listInset * 2 + int(m_entries.size()) * rowHeight;
    } else {
        const int available = std::max(gridMinimumColumn, width - 2 * gridInset);
        // Each column needs 38 points plus a gap of 2, except that the last has no gap, hence the
        // added spacing. A viewport 300 wide leaves 288, and 290 / 40 gives 7 columns.
        const int columns = std::max(1, (available + gridSpacing) / (gridMinimumColumn + gridSpacing));
        // The columns share what the gaps leave: (288 - 12) / 7 gives 39. The upper bound takes
        // effect only with one or two columns, since three or more get at most 51 each.
        const int column = std::min(gridMaximumColumn, (available - (columns - 1) * gridSpacing) / columns);
        const int used = columns * column + (columns - 1) * gridSpacing;
        // Rounding leaves a few points over, which are split to centre the grid. Seven columns of
        // 39 use 285 of 288, so the grid starts at 6 + 1 = 7.
        const int left = gridInset + (available - used) / 2;
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            const int row = int(i) / columns, col = int(i) % columns;
            m_frames.append(QRect(left + col * (column + gridSpacing), gridInset + row * (gridTileHeight + gridSpacing),
                                  column, gridTileHeight));
        }
        // Rounds up so that a partly filled last row counts: 15 entries in 7 columns give 21 / 7 =
        // 3 rows, and a height of 12 + 114 + 4 = 130.
        const int rows = (int(m_entries.size()) + columns - 1) / columns;
        height = gridInset * 2 + rows * gridTileHeight + std::max(0, rows - 1) * gridSpacing;
    }
    // This can show or hide the scroll bar, which resizes the viewport and enters this method
    // again through eventFilter. The loop below reads m_frames afresh and so uses the latest
    // frames.
    m_content->resize(width, height);
    for (qsizetype i = 0; i < m_keys.size(); ++i) {
        SpecialCharacterTile *tile = m_tiles.value(m_keys[i]);
        if (!tile)
            continue;
        // A slide still under way from the last move gives way to this one.
        for (auto *running : tile->findChildren<QPropertyAnimation *>(QString(), Qt::FindDirectChildrenOnly)) {
            running->stop();
            running->deleteLater();
        }
        // Sliding makes sense only for a tile already on screen whose place changes; the others
        // are put in position directly.
        if (animate && tile->isVisible() && tile->geometry() != m_frames[i]) {
            // No start value is set, so the slide begins at the tile's present geometry, even
            // where an interrupted slide left it. The tile is the animation's parent, which is how
            // the loop above finds it on the next layout.
            auto *slide = new QPropertyAnimation(tile, "geometry", tile);
            slide->setDuration(200);
            slide->setEasingCurve(QEasingCurve::OutCubic);
            slide->setEndValue(m_frames[i]);
            slide->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            tile->setGeometry(m_frames[i]);
        }
        tile->show();
    }
    // Must come last, as it depends on the new frames, the content width and the scroll position.
    buildVisibleTiles();
}

void SpecialCharactersView::buildVisibleTiles()
{
    // Tiles are made as they come near the visible part, so a long set costs what shows.
    const int top = m_scroll->verticalScrollBar()->value();
    // At least 1, because a rectangle without height would intersect no frame.
    const int reach = std::max(1, m_scroll->viewport()->height());
    // Covers one viewport height above and one below the visible part. Scrolled to 400 with a
    // height of 200, it starts at 200 and is 600 tall.
    const QRect wanted(0, top - reach, std::max(1, m_content->width()), 3 * reach);
    // Scrolling only adds tiles; those already built stay until a rebuild drops them. The index
    // runs over frames and keys together, which stand in the same order as m_entries.
    for (qsizetype i = 0; i < m_frames.size() && i < m_keys.size(); ++i) {
        if (m_tiles.contains(m_keys[i]) || !m_frames[i].intersects(wanted))
            continue;
        SpecialCharacterTile *tile = makeTile();
        fillTile(tile, i);
        tile->setGeometry(m_frames[i]);
        tile->show();
        m_tiles.insert(m_keys[i], tile);
    }
}

void SpecialCharactersView::updateHover()
{
    const std::optional<QString> hovered = m_viewState ? m_viewState->hovered() : std::nullopt;
    for (SpecialCharacterTile *tile : std::as_const(m_tiles))
        tile->setHovered(hovered && *hovered == tile->content().character);
}

// The name comes from the hovered entry and its custom name in the selected set, so this runs
// after content rebuilds as well as on hover changes.
void SpecialCharactersView::updateFooter()
{
    const std::optional<QString> hovered = m_viewState ? m_viewState->hovered() : std::nullopt;
    if (!hovered) {
        m_footerName->setText(QStringLiteral(" "));
        m_footerCodePoints->clear();
        return;
    }
    const QString name = SpecialCharacterInfo::stripName(*hovered, m_store.customName(*hovered, selectedSetID()));
    // The text is cut to the label's present width, which is why resizeEvent calls this again. The
    // tooltip keeps the full name.
    m_footerName->setText(m_footerName->fontMetrics().elidedText(name, Qt::ElideRight, m_footerName->width()));
    m_footerName->setToolTip(name);
    m_footerCodePoints->setText(SpecialCharacterInfo::codePoints(*hovered));
}

// The actions capture the entry, index and set ID by value, so they still apply to what was
// clicked if the tile is refilled or removed while the menu is open. The caller arranges for the
// menu's deletion.
QMenu *SpecialCharactersView::contextMenu(const QString &entry, qsizetype index)
{
    auto *menu = new QMenu(this);
    connect(menu->addAction(m_strings.insert), &QAction::triggered, this, [this, entry] {
        if (m_controller)
            m_controller->insert(entry);
    });
    const QString setID = selectedSetID();
    QList<SpecialCharacterSet> others;
    for (const auto &set : m_store.userSets()) {
        // Adding to the set already on show is not offered.
        if (set.id != setID)
            others.append(set);
    }
    if (!others.isEmpty()) {
        QMenu *addTo = menu->addMenu(m_strings.addToSet);
        for (const auto &set : others) {
            QAction *item = addTo->addAction(set.name);
            connect(item, &QAction::triggered, this, [this, entry, id = set.id] { m_store.addEntry(entry, id); });
        }
    }
    if (m_store.isUserSet(setID)) {
        menu->addSeparator();
        connect(menu->addAction(m_strings.renameCharacter), &QAction::triggered, this, [this, entry, setID] {
            if (m_controller)
                m_controller->promptToRenameCharacter(entry, setID);
        });
        // Removal goes by position, because the entry alone could not tell stored duplicates
        // apart.
        connect(menu->addAction(m_strings.removeFromSet), &QAction::triggered, this,
                [this, index, setID] { m_store.removeCharacter(index, setID); });
    }
    return menu;
}

// Adds the characters found in the text one by one, whereas addAsOne passes the text as a single
// entry. Return reaches this even while the button is disabled, so the test is repeated here.
void SpecialCharactersView::addTyped()
{
    const QString text = m_addField->text();
    if (SpecialCharacterStore::charactersIn(text).isEmpty())
        return;
    m_store.addCharacters(text, selectedSetID());
    m_addField->clear();
}

void SpecialCharactersView::addAsOne()
{
    // A refused entry stays in the field so the user can correct it, and the beep reports the
    // refusal.
    if (m_store.addEntry(m_addField->text(), selectedSetID()))
        m_addField->clear();
    else if (m_controller)
        m_controller->beep();
}

// Offers the entry both as plain text, for other drop targets, and under the tile's own type. The
// entry is copied first, so nothing after exec depends on the tile.
void SpecialCharactersView::startDrag(SpecialCharacterTile *tile)
{
    const QString entry = tile->content().character;
    auto *data = new QMimeData;
    data->setText(entry);
    data->setData(SpecialCharacterTile::dragType, entry.toUtf8());
    auto *drag = new QDrag(tile);
    drag->setMimeData(data);
    drag->setPixmap(tile->grab());
    drag->setHotSpot(QPoint(tile->width() / 2, tile->height() / 2));
    // Must be set before exec, which does not return until the drag ends. The drop events handled
    // in eventFilter during that time see it through the delegate.
    m_dragging = entry;
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    // However the drag ended, it is over: a later drop from elsewhere must not count as ours.
    m_dragging = std::nullopt;
}

// Answers null for the viewport and for anything that is not a tile directly inside m_content.
SpecialCharacterTile *SpecialCharactersView::tileAt(QObject *watched) const
{
    auto *tile = qobject_cast<SpecialCharacterTile *>(watched);
    return tile && tile->parent() == m_content ? tile : nullptr;
}

// Handles two things: a viewport resize, which lays the tiles out again, and drops onto tiles of a
// user set. Drag events it handles return true so that the tile does not process them too.
bool SpecialCharactersView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        layoutTiles(false);
        // Returning false lets the viewport's resize continue to its normal handling.
        return false;
    }
    SpecialCharacterTile *tile = tileAt(watched);
    if (!tile || !tile->acceptDrops())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        TileDropDelegate delegate = dropDelegate(tile->content().character);
        if (!TileDropDelegate::offersText(drag->mimeData())) {
            drag->ignore();
            return true;
        }
        // The delegate chooses the action, so it is set explicitly and then accepted, instead of
        // accepting the action the drag source proposed.
        drag->setDropAction(delegate.dropUpdated(drag->mimeData()));
        drag->accept();
        delegate.dropEntered(drag->mimeData());
        return true;
    }
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        // The text check is not repeated, since move events follow only where the enter event was
        // accepted.
        drag->setDropAction(dropDelegate(tile->content().character).dropUpdated(drag->mimeData()));
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        TileDropDelegate delegate = dropDelegate(tile->content().character);
        const Qt::DropAction action = delegate.dropUpdated(drop->mimeData());
        // The drop counts as accepted only if the delegate carried it out; otherwise the source
        // learns that nothing was taken.
        if (delegate.performDrop(drop->mimeData())) {
            drop->setDropAction(action);
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

// The status line's name was cut to the old width and has to be cut again. Tiles are not touched
// here, as the viewport's own resize takes care of them.
void SpecialCharactersView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateFooter();
}
