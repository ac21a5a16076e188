/*
 * Replaces a renamed note's title in the wiki links of other files, and separately works out which
 * vanished files reappeared under another path. rewriteLinks() first reads and rewrites every file
 * in memory, then writes those whose text changed and that are still as they were read. Notes go
 * through rewrittenText(). Boards go through rewrittenBoard(), which decodes each JSON string,
 * hands it to rewrittenText() and escapes the result. RenameDetection shares no state with the
 * rewriting and touches no file contents.
 */
#include "VarneNotes/Vault/VarneLinkRefactorer.h"

#include "Platform/Files.h"
#include "Platform/Regex.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"
#include "Platform/Paths.h"
#include "VarneCore/Markdown/MarkdownNode.h"
#include "VarneCore/Markdown/VarneMarkdown.h"
#include "VarneNotes/Vault/VarneURL.h"

#include <algorithm>

namespace {
// Notes are read whole; a note larger than this is not one the program wrote.
constexpr qint64 maxNoteBytes = 64 * 1024 * 1024;

// A failed read becomes an empty optional, so that rewriteLinks() can compare two readings
// directly: a file that can no longer be read differs from its first reading.
std::optional<QByteArray> readBytes(const QString &path)
{
    auto bytes = Files::readRegularFile(path, maxNoteBytes);
    if (!bytes)
        return std::nullopt;
    return *bytes;
}
} // namespace

namespace VarneLinkRefactorer {
QString rewrittenText(const QString &text, const QString &oldTitle, const QString &newTitle)
{
    // A link may spell the title composed or decomposed, as the file name may be.
    const QString composed = oldTitle.normalized(QString::NormalizationForm_C);
    // An accented letter can be one code point or a base letter plus a combining mark, and the two
    // do not match each other as plain text. The second spelling joins the pattern only where it
    // differs.
    const QString decomposed = oldTitle.normalized(QString::NormalizationForm_D);
    QString spellings = Regex::escapedPattern(composed);
    if (decomposed != composed)
        spellings = u"(?:"_qs + spellings + u'|' + Regex::escapedPattern(decomposed) + u')';
    // The lookahead leaves "]", "|" or "#" outside the match, so "[[Old|alias]]" matches only
    // "[[Old" and keeps its alias. It also keeps "[[Older]]" from matching "Old". Spaces around
    // the title belong to the match and are dropped: "[[ Old #Part]]" becomes "[[New#Part]]".
    const auto pattern = Regex::compile(u"\\[\\[\\s*"_qs + spellings + u"\\s*(?=[\\]|#])"_qs,
                                        Regex::CaseInsensitive);
    if (!pattern)
        return text;
    QList<TextRange> links;
    pattern->enumerateMatches(text, std::nullopt, [&](const Regex::Match &match) {
        links.append(match.range);
        return true;
    });
    // Returning here spares a text without such links the Markdown parse.
    if (links.isEmpty())
        return text;
    // Code spans and code blocks hold text, not links.
    QList<TextRange> code;
    VarneMarkdown::parse(text).forEachNode([&](const MarkdownNode &node) {
        if (node.is(MarkdownNode::Type::code) || node.is(MarkdownNode::Type::codeBlock))
            code.append(node.range);
    });
    // The walk below moves through links and code ranges side by side and never goes back, so both
    // must be ordered by position.
    std::sort(code.begin(), code.end(), [](const TextRange &a, const TextRange &b) { return a.location < b.location; });
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    qsizetype nextCode = 0;
    qsizetype codeReach = 0; // the furthest end of the code ranges begun so far
    for (const TextRange &link : links) {
        // Taking the maximum keeps an enclosing range in force after a nested one: with code at
        // 0–50 and 10–20 the reach stays 50, and a link at 30 is still inside code.
        while (nextCode < code.size() && code[nextCode].location <= link.location)
            codeReach = std::max(codeReach, code[nextCode++].end());
        // A skipped link does not move `copied`, so its text goes out unchanged with the next
        // stretch.
        if (link.location < codeReach)
            continue;
        result += QStringView(text).sliced(copied, link.location - copied);
        result += u"[["_qs + newTitle;
        copied = link.end();
    }
    result += QStringView(text).sliced(copied);
    return result;
}

namespace {

// The string literals of a JSON text, each decoded: where it stands (quotes included) and its
// text; none for a text that is not well formed in its strings.
struct Literal {
    TextRange range;
    QString text;
};

std::optional<QList<Literal>> jsonLiterals(QStringView json)
{
    QList<Literal> literals;
    // Outside a string, a quote in JSON can only open one, so finding the literals needs no
    // parsing of objects or arrays. Keys are returned along with values.
    for (qsizetype i = 0; i < json.size(); ++i) {
        if (json[i] != u'"')
            continue;
        Literal literal{{i, 0}, {}};
        qsizetype j = i + 1;
        for (;; ++j) {
            if (j >= json.size())
                return std::nullopt;
            const QChar c = json[j];
            if (c == u'"')
                break;
            if (c != u'\\') {
                literal.text += c;
                continue;
            }
            if (++j >= json.size())
                return std::nullopt;
            switch (json[j].unicode()) {
            case u'"': literal.text += u'"'; break;
            case u'\\': literal.text += u'\\'; break;
            case u'/': literal.text += u'/'; break;
            case u'b': literal.text += u'\b'; break;
            case u'f': literal.text += u'\f'; break;
            case u'n': literal.text += u'\n'; break;
            case u'r': literal.text += u'\r'; break;
            case u't': literal.text += u'\t'; break;
            case u'u': {
                bool ok = false;
                // The four digits stand at j + 1 to j + 4, and all must lie within the text.
                const uint unit = j + 4 < json.size() ? json.sliced(j + 1, 4).toUInt(&ok, 16) : 0;
                if (!ok)
                    return std::nullopt;
                // A character beyond the basic plane is written as two escapes. Each adds its own
                // UTF-16 unit, and the two form the surrogate pair in the result.
                literal.text += QChar(char16_t(unit));
                // Stops on the last digit, as the loop's own increment moves past it.
                j += 4;
                break;
            }
            default: return std::nullopt;
            }
        }
        // Here j is at the closing quote: a literal "a" opening at 0 has j at 2 and length 3.
        literal.range.length = j + 1 - i;
        literals.append(std::move(literal));
        i = j;
    }
    return literals;
}

// A JSON string literal of the text: quotes, backslashes and control characters escaped.
QString jsonLiteral(QStringView text)
{
    QString out = u"\""_qs;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"': out += u"\\\""_qs; break;
        case u'\\': out += u"\\\\"_qs; break;
        case u'\n': out += u"\\n"_qs; break;
        case u'\r': out += u"\\r"_qs; break;
        case u'\t': out += u"\\t"_qs; break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
            else
                out += c;
        }
    }
    return out + u'"';
}

} // namespace

QString rewrittenBoard(const QString &json, const QString &oldTitle, const QString &newTitle)
{
    // A text whose strings cannot be decoded is returned untouched.
    const std::optional<QList<Literal>> literals = jsonLiterals(json);
    if (!literals)
        return json;
    // Only the strings whose text changes are written again; the rest stays byte for byte.
    QString result;
    qsizetype copied = 0;
    for (const Literal &literal : *literals) {
        const QString rewritten = rewrittenText(literal.text, oldTitle, newTitle);
        // Compared in decoded form, so a string that merely uses other escapes than jsonLiteral()
        // would is not rewritten.
        if (rewritten == literal.text)
            continue;
        result += QStringView(json).sliced(copied, literal.range.location - copied);
        result += jsonLiteral(rewritten);
        copied = literal.range.end();
    }
    // A replaced literal ends at 2 or later because of its quotes, so 0 means that none was
    // replaced.
    if (copied == 0)
        return json;
    result += QStringView(json).sliced(copied);
    return result;
}

std::expected<Outcome, TextFileError> rewriteLinks(const QString &oldTitle, const QString &newTitle,
                                                   const QStringList &paths, const Writer &write,
                                                   const Vault::DownloadStatusProvider &status)
{
    const Writer writer = write ? write : [](const QString &text, const QString &path) {
        return TextFileEncoding::writeKeepingEncoding(text, path);
    };
    // Every file is read before any is written; each is compared with its reading just before
    // it is replaced, so a save made meanwhile (even one the rewrite's own writes set off)
    // is kept.
    struct Planned {
        QString path;
        // Empty for a file that is not on the disk, cannot be read or cannot be decoded. The
        // second loop lists these as unreachable.
        std::optional<QByteArray> bytes;
        QString before, after;
    };
    QList<Planned> planned;
    for (const QString &path : paths) {
        Planned plan{path, std::nullopt, {}, {}};
        // Asked before reading, so that a file not yet downloaded is not opened.
        if (Vault::isReadableWithoutWaiting(path, status)) {
            plan.bytes = readBytes(path);
            const auto decoded = plan.bytes ? TextFileEncoding::decode(*plan.bytes) : std::nullopt;
            if (decoded) {
                plan.before = decoded->text;
                plan.after = TextCompare::lowercased(Paths::pathExtension(path)) == u"canvas" ? rewrittenBoard(decoded->text, oldTitle, newTitle)
                                                            : rewrittenText(decoded->text, oldTitle, newTitle);
            } else {
                plan.bytes.reset();
            }
        }
        planned.append(plan);
    }
    Outcome outcome;
    for (const Planned &plan : planned) {
        // The second reading comes right before the write and compares raw bytes, not decoded
        // text. A file that changed meanwhile is listed only if the rewrite had something to
        // change in it.
        if (!plan.bytes || readBytes(plan.path) != plan.bytes) {
            if (!plan.bytes || plan.after != plan.before)
                outcome.unreachable.append(plan.path);
            continue;
        }
        if (plan.after == plan.before)
            continue;
        // Files written earlier in the loop keep their new text, and the caller receives only the
        // error, without the outcome so far.
        if (auto written = writer(plan.after, plan.path); !written)
            return std::unexpected(written.error());
        outcome.previousContents.insert(plan.path, plan.before);
    }
    return outcome;
}

QStringList evictedNotes(const QStringList &paths, const Vault::DownloadStatusProvider &status)
{
    QStringList evicted;
    for (const QString &path : paths) {
        if (!Vault::isReadableWithoutWaiting(path, status))
            evicted.append(path);
    }
    return evicted;
}

bool allArrived(const QStringList &paths, const Vault::DownloadStatusProvider &status)
{
    return evictedNotes(paths, status).isEmpty();
}
} // namespace VarneLinkRefactorer

namespace RenameDetection {
QString filename(const QString &id)
{
    // Without a slash lastIndexOf() gives -1, and the whole id is the name.
    return id.mid(id.lastIndexOf(u'/') + 1);
}

QString title(const QString &id)
{
    return VarneURL::title(id);
}

QList<Rename> pair(const QStringList &vanished, const QStringList &appeared,
                   const QHash<QString, FileIdentity> &identities,
                   const std::function<std::optional<FileIdentity>(const QString &id)> &identityNow)
{
    if (vanished.isEmpty() || appeared.isEmpty())
        return {};
    // Several paths can share one identity, as hard links do, so each identity keeps a list.
    QHash<FileIdentity, QStringList> byIdentity;
    for (const QString &id : appeared) {
        if (const auto identity = identityNow(id))
            byIdentity[*identity].append(id);
    }
    if (byIdentity.isEmpty())
        return {};
    QStringList oldIDs = vanished;
    // With a fixed order the result does not depend on how the ids arrive. If two vanished ids
    // have the same recorded identity, the first in code point order gets the new path.
    std::sort(oldIDs.begin(), oldIDs.end(),
              [](const QString &a, const QString &b) { return TextCompare::compareCodePoints(a, b) < 0; });
    QSet<QString> paired;
    QList<Rename> renames;
    for (const QString &oldID : oldIDs) {
        const auto recorded = identities.constFind(oldID);
        if (recorded == identities.constEnd())
            continue;
        const QStringList candidates = byIdentity.value(*recorded);
        // Two candidates for one identity leave the rename ambiguous, and a path already paired is
        // not given out twice. In both cases the old id is left unpaired.
        if (candidates.size() != 1 || paired.contains(candidates.first()))
            continue;
        paired.insert(candidates.first());
        // "A/n.md" to "B/n.md" is a mere move, "A/n.md" to "A/m.md" is not.
        renames.append({oldID, candidates.first(), filename(oldID) == filename(candidates.first())});
    }
    return renames;
}
} // namespace RenameDetection
