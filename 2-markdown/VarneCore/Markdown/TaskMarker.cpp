/*
 * Compiles the task marker pattern once per form, on first use, then hands out that same regex by
 * reference on each call.
 */
#include "VarneCore/Markdown/TaskMarker.h"

namespace TaskMarker {

namespace {
constexpr const char16_t *patternText = u"^([ \\t]*)[-*+][ \\t]+\\[([ xX])\\][ \\t]+";
}

const Regex &pattern()
{
    static const Regex regex = Regex::shared(patternText);
    return regex;
}

const Regex &patternOnEveryLine()
{
    static const Regex regex = Regex::shared(patternText, Regex::AnchorsMatchLines);
    return regex;
}

} // namespace TaskMarker
