#pragma once
#include "SpecialCharacterKit/SpecialCharacterSet.h"

#include <QHash>
#include <QString>
#include <functional>

// Every text the special-characters panel shows, English by default; a host builds another
// language from its own look-up of the keys.
struct SpecialCharactersStrings
{
    QString panelTitle = QStringLiteral("Special Characters");
    QHash<SpecialCharacterBuiltIn, QString> setNames = defaultSetNames();
    QString chooseSet = QStringLiteral("Character Set");
    QString setActions = QStringLiteral("Set Actions");
    QString newSet = QStringLiteral("New Set\u2026");
    QString renameSet = QStringLiteral("Rename Set\u2026");
    QString deleteSet = QStringLiteral("Delete Set\u2026");
    QString addFieldPlaceholder = QStringLiteral("Type or paste characters");
    QString add = QStringLiteral("Add");
    QString addSelection = QStringLiteral("Add Selection");
    QString insert = QStringLiteral("Insert");
    QString addToSet = QStringLiteral("Add to Set");
    QString removeFromSet = QStringLiteral("Remove from Set");
    QString emptySet = QStringLiteral(
        "This set is empty. Type or paste characters below, or select some text and click Add Selection.");
    QString emptyRecent = QStringLiteral("Characters you insert appear here.");
    QString newSetTitle = QStringLiteral("New Set");
    QString newSetMessage = QStringLiteral("Name the new set.");
    QString untitledSet = QStringLiteral("Untitled Set");
    QString create = QStringLiteral("Create");
    QString cancel = QStringLiteral("Cancel");
    QString renameTitle = QStringLiteral("Rename Set");
    QString rename = QStringLiteral("Rename");
    QString deleteConfirmFormat = QStringLiteral("Delete the set \u201C%@\u201D?");
    QString deleteInformative =
        QStringLiteral("Its characters are removed from the palette. You can\u2019t undo this action.");
    QString deleteButton = QStringLiteral("Delete");
    QString renameCharacter = QStringLiteral("Rename Character\u2026");
    QString renameCharacterTitle = QStringLiteral("Rename Character");
    QString renameCharacterMessageFormat =
        QStringLiteral("A name of your own for %@. Leave it empty to show its Unicode name.");
    QString viewMode = QStringLiteral("View");
    QString grid = QStringLiteral("Grid");
    QString list = QStringLiteral("List");
    QString addAsOne = QStringLiteral("Add as One Entry");

    static QHash<SpecialCharacterBuiltIn, QString> defaultSetNames();
    // Every text from the look-up of its key, called once per key in member order.
    static SpecialCharactersStrings localized(const std::function<QString(const QString &key)> &lookup);
    // The set's name; its raw value when the map has none.
    QString name(SpecialCharacterBuiltIn set) const;
    // The format with its first "%@" replaced by the argument, once: an argument holding "%@"
    // or "%1" stays as it is.
    static QString format(const QString &format, const QString &argument);

    friend bool operator==(const SpecialCharactersStrings &, const SpecialCharactersStrings &) = default;
};
