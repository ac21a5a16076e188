/*
 * Ties settings fields to their user-defaults keys and defaults, and reads and writes those keys
 * through one UserDefaults object. The static table drives reading: a key is looked up there, and
 * the type of its default chooses the typed getter. Writing goes straight to the defaults without
 * consulting the table. No value is cached here, so a read goes to the defaults each time.
 */
#include "Tolm/Settings/TolmSettingsStore.h"

#include "Platform/UserDefaults.h"

using namespace TolmSettingsKeys;

const QList<TolmSettingsStore::Field> &TolmSettingsStore::fields()
{
    // The C++ type of a default matters as much as its value. 15.0 makes fontSize a double and
    // qint64(238) makes readingSpeed a LongLong; a plain 238 would be held as Int, which value()
    // has no case for, so it would be read as a string.
    static const QList<Field> all = {
        {QStringLiteral("theme"), theme, QStringLiteral("paper")},
        {QStringLiteral("matchSystem"), matchSystem, false},
        {QStringLiteral("fontSize"), fontSize, 15.0},
        {QStringLiteral("measure"), measure, QStringLiteral("normal")},
        {QStringLiteral("writingFace"), writingFace, QStringLiteral("duo")},
        {QStringLiteral("readingFace"), readingFace, QStringLiteral("serif")},
        {QStringLiteral("caretShape"), caretShape, QStringLiteral("bar")},
        {QStringLiteral("caretColour"), caretColour, QStringLiteral("accent")},
        {QStringLiteral("caretWeight"), caretWeight, QStringLiteral("thick")},
        {QStringLiteral("caretBlink"), caretBlink, QStringLiteral("standard")},
        {QStringLiteral("focusMode"), focusMode, false},
        {QStringLiteral("typewriterMode"), typewriterMode, false},
        {QStringLiteral("focusDim"), focusDim, true},
        {QStringLiteral("focusTypewriter"), focusTypewriter, false},
        {QStringLiteral("fadeChrome"), fadeChrome, true},
        {QStringLiteral("formatBar"), formatBar, true},
        {QStringLiteral("lineNumbers"), lineNumbers, true},
        {QStringLiteral("showMarkdownSyntax"), showMarkdownSyntax, false},
        {QStringLiteral("readingSpeed"), readingSpeed, qint64(238)},
        {QStringLiteral("autoPair"), autoPair, true},
        {QStringLiteral("smartPunctuation"), smartPunctuation, true},
        {QStringLiteral("vimKeys"), vimKeys, false},
        {QStringLiteral("saveFormat"), saveFormat, QStringLiteral("markdown")},
        {QStringLiteral("launch"), launch, QStringLiteral("welcome")},
        {QStringLiteral("highlightColour"), highlightColour, QStringLiteral("yellow")},
    };
    return all;
}

// Matches the stored key, not the name: "tolm.theme" finds a field, "theme" gives null. The
// pointer leads into the static table, so it stays valid.
const TolmSettingsStore::Field *TolmSettingsStore::field(const QString &key)
{
    for (const Field &f : fields())
        if (f.key == key)
            return &f;
    return nullptr;
}

TolmSettingsStore::TolmSettingsStore(UserDefaults &defaults) : m_defaults(&defaults) {}

TolmSettingsStore::TolmSettingsStore() : m_defaults(&UserDefaults::standard()) {}

QVariant TolmSettingsStore::value(const QString &key) const
{
    const Field *f = field(key);
    if (!f)
        return {};
    switch (f->fallback.typeId()) {
    case QMetaType::Bool: return m_defaults->boolValue(key, f->fallback.toBool());
    case QMetaType::Double: return m_defaults->doubleValue(key, f->fallback.toDouble());
    case QMetaType::LongLong: return m_defaults->integerValue(key, f->fallback.toLongLong());
    default: return m_defaults->stringValue(key, f->fallback.toString());
    }
}

// Checks neither key nor type. Pass the type of the field's default, since value() picks its
// getter by that.
void TolmSettingsStore::setValue(const QString &key, const QVariant &value) const
{
    m_defaults->setValue(key, value);
}

TolmCaret TolmSettingsStore::caret() const
{
    return TolmCaret::fromStrings(string(caretShape), string(caretColour), string(caretWeight), string(caretBlink));
}
