#pragma once

#include "Tolm/Preferences/TolmCaret.h"
#include "Tolm/Editor/TolmEditorLook.h"
#include "Tolm/Editor/TolmEditorServices.h"
#include "Tolm/Preferences/TolmFace.h"
#include "Tolm/Preferences/TolmMeasure.h"
#include "Tolm/Preferences/TolmTheme.h"

#include "VarneEditorKit/TextView/EditorViewMode.h"

#include "Platform/TextRange.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include "WritingAids/WritingAidCategory.h"

#include <functional>
#include <memory>
#include <optional>

class TolmDocumentObject;
class TolmEditorCoordinator;
class TolmTextView;

// What the document window gives its editor, rebuilt each time the window's state changes: the
// look the editor shows, and what it reports back.
struct TolmEditorInputs : TolmEditorLook
{
    // The document's file; none while untitled.
    std::optional<QString> fileURL;
    // After every edit (the window's chrome fade).
    std::function<void()> onTyping;
    // The window's transient notice.
    std::function<void(const QString &message)> onNotice;
    TolmCaret caret;
    // Whether the writing-aid controller is in its editing state.
    bool writingAidsMode = false;
    // Fresh readability figures of the writing aids; none when they have none.
    std::function<void(std::optional<WritingAidReadability>)> onReadability;
    bool smartPunctuationEnabled = true;
    bool autoPair = true;
    bool vimKeys = false;
    std::function<void(std::optional<QString> mode)> onVimMode;
};

// The document window's editor: the text view with its custom layout, kept in step with the
// window's settings by its coordinator, which writes every edit into the document and restyles
// what changed. The document's own changes reach the editor only as a reload: a text set from
// outside the editor (textReplaced), or replaceText. The text view is its own scroll view; the
// editor only holds it.
class TolmEditor : public QWidget
{
    Q_OBJECT

public:
    // Shows `document`'s text and writes every edit into it; none edits a text of its own.
    TolmEditor(TolmDocumentObject *document, const TolmEditorInputs &inputs, QWidget *parent = nullptr,
               const TolmEditorServices &services = {});
    ~TolmEditor() override;

    // Applies the window's current inputs: the view's settings, the look.
    void updateEditor(const TolmEditorInputs &inputs);
    // A text from outside taken whole, without an undo step: `selection` is selected (by default
    // the caret, clamped), and a view that showed the end of a tall text still shows it.
    void reload(const QString &text, std::optional<TextRange> selection = std::nullopt);
    // A text from outside as one undoable edit named `actionName`, the selection carried to the
    // same text; reloaded whole where the view takes no edit (Read mode, a character it keeps for
    // objects), the document told of it as of an edit.
    void replaceText(const QString &text, const QString &actionName);
    const TolmEditorInputs &inputs() const { return m_inputs; }

    TolmEditorCoordinator *coordinator() const { return m_coordinator; }
    TolmTextView *textView() const { return m_textView; }

    // The window's go-to-heading channel lands here: caret at the offset, scrolled into view.
    void reveal(qsizetype offset);

private:
    void applyCaret();
    // The inputs' document key, readability report and editing state to the writing aids.
    void applyWritingAids();
    // The look, the caret and, with `scrollToEnd`, the view at the end of the text.
    void applyLook(bool scrollToEnd);

    TolmEditorInputs m_inputs;
    TolmEditorCoordinator *m_coordinator = nullptr;
    TolmTextView *m_textView = nullptr; // a child, gone with the editor
};
