/*
 * Builds a writing-aids controller for a text view and links the two both ways, with setPalette
 * kept apart so the same controller can be recoloured for another theme.
 */
#include "Tolm/Editor/TolmWritingAids.h"

#include "Tolm/Editor/TolmTextView.h"

#include "VarneEditorKit/WritingAids/WritingAidsController.h"

#include "MarkdownSyntax/MarkdownMathSyntax.h"


namespace TolmWritingAids {

WritingAidsController *attach(TolmTextView &view, QObject *owner)
{
    auto *controller = new WritingAidsController(WritingAidsSettings::tolm(), owner);
    controller->setObjectName(QStringLiteral("WritingAidsController"));
    // Math is not prose.
    controller->extraExclusions = [](const QString &text) {
        QList<TextRange> ranges;
        for (const MarkdownMathSyntax::Span &span : MarkdownMathSyntax::spans(text))
            ranges.append(span.range);
        return ranges;
    };
    view.setWritingAids(controller);
    setPalette(*controller, view.theme());
    // Comes last, so the controller already has its math exclusion and its colours when it meets
    // the view.
    controller->attach(&view);
    return controller;
}

void setPalette(WritingAidsController &controller, TolmTheme theme)
{
    const OrvelWritingPalette p = theme.palette();
    controller.setPalette(WritingAidsPalette::make(p.page, p.ink, p.accent, p.secondary));
}

} // namespace TolmWritingAids
