#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <expected>
#include <optional>

// A failed read or write of a text file. Codes follow the platform's file error numbers, so a
// caller can tell an undecodable file (fileReadInapplicableStringEncoding) from other failures.
struct TextFileError {
    static constexpr int fileReadUnknown = 256;
    static constexpr int fileReadInapplicableStringEncoding = 261;
    static constexpr int fileWriteUnknown = 512;

    int code = fileReadUnknown;
    QString path;
    QString message;

    bool operator==(const TextFileError &) const = default;
};

// The Unicode encoding a text file is stored in, so that a document is saved exactly as it was
// found: same encoding, same byte-order mark or none, line endings untouched.
class TextFileEncoding
{
public:
    enum Case : quint8 { utf8, utf8WithBOM, utf16LittleEndian, utf16BigEndian };

    struct Decoded;

    constexpr TextFileEncoding(Case c = utf8) : m_case(c) {}
    constexpr operator Case() const { return m_case; }

    QString rawValue() const;
    // Exactly the four raw values, compared case-sensitively.
    static std::optional<TextFileEncoding> fromRaw(QStringView raw);
    // Stored as the raw value alone; any other value is corrupted data.
    QJsonValue toJson() const { return rawValue(); }
    static std::expected<TextFileEncoding, QString> fromJson(const QJsonValue &value);

    QString label() const;
    QByteArray byteOrderMark() const;

    static std::expected<Decoded, TextFileError> read(const QString &path);
    static std::optional<QString> textOf(const QString &path);
    static std::optional<Decoded> decode(const QByteArray &bytes);
    static std::optional<TextFileEncoding> unmarkedUTF16Order(const QByteArray &bytes);

    // The mark followed by the text. Never fails: a lone surrogate, which no Unicode encoding can
    // carry, is written as U+FFFD so the rest of the text is never lost.
    QByteArray encode(QStringView text) const;
    std::expected<void, TextFileError> write(QStringView text, const QString &path) const;
    // Writes in the encoding of the file now at the path; UTF-8 when there is none or it does not
    // decode.
    static std::expected<void, TextFileError> writeKeepingEncoding(QStringView text, const QString &path);

private:
    Case m_case;
};

struct TextFileEncoding::Decoded {
    QString text;
    TextFileEncoding encoding;
    bool operator==(const Decoded &) const = default;
};

size_t qHash(TextFileEncoding encoding, size_t seed = 0);
