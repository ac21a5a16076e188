#pragma once

#include "Platform/TextRange.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTextBlock>
#include <QSet>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

class EditorTextEdit;
class QAction;
class QMenu;
class QTextBlock;
class QTimer;
class SpellingDictionary;

// Continuous spell checking for one editor text view: the words of the prose the writer sees are
// checked against the system's dictionary and the misspelled ones get a red wavy underline, a
// temporary overlay of the view's layout (never the text, its attributes or its undo history).
//
// What is checked is kept per line of the document and forgotten for the lines an edit touches:
// a pause checks the lines shown, then the rest of the text in short slices while the writer is
// idle. The word the caret is in is left until the caret leaves it. A line's words are read in the
// stretch of whole Markdown blocks around it, so code, math, HTML, front matter, link and picture
// destinations, addresses, wiki links, tags and hidden markers are never checked.
class EditorSpellChecker : public QObject
{
    Q_OBJECT

public:
    // Pauses before checking the shown lines after an edit, and before checking the rest.
    static inline int checkDelayMs = 150;
    static inline int idleDelayMs = 600;
    static constexpr int suggestionLimit = 5;
    // A stretch to read a line's words in is at most this long; a longer one is cut.
    static constexpr qsizetype longestStretch = 65536;
    static inline const QString overlayName = QStringLiteral("spelling");

    // `dictionary`: the process's shared one when none is given.
    explicit EditorSpellChecker(QObject *parent = nullptr, SpellingDictionary *dictionary = nullptr);
    ~EditorSpellChecker() override;

    void attach(EditorTextEdit *view);
    EditorTextEdit *textView() const { return m_view; }
    SpellingDictionary &dictionary() const;

    bool isEnabled() const { return m_enabled; }
    // Off: every mark goes, and nothing is checked until it is on again.
    void setEnabled(bool enabled);

    // The stretch of whole Markdown blocks to read the words of `range` in (none: the
    // blank-line-separated group around it).
    std::function<std::optional<TextRange>(TextRange)> context;
    // Ranges of a stretch the host leaves unchecked besides Markdown's own (math).
    std::function<QList<TextRange>(QStringView)> extraExclusions;
    // From the host's parse of the text now: the block holding a location whose words are never
    // prose (code, HTML), which is passed over unread; none when there is none or it is not known.
    std::function<std::optional<TextRange>(qsizetype)> literalBlockAt;
    // Whether the host's parse of the text now is known: the sweep of the lines out of sight
    // waits for it, so it never reads its stretches apart. None: always.
    std::function<bool()> parseKnown;
    QColor colour = QColor(0xE0, 0x24, 0x24);

    // The marked words that meet `within`, in order.
    QList<TextRange> misspellings(TextRange within) const;
    std::optional<TextRange> misspellingAt(qsizetype location) const;
    // Checks every line not checked yet, now.
    void checkAll();
    bool isChecking() const;

    // The spelling items of a context menu for `location`, made children of `menu`: the guesses
    // for a marked word, "Ignore Spelling" and "Learn Spelling"; "Unlearn Spelling" on a learned
    // word; without a dictionary, which one is missing.
    QList<QAction *> menuItems(qsizetype location, QMenu *menu);
    // Replaces the word over `range` by `correction`, one undo step.
    void correct(TextRange range, const QString &correction);
    // For this view only, for as long as it lives.
    void ignore(const QString &word);
    // For every view of the process on the same dictionary.
    void learn(const QString &word);
    void unlearn(const QString &word);

    // A word as it reads: hidden emphasis markers left out ("un*believ*able" reads
    // "unbelievable"). `range` runs in the line from its first character to its last; `units`
    // gives the line offset of each character of `spelled` (empty when they follow one another).
    struct ReadWord {
        TextRange range;
        QString spelled;
        QList<qsizetype> units;
    };

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void textChanged(TextRange range, qsizetype delta);
    // Whether marks can show: a dictionary is there and the view is shown, in use.
    bool showsMarks() const;
    // Marks the short lines from `block` on that lie wholly in a block that is never prose as
    // checked (with no word), answering how many; 0 when `block` is in none.
    int passLiteralLines(QTextBlock block, int last);
    void caretMoved();
    void scheduleShown();
    void scheduleIdle();
    void checkShown();
    void checkSlice();
    // Checks the lines of [first, last] that are not checked; false when it stopped at `budget`
    // characters, with `next` the line it got to.
    // Of long lines, only the parts near `inSight` when given.
    bool checkLines(int first, int last, qsizetype budget, int *next = nullptr, std::optional<TextRange> inSight = {});
    // Checks the unchecked parts of a long line within `budget` (adding to `spent`); false when
    // the budget ran out first.
    bool checkParts(const QTextBlock &block, qsizetype budget, std::optional<TextRange> inSight, qsizetype &spent);
    void checkStretch(TextRange stretch, int firstLine, int lastLine);
    // A long line is checked again only around what changed: `part` (from the line's start).
    void checkPart(const QTextBlock &block, TextRange part);
    // The Markdown (and host) exclusions of a stretch of the text, merged and in order.
    QList<TextRange> exclusionsIn(TextRange stretch) const;
    // The misspelled words of `part` of a line (both from the line's start), leaving out
    // `excluded` (in the text's places), hidden markers and the caret's unfinished word.
    QList<TextRange> misspelledIn(const QTextBlock &block, TextRange part, const QList<TextRange> &excluded);
    void forgetAll();
    void forgetLines(int first, int last);
    // Marks `part` of a checked long line (from its start, in its present places) to be checked
    // again, after an edit that replaced old [at, oldEnd) by `delta` characters more; a short
    // line, or one whose marks no longer fit it, is checked again whole.
    void forgetPart(QTextBlock block, TextRange part, qsizetype at = 0, qsizetype oldEnd = 0, qsizetype delta = 0);
    void forgetWord(const QString &word);
    std::pair<int, int> shownLines() const;
    TextRange shownText() const;
    // Redraws the marks of `words` (from the line's start) that are in sight.
    void repaintMarks(const QTextBlock &block, const QList<TextRange> &words);
    TextRange stretchAround(TextRange line) const;
    // The words of `part` of a line (from its start) as they read.
    QList<ReadWord> wordsAsRead(const QTextBlock &block, TextRange part) const;
    // The marked word as it reads at `location` of the text, if any.
    std::optional<ReadWord> markedWordAt(qsizetype location) const;
    // After the dictionary learned or forgot a word.
    void dictionaryChanged(const QString &word, bool learned);

    QPointer<EditorTextEdit> m_view;
    SpellingDictionary *m_dictionary = nullptr;
    // The dictionary whose learned words this checker hears (the shared one is made when first
    // asked for, and made again after a reset).
    mutable QPointer<SpellingDictionary> m_heard;
    bool m_enabled = false;
    QSet<QString> m_ignored;
    QTimer *m_shownTimer = nullptr;
    QTimer *m_idleTimer = nullptr;
    int m_idleLine = 0; // the first line the idle sweep has not passed
    // The word left unchecked under the caret: its line and range.
    std::optional<std::pair<int, TextRange>> m_deferred;
    QList<QMetaObject::Connection> m_connections;
};
