#pragma once

#include "Tolm/Controls/TolmBinding.h"
#include "Tolm/Preferences/TolmCaret.h"
#include "Tolm/Editor/TolmEditorHooks.h"
#include "Tolm/Editor/TolmEditorLook.h"
#include "Tolm/Preferences/TolmFace.h"
#include "Tolm/Preferences/TolmMeasure.h"
#include "Tolm/Preferences/TolmTheme.h"

#include "VarneEditorKit/TextView/EditorViewMode.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include "WritingAids/WritingAidCategory.h"

#include <functional>
#include <optional>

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
// window's settings by its coordinator, which pushes every edit into the document and restyles
// what changed. The text view is its own scroll view; the editor only holds it.
class TolmEditor : public QWidget
{
    Q_OBJECT

public:
    TolmEditor(TolmTextBinding text, const TolmEditorInputs &inputs, QWidget *parent = nullptr);
    ~TolmEditor() override;

    // Applies the window's current inputs: a text from outside, the view's settings, the look.
    void updateEditor(const TolmEditorInputs &inputs);
    const TolmEditorInputs &inputs() const { return m_inputs; }

    TolmEditorCoordinator *coordinator() const { return m_coordinator; }
    TolmTextView *textView() const { return m_textView; }

    // The window's go-to-heading channel lands here: caret at the offset, scrolled into view.
    void reveal(qsizetype offset);

private:
    void applyCaret();

    TolmEditorInputs m_inputs;
    TolmEditorCoordinator *m_coordinator = nullptr;
    TolmTextView *m_textView = nullptr; // a child, gone with the editor
};
