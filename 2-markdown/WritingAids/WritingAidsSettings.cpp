/*
 * Turns the user defaults stored under one prefix into the options that a prose analysis runs
 * with. Switches and the ignored list are read through two typed helpers that answer none for a
 * missing or wrongly typed value, and the calling method then falls back to its own default.
 * options() gathers the switched-on categories, the custom patterns and the ignored keys, and
 * alwaysIgnore() is what adds to those keys.
 */
#include "WritingAids/WritingAidsSettings.h"

#include "WritingAids/WritingAids.h"

#include <algorithm>

namespace {

// A stored Boolean, or none for a missing key or another type.
std::optional<bool> storedBool(const UserDefaults &defaults, const QString &key)
{
    const QVariant value = defaults.value(key);
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

// One element that is not a string makes the whole array count as absent, so no caller gets a
// partly read list.
std::optional<QStringList> storedStrings(const UserDefaults &defaults, const QString &key)
{
    const std::optional<QVariantList> array = defaults.arrayValue(key);
    if (!array)
        return std::nullopt;
    QStringList out;
    for (const QVariant &v : *array) {
        if (v.typeId() != QMetaType::QString)
            return std::nullopt;
        out.append(v.toString());
    }
    return out;
}

} // namespace

const WritingAidsSettings &WritingAidsSettings::tolm()
{
    static const WritingAidsSettings value{QStringLiteral("tolm.writingAids")};
    return value;
}

const WritingAidsSettings &WritingAidsSettings::varne()
{
    static const WritingAidsSettings value{QStringLiteral("VarneWritingAids")};
    return value;
}

const QString &WritingAidsSettings::promise()
{
    static const QString text = QStringLiteral("On this computer, no network, no AI, never saved to your file.");
    return text;
}

bool WritingAidsSettings::isEnabled(const UserDefaults &defaults) const
{
    return storedBool(defaults, enabledKey()).value_or(false);
}

// The key comes from the category's setting, so categories that map to the same setting share one
// stored switch. Without a stored Boolean the category follows its built-in default.
bool WritingAidsSettings::isOn(WritingAidCategory category, const UserDefaults &defaults) const
{
    return storedBool(defaults, key(category)).value_or(WritingAidCategories::isOnByDefault(category));
}

void WritingAidsSettings::set(WritingAidCategory category, bool on, UserDefaults &defaults) const
{
    defaults.setValue(key(category), on);
}

QStringList WritingAidsSettings::ignored(const UserDefaults &defaults) const
{
    return storedStrings(defaults, ignoredKey()).value_or(QStringList());
}

void WritingAidsSettings::alwaysIgnore(const QString &word, UserDefaults &defaults) const
{
    // The normalised form is what gets compared and stored, so spellings that normalise alike take
    // one place in the list.
    const QString key = WritingAids::normalisedKey(word);
    if (key.isEmpty())
        return;
    QStringList list = ignored(defaults);
    if (list.contains(key))
        return;
    list.append(key);
    // Orders by UTF-16 code unit and not by locale, so the stored order does not depend on the
    // user's language.
    std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
    defaults.setValue(ignoredKey(), list);
}

WritingAidsOptions WritingAidsSettings::options(const UserDefaults &defaults) const
{
    QSet<WritingAidCategory> on;
    for (WritingAidCategory c : WritingAidCategories::settings())
        if (isOn(c, defaults))
            on.insert(c);
    // One switch governs both length categories, so the very long one joins whenever the long one
    // is on.
    if (on.contains(WritingAidCategory::longSentence))
        on.insert(WritingAidCategory::veryLongSentence);
    const QString patterns = defaults.contains(customPatternsKey()) ? defaults.stringValue(customPatternsKey()) : QString();
    const QStringList ignoredKeys = ignored(defaults);
    return WritingAidsOptions(on, WritingAidsCustomPatterns::parsing(patterns),
                              QSet<QString>(ignoredKeys.begin(), ignoredKeys.end()));
}

bool WritingAidsSettings::includesQuotes(const UserDefaults &defaults) const
{
    return storedBool(defaults, includeQuotesKey()).value_or(false);
}

bool WritingAidsSettings::rhythm(const UserDefaults &defaults) const
{
    return storedBool(defaults, rhythmKey()).value_or(false);
}
