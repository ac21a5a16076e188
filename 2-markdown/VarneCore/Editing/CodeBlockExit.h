#pragma once

#include "Platform/TextRange.h"

#include <QString>

#include <optional>

// Return on a blank line just above a code block's closing fence: the blank line goes and the
// caret moves below the fence, onto a fresh line.
namespace CodeBlockExit {

struct Result {
    TextRange editedRange; // in the text passed in
    QString replacement;
    TextRange selection;   // in positions of the text after the replacement

    bool operator==(const Result &) const = default;
};

std::optional<Result> apply(const QString &text, TextRange selection);

} // namespace CodeBlockExit
