/*
 * Finds footnote references such as [^1] and definitions such as "[^1]: note" in a text, moves
 * between the two, and builds the edit that inserts a new pair. Almost everything rests on two
 * scans: definitions() locates the markers at line starts, and references() takes the remaining
 * bracketed labels by leaving those markers out. The text is scanned again on each call, so
 * offsets hold only for the exact text passed in. Nothing here changes the text:
 * insertOrNavigate() hands back either a caret move or an edit for the caller to apply.
 */
#include "VarneCore/Editing/FootnoteEditing.h"

#include "Platform/Regex.h"
#include "Platform/TextLines.h"
#include "Platform/TextTrim.h"

#include <algorithm>
#include <ostream>

namespace FootnoteEditing {

namespace {

// Matches only at a line start, with the label as group 1. The match also takes in blanks after
// the colon, so its end is where the note's own words begin.
const Regex &definitionPattern()
{
    static const Regex pattern = Regex::shared(uR"(^\[\^([^\]\s]+)\]:[ \t]*)", Regex::AnchorsMatchLines);
    return pattern;
}

// Also matches the bracketed part of a definition marker, so callers have to filter those out.
// Labels exclude white space, which keeps a match within one line.
const Regex &referencePattern()
{
    static const Regex pattern = Regex::shared(uR"(\[\^([^\]\s]+)\])");
    return pattern;
}

// A label that reads as a base-10 integer, kept as sign and magnitude so that no label can
// overflow the next one.
struct BigInteger {
    // Stays false for zero, so "-0" and "0" compare equal and successor() never has to count down
    // from zero.
    bool negative = false;
    QString magnitude; // ASCII digits, no leading zeros, "0" for zero

    // Accepts one optional sign and then ASCII digits only; an empty label, a lone sign or any
    // other character gives nullopt. "+007" reads as 7.
    static std::optional<BigInteger> read(QStringView label)
    {
        BigInteger number;
        if (!label.isEmpty() && (label.front() == u'+' || label.front() == u'-')) {
            number.negative = label.front() == u'-';
            label = label.sliced(1);
        }
        if (label.isEmpty())
            return std::nullopt;
        for (const QChar c : label) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        // Stops one digit short of the end, so "000" keeps a single "0" instead of becoming empty.
        qsizetype zeros = 0;
        while (zeros + 1 < label.size() && label[zeros] == u'0')
            ++zeros;
        number.magnitude = label.sliced(zeros).toString();
        if (number.magnitude == u"0")
            number.negative = false;
        return number;
    }

    // Without leading zeros the longer number is the larger one, and at equal length text order is
    // numeric order: "9" is below "10" by size, "19" below "20" by comparison.
    static int compareMagnitudes(const QString &a, const QString &b)
    {
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        return a.compare(b);
    }

    bool operator<(const BigInteger &other) const
    {
        if (negative != other.negative)
            return negative;
        const int order = compareMagnitudes(magnitude, other.magnitude);
        // Between two negatives the larger magnitude is the smaller number: -5 is below -3.
        return negative ? order > 0 : order < 0;
    }

    QString successor() const
    {
        QString digits = magnitude;
        if (!negative) {
            qsizetype i = digits.size() - 1;
            // Trailing nines turn to zeros and carry leftwards: 199 becomes 200, while 99 runs out
            // of digits and gets a leading 1 to make 100.
            while (i >= 0 && digits[i] == u'9')
                digits[i--] = u'0';
            if (i < 0)
                digits.prepend(u'1');
            else
                digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        // -n + 1 = -(n - 1), with n at least 1.
        qsizetype i = digits.size() - 1;
        // Borrows through trailing zeros: -10 becomes "09", then "-9" once the zero is stripped.
        // The loop has no lower bound check, so it needs a magnitude with a nonzero digit, which
        // read() ensures for negatives.
        while (digits[i] == u'0')
            digits[i--] = u'9';
        digits[i] = QChar(digits[i].unicode() - 1);
        qsizetype zeros = 0;
        while (zeros + 1 < digits.size() && digits[zeros] == u'0')
            ++zeros;
        digits.remove(0, zeros);
        // -1 steps to plain "0", without a sign.
        return digits == u"0" ? digits : u'-' + digits;
    }
};

// An empty range at the start of the note's words, to serve as a caret position. When a label is
// defined more than once, the first definition wins.
TextRange targetAtDefinition(const QList<Definition> &all, const QString &label)
{
    for (const Definition &definition : all) {
        if (definition.label == label)
            return TextRange{definition.textStart, 0};
    }
    return TextRange::notFoundRange();
}

// The caret position just after the first reference with this label, so going back from a
// definition leads there even if the jump began at a later reference.
TextRange targetAtReference(const QList<Reference> &all, const QString &label)
{
    for (const Reference &reference : all) {
        if (reference.label == label)
            return TextRange{reference.range.end(), 0};
    }
    return TextRange::notFoundRange();
}

std::optional<TextRange> found(TextRange range)
{
    if (range.isNotFound())
        return std::nullopt;
    return range;
}

} // namespace

// In text order, which references() depends on. For "[^12]: Note" the label is "12", the marker
// range is {0, 6} and textStart is 7, past the blank.
QList<Definition> definitions(QStringView text)
{
    QList<Definition> all;
    definitionPattern().enumerateMatches(text, std::nullopt, [&](const Regex::Match &match) {
        const TextRange label = match.group(1);
        // The marker runs through the colon: the bracketed label and ":".
        const qsizetype markerEnd = label.end() + 2;
        all.append(Definition{match.captured(text, 1).toString(),
                              TextRange{match.range.location, markerEnd - match.range.location},
                              match.range.end()});
        return true;
    });
    return all;
}

QList<Reference> references(QStringView text)
{
    const QList<Definition> defined = definitions(text);
    QList<Reference> all;
    qsizetype next = 0;
    // Both lists run in text order, so one index walks the definitions alongside the matches. A
    // match starting exactly where a marker starts is that marker and is skipped; a reference
    // inside a note's words is kept.
    referencePattern().enumerateMatches(text, std::nullopt, [&](const Regex::Match &match) {
        while (next < defined.size() && defined[next].markerRange.location < match.range.location)
            ++next;
        if (next < defined.size() && defined[next].markerRange.location == match.range.location)
            return true;
        all.append(Reference{match.captured(text, 1).toString(), match.range});
        return true;
    });
    return all;
}

// One more than the largest integer label among references and definitions, so a number used on
// only one side is not handed out again. Labels "2", "007" and "a" give "8"; with no integer
// labels the result is "1".
QString nextLabel(QStringView text)
{
    std::optional<BigInteger> largest;
    auto consider = [&](const QString &label) {
        const auto number = BigInteger::read(label);
        if (number && (!largest || *largest < *number))
            largest = number;
    };
    for (const Reference &reference : references(text))
        consider(reference.label);
    for (const Definition &definition : definitions(text))
        consider(definition.label);
    return largest ? largest->successor() : QStringLiteral("1");
}

EditorEdit insert(QStringView text, TextRange selection)
{
    const QString label = nextLabel(text);
    const QString lineBreak = text.contains(u"\r\n") ? QStringLiteral("\r\n") : QStringLiteral("\n");
    // The reference goes after the selection, which stays in place, and the position is clamped to
    // the text.
    const qsizetype at = std::clamp<qsizetype>(selection.location + std::max<qsizetype>(0, selection.length), 0,
                                               text.size());
    const QString reference = QStringLiteral("[^") + label + u']';
    const QString after = text.sliced(at).toString();
    // The ending is judged with the reference already in place, because an insertion at the very
    // end changes what the last line is.
    const QString withReference = text.first(at).toString() + reference + after;

    // The document's last line, ignoring white space at its ends: is it already a definition?
    const QStringView trimmed = trimmedView(withReference, TrimSet::whitespaceAndNewlines);
    qsizetype lastBreak = -1;
    for (qsizetype i = trimmed.size() - 1; i >= 0; --i) {
        if (trimmed[i] == u'\n' || trimmed[i] == u'\r') {
            lastBreak = i;
            break;
        }
    }
    const QStringView lastLine = trimmed.sliced(lastBreak + 1);
    QString separator;
    // A new definition goes directly below an existing one, but is set off from other text by a
    // blank line. Only the breaks still missing are added.
    if (definitionPattern().firstMatch(lastLine)) {
        if (!withReference.endsWith(lineBreak))
            separator = lineBreak;
    } else if (!withReference.endsWith(lineBreak + lineBreak)) {
        separator = withReference.endsWith(lineBreak) ? lineBreak : lineBreak + lineBreak;
    }

    // One replacement from the insertion point to the end of the text carries both the reference
    // and the definition, with the caret left after "]: ". For "Hi" with the caret at 2, the
    // replacement is "[^1]", two breaks and "[^1]: ", 12 characters, so the caret lands at 14.
    const QString replacement = reference + after + separator + QStringLiteral("[^") + label + QStringLiteral("]: ");
    return EditorEdit{TextRange{at, text.size() - at}, replacement, TextRange{at + replacement.size(), 0}};
}

std::optional<TextRange> target(QStringView text, qsizetype caret)
{
    if (caret < 0 || caret > text.size())
        return std::nullopt;
    const QList<Reference> allReferences = references(text);
    for (const Reference &reference : allReferences) {
        // Both edges count, so a caret just behind the closing bracket still belongs to the
        // reference; between two adjacent references the first wins. A reference without a
        // definition ends the search with no target.
        if (reference.range.location <= caret && caret <= reference.range.end())
            return found(targetAtDefinition(definitions(text), reference.label));
    }
    if (text.isEmpty())
        return std::nullopt;
    // A caret at the end of the text has no character of its own, so the line of the last
    // character is used.
    const TextRange line = TextLines::lineRange(text, std::min(caret, text.size() - 1));
    for (const Definition &definition : definitions(text)) {
        if (line.contains(definition.markerRange.location))
            return found(targetAtReference(allReferences, definition.label));
    }
    return std::nullopt;
}

Action insertOrNavigate(QStringView text, TextRange selection)
{
    // Only a bare caret navigates; a selection always leads to an insertion, as does a caret
    // without a target.
    if (selection.length == 0) {
        if (const auto destination = target(text, selection.location))
            return Action::makeMove(*destination);
    }
    return Action::makeEdit(insert(text, selection));
}

// Unlike target(), a definition answers only on its marker, not anywhere on its line.
std::optional<TextRange> clickTarget(QStringView text, qsizetype location)
{
    if (location < 0 || location > text.size())
        return std::nullopt;
    const QList<Reference> allReferences = references(text);
    const QList<Definition> allDefinitions = definitions(text);
    for (const Reference &reference : allReferences) {
        if (reference.range.contains(location))
            return found(targetAtDefinition(allDefinitions, reference.label));
    }
    for (const Definition &definition : allDefinitions) {
        if (definition.markerRange.contains(location))
            return found(targetAtReference(allReferences, definition.label));
    }
    return std::nullopt;
}

std::optional<Reference> reference(qsizetype location, QStringView text)
{
    if (location < 0 || location >= text.size())
        return std::nullopt;
    // Searching one line is enough because no label spans a line break. Match offsets are relative
    // to that line and are shifted back to the whole text.
    const TextRange lineRange = TextLines::lineRange(text, location);
    const QStringView line = text.sliced(lineRange.location, lineRange.length);
    const auto definition = definitionPattern().firstMatch(line);
    std::optional<Reference> answer;
    referencePattern().enumerateMatches(line, std::nullopt, [&](const Regex::Match &match) {
        const TextRange range{lineRange.location + match.range.location, match.range.length};
        if (!range.contains(location))
            return true;
        // The bracketed label that opens a definition is not a reference, so a location on it
        // gives no answer.
        if (!definition || definition->range.location != match.range.location)
            answer = Reference{match.captured(line, 1).toString(), range};
        return false;
    });
    return answer;
}

// The words of the first definition with this label, continuation lines included, joined by single
// spaces; nullopt if the label is undefined. "[^a]: One", then an indented "two", gives "One two".
std::optional<QString> words(QStringView label, QStringView text)
{
    const QList<Definition> all = definitions(text);
    const auto definition = std::find_if(all.cbegin(), all.cend(),
                                         [&](const Definition &d) { return d.label == label; });
    if (definition == all.cend())
        return std::nullopt;

    QStringList parts;
    auto collect = [&](QStringView line) {
        const QStringView words = trimmedView(line, TrimSet::whitespaceAndNewlines);
        if (!words.isEmpty())
            parts.append(words.toString());
    };
    TextRange line = TextLines::lineRange(text, definition->textStart);
    collect(text.sliced(definition->textStart, line.end() - definition->textStart));
    // The note continues through lines indented by four spaces or a tab and ends at the first
    // other line, an empty one included. Moving on relies on a line's range including its line
    // break, so that its end is the next line's start.
    while (line.end() < text.size()) {
        line = TextLines::lineRange(text, line.end());
        const QStringView content = text.sliced(line.location, line.length);
        if (!content.startsWith(u"    ") && !content.startsWith(u'\t'))
            break;
        collect(content);
    }
    return parts.join(u' ');
}

} // namespace FootnoteEditing

// Ranges print as location and length, not start and end: "[^1]" at offset 2 shows {2, 4}.
void PrintTo(const FootnoteEditing::Reference &reference, std::ostream *os)
{
    *os << "{label: \"" << reference.label.toStdString() << "\", range: {" << reference.range.location << ", "
        << reference.range.length << "}}";
}

void PrintTo(const FootnoteEditing::Definition &definition, std::ostream *os)
{
    *os << "{label: \"" << definition.label.toStdString() << "\", marker: {" << definition.markerRange.location
        << ", " << definition.markerRange.length << "}, textStart: " << definition.textStart << "}";
}

void PrintTo(const FootnoteEditing::Action &action, std::ostream *os)
{
    // Only the member that kind selects is printed.
    if (action.kind == FootnoteEditing::Action::Kind::move) {
        *os << "move({" << action.move.location << ", " << action.move.length << "})";
        return;
    }
    *os << "edit({" << action.edit.range.location << ", " << action.edit.range.length << "} -> \""
        << action.edit.replacement.toStdString() << "\", selection {" << action.edit.selection.location << ", "
        << action.edit.selection.length << "})";
}
