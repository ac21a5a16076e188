/*
 * Plays a writer's keys into an editor and compares the Markdown it then holds with the text those
 * keys should give. Test documents come from the source tree, from installed packages or from
 * short built-in texts. Every check goes through the callbacks of Editor: keys are sent to its
 * widget, then text and caret are read back, with selection, clipboard and hidden characters where
 * the editor offers them. Faults are collected as readable strings, so an empty answer means
 * nothing was found. The editing sessions share one loaded document and must undo back to it,
 * while the place checks load their text afresh before each try.
 */
#include "WriterTyping.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace WriterTyping {

namespace {

// Files from packages the build installs, in a fixed order, so every machine types the same ones.
const char *const realFiles[] = {
    "ccache/README.md",
    "fonts-dejavu-core/README.md",
    "libxml2/README.md",
    "libglib2.0-0/README.md",
    "libdouble-conversion3/README.md",
    "libjsoncpp25/README.md",
    "git/README.md",
    "libpango-1.0-0/README.md",
    "libgdk-pixbuf-2.0-0/README.md",
    "libtasn1-6/README.md",
    "libcbor0.8/README.md",
    "fonts-sil-charis/documentation/source/design.md",
    "fonts-sil-charis/documentation/source/developer.md",
    "fonts-sil-charis/documentation/source/faq.md",
    "fonts-sil-charis/documentation/source/index.md",
    "fonts-sil-charis/documentation/source/resources.md",
    "fonts-sil-charis/documentation/source/support.md",
    "fonts-sil-charis/documentation/source/versions.md",
    "libbenchmark-dev/benchmark/dependencies.md",
    "libbenchmark-dev/benchmark/index.md",
    "libbenchmark-dev/benchmark/perf_counters.md",
    "libbenchmark-dev/benchmark/platform_specific_build_instructions.md",
    "libbenchmark-dev/benchmark/python_bindings.md",
    "libbenchmark-dev/benchmark/random_interleaving.md",
    "libbenchmark-dev/benchmark/reducing_variance.md",
    "libbenchmark-dev/benchmark/releasing.md",
};

// Whether `whole` is `a` and `b` interleaved, each in its own order.
bool interleaved(const QString &a, const QString &b, const QString &whole)
{
    // Besides being a quick refusal, this keeps the index i + j - 1 below inside `whole`.
    if (a.size() + b.size() != whole.size())
        return false;
    // can[j]: whether the first i + j characters of `whole` are a's first i and b's first j.
    QList<bool> can(b.size() + 1, false);
    // One row of the table is reused for every i: before it is overwritten, can[j] still tells
    // about i - 1, while can[j - 1] already tells about i. For a = "ab", b = "*" and whole =
    // "a*b", the "a" sets can[0] at i = 1, the "*" then sets can[1], and the "b" keeps can[1] true
    // at i = 2, so the answer is true.
    for (qsizetype i = 0; i <= a.size(); ++i) {
        for (qsizetype j = 0; j <= b.size(); ++j) {
            if (i == 0 && j == 0) {
                can[0] = true;
                continue;
            }
            const QChar c = whole[i + j - 1];
            can[j] = (i > 0 && can[j] && a[i - 1] == c) || (j > 0 && can[j - 1] && b[j - 1] == c);
        }
    }
    // After the last row this entry stands for all of `a` and all of `b`, which is the whole text.
    return can[b.size()];
}

// Answers nothing both for a file that cannot be opened and for one that is not valid UTF-8, so
// callers skip such a file instead of typing replacement characters. An empty file is a valid
// empty text.
std::optional<QString> readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// What listItem found at the start of a line. The indent is a count of spaces; a tab is not
// counted, and it also keeps the line from matching as an item.
struct ListItem {
    qsizetype indent = 0;
    bool isItem = false;
};

// The indentation of a line and whether a list marker follows it.
ListItem listItem(QStringView line)
{
    // A marker needs a space or the end of the line after it: "-" alone is an item, "-5" is not.
    // The line "   2. two" gives an indent of 3 and isItem true.
    static const QRegularExpression item(QStringLiteral("^( *)(?:[-*+]|\\d{1,9}[.)])(?: |$)"));
    const auto match = item.match(line.toString());
    if (match.hasMatch())
        return {match.capturedLength(1), true};
    qsizetype spaces = 0;
    while (spaces < line.size() && line[spaces] == u' ')
        ++spaces;
    return {spaces, false};
}

// The rest of the line from `from`, without its line feed. `from` must lie between 0 and the size
// of the text; at the size itself the answer is empty. The view points into the caller's text,
// which must outlive it.
QStringView lineAt(QStringView text, qsizetype from)
{
    const qsizetype end = text.indexOf(u'\n', from);
    return text.sliced(from, (end < 0 ? text.size() : end) - from);
}

void press(QWidget *keys, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(keys, key, modifiers);
}

} // namespace

namespace {

// Reads one folder, not its subfolders, sorted by name so the order does not depend on the file
// system. With the text's own size as the limit, cutAtLineEnd cuts nothing and only removes line
// feeds at the end. A missing folder gives an empty list.
QList<Document> documentsIn(const QString &path, const QString &prefix = {})
{
    QDir folder(path);
    QList<Document> documents;
    for (const QString &name : folder.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name)) {
        if (const auto text = readUtf8(folder.filePath(name)))
            documents.append({prefix + name, cutAtLineEnd(*text, text->size())});
    }
    return documents;
}

} // namespace

QList<Document> ownDocuments()
{
    return documentsIn(QStringLiteral(TOLM_SOURCE_DIR "/tests/WriterTyping/documents"));
}

// The prefix tells these documents apart from the ones in the parent folder when a failure names
// them, even where two files share a name.
QList<Document> editingDocuments()
{
    return ownDocuments()
           + documentsIn(QStringLiteral(TOLM_SOURCE_DIR "/tests/WriterTyping/documents/editing"),
                         QStringLiteral("editing/"));
}

// A package file that is absent or not valid UTF-8 is passed over, so the list can be shorter than
// realFiles. Callers cannot count on a fixed number of documents.
QList<Document> realDocuments(qsizetype limit)
{
    QList<Document> documents;
    for (const char *relative : realFiles) {
        const QString path = QStringLiteral("/usr/share/doc/") + QString::fromLatin1(relative);
        const auto text = readUtf8(path);
        if (!text)
            continue;
        // A document holds line feeds only, as the editor does.
        QString cut = cutAtLineEnd(QString(*text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), limit);
        // Cutting can leave nothing, for instance when the first line alone is longer than the
        // limit.
        if (!cut.isEmpty())
            documents.append({QString::fromLatin1(relative), cut});
    }
    return documents;
}

// Keeps whole lines only, at most `limit` characters, and drops line feeds at the end. For
// "ab\ncd\nef", a limit of 4 finds the line feed at 2 and gives "ab"; a limit of 5 finds the one
// at 5 and gives "ab\ncd". A longer text with no line feed up to the limit gives an empty string.
QString cutAtLineEnd(const QString &text, qsizetype limit)
{
    QString cut = text;
    if (text.size() > limit) {
        const qsizetype end = text.lastIndexOf(u'\n', limit);
        cut = end < 0 ? QString() : text.left(end);
    }
    while (cut.endsWith(u'\n'))
        cut.chop(1);
    return cut;
}

// Rewrites a document the way an editor holds it when Return ends a paragraph: wrapped lines are
// joined, and a paragraph or heading gets a blank line after it. "# A\none\ntwo" becomes "#
// A\n\none two". The three flags describe the line before and decide whether the next one joins it
// or needs a blank line first. Answers nothing for a document with an underlined heading this form
// cannot keep.
std::optional<QString> paragraphForm(const QString &document)
{
    // An opening "<" normally starts HTML and so a new block, but a web or mail address in angle
    // brackets is running text and may continue the paragraph above.
    static const QRegularExpression blockStart(QStringLiteral(
        "^\\s*(?:#|>|\\||```|~~~|\\$\\$|<(?!https?:|mailto:)|[-*+](?:\\s|$)|\\d{1,9}[.)](?:\\s|$)|\\[[^\\]]*\\]:)"));
    static const QRegularExpression underline(QStringLiteral("^ {0,3}(?:=+|-+)\\s*$"));
    static const QRegularExpression rule(QStringLiteral("^ {0,3}(?:(?:\\*\\s*){3,}|(?:-\\s*){3,}|(?:_\\s*){3,})$"));
    static const QRegularExpression fence(QStringLiteral("^\\s*(?:>\\s*)*(```|~~~|\\$\\$)"));
    const QStringList lines = document.split(u'\n');
    QStringList out;
    QString openFence;
    bool previousIsText = false;
    bool previousIsParagraph = false;
    bool previousIsHeading = false;
    // Front matter counts only from the very first line. Its lines are copied unchanged; the check
    // on i below keeps the opening "---" from also being taken as the closing one.
    bool frontMatter = !lines.isEmpty() && lines.first() == u"---";
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (frontMatter) {
            out.append(line);
            if (i > 0 && (line == u"---" || line == u"..."))
                frontMatter = false;
            continue;
        }
        const auto fenceMatch = fence.match(line);
        if (!openFence.isEmpty() || fenceMatch.hasMatch()) {
            if (openFence.isEmpty()) {
                openFence = fenceMatch.captured(1);
                // A fence directly under a paragraph or heading gets the blank line that Return
                // would have left. After a blank line both flags are already false, so no second
                // one is added.
                if (previousIsParagraph || previousIsHeading)
                    out.append(QString());
            }
            else if (fenceMatch.hasMatch() && fenceMatch.captured(1) == openFence)
                openFence.clear();
            out.append(line);
            // Nothing joins onto a line of code or a closing fence, and no blank line is forced
            // after it.
            previousIsText = previousIsParagraph = previousIsHeading = false;
            continue;
        }
        const bool blank = line.trimmed().isEmpty();
        if (!blank && previousIsText && underline.match(line).hasMatch() && !rule.match(line).hasMatch())
            return std::nullopt;
        const bool continues = !blank && previousIsText && !blockStart.match(line).hasMatch()
                               && !rule.match(line).hasMatch() && !underline.match(line).hasMatch();
        if (continues) {
            QString &last = out.last();
            // The joint is one space, unless the line above already ends in one, and the
            // indentation of the joined line is dropped. The flags stay as they are, so a third
            // and a fourth wrapped line join the same paragraph.
            if (!last.endsWith(u' '))
                last += u' ';
            qsizetype from = 0;
            while (from < line.size() && (line[from] == u' ' || line[from] == u'\t'))
                ++from;
            last += line.mid(from);
            continue;
        }
        // Return after a paragraph or a heading leaves a blank line before what follows.
        if (!blank && (previousIsParagraph || previousIsHeading) && !out.isEmpty() && !out.last().trimmed().isEmpty())
            out.append(QString());
        // A blank line in paragraph writing holds nothing: the writer types no blanks there.
        out.append(blank ? QString() : line);
        const QString stripped = line.trimmed();
        previousIsHeading = stripped.startsWith(u'#');
        // Whether a following line may be joined to this one. List items count as text, so their
        // wrapped lines join too. Four spaces after a blank line, or on the first line, begin
        // indented code, whose lines must stay separate.
        previousIsText = !blank && !stripped.startsWith(u'#') && !stripped.startsWith(u'|') && !stripped.startsWith(u'<')
                         && !stripped.startsWith(u'>') && !rule.match(line).hasMatch()
                         && !(line.startsWith(QStringLiteral("    ")) && (i == 0 || lines[i - 1].trimmed().isEmpty()));
        // Paragraph writing ends a paragraph, and a line of HTML, with a blank line.
        previousIsParagraph = (previousIsText && !line.startsWith(u' ') && !listItem(line).isItem)
                              || (stripped.startsWith(u'<') && !blank);
    }
    return out.join(u'\n');
}

// Return and Tab are sent as real keys because an editor acts on them; anything else is a key
// event carrying its text. `character` must not be empty: it holds one code unit, or a surrogate
// pair as a whole.
void typeCharacter(QWidget *keys, const QString &character)
{
    if (character == u"\n") {
        press(keys, Qt::Key_Return);
        return;
    }
    if (character == u"\t") {
        press(keys, Qt::Key_Tab);
        return;
    }
    const QChar first = character.at(0);
    int key = Qt::Key_unknown;
    if (character.size() == 1) {
        // Letter keys are numbered by their capitals, so "a" (0x61) is sent with key 0x41, as "A"
        // is. The event's text is what tells the two apart. Control characters and surrogate pairs
        // have no key of their own here.
        const ushort upper = first.toUpper().unicode();
        key = upper < 0x20 ? int(Qt::Key_unknown) : int(upper);
    }
    QTest::sendKeyEvent(QTest::Press, keys, Qt::Key(key), character, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, keys, Qt::Key(key), character, Qt::NoModifier);
}

// Types the document key by key into an editor that has nothing before the caret, and answers the
// first point where the text before the caret strayed, or an empty string. It goes on typing after
// straying. Text after the caret is not looked at, so an empty answer says nothing about what is
// left there.
QString type(const Editor &editor, const QString &document)
{
    QWidget *keys = editor.keys;
    qsizetype next = 0; // the document's next character the writer has not typed
    QString strayed;
    // What the editor put before the caret that the document has next is not typed again.
    const auto skipWhatIsThere = [&] {
        const QString text = editor.text();
        const qsizetype caret = editor.caret();
        // Moves forward only, and only when everything before the caret agrees with the document.
        // For "- a\n- b", Return at 3 may leave the caret at 6 behind a continued "- "; `next`
        // then goes from 4 to 6 and the "b" is typed at once.
        if (caret > next && caret <= document.size() && QStringView(text).left(caret) == QStringView(document).left(caret))
            next = caret;
    };
    while (next < document.size()) {
        // At the start of a line the editor filled (a continued marker), the writer sets the
        // structure the document has there: Tab or Shift+Tab to move the item, Backspace to take
        // away what the line does not have.
        if (next > 0 && document[next - 1] == u'\n') {
            const QStringView wanted = lineAt(document, next);
            bool moving = true; // Tab and Shift+Tab still bring the item nearer its place
            const auto linePut = [&] {
                const QString text = editor.text();
                const qsizetype caret = editor.caret();
                const qsizetype lineStart = text.lastIndexOf(u'\n', caret - 1) + 1;
                return text.mid(lineStart, caret - lineStart);
            };
            // The number of attempts is bounded so that an editor which ignores these keys ends in
            // a reported difference and not in an endless loop. Nothing needs correcting once the
            // part before the caret is empty or begins the wanted line.
            for (int attempt = 0; attempt < 24 && !wanted.isEmpty(); ++attempt) {
                const QString put = linePut();
                if (put.isEmpty() || wanted.startsWith(put))
                    break;
                const ListItem have = listItem(put);
                const ListItem want = listItem(wanted);
                if (moving && have.isItem && want.isItem && want.indent != have.indent) {
                    press(keys, want.indent > have.indent ? Qt::Key_Tab : Qt::Key_Backtab,
                          want.indent > have.indent ? Qt::NoModifier : Qt::ShiftModifier);
                    const ListItem now = listItem(linePut());
                    const qsizetype before = std::abs(want.indent - have.indent);
                    // A key that brings the item no nearer ends the moving, and the next round
                    // uses Backspace. With 3 spaces wanted and 0 there, a Tab to 2 leaves a
                    // distance of 1 and goes on; a Tab to 4 also has a distance of 1, which is no
                    // better, so it stops.
                    moving = now.isItem && std::abs(want.indent - now.indent) < before;
                } else if (have.isItem && want.isItem && want.indent == have.indent) {
                    // The item sits where it should with another marker ("   2. " moved under
                    // "1. " keeps its number): Backspace there would move it out again, so the
                    // writer selects the marker and types the one wanted over it: a character
                    // at a time, or the whole marker at once where it is drawn (a bullet, a box).
                    const qsizetype markerStart = editor.caret() - put.size() + have.indent;
                    // At most one press for each character after the indentation, with an early
                    // stop at the marker's start because one press may pass a whole drawn marker.
                    // For "   2. " that is up to three presses. Afterwards linePut sees only the
                    // indentation, which begins the wanted line, so the outer loop ends and the
                    // next typed character replaces the selection.
                    for (qsizetype i = have.indent; i < put.size() && editor.caret() > markerStart; ++i)
                        press(keys, Qt::Key_Left, Qt::ShiftModifier);
                } else {
                    press(keys, Qt::Key_Backspace);
                }
            }
            // A blank line under a nested item: Return on the empty item the editor continued
            // brings it out a level at a time, as a writer ends a nested list; the document's own
            // Return then ends the list.
            for (int attempt = 0; attempt < 8 && wanted.isEmpty(); ++attempt) {
                const QString put = linePut();
                const ListItem have = listItem(put);
                // True only for an item with nothing after its marker: the indentation, the marker
                // and one space. "  - " has 4 characters, which is 1 + 2 + 1; "  - ab" has 6 where
                // 7 would be needed, so it is left alone.
                if (!have.isItem || have.indent == 0 || put.size() != put.trimmed().size() + have.indent + 1)
                    break;
                press(keys, Qt::Key_Return);
                // Return changed nothing on the line, so pressing it again would not bring the
                // item out either.
                if (linePut() == put)
                    break;
            }
            // The corrected line may now hold a beginning the document also has, which must not be
            // typed twice.
            skipWhatIsThere();
        }
        // A surrogate pair goes out as one key event; half of it is not a character.
        qsizetype length = 1;
        if (document[next].isHighSurrogate() && next + 1 < document.size())
            length = 2;
        typeCharacter(keys, document.mid(next, length));
        next += length;
        skipWhatIsThere();
        // The first key after which the text before the caret is not what the writer typed.
        if (strayed.isEmpty()) {
            const QString text = editor.text();
            const qsizetype caret = editor.caret();
            // Straight after a line feed the check waits, unless the document ends there: the
            // editor may have put a marker that the next round corrects. Only the first difference
            // is kept, since later ones mostly follow from it.
            if (QStringView(text).left(caret) != QStringView(document).left(next)
                && !(next < document.size() && document[next - 1] == u'\n'))
                strayed = QStringLiteral("after typing up to %1: %2").arg(next).arg(firstDifference(document.left(next), text.left(caret)));
        }
    }
    return strayed;
}

namespace {

// A line of the document: where it starts and where its text ends, and what it is.
struct Line {
    // `other` covers what the sessions should not edit as running text: headings, quotes, tables,
    // code, formulas, HTML and blank lines.
    enum Kind { other, paragraph, item };
    qsizetype start = 0;
    // The position of the line feed, or the document's size on the last line, so end - start is
    // the length of the line.
    qsizetype end = 0;
    Kind kind = other;
};

// The lines of a document, telling running text and list items outside code, math, front matter,
// HTML and tables from the rest.
QList<Line> linesOf(const QString &document)
{
    static const QRegularExpression itemPattern(QStringLiteral("^(?:> ?)*\\s*(?:[-*+]|\\d{1,9}[.)])\\s"));
    static const QRegularExpression fence(QStringLiteral("^(?:> ?)*\\s*(```|~~~|\\$\\$)"));
    static const QRegularExpression otherStart(QStringLiteral("^\\s*(?:#|\\||<|\\[[^\\]]*\\]:|>|    |\\t)"));
    static const QRegularExpression rule(QStringLiteral("^ {0,3}(?:(?:\\*\\s*){3,}|(?:-\\s*){3,}|(?:_\\s*){3,})$"));
    QList<Line> lines;
    QString openFence;
    bool frontMatter = document.startsWith(QStringLiteral("---\n"));
    qsizetype start = 0;
    for (int index = 0; start <= document.size(); ++index) {
        qsizetype end = document.indexOf(u'\n', start);
        if (end < 0)
            end = document.size();
        const QString line = document.mid(start, end - start);
        Line entry{start, end, Line::other};
        const auto fenceMatch = fence.match(line);
        // Front matter and open fences are tested before anything else, so a line in code that
        // looks like a list item stays `other`.
        if (frontMatter) {
            if (index > 0 && (line == u"---" || line == u"..."))
                frontMatter = false;
        } else if (!openFence.isEmpty()) {
            if (fenceMatch.hasMatch() && fenceMatch.captured(1) == openFence)
                openFence.clear();
        } else if (fenceMatch.hasMatch()) {
            const qsizetype after = fenceMatch.capturedEnd(1);
            // A one-line math block ("$$ x $$") opens nothing.
            if (!(fenceMatch.captured(1) == u"$$" && line.indexOf(QStringLiteral("$$"), after) >= 0))
                openFence = fenceMatch.captured(1);
        } else if (itemPattern.match(line).hasMatch() && !rule.match(line).hasMatch()) {
            // Items are tested before paragraphs because the pattern for other lines refuses four
            // leading spaces, which a nested item may well have. The rule pattern keeps "- - -"
            // from counting as an item.
            entry.kind = Line::item;
        } else if (!line.trimmed().isEmpty() && !otherStart.match(line).hasMatch() && !rule.match(line).hasMatch()
                   && !line.contains(u'$') && !line.contains(u'|')) {
            entry.kind = Line::paragraph;
        }
        lines.append(entry);
        start = end + 1;
    }
    return lines;
}

// The editing sessions and what they share. `document` is the text every session starts from and
// comes back to, so positions taken from it are valid at the start of each. The editor and the
// document are held by reference and must outlive the object. `step` names the running session and
// is put before each failure.
struct Sessions {
    const Editor &editor;
    const QString &document;
    QStringList failures;
    QString step;

    QWidget *keys() const { return editor.keys; }
    QString text() const { return editor.text(); }
    std::pair<qsizetype, qsizetype> selection() const
    {
        // Without a selection callback, the caret counts as an empty selection. Sessions that need
        // a real selection then report that the keys selected something else.
        if (editor.selection)
            return editor.selection();
        return {editor.caret(), editor.caret()};
    }

    QString copied() const { return editor.copied ? editor.copied() : QApplication::clipboard()->text(); }

    void fail(const QString &what)
    {
        // Line feeds are drawn as a sign so that each failure stays on one line.
        QString line = step + QStringLiteral(": ") + what;
        line.replace(u'\n', QStringLiteral("⏎"));
        failures.append(line);
    }
    // The text and the selection must be these; false (and a failure) when not.
    bool holds(const QString &wanted, std::pair<qsizetype, qsizetype> wantedSelection, const QString &when)
    {
        const QString now = text();
        // A wrong text ends the check here, since positions in another text cannot be compared
        // with the wanted ones.
        if (now != wanted) {
            fail(when + u' ' + firstDifference(wanted, now));
            return false;
        }
        const auto selected = selection();
        if (selected != wantedSelection) {
            fail(QStringLiteral("%1 the selection is %2–%3, not %4–%5")
                     .arg(when)
                     .arg(selected.first)
                     .arg(selected.second)
                     .arg(wantedSelection.first)
                     .arg(wantedSelection.second));
            return false;
        }
        return true;
    }
    // Undo gives back the text and selection of before the step, redo those after it.
    bool undoRedo(const QString &before, std::pair<qsizetype, qsizetype> beforeSelection, const QString &after,
                  std::pair<qsizetype, qsizetype> afterSelection)
    {
        // One press must take back the whole step. Three typed characters therefore have to form a
        // single undo step, and so does a cut, a paste or a marking.
        press(keys(), Qt::Key_Z, Qt::ControlModifier);
        if (!holds(before, beforeSelection, QStringLiteral("after undo")))
            return false;
        press(keys(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        return holds(after, afterSelection, QStringLiteral("after redo"));
    }
    // Back to the document, a step at a time; a failure when undo cannot get there.
    void restore()
    {
        // Stops as soon as the text is back, so it does not undo beyond the loaded document. The
        // bound keeps a broken undo from looping; the failure below then explains why later
        // sessions fail as well.
        for (int i = 0; i < 12 && text() != document; ++i)
            press(keys(), Qt::Key_Z, Qt::ControlModifier);
        if (text() != document)
            fail(QStringLiteral("undo does not give back the document: ") + firstDifference(document, text()));
    }
    // Sends one UTF-16 unit at a time, which suits the texts used here, as none of them holds a
    // surrogate pair.
    void type(const QString &typed)
    {
        for (const QChar c : typed)
            typeCharacter(keys(), QString(c));
    }
    // Ctrl+Home, then Down until the caret is on the line, then Home; false when Down cannot get there.
    bool goTo(const Line &line)
    {
        press(keys(), Qt::Key_Home, Qt::ControlModifier);
        qsizetype last = -1;
        for (int i = 0; i < 2000 && editor.caret() < line.start; ++i) {
            press(keys(), Qt::Key_Down);
            // Down has stopped at the end of the text, so more presses cannot reach the line.
            // Elsewhere a Down that does not move is allowed for, and the fixed count of presses
            // ends the loop.
            if (editor.caret() == last && i > 0 && editor.caret() >= text().size())
                break;
            last = editor.caret();
        }
        press(keys(), Qt::Key_Home);
        const qsizetype caret = editor.caret();
        // The whole line is accepted, not just its start, because Home may rest behind a marker
        // the editor hides.
        if (caret < line.start || caret > line.end) {
            fail(QStringLiteral("Down and Home do not reach the line at %1 (the caret is at %2)").arg(line.start).arg(caret));
            return false;
        }
        return true;
    }

    // Typing in the middle of a paragraph.
    void insertInParagraph(const Line &line)
    {
        step = QStringLiteral("typing inside the paragraph at %1").arg(line.start);
        if (!goTo(line))
            return;
        for (int i = 0; i < 5; ++i)
            press(keys(), Qt::Key_Right);
        // Read from the editor and not counted as start + 5: one press may pass several hidden
        // characters. The expected text is then built around the real position.
        const qsizetype at = editor.caret();
        const QString typed = QStringLiteral("zq ");
        type(typed);
        const QString after = document.left(at) + typed + document.mid(at);
        const std::pair<qsizetype, qsizetype> end{at + typed.size(), at + typed.size()};
        if (holds(after, end, QStringLiteral("typed")))
            undoRedo(document, {at, at}, after, end);
        restore();
    }

    // A new item after `line`, in the middle of its list: the marker continues, numbers after it
    // move up by one.
    void insertItem(const QList<Line> &lines, qsizetype index)
    {
        // The groups are, in order: quote marks, indentation, bullet, number, the sign after the
        // number, the spaces, and a task box. Bullet and number exclude each other, so an empty
        // group 4 means an unordered list.
        static const QRegularExpression marker(
            QStringLiteral("^((?:> ?)*)(\\s*)(?:([-*+])|(\\d{1,9})([.)]))(\\s+)(\\[[ xX]\\]\\s+)?"));
        const Line &line = lines[index];
        step = QStringLiteral("a new item after the line at %1").arg(line.start);
        const auto match = marker.match(document.mid(line.start, line.end - line.start));
        if (!match.hasMatch() || !goTo(line))
            return;
        press(keys(), Qt::Key_End);
        // The expected text below is built on a caret at the very end of the line, so another
        // position would turn every later comparison into a misleading failure.
        if (editor.caret() != line.end) {
            fail(QStringLiteral("End puts the caret at %1, not at the line's end %2").arg(editor.caret()).arg(line.end));
            restore();
            return;
        }
        const bool ordered = match.capturedLength(4) > 0;
        const qsizetype number = match.captured(4).toLongLong();
        // Quote marks, indentation and spacing are repeated, a number goes up by one, and a task
        // box is continued unticked. "> 2. [x] done" continues as "> 3. [ ] ".
        QString continued = match.captured(1) + match.captured(2)
                            + (ordered ? QString::number(number + 1) + match.captured(5) : match.captured(3))
                            + match.captured(6) + (match.capturedLength(7) > 0 ? QStringLiteral("[ ] ") : QString());
        // The items after it in the same list, renumbered.
        QString rest = document.mid(line.end);
        if (ordered) {
            QString renumbered = document.mid(line.end);
            qsizetype expect = number + 1;
            // Finds the items that Return must renumber. A new item after "1. a" turns the
            // following "2. b" and "3. c" into 3 and 4. Deeper items are stepped over. A line
            // without a marker, another quote depth or indentation, or a number out of sequence
            // ends the list.
            for (qsizetype i = index + 1; i < lines.size(); ++i) {
                const QString text = document.mid(lines[i].start, lines[i].end - lines[i].start);
                const auto next = marker.match(text);
                if (!next.hasMatch() || next.captured(1) != match.captured(1))
                    break;
                if (next.captured(2).size() > match.captured(2).size())
                    continue;
                if (next.captured(2) != match.captured(2) || next.captured(4).toLongLong() != expect
                    || next.captured(5) != match.captured(5))
                    break;
                const qsizetype from = lines[i].start - line.end + next.capturedStart(4);
                renumbered.replace(from, next.capturedLength(4), QString::number(expect + 1));
                ++expect;
            }
            rest = renumbered;
        }
        press(keys(), Qt::Key_Return);
        const QString returned = document.left(line.end) + u'\n' + continued + rest;
        const qsizetype caret = line.end + 1 + continued.size();
        if (!holds(returned, {caret, caret}, QStringLiteral("after Return")))
            return restore();
        type(QStringLiteral("new"));
        const QString after = document.left(line.end) + u'\n' + continued + QStringLiteral("new") + rest;
        // Undo is expected to stop at the state right after Return: the new line and the word
        // typed into it are separate steps.
        if (holds(after, {caret + 3, caret + 3}, QStringLiteral("typed")))
            undoRedo(returned, {caret, caret}, after, {caret + 3, caret + 3});
        restore();
    }

    // Where the caret rests after an edit that leaves it at `at`: there, or past the hidden block
    // marker of the line that starts there (a list marker, a quote's ">"), where the writer sees it.
    std::pair<qsizetype, qsizetype> resting(const QString &after, qsizetype at) const
    {
        static const QRegularExpression prefix(
            QStringLiteral("^(?:[ \\t]*(?:#{1,6} |> ?|[-*+] (?:\\[[ xX]\\] )?|\\d{1,9}[.)] ))+$"));
        // The caret's own position is believed only when `at` starts a line and nothing but block
        // markers lies between. In front of "- two", a caret 2 further on is accepted because "- "
        // matches; one 3 further on is not, and the comparison then fails against `at`.
        const qsizetype caret = editor.caret();
        if (caret > at && caret <= after.size() && (at == 0 || after[at - 1] == u'\n')
            && prefix.match(after.mid(at, caret - at)).hasMatch())
            return {caret, caret};
        return {at, at};
    }

    // Whole lines from `line` on selected with Shift+Down (then Shift+Home), cut, and pasted back.
    void cutLines(const Line &line, const QList<Line> &lines, int count)
    {
        step = QStringLiteral("cutting %1 whole lines from %2").arg(count).arg(line.start);
        if (!goTo(line))
            return;
        const auto lineStartAfter = [&](qsizetype at) {
            for (const Line &l : lines) {
                if (l.start == at)
                    return true;
            }
            return false;
        };
        // The start of the line `count` lines further on. For lines starting at 0, 6 and 12, a
        // count of 2 from the first gives 12. edit() picks a line with at least three after it, so
        // the target exists.
        qsizetype target = line.start;
        int passed = 0;
        for (const Line &l : lines) {
            if (l.start > line.start && ++passed == count) {
                target = l.start;
                break;
            }
        }
        // Shift+Home follows each Down because the caret may land inside the next line. A wrapped
        // line takes several rounds, so the loop watches the position and not the number of lines.
        for (int i = 0; i < 200 && selection().second < target; ++i) {
            press(keys(), Qt::Key_Down, Qt::ShiftModifier);
            press(keys(), Qt::Key_Home, Qt::ShiftModifier);
        }
        const auto selected = selection();
        // Cutting something other than the whole lines would make every later expectation wrong,
        // so the session stops here.
        if (selected.first != line.start || selected.second != target || !lineStartAfter(selected.second)) {
            fail(QStringLiteral("Shift+Down selects %1–%2, not the whole lines %3–%4")
                     .arg(selected.first)
                     .arg(selected.second)
                     .arg(line.start)
                     .arg(target));
            return restore();
        }
        const QString cut = document.mid(selected.first, selected.second - selected.first);
        press(keys(), Qt::Key_X, Qt::ControlModifier);
        const QString without = QString(document).remove(selected.first, cut.size());
        const std::pair<qsizetype, qsizetype> afterCut = resting(without, selected.first);
        if (!holds(without, afterCut, QStringLiteral("after Ctrl+X")))
            return restore();
        if (copied() != cut)
            fail(QStringLiteral("the clipboard holds “%1”, not “%2”").arg(copied(), cut));
        // The redo at the end is also needed by what follows: it leaves the lines cut, ready to be
        // pasted back at the same place.
        if (!undoRedo(document, selected, without, afterCut))
            return restore();
        press(keys(), Qt::Key_V, Qt::ControlModifier);
        // The caret belongs behind the pasted lines, which is where the selection ended before, or
        // past the marker of the line there.
        const std::pair<qsizetype, qsizetype> afterPaste = resting(document, selected.second);
        if (holds(document, afterPaste, QStringLiteral("after pasting back")))
            undoRedo(without, afterCut, document, afterPaste);
        restore();
    }

    // A stretch of a line selected with Shift+Right across its hidden markers: copied, it pastes
    // exactly its Markdown; cut and pasted back, the document is whole again.
    void copyAndCutAcrossMarks(const Line &line)
    {
        step = QStringLiteral("copying and cutting across the marks of the line at %1").arg(line.start);
        if (!goTo(line))
            return;
        // Starting one step inside the line makes it possible for the selection to begin or end
        // among marks and not at the line's edge.
        press(keys(), Qt::Key_Right);
        for (int i = 0; i < 14; ++i)
            press(keys(), Qt::Key_Right, Qt::ShiftModifier);
        const auto selected = selection();
        if (selected.first == selected.second) {
            fail(QStringLiteral("Shift+Right selects nothing"));
            return restore();
        }
        // The Markdown source between the two ends, hidden marks included; this is what a copy
        // must put on the clipboard.
        const QString piece = document.mid(selected.first, selected.second - selected.first);
        press(keys(), Qt::Key_C, Qt::ControlModifier);
        if (copied() != piece)
            fail(QStringLiteral("the clipboard holds “%1”, not “%2”").arg(copied(), piece));
        // Drops the selection. Where the caret then rests is the editor's choice, so the place of
        // the paste is read back.
        press(keys(), Qt::Key_Right);
        const qsizetype at = editor.caret();
        press(keys(), Qt::Key_V, Qt::ControlModifier);
        const QString pasted = document.left(at) + piece + document.mid(at);
        if (holds(pasted, {at + piece.size(), at + piece.size()}, QStringLiteral("after pasting the copy")))
            undoRedo(document, {at, at}, pasted, {at + piece.size(), at + piece.size()});
        restore();
        if (!goTo(line))
            return;
        press(keys(), Qt::Key_Right);
        for (int i = 0; i < 14; ++i)
            press(keys(), Qt::Key_Right, Qt::ShiftModifier);
        // The cut is judged by `selected` and `piece` from the first half, which holds only if the
        // same keys give the same stretch again.
        if (selection() != selected) {
            fail(QStringLiteral("the same keys select another stretch"));
            return restore();
        }
        press(keys(), Qt::Key_X, Qt::ControlModifier);
        // The cut keeps the hidden markers of what reaches past the selection, as typing over it
        // does: the selection's place holds some of its characters, the clipboard the others.
        const QString afterCut = text();
        // How many characters of the selection are still there. With a document of 20 characters,
        // a piece of 8 and 14 left after the cut, 14 - 12 = 2 were kept. A negative number means
        // more was taken than selected; `kept` is then empty and the next check fails.
        const qsizetype keptLength = afterCut.size() - (document.size() - piece.size());
        const QString kept = keptLength >= 0 ? afterCut.mid(selected.first, keptLength) : QString();
        const QString without = document.left(selected.first) + kept + document.mid(selected.second);
        if (!holds(without, {selected.first, selected.first}, QStringLiteral("after Ctrl+X")))
            return restore();
        // Nothing may be lost, doubled or reordered between text and clipboard. For the piece
        // "a**b", keeping "**" and taking "ab" is accepted.
        if (!interleaved(kept, copied(), piece))
            fail(QStringLiteral("the cut kept “%1” and took “%2” of “%3”").arg(kept, copied(), piece));
        press(keys(), Qt::Key_V, Qt::ControlModifier);
        // Pasting must join the clipboard with the marks that stayed behind, so that the document
        // comes out exactly as it was and not with those marks twice.
        if (holds(document, {selected.second, selected.second}, QStringLiteral("after pasting back")))
            undoRedo(without, {selected.first, selected.first}, document, {selected.second, selected.second});
        restore();
    }

    // A plain word selected with Shift+Right and made bold (Ctrl+B) or italic (Ctrl+I).
    void markWord(const Line &line, Qt::Key key, const QString &mark)
    {
        step = QStringLiteral("%1 on a word of the line at %2").arg(mark).arg(line.start);
        const QString text = document.mid(line.start, line.end - line.start);
        // Four or more plain letters, not touching a word character or a mark on either side, so
        // the new marks cannot merge with ones already there. In "the word" the first match is
        // "word".
        static const QRegularExpression word(QStringLiteral("(?<![\\w*_`~=\\[\\\\])([A-Za-z]{4,})(?![\\w*_`~=\\]])"));
        const auto match = word.match(text);
        if (!match.hasMatch() || !goTo(line))
            return;
        const qsizetype from = line.start + match.capturedStart(1);
        // Goes by position and not by a number of presses, since one Right may pass hidden marks.
        // Overshooting the word is reported below.
        for (int i = 0; i < 400 && editor.caret() < from; ++i)
            press(keys(), Qt::Key_Right);
        if (editor.caret() != from) {
            fail(QStringLiteral("Right does not reach the word at %1").arg(from));
            return restore();
        }
        for (qsizetype i = 0; i < match.capturedLength(1); ++i)
            press(keys(), Qt::Key_Right, Qt::ShiftModifier);
        const std::pair<qsizetype, qsizetype> selected{from, from + match.capturedLength(1)};
        if (selection() != selected) {
            fail(QStringLiteral("Shift+Right selects %1–%2, not the word").arg(selection().first).arg(selection().second));
            return restore();
        }
        press(keys(), key, Qt::ControlModifier);
        const QString after = document.left(from) + mark + match.captured(1) + mark + document.mid(selected.second);
        // The word itself stays selected between its new marks: 10–14 marked with "**" becomes
        // 12–16.
        const std::pair<qsizetype, qsizetype> inner{from + mark.size(), selected.second + mark.size()};
        if (holds(after, inner, QStringLiteral("marked")))
            undoRedo(document, selected, after, inner);
        restore();
    }

    // A character typed at the end of the document (after a fence, a formula or a diagram where
    // the document ends with one), then Backspace: the document again.
    void typeAtTheEndAndTakeBack()
    {
        step = QStringLiteral("typing at the end and Backspace");
        press(keys(), Qt::Key_End, Qt::ControlModifier);
        type(QStringLiteral("Q"));
        if (!text().contains(u'Q'))
            fail(QStringLiteral("the Q is not in the text"));
        press(keys(), Qt::Key_Backspace);
        // The whole text is compared, so this single Backspace must also take away any line the
        // editor added to make room for the letter.
        holds(document, {document.size(), document.size()}, QStringLiteral("after Backspace"));
        restore();
    }

    // A slash typed in a line of code, then Return: a slash and a new line, no menu.
    void slashInCode(const Line &line)
    {
        step = QStringLiteral("a slash in the code at %1").arg(line.start);
        if (!goTo(line))
            return;
        press(keys(), Qt::Key_End);
        if (editor.caret() != line.end) {
            fail(QStringLiteral("End puts the caret at %1, not at the line's end %2").arg(editor.caret()).arg(line.end));
            return restore();
        }
        // typeCharacter turns the line feed into Return. A menu that answered to that key would
        // leave a text other than the three expected characters.
        type(QStringLiteral(" /\n"));
        const QString after = document.left(line.end) + QStringLiteral(" /\n") + document.mid(line.end);
        holds(after, {line.end + 3, line.end + 3}, QStringLiteral("typed"));
        restore();
    }

    // Quotes typed right after opening marks open, before closing ones close.
    void quotesAfterMarks(const Line &line)
    {
        step = QStringLiteral("quotes after marks on the line at %1").arg(line.start);
        if (!goTo(line))
            return;
        // End ends the line as shown; a line wrapped by a large face or a narrow window takes a
        // step into each of its next shown lines.
        press(keys(), Qt::Key_End);
        for (int i = 0; i < 200 && editor.caret() < line.end; ++i) {
            press(keys(), Qt::Key_Right);
            press(keys(), Qt::Key_End);
        }
        const QString keys = QStringLiteral(" **\"ok\"** _'so'_");
        type(keys);
        // As long as the straight version, character for character, so the caret expected below is
        // the same for both.
        const QString typed = QStringLiteral(" **\u201Cok\u201D** _\u2018so\u2019_");
        // An editor without smart punctuation leaves every quote straight.
        const bool straight = text() == document.left(line.end) + keys + document.mid(line.end);
        const QString after = document.left(line.end) + (straight ? keys : typed) + document.mid(line.end);
        holds(after, {line.end + typed.size(), line.end + typed.size()}, QStringLiteral("typed"));
        restore();
    }
};

} // namespace

QStringList edit(const Editor &editor, const QString &document)
{
    Sessions sessions{editor, document, {}, {}};
    // The caller loads the document; every position computed below depends on it.
    if (editor.text() != document)
        return {QStringLiteral("the editor does not hold the document")};
    const QList<Line> lines = linesOf(document);
    // The first line of each kind that has room around it, and a few more through the document.
    const auto first = [&](const std::function<bool(qsizetype)> &fits) -> qsizetype {
        // Answers -1 when no line fits. The session for that kind is then left out without a
        // failure, so how much is tested depends on the document.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (fits(i))
                return i;
        }
        return -1;
    };
    const auto lineText = [&](qsizetype i) { return document.mid(lines[i].start, lines[i].end - lines[i].start); };
    const qsizetype paragraph = first([&](qsizetype i) {
        // Twelve characters leave room for the five presses of Right in insertInParagraph.
        return lines[i].kind == Line::paragraph && lines[i].end - lines[i].start >= 12;
    });
    if (paragraph >= 0)
        sessions.insertInParagraph(lines[paragraph]);
    const qsizetype item = first([&](qsizetype i) {
        return lines[i].kind == Line::item && i + 1 < lines.size() && lines[i + 1].kind == Line::item;
    });
    if (item >= 0)
        sessions.insertItem(lines, item);
    // A numbered list, in a quote or not.
    const qsizetype ordered = first([&](qsizetype i) {
        static const QRegularExpression number(QStringLiteral("^(?:> ?)*\\s*\\d"));
        return lines[i].kind == Line::item && i + 1 < lines.size() && lines[i + 1].kind == Line::item
               && number.match(lineText(i)).hasMatch();
    });
    // When the first item is already a numbered one, it is not put through the same session twice.
    if (ordered >= 0 && ordered != item)
        sessions.insertItem(lines, ordered);
    // Whole lines: running text and list items, not the document's last lines.
    for (const Line::Kind kind : {Line::paragraph, Line::item}) {
        // Three lines must follow: a cut of two lines has to end at the start of another line, and
        // one more stays behind that.
        const qsizetype at = first([&](qsizetype i) { return lines[i].kind == kind && i + 3 < lines.size(); });
        if (at < 0)
            continue;
        sessions.cutLines(lines[at], lines, 1);
        sessions.cutLines(lines[at], lines, 2);
    }
    const qsizetype marked = first([&](qsizetype i) {
        const QString t = lineText(i);
        return lines[i].kind != Line::other
               && (t.contains(QStringLiteral("**")) || t.contains(u'`') || t.contains(u'[') || t.contains(u'_'));
    });
    if (marked >= 0)
        sessions.copyAndCutAcrossMarks(lines[marked]);
    if (paragraph >= 0) {
        sessions.markWord(lines[paragraph], Qt::Key_B, QStringLiteral("**"));
        sessions.markWord(lines[paragraph], Qt::Key_I, QStringLiteral("*"));
    }
    sessions.typeAtTheEndAndTakeBack();
    // The first line of code inside a fence that starts at the margin (not a diagram's, which is
    // drawn).
    static const QRegularExpression fenceLine(QStringLiteral("^(```|~~~)\\s*(\\w*)"));
    QString open;
    bool drawn = false;
    // A separate walk, since linesOf files all code under `other`. It takes the first line that
    // starts at the margin and holds neither a slash nor a backtick, tries it and stops.
    for (const Line &line : lines) {
        const QString t = document.mid(line.start, line.end - line.start);
        if (open.isEmpty()) {
            if (const auto match = fenceLine.match(t); match.hasMatch()) {
                open = match.captured(1);
                drawn = match.captured(2) == u"mermaid";
            }
        } else if (t.startsWith(open)) {
            open.clear();
        } else if (!drawn && !t.isEmpty() && !t.front().isSpace() && !t.contains(u'/') && !t.contains(u'`')) {
            sessions.slashInCode(line);
            break;
        }
    }
    // The session types its own asterisks and underscores, which could pair up with ones already
    // on the line.
    if (paragraph >= 0 && !lineText(paragraph).contains(u'*') && !lineText(paragraph).contains(u'_'))
        sessions.quotesAfterMarks(lines[paragraph]);
    return sessions.failures;
}

namespace {

constexpr QChar caretMark = QChar(0x2038); // ‸

} // namespace

QString Place::text() const
{
    // The mark is a single character that stands for the caret and must not occur in the text
    // itself.
    return QString(marked).remove(caretMark);
}

qsizetype Place::caret() const
{
    // Nothing is removed before the mark, so its index there is also the caret's position in
    // text(). "Some te‸xt" gives 7. A place without a mark would give -1.
    return marked.indexOf(caretMark);
}

const QList<Place> &places()
{
    // Built once, on the first call. Each entry needs exactly one caret mark; its first field is
    // the description that failures print.
    static const QList<Place> all = {
        {"the end of a paragraph's last line", u"First line\nlast line‸\n\nNext paragraph."_qs},
        {"the end of an inner line", u"First line‸\nlast line\n\nNext paragraph."_qs},
        {"the end of the text", u"Some text‸"_qs},
        {"the middle of a line", u"Some te‸xt here.\n\nNext paragraph."_qs},
        {"the start of a paragraph", u"Intro.\n\n‸Some text\n\nNext paragraph."_qs},
        {"the start of an inner line", u"First line\n‸second line\n\nNext."_qs},
        {"after a heading marker", u"# ‸Title\n\nText."_qs},
        {"after a quote marker", u"> ‸quoted\n\nText."_qs},
        {"after a bullet", u"- ‸item\n- two"_qs},
        {"after a number", u"1. ‸item\n2. two"_qs},
        {"after a task box", u"- [ ] ‸task\n- [ ] two"_qs},
        {"after an opening bold mark", u"A **‸bold** word."_qs},
        {"before a closing bold mark", u"A **bold‸** word."_qs},
        {"after a closing bold mark", u"A **bold**‸ word."_qs},
        {"before an opening bold mark", u"A ‸**bold** word."_qs},
        {"after an opening italic mark", u"An *‸italic* word."_qs},
        {"before a closing italic mark", u"An *italic‸* word."_qs},
        {"after an opening code mark", u"A `‸code` word."_qs},
        {"before a closing code mark", u"A `code‸` word."_qs},
        {"before a closing strikethrough mark", u"A ~~gone‸~~ word."_qs},
        {"before a closing highlight mark", u"A ==marked‸== word."_qs},
        {"after a link's opening bracket", u"A [‸link](https://example.com) word."_qs},
        {"before a link's address", u"A [link‸](https://example.com) word."_qs},
        {"after a link", u"A [link](https://example.com)‸ word."_qs},
        {"before a hard line break", u"Line one‸\\\nline two."_qs},
        {"after a hard line break", u"Line one\\\n‸line two."_qs},
        {"inside code", u"Intro.\n\n```\nco‸de\n```\n\nAfter."_qs},
        {"at the end of code's last line", u"Intro.\n\n```\ncode‸\n```\n\nAfter."_qs},
        {"inside a formula", u"Intro.\n\n$$\nx‸^2\n$$\n\nAfter."_qs},
        {"at the end of a formula's last line", u"Intro.\n\n$$\nx^2‸\n$$\n\nAfter."_qs},
        {"at the end of a diagram's last line", u"Intro.\n\n```mermaid\ngraph TD\nA --> B‸\n```\n\nAfter."_qs},
        {"inside a table cell", u"| a | b |\n|---|---|\n| c‸ | d |\n\nAfter."_qs},
        {"inside a quote", u"> Some qu‸oted text.\n\nAfter."_qs},
        {"inside a list item", u"- Some it‸em text\n- two"_qs},
        {"inside a heading", u"# A head‸ing\n\nText."_qs},
        {"inside front matter", u"---\ntitle: Fr‸ont\n---\n\nText."_qs},
    };
    return all;
}

QStringList typeIntoPlaces(const Editor &editor, const std::function<void(const QString &, qsizetype)> &load,
                           const std::function<QString()> &saved, const TypingRule &rule,
                           const std::function<void()> &closeMenus, QChar letter)
{
    QStringList failures;
    const auto show = [](QString text) { return text.replace(u'\n', QStringLiteral("⏎")); };
    for (const Place &place : places()) {
        const QString text = place.text();
        const qsizetype caret = place.caret();
        // The printable ASCII characters from space to "~", 95 for each place. The letter typed
        // after each shows whether the character left the editor in a state that changes what
        // comes next.
        for (char16_t c = 0x20; c < 0x7F; ++c) {
            const QString typed = QString(QChar(c)) + letter;
            load(text, caret);
            if (editor.text() != text || editor.caret() != caret) {
                failures.append(QStringLiteral("%1: the document did not load (caret %2 for %3)")
                                    .arg(QString::fromLatin1(place.kind))
                                    .arg(editor.caret())
                                    .arg(caret));
                // Leaves this place only; the same text would fail to load for each remaining
                // character.
                break;
            }
            for (const QChar key : typed)
                typeCharacter(editor.keys, QString(key));
            // Without a rule, or when the rule has no answer, the keys are expected in the text
            // just as typed.
            const Written written = (rule ? rule(place, typed) : std::nullopt).value_or(Written{typed});
            // `over` is the number of characters after the caret that the typing replaces. With
            // the caret at 8 in "A **bold** word." and 2 typed over, the rest continues from 10
            // with " word.".
            const QString expected = text.left(caret) + written.text + text.mid(caret + written.over);
            // Read before the menus are closed, so this comparison shows what typing did and not
            // what closing them may change.
            QString got = editor.text();
            if (closeMenus)
                closeMenus();
            // The saved text is compared only when the editor's own text is right, so one fault is
            // reported once.
            if (got == expected && saved)
                got = saved();
            if (got != expected)
                failures.append(QStringLiteral("%1, typing \"%2\": expected \"%3\", got \"%4\"")
                                    .arg(QString::fromLatin1(place.kind), typed, show(expected), show(got)));
        }
    }
    return failures;
}

QString everyBlockKind()
{
    // Front matter comes first because it counts only there. Both kinds of underlined heading,
    // both fences, a diagram, a formula, a table, a list, a quote and a rule follow, set apart by
    // blank lines. The text ends without a line feed.
    return QStringLiteral("---\ntitle: Blocks\n---\n\n"
                          "Title\n=====\n\n"
                          "An opening paragraph\nwith an inner line.\n\n"
                          "Part\n----\n\n"
                          "## A heading\n\n"
                          "```sh\necho hi\nls\n```\n\n"
                          "~~~\nplain\n~~~\n\n"
                          "```mermaid\ngraph TD\nA --> B\n```\n\n"
                          "Between the pictures.\n\n"
                          "$$\nx^2\n$$\n\n"
                          "| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                          "- one\n- two\n\n"
                          "> quoted\n\n"
                          "* * *\n\n"
                          "The end.");
}

namespace {

QString shown(QString text)
{
    return text.replace(u'\n', QStringLiteral("⏎"));
}

// Whether a letter typed at `at` would go inside what is hidden: within a hidden run, after a
// hidden line-break backslash, or on a line hidden whole.
QString unseenPlace(qsizetype at, const QString &text, const std::function<bool(qsizetype)> &hidden)
{
    if (!hidden)
        return {};
    // Both neighbours hidden means the letter would land between them. For a hidden "**" at 2 and
    // 3, position 3 is inside and position 4 is past it. The start of a line is left out, as the
    // character before it belongs to the line above.
    if (at > 0 && at < text.size() && hidden(at - 1) && hidden(at) && text[at - 1] != u'\n')
        return QStringLiteral("inside a hidden marker");
    if (at > 0 && hidden(at - 1) && text[at - 1] == u'\\' && (at == text.size() || text[at] == u'\n'))
        return QStringLiteral("after a hidden line break");
    qsizetype start = at;
    while (start > 0 && text[start - 1] != u'\n')
        --start;
    qsizetype end = at;
    while (end < text.size() && text[end] != u'\n')
        ++end;
    // An empty line has nothing to hide, so a letter typed there is seen.
    if (end == start)
        return {};
    for (qsizetype i = start; i < end; ++i) {
        if (!hidden(i))
            return {};
    }
    // Hidden whole but drawn (a picture's source) or a block marker with nothing after it yet is
    // what the caret rules place the writer at; a fence line and a heading's underline are not.
    const QString line = text.mid(start, end - start).trimmed();
    static const QRegularExpression unseen(QStringLiteral("^(```|~~~|=+$|-+$)"));
    return unseen.match(line).hasMatch() ? QStringLiteral("on a hidden line") : QString();
}

} // namespace

// Works in two passes: the first collects the distinct places that Home and End reach on each
// line, the second goes to each again with the same keys, types a letter and takes it back.
// `hidden` may be missing; the checks for visibility are then left out.
QStringList typeAtLineEnds(const Editor &editor, const std::function<void(const QString &)> &load,
                           const QString &document, QChar letter)
{
    QStringList failures;
    // The keys that reach a place: Ctrl+Home, Down `down` times, then `key`.
    struct Reached {
        int down;
        Qt::Key key;
        qsizetype at;
    };
    const auto reach = [&](int down, std::optional<Qt::Key> key) {
        // Loading each time makes a place depend on its keys alone, not on what an earlier round
        // left behind.
        load(document);
        press(editor.keys, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < down; ++i)
            press(editor.keys, Qt::Key_Down);
        if (key)
            press(editor.keys, *key);
        return editor.caret();
    };
    QList<Reached> reached;
    std::optional<qsizetype> last;
    // Twice the number of line feeds leaves room for lines shown as several; the walk normally
    // ends earlier, when Down no longer moves the caret. With 10 line feeds it makes at most 23
    // rounds.
    for (int down = 0; down <= document.count(u'\n') * 2 + 2; ++down) {
        const qsizetype line = reach(down, std::nullopt);
        if (last && line == *last)
            break;
        last = line;
        for (const Qt::Key key : {Qt::Key_Home, Qt::Key_End}) {
            const qsizetype at = reach(down, key);
            // Home and End meet on an empty line, and hidden lines can send different keys to one
            // spot; each position is tried once.
            if (std::none_of(reached.begin(), reached.end(), [&](const Reached &r) { return r.at == at; }))
                reached.append({down, key, at});
        }
    }
    // Every line but the hidden ones is reached: far fewer places means the keys went nowhere.
    if (reached.size() < document.count(u'\n') / 2)
        failures.append(QStringLiteral("only %1 places were reached").arg(reached.size()));
    for (const Reached &r : reached) {
        // Position 0 is handled apart because lastIndexOf takes -1 to mean the last character and
        // would search the whole document.
        const qsizetype start = r.at > 0 ? document.lastIndexOf(u'\n', r.at - 1) + 1 : 0;
        const QString place = QStringLiteral("Down %1, %2 (\"%3\", at %4)")
                                  .arg(r.down)
                                  .arg(r.key == Qt::Key_Home ? QStringLiteral("Home") : QStringLiteral("End"),
                                       shown(lineAt(document, start).toString()))
                                  .arg(r.at - start);
        reach(r.down, r.key);
        const qsizetype caret = editor.caret();
        if (const QString unseen = unseenPlace(caret, document, editor.hidden); !unseen.isEmpty()) {
            failures.append(QStringLiteral("%1: the caret rests %2").arg(place, unseen));
            continue;
        }
        typeCharacter(editor.keys, QString(letter));
        const QString typed = editor.text();
        const QString l(letter);
        // The letter stands at the caret, or it has become a paragraph of its own, with a blank
        // line put after or before it. The editor may choose among these beside a block that
        // cannot take text.
        const QStringList expected{document.left(caret) + l + document.mid(caret),
                                   document.left(caret) + l + QStringLiteral("\n\n") + document.mid(caret),
                                   document.left(caret) + QStringLiteral("\n\n") + l + document.mid(caret)};
        if (!expected.contains(typed)) {
            failures.append(QStringLiteral("%1, typing %2: %3").arg(place, l, firstDifference(expected.first(), typed)));
            continue;
        }
        // The search starts at the caret so that the same letter earlier in the document is not
        // mistaken for the typed one.
        const qsizetype index = typed.indexOf(letter, caret);
        if (editor.hidden && (index < 0 || editor.hidden(index)))
            failures.append(QStringLiteral("%1, typing %2: the letter is hidden").arg(place, l));
        // One Backspace has to undo the blank line as well, when the editor added one.
        press(editor.keys, Qt::Key_Backspace);
        if (editor.text() != document)
            failures.append(QStringLiteral("%1, typing %2 and Backspace: %3")
                                .arg(place, l, firstDifference(document, editor.text())));
    }
    return failures;
}

// Tries each motion key and then "i" or "a" near hidden marks. The letter must not occur in the
// texts of places(), since it is found again by its first occurrence.
QStringList vimBesideMarkers(const Editor &editor, const std::function<void(const QString &, qsizetype)> &load,
                             QChar letter)
{
    QStringList failures;
    const QString l(letter);
    for (const Place &place : places()) {
        const QString text = place.text();
        const qsizetype caret = place.caret();
        load(text, caret);
        // Without this callback nothing can be told about hidden marks, so the answer is an empty
        // list.
        if (!editor.hidden)
            break;
        // Only the places with a hidden marker on their line.
        qsizetype start = caret;
        while (start > 0 && text[start - 1] != u'\n')
            --start;
        // (A line hidden whole is a drawn picture's source, passed whole, not a marker beside text.)
        bool near = false;
        bool shows = false;
        for (qsizetype i = start; i < text.size() && text[i] != u'\n'; ++i) {
            near = near || editor.hidden(i);
            shows = shows || !editor.hidden(i);
        }
        if (!near || !shows)
            continue;
        QList<bool> hiddenBefore;
        // Taken before a key is pressed, because moving or typing may change what is hidden. The
        // positions belong to `text`, which is also what unseenPlace is given later.
        for (qsizetype i = 0; i < text.size(); ++i)
            hiddenBefore.append(editor.hidden(i));
        const auto wasHidden = [&](qsizetype i) { return i >= 0 && i < hiddenBefore.size() && hiddenBefore[i]; };
        for (const QChar motion : QStringLiteral("hlwbe0^$")) {
            for (const QChar insert : QStringLiteral("ia")) {
                load(text, caret);
                typeCharacter(editor.keys, QString(motion));
                const QString what = QStringLiteral("%1, \"%2\"").arg(QString::fromLatin1(place.kind), QString(motion));
                const qsizetype cursor = editor.caret();
                // Checked with "i" only, since the motion before "a" is the same and would report
                // the same fault twice. The text must be unchanged, or the positions noted earlier
                // would not apply.
                if (insert == u'i' && wasHidden(cursor) && editor.text() == text)
                    failures.append(QStringLiteral("%1: the cursor rests on a hidden marker (%2)")
                                        .arg(what, shown(text.left(cursor) + u'‸' + text.mid(cursor))));
                typeCharacter(editor.keys, QString(insert));
                typeCharacter(editor.keys, l);
                press(editor.keys, Qt::Key_Escape);
                const QString typed = editor.text();
                const qsizetype at = typed.indexOf(letter);
                // The text must have grown by exactly the letter, and taking it out must give the
                // original; a motion or insert key that ended up as text fails here.
                if (at < 0 || typed.size() != text.size() + 1 || typed.left(at) + typed.mid(at + 1) != text) {
                    failures.append(QStringLiteral("%1 %2 %3: expected the text with the letter, got \"%4\"")
                                        .arg(what, QString(insert), l, shown(typed)));
                    continue;
                }
                const QString unseen = unseenPlace(at, text, wasHidden);
                if (!unseen.isEmpty())
                    failures.append(QStringLiteral("%1 %2 %3: the letter went %4 (%5)")
                                        .arg(what, QString(insert), l, unseen, shown(typed)));
                // Asks the editor's present state and not the earlier record, because the text now
                // holds the letter and Escape may have moved the cursor.
                if (editor.hidden(editor.caret()))
                    failures.append(QStringLiteral("%1 %2 %3 Esc: the cursor rests on a hidden marker").arg(what, QString(insert), l));
            }
        }
    }
    return failures;
}

// Types one piece of inline markup right before and right after another, with a space between, and
// expects the characters exactly as typed. An editor that adds closing marks by itself must let
// the writer type over them.
QStringList typeConstructsBesideConstructs(const Editor &editor,
                                           const std::function<void(const QString &, qsizetype)> &load,
                                           const std::function<QString()> &saved)
{
    static const QString constructs[] = {
        u"**bold**"_qs,        u"*it*"_qs,       u"_it_"_qs,       u"`make`"_qs,
        u"~~old~~"_qs,         u"==this=="_qs,   u"[link](https://example.com)"_qs,
        u"[guide][g]"_qs,      u"<u>under</u>"_qs, u"***both***"_qs, u"~~`svn`~~"_qs,
        u"**bold *nested***"_qs, u"**[link](https://example.com)**"_qs,
    };
    static const QString typed[] = {
        u"**new**"_qs, u"*new*"_qs, u"_new_"_qs, u"`new`"_qs, u"~~new~~"_qs, u"==new=="_qs, u"**a *b***"_qs,
    };
    const QString before = u"Make it "_qs;
    // The definition at the end gives the "[guide][g]" construct something to refer to.
    const QString after = u" now.\n\n[g]: https://example.com/guide"_qs;
    QStringList failures;
    const auto show = [](QString text) { return text.replace(u'\n', QStringLiteral("⏎")); };
    for (const QString &construct : constructs) {
        const QString text = before + construct + after;
        for (const bool first : {true, false}) {
            for (const QString &keys : typed) {
                // "Make it " has 8 characters, so the caret is at 8 before the construct and, for
                // "**bold**", at 16 after it.
                const qsizetype caret = before.size() + (first ? 0 : construct.size());
                load(text, caret);
                if (editor.text() != text || editor.caret() != caret) {
                    failures.append(QStringLiteral("%1: the document did not load (caret %2 for %3)")
                                        .arg(construct)
                                        .arg(editor.caret())
                                        .arg(caret));
                    break;
                }
                // The space always falls between the two constructs, so their marks do not touch
                // once the typing is done.
                const QString typing = first ? keys + u' ' : u' ' + keys;
                for (const QChar key : typing)
                    typeCharacter(editor.keys, QString(key));
                const QString expected = text.left(caret) + typing + text.mid(caret);
                QString got = editor.text();
                if (got == expected && saved)
                    got = saved();
                if (got != expected)
                    failures.append(QStringLiteral("%1 %2, typing \"%3\": expected \"%4\", got \"%5\"")
                                        .arg(first ? u"before"_qs : u"after"_qs, construct, typing, show(expected),
                                             show(got)));
            }
        }
    }
    return failures;
}

// Answers an empty string for equal texts. When one text is the beginning of the other, the
// difference is at the end of the shorter one: "abc" against "ab" gives 2.
QString firstDifference(const QString &expected, const QString &actual)
{
    qsizetype at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    if (at == expected.size() && at == actual.size())
        return {};
    const qsizetype from = std::max<qsizetype>(0, at - 40);
    const auto show = [&](const QString &text) {
        // Up to 40 characters that both share lead up to the bracket, and up to 30 from the
        // difference on stand inside it. An empty bracket means that text has already ended.
        QString part = text.mid(from, at - from) + u'⟦' + text.mid(at, 30) + u'⟧';
        part.replace(u'\n', QStringLiteral("⏎"));
        return part;
    };
    return QStringLiteral("first difference at %1 (expected length %2, got %3)\n expected: %4\n      got: %5")
        .arg(at)
        .arg(expected.size())
        .arg(actual.size())
        .arg(show(expected), show(actual));
}

} // namespace WriterTyping
