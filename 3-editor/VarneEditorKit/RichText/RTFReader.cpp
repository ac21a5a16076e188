/*
 * Turns RTF bytes into text plus bold, italic and link attributes in a single forward pass. The
 * loop in Reader::read splits the bytes into braces, control sequences and text; braces push and
 * pop a GroupState, control words change the innermost one, and text reaches append, which sends
 * it to the output, to a field instruction or nowhere according to that state. Escaped and 8-bit
 * bytes wait in m_bytes until flushBytes decodes them, so whatever changes the style, the
 * destination or the code page has to flush first. finish then repairs surrogates and turns the
 * collected runs into attributes.
 */
#include "VarneEditorKit/RichText/RTFReader.h"

#include "Platform/FontPoints.h"

#include <QList>
#include <QSet>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <memory>

namespace RTFReader {

namespace {

// Longer words are still consumed whole, but only the first 32 letters are kept; no word compared
// here is that long, so a cut one matches nothing.
constexpr int maxWordLength = 32;
// Ten digits reach at most 9999999999, which fits in qint64; further digits are consumed and
// ignored, so the value cannot overflow.
constexpr int maxParameterDigits = 10;
constexpr int maxUnicodeSkip = 16;

// Where the text of a group goes.
enum class Destination { text, skipped, fieldInstruction, fieldResult };

// The formatting state of one brace level. openGroup copies the enclosing state and closeGroup
// drops the copy, so a change made inside a group ends with it.
struct GroupState {
    bool bold = false;
    bool italic = false;
    int unicodeSkip = 1;
    Destination destination = Destination::text;
    int field = -1; // index into the open fields, -1 outside any
    QString link;   // the address of the field result being read
    bool ignorableNext = false; // "\*" came first: an unknown destination is skipped
};

// A field whose group is still open. The instruction gathers the text of fldinst and is read for
// its address when fldrslt arrives.
struct Field {
    QString instruction;
    // Read from the instruction at the field's first result, once: a field may carry many.
    std::optional<QString> target;
};

// Destinations whose text never shows.
const QSet<QByteArray> &skippedDestinations()
{
    // Built once and shared by all calls. A destination missing here is skipped only when \*
    // precedes it; otherwise its word is ignored and its text shows.
    static const QSet<QByteArray> names = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "objdata", "header", "headerl",
        "headerr", "headerf", "footer", "footerl", "footerr", "footerf", "footnote", "listtable",
        "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "themedata", "colorschememapping",
        "datastore", "latentstyles", "pgdsctbl", "filetbl", "revtbl", "shppict", "nonshppict", "shpinst",
        "bkmkstart", "bkmkend", "xe", "tc", "txe", "template", "comment", "annotation", "atnid",
        "atnauthor", "expandedcolortbl", "fldtype", "datafield", "formfield", "mmathPr", "panose",
        "falt", "userprops", "docvar", "wgrffmtfilter", "ftnsep", "ftnsepc", "aftnsep", "aftnsepc",
    };
    return names;
}

// The address of a HYPERLINK field instruction: its first argument that is not a switch, with
// the bookmark of a "\l" switch as the fragment.
QString hyperlinkTarget(QStringView instruction)
{
    // First cut the instruction into tokens, at spaces or between quotes. HYPERLINK "a.html" \l
    // "top" gives four tokens and ends as a.html#top.
    QStringList tokens;
    qsizetype i = 0;
    while (i < instruction.size()) {
        const QChar c = instruction[i];
        if (c.unicode() <= 0x20) {
            ++i;
            continue;
        }
        QString token;
        if (c == u'"') {
            ++i;
            while (i < instruction.size() && instruction[i] != u'"')
                token.append(instruction[i++]);
            ++i;
        } else {
            while (i < instruction.size() && instruction[i].unicode() > 0x20)
                token.append(instruction[i++]);
        }
        tokens.append(token);
    }
    if (tokens.isEmpty() || tokens.first().compare(u"HYPERLINK", Qt::CaseInsensitive) != 0)
        return {};
    QString address;
    QString bookmark;
    for (qsizetype t = 1; t < tokens.size(); ++t) {
        const QString &token = tokens[t];
        if (token.startsWith(u'\\')) {
            // These switches own the token after them, which must not be taken for the address;
            // other switches stand alone.
            const bool takesArgument = token == u"\\l" || token == u"\\o" || token == u"\\t";
            if (takesArgument && t + 1 < tokens.size()) {
                if (token == u"\\l")
                    bookmark = tokens[t + 1];
                ++t;
            }
            continue;
        }
        if (address.isEmpty())
            address = token;
    }
    if (!bookmark.isEmpty())
        address += u'#' + bookmark;
    return address;
}

// Called by ICU for input it cannot convert. The status arrives holding the error and has to be
// cleared, or the conversion would stop at the first bad sequence.
void writeReplacement(const void *, UConverterToUnicodeArgs *args, const char *, int32_t,
                      UConverterCallbackReason reason, UErrorCode *status)
{
    if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR)
        return; // reset, close and clone write nothing
    static const UChar replacement = 0xFFFD;
    *status = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, status);
}

struct ConverterCloser {
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};

class Reader
{
public:
    explicit Reader(const QByteArray &data) : m_data(data) {}

    Document read()
    {
        m_codePage = "windows-1252";
        while (m_at < m_data.size() && !m_finished) {
            const char c = m_data[m_at];
            if (c == '{') {
                ++m_at;
                // Flushed before the group changes, so the waiting bytes take the style and
                // destination of the group they were read in.
                flushBytes();
                openGroup();
            } else if (c == '}') {
                ++m_at;
                flushBytes();
                closeGroup();
            } else if (c == '\\') {
                ++m_at;
                controlSequence();
            } else {
                ++m_at;
                byte(static_cast<unsigned char>(c));
            }
        }
        flushBytes();
        return finish();
    }

private:
    GroupState &state() { return m_groups.last(); }
    bool ignoring() const { return m_overflow > 0 || m_groups.isEmpty(); }

    void openGroup()
    {
        // A brace ends the run of fallback characters, even when fewer than expected were seen.
        m_pendingSkip = 0;
        if (m_overflow > 0 || m_groups.size() >= maxGroupDepth) {
            // Counted instead of stored, so that closeGroup can pair the braces and return to the
            // right level.
            ++m_overflow;
            return;
        }
        GroupState next = m_groups.isEmpty() ? GroupState() : state();
        next.ignorableNext = false;
        m_groups.append(next);
    }

    void closeGroup()
    {
        m_pendingSkip = 0;
        if (m_overflow > 0) {
            --m_overflow;
            return;
        }
        if (m_groups.isEmpty()) {
            m_finished = true;
            return;
        }
        // Inner groups inherit the field index, so closing the fldinst group leaves the field in
        // place; only when the enclosing group has another index are this field and later ones
        // dropped.
        const GroupState closed = m_groups.takeLast();
        // A field ends with the group that opened it.
        if (closed.field >= 0 && (m_groups.isEmpty() || m_groups.last().field != closed.field))
            m_fields.resize(std::min<qsizetype>(m_fields.size(), closed.field));
        // The outermost group is closed: the document ends here and bytes after it are not read.
        if (m_groups.isEmpty())
            m_finished = true;
    }

    // A control word or symbol; the backslash is consumed.
    void controlSequence()
    {
        if (m_at >= m_data.size())
            return;
        const char c = m_data[m_at];
        if (!isLetter(c)) {
            ++m_at;
            controlSymbol(c);
            return;
        }
        QByteArray word;
        while (m_at < m_data.size() && isLetter(m_data[m_at])) {
            if (word.size() < maxWordLength)
                word.append(m_data[m_at]);
            ++m_at;
        }
        std::optional<qint64> parameter;
        bool negative = false;
        if (m_at < m_data.size() && m_data[m_at] == '-' && m_at + 1 < m_data.size() && isDigit(m_data[m_at + 1])) {
            negative = true;
            ++m_at;
        }
        if (m_at < m_data.size() && isDigit(m_data[m_at])) {
            qint64 value = 0;
            int digits = 0;
            while (m_at < m_data.size() && isDigit(m_data[m_at])) {
                if (digits < maxParameterDigits)
                    value = value * 10 + (m_data[m_at] - '0');
                ++digits;
                ++m_at;
            }
            parameter = negative ? -value : value;
        }
        // One space after a control word is its delimiter and not text; a second one would show.
        if (m_at < m_data.size() && m_data[m_at] == ' ')
            ++m_at;

        // "\bin" data is skipped even while skipping fallback characters.
        if (word == "bin") {
            flushBytes();
            // Cut to the bytes that remain, so a length that is too large stops at the end of the
            // data. This comes before the ignoring test, since braces inside the binary data must
            // not count as groups.
            const qint64 length = std::max<qint64>(0, parameter.value_or(0));
            m_at += std::min<qint64>(length, m_data.size() - m_at);
            return;
        }
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        if (ignoring())
            return;
        controlWord(word, parameter);
    }

    void controlSymbol(char c)
    {
        if (c == '\'') {
            // Both digits are consumed before the skip is tested, so an escape counts as one
            // fallback character. \'e9 gives 14 * 16 + 9 = 233, which is é in windows-1252.
            int value = 0;
            int digits = 0;
            while (digits < 2 && m_at < m_data.size() && hexValue(m_data[m_at]) >= 0) {
                value = value * 16 + hexValue(m_data[m_at]);
                ++digits;
                ++m_at;
            }
            if (m_pendingSkip > 0) {
                --m_pendingSkip;
                return;
            }
            // An escape with fewer than two digits adds nothing. The byte is only stored, since a
            // multi-byte character may need the next escape too.
            if (digits == 2)
                m_bytes.append(char(value));
            return;
        }
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        if (ignoring())
            return;
        switch (c) {
        case '*': state().ignorableNext = true; return;
        case '{':
        case '}':
        case '\\': put(QChar(QLatin1Char(c))); return;
        case '~': put(QChar(0x00A0)); return;
        case '_': put(QChar(0x2011)); return;
        // A backslash before a line break is a paragraph break. After backslash, CR, LF the CR
        // makes the newline and byte() drops the LF.
        case '\n':
        case '\r': put(QChar(u'\n')); return;
        case '\t': put(QChar(u'\t')); return;
        default: return; // "\-", "\:", "\|" and unknown symbols show nothing
        }
    }

    void controlWord(const QByteArray &word, std::optional<qint64> parameter)
    {
        GroupState &s = state();
        const bool ignorable = s.ignorableNext;
        s.ignorableNext = false;
        if (word == "fldinst") {
            flushBytes();
            s.destination = s.field >= 0 ? Destination::fieldInstruction : Destination::skipped;
            return;
        }
        if (word == "fldrslt") {
            flushBytes();
            s.destination = s.destination == Destination::skipped ? Destination::skipped : Destination::fieldResult;
            if (s.field >= 0 && s.field < m_fields.size()) {
                Field &field = m_fields[s.field];
                if (!field.target)
                    field.target = hyperlinkTarget(field.instruction);
                s.link = *field.target;
            }
            return;
        }
        // Fields nest: the new one goes to the end of m_fields, and this group and its inner
        // groups refer to it by index.
        if (word == "field") {
            flushBytes();
            m_fields.emplaceBack();
            s.field = int(m_fields.size() - 1);
            return;
        }
        // The field words are handled above this test, since fldinst usually comes with \* and
        // would be skipped here.
        if (skippedDestinations().contains(word) || ignorable) {
            flushBytes();
            s.destination = Destination::skipped;
            return;
        }

        const bool on = !parameter || *parameter != 0;
        if (word == "b") {
            flushBytes();
            s.bold = on;
        } else if (word == "i") {
            flushBytes();
            s.italic = on;
        } else if (word == "plain") {
            flushBytes();
            s.bold = false;
            s.italic = false;
        } else if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") {
            put(QChar(u'\n'));
        } else if (word == "tab" || word == "cell") {
            put(QChar(u'\t'));
        } else if (word == "u") {
            unicode(parameter);
        } else if (word == "uc") {
            s.unicodeSkip = int(std::clamp<qint64>(parameter.value_or(1), 0, maxUnicodeSkip));
        } else if (word == "ansicpg") {
            // The code page belongs to the whole document and outlives the group. Bytes already
            // waiting are decoded in the old one first; \ansicpg1251 then selects windows-1251.
            flushBytes();
            if (parameter && *parameter > 0 && *parameter < 100000)
                m_codePage = "windows-" + QByteArray::number(*parameter);
        } else if (word == "mac") {
            flushBytes();
            m_codePage = "macintosh";
        } else if (word == "emdash") {
            put(QChar(0x2014));
        } else if (word == "endash") {
            put(QChar(0x2013));
        } else if (word == "lquote") {
            put(QChar(0x2018));
        } else if (word == "rquote") {
            put(QChar(0x2019));
        } else if (word == "ldblquote") {
            put(QChar(0x201C));
        } else if (word == "rdblquote") {
            put(QChar(0x201D));
        } else if (word == "bullet") {
            put(QChar(0x2022));
        } else if (word == "emspace") {
            put(QChar(0x2003));
        } else if (word == "enspace") {
            put(QChar(0x2002));
        }
    }

    void unicode(std::optional<qint64> parameter)
    {
        // Values outside one UTF-16 unit (signed or not) are not characters: the fallback shows.
        if (!parameter || *parameter < -32768 || *parameter > 65535)
            return;
        const char16_t unit = char16_t(*parameter < 0 ? *parameter + 65536 : *parameter);
        if (unit != 0)
            put(QChar(unit));
        // Set after put, and also for a zero value, whose fallback is then skipped although
        // nothing showed.
        m_pendingSkip = state().unicodeSkip;
    }

    void byte(unsigned char c)
    {
        // Line breaks in the data only lay out the file. They are dropped before the skip test, so
        // they do not use up a fallback character.
        if (c == '\r' || c == '\n' || c == 0)
            return;
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        if (ignoring())
            return;
        if (c == '\t') {
            put(QChar(u'\t'));
            return;
        }
        if (c < 0x20)
            return;
        // ASCII waits too once bytes are pending, because it may be the second byte of a
        // character: in code page 932 \'83A is 0x83 0x41, one katakana letter.
        if (c < 0x80 && m_bytes.isEmpty()) {
            put(QChar(QLatin1Char(char(c))));
            return;
        }
        m_bytes.append(char(c));
    }

    // Decodes the bytes gathered from "\'hh" escapes and 8-bit text in the document's code page.
    void flushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        // Emptied even when ignoring, so bytes from an ignored group cannot surface later.
        const QByteArray bytes = std::exchange(m_bytes, {});
        if (ignoring())
            return;
        append(decode(bytes));
    }

    QString decode(const QByteArray &bytes)
    {
        if (m_converterName != m_codePage) {
            // Recorded before opening, so a code page that fails to open is not tried again at
            // each flush.
            m_converterName = m_codePage;
            UErrorCode status = U_ZERO_ERROR;
            m_converter.reset(ucnv_open(m_codePage.constData(), &status));
            if (U_FAILURE(status))
                m_converter.reset();
            // A byte sequence the code page cannot read (one cut short, say) shows as U+FFFD; the
            // converter's own substitute can be a control character (U+001A).
            if (m_converter)
                ucnv_setToUCallBack(m_converter.get(), writeReplacement, nullptr, nullptr, nullptr, &status);
            if (U_FAILURE(status))
                m_converter.reset();
        }
        if (!m_converter) {
            // No such code page: Latin-1, whose C1 range holds only control characters.
            QString latin;
            for (char b : bytes) {
                const auto byte = static_cast<unsigned char>(b);
                latin.append(byte >= 0x80 && byte < 0xA0 ? QChar(0xFFFD) : QChar(char16_t(byte)));
            }
            return latin;
        }
        ucnv_reset(m_converter.get());
        QString result(bytes.size() * 2 + 2, Qt::Uninitialized);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = ucnv_toUChars(m_converter.get(), reinterpret_cast<UChar *>(result.data()),
                                             int32_t(result.size()), bytes.constData(), int32_t(bytes.size()),
                                             &status);
        if (U_FAILURE(status))
            return QString(bytes.size(), QChar(0xFFFD));
        result.truncate(length);
        return result;
    }

    void put(QChar c)
    {
        // Waiting bytes came earlier in the document and go out first.
        flushBytes();
        if (ignoring())
            return;
        append(QString(c));
    }

    void append(const QString &text)
    {
        const GroupState &s = state();
        switch (s.destination) {
        case Destination::skipped: return;
        case Destination::fieldInstruction:
            if (s.field >= 0 && s.field < m_fields.size())
                m_fields[s.field].instruction.append(text);
            return;
        case Destination::text:
        case Destination::fieldResult: break;
        }
        const QString link = s.destination == Destination::fieldResult ? s.link : QString();
        // A run is opened only where style or link changes, starting at the current end of the
        // text. Runs are thus in order and each ends where the next starts, which finish relies
        // on.
        if (m_runs.isEmpty() || m_runs.last().bold != s.bold || m_runs.last().italic != s.italic
            || m_runs.last().link != link)
            m_runs.append({m_text.size(), s.bold, s.italic, link});
        m_text.append(text);
    }

    Document finish()
    {
        // Lone surrogates from "\u" values would make the text invalid.
        for (qsizetype i = 0; i < m_text.size(); ++i) {
            const QChar c = m_text[i];
            if (c.isHighSurrogate() && i + 1 < m_text.size() && m_text[i + 1].isLowSurrogate()) {
                ++i;
                continue;
            }
            if (c.isSurrogate())
                m_text[i] = QChar(0xFFFD);
        }
        Document document{m_text, AttributeStore(m_text.size())};
        for (qsizetype r = 0; r < m_runs.size(); ++r) {
            const Run &run = m_runs[r];
            const qsizetype end = r + 1 < m_runs.size() ? m_runs[r + 1].start : m_text.size();
            TextAttributes attributes;
            // The family and size are fixed, as \f and \fs are not read; only bold and italic come
            // from the data.
            attributes.insert(AttributeKey::font,
                              FontPoints::make(QStringLiteral("Helvetica"), 12,
                                               run.bold ? QFont::Bold : QFont::Normal, run.italic));
            if (!run.link.isEmpty())
                attributes.insert(AttributeKey::link, run.link);
            document.attributes.setAttributes(attributes, {run.start, end - run.start});
        }
        return document;
    }

    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    struct Run {
        qsizetype start;
        bool bold;
        bool italic;
        QString link;
    };

    // Refers to the caller's array, which must outlive the reader.
    const QByteArray &m_data;
    qsizetype m_at = 0;
    bool m_finished = false;
    QList<GroupState> m_groups;
    int m_overflow = 0;     // groups opened beyond the depth bound, read as nothing
    int m_pendingSkip = 0;  // fallback characters still to skip after "\u"
    QList<Field> m_fields;
    QByteArray m_bytes;
    QByteArray m_codePage;
    QByteArray m_converterName;
    std::unique_ptr<UConverter, ConverterCloser> m_converter;
    QString m_text;
    QList<Run> m_runs;
};

} // namespace

std::optional<Document> read(const QByteArray &data)
{
    qsizetype start = 0;
    while (start < data.size() && (data[start] == ' ' || data[start] == '\t' || data[start] == '\r' || data[start] == '\n'))
        ++start;
    // Only the opening is checked; after it, damaged or truncated input still gives a document
    // with whatever could be read.
    if (!QByteArrayView(data).sliced(start).startsWith("{\\rtf"))
        return std::nullopt;
    const QByteArray body = data.sliced(start);
    return Reader(body).read();
}

} // namespace RTFReader
