/*
 * Turns a marked search snippet into one line of text and a list of ranges to emphasise. flatten()
 * runs first, with the markers still in place; attributed() then cuts the markers out while
 * building the text, so its ranges count UTF-16 units of the finished text and not of the input.
 */
#include "VarneNotes/Search/SnippetMarkup.h"

#include "Platform/CharacterClass.h"
#include "VarneNotes/Search/SearchCharacters.h"

#include <ostream>

namespace SnippetMarkup {

QString flatten(QStringView snippet)
{
    QString out;
    out.reserve(snippet.size());
    bool pendingSpace = false;
    SearchCharacters::forEach(snippet, [&](QStringView character, qsizetype) {
        if (CharacterClass::isWhitespace(CharacterClass::codePointAt(character, 0))) {
            // White space only sets a flag; the space is written when the next other character
            // arrives, so a trailing run adds nothing. The flag stays false while the output is
            // empty, which drops a leading run.
            pendingSpace = !out.isEmpty();
            return;
        }
        if (pendingSpace)
            out += u' ';
        pendingSpace = false;
        out += character;
    });
    return out;
}

Attributed attributed(QStringView snippet, double)
{
    const QString flat = flatten(snippet);
    Attributed result;
    result.text.reserve(flat.size());
    QStringView rest(flat);
    while (!rest.isEmpty()) {
        const qsizetype start = rest.indexOf(open);
        // A stray closing marker is dropped: no marker reaches the text.
        auto appendPlain = [&](QStringView plain) {
            for (QChar c : plain) {
                if (c != close)
                    result.text += c;
            }
        };
        if (start < 0) {
            appendPlain(rest);
            break;
        }
        appendPlain(rest.first(start));
        rest = rest.sliced(start + 1);
        const qsizetype end = rest.indexOf(close);
        const QStringView marked = end < 0 ? rest : rest.first(end);
        if (!marked.isEmpty()) {
            // The run starts at the text's present length, so it has to be made before the marked
            // text is appended. Two marked runs of one character each, with nothing between them,
            // merge into {0, 2}.
            TextRange run{result.text.size(), marked.size()};
            // Neighbouring runs with the same attribute are one run.
            if (!result.stronglyEmphasized.isEmpty() && result.stronglyEmphasized.last().end() == run.location)
                result.stronglyEmphasized.last().length += run.length;
            else
                result.stronglyEmphasized.append(run);
            result.text += marked;
        }
        rest = end < 0 ? QStringView() : rest.sliced(end + 1);
    }
    return result;
}

} // namespace SnippetMarkup

void PrintTo(const SnippetMarkup::Attributed &snippet, std::ostream *os)
{
    *os << '"' << snippet.text.toStdString() << "\" emphasised:";
    for (const TextRange &run : snippet.stronglyEmphasized)
        *os << " {" << run.location << ", " << run.length << '}';
}
