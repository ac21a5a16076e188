#include "Tolm/Editor/TolmWritingModes.h"

#include "Tolm/Editor/TolmTextView.h"

#include "VarneEditorKit/Find/FindHighlights.h"
#include "VarneEditorKit/Find/FindReplaceSession.h"
#include "VarneEditorKit/Vim/VimController.h"

#include <QPointer>

namespace {

// The text view's vim keys: the controller over the view's own roads (its guarded replacement,
// its undo and redo), "/" opening the window's find bar as the menus' Find does.
class VimKeys : public TolmVimKeys
{
public:
    VimKeys()
    {
        m_controller.onModeChange = [this](VimEngine::Mode mode) {
            if (onModeChange)
                onModeChange(VimController::label(mode));
        };
    }

    bool handle(QKeyEvent *event, TolmTextView &view) override
    {
        // An input method composing keeps every key.
        if (view.hasMarkedText())
            return false;
        QPointer<TolmTextView> bound(&view);
        m_controller.undo = [bound] {
            if (bound)
                bound->performUndo();
        };
        m_controller.redo = [bound] {
            if (bound)
                bound->performRedo();
        };
        m_controller.openSearch = [bound] {
            if (bound)
                emit bound->findBarRequested();
        };
        return m_controller.handle(event, view);
    }

    void reset() override { m_controller.reset(); }
    bool blockCaret() const override { return m_controller.engine().mode() == VimEngine::Mode::normal; }
    bool inserting() const override { return m_controller.engine().mode() == VimEngine::Mode::insert; }
    bool ownsEscape() const override { return m_controller.engine().mode() != VimEngine::Mode::normal; }

private:
    VimController m_controller;
};

} // namespace

void TolmWritingModes::bindFind(FindReplaceSession &session, TolmTextView &view)
{
    QPointer<TolmTextView> bound(&view);
    session.setTextView(&view);
    // Matches follow the theme: painted in its accent.
    session.onReveal = [bound](std::optional<TextRange> current, const QList<TextRange> &all,
                               std::optional<TextRange> changedOnly) {
        if (bound)
            FindHighlights::show(current, all, *bound, bound->theme().palette().accent, changedOnly);
    };
    session.focusText = [bound] {
        if (bound)
            bound->setFocus(Qt::OtherFocusReason);
    };
}

std::unique_ptr<TolmVimKeys> TolmWritingModes::makeVimKeys()
{
    return std::make_unique<VimKeys>();
}
