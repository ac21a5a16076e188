/*
 * Reads and writes text files in four Unicode forms, keeping the detected encoding beside the
 * text. On the way in, read passes the bytes to decode, which tries byte-order marks, then the
 * pattern of unmarked UTF-16, then strict UTF-8, and gives nothing when none fits. On the way out,
 * encode puts the mark before the converted text and write replaces the file with the result. The
 * static writeKeepingEncoding joins both directions by decoding the present file just to learn its
 * encoding.
 */
#include "VarneCore/Support/TextFileEncoding.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"

#include <QHashFunctions>
#include <QStringDecoder>
#include <QtEndian>

namespace {

constexpr char utf8Mark[] = "\xEF\xBB\xBF";
constexpr char utf16LEMark[] = "\xFF\xFE";
constexpr char utf16BEMark[] = "\xFE\xFF";

bool isHighSurrogate(char16_t u) { return (u & 0xFC00) == 0xD800; }
bool isLowSurrogate(char16_t u) { return (u & 0xFC00) == 0xDC00; }

// Strict: malformed, overlong, surrogate-encoding and truncated sequences all refuse. A second
// byte-order mark is text and is kept.
std::optional<QString> decodeUTF8(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of something held for a next
    // call. ConvertInitialBom keeps a leading mark as text, since decode has already removed the
    // file's own.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // The result must be a QString, as decode() returns a lazy object; the conversion has to run
    // before hasError() can tell anything.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Strict: an odd byte count or an unpaired surrogate refuses.
std::optional<QString> decodeUTF16(QByteArrayView bytes, bool littleEndian)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    const qsizetype count = bytes.size() / 2;
    QString text(count, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    const uchar *in = reinterpret_cast<const uchar *>(bytes.data());
    for (qsizetype i = 0; i < count; ++i)
        out[i] = littleEndian ? qFromLittleEndian<quint16>(in + 2 * i) : qFromBigEndian<quint16>(in + 2 * i);
    // The units are checked after conversion, in native byte order. D83D followed by DE00 is a
    // valid pair and is passed over as one; either unit alone refuses the whole text.
    for (qsizetype i = 0; i < count; ++i) {
        if (isHighSurrogate(out[i])) {
            if (i + 1 >= count || !isLowSurrogate(out[i + 1]))
                return std::nullopt;
            ++i;
        } else if (isLowSurrogate(out[i])) {
            return std::nullopt;
        }
    }
    return text;
}

// No Unicode encoding can carry an unpaired surrogate; it becomes U+FFFD so that encoding never
// drops the rest of the text. None when the text has none (it is encoded as it is).
std::optional<QString> withoutLoneSurrogates(QStringView text)
{
    // A null result means that nothing has needed mending so far, so well-formed text is scanned
    // without being copied.
    QString result;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        bool lone = false;
        if (isHighSurrogate(u)) {
            if (i + 1 < n && isLowSurrogate(text[i + 1].unicode())) {
                if (!result.isNull())
                    result.append(text.mid(i, 2));
                // Steps over the low half, which would otherwise be taken for a lone surrogate on
                // the next round.
                ++i;
                continue;
            }
            lone = true;
        } else if (isLowSurrogate(u)) {
            lone = true;
        }
        // At the first lone unit the copy starts with everything before it: "a", D800, "b" becomes
        // "a", U+FFFD, "b". Reserving allocates, so the result is no longer null even when the bad
        // unit comes first and the copied part is empty.
        if (lone && result.isNull()) {
            result.reserve(n);
            result.append(text.first(i));
        }
        if (!result.isNull())
            result.append(lone ? QChar(QChar::ReplacementCharacter) : QChar(u));
    }
    return result.isNull() ? std::nullopt : std::optional(result);
}

TextFileError fileError(int code, const QString &path, const QString &message)
{
    return TextFileError{code, path, message};
}

} // namespace

QString TextFileEncoding::rawValue() const
{
    switch (m_case) {
    case utf8: return QStringLiteral("utf8");
    case utf8WithBOM: return QStringLiteral("utf8WithBOM");
    case utf16LittleEndian: return QStringLiteral("utf16LittleEndian");
    case utf16BigEndian: return QStringLiteral("utf16BigEndian");
    }
    return {};
}

std::optional<TextFileEncoding> TextFileEncoding::fromRaw(QStringView raw)
{
    // Comparing against rawValue() keeps one list of names for both directions.
    for (Case c : {utf8, utf8WithBOM, utf16LittleEndian, utf16BigEndian}) {
        if (TextFileEncoding(c).rawValue() == raw)
            return TextFileEncoding(c);
    }
    return std::nullopt;
}

std::expected<TextFileEncoding, QString> TextFileEncoding::fromJson(const QJsonValue &value)
{
    if (value.isString()) {
        if (auto encoding = fromRaw(value.toString()))
            return *encoding;
        return std::unexpected(QStringLiteral("Cannot initialize TextFileEncoding from invalid String value %1")
                                   .arg(value.toString()));
    }
    return std::unexpected(QStringLiteral("Expected to decode String but found another value instead."));
}

QString TextFileEncoding::label() const
{
    switch (m_case) {
    case utf8: return QStringLiteral("UTF-8");
    case utf8WithBOM: return QStringLiteral("UTF-8 with BOM");
    case utf16LittleEndian: return QStringLiteral("UTF-16 LE");
    case utf16BigEndian: return QStringLiteral("UTF-16 BE");
    }
    return {};
}

QByteArray TextFileEncoding::byteOrderMark() const
{
    switch (m_case) {
    case utf8: return {};
    case utf8WithBOM: return QByteArray(utf8Mark, 3);
    case utf16LittleEndian: return QByteArray(utf16LEMark, 2);
    case utf16BigEndian: return QByteArray(utf16BEMark, 2);
    }
    return {};
}

std::optional<TextFileEncoding::Decoded> TextFileEncoding::decode(const QByteArray &bytes)
{
    // Three bytes are enough for the longest mark, and a shorter file gives a shorter head, which
    // simply fails to match longer marks.
    const QByteArrayView head = QByteArrayView(bytes).first(std::min<qsizetype>(3, bytes.size()));
    for (Case c : {utf8WithBOM, utf16LittleEndian, utf16BigEndian}) {
        const QByteArray mark = TextFileEncoding(c).byteOrderMark();
        if (!head.startsWith(mark))
            continue;
        // The mark is cut off, so it never appears in the text. A file holding nothing but a mark
        // decodes to empty text and keeps its encoding.
        const QByteArrayView rest = QByteArrayView(bytes).sliced(mark.size());
        std::optional<QString> text = c == utf8WithBOM ? decodeUTF8(rest) : decodeUTF16(rest, c == utf16LittleEndian);
        if (!text)
            return std::nullopt; // a marked file never falls back to another encoding
        return Decoded{std::move(*text), c};
    }
    // This has to come before UTF-8: ASCII text stored as UTF-16 is also valid UTF-8, with a NUL
    // beside each letter. If the strict UTF-16 decoding fails further on, UTF-8 still gets its
    // turn.
    if (auto order = unmarkedUTF16Order(bytes)) {
        if (auto text = decodeUTF16(bytes, *order == utf16LittleEndian))
            return Decoded{std::move(*text), *order};
    }
    if (auto text = decodeUTF8(bytes))
        return Decoded{std::move(*text), utf8};
    return std::nullopt;
}

std::optional<TextFileEncoding> TextFileEncoding::unmarkedUTF16Order(const QByteArray &bytes)
{
    if (bytes.size() < 4 || bytes.size() % 2 != 0)
        return std::nullopt;
    // Both the limit and the size are even, so no pair is split. At most 128 units are looked at,
    // and text beyond them may hold any characters.
    const qsizetype examined = std::min<qsizetype>(256, bytes.size());
    std::optional<Case> kind;
    for (qsizetype i = 0; i < examined; i += 2) {
        const uchar first = uchar(bytes[i]);
        const uchar second = uchar(bytes[i + 1]);
        Case pair;
        // Each pair must be a non-NUL ASCII character in one byte order. 68 00 69 00 reads as
        // little-endian and 00 68 00 69 as big-endian; one other character, or a change of order,
        // ends the guess.
        if (first >= 0x01 && first <= 0x7F && second == 0)
            pair = utf16LittleEndian;
        else if (first == 0 && second >= 0x01 && second <= 0x7F)
            pair = utf16BigEndian;
        else
            return std::nullopt;
        if (kind && *kind != pair)
            return std::nullopt;
        kind = pair;
    }
    // The value is set here, as at least four bytes, two pairs, went through the loop.
    return TextFileEncoding(*kind);
}

QByteArray TextFileEncoding::encode(QStringView text) const
{
    const std::optional<QString> mended = withoutLoneSurrogates(text);
    // The view may point into the mended string, so that string has to live until the end of the
    // method.
    const QStringView clean = mended ? QStringView(*mended) : text;
    QByteArray out = byteOrderMark();
    switch (m_case) {
    case utf8:
    case utf8WithBOM:
        out.append(clean.toUtf8());
        break;
    case utf16LittleEndian:
    case utf16BigEndian: {
        const qsizetype start = out.size();
        // Room is made once for two bytes per unit after the mark: "hi" as UTF-16 LE gives FF FE
        // 68 00 69 00, two bytes of mark and four of text.
        out.resize(start + clean.size() * 2);
        uchar *dest = reinterpret_cast<uchar *>(out.data()) + start;
        for (qsizetype i = 0; i < clean.size(); ++i) {
            const quint16 unit = clean[i].unicode();
            if (m_case == utf16LittleEndian)
                qToLittleEndian(unit, dest + 2 * i);
            else
                qToBigEndian(unit, dest + 2 * i);
        }
        break;
    }
    }
    return out;
}

std::expected<TextFileEncoding::Decoded, TextFileError> TextFileEncoding::read(const QString &path)
{
    // A file that cannot be read and a file that cannot be decoded get different codes, so the
    // caller can tell them apart.
    auto bytes = Files::readAll(path);
    if (!bytes)
        return std::unexpected(fileError(TextFileError::fileReadUnknown, path, bytes.error()));
    if (auto decoded = decode(*bytes))
        return std::move(*decoded);
    return std::unexpected(fileError(TextFileError::fileReadInapplicableStringEncoding, path,
                                     QStringLiteral("The file \u201C%1\u201D couldn\u2019t be opened because the text "
                                                    "encoding of its contents can\u2019t be determined.")
                                         .arg(Paths::lastPathComponent(path))));
}

std::optional<QString> TextFileEncoding::textOf(const QString &path)
{
    // Drops the error, for callers that only need to know whether there is text.
    auto decoded = read(path);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded->text);
}

std::expected<void, TextFileError> TextFileEncoding::write(QStringView text, const QString &path) const
{
    // The whole content is encoded before the file is touched, and a failure carries the message
    // of the file layer.
    auto written = Files::writeAtomically(path, encode(text));
    if (!written)
        return std::unexpected(fileError(TextFileError::fileWriteUnknown, path, written.error()));
    return {};
}

std::expected<void, TextFileError> TextFileEncoding::writeKeepingEncoding(QStringView text, const QString &path)
{
    TextFileEncoding encoding = utf8;
    // The old content must be read before the write replaces it. A failed read or decode is not
    // reported here; it only leaves the UTF-8 default in place.
    if (auto bytes = Files::readAll(path)) {
        if (auto decoded = decode(*bytes))
            encoding = decoded->encoding;
    }
    return encoding.write(text, path);
}

size_t qHash(TextFileEncoding encoding, size_t seed)
{
    // Equal encodings have equal raw values, so the hash agrees with comparison.
    return qHash(encoding.rawValue(), seed);
}
