/*
 * Runs the floating character panel: builds it on first use, inserts characters into the window
 * the user writes in, and asks for names and confirmations. An insertion goes from targetWindow
 * through SpecialCharacterInsertion and, on success, into the store's record of uses; a failure
 * ends in a beep. Prompts do not block: askForName and confirmDelete build a dialog, runPrompt
 * shows it, and the store changes in a callback after it closes. Those callbacks hold guarded
 * pointers, because the controller or the store may be gone by then.
 */
#include "InterfaceKit/SpecialCharacters/SpecialCharactersPanelController.h"

#include "SpecialCharacterKit/SpecialCharacterInfo.h"
#include "SpecialCharacterKit/SpecialCharacterStore.h"
#include "Platform/TextTrim.h"
#include "InterfaceKit/SpecialCharacters/SpecialCharacterInsertion.h"
#include "InterfaceKit/SpecialCharacters/SpecialCharactersView.h"
#include "UIComponents/WindowFrameStore.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

void SpecialCharactersViewState::setHovered(const std::optional<QString> &hovered)
{
    // Signals real changes only, so setting the same entry again costs the listeners nothing.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    emit hoveredChanged();
}

SpecialCharactersPanel::SpecialCharactersPanel(const QString &title)
    : QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(title);
    resize(initialSize);
    setMinimumSize(minimumContentSize);
    // Closing just hides the panel, so the controller's pointer stays valid and the same panel is
    // shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Hidden while the application is inactive, back when it is active again.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // The flag tells a panel hidden here from one the user closed, and only the first comes
        // back.
        if (state == Qt::ApplicationActive) {
            if (m_hiddenByDeactivation)
                show();
            m_hiddenByDeactivation = false;
        } else if (isVisible()) {
            // Set only while the panel is visible, so a second inactive state in a row neither
            // sets nor clears it.
            m_hiddenByDeactivation = true;
            hide();
        }
    });
}

void SpecialCharactersPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool SpecialCharactersPanel::event(QEvent *event)
{
    // Ctrl+W exactly: a shortcut override, so a focused field does not take the key first.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag tells where a key sits and is no held modifier, so it is masked out.
        // Shift or Alt held as well still fails the comparison.
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_W && modifiers == Qt::ControlModifier) {
            close();
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

SpecialCharactersPanelController::SpecialCharactersPanelController(const SpecialCharactersStrings &strings,
                                                                   SpecialCharacterStore &store, QObject *parent)
    : QObject(parent), m_strings(strings), m_store(&store), m_viewState(new SpecialCharactersViewState(this))
{
    // Started before the panel exists, so that the document window in use beforehand is already on
    // record when the panel opens.
    SpecialCharacterInsertion::startWatching();
}

SpecialCharactersPanelController::~SpecialCharactersPanelController()
{
    // The panel has no parent widget to delete it; if it was never built, this does nothing.
    delete m_panel;
}

// Builds the panel on the first call and returns the same one afterwards. Its place comes from the
// stored frame if there is one, else from the screen of the main window.
SpecialCharactersPanel *SpecialCharactersPanelController::panel()
{
    if (m_panel)
        return m_panel;
    auto *panel = new SpecialCharactersPanel(m_strings.panelTitle);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SpecialCharactersView(*m_store, m_viewState, m_strings, this, panel));
    const QSizeF minimum = SpecialCharactersPanel::minimumContentSize;
    if (const auto frame = WindowFrameStore::storedFrame(SpecialCharactersPanel::frameAutosaveName, minimum)) {
        panel->setGeometry(frame->toRect());
    } else {
        // The main window's screen comes first, so the panel opens near the document, then the
        // primary screen. With neither, the panel keeps its initial size and no position is set.
        QScreen *screen = nullptr;
        if (QWidget *main = SpecialCharacterInsertion::mainWindow())
            screen = main->screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            const QRect visible = screen->availableGeometry();
            const QSize size = SpecialCharactersPanel::initialSize;
            // The top right of the available area, 24 in from both edges: on an area 1920 wide
            // from 0, a panel 300 wide would start at x = 1596.
            panel->setGeometry(visible.x() + visible.width() - size.width() - 24, visible.y() + 24, size.width(),
                               size.height());
        }
    }
    WindowFrameStore::adopt(panel, SpecialCharactersPanel::frameAutosaveName, minimum);
    // Set last, so the view must not call panel() from its constructor: it would still find none
    // and build a second one.
    m_panel = panel;
    return panel;
}

bool SpecialCharactersPanelController::isPanelVisible() const
{
    return m_panel && m_panel->isVisible();
}

void SpecialCharactersPanelController::showPanel()
{
    SpecialCharactersPanel *shown = panel();
    shown->show();
    // Brings the panel to the front without asking for activation, as the keyboard belongs to the
    // document.
    shown->raise();
}

QWidget *SpecialCharactersPanelController::targetWindow()
{
    // A provider replaces the whole search, and its answer is final even when null.
    if (targetWindowProvider)
        return targetWindowProvider();
    return SpecialCharacterInsertion::targetWindow(m_panel);
}

void SpecialCharactersPanelController::beep()
{
    if (beepHandler)
        beepHandler();
    else
        QApplication::beep();
}

bool SpecialCharactersPanelController::insert(const QString &text)
{
    QWidget *target = targetWindow();
    // No target and a refusal by the editor, such as a read-only one, end the same way, and
    // neither is recorded as a use.
    if (!target || !SpecialCharacterInsertion::insert(text, target)) {
        beep();
        return false;
    }
    // What goes into a password field is not kept in the settings file.
    if (!SpecialCharacterInsertion::hidesText(target))
        m_store->recordUse(text);
    // If the panel had taken activation, it goes back to the document so the user can type on.
    // Otherwise the active window is left alone.
    if (m_panel && m_panel->isActiveWindow())
        target->activateWindow();
    return true;
}

int SpecialCharactersPanelController::addSelection(const QString &setID)
{
    QWidget *target = targetWindow();
    // Text in a hidden or sensitive field comes back as none, so it cannot be copied into a set
    // and ends in the beep as well.
    const std::optional<QString> selection = target ? SpecialCharacterInsertion::selectedText(target) : std::nullopt;
    if (!selection || selection->isEmpty()) {
        beep();
        return 0;
    }
    return m_store->addCharacters(*selection, setID);
}

void SpecialCharactersPanelController::runPrompt(QDialog *dialog, const std::function<void(bool)> &done)
{
    // Read once, because it decides the parent, the modality and the way of showing, which have to
    // agree.
    const bool sheet = isPanelVisible();
    if (sheet) {
        m_panel->activateWindow();
        // The flags are passed along because setParent without them would turn the dialog into a
        // plain child inside the panel.
        dialog->setParent(m_panel, dialog->windowFlags());
        dialog->setWindowModality(Qt::WindowModal);
    } else {
        dialog->setWindowModality(Qt::ApplicationModal);
    }
    // Nobody keeps the dialog, so it deletes itself after closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<SpecialCharactersPanelController> self(this);
    // Comes before the deferred deletion, so done can still read the dialog's fields. If the
    // controller is gone, done is not called.
    connect(dialog, &QDialog::finished, dialog, [self, done](int result) {
        if (self)
            done(result == QDialog::Accepted);
    });
    // open() would make any dialog window-modal.
    if (sheet)
        dialog->open();
    else
        dialog->show();
}

// Returns at once; completion runs later with the trimmed name, and not at all when the user
// cancels or leaves a required name empty.
void SpecialCharactersPanelController::askForName(const QString &title, const std::optional<QString> &message,
                                                  const QString &initial, const std::optional<QString> &placeholder,
                                                  const QString &button, bool allowEmpty,
                                                  const std::function<void(const QString &)> &completion)
{
    auto *dialog = new QDialog(nullptr, Qt::Dialog);
    dialog->setWindowTitle(title);
    auto *layout = new QVBoxLayout(dialog);
    auto *heading = new QLabel(title, dialog);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    if (message) {
        auto *informative = new QLabel(*message, dialog);
        informative->setWordWrap(true);
        // The message can contain the character being renamed, and one such as < must show as
        // itself and not be read as markup.
        informative->setTextFormat(Qt::PlainText);
        layout->addWidget(informative);
    }
    auto *field = new QLineEdit(initial, dialog);
    field->setObjectName(QStringLiteral("nameField"));
    field->setFixedSize(220, 24);
    if (placeholder)
        field->setPlaceholderText(*placeholder);
    layout->addWidget(field);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *confirm = buttons->addButton(button, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_strings.cancel, QDialogButtonBox::RejectRole);
    confirm->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    field->setFocus();
    // With the initial name selected, typing replaces it.
    field->selectAll();
    runPrompt(dialog, [field, allowEmpty, completion](bool confirmed) {
        // Trimmed before the test, so a name of spaces counts as empty and "  Arrows " arrives as
        // "Arrows".
        const QString name = trimmed(field->text(), TrimSet::whitespaceAndNewlines);
        if (confirmed && (allowEmpty || !name.isEmpty()))
            completion(name);
    });
}

void SpecialCharactersPanelController::promptForNewSet()
{
    // The prompt is still open when this function returns, so the callback needs a pointer that
    // notices the store's end.
    QPointer<SpecialCharacterStore> store = m_store;
    askForName(m_strings.newSetTitle, m_strings.newSetMessage, m_strings.untitledSet, std::nullopt, m_strings.create,
               false, [store](const QString &name) {
                   if (store)
                       store->createSet(name);
               });
}

void SpecialCharactersPanelController::promptToRename(const QString &setID)
{
    // An ID that belongs to no user set ends here without a prompt.
    const auto set = m_store->userSet(setID);
    if (!set)
        return;
    QPointer<SpecialCharacterStore> store = m_store;
    askForName(m_strings.renameTitle, std::nullopt, set->name, std::nullopt, m_strings.rename, false,
               [store, setID](const QString &name) {
                   if (store)
                       store->renameSet(setID, name);
               });
}

void SpecialCharactersPanelController::promptToRenameCharacter(const QString &character, const QString &setID)
{
    if (!m_store->isUserSet(setID))
        return;
    QPointer<SpecialCharacterStore> store = m_store;
    // Unlike for sets, an empty answer is allowed and handed to the store. The field starts with
    // the custom name, or empty with the character's own name as its placeholder.
    askForName(m_strings.renameCharacterTitle,
               SpecialCharactersStrings::format(m_strings.renameCharacterMessageFormat, character),
               m_store->customName(character, setID).value_or(QString()), SpecialCharacterInfo::name(character),
               m_strings.rename, true, [store, character, setID](const QString &name) {
                   if (store)
                       store->renameCharacter(character, setID, name);
               });
}

void SpecialCharactersPanelController::confirmDelete(const QString &setID)
{
    const auto set = m_store->userSet(setID);
    if (!set)
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, QString(),
                                SpecialCharactersStrings::format(m_strings.deleteConfirmFormat, set->name));
    // Set names are typed by the user, so markup in one is shown as written.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(m_strings.deleteInformative);
    QPushButton *remove = box->addButton(m_strings.deleteButton, QMessageBox::DestructiveRole);
    box->addButton(m_strings.cancel, QMessageBox::RejectRole);
    box->setDefaultButton(remove);
    QPointer<SpecialCharacterStore> store = m_store;
    // The result of a message box with its own buttons does not tell reliably which was pressed,
    // so the click is noted on the box before it finishes.
    connect(box, &QMessageBox::buttonClicked, box, [box, remove](QAbstractButton *button) {
        box->setProperty("confirmed", button == remove);
    });
    // Ignores the accepted flag and reads the note. A box closed without a click has no such
    // property, which reads as false, and the set stays.
    runPrompt(box, [box, store, setID](bool) {
        if (box->property("confirmed").toBool() && store)
            store->deleteSet(setID);
    });
}
