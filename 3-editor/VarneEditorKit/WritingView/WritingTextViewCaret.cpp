// The writing text view's caret kept off the hidden backslash of a hard line break.
#include "VarneEditorKit/WritingView/WritingTextView.h"

#include "VarneEditorKit/TextView/HiddenMarkCaret.h"

#include <QEvent>

namespace {

// Sees the viewport's mouse presses and releases before the view does.
class CaretRules : public QObject
{
public:
    // The viewport is kept: its events arrive while the view is being destroyed too, when the
    // view can no longer be asked for it.
    CaretRules(WritingTextView *view) : QObject(view), m_view(view), m_viewport(view->viewport()) {}

    // A caret just after a hidden backslash that ends a line moves before it.
    void settle()
    {
        const TextRange selection = m_view->selectedRange();
        if (selection.length != 0)
            return;
        const qsizetype settled =
            HiddenMarkCaret::beforeLineBreak(selection.location, m_view->text(), m_view->attributes());
        if (settled != selection.location)
            m_view->setSelectedRange({settled, 0});
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_viewport && event->type() == QEvent::MouseButtonPress) {
            m_selecting = true;
        } else if (watched == m_viewport && event->type() == QEvent::MouseButtonRelease) {
            m_selecting = false;
            // After the view has placed the caret for the click.
            QMetaObject::invokeMethod(this, &CaretRules::settle, Qt::QueuedConnection);
        }
        return false;
    }

public:
    // A mouse button is down in the text: the selection is not final yet.
    bool m_selecting = false;

private:
    WritingTextView *m_view;
    QObject *m_viewport;
};

} // namespace

bool WritingTextView::movesPastHiddenLineBreak()
{
    // Right from before a hidden line break steps past the line end at once.
    const TextRange selection = selectedRange();
    if (selection.length != 0)
        return false;
    const std::optional<qsizetype> past = HiddenMarkCaret::pastLineBreak(selection.location, text(), attributes());
    if (!past)
        return false;
    setSelectedRange({*past, 0});
    return true;
}

void WritingTextView::installCaretRules()
{
    auto *rules = new CaretRules(this);
    viewport()->installEventFilter(rules);
    // Selections made by keys are final at once; a drag's only when the button is let go.
    connect(this, &QTextEdit::cursorPositionChanged, rules, [rules] {
        if (!rules->m_selecting)
            rules->settle();
    });
}
