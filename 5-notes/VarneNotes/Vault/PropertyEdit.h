#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The edits a property editor makes to a note's whole text (front matter and body). None
// means the edit is refused; everything the edit does not touch stays byte for byte.
//
// Keys and values are single lines: a value or key holding a line break (LF, CR, U+0085,
// U+2028, U+2029) is refused, since it would write lines of its own into the block (a value
// "x\n---" would end it). Keys the reader would take for a comment or a list line ("#x",
// "-x") are refused too.
namespace PropertyEdit {

QMap<QString, QString> values(const QString &text);
std::optional<QString> validKey(QStringView key);
std::optional<QString> existingKey(QStringView key, const QString &text);

std::optional<QString> setting(const QString &value, const QString &key, const QString &text);
std::optional<QString> adding(const QString &key, const QString &value, const QString &text);
std::optional<QString> removing(const QString &key, const QString &text);
std::optional<QString> settingNested(const QString &value, const QStringList &path, const QString &text);
std::optional<QString> removingNested(const QStringList &path, const QString &text);

// The value as a YAML scalar that every YAML reader reads back as the same text: as it stands
// when it reads so, otherwise in double quotes ("#comment", "\"q", "a: b", " padded"). A value
// written as a list ("[a, b]") stays a list.
QString yamlScalar(const QString &value);
// A scalar as YAML reads it: double quotes with their escapes, single quotes ('' for '), or a
// plain scalar without its comment. The inverse of yamlScalar.
QString scalarText(QStringView written);

QString replacingBlock(const QString &block, const QString &body);
QString replacingBlockIn(const QString &block, const QString &text);

} // namespace PropertyEdit
