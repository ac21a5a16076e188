/*
 * Turns a raw line into a trimmed statement with a lower-cased twin, and cuts a matched keyword
 * off a statement; a count past the end leaves an empty string.
 */
#include "MermaidReading/MermaidStatements.h"

#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"

namespace MermaidStatements {

std::optional<Statement> read(const QString &raw)
{
    QString line = trimmed(raw);
    if (line.isEmpty() || line.startsWith(u"%%"))
        return std::nullopt;
    QString lower = TextCompare::lowercased(line);
    return Statement{std::move(line), std::move(lower)};
}

QString after(const QString &line, qsizetype count)
{
    return trimmed(QStringView(line).mid(count));
}

} // namespace MermaidStatements
