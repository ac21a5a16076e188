#pragma once
#include <QString>
#include <functional>
#include <optional>

// The writer's own font family for the notes editor, stored under "VarneEditorFontFamily".
namespace CustomFontPreference {

inline const QString familyKey = QStringLiteral("VarneEditorFontFamily");

// The stored name without white space and line breaks at its ends; absent when nothing is left.
std::optional<QString> stored(const std::optional<QString> &family);
// The cleaned name when `isInstalled` accepts it.
std::optional<QString> effective(const std::optional<QString> &stored,
                                 const std::function<bool(const QString &)> &isInstalled);
// The family for the reader: none when a reader face was chosen, else the family as it is.
std::optional<QString> reading(const std::optional<QString> &family, bool readerFaceChosen);

}
