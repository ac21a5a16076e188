#pragma once
#include "SpecialCharacterKit/SpecialCharacterStore.h"
#include "SpecialCharacterKit/SpecialCharactersStrings.h"
#include "InterfaceKit/SpecialCharacters/SpecialCharacterTile.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <optional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;
class SpecialCharacterStore;
class SpecialCharactersPanelController;
class SpecialCharactersViewState;

// The panel's content: the set chooser, the grid-or-list switch and the set-actions menu; the
// entries of the selected set as tiles; the name of the entry under the pointer; and, for the
// user's own sets, a row that adds typed text or the target window's selection.
class SpecialCharactersView : public QWidget
{
    Q_OBJECT
public:
    SpecialCharactersView(SpecialCharacterStore &store, SpecialCharactersViewState *viewState,
                          const SpecialCharactersStrings &strings, SpecialCharactersPanelController *controller,
                          QWidget *parent = nullptr);

    // The tiles built so far (those near the visible part), in the order of the entries.
    QList<SpecialCharacterTile *> tiles() const;
    SpecialCharacterTile *tileFor(const QString &entry) const;
    const std::optional<QString> &dragging() const { return m_dragging; }
    // The context menu of the tile at `index`, as the view builds it.
    QMenu *contextMenu(const QString &entry, qsizetype index);
    void addTyped();
    void addAsOne();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString selectedSetID() const;
    bool selectedIsUserSet() const;
    void rebuildHeader();
    void rebuildContent();
    void layoutTiles(bool animate);
    void buildVisibleTiles();
    SpecialCharacterTile *makeTile();
    void fillTile(SpecialCharacterTile *tile, qsizetype index);
    void updateFooter();
    void updateAddRow();
    void updateHover();
    void startDrag(SpecialCharacterTile *tile);
    TileDropDelegate dropDelegate(const QString &target);
    SpecialCharacterTile *tileAt(QObject *watched) const;

    SpecialCharacterStore &m_store;
    QPointer<SpecialCharactersViewState> m_viewState;
    SpecialCharactersStrings m_strings;
    QPointer<SpecialCharactersPanelController> m_controller;
    std::optional<QString> m_dragging;

    QComboBox *m_setChooser = nullptr;
    QToolButton *m_gridButton = nullptr;
    QToolButton *m_listButton = nullptr;
    QToolButton *m_setActions = nullptr;
    QAction *m_renameAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_empty = nullptr;
    QLabel *m_footerName = nullptr;
    QLabel *m_footerCodePoints = nullptr;
    QWidget *m_addSeparator = nullptr;
    QWidget *m_addRow = nullptr;
    QLineEdit *m_addField = nullptr;
    QToolButton *m_addButton = nullptr;
    QAction *m_addAsOneAction = nullptr;
    QPushButton *m_addSelection = nullptr;

    QList<QString> m_entries;
    QList<QString> m_keys;  // one per entry, in order
    QList<QRect> m_frames;  // one per entry, in the content's coordinates
    QHash<QString, SpecialCharacterTile *> m_tiles; // by the entry as stored
    QString m_shownSetID;
};
