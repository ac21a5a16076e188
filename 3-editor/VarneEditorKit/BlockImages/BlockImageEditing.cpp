/*
 * Turns a click on a block picture into an edit of the text behind it. The click is resolved to a
 * source range, a sheet opens on that range's text with a live preview, and on acceptance the new
 * text goes back through writeBack. The editor may change while the sheet is open, so the range is
 * checked again before writing.
 */
#include "VarneEditorKit/BlockImages/BlockImageEditing.h"

#include "VarneEditorKit/TextView/EditorTextEdit.h"
#include "VarneEditorKit/BlockImages/MathSheet.h"

#include <QPointer>

namespace BlockImageEditing {

namespace {

void openSheet(EditorTextEdit &editor, TextRange range, const QString &title, const QString &info,
               MathSheet::Preview preview)
{
    const QString original = editor.text().mid(range.location, range.length);
    // The callback can outlive the editor; the pointer is then null, and writeBack answers false.
    QPointer<EditorTextEdit> weak(&editor);
    MathSheet::Sheet *sheet =
        MathSheet::present(original, std::move(preview), editor.window(), title, info,
                           [weak, range, original](const QString &accepted) { writeBack(weak, range, original, accepted); });
    // The pictures are drawn for the editor's page: the sheet shows them on that page's colours.
    sheet->takeAppearance(editor.palette());
}

} // namespace

bool writeBack(EditorTextEdit *editor, TextRange range, const QString &original, const QString &replacement)
{
    if (!editor || range.end() > editor->text().size())
        return false;
    if (QStringView(editor->text()).mid(range.location, range.length) != original)
        return false;
    // The selection stays on the same text: after the replaced range it moves with it.
    TextRange selection = editor->selectedRange();
    const qsizetype delta = replacement.size() - range.length;
    // With {10, 4} replaced by six characters, a caret at 14 moves to 16, a selection reaching
    // into the range becomes a caret at 16, and one ending at 10 or before stays.
    if (selection.location >= range.end())
        selection.location += delta;
    else if (selection.end() > range.location)
        selection = {range.location + replacement.size(), 0};
    return editor->replace(range, replacement, selection);
}

bool click(QPointF point, EditorTextEdit &editor, const BlockImages::MathRenderer &render,
           const BlockImages::DiagramRenderer &diagram, const std::function<void(const QString &target)> &open)
{
    const std::optional<BlockImageSource> source = BlockImages::hit(point, editor);
    if (!source)
        return false;
    switch (source->kind) {
    case BlockImageSource::Kind::math: {
        // A source range past the end of the text cannot be edited, so the click is left untaken.
        if (source->latex.end() > editor.text().size())
            return false;
        const bool display = source->display;
        openSheet(editor, source->latex, QStringLiteral("Edit Equation"),
                  QStringLiteral("LaTeX. The equation is drawn below as you type."),
                  [render, display](const QString &text) -> std::optional<QImage> {
                      // Without a renderer the sheet has no preview, but the formula can still be
                      // edited, unlike a diagram.
                      return render ? render(text, display) : std::nullopt;
                  });
        return true;
    }
    // Counts as taken even when there is no `open` to call.
    case BlockImageSource::Kind::embed:
        if (open)
            open(source->target);
        return true;
    case BlockImageSource::Kind::picture:
        // A picture has no source to edit here: the click places the caret as usual.
        return false;
    case BlockImageSource::Kind::diagram:
        if (!diagram || source->source.end() > editor.text().size())
            return false;
        openSheet(editor, source->source, QStringLiteral("Edit Diagram"),
                  QStringLiteral("Mermaid. The diagram is drawn below as you type."), diagram);
        return true;
    }
    return false;
}

} // namespace BlockImageEditing
