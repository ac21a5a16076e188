#pragma once

#include "Platform/TextRange.h"

#include <QString>
#include <QStringView>

#include <optional>

// One replacement an editing rule asks for: replace `range` with `replacement`, then select
// `selection` (in positions of the text after the replacement).
struct EditorEdit {
    TextRange range;
    QString replacement;
    TextRange selection;

    // The smallest edit turning oldText into newText, carrying the caller's selection unchanged;
    // none when the texts are equal.
    static std::optional<EditorEdit> between(QStringView oldText, QStringView newText, TextRange selection);

    bool operator==(const EditorEdit &) const = default;
};
