/*
 * Parses a subcommand's arguments, finds and loads vaults and text files, and prints results and
 * errors. Results go to standard output as tab-separated records, JSON or plain lines, and
 * messages go to standard error, so a pipe receives data only. A command parses first, then reads
 * its options from the Arguments it got back. The loading functions hand their error text to the
 * caller, who passes it to fail for printing and an exit status, whereas parse and count print the
 * reason themselves and answer nothing.
 */
#include "VarneCommand.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "VarneNotes/Search/SearchIndex.h"
#include "VarneCore/Support/VarneSupportDirectory.h"
#include "VarneNotes/Vault/Vault.h"
#include "VarneNotes/Vault/VaultLimits.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cstdio>
#include <mutex>

namespace VarneOutput {

namespace {
void write(FILE *stream, const QString &text)
{
    // The length is taken from the UTF-8 bytes, since QString counts UTF-16 units: "é" is one unit
    // but two bytes.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

} // namespace

// Keeps a record on one line with its columns intact. The backslash is escaped too, so that the
// result can be read back: a real tab becomes \t, while a backslash followed by t in the text
// becomes \\t.
QString escapedField(const QString &field)
{
    QString out;
    out.reserve(field.size());
    for (QChar c : field) {
        switch (c.unicode()) {
        case '\t': out += u"\\t"_qs; break;
        case '\n': out += u"\\n"_qs; break;
        case '\r': out += u"\\r"_qs; break;
        case '\\': out += u"\\\\"_qs; break;
        default: out += c;
        }
    }
    return out;
}

// Hands the status back so that a command can print and leave in one statement, return fail(...).
int fail(const QString &message, int status)
{
    write(stderr, u"varne: "_qs + message + u'\n');
    return status;
}

int misuse(const QString &usage)
{
    return fail(u"usage: varne "_qs + usage, misused);
}

void printRecord(const QStringList &fields)
{
    QStringList cells;
    cells.reserve(fields.size());
    for (const QString &field : fields)
        cells.append(escapedField(field));
    printEscapedRecord(cells);
}

// Joins the fields as they are, so a caller must have escaped them: a raw tab here would add a
// column and a raw newline a record.
void printEscapedRecord(const QStringList &escapedFields)
{
    write(stdout, escapedFields.join(u'\t') + u'\n');
}

void printJson(const QJsonValue &value)
{
    // A QJsonDocument holds an array or an object at its top, so a bare value is wrapped: 5 is
    // printed as [5].
    QJsonDocument document;
    if (value.isArray())
        document = QJsonDocument(value.toArray());
    else if (value.isObject())
        document = QJsonDocument(value.toObject());
    else
        document = QJsonDocument(QJsonArray{value});
    write(stdout, QString::fromUtf8(document.toJson(QJsonDocument::Compact)) + u'\n');
}

void printLine(const QString &line)
{
    write(stdout, line + u'\n');
}

std::expected<QString, QString> vaultRootOf(const QString &notePath, const std::optional<QString> &given)
{
    const QFileInfo note(notePath);
    const QString folder = QDir::cleanPath(note.absolutePath());
    // The added slash keeps siblings apart: /notes holds /notes/a but not /notes2. The root "/" is
    // a case of its own, because adding a slash to it would give "//", which no clean path starts
    // with.
    auto holds = [&](const QString &root) { return root == u"/" || folder == root || folder.startsWith(root + u'/'); };
    if (given) {
        const QFileInfo vault(*given);
        if (!vault.isDir())
            return std::unexpected(*given + u" is not a folder"_qs);
        const QString root = QDir::cleanPath(vault.absoluteFilePath());
        if (!holds(root))
            return std::unexpected(notePath + u" is not inside the vault "_qs + *given);
        return root;
    }
    // A vault that varne has indexed has its database in the support folder.
    if (const auto support = VarneSupportDirectory::varneFolder()) {
        // Climbs from the note's folder towards "/", so the nearest indexed folder wins when one
        // indexed vault lies inside another.
        for (QString root = folder;; root = Paths::deletingLastPathComponent(root)) {
            if (QFileInfo(*support + u'/' + SearchIndex::databaseFileName(SearchIndex::key(root))).isFile())
                return root;
            if (root == u"/" || root.isEmpty())
                break;
        }
    }
    // With no vault given and none indexed above the note, its own folder serves as the vault.
    return folder;
}

std::expected<QList<VarneNote>, QString> loadedVault(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return std::unexpected(folder + u" is not a folder"_qs);
    return Vault::open(info.absoluteFilePath()).loadAllNotes();
}

void reportLeftOutNotes()
{
    // The lock guards the set when notes are loaded on several threads. Each relative path is told
    // once per run, with the first reason. The status from fail is dropped, so a left-out note
    // does not change the exit status.
    Vault::setLeftOutReporter([](const QString &relativePath, const QString &reason) {
        static std::mutex mutex;
        static QSet<QString> told;
        std::lock_guard lock(mutex);
        if (!told.contains(relativePath)) {
            told.insert(relativePath);
            fail(u"left out "_qs + relativePath + u": "_qs + reason);
        }
    });
}

std::expected<TextFileEncoding::Decoded, QString> readText(const QString &path)
{
    const auto bytes = Files::readRegularFile(path, VaultLimits::maxFileBytes);
    if (!bytes)
        return std::unexpected(bytes.error().message);
    auto decoded = TextFileEncoding::decode(*bytes);
    if (!decoded)
        return std::unexpected(path + u" is not text in a known encoding"_qs);
    return std::move(*decoded);
}

std::optional<QString> Arguments::option(const QString &name) const
{
    // When an option is repeated, the first one given wins.
    for (const auto &[key, value] : options) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

std::optional<int> Arguments::integer(const QString &name, int fallback) const
{
    const auto text = option(name);
    if (!text)
        return fallback;
    // A missing option gives the fallback, while text that is no int, such as "ten" or a number
    // too large, gives nothing.
    bool ok = false;
    const int value = text->toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<int> Arguments::count(const QString &name, int fallback) const
{
    const auto value = integer(name, fallback);
    if (value && *value >= 0)
        return value;
    fail(name + u' ' + option(name).value_or(QString()) + u": not a whole number of 0 or more"_qs, misused);
    return std::nullopt;
}

std::optional<Arguments> parse(const QStringList &arguments, const QStringList &knownSwitches,
                               const QStringList &knownOptions)
{
    Arguments parsed;
    bool onlyPositional = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Only a leading "--" marks an option, so a lone "-" stays positional, which the query
        // command needs. After a bare "--" everything is positional, so a file named --x can be
        // given.
        if (onlyPositional || !argument.startsWith(u"--")) {
            parsed.positional.append(argument);
        } else if (argument == u"--") {
            onlyPositional = true;
        } else if (knownSwitches.contains(argument)) {
            parsed.switches.append(argument);
        } else if (knownOptions.contains(argument)) {
            if (i + 1 >= arguments.size()) {
                fail(argument + u" needs a value"_qs, misused);
                return std::nullopt;
            }
            // The next argument is taken as the value whatever it looks like, even if it starts
            // with "--", and the increment keeps the loop from reading it again.
            parsed.options.append({argument, arguments[++i]});
        } else {
            fail(u"unknown option "_qs + argument, misused);
            return std::nullopt;
        }
    }
    return parsed;
}

} // namespace VarneOutput
