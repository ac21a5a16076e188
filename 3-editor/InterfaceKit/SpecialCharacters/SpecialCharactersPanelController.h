#pragma once
#include "SpecialCharacterKit/SpecialCharactersStrings.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class SpecialCharacterStore;

// The entry under the pointer in the panel's view; kept outside the view so rebuilds keep it.
class SpecialCharactersViewState : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    std::optional<QString> hovered() const { return m_hovered; }
    void setHovered(const std::optional<QString> &hovered);
signals:
    void hoveredChanged();

private:
    std::optional<QString> m_hovered;
};

// A floating tool window: stays above document windows, hides while the application is
// inactive, closes (hides) on Escape and Ctrl+W, and remembers its frame.
class SpecialCharactersPanel : public QWidget
{
    Q_OBJECT
public:
    static inline const QString frameAutosaveName = QStringLiteral("SpecialCharactersPanel");
    static constexpr QSize initialSize{300, 380};
    static constexpr QSize minimumContentSize{240, 260};
    explicit SpecialCharactersPanel(const QString &title);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool m_hiddenByDeactivation = false;
};

// What a host creates to offer the palette: owns the panel and carries out what its view asks
// for (inserting into the window the user writes in, adding that window's selection, prompts).
class SpecialCharactersPanelController : public QObject
{
    Q_OBJECT
public:
    SpecialCharactersPanelController(const SpecialCharactersStrings &strings, SpecialCharacterStore &store,
                                     QObject *parent = nullptr);
    ~SpecialCharactersPanelController() override;

    SpecialCharacterStore &store() const { return *m_store; }
    const SpecialCharactersStrings &strings() const { return m_strings; }
    SpecialCharactersViewState *viewState() const { return m_viewState; }

    // When set, its answer is the target window, none included.
    std::function<QWidget *()> targetWindowProvider;
    // The system beep; a test may listen instead.
    std::function<void()> beepHandler;

    SpecialCharactersPanel *panel();
    bool hasPanel() const { return m_panel != nullptr; }
    bool isPanelVisible() const;
    void showPanel();

    bool insert(const QString &text);
    int addSelection(const QString &setID);

    void promptForNewSet();
    void promptToRename(const QString &setID);
    void promptToRenameCharacter(const QString &character, const QString &setID);
    void confirmDelete(const QString &setID);

    void beep();

private:
    QWidget *targetWindow();
    // A window-modal sheet on the visible panel, else an application-modal dialog.
    void runPrompt(QDialog *dialog, const std::function<void(bool confirmed)> &done);
    void askForName(const QString &title, const std::optional<QString> &message, const QString &initial,
                    const std::optional<QString> &placeholder, const QString &button, bool allowEmpty,
                    const std::function<void(const QString &)> &completion);

    SpecialCharactersStrings m_strings;
    QPointer<SpecialCharacterStore> m_store;
    SpecialCharactersViewState *m_viewState;
    QPointer<SpecialCharactersPanel> m_panel;
};
