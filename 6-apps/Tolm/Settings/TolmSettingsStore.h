#pragma once
#include "Tolm/Preferences/TolmCaret.h"

#include <QList>
#include <QString>
#include <QVariant>

class UserDefaults;

// The settings of the settings window, each bound to its user-defaults key with the default every
// other reader of that key declares. Holds nothing but the bindings: reading a field reads the
// key, writing it writes the key, so every store over the same defaults agrees.
class TolmSettingsStore
{
public:
    struct Field
    {
        QString name;
        QString key;
        // Its type is the stored type: bool, double, integer (qint64) or string.
        QVariant fallback;
    };
    // The 25 fields in their fixed order.
    static const QList<Field> &fields();
    static const Field *field(const QString &key);

    explicit TolmSettingsStore(UserDefaults &defaults);
    TolmSettingsStore();

    UserDefaults &defaults() const { return *m_defaults; }

    // The value of a field's key with the field's type; a missing key or a value of another type
    // reads as the default. Invalid for a key that is no field.
    QVariant value(const QString &key) const;
    bool boolean(const QString &key) const { return value(key).toBool(); }
    QString string(const QString &key) const { return value(key).toString(); }
    double number(const QString &key) const { return value(key).toDouble(); }
    qint64 integer(const QString &key) const { return value(key).toLongLong(); }
    void setValue(const QString &key, const QVariant &value) const;

    // The caret built from the four caret keys, each falling back on its own.
    TolmCaret caret() const;

private:
    UserDefaults *m_defaults;
};

// The keys of the fields, as the panes name them.
namespace TolmSettingsKeys {
inline const QString theme = QStringLiteral("tolm.theme");
inline const QString matchSystem = QStringLiteral("tolm.matchSystem");
inline const QString fontSize = QStringLiteral("tolm.fontSize");
inline const QString measure = QStringLiteral("tolm.measure");
inline const QString writingFace = QStringLiteral("tolm.writingFace");
inline const QString readingFace = QStringLiteral("tolm.readingFace");
inline const QString caretShape = QStringLiteral("tolm.caretShape");
inline const QString caretColour = QStringLiteral("tolm.caretColour");
inline const QString caretWeight = QStringLiteral("tolm.caretWeight");
inline const QString caretBlink = QStringLiteral("tolm.caretBlink");
inline const QString focusMode = QStringLiteral("tolm.focusMode");
inline const QString typewriterMode = QStringLiteral("tolm.typewriterMode");
inline const QString focusDim = QStringLiteral("tolm.focusDim");
inline const QString focusTypewriter = QStringLiteral("tolm.focusTypewriter");
inline const QString fadeChrome = QStringLiteral("tolm.fadeChrome");
inline const QString formatBar = QStringLiteral("tolm.formatBar");
inline const QString lineNumbers = QStringLiteral("tolm.lineNumbers");
inline const QString showMarkdownSyntax = QStringLiteral("tolm.showMarkdownSyntax");
inline const QString readingSpeed = QStringLiteral("tolm.readingSpeed");
inline const QString autoPair = QStringLiteral("tolm.autoPair");
inline const QString smartPunctuation = QStringLiteral("tolm.smartPunctuation");
inline const QString vimKeys = QStringLiteral("tolm.vimKeys");
inline const QString saveFormat = QStringLiteral("tolm.saveFormat");
inline const QString launch = QStringLiteral("tolm.launch");
inline const QString highlightColour = QStringLiteral("HighlightColour");
} // namespace TolmSettingsKeys
