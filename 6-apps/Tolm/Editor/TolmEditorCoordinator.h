#pragma once

#include "Tolm/Editor/TolmBlockPictures.h"
#include "Tolm/Editor/TolmEditedText.h"
#include "Tolm/Editor/TolmEditorLayout.h"
#include "Tolm/Editor/TolmEditorLinks.h"
#include "Tolm/Editor/TolmEditorLook.h"
#include "Tolm/Editor/TolmEditorStyling.h"

#include "Platform/TextRange.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class EditorSpellChecker;
class LineNumberGutter;
class TolmDocumentObject;
class TolmTextView;
class WritingAidsController;
struct TolmEditorServices;

// The editor's companion: told every text and selection change of the text view, it hands them
// to the rooms that do the work: the text into the document (TolmEditedText), the styling pass
// (TolmEditorStyling), the column, gutter, focus dimming and typewriter scrolling
// (TolmEditorLayout), the block format at the caret (the view's report), link opening
// (TolmEditorLinks) and the diagram and picture renderers (TolmBlockPictures). Main thread.
class TolmEditorCoordinator : public QObject
{
    Q_OBJECT

    // The rooms, before the fields that name their state.
    TolmEditorLook m_look;
    TolmEditedText m_text;
    TolmBlockPictures m_pictures;
    TolmEditorStyling m_styling;
    TolmEditorLayout m_layout;
    TolmEditorLinks m_links;

public:
    // Every edit's text goes into `document` (none: the edits stay in the view).
    TolmEditorCoordinator(TolmDocumentObject *document, std::function<void()> onTyping, QObject *parent = nullptr);
    ~TolmEditorCoordinator() override;

    // Connects to the view (its changes reach textDidChange and textViewDidChangeSelection) and
    // makes the gutter, focus painter and typewriter the services name.
    void attach(TolmTextView *view, const TolmEditorServices &services);
    // Makes the view's writing aids, kept in step from now on.
    void attachWritingAids();
    TolmDocumentObject *document() const { return m_text.document(); }
    LineNumberGutter *gutter() const { return m_layout.gutter(); }
    WritingAidsController *writingAids() const;
    EditorSpellChecker *spellChecker() const;

    // Stores the look and applies it: modes, colours, column, styling, focus, typewriter.
    void apply(const TolmEditorLook &look);
    const TolmEditorLook &look() const { return m_look; }

    // Caret at the offset (clamped), the view first responder, the caret line a third down.
    void reveal(qsizetype offset) { m_layout.reveal(offset); }

    // The text view's delegate calls.
    void textDidChange();
    void textViewDidChangeSelection();
    // Whether the clicked link was taken (then the view does nothing else with the click). A
    // link styled with a mark only (the value true) is read at `at`.
    bool clickedOnLink(const QVariant &link, qsizetype at = -1) { return m_links.clickedOnLink(link, at); }
    // A click at a viewport point on an equation or diagram opens its source in the equation
    // sheet; true when taken.
    bool clickedOnBlockPicture(QPointF point) { return m_pictures.clickedOnBlockPicture(point); }
    // The whole blocks around a range that rules about one block may read instead of the whole
    // text: those of the last styled text, only while the view shows it; none: the whole text.
    std::optional<TextRange> ruleWindow(TextRange range) const { return m_styling.ruleWindow(range); }
    // The whole blocks around a range of the view's text, parsed as the styling parses them.
    EditorStylingScope::Local blocksAround(TextRange range) { return m_styling.blocksAround(range); }

    // The styling pass: restyles the changed block group, or everything when the text arrived
    // from outside or the style changed. `knownText` is the view's text when the caller has it.
    // `again`: restyle the blocks around this range of an unchanged text (a picture arrived).
    void highlight(std::optional<QString> knownText = std::nullopt, std::optional<TextRange> again = std::nullopt)
    {
        m_styling.highlight(std::move(knownText), again);
    }
    QFont bodyFont() const { return TolmEditorStyling::bodyFont(m_look); }
    // A long text being opened is still styled in slices (its whole parse not styled through yet).
    bool stylesInSlices() const { return m_styling.pass().stylesInSlices(); }
    // Whether the whole parse of the text being styled in slices has come and keys follow it.
    bool slicesFollowAWholeParse() const { return m_styling.pass().slicesFollowAWholeParse(); }
    // Diagrams or pictures the styling asked for have yet to come and restyle their blocks.
    bool awaitsPictures() const { return m_pictures.awaited(); }
    // Book paragraphs: a caret at the end of a text ending in a line feed types with the indent
    // the new paragraph will get.
    void alignTypingIndent(const QString &text) { m_styling.alignTypingIndent(text); }

    // The text column and what stands around it.
    void applyFocus(bool animated) { m_layout.applyFocus(animated); }
    // In typewriter mode, the caret line to the middle of the view.
    void centreCaretLine(bool animated) { m_layout.centreCaretLine(animated); }

    // Opens a resolved link (TolmEditorLinks::openLink).
    void setOpenLink(std::function<void(const QUrl &url)> open) { m_links.openLink = std::move(open); }

    // The next styling pass restyles the whole text.
    void forgetStyling() { m_styling.pass().forget(); }

    // State the host reads and resets.
    std::optional<QString> &lastHighlightedText = m_styling.pass().lastHighlightedText;
    std::optional<QVariant> &lastHighlightedStyle = m_styling.pass().lastHighlightedStyle;
    QString writingAidsPaletteKey;
    std::function<void()> onTyping;
    // While the host puts a text from outside into the view: not an edit, and no change of the
    // text or the selection is reported.
    void setSettingText(bool setting) { m_settingText = setting; }
    // The gutter takes the latest text when it is next shown.
    void markGutterStale() { m_layout.gutterIsStale = true; }
    bool gutterIsStale() const { return m_layout.gutterIsStale; }

private:
    QPointer<TolmTextView> m_textView;
    QPointer<WritingAidsController> m_writingAids;
    QPointer<EditorSpellChecker> m_spelling;
    // Where the caret stood at the last selection change: a break backslash shown there while
    // the writer typed it is hidden once the caret moves on.
    qsizetype m_caret = -1;
    // The look last applied, but for what leaves the column where it stands.
    std::optional<TolmEditorLook> m_appliedLook;
    bool m_settingText = false;
};
