#pragma once
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// Whether a new document is Markdown or plain text ("tolm.saveFormat", default markdown). Content
// types are MIME type names: Markdown is "text/markdown" (a kind of plain text), plain text
// "text/plain".
struct TolmSaveFormat
{
    enum Value { markdown, text };
    Value value = markdown;

    constexpr TolmSaveFormat(Value v = markdown) : value(v) {}

    static inline const QString defaultsKey = QStringLiteral("tolm.saveFormat");
    static inline const QString markdownType = QStringLiteral("text/markdown");
    static inline const QString plainTextType = QStringLiteral("text/plain");

    QString rawValue() const;
    static std::optional<TolmSaveFormat> fromRaw(QStringView raw);

    // Read afresh at every call: exactly "text" is text, anything else (or nothing) markdown.
    static TolmSaveFormat current();
    QString contentType() const;
    // This format's type first, then `types` in their order without it.
    QStringList leading(const QStringList &types) const;

    // Gives every open untitled document whose type differs the type of `current()`; documents
    // with a file keep theirs.
    static void applyToUntitledDocuments();

    friend bool operator==(TolmSaveFormat a, TolmSaveFormat b) { return a.value == b.value; }
};
