/*
 * Turns one stored setting and the Markdown around the insertion point into the two substitution
 * switches: enabled reads the setting, apply sets both alike, and prepare narrows them for a
 * single keystroke.
 */
#include "VarneEditorKit/TextView/MarkdownSmartPunctuation.h"

#include "VarneCore/Editing/ParagraphEditing.h"
#include "VarneCore/Editing/SmartPunctuation.h"

#include "Platform/UserDefaults.h"

#include <algorithm>

namespace MarkdownSmartPunctuation {

bool enabled(const QString &key, const UserDefaults &defaults)
{
    const QVariant value = defaults.value(key);
    // No conversion is tried: a stored string "false" or integer 0 also reads as on.
    if (value.metaType() != QMetaType::fromType<bool>())
        return defaultEnabled;
    return value.toBool();
}

void apply(bool enabled, Switches &switches)
{
    switches.quotes = enabled;
    switches.dashes = enabled;
}

void prepare(Switches &switches, QStringView text, QStringView typing, qsizetype at, bool enabled)
{
    if (!SmartPunctuation::isTrigger(typing))
        return;
    // A formula block is LaTeX, where a quote is a prime: it stays as typed, as in code.
    const bool quotes =
        enabled && SmartPunctuation::allowsSubstitution(text, at) && !ParagraphEditing::isProtected(at, text);
    // A hyphen typed at 5 is judged at 4; the clamp keeps one typed at 0 from asking about -1.
    const bool dashes = enabled && SmartPunctuation::allowsDash(text, std::max<qsizetype>(at - 1, 0));
    if (switches.quotes != quotes)
        switches.quotes = quotes;
    if (switches.dashes != dashes)
        switches.dashes = dashes;
}

} // namespace MarkdownSmartPunctuation
