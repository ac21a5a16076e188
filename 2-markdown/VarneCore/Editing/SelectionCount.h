#pragma once

#include "Platform/TextRange.h"

#include <QString>
#include <QStringView>

#include <iosfwd>
#include <optional>

// The words and user-perceived characters of a selection, for the status bar.
struct SelectionCount {
    qsizetype words = 0;
    qsizetype characters = 0; // grapheme clusters

    // None for a negative location, an empty selection or one that ends past the text.
    static std::optional<SelectionCount> of(QStringView text, TextRange selection);

    // "1 word selected", else the locale-formatted number and " words selected".
    QString label() const;
    // "1 character", else the locale-formatted number and " characters".
    QString charactersLabel() const;

    bool operator==(const SelectionCount &) const = default;
};

void PrintTo(const SelectionCount &count, std::ostream *os);
