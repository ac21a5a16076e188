#pragma once

#include "VarneEditorKit/Styling/BlockTypography.h"
#include "VarneEditorKit/Styling/EditorStylingScope.h"

#include "VarneCore/Markdown/IncrementalHighlightScope.h"
#include "VarneCore/Markdown/MarkdownNode.h"

#include "Platform/TextRange.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class EditorTextEdit;

// The styling pass of a Markdown editor, told each new text of its view: it finds what to
// restyle (after an edit the changed block group and the uses of a link definition it changed,
// everything when the style changed or the text arrived whole), parses it, lets the editor's own
// passes set its attributes in one editing group with the store's reports off, and has only the
// characters whose attributes changed laid out and drawn again. With slices on, a long text opens
// with its first page styled and the rest styled in slices after one whole parse off the main
// thread; a change as large as a document is styled the same way. Main thread.
class EditorStylingPass : public QObject
{
    Q_OBJECT

public:
    // What an editor styles its own way.
    struct Hooks {
        // Whether the text is styled as Markdown (parsed); else it is restyled line by line.
        std::function<bool()> rendersMarkdown;
        // What a change of restyles everything (none: only forget() does); compared with ==.
        std::function<QVariant()> styleKey;
        // The editor's passes over `range` of `text`, `tree` its parse (null when the text is not
        // styled as Markdown); `invalid` is widened by what else they set.
        std::function<BlockTypography::Result(const QString &text, TextRange range, const MarkdownNode *tree,
                                              TextRange &invalid)>
            style;
        // Inside the editing group, after every stretch of a pass is styled.
        std::function<void()> groupStyled;
        // After a pass, before its characters are laid out again.
        std::function<void(const QString &text)> styled;
        // Once a text styled in slices is styled through.
        std::function<void()> slicedThrough;
    };

    // How a long text (EditorLayoutManager::longTextLength) is styled.
    struct LongTexts {
        // It opens with its first page styled and the rest in slices, and a change as large as
        // a document is styled the same way.
        bool inSlices = false;
        // Parsed whole, it stays out of the parse cache, where its tree and text would stay in
        // memory until four more parses pushed them out, one keystroke paying for that.
        bool parsedUncached = false;
    };

    EditorStylingPass(Hooks hooks, LongTexts longTexts, QObject *parent = nullptr);
    ~EditorStylingPass() override;

    // The view whose text and attributes the pass styles.
    void attach(EditorTextEdit *view);

    // Restyles for `text`, the view's text now: what changed since the last pass, or everything
    // when the style changed or forget() was called. `again`: the blocks around this range of an
    // unchanged text (a picture arrived).
    void highlight(const QString &text, std::optional<TextRange> again = std::nullopt);

    // The next pass restyles everything, as after a new style.
    void forget() { lastHighlightedText.reset(); }
    // The last text styled and the style key it was styled with; a reset text restyles everything.
    std::optional<QString> lastHighlightedText;
    std::optional<QVariant> lastHighlightedStyle;

    // The blocks of the last whole parse, followed through edits.
    const EditorStylingScope &scope() const { return m_scope; }
    // The footnotes of the text, followed through edits, for the editor's block typography.
    BlockTypography::NoteIndex &notes() { return m_notes; }
    const BlockTypography::NoteIndex &notes() const { return m_notes; }
    // The stretch the last pass restyled.
    TextRange lastStyled() const { return m_lastStyled; }

    // Whether `text` is the one last styled (the same string, not a copy that reads alike).
    bool styledLast(const QString &text) const
    {
        return lastHighlightedText && lastHighlightedText->constData() == text.constData();
    }
    // The top-level headings of `text` from the pass's parse, followed through edits; none when
    // `text` is not the one last styled or no whole parse of it is known.
    std::optional<QList<MarkdownOutlineItem>> outline(const QString &text) const;
    // The whole blocks around `range` of `text`, parsed as the pass would parse them.
    EditorStylingScope::Local blocksAround(const QString &text, TextRange range);

    // A long text being opened is still styled in slices (its whole parse not styled through yet).
    bool stylesInSlices() const { return m_slicing; }
    // Whether the whole parse of the text being styled in slices has come and keys follow it.
    bool slicesFollowAWholeParse() const { return m_slicedScope.has_value(); }

    // A text this long opens with this much styled first.
    static constexpr qsizetype progressivePage = 24 * 1024;
    // A change this long in a long text is styled like an opening: around the caret now, the
    // rest in slices.
    static constexpr qsizetype largeEdit = 128 * 1024;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Hooks m_hooks;
    bool m_slices = false;
    bool m_uncachedLongParses = false;
    QPointer<EditorTextEdit> m_view;
    EditorStylingScope m_scope;
    BlockTypography::NoteIndex m_notes;
    TextRange m_lastStyled;
    quint64 m_highlightRevision = 0; // the view's revision of lastHighlightedText

    bool renders() const { return !m_hooks.rendersMarkdown || m_hooks.rendersMarkdown(); }
    // The editor's passes over `range`, parsed here when no tree is given.
    BlockTypography::Result restyle(const QString &text, TextRange range, const MarkdownNode *tree,
                                    TextRange &invalid);
    // The blocks around `range` of the text last styled, from the whole parse or, while a long
    // text is styled in slices, from its guessed definitions; none: restyle it whole.
    std::optional<EditorStylingScope::Local> stretchAround(const QString &text, TextRange range);

    struct SliceState {
        QString text;
        qsizetype parseStart = 0;
        MarkdownNode tree;
        std::vector<qsizetype> order; // the tree's top-level blocks by position
        std::size_t next = 0;
        qsizetype partFrom = -1; // where the next part of a long paragraph starts
        EditorStylingScope scope; // the scope of the whole parse, for when every block is styled
        bool compares = false;    // the text was styled before: only what changes is laid out again
    };
    // While the text is styled in slices: the scope of its last whole parse, followed through the
    // keys typed since (none once one it cannot follow comes), so that a key in a long paragraph
    // is restyled over a stretch cut where that parse allows, as once the text is styled through.
    std::optional<EditorStylingScope> m_slicedScope;
    quint64 m_progressive = 0; // bumped when a styling of the whole text in slices is out of date
    bool m_slicing = false;    // a text being opened is still styled in slices
    bool m_slicesRestyle = false; // the slices style anew a text that was styled whole before
    bool m_parsing = false;    // its whole parse is under way off the main thread
    bool m_painted = false;    // the view has drawn its first page
    bool m_parseAfterPaint = false; // the whole parse waits for that first page
    void parseForSlices();
    void styleInSlices();
    void styleSlice(const std::shared_ptr<SliceState> &state, quint64 generation);
    // While a long text is styled in slices: the definitions and note references found by their
    // lines, followed through the edits, and the view's revision of the text they are of.
    std::optional<EditorStylingScope> m_guess;
    quint64 m_guessRevision = 0;
    const EditorStylingScope &guessFor(const QString &text, qsizetype parseStart,
                                       const std::optional<IncrementalHighlightScope::KnownEdit> &edit);
};
