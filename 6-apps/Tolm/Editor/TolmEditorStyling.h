#pragma once

#include "Tolm/Editor/TolmEditorLook.h"

#include "VarneCore/Markdown/HighlightColour.h"

#include "VarneEditorKit/BlockImages/BlockImages.h"
#include "VarneEditorKit/Styling/BlockTypography.h"
#include "VarneEditorKit/Styling/EditorStylingPass.h"
#include "VarneEditorKit/Styling/MarkdownHighlighter.h"

#include "Platform/TextRange.h"

#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class TolmBlockPictures;
class TolmTextView;

// The editor's styling pass: the kit's pass driven with the look's attributes (body face and
// size, theme colours, headings, block typography for Markdown editing, book paragraphs, the
// front matter in the secondary colour), and what reads the styled text back (link addresses,
// the blocks a rule about one block may read). Main thread.
class TolmEditorStyling
{
public:
    // `currentText`: the view's text as it is styled (well formed).
    TolmEditorStyling(const TolmEditorLook &look, TolmBlockPictures &pictures, std::function<QString()> currentText);

    void attach(TolmTextView *view);
    EditorStylingPass &pass() { return m_pass; }
    const EditorStylingPass &pass() const { return m_pass; }

    // Restyles the changed block group, or everything when the text arrived from outside or the
    // style changed; `again`: the blocks around this range of an unchanged text.
    void highlight(std::optional<QString> knownText = std::nullopt, std::optional<TextRange> again = std::nullopt);
    // Pictures arrived for these sources or paths: the blocks that show them are styled again.
    void restyleArrived(const QStringList &sources);
    // Diagrams and table grids are fitted to the column: a new column width restyles a text that
    // shows any, once the width has settled.
    void restyleColumnBound();

    // The body font of a look: the monospaced system font in Source mode, else the look's face.
    static QFont bodyFont(const TolmEditorLook &look);
    // The style key: what a change of forces a whole restyle (the document's folder too: relative
    // pictures are read against it, so a first save shows them).
    struct StyleKey {
        EditorViewMode mode;
        TolmTheme theme;
        TolmFace face;
        double fontSize = 0;
        bool bookParagraphs = false;
        bool showsSyntax = false;
        QString pictureFolder;
        HighlightColour highlightColour;
        friend bool operator==(const StyleKey &, const StyleKey &) = default;
    };
    StyleKey styleKey() const;
    // Book paragraphs: a caret at the end of a text ending in a line feed types with the indent
    // the new paragraph will get.
    void alignTypingIndent(const QString &text);

    // The whole blocks around a range that rules about one block may read instead of the whole
    // text: those of the last styled text, only while the view shows it; none: the whole text.
    std::optional<TextRange> ruleWindow(TextRange range) const;
    // From the parse of the text now, when it is known (parseKnown): the top-level block at
    // `location` whose words are never prose.
    bool parseKnown() const;
    std::optional<TextRange> literalBlockAt(qsizetype location) const;
    // The address of the link at `location` (links are styled with a mark only); invalid where
    // there is none.
    QVariant linkAt(qsizetype location);
    // The whole blocks around `range` of the view's text, parsed as the styling parses them.
    EditorStylingScope::Local blocksAround(TextRange range);

private:
    const TolmEditorLook &m_look;
    TolmBlockPictures &m_pictures;
    std::function<QString()> m_currentText;
    QPointer<TolmTextView> m_textView;
    EditorStylingPass m_pass;
    quint64 m_columnChanges = 0;
    // The pictures of the long line last styled, kept from one part of it to the next while the
    // text is styled in slices; let go by every other styling pass.
    BlockImages::LongLine m_longLine;

    EditorStylingPass::Hooks hooks();
    MarkdownHighlighter::Options highlightOptions() const;
    // The styling passes over `range` (`tree` its parse; none: not styled as Markdown).
    BlockTypography::Result restyle(const QString &text, TextRange range, const MarkdownNode *tree, TextRange &invalid);
};
