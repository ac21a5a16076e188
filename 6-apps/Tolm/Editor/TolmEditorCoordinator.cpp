#include "Tolm/Editor/TolmEditorCoordinator.h"

#include "Tolm/Editor/TolmEditorServices.h"
#include "Tolm/Editor/TolmTextView.h"
#include "Tolm/Editor/TolmWritingAids.h"

#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/Spelling/EditorSpellChecker.h"
#include "VarneEditorKit/WritingAids/WritingAidsController.h"

#include "MarkdownSyntax/MarkdownMathSyntax.h"

#include <algorithm>
#include <utility>

TolmEditorCoordinator::TolmEditorCoordinator(TolmDocumentObject *document, std::function<void()> onTyping,
                                             QObject *parent)
    : QObject(parent),
      m_text(document),
      m_pictures(m_look, [this](const QStringList &sources) { m_styling.restyleArrived(sources); }),
      m_styling(m_look, m_pictures, [this] { return m_text.wellFormedText(); }),
      m_layout(m_look,
               [this] {
                   if (lastHighlightedText)
                       m_styling.restyleColumnBound();
               }),
      m_links([this](qsizetype at) { return m_styling.linkAt(at); }),
      onTyping(std::move(onTyping))
{
}

TolmEditorCoordinator::~TolmEditorCoordinator() = default;

void TolmEditorCoordinator::attach(TolmTextView *view, const TolmEditorServices &services)
{
    m_textView = view;
    m_text.attach(view);
    m_pictures.attach(view);
    m_styling.attach(view);
    m_links.attach(view);
    m_layout.attach(view, services.lineNumbers);
    if (services.spelling) {
        m_spelling = new EditorSpellChecker(this);
        // Words are read in the blocks the styling pass parsed around them; math is not prose.
        QPointer<TolmEditorCoordinator> self(this);
        m_spelling->context = [self](TextRange range) { return self ? self->ruleWindow(range) : std::nullopt; };
        // Code and HTML blocks are passed over as the styling pass parsed them, and the lines out
        // of sight wait for that parse.
        m_spelling->literalBlockAt = [self](qsizetype at) {
            return self ? self->m_styling.literalBlockAt(at) : std::nullopt;
        };
        m_spelling->parseKnown = [self] { return self && self->m_styling.parseKnown(); };
        m_spelling->extraExclusions = [](QStringView text) {
            QList<TextRange> ranges;
            for (const MarkdownMathSyntax::Span &span : MarkdownMathSyntax::spans(text))
                ranges.append(span.range);
            return ranges;
        };
        m_spelling->attach(view);
        view->setSpellChecker(m_spelling);
    }
    if (services.writingModes)
        m_layout.attachWritingModes();
    connect(view, &EditorTextEdit::textDidChange, this, [this] { textDidChange(); });
    connect(view, &TolmTextView::selectionDidChange, this, &TolmEditorCoordinator::textViewDidChangeSelection);
}

EditorSpellChecker *TolmEditorCoordinator::spellChecker() const
{
    return m_spelling;
}

WritingAidsController *TolmEditorCoordinator::writingAids() const
{
    return m_writingAids;
}

void TolmEditorCoordinator::attachWritingAids()
{
    // Owned by the editor around the view (this coordinator's parent).
    if (m_textView && !m_writingAids)
        m_writingAids = TolmWritingAids::attach(*m_textView, parent() ? parent() : this);
}

// MARK: - Applying the settings

void TolmEditorCoordinator::apply(const TolmEditorLook &wanted)
{
    m_look = wanted;
    m_look.fontSize = std::clamp(m_look.fontSize, 13.0, 32.0);
    TolmTextView *view = m_textView;
    if (!view)
        return;
    const TolmEditorLook &look = m_look;
    const OrvelWritingPalette palette = look.theme.palette();

    view->setTheme(look.theme);
    view->setCopiesRichText(look.mode == EditorViewMode::write);
    view->setHidesMarks(look.mode.rendersMarkdown() && !look.showsSyntax);
    view->layoutManager()->setHidesMarkers(view->hidesMarks());
    view->setEditable(look.mode.isEditable());
    // Unstyled room (an empty text, the caret on an empty last line) takes the body font.
    if (const QFont body = bodyFont(); view->document()->defaultFont() != body)
        view->document()->setDefaultFont(body);

    // The page behind the text, its ink and the selection; the caret colour follows in applyCaret.
    QPalette colours = view->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, palette.page);
        colours.setColor(group, QPalette::Window, palette.page);
        colours.setColor(group, QPalette::Text, palette.ink);
        colours.setColor(group, QPalette::Highlight, palette.accentLight);
        colours.setColor(group, QPalette::HighlightedText, palette.ink);
    }
    if (colours != view->palette())
        view->setPalette(colours);
    view->setInsertionPointColor(palette.accent);
    // No automatic correction; continuous spell checking in Write mode only.
    if (m_spelling)
        m_spelling->setEnabled(look.mode == EditorViewMode::write);

    m_layout.applyLook();
    highlight();
    m_layout.leaveTypewriter();

    // Book paragraphs restyle the text but leave the column and the caret line where they stand.
    TolmEditorLook moving = look;
    moving.bookParagraphs = false;
    const bool unchanged = moving == m_appliedLook;
    m_appliedLook = moving;

    const Appearance appearance = AppearanceScope::effective(view);
    const QString paletteKey =
        look.theme.rawValue() + u'|' + (appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    if (paletteKey != writingAidsPaletteKey) {
        writingAidsPaletteKey = paletteKey;
        if (m_writingAids)
            TolmWritingAids::setPalette(*m_writingAids, look.theme);
    } else if (!unchanged && m_writingAids) {
        m_writingAids->repaintAll();
    }

    m_layout.applyFocus(!unchanged);
    m_layout.centreCaretLine(!unchanged);
}

// MARK: - Delegate calls

void TolmEditorCoordinator::textDidChange()
{
    TolmTextView *view = m_textView;
    if (!view || m_settingText)
        return;
    const QString text = m_text.wellFormedText();
    m_text.write(text);
    m_layout.textDidChange(text);
    m_layout.layOutMeasure();
    highlight(text);
    if (m_writingAids)
        m_writingAids->textDidChange();
    m_layout.applyFocus(true);
    m_layout.centreCaretLine(true);
    view->reportBlockFormat();
    if (onTyping)
        onTyping();
}

void TolmEditorCoordinator::textViewDidChangeSelection()
{
    TolmTextView *view = m_textView;
    // A whole text being put in carries the caret to its end on the way (a long text's end is
    // costly to ask about); the host places the caret afterwards and reports it.
    if (!view || m_settingText)
        return;
    const qsizetype caret = view->selectedRange().location;
    const qsizetype left = std::exchange(m_caret, caret);
    if (const QString &text = view->text(); left != caret && left > 0 && left < text.size() && text[left - 1] == u'\\'
                                            && text[left] == u'\n' && !m_look.showsSyntax)
        m_styling.highlight(std::nullopt, TextRange{left - 1, 1});
    view->reportBlockFormat();
    if (m_look.bookParagraphs)
        m_styling.alignTypingIndent(view->text());
    if (m_writingAids)
        m_writingAids->selectionDidChange();
    if (m_look.focusMode || m_look.typewriterMode) {
        m_layout.applyFocus(true);
        m_layout.centreCaretLine(true);
    }
}
