#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// A writer typing whole Markdown documents into an editor with real key events, line by line,
// as a person at the keyboard does. The editor may put characters there before the writer types
// them (a continued list marker, a closing mark it paired): the writer types on without retyping
// them, and types the closing mark over the one already there. The writer never deletes what
// they typed; the only taking-away keys are Tab, Shift+Tab and Backspace right after a list
// marker the editor put at the start of a fresh line that the document does not want there.
namespace WriterTyping {

struct Document {
    QString name;
    QString text;
};

// The documents of our own (tests/WriterTyping/documents/*.md), by name.
QList<Document> ownDocuments();
// The own documents and those kept for editing only (documents/editing/*.md: shapes whose typing
// rules are still being settled), by name.
QList<Document> editingDocuments();
// Real Markdown files from /usr/share/doc, a fixed list taken in order, each cut to its first
// `limit` characters at a line end; files that are absent or not UTF-8 are left out.
QList<Document> realDocuments(qsizetype limit = 1500);
// The text up to the end of its last line within the first `limit` characters (all of a shorter
// text), without the line feeds after it: every document ends at the end of its last line.
QString cutAtLineEnd(const QString &text, qsizetype limit);

// What the writer looks at: the widget that takes the keys, the editor's text and its caret
// (and, for editing, the selection as start and end).
struct Editor {
    QWidget *keys = nullptr;
    std::function<QString()> text;
    std::function<qsizetype()> caret;
    std::function<std::pair<qsizetype, qsizetype>()> selection = {};
    // The Markdown a copy left for the editor's own paste; the clipboard's plain text when not
    // given (an editor whose plain text is the readable form answers its Markdown here).
    std::function<QString()> copied = {};
    // Whether the character at an index is hidden from the writer; nothing is when not given.
    std::function<bool(qsizetype)> hidden = {};
};

// The document as paragraph writing (Write mode) writes it: Return after a line of running text
// starts a new paragraph there, so each paragraph's wrapped lines are one line, joined by a
// space. Code, front matter and math blocks stay as they are. None when the document has a
// heading underlined with "=" or "-", which paragraph writing cannot put under its text.
std::optional<QString> paragraphForm(const QString &document);

// Types `document` into the editor, every key a real key event. Answers where the text before
// the caret first differed from what the writer had typed (empty when it never did), to show
// which key went wrong; the caller compares the saved file.
QString type(const Editor &editor, const QString &document);
// One key for one character (a line feed is Return, a tab is Tab).
void typeCharacter(QWidget *keys, const QString &character);

// Editing sessions over the document the editor holds, every key a real key event: moving back
// with Ctrl+Home, the arrows, Home and End; typing in the middle of a paragraph; a new item in the
// middle of a list; whole lines selected with Shift+Down, cut and pasted back; a selection across
// hidden markers copied and pasted; a word made bold and italic; undo and redo of each step;
// a character typed at the end and taken back with Backspace; a slash and Return in a line of
// code; quotes typed after emphasis marks.
// After every step: the text is what the step asks (a cut and a paste back give the document byte
// for byte, a copy pastes exactly the Markdown behind the selection, whole lines cut are exactly
// those lines) and undo gives back the text and caret of before the step, redo those after it.
// Answers what did not hold, one line each (empty when all held); the editor ends holding the
// document.
QStringList edit(const Editor &editor, const QString &document);

// Typing INTO documents, where text stands after the caret. A place: its kind and a small
// document with the caret's place marked by "‸".
struct Place {
    const char *kind;
    QString marked;

    QString text() const;
    qsizetype caret() const;
};
// Every kind of place: the end of a paragraph's last line and of an inner line, the middle and
// start of a line, after and before the hidden markers of each kind, inside code, a formula, a
// diagram, a table cell, a quote, a list item, a heading and front matter.
const QList<Place> &places();

// What a typing rule writes at the caret instead of exactly what was typed, and how many
// characters after the caret it stepped over.
struct Written {
    QString text;
    qsizetype over = 0;
};
// What a typing rule does with the keys typed at a place; none when the text must hold exactly
// what was typed.
using TypingRule = std::function<std::optional<Written>(const Place &place, const QString &typed)>;

// At every place, types each printable ASCII character followed by `letter`, every key a real
// key event: `load` puts the place's document into the editor with the caret at its place first.
// After each, the editor's text must be the document with the keys (or what `rule` answers) at
// the caret; `saved`, when given, saves and answers the file, which must hold that text too.
// `closeMenus` is called after each, to close what a key opened (the slash menu). Answers what
// did not hold, one line each.
QStringList typeIntoPlaces(const Editor &editor, const std::function<void(const QString &, qsizetype)> &load,
                           const std::function<QString()> &saved, const TypingRule &rule,
                           const std::function<void()> &closeMenus = {}, QChar letter = u'a');

// A document with a block of every kind: headings (both underlines and "#"), paragraphs, code
// fences with and without an info string, a diagram, a display formula, a table, a list, a quote,
// a rule and front matter.
QString everyBlockKind();

// At the start and the end of every line a writer reaches in `document` (Ctrl+Home, Down as often
// as it moves on, then Home or End), types `letter` and takes it back with Backspace, every key a
// real key event; `load` puts the document into the editor first. The letter must go where the
// caret rests and show (beside a drawn block, with the blank line that parts the paragraph it
// makes from the block), never inside a line the writer does not see, and Backspace must give the
// document back. Answers what did not hold, one line each.
QStringList typeAtLineEnds(const Editor &editor, const std::function<void(const QString &)> &load,
                           const QString &document, QChar letter = u'Q');

// With vim's keys on and the editor in vim's normal mode: at every place beside a hidden marker,
// each motion (h l w b e 0 ^ $), then "i" or "a", `letter` and Esc. The cursor must rest on a
// character that shows, and the letter must go in at a place the arrow keys also rest: never
// inside a hidden marker's run, never after a hidden line-break backslash. `load` puts the place's
// document into the editor with the caret at its place first. Answers what did not hold.
QStringList vimBesideMarkers(const Editor &editor, const std::function<void(const QString &, qsizetype)> &load,
                             QChar letter = u'Q');

// Constructs typed beside constructs: a line holds one construct of a kind (bold, italic with
// either mark, code, strikethrough, highlight, a link, a reference link, an underline, and nested
// ones), and a whole construct of each mark kind (its opening mark, a word, its closing mark) is
// typed right before it, a blank after, and right after it, a blank first. `load` as for
// typeIntoPlaces. The text, and the file `saved` answers, must hold exactly what was typed where
// it was typed. Answers what did not hold, one line each.
QStringList typeConstructsBesideConstructs(const Editor &editor,
                                           const std::function<void(const QString &, qsizetype)> &load,
                                           const std::function<QString()> &saved);

// Where two texts first differ, with a little context on both sides, for failure messages.
QString firstDifference(const QString &expected, const QString &actual);

} // namespace WriterTyping
