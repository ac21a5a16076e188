/*
 * Edits a note's front matter by splitting the whole text, changing one key and joining the parts
 * again. Flat edits go through the codec's value map and are written by combine, which also gets
 * the raw block; nested edits work on the raw block alone and are refused when there is none. Each
 * edit takes the full text and hands back a new one, so no state is kept between calls. The scalar
 * functions stand apart and translate between a value and its written YAML form.
 */
#include "VarneNotes/Vault/PropertyEdit.h"

#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"
#include "VarneCore/Markdown/FrontmatterCodec.h"

namespace PropertyEdit {

namespace {

bool holdsLineBreak(QStringView text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == 0x0085 || u == 0x2028 || u == 0x2029)
            return true;
    }
    return false;
}

// The key of the values equal to this one when letter case is ignored.
std::optional<QString> matchingKey(QStringView key, const QMap<QString, QString> &values)
{
    // Returning the stored key rather than the asked one lets the callers edit the entry under the
    // spelling the note already uses.
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (TextCompare::equalsIgnoringCase(it.key(), key))
            return it.key();
    }
    return std::nullopt;
}

} // namespace

QMap<QString, QString> values(const QString &text)
{
    return FrontmatterCodec::split(text).frontmatter.values;
}

// Trims first and judges the trimmed key, so " status " gives "status" while "a:b" gives none,
// since a colon would end the key early.
std::optional<QString> validKey(QStringView key)
{
    const QString clean = trimmed(key);
    if (clean.isEmpty() || clean.contains(u':') || holdsLineBreak(clean) || clean.startsWith(u'#')
        || clean.startsWith(u'-'))
        return std::nullopt;
    return clean;
}

std::optional<QString> existingKey(QStringView key, const QString &text)
{
    return matchingKey(key, values(text));
}

// Writes one flat value, adding the key when no spelling of it is present. The refusals come
// before the map is changed, and the key is judged after matching, because the stored spelling is
// what gets written.
std::optional<QString> setting(const QString &value, const QString &key, const QString &text)
{
    if (holdsLineBreak(value))
        return std::nullopt;
    FrontmatterCodec::SplitResult split = FrontmatterCodec::split(text);
    QMap<QString, QString> &current = split.frontmatter.values;
    // Setting "Tags" in a note that holds "tags" updates "tags" instead of adding a second key.
    const QString target = matchingKey(key, current).value_or(key);
    if (FrontmatterCodec::unrepresentableKeys(split.frontmatter.raw).contains(target))
        return std::nullopt;
    if (!validKey(target))
        return std::nullopt;
    // An equal value returns the text itself, so a front matter that needs no change is not
    // written anew.
    if (current.contains(target) && current.value(target) == value)
        return text;
    current.insert(target, value);
    return FrontmatterCodec::combine(current, split.frontmatter.raw, split.body);
}

// Refuses a key that is present in any letter case, where setting would overwrite its value. The
// trimmed key is the one looked up and written.
std::optional<QString> adding(const QString &key, const QString &value, const QString &text)
{
    const auto valid = validKey(key);
    if (!valid || existingKey(*valid, text))
        return std::nullopt;
    return setting(value, *valid, text);
}

QString yamlScalar(const QString &value)
{
    if (value.isEmpty())
        return value;
    const QChar first = value.front();
    // A lone character is treated as if a space followed it, so the value "-" counts as a list
    // marker and is quoted, while "-5" stays plain.
    const QChar second = value.size() > 1 ? value[1] : QChar(u' ');
    // An opening bracket is left plain only with its closing partner at the end: "[a, b]" passes
    // as a list, "[draft" is quoted.
    const bool list = first == u'[' && value.endsWith(u']');
    // Each test excludes text that YAML would read as something else: an indicator at the start, a
    // colon that makes a key, a "#" after a blank that opens a comment, or outer blanks that a
    // reader drops.
    const bool plain = !QStringView(u"#\"'&*!|>%@`{},]").contains(first)
        && (first != u'[' || list)
        && !((first == u'-' || first == u'?' || first == u':') && (second == u' ' || second == u'\t'))
        && !value.contains(u": ") && !value.contains(u":\t") && !value.endsWith(u':')
        && !value.contains(u" #") && !value.contains(u"\t#")
        && value.front() != u' ' && value.front() != u'\t' && value.back() != u' ' && value.back() != u'\t';
    if (plain)
        return value;
    QString quoted = QStringLiteral("\"");
    for (QChar c : value) {
        // Inside double quotes a backslash begins an escape and a quote ends the scalar, so both
        // get a backslash in front: a: "b" is written as "a: \"b\"".
        if (c == u'\\' || c == u'"')
            quoted.append(u'\\');
        if (c == u'\t') {
            quoted.append(QStringLiteral("\\t"));
            continue;
        }
        quoted.append(c);
    }
    quoted.append(u'"');
    return quoted;
}

QString scalarText(QStringView written)
{
    const QStringView value = TextTrim::trimmedView(written, TrimSet::whitespace);
    if (value.size() >= 2 && value.front() == u'\'' && value.back() == u'\'')
        return value.sliced(1, value.size() - 2).toString().replace(u"''"_qs, u"'"_qs);
    if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') {
        const QStringView inner = value.sliced(1, value.size() - 2);
        QString text;
        text.reserve(inner.size());
        for (qsizetype i = 0; i < inner.size(); ++i) {
            // A backslash that is the last character has nothing to escape and is kept as it is.
            if (inner[i] != u'\\' || i + 1 == inner.size()) {
                text += inner[i];
                continue;
            }
            const QChar escape = inner[++i];
            // Reads the digits after the escape letter, on which i stands. For \x41 the inner text
            // has 4 characters, i is 1 and 1 + 2 < 4 holds, so "41" becomes "A" and i moves on to
            // the last digit.
            auto hex = [&](qsizetype digits) {
                bool ok = false;
                const uint code = i + digits < inner.size() ? inner.sliced(i + 1, digits).toUInt(&ok, 16) : 0;
                // Too few digits, values past the Unicode range and lone surrogates are no
                // character. The backslash and letter are then kept, and the digits follow as
                // ordinary text because i has not moved.
                if (!ok || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                    text += u'\\';
                    text += escape;
                    return;
                }
                const char32_t c = code;
                text += QString::fromUcs4(&c, 1);
                i += digits;
            };
            switch (escape.unicode()) {
            case u't': text += u'\t'; break;
            case u'n': text += u'\n'; break;
            case u'r': text += u'\r'; break;
            case u'0': text += QChar(0); break;
            case u'x': hex(2); break;
            case u'u': hex(4); break;
            case u'U': hex(8); break;
            case u'"': case u'\\': case u'/': case u' ': text += escape; break;
            default:
                text += u'\\';
                text += escape;
            }
        }
        return text;
    }
    // A plain scalar ends where a comment begins.
    for (qsizetype i = 1; i < value.size(); ++i) {
        if (value[i] == u'#' && (value[i - 1] == u' ' || value[i - 1] == u'\t'))
            return TextTrim::trimmed(value.first(i), TrimSet::whitespace);
    }
    return written.toString();
}

// Finds the key in any letter case and removes the stored spelling; a key that is not there is
// refused rather than returning the text unchanged.
std::optional<QString> removing(const QString &key, const QString &text)
{
    FrontmatterCodec::SplitResult split = FrontmatterCodec::split(text);
    const auto target = matchingKey(key, split.frontmatter.values);
    if (!target)
        return std::nullopt;
    split.frontmatter.values.remove(*target);
    return FrontmatterCodec::combine(split.frontmatter.values, split.frontmatter.raw, split.body);
}

std::optional<QString> settingNested(const QString &value, const QStringList &path, const QString &text)
{
    if (holdsLineBreak(value) || std::any_of(path.begin(), path.end(), [](const QString &k) { return holdsLineBreak(k); }))
        return std::nullopt;
    const FrontmatterCodec::SplitResult split = FrontmatterCodec::split(text);
    if (!split.frontmatter.raw)
        return std::nullopt;
    const auto block = FrontmatterCodec::settingNestedValue(value, path, *split.frontmatter.raw);
    if (!block)
        return std::nullopt;
    // The codec's block equals the old one when the value is already set, and the text then goes
    // back untouched.
    if (*block == *split.frontmatter.raw)
        return text;
    return *block + u'\n' + split.body;
}

std::optional<QString> removingNested(const QStringList &path, const QString &text)
{
    const FrontmatterCodec::SplitResult split = FrontmatterCodec::split(text);
    if (!split.frontmatter.raw)
        return std::nullopt;
    const auto block = FrontmatterCodec::removingNested(path, *split.frontmatter.raw);
    if (!block)
        return std::nullopt;
    // Goes through replacingBlock because removing the last key can leave an empty block, which is
    // then dropped together with its fences.
    return replacingBlock(*block, split.body);
}

// Puts a block before the body, with or without its "---" fences: "a: 1" becomes "---\na:
// 1\n---\n" followed by the body. A block with nothing between the fences yields the body alone.
QString replacingBlock(const QString &block, const QString &body)
{
    const QString clean = trimmed(block, TrimSet::whitespaceAndNewlines);
    QStringView inner = clean;
    if (inner.startsWith(u"---"))
        inner = inner.mid(3);
    if (inner.endsWith(u"---"))
        inner.chop(3);
    if (trimmedView(inner, TrimSet::whitespaceAndNewlines).isEmpty())
        return body;
    QString result = clean;
    if (!result.startsWith(u"---"))
        result.prepend(u"---\n"_qs);
    // The line feed is part of the test, so "a: x---" still gets a closing fence of its own.
    if (!result.endsWith(u"\n---"))
        result += u"\n---"_qs;
    return result + u'\n' + body;
}

QString replacingBlockIn(const QString &block, const QString &text)
{
    return replacingBlock(block, FrontmatterCodec::split(text).body);
}

} // namespace PropertyEdit
