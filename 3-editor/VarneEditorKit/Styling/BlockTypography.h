#pragma once

#include "VarneCore/Markdown/IncrementalHighlightScope.h"

#include "Platform/Regex.h"
#include "Platform/TextRange.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QString>
#include <QStringView>

#include <QList>

#include <optional>

class AttributeStore;

// Block-level typography of the styled editor text: indents quotes, callouts, lists, tasks and
// definition descriptions, hides their block markers, and puts on the text what the layout needs to
// draw bars, bullets, numbers, boxes, callout titles, scene breaks and footnotes. It runs right
// after the Markdown styling pass over the same range and changes attributes only.
namespace BlockTypography {

enum class Profile {
    manuscript,     // blocks recognised from the line text alone
    markdownEditor, // quotes and lists only where the styling pass marked them; no scene breaks
};

// Footnote label → number, from 1; endnotes («en1») are counted apart.
using FootnoteNumbering = QHash<QString, int>;

struct Result {
    // Set when footnote numbers, or the rule above the notes, drawn outside the paragraphs this
    // run styled no longer match the text (an edit changed the numbering or which note comes
    // first): the caller restyles this range, the whole text, so no stale number stays on screen.
    std::optional<TextRange> restyleRange;
    bool operator==(const Result &) const = default;
};

// The footnote facts of a whole text: definition lines' markers (group 1 the label), references,
// and the numbering.
struct Notes {
    QList<Regex::Match> definitions;
    QList<Regex::Match> references;
    FootnoteNumbering numbering;
};

// Keeps the notes of the last text styled and follows its edits from the words around them, so a
// keystroke does not scan the whole text; also remembers what the last pass drew outside the
// stretch it styled, so an edit that leaves the numbering alone checks nothing else.
class NoteIndex
{
public:
    const Notes &notesFor(const QString &text);
    // The edit that turns the last text into the next one asked for, when the caller knows it.
    void expectEdit(std::optional<IncrementalHighlightScope::KnownEdit> edit) { m_edit = std::move(edit); }
    void reset() { m_valid = false; m_drawn.reset(); m_paragraph.reset(); }
    // The paragraph around `location` of the text the notes were last asked for; the last one
    // found is kept while that text stays, so a long paragraph styled part by part is not read
    // whole for each part.
    TextRange paragraphAround(const QString &text, qsizetype location);

    struct Drawn {
        FootnoteNumbering numbering;
        bool hasNotes = false;
        QString firstNoteLabel;
        QString summary;
        bool operator==(const Drawn &) const = default;
    };
    std::optional<Drawn> &drawn() { return m_drawn; }
    // How often the notes were gathered from the whole text rather than followed through an edit.
    int wholeScans() const { return m_wholeScans; }
    // How much of the text the last edit followed was read again.
    qsizetype lastRead() const { return m_lastRead; }

private:
    QString m_text;
    Notes m_notes;
    bool m_valid = false;
    std::optional<Drawn> m_drawn;
    std::optional<IncrementalHighlightScope::KnownEdit> m_edit;
    std::optional<TextRange> m_paragraph;
    int m_wholeScans = 0;
    qsizetype m_lastRead = 0;
};

// The pass. `source` is the storage's text; `scope` the range the styling pass just restyled.
// `bar` colours quote bars, `accent` callout bars and footnote numbers, `quiet` the notes and
// scene breaks, `ink` the text of quotes and callouts (manuscript only). `foldsNotes` folds every
// footnote definition into one summary line.
Result apply(AttributeStore &storage, const QString &source, TextRange scope, const QFont &body,
             const QColor &bar, const QColor &accent, const QColor &quiet, const QColor &ink,
             bool foldsNotes = false, Profile profile = Profile::manuscript, NoteIndex *index = nullptr);

// Numbers in the order the notes are first referred to; notes never referred to follow in the
// order of their definitions.
FootnoteNumbering footnoteNumbering(QStringView text);
// "en" followed by one or more ASCII digits.
bool isEndnote(QStringView label);
// The text drawn for a note's number: lower-case Roman numerals for endnotes, decimal otherwise.
QString glyph(QStringView label, int number);

} // namespace BlockTypography
