#pragma once

#include <QStringView>

#include <optional>

namespace VarneInlineHTML {

// true for an opening underline tag ("<u>", any case, blanks around allowed),
// false for a closing one, none for any other fragment.
std::optional<bool> underlineTag(QStringView html);

} // namespace VarneInlineHTML
