#pragma once
#include "Tolm/Files/TolmBarRow.h"
#include "Tolm/Files/TolmFileState.h"

// The bar above the page that shows the file's condition with the actions that fit it. It keeps
// no state of its own: the window sets its fields and every button calls the window's action.
// Hidden while the condition is fine.
class TolmWarningBar : public TolmBarRow
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> onShowOther;
        std::function<void()> onReload;
        std::function<void()> onKeepMine;
        std::function<void()> onSaveAs;
        std::function<void()> onUnlock;
        std::function<void()> onKeepCopy;
    };

    // What became of the texts the bar speaks of, so it says only what is true. Empty fields
    // change nothing: the usual places (the support folder) are meant.
    struct Keeping
    {
        // Where the other app's version or the writer's typing went when the support folder could
        // not take it, or why it could be kept nowhere.
        QString theirsElsewhere;
        QString theirsFailure;
        QString yoursElsewhere;
        QString yoursFailure;
        // Where the writer's typing is kept while the bar asks, wherever that is.
        QString yoursCopy;
        // The file is locked by a read-only file system: no unlocking can help.
        bool readOnlyFileSystem; // false in Keeping{} (a default here would not compile as a default argument)
        bool operator==(const Keeping &) const = default;
    };

    explicit TolmWarningBar(Actions actions, QWidget *parent = nullptr);

    TolmFileState::Condition condition() const { return m_condition; }
    bool keptAside() const { return m_keptAside; }
    bool reloadFailed() const { return m_reloadFailed; }
    // `reloadFailed`: the writer's version could not be kept aside, so Reload left the editor as
    // it was.
    // `readError`: why an unreadable file could not be read.
    void display(TolmFileState::Condition condition, TolmTheme theme, bool keptAside, bool reloadFailed = false,
                 const std::optional<TolmDocument::Error> &readError = std::nullopt, const Keeping &keeping = {});

    // The message of a condition (empty for fine).
    static QString messageFor(TolmFileState::Condition condition, bool keptAside, bool reloadFailed,
                              const std::optional<TolmDocument::Error> &readError = std::nullopt,
                              const Keeping &keeping = {});

private:
    Actions m_actions;
    TolmFileState::Condition m_condition = TolmFileState::Condition::fine;
    bool m_keptAside = false;
    bool m_reloadFailed = false;
    std::optional<TolmDocument::Error> m_readError;
    Keeping m_keeping;
    bool m_built = false;
};
