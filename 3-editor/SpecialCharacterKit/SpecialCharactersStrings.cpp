/*
 * Supplies the panel's texts: the English set names, a full set of texts built from a host's
 * look-up, and the filling of a placeholder. localized starts from a default object and overwrites
 * its texts one by one through prefixed keys, so the host's function alone decides the language.
 * name and format then serve the finished object at display time, and both fall back to something
 * printable when a name or placeholder is absent.
 */
#include "SpecialCharacterKit/SpecialCharactersStrings.h"

QHash<SpecialCharacterBuiltIn, QString> SpecialCharactersStrings::defaultSetNames()
{
    return {{SpecialCharacterBuiltIn::recent, QStringLiteral("Recently Used")},
            {SpecialCharacterBuiltIn::punctuation, QStringLiteral("Punctuation & Typography")},
            {SpecialCharacterBuiltIn::spaces, QStringLiteral("Spaces & Breaks")},
            {SpecialCharacterBuiltIn::maths, QStringLiteral("Maths")},
            {SpecialCharacterBuiltIn::currency, QStringLiteral("Currency")},
            {SpecialCharacterBuiltIn::arrows, QStringLiteral("Arrows")},
            {SpecialCharacterBuiltIn::greek, QStringLiteral("Greek")},
            {SpecialCharacterBuiltIn::accented, QStringLiteral("Accented Letters")}};
}

SpecialCharactersStrings SpecialCharactersStrings::localized(const std::function<QString(const QString &)> &lookup)
{
    SpecialCharactersStrings s;
    // Prefixes a suffix with the common key start: "set." followed by the raw value maths asks for
    // specialChars.set.maths.
    const auto key = [](const char *suffix) { return QStringLiteral("specialChars.") + QLatin1String(suffix); };
    s.panelTitle = lookup(key("title"));
    // Drops the English names the default object came with, so the map holds only names from the
    // look-up.
    s.setNames.clear();
    for (SpecialCharacterBuiltIn set : SpecialCharacterBuiltIns::allCases())
        s.setNames.insert(set, lookup(key("set.") + SpecialCharacterBuiltIns::rawValue(set)));
    // Row order is look-up order. Some suffixes differ from the member's name, such as
    // addPlaceholder for addFieldPlaceholder and delete for deleteButton, so renaming a member
    // must not change its key. A text without a row here keeps its English default.
    const std::pair<QString SpecialCharactersStrings::*, const char *> members[] = {
        {&SpecialCharactersStrings::chooseSet, "chooseSet"},
        {&SpecialCharactersStrings::setActions, "setActions"},
        {&SpecialCharactersStrings::newSet, "newSet"},
        {&SpecialCharactersStrings::renameSet, "renameSet"},
        {&SpecialCharactersStrings::deleteSet, "deleteSet"},
        {&SpecialCharactersStrings::addFieldPlaceholder, "addPlaceholder"},
        {&SpecialCharactersStrings::add, "add"},
        {&SpecialCharactersStrings::addSelection, "addSelection"},
        {&SpecialCharactersStrings::insert, "insert"},
        {&SpecialCharactersStrings::addToSet, "addToSet"},
        {&SpecialCharactersStrings::removeFromSet, "removeFromSet"},
        {&SpecialCharactersStrings::emptySet, "emptySet"},
        {&SpecialCharactersStrings::emptyRecent, "emptyRecent"},
        {&SpecialCharactersStrings::newSetTitle, "newSetTitle"},
        {&SpecialCharactersStrings::newSetMessage, "newSetMessage"},
        {&SpecialCharactersStrings::untitledSet, "untitledSet"},
        {&SpecialCharactersStrings::create, "create"},
        {&SpecialCharactersStrings::cancel, "cancel"},
        {&SpecialCharactersStrings::renameTitle, "renameTitle"},
        {&SpecialCharactersStrings::rename, "rename"},
        {&SpecialCharactersStrings::deleteConfirmFormat, "deleteConfirm"},
        {&SpecialCharactersStrings::deleteInformative, "deleteInformative"},
        {&SpecialCharactersStrings::deleteButton, "delete"},
        {&SpecialCharactersStrings::renameCharacter, "renameCharacter"},
        {&SpecialCharactersStrings::renameCharacterTitle, "renameCharacterTitle"},
        {&SpecialCharactersStrings::renameCharacterMessageFormat, "renameCharacterMessage"},
        {&SpecialCharactersStrings::viewMode, "viewMode"},
        {&SpecialCharactersStrings::grid, "grid"},
        {&SpecialCharactersStrings::list, "list"},
        {&SpecialCharactersStrings::addAsOne, "addAsOne"},
    };
    for (const auto &[member, suffix] : members)
        s.*member = lookup(key(suffix));
    return s;
}

QString SpecialCharactersStrings::name(SpecialCharacterBuiltIn set) const
{
    const auto it = setNames.constFind(set);
    return it != setNames.constEnd() ? *it : SpecialCharacterBuiltIns::rawValue(set);
}

QString SpecialCharactersStrings::format(const QString &format, const QString &argument)
{
    const qsizetype at = format.indexOf(QStringLiteral("%@"));
    if (at < 0)
        return format;
    QString result = format;
    // Replacing by position touches this one place only; a replacement by search text would also
    // fill later placeholders. "%@ then %@" with "a" gives "a then %@".
    return result.replace(at, 2, argument);
}
