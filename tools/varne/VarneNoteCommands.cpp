// The note group of varne: templates, properties and their vocabulary, daily notes and
// capture, the capture shortcut, attachments.

#include "VarneCommand.h"

#include "Platform/DateFormat.h"
#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"
#include "Platform/UserDefaults.h"
#include "VarneCore/Markdown/FrontmatterCodec.h"
#include "VarneNotes/Vault/VarneSettings.h"
#include "VarneNotes/Vault/AttachmentImport.h"
#include "VarneNotes/Vault/CaptureShortcut.h"
#include "VarneNotes/Vault/DailyNote.h"
#include "VarneNotes/Vault/PropertyEdit.h"
#include "VarneNotes/Vault/PropertyVocabulary.h"
#include "VarneNotes/Vault/TemplateTokens.h"
#include "VarneNotes/Vault/Vault.h"
#include "VarneNotes/Vault/VaultLimits.h"
#include "VarneNotes/Vault/VaultNames.h"

#include <QFileInfo>

using namespace VarneOutput;

namespace {

// "2026-12-15T09:05:00" read in the zone, or now.
std::optional<QDateTime> momentOf(const Arguments &args, const QString &zone)
{
    // The result has three cases: no --now gives the present, a readable --now gives that moment,
    // and an unreadable one gives nothing, which the callers answer with their usage text.
    const auto text = args.option(u"--now"_qs);
    if (!text)
        return QDateTime::currentDateTimeUtc();
    // The zone only decides how the typed text is read. The moment handed back is in UTC, as it is
    // when --now is absent, so callers that need a local day must pass a zone along again.
    DateFormat::Options options;
    options.timeZone = zone;
    // The patterns run from the most to the least precise and the first one that parses wins. A
    // pattern for which no format can be made is skipped.
    for (const char16_t *pattern : {u"yyyy-MM-dd'T'HH:mm:ss", u"yyyy-MM-dd'T'HH:mm", u"yyyy-MM-dd"}) {
        if (const auto format = DateFormat::make(QString::fromUtf16(pattern), options)) {
            // The parsed value is in seconds and may have a fraction: 1.5 becomes 1500
            // milliseconds, and anything finer than a millisecond is cut off by the cast.
            if (const auto seconds = format->parse(*text))
                return QDateTime::fromMSecsSinceEpoch(qint64(*seconds * 1000), Qt::UTC);
        }
    }
    // A text that no pattern reads must not fall back to the present, or a mistyped date would
    // quietly stamp the note with today's.
    return std::nullopt;
}

// Collects the repeated --answer options into label and text. Each is cut at its first "=", so
// "Title=a=b" answers "Title" with "a=b", and "Title=" answers it with an empty text. When a label
// comes twice, the later entry in the list replaces the earlier one.
QMap<QString, QString> answersOf(const Arguments &args)
{
    QMap<QString, QString> answers;
    for (const QString &pair : optionValues(args, u"--answer"_qs)) {
        const qsizetype equals = pair.indexOf(u'=');
        // Greater than zero, not just found: a pair without "=" gives -1 and one with an empty
        // label gives 0, and both are left out without a message.
        if (equals > 0)
            answers.insert(pair.left(equals), pair.mid(equals + 1));
    }
    return answers;
}

// ---- template

int templateCommand(const QStringList &arguments)
{
    const QString usage = u"template NOTE TEMPLATE [--answer LABEL=TEXT]… [--now DATE] [--vault VAULT] | "
                          u"template --prompts TEMPLATE"_qs;
    const auto args = parse(arguments, {u"--prompts"_qs}, {u"--answer"_qs, u"--now"_qs, u"--vault"_qs});
    if (!args)
        return misuse(usage);
    // With --prompts the one positional is the template itself, so this branch has to come before
    // the check for two positionals. No note is loaded here.
    if (args->has(u"--prompts"_qs)) {
        if (args->positional.size() != 1)
            return misuse(usage);
        const auto templ = readText(args->positional[0]);
        if (!templ)
            return fail(templ.error());
        for (const TemplateTokens::Prompt &prompt : TemplateTokens::prompts(templ->text))
            printRecord({prompt.label, prompt.token});
        return 0;
    }
    if (args->positional.size() != 2)
        return misuse(usage);
    const QString notePath = args->positional[0];
    // The note is loaded relative to a vault root, so the root must be settled first, from the
    // note's path and the --vault option.
    const auto root = vaultRootOf(notePath, args->option(u"--vault"_qs));
    if (!root)
        return fail(root.error());
    const auto note = VarneNote::load(notePath, *root);
    if (!note)
        return fail(note.error().message);
    const auto templ = readText(args->positional[1]);
    if (!templ)
        return fail(templ.error());
    // The answers are checked against the template's text before anything is inserted, so a
    // problem with them ends the command while the note is still as it was.
    if (const auto problem = TemplateTokens::answerProblem(templ->text, answersOf(*args)))
        return fail(*problem);
    const auto now = momentOf(*args, DateFormat::currentTimeZone());
    if (!now)
        return misuse(usage);
    // An empty result means that there is nothing to insert. That counts as success: the command
    // reports "unchanged", exits with 0 and does not save.
    const auto inserted = note->insertingTemplate(templ->text, answersOf(*args), *now);
    if (!inserted) {
        printRecord({u"unchanged"_qs});
        return 0;
    }
    // Saving comes before the caret is printed, so a caret record tells the reader that the note
    // was saved.
    if (auto saved = inserted->note.save(); !saved)
        return fail(VarneNote::describe(saved.error()));
    // The second field stays empty when the insertion gives no caret position; the record keeps
    // its two fields either way.
    printRecord({u"caret"_qs, inserted->caret ? QString::number(*inserted->caret) : QString()});
    return 0;
}

// ---- prop

// A dotted key such as "author.name" names an entry inside the nested map "author" when the note
// has such a map and no key of that whole spelling; otherwise the key is taken as written.
std::optional<QStringList> nestedPath(const QString &key, const QString &text)
{
    // "author.name" becomes "author" and "name". A key without a dot gives a single part and is
    // plain. The whole spelling is looked up before the parts count, so a note that really has a
    // key "author.name" keeps it reachable.
    const QStringList path = key.split(u'.');
    if (path.size() < 2 || PropertyEdit::existingKey(key, text))
        return std::nullopt;
    // Only the first part is looked for, among the keys the codec reports as unrepresentable in
    // the raw frontmatter. The deeper parts are not checked here; the nested edit that receives
    // the path has to deal with them.
    const FrontmatterCodec::SplitResult split = FrontmatterCodec::split(text);
    if (!FrontmatterCodec::unrepresentableKeys(split.frontmatter.raw).contains(path.first()))
        return std::nullopt;
    return path;
}

// Each action works out the whole new text in memory and the file is written at most once, at the
// end. A refused edit or a wrong argument count therefore leaves the note untouched.
int propCommand(const QStringList &arguments)
{
    const QString usage = u"prop set NOTE KEY VALUE | prop add NOTE KEY VALUE | prop remove NOTE KEY   "
                          u"(KEY \"map.key\" reaches an entry of a nested map)"_qs;
    const auto args = parse(arguments, {}, {});
    if (!args || args->positional.size() < 3)
        return misuse(usage);
    const QString action = args->positional[0];
    const QString path = args->positional[1];
    const QStringList &p = args->positional;
    const auto text = readText(path);
    if (!text)
        return fail(text.error());
    // Stays empty when the edit is refused, which is different from a text equal to the old one:
    // the first is a failure, the second a success without a write.
    std::optional<QString> changed;
    const std::optional<QStringList> nested = p.size() >= 3 ? nestedPath(p[2], text->text) : std::nullopt;
    if (action == u"set" && p.size() == 4)
        changed = nested ? PropertyEdit::settingNested(PropertyEdit::yamlScalar(p[3]), *nested, text->text)
                         : PropertyEdit::setting(PropertyEdit::yamlScalar(p[3]), p[2], text->text);
    else if (action == u"add" && p.size() == 4)
        changed = PropertyEdit::adding(p[2], PropertyEdit::yamlScalar(p[3]), text->text);
    else if (action == u"remove" && p.size() == 3)
        changed = nested ? PropertyEdit::removingNested(*nested, text->text) : PropertyEdit::removing(p[2], text->text);
    else
        return misuse(usage);
    if (!changed)
        return fail(u"the note refuses this property edit"_qs);
    // An edit that changes nothing does not touch the file. Otherwise the text is written with the
    // encoding it was read with, so the edit does not convert the note.
    if (*changed != text->text) {
        if (auto written = text->encoding.write(*changed, path); !written)
            return fail(written.error().message);
    }
    // The values are read from the new text, so the output shows the properties after the edit,
    // even when nothing was written. The map gives them in key order.
    const QMap<QString, QString> values = PropertyEdit::values(*changed);
    for (auto it = values.begin(); it != values.end(); ++it)
        printRecord({it.key(), it.value()});
    return 0;
}

// ---- vocab

int vocabCommand(const QStringList &arguments)
{
    const QString usage = u"vocab VAULT [--key KEY] [--match TEXT] [--limit N]"_qs;
    const auto args = parse(arguments, {}, {u"--key"_qs, u"--match"_qs, u"--limit"_qs});
    if (!args || args->positional.size() != 1)
        return misuse(usage);
    // Starts as true because the conversion sets it only when --limit is given; without the option
    // the limit is 20. Text that is not a number clears it, a negative number is refused below,
    // and 0 is accepted.
    bool ok = true;
    const qsizetype limit = args->option(u"--limit"_qs) ? args->option(u"--limit"_qs)->toLongLong(&ok) : 20;
    if (!ok || limit < 0)
        return misuse(usage);
    const Vault vault = Vault::open(args->positional[0]);
    if (!QFileInfo(vault.rootURL()).isDir())
        return fail(vault.rootURL() + u" is not a folder"_qs);
    const PropertyVocabulary vocabulary = PropertyVocabulary::fromNotes(vault.loadAllNotes());
    const QString typed = args->option(u"--match"_qs).value_or(QString());
    if (const auto key = args->option(u"--key"_qs)) {
        // The counts are stored under lowercased keys, so "Status" has to be looked up as
        // "status". A key the notes do not have gives an empty table instead of an error.
        const auto counts = vocabulary.valueCounts.value(TextCompare::lowercased(*key));
        for (const QString &value : vocabulary.values(*key, typed, limit))
            printRecord({value, QString::number(counts.value(value))});
        return 0;
    }
    for (const QString &key : vocabulary.keys(typed, {}, limit))
        printRecord({key, QString::number(vocabulary.keyCounts.value(TextCompare::lowercased(key)))});
    return 0;
}

// ---- daily

int dailyCommand(const QStringList &arguments)
{
    const QString usage = u"daily where VAULT | daily capture VAULT TEXT | daily formats [CURRENT]   "
                          u"[--folder F] [--format P] [--line-format L] [--now DATE] [--zone ZONE]"_qs;
    const auto args = parse(arguments, {}, {u"--folder"_qs, u"--format"_qs, u"--line-format"_qs, u"--now"_qs, u"--zone"_qs});
    if (!args || args->positional.isEmpty())
        return misuse(usage);
    const QString action = args->positional[0];
    // Answered before the settings, the folder and the date are looked at, so those options have
    // no effect on it. Without CURRENT, value(1) passes an empty string.
    if (action == u"formats" && args->positional.size() <= 2) {
        for (const QString &format : DailyNote::formatChoices(args->positional.value(1)))
            printRecord({format, DailyNote::formatHint(format).value_or(QString()),
                         DailyNote::namesEachDay(format) ? u"unique"_qs : u"repeats"_qs});
        return 0;
    }
    // The stored settings fill in whatever the options leave out, for this run only; nothing is
    // stored back here.
    const DailyNote::Settings stored = DailyNote::settings(VarneSettings::defaults());
    const QString folder = args->option(u"--folder"_qs).value_or(stored.folder);
    // A folder given here is named from the vault's folder: a leading "/" names none (the
    // setting's own slashes are trimmed).
    if (const auto given = args->option(u"--folder"_qs)) {
        // The cleaned name serves the check alone: "Journal//" is checked as "Journal", while the
        // folder passed on below is the text as it was typed.
        QStringView named = TextTrim::trimmedView(*given, TextTrim::TrimSet::whitespace);
        while (named.endsWith(u'/'))
            named.chop(1);
        if (const auto problem = VaultNames::folderProblem(named.toString()))
            return fail(*problem);
    }
    const QString format = args->option(u"--format"_qs).value_or(stored.format);
    // Unlike the folder and the format, the line format may remain without a value, so the
    // optional is passed on as it is.
    const std::optional<QString> lineFormat =
        args->option(u"--line-format"_qs) ? args->option(u"--line-format"_qs) : stored.lineFormat;
    DailyNote::CaptureEnvironment environment;
    // The zone is held in two places, the environment and its calendar. Both must be set together,
    // or they could disagree about which day a moment falls on.
    if (const auto zone = args->option(u"--zone"_qs)) {
        environment.timeZone = *zone;
        environment.calendar.timeZone = *zone;
    }
    // The date is read in the zone that later names the note. At nine hours ahead of UTC,
    // "2026-12-15" is 15:00 UTC on the 14th; only the same zone turns that moment back into the
    // 15th.
    const auto now = momentOf(*args, environment.timeZone);
    if (!now)
        return misuse(usage);
    if (action == u"where" && args->positional.size() == 2) {
        const auto place = DailyNote::location(*now, format, folder, environment.timeZone);
        if (const auto problem = DailyNote::nameProblem(place))
            return fail(*problem);
        printRecord({place.id, DailyNote::url(args->positional[1], place)});
        return 0;
    }
    if (action == u"capture" && args->positional.size() == 3) {
        const auto place = DailyNote::append(args->positional[2], *now, args->positional[1], folder, format, lineFormat,
                                             {}, environment);
        if (!place)
            return fail(DailyNote::describe(place.error()));
        printRecord({place->id});
        return 0;
    }
    // Reached by an unknown action and by a known one with the wrong number of arguments. The
    // folder and the date have been checked by then, so their errors are reported first.
    return misuse(usage);
}

// ---- shortcut

int shortcutCommand(const QStringList &arguments)
{
    const QString usage = u"shortcut decode [STORED] | shortcut check STORED"_qs;
    const auto args = parse(arguments, {}, {});
    if (!args || args->positional.isEmpty() || args->positional.size() > 2)
        return misuse(usage);
    // A missing STORED is passed on as no value, not as an empty string. The decoder returns a
    // shortcut in both cases, so there is no failure to handle after it.
    const std::optional<QString> stored =
        args->positional.size() == 2 ? std::optional(args->positional[1]) : std::nullopt;
    const CaptureShortcut shortcut = CaptureShortcut::decode(stored);
    if (args->positional[0] == u"decode") {
        printRecord({shortcut.encoded(), shortcut.displayString(), shortcut.systemOwner().value_or(QString())});
        return 0;
    }
    // Without STORED there is nothing to check, so "shortcut check" alone ends in the usage text,
    // whereas "decode" accepts its absence.
    if (args->positional[0] == u"check" && stored) {
        // Nothing is registered here (the desktop's own keyboard settings bind commands), so no
        // registration failed: only a clash with the desktop's own shortcuts is reported.
        const auto problem = CaptureShortcut::registrationProblem(shortcut, 0, shortcut.systemOwner().has_value());
        // An empty record means no problem. The exit status is 0 either way, so a script has to
        // read the output to tell the two apart.
        printRecord({problem.value_or(QString())});
        return 0;
    }
    return misuse(usage);
}

// ---- attach

int attachCommand(const QStringList &arguments)
{
    const QString usage = u"attach name PREFIX EXTENSION [--now DATE] | attach link FOLDER FILE [--label L] | "
                          u"attach resolve VAULT REFERENCE [--note-folder F] [--attachments DIR]"_qs;
    // The actions share one option list and one count: an action word and two arguments. An option
    // that belongs to another action, such as --now with "link", is accepted and not used.
    const auto args = parse(arguments, {}, {u"--now"_qs, u"--label"_qs, u"--note-folder"_qs, u"--attachments"_qs});
    if (!args || args->positional.size() != 3)
        return misuse(usage);
    const QString action = args->positional[0];
    if (action == u"name") {
        const auto now = momentOf(*args, DateFormat::currentTimeZone());
        if (!now)
            return misuse(usage);
        printRecord({AttachmentImport::name(args->positional[1], *now, args->positional[2])});
        return 0;
    }
    if (action == u"link") {
        // The file goes into the folder under its own name: a path given for it is not joined on.
        const QString name = Paths::lastPathComponent(args->positional[2]);
        printLine(AttachmentImport::markdown(args->positional[1], name, args->option(u"--label"_qs)));
        return 0;
    }
    if (action == u"resolve") {
        const QString root = args->positional[1];
        // The last argument is the test for a candidate path. It accepts files only, so a folder
        // with the name in the reference is not a match.
        const auto found = AttachmentPath::resolve(
            args->positional[2], root, args->option(u"--note-folder"_qs),
            args->option(u"--attachments"_qs).value_or(AttachmentPath::defaultFolder),
            [](const QString &path) { return QFileInfo(path).isFile(); });
        if (!found)
            return fail(u"no file in the vault for "_qs + args->positional[2]);
        printRecord({*found});
        return 0;
    }
    return misuse(usage);
}

} // namespace

QList<VarneCommand> noteCommands()
{
    // The handlers are local to this source file and are reached through this table. Their
    // arguments begin after the command's own name: for "prop set NOTE KEY VALUE" the first
    // positional is "set".
    return {
        {u"template"_qs, u"NOTE TEMPLATE [--answer LABEL=TEXT]… [--vault VAULT] | --prompts TEMPLATE"_qs, templateCommand},
        {u"prop"_qs, u"set NOTE KEY VALUE | add NOTE KEY VALUE | remove NOTE KEY"_qs, propCommand},
        {u"vocab"_qs, u"VAULT [--key KEY] [--match TEXT] [--limit N]"_qs, vocabCommand},
        {u"daily"_qs, u"where VAULT | capture VAULT TEXT | formats [CURRENT]"_qs, dailyCommand},
        {u"shortcut"_qs, u"decode [STORED] | check STORED"_qs, shortcutCommand},
        {u"attach"_qs, u"name PREFIX EXT | link FOLDER FILE | resolve VAULT REFERENCE"_qs, attachCommand},
    };
}
