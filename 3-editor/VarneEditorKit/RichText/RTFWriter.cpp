/*
 * Builds an RTF document from text and its attributes. The body comes first, in a byte array of
 * its own: an outer pass over link ranges opens a hyperlink field where there is an address, and
 * an inner pass writes each attribute run as a group with its formatting words and escaped text.
 * Fonts and colours get their table numbers as runs use them, so the header with both tables can
 * be put together only afterwards, ahead of the finished body.
 */
#include "VarneEditorKit/RichText/RTFWriter.h"

#include "Platform/FontPoints.h"

#include <QList>
#include <QUrl>

#include <cmath>

namespace RTFWriter {

namespace {

// Plain text as RTF: control characters of the format escaped, the rest 7-bit.
void appendEscaped(QByteArray &out, QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'\\': out += "\\\\"; continue;
        case u'{': out += "\\{"; continue;
        case u'}': out += "\\}"; continue;
        // The space ends the control word and is consumed with it, so following letters cannot
        // join the word.
        case u'\t': out += "\\tab "; continue;
        case u'\n':
        case 0x2029: out += "\\par\n"; continue;
        case 0x2028: out += "\\line "; continue;
        case u'\r': continue;
        default: break;
        }
        if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u < 0x20) {
            continue; // other controls have no place in the text
        } else {
            // A signed 16-bit number per UTF-16 unit, then the one-character fallback.
            out += "\\u" + QByteArray::number(int(qint16(u))) + '?';
        }
    }
}

// The link attribute may hold a QUrl or a string; any other type, or none, gives an empty address
// and the text is written without a field.
QString linkAddress(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QUrl>())
        return value.toUrl().toString(QUrl::FullyEncoded);
    if (value.metaType() == QMetaType::fromType<QString>())
        return value.toString();
    return {};
}

} // namespace

QByteArray write(const QString &text, const AttributeStore &attributes)
{
    // Stays within the shorter of the two lengths, so that neither is read past its end.
    const TextRange whole{0, std::min(text.size(), attributes.length())};
    QStringList families;
    QList<QColor> colours;
    auto familyIndex = [&](const QString &family) {
        qsizetype i = families.indexOf(family);
        if (i < 0) {
            families.append(family);
            i = families.size() - 1;
        }
        return i;
    };
    // Numbers start at 1 because the written table opens with an empty entry 0. Only RGB is
    // compared, so colours that differ in alpha alone share one.
    auto colourIndex = [&](const QColor &colour) {
        const QColor opaque = colour.toRgb();
        for (qsizetype i = 0; i < colours.size(); ++i)
            if (colours[i].rgb() == opaque.rgb())
                return i + 1;
        colours.append(opaque);
        return colours.size();
    };

    QByteArray body;
    attributes.enumerateAttribute(AttributeKey::link, whole, [&](const QVariant &link, TextRange linkRange) {
        const QString address = linkAddress(link);
        if (!address.isEmpty()) {
            // The address as the field reads it: quotes and backslashes cannot end it early.
            QString quoted = address;
            quoted.replace(u'\\', QStringLiteral("%5C")).replace(u'"', QStringLiteral("%22"));
            body += "{\\field{\\*\\fldinst{HYPERLINK \"";
            appendEscaped(body, quoted);
            body += "\"}}{\\fldrslt ";
        }
        attributes.enumerateAttributes(linkRange, [&](const TextAttributes &run, TextRange range) {
            body += '{';
            const qsizetype opened = body.size();
            const QVariant fontValue = run.value(AttributeKey::font);
            if (fontValue.metaType() == QMetaType::fromType<QFont>()) {
                const QFont font = fontValue.value<QFont>();
                body += "\\f" + QByteArray::number(familyIndex(font.family()));
                // \fs counts half points: 12 points gives \fs24 and 10.5 gives \fs21.
                body += "\\fs" + QByteArray::number(qRound(FontPoints::points(font) * 2));
                if (font.bold())
                    body += "\\b";
                if (font.italic())
                    body += "\\i";
            }
            if (run.value(AttributeKey::underlineStyle).toInt() != 0)
                body += "\\ul";
            if (run.value(AttributeKey::strikethroughStyle).toInt() != 0)
                body += "\\strike";
            const QVariant colour = run.value(AttributeKey::foregroundColor);
            if (colour.metaType() == QMetaType::fromType<QColor>() && colour.value<QColor>().isValid())
                body += "\\cf" + QByteArray::number(colourIndex(colour.value<QColor>()));
            // A run without formatting words gets no space, as it would show as text.
            if (body.size() > opened)
                body += ' '; // ends the last control word
            appendEscaped(body, QStringView(text).sliced(range.location, range.length));
            body += '}';
            return true;
        });
        if (!address.isEmpty())
            body += "}}";
        return true;
    });

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl";
    // \deff0 names font 0, so the table must have an entry even when no run carried a font.
    if (families.isEmpty())
        families.append(QStringLiteral("Helvetica"));
    for (qsizetype i = 0; i < families.size(); ++i) {
        QString family = families[i];
        // A semicolon ends the table entry, so it cannot be part of the name.
        family.remove(u';');
        out += "{\\f" + QByteArray::number(i) + "\\fnil ";
        appendEscaped(out, family);
        out += ";}";
    }
    out += "}{\\colortbl;";
    for (const QColor &c : colours)
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue"
            + QByteArray::number(c.blue()) + ';';
    out += "}\n";
    out += body;
    out += "}";
    return out;
}

} // namespace RTFWriter
