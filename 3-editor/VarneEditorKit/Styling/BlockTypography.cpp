/*
 * Lays block styling over Markdown text without changing the text: markers get a hidden attribute,
 * and indents, bars, glyphs and note numbers are added as further attributes. apply() builds a
 * Pass, which collects the footnote matches and then walks the paragraphs of the scope in order,
 * handing an open-quote flag from one to the next. Attributes already in the storage help to
 * decide what kind of block a paragraph is. Note numbers count over the whole text, so a partial
 * run may answer with a range to restyle. NoteIndex carries matches from one edit to the next, so
 * a small edit rereads a few words.
 */
#include "VarneEditorKit/Styling/BlockTypography.h"

#include "VarneCore/Markdown/IncrementalHighlightScope.h"
#include "VarneCore/Markdown/MarkdownEditingContext.h"
#include "VarneCore/Markdown/TaskMarker.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Styling/BookParagraphs.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "Themes/PlatformFonts.h"

#include "Platform/CharacterClass.h"
#include "Platform/FontPoints.h"
#include "Platform/Regex.h"
#include "Platform/TextFind.h"
#include "Platform/TextCompare.h"
#include "Platform/TextLines.h"

#include <QFontMetricsF>

#include <cmath>

namespace BlockTypography {

namespace {

namespace Key = TextAttributeKey;

// Matched against one paragraph's text without its line break.
const Regex &quoteMarker()
{
    // Nested levels fall into one match: "> > text" gives the four characters "> > ", so all
    // levels are hidden together and share one indent.
    static const Regex pattern = Regex::shared(u"^[ ]{0,3}(?:>[ ]?)+");
    return pattern;
}
const Regex &listMarker()
{
    // Group 1 is the indentation that sets the level, group 2 the bullet or number that is shown.
    // White space must follow the marker, so "**bold**" and "1.5" are not list items.
    static const Regex pattern = Regex::shared(u"^([ \\t]*)([-*+]|\\d{1,9}[.)])[ \\t]+");
    return pattern;
}
const Regex &definitionDescriptionMarker()
{
    static const Regex pattern = Regex::shared(u"^[ ]{0,3}:[ \\t]+");
    return pattern;
}
const Regex &calloutMarker()
{
    // The match takes in the fold sign and the blanks after it: "> [!note]- Title" matches 11
    // characters, up to the T. Group 1 is not read here, since the kind comes from the storage.
    static const Regex pattern = Regex::shared(u"^[ ]{0,3}>[ ]?\\[!([A-Za-z0-9_-]+)\\](?:[+-])?[ \\t]*");
    return pattern;
}
const Regex &emptyHeading()
{
    static const Regex pattern = Regex::shared(u"^[ ]{0,3}#{1,6}[ \\t]+$");
    return pattern;
}
// Footnotes: a definition line's marker (group 1 the label) and a reference.
const Regex &definitionPattern()
{
    // With anchors matching at lines, one search over the whole text finds the definitions in
    // order of position. The numbering and follow() depend on that order.
    static const Regex pattern = Regex::shared(u"^\\[\\^([^\\]\\s]+)\\]:[ \\t]*", Regex::AnchorsMatchLines);
    return pattern;
}
const Regex &referencePattern()
{
    static const Regex pattern = Regex::shared(u"\\[\\^([^\\]\\s]+)\\]");
    return pattern;
}

// Whether the text holds "[^", which every note mark starts with (a long line is asked on every key).
bool hasNoteOpener(QStringView text)
{
    return TextFind::contains(text, u"[^");
}

// Halves go away from zero.
double nearest(double x)
{
    return std::round(x);
}

bool isNewline(QChar c)
{
    return CharacterClass::isNewline(c.unicode());
}

// A fence line of a code block: at most three spaces before it; one that closes the block may
// have spaces and tabs after it.
bool isBlockFence(QStringView line, bool closing)
{
    qsizetype indent = 0;
    while (indent < line.size() && line[indent] == u' ')
        ++indent;
    if (indent > 3)
        return false;
    QStringView rest = line.sliced(indent);
    while (closing && !rest.isEmpty() && (rest.back() == u' ' || rest.back() == u'\t'))
        rest.chop(1);
    return MarkdownEditingContext::isFenceLine(rest, closing);
}

QStringView trimmingLineBreaks(QStringView text)
{
    // Callers add offsets within the result to the paragraph's start, which is right only while
    // nothing is cut from the front.
    while (!text.isEmpty() && isNewline(text.back()))
        text.chop(1);
    while (!text.isEmpty() && isNewline(text.front()))
        text = text.sliced(1);
    return text;
}

// Empty text answers true as well, so a marker with nothing after it counts as an empty line.
bool onlySpacesAndTabs(QStringView text)
{
    for (QChar c : text) {
        if (c != u' ' && c != u'\t')
            return false;
    }
    return true;
}

// Indentation measured with a tab as 4, halved.
int depth(QStringView indentation)
{
    // A tab counts 4 wherever it stands, and the division rounds down: one space gives 0, two
    // spaces 1, a tab 2, a tab and a space (5) still 2.
    int width = 0;
    for (QChar c : indentation)
        width += c == u'\t' ? 4 : 1;
    return width / 2;
}

QFont fontAt(const QFont &body, double points)
{
    if (points <= 0)
        return body;
    return FontPoints::sized(body, points);
}

QString title(const QString &kind)
{
    // The kind is written with hyphens in the source, so "see-also" becomes the words "see also"
    // before it is capitalized.
    QString words = kind;
    words.replace(u'-', u' ');
    return TextCompare::capitalized(words);
}

// Numbers the notes from their definitions and references.
void numberNotes(Notes &notes, QStringView text)
{
    // A label's first appearance fixes its number, and footnotes and endnotes count separately:
    // "[^b] [^en1] [^a]" gives b 1, en1 1 and a 2. References are numbered before definitions, so
    // the numbers follow the reading order of the text and not the order of the notes.
    notes.numbering.clear();
    int footnotes = 0;
    int endnotes = 0;
    const auto number = [&](const QString &label) {
        if (notes.numbering.contains(label))
            return;
        notes.numbering.insert(label, isEndnote(label) ? ++endnotes : ++footnotes);
    };
    // Both lists are in order of position, so d moves forward only and the two are walked once
    // together.
    qsizetype d = 0;
    for (const Regex::Match &reference : notes.references) {
        // The marker of a definition line matches as a reference too.
        while (d < notes.definitions.size() && notes.definitions[d].range.end() <= reference.range.location)
            ++d;
        if (d < notes.definitions.size() && notes.definitions[d].range.contains(reference.range.location))
            continue;
        number(reference.captured(text, 1).toString());
    }
    // Labels that have a number are skipped by number(), so this gives the remaining numbers to
    // notes that nothing refers to.
    for (const Regex::Match &definition : notes.definitions)
        number(definition.captured(text, 1).toString());
}

Notes scanNotes(QStringView text)
{
    Notes notes;
    if (!hasNoteOpener(text))
        return notes;
    notes.definitions = definitionPattern().matches(text);
    notes.references = referencePattern().matches(text);
    numberNotes(notes, text);
    return notes;
}

// What no note mark holds: white space the patterns' \\s matches in any build.
bool breaksNoteMarks(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// The stretch around `changed` (of the new text) whose note marks an edit there can change; the
// text either side is the same before and after the edit. A reference holds no white space, a
// definition is one word at a line's start with the spaces and tabs after it: the stretch runs
// from the word before the changed text (and the word before the spaces and tabs ahead of it) to
// the spaces and tabs after the word it ends in, so a key in a long line reads a few words.
TextRange noteStretch(QStringView text, TextRange changed)
{
    const auto word = [&](qsizetype at) {
        while (at > 0 && !breaksNoteMarks(text[at - 1]))
            --at;
        return at;
    };
    qsizetype start = word(changed.location);
    // A definition's match includes the blanks after its colon, so an edit just behind them
    // changes that match. In "[^1]: n" with the n just typed, the change is {6, 1}: the walk
    // passes the space to 5 and then the word to 0, and the whole marker is read again. Line
    // breaks are not crossed.
    if (start > 0 && (text[start - 1] == u' ' || text[start - 1] == u'\t')) {
        while (start > 0 && (text[start - 1] == u' ' || text[start - 1] == u'\t'))
            --start;
        start = word(start);
    }
    qsizetype end = changed.end();
    while (end < text.size() && !breaksNoteMarks(text[end]))
        ++end;
    while (end < text.size() && (text[end] == u' ' || text[end] == u'\t'))
        ++end;
    return {start, end - start};
}

// Matches outside the old stretch, moved, with the new stretch's matches in between.
// Edited in place: the index holds the only copy.
void follow(QList<Regex::Match> &matches, TextRange oldSpan, qsizetype delta, const QList<Regex::Match> &fresh)
{
    // Both binary searches need matches sorted by position that do not overlap. What ends at or
    // before the old stretch stays, what starts at or after its end moves by delta, and what lies
    // between is replaced.
    const auto first = std::partition_point(matches.begin(), matches.end(), [&](const Regex::Match &m) {
        return m.range.end() <= oldSpan.location;
    });
    const auto last = std::partition_point(first, matches.end(), [&](const Regex::Match &m) {
        return m.range.location < oldSpan.end();
    });
    const qsizetype from = first - matches.begin();
    const qsizetype removed = last - first;
    if (delta != 0) {
        for (auto it = last; it != matches.end(); ++it) {
            it->range.location += delta;
            for (TextRange &group : it->groups) {
                // A group that took no part in the match holds notFound. Shifting that value would
                // make it look like a real position.
                if (group.location != TextRange::notFound)
                    group.location += delta;
            }
        }
    }
    if (removed == 0 && fresh.isEmpty())
        return;
    matches.remove(from, removed);
    // Inserting at from + i keeps the list sorted, which the next call's searches need.
    for (qsizetype i = 0; i < fresh.size(); ++i)
        matches.insert(from + i, fresh[i]);
}

// One styling run over one text. It holds references to the caller's storage and source, so it
// must not outlive them. It must not be copied either: notes may point into its own scanned
// member, and a copy would still point at the first object.
class Pass
{
public:
    Pass(AttributeStore &storage, const QString &source, const QFont &body, const QColor &bar,
         const QColor &accent, const QColor &quiet, const QColor &ink, bool foldsNotes, Profile profile,
         NoteIndex *index)
        : storage(storage), source(source), body(body), bar(bar), accent(accent), quiet(quiet), ink(ink),
          foldsNotes(foldsNotes), profile(profile), size(FontPoints::points(body)), index(index)
    {
        // The index is brought up to date before anything else, because paragraphAround() keeps a
        // paragraph only for the text last given to notesFor(). locateNotes() needs notes to be
        // set.
        if (index) {
            notes = &index->notesFor(source);
        } else {
            scanned = scanNotes(source);
            notes = &scanned;
        }
        locateNotes();
    }

    Result run(TextRange styled)
    {
        // Both ends are clamped to the text, so a scope past the end becomes an empty run.
        // Paragraphs are styled whole in their indents and markers even if the scope starts in the
        // middle of one; the clamped scope limits which references are raised.
        const qsizetype length = source.size();
        const qsizetype start = std::min(length, styled.location);
        const qsizetype end = std::min(length, styled.location + styled.length);
        scope = {start, end - start};
        // The flag depends on text before the scope, so it is worked out by looking back. Without
        // this, a run that starts on a lazy line would style it as plain text.
        bool openQuote = quoteContinues(start);
        qsizetype position = start;
        TextRange visited{start, 0};
        bool first = true;
        while (position < end) {
            const TextRange paragraph = paragraphAt(position);
            // An empty paragraph would leave position where it is and the loop would not end.
            if (paragraph.length == 0)
                break;
            if (first)
                visited.location = paragraph.location;
            first = false;
            visited.length = paragraph.end() - visited.location;
            openQuote = style(paragraph, openQuote);
            position = paragraph.end();
        }
        Result result;
        // visited can be wider than the scope, since it starts and ends at paragraph bounds. A
        // small scope in a one-paragraph text therefore counts as a whole run.
        const bool whole = visited.location == 0 && visited.end() >= length;
        // What is drawn outside matches the text when the numbering and the notes' first line
        // and summary are those the last pass drew.
        NoteIndex::Drawn drawn{notes->numbering, firstNote.has_value(), firstNoteLabel(), summary};
        // With no index, or after a run that asked for a restyle, there is no record to compare
        // with and the answer is false, so a partial run has to check the attributes themselves.
        const bool same = index && index->drawn() && *index->drawn() == drawn;
        // The check walks the references and notes of the whole text, so it comes last and is
        // skipped when the record already matches.
        if (!whole && !same && staleOutside(visited))
            result.restyleRange = TextRange{0, length};
        // The record is kept only if the attributes outside agree with it. When a restyle is asked
        // for it is cleared, so that a later partial run cannot take the outside for up to date.
        if (index)
            index->drawn() = (whole || !result.restyleRange) ? std::optional(std::move(drawn)) : std::nullopt;
        return result;
    }

private:
    TextRange paragraphAt(qsizetype location) const
    {
        return index ? index->paragraphAround(source, location) : TextLines::paragraphRange(source, location);
    }

    // Styles one paragraph; answers the open-quote flag for the next.
    bool style(TextRange paragraph, bool openQuote)
    {
        // The order of the tests below is a priority, and the first that fits returns. Code comes
        // first, so a "> " or "[^1]" inside it stays as typed. Callouts come before quotes because
        // "> [!note]" fits both patterns. A definition right after a quote is taken as the quote's
        // lazy line before the note test is reached.
        const QStringView text = QStringView(source).sliced(paragraph.location, paragraph.length);
        const QStringView trimmed = trimmingLineBreaks(text);
        const qsizetype at = paragraph.location;
        const bool editor = profile == Profile::markdownEditor;

        // A blank paragraph gets no attributes and closes an open quote.
        if (BookParagraphs::isBlank(text))
            return false;

        if (storage.has(Key::varneBlockBackground, at)) {
            // Only the block's own fences hide: its first line, and a last line that can close
            // it. A line such as "```Q" inside the block is code the writer typed.
            const bool first = at == 0 || !storage.has(Key::varneBlockBackground, at - 1);
            const bool last = paragraph.end() >= source.size() || !storage.has(Key::varneBlockBackground, paragraph.end());
            if (isBlockFence(trimmed, false) && (first || (last && isBlockFence(trimmed, true))))
                storage.addAttribute(Key::varneHiddenMarker, true, {at, trimmed.size()});
            return false;
        }

        // The kind is read from the storage, not from the text. A line that has it but fits
        // neither pattern below falls through to the later tests.
        if (const std::optional<QString> kind = storage.string(Key::varneCalloutKind, at)) {
            if (const auto marker = calloutMarker().firstMatch(trimmed)) {
                const QString shown = title(*kind);
                const auto [barIndent, textIndent] = calloutIndents(shown);
                quoteStyle(paragraph, textIndent, barIndent, accent);
                const qsizetype markerLength = marker->range.end();
                hideMarker({at, markerLength}, markerLength == trimmed.size());
                storage.addAttribute(Key::varneCalloutGlyph, shown,
                                     {glyphPosition(at, markerLength, trimmed.size()), 1});
                raiseReferences(at, trimmed);
                // The answer is false although the callout may go on: its later lines are known by
                // their own kind attribute, not by the open-quote flag.
                return false;
            }
            if (const auto marker = quoteMarker().firstMatch(trimmed)) {
                // The indents are measured from the same title as on the marker line, so the body
                // lines up with the first line.
                const auto [barIndent, textIndent] = calloutIndents(title(*kind));
                quoteStyle(paragraph, textIndent, barIndent, accent);
                const qsizetype markerLength = marker->range.end();
                // The quote pattern takes one space after ">", so ">   " leaves two spaces behind
                // the marker. Comparing lengths would miss that such a line is empty.
                hideMarker({at, markerLength}, onlySpacesAndTabs(trimmed.sliced(markerLength)));
                raiseReferences(at, trimmed);
                return false;
            }
        }

        // The presence of the attribute says the line is a task, and its value says whether it is
        // ticked. Both are needed, since an open task has the attribute too.
        if (storage.has(Key::varneTaskChecked, at)) {
            if (const auto marker = TaskMarker::pattern().firstMatch(trimmed)) {
                const bool checked = storage.boolean(Key::varneTaskChecked, at).value_or(false);
                const double indent = listIndent(depth(marker->captured(trimmed, 1)));
                // Starting from the stored style keeps the settings that are not assigned here,
                // such as spacing.
                ParagraphStyle paragraphStyle = styled(at);
                paragraphStyle.firstLineHeadIndent = indent;
                paragraphStyle.headIndent = indent;
                setStyle(paragraphStyle, paragraph);
                const qsizetype markerLength = marker->range.end();
                hideMarker({at, markerLength}, markerLength == trimmed.size());
                storage.addAttribute(Key::varneListGlyph, checked ? QStringLiteral("☑") : QStringLiteral("☐"),
                                     {glyphPosition(at, markerLength, trimmed.size()), 1});
                raiseReferences(at, trimmed);
                return false;
            }
        }

        if (const auto marker = quoteMarker().firstMatch(trimmed);
            marker && (!editor || storage.has(Key::varneQuoteBlock, at))) {
            quoteStyle(paragraph, quoteIndent(), quoteIndent(), bar);
            const qsizetype markerLength = marker->range.end();
            hideMarker({at, markerLength}, onlySpacesAndTabs(trimmed.sliced(markerLength)));
            raiseReferences(at, trimmed);
            // True opens the quote for the next paragraph, so in "> one" followed by "two" the
            // second line gets the bar as well. In the editor profile both lines need the quote
            // attribute too, while the other profiles go by the text alone.
            return true;
        }

        if (openQuote && !endsQuote(trimmed) && (!editor || storage.has(Key::varneQuoteBlock, at))) {
            // A lazy continuation line: styled like the quote, with nothing to hide.
            quoteStyle(paragraph, quoteIndent(), quoteIndent(), bar);
            raiseReferences(at, trimmed);
            return true;
        }

        if (!editor && BookParagraphs::isSceneBreak(trimmed)) {
            const TextRange line{at, trimmed.size()};
            storage.addAttribute(Key::varneHiddenMarker, true, line);
            // The rule is taken off the line so that it does not stay beside the scene break glyph
            // set next.
            storage.removeAttribute(Key::varneThematicRule, line);
            storage.addAttribute(Key::varneSceneBreakGlyph, quiet, line);
            // The anchor sits on the last character. Blank paragraphs have returned earlier, so
            // there is one.
            storage.addAttribute(Key::varneEmptyBlockAnchor, true, {line.end() - 1, 1});
            return false;
        }

        if (!editor && emptyHeading().contains(trimmed)) {
            const TextRange line{at, trimmed.size()};
            storage.addAttribute(Key::varneHiddenMarker, true, line);
            storage.addAttribute(Key::varneEmptyBlockAnchor, true, {line.end() - 1, 1});
            return false;
        }

        // (Only a definition at the line's start counts: the pattern is not run along a long line.)
        if (const auto marker = trimmed.startsWith(u"[^") ? definitionPattern().firstMatch(trimmed) : std::nullopt;
            marker && marker->range.location == 0) {
            // Both ways put the rule on the first note. Folded notes hide their whole line, shown
            // ones hide the marker alone.
            if (foldsNotes)
                foldedNote(paragraph, trimmed);
            else
                note(paragraph, trimmed, *marker);
            return false;
        }

        if (storage.has(Key::varneDefinitionDescription, at)) {
            if (const auto marker = definitionDescriptionMarker().firstMatch(trimmed)) {
                // Rounding keeps the indent a whole number: a size of 16 gives 28.8, so 29.
                const double indent = nearest(1.8 * size);
                ParagraphStyle paragraphStyle = styled(at);
                paragraphStyle.firstLineHeadIndent = indent;
                paragraphStyle.headIndent = indent;
                setStyle(paragraphStyle, paragraph);
                const qsizetype markerLength = marker->range.end();
                hideMarker({at, markerLength}, markerLength == trimmed.size());
                raiseReferences(at, trimmed);
                return false;
            }
        }

        if (const auto marker = listMarker().firstMatch(trimmed)) {
            const QStringView indentation = marker->captured(trimmed, 1);
            // The list attribute may begin at the marker or at the line's first character, so both
            // places are asked. They are the same place when there is no indentation.
            if (!editor || storage.has(Key::varneListItem, at + indentation.size())
                || storage.has(Key::varneListItem, at)) {
                const int level = depth(indentation);
                const double indent = listIndent(level);
                ParagraphStyle paragraphStyle = styled(at);
                paragraphStyle.firstLineHeadIndent = indent;
                paragraphStyle.headIndent = indent;
                setStyle(paragraphStyle, paragraph);
                const qsizetype markerLength = marker->range.end();
                hideMarker({at, markerLength}, markerLength == trimmed.size());
                // Ordered lists show the numbers of the source, never renumbered.
                QString shown = marker->captured(trimmed, 2).toString();
                // Bullets alternate by level: none or one space of indentation shows "•", two
                // spaces (level 1) "◦", four spaces or a tab (level 2) "•" again.
                if (shown == u"-" || shown == u"*" || shown == u"+")
                    shown = level % 2 == 0 ? QStringLiteral("•") : QStringLiteral("◦");
                storage.addAttribute(Key::varneListGlyph, shown, {glyphPosition(at, markerLength, trimmed.size()), 1});
                raiseReferences(at, trimmed);
                return false;
            }
        }

        // A line the parse puts inside a note (a lazy line after its definition, a later
        // paragraph) reads as the note, so the writer sees where the text goes.
        if (!foldsNotes && storage.has(Key::varneFootnoteBody, at)) {
            noteBody(paragraph);
            return false;
        }

        raiseReferences(at, trimmed);
        return false;
    }

    // Whether a paragraph starting at `location` continues an open block quote.
    bool quoteContinues(qsizetype location) const
    {
        // Walks back a paragraph at a time until one decides: a quote marker says yes, a blank
        // line or a line that ends quotes says no, and other lines pass the question on. For ">
        // a", "b", "c", asked at "c", it passes "b" and finds "> a". The limit of 60 steps bounds
        // the cost, and a longer run of lazy lines answers no.
        qsizetype p = location;
        for (int step = 0; step < 60; ++step) {
            if (p < 1)
                return false;
            const TextRange paragraph = paragraphAt(p - 1);
            const QStringView text = trimmingLineBreaks(QStringView(source).sliced(paragraph.location, paragraph.length));
            if (BookParagraphs::isBlank(text))
                return false;
            if (quoteMarker().firstMatch(text))
                return true;
            if (endsQuote(text))
                return false;
            p = paragraph.location;
        }
        return false;
    }

    static bool endsQuote(QStringView text)
    {
        // These lines begin a block of their own and so cannot continue a quote. The "#" needs no
        // space after it here, so a line that starts with "#tag" ends the quote too.
        return listMarker().firstMatch(text) || text.startsWith(u'#') || text.startsWith(u"```")
            || BookParagraphs::isSceneBreak(text);
    }

    ParagraphStyle styled(qsizetype at) const
    {
        return storage.paragraphStyle(at).value_or(ParagraphStyle{});
    }

    void setStyle(const ParagraphStyle &style, TextRange paragraph)
    {
        storage.addAttribute(AttributeKey::paragraphStyle, QVariant::fromValue(style), paragraph);
    }

    void hideMarker(TextRange range, bool empty)
    {
        storage.addAttribute(Key::varneHiddenMarker, true, range);
        // The length test keeps end() - 1 from pointing before an empty range. The anchor goes on
        // one character of a line that has nothing left to show.
        if (range.length > 0 && empty)
            storage.addAttribute(Key::varneEmptyBlockAnchor, true, {range.end() - 1, 1});
    }

    // The first character after a marker, or the marker's last when nothing follows it.
    static qsizetype glyphPosition(qsizetype at, qsizetype markerLength, qsizetype textLength)
    {
        // "- milk" has a marker of 2 characters, so the glyph sits on the "m" at at + 2. "- "
        // alone has nothing after it, so the glyph sits on the space at at + 1. staleOutside()
        // reads the glyph back from this same place.
        return textLength == markerLength ? at + markerLength - 1 : at + markerLength;
    }

    // A size of 16 gives 24 + 16 = 40.
    double quoteIndent() const { return nearest(1.5 * size) + 16; }
    // The step is rounded before it is multiplied, so the levels are evenly spaced: a size of 16
    // gives 35, 57 and 79 for levels 0 to 2.
    double listIndent(int level) const { return nearest(2.2 * size) + level * nearest(1.4 * size); }

    // The bar indent, and the text indent that clears the title drawn in the margin.
    std::pair<double, double> calloutIndents(const QString &shown) const
    {
        // The width is right only if the title is drawn in this same font. With a size of 16 the
        // font is 12 points and the bar indent 40, so a title 50 wide puts the text at 40 + 50 +
        // 8.8 = 98.8.
        const QFont titleFont = PlatformFonts::systemFont(nearest(0.78 * size), QFont::DemiBold);
        const double barIndent = quoteIndent();
        const double width = QFontMetricsF(titleFont).horizontalAdvance(shown);
        return {barIndent, std::max(barIndent, barIndent + width + 0.55 * size)};
    }

    void quoteStyle(TextRange paragraph, double textIndent, double barIndent, const QColor &barColour)
    {
        ParagraphStyle paragraphStyle = styled(paragraph.location);
        paragraphStyle.firstLineHeadIndent = textIndent;
        paragraphStyle.headIndent = textIndent;
        // A tail indent left from an earlier style is cleared, while the other settings of the
        // stored style stay.
        paragraphStyle.tailIndent = 0;
        setStyle(paragraphStyle, paragraph);
        storage.addAttribute(Key::varneQuoteBar, barColour, paragraph);
        storage.addAttribute(Key::varneQuoteBarIndent, barIndent, paragraph);
        if (profile == Profile::manuscript)
            storage.addAttribute(AttributeKey::foregroundColor, ink, paragraph);
    }

    // Footnotes ------------------------------------------------------------------------------

    // Which definition lines the pass styles as notes (not code, not a quote's lazy line), and of
    // those the first in the whole text: it carries the rule, whichever part of the text a run
    // restyles.
    // Only the first note and, when notes fold, their count are drawn from the whole list: the
    // list itself is gathered only when they, or a check of what is drawn outside, need it.
    void locateNotes()
    {
        // The count needs the whole list, so folding gathers it at once. Without folding, the loop
        // below stops at the first note.
        if (foldsNotes) {
            const qsizetype count = allNoteLocations().size();
            summary = count == 1 ? QStringLiteral("1 note") : QString::number(count) + QStringLiteral(" notes");
        }
        for (const Regex::Match &definition : notes->definitions) {
            if (isNote(definition.range.location)) {
                firstNote = definition.range.location;
                break;
            }
        }
    }

    bool isNote(qsizetype at) const
    {
        // style() looks for a definition only at the start of a paragraph, so a match that begins
        // elsewhere would never be styled as a note.
        if (TextLines::paragraphRange(source, at).location != at)
            return false;
        if (storage.has(Key::varneBlockBackground, at))
            return false;
        // This must agree with the tests that style() makes before its note branch. If a lazy line
        // of a quote were taken as the first note, the rule would be missing from the note that is
        // really drawn first.
        return !((profile == Profile::manuscript || storage.has(Key::varneQuoteBlock, at)) && quoteContinues(at));
    }

    const QList<qsizetype> &allNoteLocations()
    {
        // The optional tells "not gathered yet" from "no notes", so the work is done once. The
        // list stays right during the run because style() does not write the attributes that
        // isNote() reads.
        if (!noteLocations) {
            noteLocations.emplace();
            for (const Regex::Match &definition : notes->definitions) {
                if (isNote(definition.range.location))
                    noteLocations->append(definition.range.location);
            }
        }
        return *noteLocations;
    }

    // An empty firstNote equals no position, so with no notes this is false.
    bool isFirstNote(qsizetype at) const { return firstNote == at; }

    QString firstNoteLabel() const
    {
        if (!firstNote)
            return {};
        // The label is part of the drawn record because the first note can change while the
        // numbers stay: swapping the definitions of two notes that are both referred to keeps
        // their numbers but moves the rule.
        const qsizetype at = *firstNote;
        const TextRange paragraph = TextLines::paragraphRange(source, at);
        const QStringView line = trimmingLineBreaks(QStringView(source).sliced(paragraph.location, paragraph.length));
        const auto marker = definitionPattern().firstMatch(line);
        return marker ? marker->captured(line, 1).toString() : QString();
    }

    QFont referenceFont() const { return fontAt(body, nearest(0.68 * size)); }
    QFont noteFont() const { return fontAt(body, nearest(0.82 * size)); }

    // The references of a paragraph that reach into the stretch this run styles: a long paragraph
    // styled part by part is read once in all, not once per part.
    void raiseReferences(qsizetype at, QStringView text)
    {
        // The scope is turned into offsets within the paragraph: for a paragraph at 100 and a
        // scope of {150, 20}, from is 50 and to is 70. A scope that covers the paragraph gives its
        // full length.
        const qsizetype from = std::clamp<qsizetype>(scope.location - at, 0, text.size());
        const qsizetype to = std::clamp<qsizetype>(scope.end() - at, from, text.size());
        // A reference holds no white space: the search starts after the last before the stretch,
        // where a search of the whole paragraph finds the same references.
        qsizetype start = from;
        for (const qsizetype lowest = std::max<qsizetype>(0, from - referenceReach);
             start > lowest && !endsReference(text[start - 1]);)
            --start;
        // The window goes on past the stretch so that a reference that begins inside it and ends
        // outside is matched whole.
        const TextRange window{start, std::min(text.size(), to + referenceReach) - start};
        if (!hasNoteOpener(text.sliced(window.location, window.length)))
            return;
        const QFont font = referenceFont();
        qsizetype previousEnd = -1;
        for (const Regex::Match &match : referencePattern().matches(text, window)) {
            // A reference outside the stretch is not drawn, but its end is kept, since the first
            // one inside may touch it and need the comma.
            if (match.range.end() <= from || match.range.location >= to) {
                previousEnd = match.range.end();
                continue;
            }
            const QString label = match.captured(text, 1).toString();
            QString shown = glyph(label, notes->numbering.value(label, 1));
            // «[^1][^2]» reads «1, 2».
            if (match.range.location == previousEnd)
                shown.prepend(QStringLiteral(",\u2009"));
            previousEnd = match.range.end();
            // The whole reference is hidden and its last character carries the glyph: "[^12]" at
            // 40 hides 40 to 44 and draws at 44. staleOutside() looks for the glyph on that
            // character.
            const TextRange whole{at + match.range.location, match.range.length};
            const TextRange last{whole.end() - 1, 1};
            storage.addAttribute(Key::varneHiddenMarker, true, whole);
            storage.addAttributes({{Key::varneFootnoteReferenceGlyph, shown},
                                   {Key::varneFootnoteLabel, label},
                                   {AttributeKey::font, font},
                                   {AttributeKey::foregroundColor, accent}},
                                  last);
        }
    }

    ParagraphStyle noteStyle(qsizetype at) const
    {
        const double indent = nearest(1.8 * size);
        ParagraphStyle paragraphStyle = styled(at);
        paragraphStyle.firstLineHeadIndent = indent;
        paragraphStyle.headIndent = indent;
        return paragraphStyle;
    }

    // A note's later line: its indent, font and colour, with nothing hidden.
    void noteBody(TextRange paragraph)
    {
        setStyle(noteStyle(paragraph.location), paragraph);
        storage.addAttributes({{AttributeKey::font, noteFont()}, {AttributeKey::foregroundColor, quiet}}, paragraph);
    }

    void note(TextRange paragraph, QStringView text, const Regex::Match &marker)
    {
        const qsizetype at = paragraph.location;
        const QString label = marker.captured(text, 1).toString();
        const QString shown = glyph(label, notes->numbering.value(label, 0));
        ParagraphStyle paragraphStyle = noteStyle(at);
        const bool first = isFirstNote(at);
        // The first note stands apart from the text above it: a size of 16 gives 25.6, so 26. The
        // rule set below goes on the paragraph's first character, where staleOutside() asks for
        // it.
        if (first)
            paragraphStyle.paragraphSpacingBefore = nearest(1.6 * size);
        setStyle(paragraphStyle, paragraph);
        storage.addAttributes({{AttributeKey::font, noteFont()}, {AttributeKey::foregroundColor, quiet}}, paragraph);
        if (first)
            storage.addAttribute(Key::varneFootnoteRule, quiet, {at, 1});
        // The marker's range counts from the start of the paragraph, so at is added wherever it is
        // used on the storage.
        const qsizetype markerLength = marker.range.end();
        hideMarker({at, markerLength}, markerLength == text.size());
        storage.addAttributes({{Key::varneListGlyph, shown}, {Key::varneFootnoteNoteLabel, label}},
                              {glyphPosition(at, markerLength, text.size()), 1});
    }

    void foldedNote(TextRange paragraph, QStringView text)
    {
        const qsizetype at = paragraph.location;
        const bool first = isFirstNote(at);
        ParagraphStyle paragraphStyle = styled(at);
        paragraphStyle.firstLineHeadIndent = 0;
        paragraphStyle.headIndent = 0;
        // Spacing is cleared along with the indents, because any left over would add up to a gap
        // below the text when many notes fold.
        paragraphStyle.lineSpacing = 0;
        paragraphStyle.paragraphSpacing = 0;
        QFont font;
        if (first) {
            font = noteFont();
            paragraphStyle.paragraphSpacingBefore = nearest(1.6 * size);
        } else {
            // Every other note shrinks to a line one point high.
            font = fontAt(body, 1);
            paragraphStyle.paragraphSpacingBefore = 0;
            paragraphStyle.minimumLineHeight = 1;
            paragraphStyle.maximumLineHeight = 1;
        }
        setStyle(paragraphStyle, paragraph);
        storage.addAttributes({{AttributeKey::font, font}, {AttributeKey::foregroundColor, quiet}}, paragraph);
        if (first)
            storage.addAttribute(Key::varneFootnoteRule, quiet, {at, 1});
        // An empty line has no last character, and end() - 1 would point at the paragraph before
        // it.
        if (text.isEmpty())
            return;
        const TextRange whole{at, text.size()};
        const TextRange last{whole.end() - 1, 1};
        storage.addAttribute(Key::varneHiddenMarker, true, whole);
        storage.addAttribute(Key::varneEmptyBlockAnchor, true, last);
        if (first)
            storage.addAttributes({{Key::varneNotesSummary, summary}, {Key::varneFootnoteLabel, QString()}}, last);
    }

    // Whether footnote numbers or the notes' rule drawn outside `visited` disagree with the text:
    // numbers are counted over the whole text, so an edit can change them anywhere.
    bool staleOutside(TextRange visited)
    {
        // Rebuilds what raiseReferences(), note() and foldedNote() would draw and compares it with
        // the storage, so a change to the glyphs or their places there has to be made here as
        // well. One difference is enough, since the answer leads to a restyle of the whole text.
        const auto outside = [&](qsizetype location) { return !visited.contains(location); };
        const QStringView text = source;
        for (const Regex::Match &match : notes->references) {
            if (!outside(match.range.location))
                continue;
            const qsizetype last = match.range.end() - 1;
            const std::optional<QString> drawn = storage.string(Key::varneFootnoteReferenceGlyph, last);
            if (!drawn)
                continue; // not raised there (code, a definition's marker)
            const QString label = match.captured(text, 1).toString();
            if (storage.string(Key::varneFootnoteLabel, last) != label)
                return true;
            const QString expected = glyph(label, notes->numbering.value(label, 1));
            // The comma depends on whether another reference stands directly before this one. That
            // is not worked out again here, so the glyph is accepted with or without it.
            if (*drawn != expected && *drawn != QStringLiteral(",\u2009") + expected)
                return true;
        }
        for (const qsizetype at : allNoteLocations()) {
            if (!outside(at))
                continue;
            const TextRange paragraph = TextLines::paragraphRange(source, at);
            const QStringView line = trimmingLineBreaks(text.sliced(paragraph.location, paragraph.length));
            const bool first = isFirstNote(at);
            if (foldsNotes) {
                // A note line that is not hidden has not been drawn as folded, so there is nothing
                // to compare.
                if (line.isEmpty() || !storage.has(Key::varneHiddenMarker, at))
                    continue;
                const std::optional<QString> drawn = storage.string(Key::varneNotesSummary, at + line.size() - 1);
                // Notes after the first expect no summary, so a summary left on a note that used
                // to be first is found as a difference.
                const std::optional<QString> expected = first ? std::optional<QString>(summary) : std::nullopt;
                if (storage.has(Key::varneFootnoteRule, at) != first || drawn != expected)
                    return true;
                continue;
            }
            const auto marker = definitionPattern().firstMatch(line);
            if (!marker)
                continue;
            const qsizetype position = glyphPosition(at, marker->range.end(), line.size());
            const std::optional<QString> label = storage.string(Key::varneFootnoteNoteLabel, position);
            if (!label)
                continue; // not styled as a note
            const QString expectedLabel = marker->captured(line, 1).toString();
            if (*label != expectedLabel || storage.has(Key::varneFootnoteRule, at) != first
                || storage.string(Key::varneListGlyph, position) != glyph(expectedLabel, notes->numbering.value(expectedLabel, 0)))
                return true;
        }
        return false;
    }

    // How far before and after the styled stretch a reference crossing its ends is sought.
    static constexpr qsizetype referenceReach = 4096;
    // What a reference's label cannot hold (the pattern's \s).
    static bool endsReference(QChar c)
    {
        return c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' || c.category() == QChar::Separator_Space
            || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph;
    }

    AttributeStore &storage;
    const QString &source;
    // Set by run() before the first paragraph is styled; raiseReferences() reads it.
    TextRange scope;
    const QFont body;
    const QColor bar, accent, quiet, ink;
    const bool foldsNotes;
    const Profile profile;
    // The body font's size in points. Indents and note sizes are multiples of it, so they grow
    // with the text.
    const double size;
    // May be null. It belongs to the caller and outlives the run.
    NoteIndex *index = nullptr;
    Notes scanned;
    // Points at the index's notes or at scanned, whichever the constructor chose.
    const Notes *notes = nullptr;
    std::optional<QList<qsizetype>> noteLocations;
    std::optional<qsizetype> firstNote;
    // Stays empty unless notes fold.
    QString summary;
};

} // namespace

Result apply(AttributeStore &storage, const QString &source, TextRange scope, const QFont &body,
             const QColor &bar, const QColor &accent, const QColor &quiet, const QColor &ink,
             bool foldsNotes, Profile profile, NoteIndex *index)
{
    // Empty text returns before the index is touched, so its matches and drawn record stay as they
    // were.
    if (source.isEmpty())
        return {};
    // The index may be null. When given, it should go with this one storage from call to call,
    // because its drawn record describes the attributes there and decides whether the check
    // outside the scope is skipped.
    Pass pass(storage, source, body, bar, accent, quiet, ink, foldsNotes, profile, index);
    return pass.run(scope);
}

const Notes &NoteIndex::notesFor(const QString &text)
{
    // Comparing the data pointers first saves comparing the characters when both strings share
    // their storage. The reference returned is to the index's own list, which a later call changes
    // in place.
    if (m_valid && m_text.size() == text.size() && (m_text.constData() == text.constData() || m_text == text))
        return m_notes;
    std::optional<TextRange> changed;
    if (m_valid)
        changed = IncrementalHighlightScope::changedRange(m_text, text, m_edit);
    // The edit describes one step from the old text to the new. It is dropped once used, since it
    // would be wrong for the next change.
    m_edit.reset();
    // When the change is unknown or large, the whole text is read again.
    if (!changed || changed->length > IncrementalHighlightScope::largestLocalEdit * 16) {
        m_notes = scanNotes(text);
        ++m_wholeScans;
    } else {
        const qsizetype delta = text.size() - m_text.size();
        const TextRange newSpan = noteStretch(text, *changed);
        // The text on either side is equal, so both stretches start at the same place and differ
        // in length by delta. If the text grew from 100 to 103 characters and the new stretch is
        // {40, 12}, the old one is {40, 9}.
        const TextRange oldSpan{newSpan.location, newSpan.length - delta};
        m_lastRead = newSpan.length;
        const bool any = hasNoteOpener(QStringView(text).sliced(newSpan.location, newSpan.length));
        // The old stretch is asked too: deleting a reference leaves no mark in the new text, yet
        // the numbers after it change.
        const bool had = hasNoteOpener(QStringView(m_text).sliced(oldSpan.location, oldSpan.length));
        const QList<Regex::Match> definitions = any ? definitionPattern().matches(text, newSpan) : QList<Regex::Match>{};
        const QList<Regex::Match> references = any ? referencePattern().matches(text, newSpan) : QList<Regex::Match>{};
        // The numbering changes only when the labels of the touched lines do.
        const auto labels = [](const QList<Regex::Match> &matches, QStringView in) {
            QStringList out;
            for (const Regex::Match &m : matches)
                out.append(m.captured(in, 1).toString());
            return out;
        };
        bool relabelled = false;
        if (any || had) {
            const auto span = [](const QList<Regex::Match> &matches, TextRange range) {
                QList<Regex::Match> out;
                for (const Regex::Match &m : matches) {
                    if (m.range.location >= range.location && m.range.location < range.end())
                        out.append(m);
                }
                return out;
            };
            // This has to run before follow(), which overwrites the old matches, and while m_text
            // still holds the old text that their ranges point into.
            relabelled = labels(span(m_notes.definitions, oldSpan), m_text) != labels(definitions, text)
                         || labels(span(m_notes.references, oldSpan), m_text) != labels(references, text);
        }
        follow(m_notes.definitions, oldSpan, delta, definitions);
        follow(m_notes.references, oldSpan, delta, references);
        // Numbers depend on the order of the labels and not on their positions, so matches that
        // merely moved keep the numbering.
        if (relabelled)
            numberNotes(m_notes, text);
    }
    // The copy shares its storage with the caller's string until one of them is changed, which
    // lets paragraphAround() recognize the text by its pointer.
    m_text = text;
    m_valid = true;
    // The kept paragraph is a range in the old text and may be wrong in the new one.
    m_paragraph.reset();
    return m_notes;
}

TextRange NoteIndex::paragraphAround(const QString &text, qsizetype location)
{
    // Kept while the text is the one the notes were last gathered from (the same storage).
    const bool same = m_valid && m_text.constData() == text.constData() && m_text.size() == text.size();
    // Repeated questions about one long paragraph are answered without searching for its ends
    // again.
    if (same && m_paragraph && m_paragraph->contains(location))
        return *m_paragraph;
    const TextRange paragraph = TextLines::paragraphRange(text, location);
    if (same)
        m_paragraph = paragraph;
    return paragraph;
}

FootnoteNumbering footnoteNumbering(QStringView text)
{
    // A full scan with no index, for when the numbers alone are wanted.
    return scanNotes(text).numbering;
}

bool isEndnote(QStringView label)
{
    // "en" and at least one digit: "en1" and "en12" are endnotes, "en", "end" and "en1a" are
    // footnotes. The digits are 0 to 9 only.
    if (label.size() < 3 || !label.startsWith(u"en"))
        return false;
    for (QChar c : label.sliced(2)) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

QString glyph(QStringView label, int number)
{
    // Endnotes from 1 to 3999 are shown as small Roman numerals. Numbers outside that range go on
    // to the plain digits below.
    if (isEndnote(label) && number >= 1 && number <= 3999) {
        static constexpr std::pair<int, const char *> table[] = {
            {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
            {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}};
        QString numeral;
        // The values run from large to small with pairs such as "iv" in their places, so taking
        // the largest that fits is enough: 14 takes 10 and then 4, which gives "xiv".
        for (const auto &[value, letters] : table) {
            while (number >= value) {
                numeral += QLatin1StringView(letters);
                number -= value;
            }
        }
        return numeral;
    }
    // A label with no number may arrive as 0 and is shown as "1".
    return QString::number(std::max(number, 1));
}

} // namespace BlockTypography
