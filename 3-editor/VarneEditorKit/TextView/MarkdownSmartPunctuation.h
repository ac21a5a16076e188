#pragma once

#include <QString>
#include <QStringView>

class UserDefaults;

// Whether the editor's typographic quote and dash substitution may act on the next keystroke:
// straight quotes and double hyphens survive in code, links, HTML tags, front matter, table rows
// and rules, while prose gets curly quotes and dashes. The editor keeps the two switches and
// performs the substitution when they are on.
namespace MarkdownSmartPunctuation {

inline const QString tolmDefaultsKey = QStringLiteral("tolm.smartPunctuation");
inline const QString varneDefaultsKey = QStringLiteral("VarneSmartPunctuation");
inline constexpr bool defaultEnabled = true;

// The editor's automatic quote and dash substitution.
struct Switches {
    bool quotes = defaultEnabled;
    bool dashes = defaultEnabled;
    bool operator==(const Switches &) const = default;
};

// The stored switch; a missing value or one that is not a Boolean reads as on.
bool enabled(const QString &key, const UserDefaults &defaults);
// Both substitutions on or off.
void apply(bool enabled, Switches &switches);
// Before `typing` is inserted at `at` in `text`: for a quote or hyphen, turns each substitution on
// only where the Markdown allows it; any other typing leaves the switches as they are.
void prepare(Switches &switches, QStringView text, QStringView typing, qsizetype at, bool enabled);

} // namespace MarkdownSmartPunctuation
