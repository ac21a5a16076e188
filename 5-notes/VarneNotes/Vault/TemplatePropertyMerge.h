#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// How a template's front matter joins a note's: whole key segments carried over in the raw
// block, then flat values merged key by key ("tags" and "aliases" as lists).
namespace TemplatePropertyMerge {

const QSet<QString> &joinedKeys();

struct Transplant {
    QString raw;      // the note's new block
    QStringList keys; // the template keys placed, in the template's order
    bool operator==(const Transplant &) const = default;
};

std::optional<Transplant> transplant(const std::optional<QString> &templateRaw, const std::optional<QString> &noteRaw,
                                     const QMap<QString, QString> &noteValues);
QMap<QString, QString> merge(const QMap<QString, QString> &templateValues, const QSet<QString> &templateUnrepresentable,
                             const QMap<QString, QString> &noteValues, const QSet<QString> &noteUnrepresentable);
QStringList items(QStringView value);
QString joined(QStringView noteValue, QStringView templateValue);

} // namespace TemplatePropertyMerge
