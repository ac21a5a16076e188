/*
 * Builds the editor from a text view and its coordinator, and brings texts and settings from
 * outside to them. The constructor makes the coordinator first, because the view's callbacks lead
 * into it, then attaches the two, loads the text and applies the look. Later settings come through
 * updateEditor(). A new text comes through reload(), which swaps it whole, or replaceText(), which
 * tries an undoable edit first and falls back to reload(). Where a text is set whole, the
 * coordinator is told so before and after, and the selection is reported once at the end.
 */
#include "Tolm/Editor/TolmEditor.h"

#include "Tolm/Editor/TolmEditorCoordinator.h"
#include "Tolm/Editor/TolmTextView.h"
#include "Tolm/Editor/TolmWritingModes.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/Files/TolmOutsideChanges.h"

#include "VarneEditorKit/TextView/EditorAccessibility.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/MarkdownSmartPunctuation.h"
#include "VarneEditorKit/WritingAids/WritingAidsController.h"

#include "VarneCore/Markdown/HighlightColour.h"

#include "Platform/MainQueue.h"
#include "Platform/UserDefaults.h"

#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

TolmEditor::TolmEditor(TolmDocumentObject *document, const TolmEditorInputs &inputs, QWidget *parent,
                       const TolmEditorServices &services)
    : QWidget(parent), m_inputs(inputs)
{
    setObjectName(QStringLiteral("TolmEditor"));
    EditorAccessibility::install();
    m_coordinator = new TolmEditorCoordinator(document, inputs.onTyping, this);

    // What the view needs of its editor, given as it is made.
    TolmTextView::Setup setup;
    setup.makeVim = services.makeVim;
    setup.opensSheets = services.sheets;
    setup.tableChrome = services.tableChrome;
    // Reads the stored inputs at each call, so the answer follows the latest updateEditor().
    setup.documentURL = [this] { return m_inputs.fileURL; };
    setup.onNotice = [this](const QString &message) {
        if (m_inputs.onNotice)
            m_inputs.onNotice(message);
    };
    // The coordinator was made before the view, so it is deleted first when the editor's children
    // go; the view's callbacks check for that.
    const QPointer<TolmEditorCoordinator> coordinator = m_coordinator;
    setup.ruleWindow = [coordinator](TextRange range) {
        return coordinator ? coordinator->ruleWindow(range) : std::nullopt;
    };
    setup.blocksAround = [coordinator](TextRange range) -> std::optional<SelectionMarks::Parsed> {
        if (!coordinator)
            return std::nullopt;
        EditorStylingScope::Local local = coordinator->blocksAround(range);
        return SelectionMarks::Parsed{local.range, std::move(local.tree)};
    };
    setup.clickedOnLink = [coordinator](const QVariant &link, qsizetype at) {
        return coordinator && coordinator->clickedOnLink(link, at);
    };
    setup.clickedOnBlockPicture = [coordinator](QPointF point) {
        return coordinator && coordinator->clickedOnBlockPicture(point);
    };
    auto *view = new TolmTextView(this, std::move(setup));
    m_textView = view;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(view);
    // Focus given to the editor goes to the text view.
    setFocusProxy(view);

    view->layoutManager()->setContainerWidth(EditorLayoutManager::defaultContainerWidth);
    view->layoutManager()->setContainerInset({0, 60});
    MarkdownSmartPunctuation::apply(inputs.smartPunctuationEnabled, view->substitutions());
    m_coordinator->attach(view, services);

    // The caret is reported once, where it is placed, not on its way there.
    m_coordinator->setSettingText(true);
    view->setText(document ? document->text() : QString());
    // A document opens at its start.
    view->setSelectedRange({0, 0});
    m_coordinator->setSettingText(false);
    view->verticalScrollBar()->setValue(0);
    m_coordinator->textViewDidChangeSelection();

    // The controller has to be attached before applyWritingAids(), which does nothing without one.
    if (services.writingAids)
        m_coordinator->attachWritingAids();
    applyWritingAids();
    // The gutter takes the text when the look below shows it (Source mode only).
    if (m_coordinator->gutter())
        m_coordinator->markGutterStale();

    m_coordinator->apply(inputs);
    applyCaret();

    // A new highlight colour restyles the text (it is part of the style key).
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        // The stored inputs are applied again as they are; changes to other defaults are ignored
        // here.
        if (key == HighlightColour::defaultsKey)
            updateEditor(m_inputs);
    });
    // No selection is passed on, so the caret keeps its old offset, or goes to the end of a text
    // that is now shorter.
    if (document)
        connect(document, &TolmDocumentObject::textReplaced, this, [this](const QString &text) { reload(text); });
}

TolmEditor::~TolmEditor() = default;

void TolmEditor::updateEditor(const TolmEditorInputs &inputs)
{
    m_inputs = inputs;
    TolmTextView *view = m_textView;
    if (!view)
        return;
    TolmEditorCoordinator &coordinator = *m_coordinator;
    // The coordinator has an onTyping of its own, which would go on calling the old function if it
    // were not replaced here.
    coordinator.onTyping = inputs.onTyping;
    MarkdownSmartPunctuation::apply(inputs.smartPunctuationEnabled, view->substitutions());
    applyWritingAids();

    view->setAutoPairsDelimiters(inputs.autoPair);
    view->setVim(inputs.vimKeys, inputs.onVimMode);
    view->reportBlockFormat(true);
    // New settings are no reason to move to the end of the text.
    applyLook(false);
}

void TolmEditor::reload(const QString &text, std::optional<TextRange> selection)
{
    TolmTextView *view = m_textView;
    if (!view)
        return;
    TolmEditorCoordinator &coordinator = *m_coordinator;
    const QScrollBar *bar = view->verticalScrollBar();
    // Measured before the text changes. The view follows the end when its bottom is within 40 of
    // it and the text is taller than the view: with a height of 2000 and a viewport of 600, from a
    // scroll value of 1360.
    const double visibleBottom = bar->value() + view->viewport()->height();
    const double height = view->layoutManager()->documentSize().height();
    const bool followsEnd = visibleBottom >= height - 40 && height > view->viewport()->height();
    // By default only the start of the old selection is kept, as a caret.
    const TextRange wanted = selection.value_or(TextRange{view->selectedRange().location, 0});
    coordinator.setSettingText(true);
    view->setText(text, view->typingAttributes);
    coordinator.markGutterStale();
    // What is remembered of the styling belongs to the old text, so it is dropped before
    // applyLook() styles the new one.
    coordinator.forgetStyling();
    const qsizetype length = view->text().size();
    // The start is clamped first, then the length to what is left after it: {90, 20} becomes {90,
    // 10} in a text of 100 and {50, 0} in one of 50.
    const qsizetype at = std::clamp<qsizetype>(wanted.location, 0, length);
    view->setSelectedRange({at, std::clamp<qsizetype>(wanted.length, 0, length - at)});
    coordinator.setSettingText(false);
    // The caret's block format is reported with it.
    coordinator.textViewDidChangeSelection();
    if (WritingAidsController *aids = coordinator.writingAids())
        aids->textDidChange();
    applyLook(followsEnd && !m_inputs.typewriterMode);
}

void TolmEditor::replaceText(const QString &text, const QString &actionName)
{
    TolmTextView *view = m_textView;
    if (!view)
        return;
    // The caret and selection stay at the same text, not the same offset.
    const TextRange selection = TolmOutsideChanges::carriedSelection(view->text(), text, view->selectedRange());
    // When the view takes the edit, neither the reload nor the separate word to the document is
    // needed.
    if (view->applyText(text, selection, actionName))
        return;
    reload(text, selection);
    // reload() only shows the text, so the document is told here. The view's text is read back, so
    // that the document gets what the view really holds.
    if (TolmDocumentObject *document = m_coordinator->document())
        document->setEditedText(view->text());
}

void TolmEditor::applyLook(bool scrollToEnd)
{
    TolmTextView *view = m_textView;
    m_coordinator->apply(m_inputs);
    applyCaret();

    if (scrollToEnd) {
        // This also runs later from the queue, when the view may be gone, hence the guarded
        // pointer.
        const auto toEnd = [view = QPointer<TolmTextView>(view)] {
            if (view)
                view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        };
        toEnd();
        // Scrolls a second time from the main queue, because the scroll bar's maximum may still
        // change after the first.
        MainQueue::async(this, toEnd);
    }
}

void TolmEditor::applyCaret()
{
    TolmTextView *view = m_textView;
    if (!view)
        return;
    if (!(view->caret() == m_inputs.caret)) {
        view->setCaret(m_inputs.caret);
        view->setInsertionPointColor(m_inputs.caret.colour.resolve(view->theme()));
        view->viewport()->update();
    }
    // Done even when the caret's settings are unchanged, because a new theme can resolve the same
    // caret colour differently.
    view->setInsertionPointColor(m_inputs.caret.colour.resolve(m_inputs.theme));
    view->applyCaretStyle();
}

void TolmEditor::applyWritingAids()
{
    WritingAidsController *aids = m_coordinator->writingAids();
    // An editor made without the writing aids service has no controller to set up.
    if (!aids)
        return;
    aids->documentKey = m_inputs.fileURL;
    aids->onReadability = m_inputs.onReadability;
    aids->setEditing(m_inputs.writingAidsMode);
}

TolmEditorServices TolmEditorServices::documentWindow()
{
    // C++ wants designated initialisers in the order the struct declares its fields, so an added
    // service has to go in at its declared place.
    return {.tableChrome = true,
            .lineNumbers = true,
            .writingModes = true,
            .writingAids = true,
            .spelling = true,
            .sheets = true,
            .makeVim = TolmWritingModes::makeVimKeys};
}

void TolmEditor::reveal(qsizetype offset)
{
    m_coordinator->reveal(offset);
}
