#pragma once

#include "VarneCore/Support/TextFileEncoding.h"
#include "VarneNotes/Vault/VarneNote.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>

// One subcommand of varne. A group of subcommands (vault, search, …) lives in a source file of
// its own and hands its list to main.cpp.
struct VarneCommand {
    VarneCommand(QString name, QString usage, std::function<int(const QStringList &)> run, QString help = {})
        : name(std::move(name)), usage(std::move(usage)), run(std::move(run)), help(std::move(help))
    {
    }

    QString name;
    QString usage; // the arguments after the name, for the usage text
    // Runs with the arguments after the name; answers the exit status.
    std::function<int(const QStringList &arguments)> run;
    QString help; // lines shown under the usage by "varne NAME --help"
};

// The index group (index, search, phrase, parse): the front program's own, and the full one's.
QList<VarneCommand> indexCommands();
QList<VarneCommand> vaultCommands();
QList<VarneCommand> noteCommands();
QList<VarneCommand> searchCommands();
QList<VarneCommand> importCommands();
QList<VarneCommand> linkCommands();
QList<VarneCommand> graphCommands();
QList<VarneCommand> pageCommands();
// "backlinks VAULT TITLE" (mentions false) and "mentions VAULT TITLE [--alias A]…".
int linksCommand(const QStringList &arguments, bool mentions);

// Output and errors shared by every group.
namespace VarneOutput {
// Statuses: 0 done, 1 failed, 2 wrong use.
inline constexpr int failed = 1;
inline constexpr int misused = 2;

// "varne: <message>" on stderr; answers `status`.
int fail(const QString &message, int status = failed);
int misuse(const QString &usage);

// One tab-separated record a line; tabs, line breaks and backslashes in a field are escaped
// (\t, \n, \r, \\) so that every record stays on its line.
void printRecord(const QStringList &fields);
// A field escaped as printRecord escapes it, and a record of fields escaped already.
QString escapedField(const QString &field);
void printEscapedRecord(const QStringList &escapedFields);
// One JSON document, compact, on a line.
void printJson(const QJsonValue &value);
void printLine(const QString &line);

// The vault a note file belongs to: the folder given with --vault (which must hold the note),
// else the nearest enclosing folder that varne has indexed, else the note's own folder.
std::expected<QString, QString> vaultRootOf(const QString &notePath, const std::optional<QString> &given);

// The vault's notes, or a message.
std::expected<QList<VarneNote>, QString> loadedVault(const QString &folder);

// Every note a command leaves out is named on stderr, once, with the reason.
void reportLeftOutNotes();

// A note's text and encoding: a regular file of at most 64 MB in a known encoding.
std::expected<TextFileEncoding::Decoded, QString> readText(const QString &path);

// The options of a command line: "--name value" pairs and "--flag" switches, in any place;
// the rest are positional arguments in order.
struct Arguments {
    QStringList positional;
    QStringList switches;
    QList<std::pair<QString, QString>> options;

    bool has(const QString &name) const { return switches.contains(name); }
    std::optional<QString> option(const QString &name) const;
    // The option's whole number, `fallback` without the option; none when it is not a number.
    std::optional<int> integer(const QString &name, int fallback) const;
    // The option's count (a whole number, 0 or more), `fallback` without the option; none, after
    // a message naming the option and its value, when it is not one.
    std::optional<int> count(const QString &name, int fallback) const;
};
// The values of a repeatable option, in order.
inline QStringList optionValues(const Arguments &arguments, const QString &name)
{
    QStringList values;
    for (const auto &[key, value] : arguments.options) {
        if (key == name)
            values.append(value);
    }
    return values;
}
// None (after a message on stderr) for an unknown switch or a missing option value.
std::optional<Arguments> parse(const QStringList &arguments, const QStringList &knownSwitches,
                               const QStringList &knownOptions);
} // namespace VarneOutput
