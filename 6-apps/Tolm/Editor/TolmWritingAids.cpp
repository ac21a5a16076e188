#include "Tolm/Editor/TolmWritingAids.h"

#include "Tolm/Editor/TolmEditor.h"
#include "Tolm/Editor/TolmEditorCoordinator.h"
#include "Tolm/Editor/TolmEditorHooks.h"
#include "Tolm/Editor/TolmTextView.h"

#include "VarneEditorKit/WritingAids/WritingAidsController.h"

#include "MarkdownSyntax/MarkdownMathSyntax.h"

#include <QPointer>

namespace TolmWritingAids {

namespace {

// The editor around a text view, whose own copy of the hooks the controller takes over.
TolmEditor *editorOf(TolmTextView &view)
{
    for (QObject *o = view.parent(); o; o = o->parent())
        if (auto *editor = qobject_cast<TolmEditor *>(o))
            return editor;
    return nullptr;
}

void attach(TolmTextView &view)
{
    // Owned by the editor, not the view: a child of the view would go while the view is half
    // destroyed and could not let go of it.
    TolmEditor *editor = editorOf(view);
    auto *controller = new WritingAidsController(WritingAidsSettings::tolm(), editor ? static_cast<QObject *>(editor) : &view);
    controller->setObjectName(QStringLiteral("WritingAidsController"));
    // Math is not prose.
    controller->extraExclusions = [](const QString &text) {
        QList<TextRange> ranges;
        for (const MarkdownMathSyntax::Span &span : MarkdownMathSyntax::spans(text))
            ranges.append(span.range);
        return ranges;
    };
    const QPointer<WritingAidsController> c(controller);
    view.writingAidsMenuItems = [c](QPointF point, QMenu *menu) {
        return c ? c->menuItems(point, menu) : QList<QAction *>();
    };
    if (editor) {
        TolmEditorHooks &hooks = editor->coordinator()->hooks();
        hooks.updateWritingAids = [c](const TolmEditorInputs &inputs) {
            if (!c)
                return;
            c->documentKey = inputs.fileURL;
            c->onReadability = inputs.onReadability;
            c->setEditing(inputs.writingAidsMode);
        };
        hooks.writingAidsTextDidChange = [c] {
            if (c)
                c->textDidChange();
        };
        hooks.writingAidsSelectionDidChange = [c] {
            if (c)
                c->selectionDidChange();
        };
        hooks.writingAidsPalette = [c](TolmTheme theme, Appearance) {
            if (!c)
                return;
            const OrvelWritingPalette p = theme.palette();
            c->setPalette(WritingAidsPalette::make(p.page, p.ink, p.accent, p.secondary));
        };
        hooks.writingAidsRepaint = [c] {
            if (c)
                c->repaintAll();
        };
        const OrvelWritingPalette p = view.theme().palette();
        controller->setPalette(WritingAidsPalette::make(p.page, p.ink, p.accent, p.secondary));
    }
    controller->attach(&view);
}

} // namespace

void install() { TolmEditorHooks::installed().attachWritingAids = attach; }

} // namespace TolmWritingAids
