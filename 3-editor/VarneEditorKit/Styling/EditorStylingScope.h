#pragma once

#include "VarneCore/Markdown/IncrementalHighlightScope.h"
#include "VarneCore/Markdown/MarkdownNode.h"
#include "VarneCore/Markdown/MarkdownOutline.h"

#include "Platform/TextRange.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// What the editor's styling pass keeps between edits so that one edit restyles only what it can
// change, with the result a whole restyle of the new text gives: the top-level blocks of the last
// parse and the document's definitions (link references and footnotes), which reach across blocks.
//
// After an edit the stretch to restyle starts at a top-level block before the edited one (the
// parser's state there is the document's alone) and ends at the first later block start where the
// new parse and the old one meet again; the stretch is parsed with the definitions it refers to
// put before it, so its links resolve as in a whole parse. Edits that change which definitions the
// document holds, or whose reach cannot be bounded, answer "restyle everything".
class EditorStylingScope
{
public:
    // The stretch to restyle and its tree (node ranges index the whole text).
    struct Local {
        TextRange range;
        MarkdownNode tree;
        // Elsewhere in the text: uses of a link definition whose destination the edit changed.
        std::vector<TextRange> alsoRestyle;
    };

    // Where the Markdown parse of a text starts: after its front matter.
    static qsizetype parseStartOf(const QString &text);

    // Forgets everything: the next edit restyles the whole text.
    void reset();
    bool isReady() const { return m_ready; }

    // After a whole parse: `tree` is the parse of `text` from `parseStart` (the end of the front
    // matter), its nodes indexing `text`.
    void rebuild(const QString &text, const MarkdownNode &tree, qsizetype parseStart);

    // The stretch to restyle after `oldText` became `newText`, parsed; none: restyle everything
    // (then call rebuild). On an answer the scope has taken the new text's blocks in.
    std::optional<Local> afterEdit(const QString &oldText, const QString &newText, qsizetype parseStart,
                                   const std::optional<IncrementalHighlightScope::KnownEdit> &edit = {});

    // The whole top-level blocks around `range` of the text last seen (unchanged since), parsed;
    // none when the scope is not ready.
    std::optional<Local> blocksAround(const QString &text, TextRange range) const;

    // The first stretch of a text being opened, about `wanted` units of whole blocks from
    // `parseStart` (cut at a blank line), parsed with the definitions that its brackets name
    // found by their lines alone: the full parse that follows corrects what this guesses.
    static Local opening(const QString &text, qsizetype parseStart, qsizetype wanted);
    // The blank-line separated group around `range`, parsed the same way: for an edit made
    // while a text being opened is still styled in slices.
    static Local around(const QString &text, TextRange range, qsizetype parseStart);
    // The same with the definitions and note references of `guess`, a guessed() scope of `text`.
    static Local around(const QString &text, TextRange range, qsizetype parseStart, const EditorStylingScope &guess);

    // A scope of the definitions and note references found by their lines alone.
    static EditorStylingScope guessed(const QString &text, qsizetype parseStart);
    // A guessed() scope of `oldText` brought to `newText`, which `edit` made of it, from the lines
    // the edit touched; false when it cannot be (an edit in or next to the front matter, a front
    // matter that moved the parse's start to `parseStart`, or an edit that does not describe the
    // change): guess again.
    bool followGuess(const QString &oldText, const QString &newText, const IncrementalHighlightScope::KnownEdit &edit,
                     qsizetype parseStart);

    // The whole top-level blocks holding `range` of the text last seen, with one more block on
    // each side: a stretch that rules about one block can read instead of the whole text.
    std::optional<TextRange> blockSpan(TextRange range, qsizetype textLength) const;

    // A top-level paragraph longer than this is restyled after an edit within one of its lines
    // over about `paragraphReach` characters on each side of the edit, parsed on their own, not
    // whole. The stretch is cut where the last parse held no inline element across the cut, so
    // its markers pair as a whole parse pairs them; where no such place is near, an inline span
    // crossing its ends shows as it did until the next whole styling.
    static constexpr qsizetype longParagraph = 16384;
    static constexpr qsizetype paragraphReach = 2048;

    // Of a paragraph longer than longParagraph, the stretch from `from` (a place nearBlank gave or
    // the paragraph's start) of about four times paragraphReach, parsed on its own with the
    // definitions it refers to: a whole styling styles such a paragraph part by part. None for a
    // shorter paragraph.
    std::optional<Local> longParagraphPart(const QString &text, TextRange paragraph, qsizetype from) const;
    // A place within [lowest, highest] near `at` just after white space, when some is near; else
    // one between two different units, when some are near.
    static qsizetype nearBlank(QStringView text, qsizetype at, qsizetype lowest, qsizetype highest);

    // The top-level headings of the text last seen, as MarkdownOutline gives them for the text
    // after the front matter (each range from its heading's line start); none when not ready.
    std::optional<QList<MarkdownOutlineItem>> outline() const;
    // The range of the top-level block whose lines hold `location` and whose words are never
    // prose (code, HTML, a note's definition), as its node gives it; none when not ready or in
    // no such block.
    std::optional<TextRange> literalBlockAt(qsizetype location) const;

    // Link-reference definition labels compare folded, with runs of blanks as one space.
    static QString normalizedLabel(QStringView label);

private:
    struct Block {
        qsizetype start = 0;
        qsizetype end = 0;
        bool blankBefore = false;
        bool paragraph = false;
        int headingLevel = 0; // a heading's level; 0 for any other block
        QString title;        // a heading's outline title
        qsizetype literalFrom = -1; // where a block that is never prose starts; -1 for others
        qsizetype nodeStart = 0;    // where its node starts (while its blocks are taken in)
        bool closedFence = false;   // a fenced code block with its closing fence and no formula mark

        void move(qsizetype delta)
        {
            start += delta;
            end += delta;
            if (literalFrom >= 0)
                literalFrom += delta;
        }
    };
    struct Definition {
        qsizetype position = 0; // start of its line
        QString label;          // normalized
        bool footnote = false;
    };

    void takeBlocks(const MarkdownNode &tree, QStringView text, TextRange within);
    // An edit within the text of a top-level bullet item's line: the item's lines alone are
    // parsed and restyled, not all of a long list. None where that would not be the same.
    // [part] of the paragraph starting at `paragraphStart`, parsed on its own with `definitions`
    // before it; nodes are cut to the part. `opening`: the list and quote markers that open the
    // paragraph's first line, for a paragraph inside them (read with them, its lines continue it
    // as they do there).
    static Local paragraphPart(const QString &text, qsizetype paragraphStart, TextRange part,
                               const QString &definitions, QStringView opening = {});
    // Places in long paragraphs where the last parse had no inline element across (see cleanCut),
    // about cutSpacing apart: where a stretch of such a paragraph may start or end.
    static constexpr qsizetype cutSpacing = 256;
    std::vector<qsizetype> m_cuts; // sorted
    // A long paragraph inside list items and block quotes (nothing else): its node's range and
    // the containers around it, outermost first.
    struct NestedParagraph {
        qsizetype start = 0;
        qsizetype end = 0;
        std::vector<MarkdownNode::Type> containers;
    };
    std::vector<NestedParagraph> m_nested; // sorted by start
    // The places and the nested long paragraphs of `tree` in [within), in place of those known
    // there.
    void takeCuts(const MarkdownNode &tree, QStringView text, TextRange within);
    // After an edit of [p, oldEnd) of the old text: nested paragraphs after it move by delta,
    // the one holding it grows.
    void followNested(qsizetype p, qsizetype oldEnd, qsizetype delta);
    static void addCuts(const MarkdownNode &paragraph, QStringView text, TextRange within, std::vector<qsizetype> &out);
    // The known place nearest `at` within [lowest, highest], before it (`before`) or after it.
    std::optional<qsizetype> cutNear(qsizetype at, qsizetype lowest, qsizetype highest, bool before) const;
    // An edit within a line of a long paragraph (longParagraph): the stretch around it alone.
    std::optional<Local> withinLongParagraph(const QString &oldText, const QString &newText, qsizetype p,
                                             qsizetype oldEnd, qsizetype newEnd);
    std::optional<Local> withinBulletItem(const QString &oldText, const QString &newText, qsizetype p, qsizetype oldEnd,
                                          qsizetype newEnd);
    void takeDefinitions(QStringView text, TextRange within, const MarkdownNode &tree);
    // The parse of `text` over `range` with `prefix` before it, nodes moved to the text's offsets
    // and the prefix's dropped.
    static MarkdownNode parseStretch(const QString &text, TextRange range, const QString &prefix);
    QString definitionsFor(QStringView text, TextRange range, qsizetype movedFrom = 0, qsizetype delta = 0) const;
    bool definitionsAgree(QStringView text, TextRange range, TextRange oldRange, const MarkdownNode &tree) const;

    struct Reference {
        qsizetype position = 0;
        QString label;
    };
    // The footnote references of the tree in [within): those the parser resolved.
    static std::vector<Reference> referencesIn(QStringView text, const MarkdownNode &tree, TextRange within);
    // The stretch's note references when they and its definitions are those it held before the
    // edit (oldRange); none when the edit reaches beyond it.
    std::optional<std::vector<Reference>> notesAgree(QStringView text, TextRange range, TextRange oldRange,
                                                     const MarkdownNode &tree) const;
    // Takes the stretch's references in and moves the definitions and references after the edit.
    void followNotes(TextRange oldRange, std::vector<Reference> references, qsizetype oldEnd, qsizetype delta);

    bool m_ready = false;
    std::vector<Reference> m_references; // footnote references, sorted by position
    // The first definition of each label, by index into m_definitions (edits keep the list's
    // order and length: an edit that would change them restyles the whole text).
    QHash<QString, std::size_t> m_firstLink;
    QHash<QString, std::size_t> m_firstFootnote;
    void indexLabels();
    QHash<QString, int> m_referenceCounts; // footnote references by folded label
    // Bracketed uses of a folded link label outside `except`.
    static std::vector<TextRange> labelUses(const QString &text, const QString &label, TextRange except);
    std::vector<Block> m_blocks;           // sorted by start
    std::vector<Definition> m_definitions; // sorted by position
    qsizetype m_parseStart = 0;
};
