/*
 * Finds, checks and looks up named anchors at the ends of lines. One compiled pattern drives both
 * the scan in anchors() and the removal in stripAnchor(), so the two agree on what an anchor is.
 * Nothing is indexed: anchors are found again from the text passed in, so their ranges and line
 * numbers fit that text alone. A reference such as ^decision goes through resolve(), which takes
 * the name after the caret and hands it to blockText().
 */
#include "VarneCore/Markdown/VarneBlockAnchor.h"

#include "Platform/CharacterClass.h"
#include "Platform/Graphemes.h"
#include "Platform/Regex.h"
#include "Platform/TextCompare.h"
#include "Platform/TextLines.h"
#include "Platform/TextTrim.h"

#include <algorithm>
#include <ostream>

namespace VarneBlockAnchor {

namespace {

const Regex &anchorPattern()
{
    static const Regex regex = Regex::shared(pattern.toString(), Regex::AnchorsMatchLines);
    return regex;
}

// Start offsets of the lines, with every line break the platform knows (CR LF counts once).
QList<qsizetype> lineStarts(QStringView text)
{
    QList<qsizetype> starts = {0};
    qsizetype position = 0;
    while (position < text.size()) {
        const TextRange line = TextLines::lineRange(text, position);
        // A range that does not move past the position ends the loop, which would otherwise never
        // finish.
        if (line.end() <= position)
            break;
        starts.append(line.end());
        position = line.end();
    }
    return starts;
}

} // namespace

QString Refusal::errorDescription() const
{
    switch (kind) {
    case Kind::alreadyUsed:
        return QStringLiteral("This note already has a ^reference by that name, on line ") + QString::number(line + 1)
            + u'.';
    case Kind::empty:
        return QStringLiteral("A block reference needs a name.");
    case Kind::badCharacters:
        return QStringLiteral("Use letters, numbers, hyphens and underscores. No spaces.");
    case Kind::looksMachineMade:
        return QStringLiteral("That reads like a generated id. Give it a name you will recognise in a year, like "
                              "^decision or ^the-cost.");
    }
    return {};
}

QList<Anchor> anchors(QStringView text)
{
    QList<Anchor> result;
    const Regex &regex = anchorPattern();
    if (!regex.isValid())
        return result;
    const QList<qsizetype> starts = lineStarts(text);
    for (const Regex::Match &match : regex.matches(text)) {
        const TextRange group = match.group(1);
        if (group.isNotFound())
            continue;
        const auto after = std::upper_bound(starts.begin(), starts.end(), match.range.location);
        const qsizetype line = after == starts.begin() ? 0 : qsizetype(after - starts.begin()) - 1;
        result.append({text.sliced(group.location, group.length).toString(), line, match.range});
    }
    return result;
}

std::optional<Refusal> validate(QStringView proposed, QStringView text)
{
    const QStringView name = trimmedView(proposed);
    // Empty is tested first because the alphabet needs at least one character and would report an
    // empty name as badCharacters.
    if (name.isEmpty())
        return Refusal::empty();
    static const Regex alphabet = Regex::shared(u"^[\\p{L}0-9_-]+$");
    if (!alphabet.firstMatch(name))
        return Refusal::badCharacters();
    // Exactly six hex digits count as generated: a1b2c3 is refused here, a1b2c and a1b2c3-2 are
    // not.
    static const Regex hex = Regex::shared(u"^[0-9a-fA-F]{6}$");
    if (hex.firstMatch(name))
        return Refusal::looksMachineMade();
    for (const Anchor &anchor : anchors(text)) {
        // Case is ignored, so ^Decision blocks ^decision; the first such anchor in the text gives
        // the line.
        if (TextCompare::caseInsensitiveCompare(anchor.name, name) == 0)
            return Refusal::alreadyUsed(anchor.line);
    }
    return std::nullopt;
}

QString suggestedName(QStringView block, QStringView text)
{
    // The block's own anchor is removed first so that its name does not become one of the words.
    const QString lower = TextCompare::lowercased(stripAnchor(block));
    QStringList words;
    QString current;
    for (qsizetype i = 0; i < lower.size();) {
        const char32_t c = CharacterClass::codePointAt(lower, i);
        const qsizetype length = CharacterClass::utf16Length(c);
        if (CharacterClass::isAlphanumeric(c)) {
            current.append(QStringView(lower).sliced(i, length));
        } else if (!current.isEmpty()) {
            words.append(current);
            current.clear();
        }
        i += length;
    }
    if (!current.isEmpty())
        words.append(current);

    // Three words at most: "The cost, in euros" gives the-cost-in.
    QString base = words.mid(0, 3).join(u'-');
    if (base.isEmpty())
        base = QStringLiteral("note");
    // The cut falls between graphemes, so a character made of several code units is not split.
    base.truncate(Graphemes::offsetOfIndex(base, 40));

    if (!validate(base, text))
        return base;
    // The suffix also gets past a refusal for form: a1b2c3 is tried again as a1b2c3-2, which is no
    // longer six hex digits.
    for (int number = 2; number <= 100; ++number) {
        const QString candidate = base + u'-' + QString::number(number);
        if (!validate(candidate, text))
            return candidate;
    }
    return base + QStringLiteral("-100");
}

std::optional<QString> blockText(QStringView name, QStringView text)
{
    const QList<Anchor> all = anchors(text);
    const auto anchor = std::find_if(all.begin(), all.end(), [&](const Anchor &a) { return a.name == name; });
    if (anchor == all.end())
        return std::nullopt;
    const QList<QStringView> lines = text.split(u'\n');
    if (anchor->line >= lines.size())
        return std::nullopt;
    // A CR LF line's "\r" belongs to its line break, not to its text.
    const auto isBlank = [](QStringView line) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        return trimmedView(line).isEmpty();
    };
    // The block runs from just below the nearest blank line above, or from the start of the text,
    // to the anchor's line: "a", "", "b", "c ^x" gives "b" and "c".
    qsizetype first = anchor->line;
    while (first > 0 && !isBlank(lines[first - 1]))
        --first;
    QStringList block;
    for (qsizetype i = first; i <= anchor->line; ++i)
        block.append(lines[i].toString());
    return trimmed(stripAnchor(block.join(u'\n')), TrimSet::whitespaceAndNewlines);
}

std::optional<QString> name(QStringView anchor)
{
    const QStringView text = trimmedView(anchor);
    if (!text.startsWith(u'^') || text.size() < 2)
        return std::nullopt;
    return text.sliced(1).toString();
}

// Only the caret is tested, so "^" alone is a reference here although name() gives none for it.
bool isBlockReference(QStringView text) { return trimmedView(text).startsWith(u'^'); }

std::optional<QString> resolve(QStringView anchor, QStringView text)
{
    const auto anchorName = name(anchor);
    if (!anchorName)
        return std::nullopt;
    return blockText(*anchorName, text);
}

// Removes the anchor from each line that ends in one; the line breaks stay, as the pattern matches
// only blanks, caret and name.
QString stripAnchor(QStringView text)
{
    const Regex &regex = anchorPattern();
    if (!regex.isValid())
        return text.toString();
    return regex.replacingMatches(text, u"");
}

} // namespace VarneBlockAnchor

void PrintTo(const VarneBlockAnchor::Anchor &anchor, std::ostream *os)
{
    *os << "{" << anchor.name.toStdString() << ", line " << anchor.line << ", {" << anchor.range.location << ", "
        << anchor.range.length << "}}";
}

void PrintTo(const VarneBlockAnchor::Refusal &refusal, std::ostream *os)
{
    *os << refusal.errorDescription().toStdString();
}
