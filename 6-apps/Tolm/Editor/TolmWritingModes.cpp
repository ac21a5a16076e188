#include "Tolm/Editor/TolmWritingModes.h"

#include "Tolm/Editor/TolmEditorHooks.h"
#include "Tolm/Editor/TolmTextView.h"

#include "VarneEditorKit/Focus/EditorFocusPainter.h"
#include "VarneEditorKit/Focus/EditorTypewriter.h"
#include "VarneEditorKit/Find/FindHighlights.h"
#include "VarneEditorKit/Find/FindReplaceSession.h"
#include "VarneEditorKit/Vim/VimController.h"

#include <QPointer>

namespace {

// The window's session: a direct child of one of the view's ancestors (the content view).
FindReplaceSession *sessionAbove(QWidget *view)
{
    for (QWidget *w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *session = w->findChild<FindReplaceSession *>(QString(), Qt::FindDirectChildrenOnly))
            return session;
    }
    return nullptr;
}

// One painter and one typewriter per text view, gone with it.
template <typename T>
class Attached : public QObject
{
public:
    explicit Attached(QObject *view) : QObject(view) { setObjectName(QString::fromLatin1(typeid(T).name())); }
    T value;

    static T &of(QObject *view)
    {
        auto *attached = view->findChild<Attached *>(QString::fromLatin1(typeid(T).name()), Qt::FindDirectChildrenOnly);
        if (!attached)
            attached = new Attached(view);
        return attached->value;
    }
};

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

private:
    VimController m_controller;
};

} // namespace

void TolmWritingModes::install()
{
    TolmEditorHooks &hooks = TolmEditorHooks::installed();

    hooks.bindFind = [](TolmTextView &view, const QColor &) {
        FindReplaceSession *session = sessionAbove(&view);
        if (!session)
            return;
        QPointer<TolmTextView> bound(&view);
        session->setTextView(&view);
        // Matches follow the theme: painted in its accent.
        session->onReveal = [bound](std::optional<TextRange> current, const QList<TextRange> &all,
                                    std::optional<TextRange> changedOnly) {
            if (bound)
                FindHighlights::show(current, all, *bound, bound->theme().palette().accent, changedOnly);
        };
        session->focusText = [bound] {
            if (bound)
                bound->setFocus(Qt::OtherFocusReason);
        };
    };

    hooks.applyFocus = [](TolmTextView &view, bool enabled, bool animated, const QColor &dim, const QColor &strongDim,
                          const QColor &ink) {
        EditorFocusPainter &painter = Attached<EditorFocusPainter>::of(&view);
        if (!painter.textView)
            painter.textView = &view;
        painter.dim = dim;
        painter.strongDim = strongDim;
        painter.ink = ink;
        painter.apply(enabled, animated);
    };

    hooks.typewriterCentre = [](TolmTextView &view, double minimumInset, bool animated) {
        Attached<EditorTypewriter>::of(&view).centre(view, minimumInset, animated);
    };
    hooks.typewriterReset = [](TolmTextView &view, double minimumInset) { EditorTypewriter::reset(view, minimumInset); };
}

std::unique_ptr<TolmVimKeys> TolmWritingModes::makeVimKeys()
{
    return std::make_unique<VimKeys>();
}
